# Windows file properties: a version resource (product, description, version, licence), an
# application manifest (run as the invoking user, Windows 10 and 11, long paths) and, for a
# program that has one, its icon, drawn from the SVG source at each size Explorer shows.
if(WIN32)
  enable_language(RC)
endif()
set(WINDOWS_PRODUCT_NAME "challenge-signer")
set(WINDOWS_LICENCE "MIT License")

# The icon's sizes in pixels; the largest is stored as PNG, the others as bitmaps.
set(WINDOWS_ICON_SIZES 16 32 48)
set(WINDOWS_ICON_LARGE 256)

# windows_resources(TARGET DESCRIPTION [ICON SVG]): compiles the properties into TARGET's
# .exe; does nothing on other systems.
function(windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "ICON" "")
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
  set(RC_ICON_LINE "")
  set(_icon_files ${RC_MANIFEST})
  if(_arg_ICON)
    # rsvg-convert and icotool write no time or path into their output: the same SVG gives
    # the same .ico.
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    find_program(ICOTOOL icotool REQUIRED)
    set(_ico ${_dir}/${target}.ico)
    set(_draw)
    set(_pngs)
    foreach(_size ${WINDOWS_ICON_SIZES} ${WINDOWS_ICON_LARGE})
      list(APPEND _draw COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size} ${_arg_ICON}
           -o ${_dir}/icon-${_size}.png)
      if(NOT _size EQUAL WINDOWS_ICON_LARGE)
        list(APPEND _pngs ${_dir}/icon-${_size}.png)
      endif()
    endforeach()
    add_custom_command(OUTPUT ${_ico} ${_draw}
      COMMAND ${ICOTOOL} -c -o ${_ico} ${_pngs} -r ${_dir}/icon-${WINDOWS_ICON_LARGE}.png
      DEPENDS ${_arg_ICON} VERBATIM)
    add_custom_target(${target}-icon DEPENDS ${_ico})
    add_dependencies(${target} ${target}-icon)
    set(RC_ICON_LINE "1 ICON \"${_ico}\"")
    list(APPEND _icon_files ${_ico})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${_dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${_dir}/${target}.rc)
  # Beside the .exe for scripts/sign-release, which puts the same description in the
  # program's Authenticode signature.
  file(GENERATE OUTPUT $<TARGET_FILE_DIR:${target}>/${target}.description CONTENT "${description}\n")
  # windres reads the manifest and the icon while compiling the .rc.
  set_source_files_properties(${_dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${_icon_files}")
endfunction()
