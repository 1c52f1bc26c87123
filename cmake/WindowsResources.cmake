# Windows file properties: a version resource (product, description, version, licence) and
# an application manifest (run as the invoking user, Windows 10 and 11, long paths).
if(WIN32)
  enable_language(RC)
endif()
set(WINDOWS_PRODUCT_NAME "challenge-signer")
set(WINDOWS_LICENCE "MIT License")

# windows_resources(TARGET DESCRIPTION): compiles the properties into TARGET's .exe; does
# nothing on other systems.
function(windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(RC_PROGRAM ${target})
  set(RC_PRODUCT ${WINDOWS_PRODUCT_NAME})
  set(RC_DESCRIPTION ${description})
  set(RC_LICENCE ${WINDOWS_LICENCE})
  # Four numbers, as the version resource and the manifest want them.
  set(_tweak 0)
  if(PROJECT_VERSION_TWEAK)
    set(_tweak ${PROJECT_VERSION_TWEAK})
  endif()
  set(_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${_tweak})
  list(TRANSFORM _parts REPLACE "^$" "0")
  list(JOIN _parts "," RC_VERSION_COMMAS)
  list(JOIN _parts "." RC_VERSION_DOTS)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(RC_MANIFEST ${_dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${_dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${_dir}/${target}.rc)
  # Beside the .exe for scripts/sign-release, which puts the same description in the
  # program's Authenticode signature.
  file(GENERATE OUTPUT $<TARGET_FILE_DIR:${target}>/${target}.description CONTENT "${description}\n")
  # windres reads the manifest while compiling the .rc.
  set_source_files_properties(${_dir}/${target}.rc PROPERTIES OBJECT_DEPENDS ${RC_MANIFEST})
endfunction()
