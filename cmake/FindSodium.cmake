# Finds libsodium; defines the imported target Sodium::Sodium and SODIUM_COPYRIGHT (Debian's
# copyright file of the code linked in, which travels with the programs).
#
# Linux: libsodium-dev's library (static with STATIC_RUNTIME). Windows: Debian has no MinGW
# build, so one is made from Debian's own source package of the same version as the
# installed libsodium-dev (cmake/libsodium-mingw.sh) and kept in SODIUM_MINGW_DIR, shared
# by every Windows build of this tree and made again only when that version changes.
execute_process(
  COMMAND dpkg-query -W "-f=\${Version}" libsodium-dev
  OUTPUT_VARIABLE SODIUM_DEBIAN_VERSION
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # SODIUM_MINGW_DIR in the environment points fresh clones (check-reproducible's) at the
  # library this tree already built.
  if(DEFINED ENV{SODIUM_MINGW_DIR})
    set(_sodium_default "$ENV{SODIUM_MINGW_DIR}")
  else()
    set(_sodium_default "${PROJECT_SOURCE_DIR}/build/libsodium-mingw")
  endif()
  set(SODIUM_MINGW_DIR "${_sodium_default}" CACHE PATH "Where the MinGW build of libsodium is kept")
  if(SODIUM_DEBIAN_VERSION STREQUAL "")
    message(FATAL_ERROR "libsodium-dev is not installed: its version names the source to build")
  endif()
  set(_sodium_built "")
  if(EXISTS "${SODIUM_MINGW_DIR}/VERSION")
    file(STRINGS "${SODIUM_MINGW_DIR}/VERSION" _sodium_built LIMIT_COUNT 1)
  endif()
  if(NOT _sodium_built STREQUAL SODIUM_DEBIAN_VERSION)
    message(STATUS "Building libsodium ${SODIUM_DEBIAN_VERSION} for MinGW-w64 in ${SODIUM_MINGW_DIR}")
    execute_process(
      COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/libsodium-mingw.sh" "${SODIUM_DEBIAN_VERSION}"
              "${SODIUM_MINGW_DIR}"
      RESULT_VARIABLE _sodium_result)
    if(NOT _sodium_result EQUAL 0)
      message(FATAL_ERROR "Building libsodium for MinGW-w64 failed")
    endif()
  endif()
  set(SODIUM_INCLUDE_DIR "${SODIUM_MINGW_DIR}/include")
  set(SODIUM_LIBRARY "${SODIUM_MINGW_DIR}/lib/libsodium.a")
  set(SODIUM_COPYRIGHT "${SODIUM_MINGW_DIR}/copyright")
  # The source version the Windows programs were built from, for the release's build-info.
  set(SODIUM_SOURCE_VERSION "${SODIUM_DEBIAN_VERSION}" CACHE INTERNAL "")
else()
  if(STATIC_RUNTIME AND SODIUM_LIBRARY AND NOT SODIUM_LIBRARY MATCHES "\\.a$")
    unset(SODIUM_LIBRARY CACHE)  # a build directory configured before may hold the shared one
  endif()
  set(_sodium_saved_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
  if(STATIC_RUNTIME)
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a ${CMAKE_FIND_LIBRARY_SUFFIXES})
  endif()
  find_path(SODIUM_INCLUDE_DIR sodium.h)
  find_library(SODIUM_LIBRARY NAMES sodium)
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${_sodium_saved_suffixes})
  set(SODIUM_COPYRIGHT /usr/share/doc/libsodium-dev/copyright)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Sodium REQUIRED_VARS SODIUM_LIBRARY SODIUM_INCLUDE_DIR)

if(Sodium_FOUND AND NOT TARGET Sodium::Sodium)
  add_library(Sodium::Sodium INTERFACE IMPORTED)
  set_target_properties(Sodium::Sodium PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${SODIUM_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${SODIUM_LIBRARY}")
  if(WIN32)
    # sodium.h marks its functions as DLL imports unless told the library is static.
    set_property(TARGET Sodium::Sodium PROPERTY INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
  endif()
endif()
