# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the -posix compilers, whose
# runtime has std::thread). Programs link fully static: they need no DLL beyond the
# system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC keeps only 16-byte stack alignment on Win64, so 32- and 64-byte vector spills can be
# misaligned: the assembler is told to emit unaligned moves, as fast on aligned data.
# UNICODE makes any generic Windows API name the wide one; NOMINMAX keeps std::min usable.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move -DUNICODE -D_UNICODE -DNOMINMAX")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move -DUNICODE -D_UNICODE -DNOMINMAX")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")  # no symbol tables in the shipped .exe files

# ctest runs the test .exe files under Wine, started the way every test starts it.
cmake_path(SET CMAKE_CROSSCOMPILING_EMULATOR NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../scripts/run-wine")
