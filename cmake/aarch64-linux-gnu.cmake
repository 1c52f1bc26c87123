# Cross-compiles for Linux on 64-bit ARM (arm64) with Debian's cross compilers, against
# Debian's arm64 libraries unpacked into build/arm64-sysroot by scripts/arm64-sysroot (make
# runs it first). The tests run on Debian's arm64 kernel in a virtual machine
# (scripts/test-arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARGET_ARCH aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cross compilers' C library, then the unpacked packages (usr/include,
# usr/lib/aarch64-linux-gnu).
cmake_path(SET ARM64_SYSROOT NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../build/arm64-sysroot")
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu "${ARM64_SYSROOT}")
set(TARGET_SYSROOT "${ARM64_SYSROOT}")  # for the release's bills of materials
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The headers that differ by architecture (gpg-error.h), where the native compiler finds the
# build machine's by itself.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${ARM64_SYSROOT}/usr/include/aarch64-linux-gnu")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${ARM64_SYSROOT}/usr/include/aarch64-linux-gnu")
