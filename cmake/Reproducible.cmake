# Reproducible builds: the same commit gives the same bytes in any folder on any Debian 12
# machine. Build paths are mapped away in everything the compiler writes (__FILE__, debug
# information), and SOURCE_DATE_EPOCH stands in for "now" wherever a date is written (the
# man pages). The Windows linker writes no build time into the PE header.

# GCC tries the maps from the last one given back to the first, so the build folder, which
# usually sits inside the sources, is mapped before the sources around it.
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()

# The commit's time, unless the caller set SOURCE_DATE_EPOCH; 0 outside a git checkout.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(
    COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE SOURCE_DATE_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE _git_result)
  if(NOT _git_result EQUAL 0 OR SOURCE_DATE_EPOCH STREQUAL "")
    set(SOURCE_DATE_EPOCH 0)
  endif()
endif()
