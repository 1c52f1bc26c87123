# Picks the platform-named source files: PLATFORM_SUFFIX is "posix" or "windows".
if(WIN32)
  set(PLATFORM_SUFFIX windows)
else()
  set(PLATFORM_SUFFIX posix)
endif()

# The target architecture, stated once: its toolchain file sets TARGET_ARCH (and
# TARGET_SYSROOT, where it links Debian packages unpacked there), and a build
# without one is for the build machine. Everything that follows from it is in its file in
# cmake/targets/; the release scripts read the cached choices from the build.
if(NOT TARGET_ARCH)
  set(TARGET_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/targets/${TARGET_ARCH}.cmake)
  message(FATAL_ERROR "No target file cmake/targets/${TARGET_ARCH}.cmake")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/targets/${TARGET_ARCH}.cmake)
foreach(_fact TARGET_ARCH TARGET_CONTROL_FLOW_FLAGS TARGET_CONTROL_FLOW_NOTE TARGET_SECCOMP_ARCH
              TARGET_RELEASE_ARCH TARGET_DEB_ARCH TARGET_ARGON2_BLOCKS TARGET_SYSROOT)
  set(${_fact} "${${_fact}}" CACHE INTERNAL "from cmake/targets/${TARGET_ARCH}.cmake")
endforeach()
