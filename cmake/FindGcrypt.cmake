# Finds libgcrypt and libgpg-error; defines the imported target Gcrypt::Gcrypt.
# With STATIC_RUNTIME (always on Windows) the static archives are preferred: the Windows
# programs then need no extra DLLs, and the Linux programs start faster without loading them.
if(WIN32 OR STATIC_RUNTIME)
  # A build directory configured before may hold the shared libraries: look again.
  foreach(_lib GCRYPT_LIBRARY GPG_ERROR_LIBRARY)
    if(${_lib} AND NOT ${_lib} MATCHES "\\.a$")
      unset(${_lib} CACHE)
    endif()
  endforeach()
  set(_gcrypt_saved_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a ${CMAKE_FIND_LIBRARY_SUFFIXES})
endif()
find_path(GCRYPT_INCLUDE_DIR gcrypt.h)
find_library(GCRYPT_LIBRARY NAMES gcrypt)
find_library(GPG_ERROR_LIBRARY NAMES gpg-error)
if(WIN32 OR STATIC_RUNTIME)
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${_gcrypt_saved_suffixes})
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Gcrypt REQUIRED_VARS GCRYPT_LIBRARY GPG_ERROR_LIBRARY GCRYPT_INCLUDE_DIR)

if(Gcrypt_FOUND AND NOT TARGET Gcrypt::Gcrypt)
  add_library(Gcrypt::Gcrypt INTERFACE IMPORTED)
  set(_gcrypt_libs ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY})
  if(WIN32)
    list(APPEND _gcrypt_libs ws2_32)
  endif()
  set_target_properties(Gcrypt::Gcrypt PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${GCRYPT_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_gcrypt_libs}")
endif()
