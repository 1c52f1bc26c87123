# Picks the platform-named source files: PLATFORM_SUFFIX is "posix" or "windows".
if(WIN32)
  set(PLATFORM_SUFFIX windows)
else()
  set(PLATFORM_SUFFIX posix)
endif()
