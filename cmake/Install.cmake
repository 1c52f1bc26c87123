# `make install` (cmake --install): the two programs into bin/, the man pages into
# share/man/man1/, README.md, the licence and the licences of what is linked into the
# programs into share/doc/challenge-signer/.
include(GNUInstallDirs)

set(CS_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/challenge-signer")

# Every user may run the programs and read the rest, whatever the umask of the shell that
# installs them: directories 0755, programs 0755, other files 0644.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CS_PROGRAM_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CS_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# CMake makes the directories with mkdir, which the umask still narrows (0700 under umask
# 077), so the ones this install makes are set to 0755 once it is done. Those that were
# there before keep their modes: /usr/local on Debian is 2775 root:staff on purpose.
set(CS_INSTALL_LEAVES "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_MANDIR}/man1"
                      "${CS_DOC_DIR}/licenses")
install(CODE "set(_cs_leaves \"${CS_INSTALL_LEAVES}\")")
# The paths are made absolute as CMake's own install step makes them: a relative prefix
# against the working directory, then DESTDIR put before it, itself against the working
# directory when relative. The walk up stops at the top, which always exists.
# CMake lists are separated by ';', so a ';' in DESTDIR or the prefix would split one folder
# into two, and the mode change at the end would reach a folder this install did not make
# (with DESTDIR="/tmp;...", /tmp itself). Such a path is refused before anything is made.
install(CODE [[
  string(FIND "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ";" _cs_semicolon)
  if(NOT _cs_semicolon EQUAL -1)
    message(FATAL_ERROR "install: a ';' in DESTDIR or the install prefix is not supported "
      "(DESTDIR=\"$ENV{DESTDIR}\", prefix \"${CMAKE_INSTALL_PREFIX}\"); choose folders "
      "without ';'. Nothing was installed.")
  endif()
  set(_cs_new_dirs)
  foreach(_cs_leaf IN LISTS _cs_leaves)
    set(_cs_dir "${CMAKE_INSTALL_PREFIX}")
    cmake_path(APPEND _cs_dir "${_cs_leaf}")
    cmake_path(ABSOLUTE_PATH _cs_dir NORMALIZE)
    set(_cs_dir "$ENV{DESTDIR}${_cs_dir}")
    cmake_path(ABSOLUTE_PATH _cs_dir NORMALIZE)
    while(NOT EXISTS "${_cs_dir}")
      list(APPEND _cs_new_dirs "${_cs_dir}")
      set(_cs_child "${_cs_dir}")
      cmake_path(GET _cs_dir PARENT_PATH _cs_dir)
      if(_cs_dir STREQUAL _cs_child)
        break()
      endif()
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES _cs_new_dirs)
]])

install(TARGETS challenge-signer pinproof-tool RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  PERMISSIONS ${CS_PROGRAM_PERMISSIONS})
if(TARGET man-pages)
  install(FILES ${MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
    PERMISSIONS ${CS_FILE_PERMISSIONS})
endif()
install(FILES README.md LICENSE DESTINATION "${CS_DOC_DIR}" PERMISSIONS ${CS_FILE_PERMISSIONS})

# The programs are linked statically, so the licence of every library linked in travels
# with them. Debian's copyright file of the package that provided each library is taken
# from this machine: its text belongs to the very version that was linked (the build-info
# file of a release names those versions). Pairs of the installed name and the source.
if(WIN32)
  set(_linked_licences
    libgcrypt.copyright /usr/share/doc/libgcrypt-mingw-w64-dev/copyright
    libgpg-error.copyright /usr/share/doc/libgpg-error-mingw-w64-dev/copyright
    mingw-w64-runtime-and-winpthreads.copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright
    gcc-runtime-libstdc++.copyright /usr/share/doc/gcc-mingw-w64-base/copyright)
else()
  set(_linked_licences
    libgcrypt.copyright /usr/share/doc/libgcrypt20-dev/copyright
    libgpg-error.copyright /usr/share/doc/libgpg-error-dev/copyright
    gcc-runtime-libstdc++.copyright /usr/share/doc/gcc-12-base/copyright
    glibc.copyright /usr/share/doc/libc6-dev/copyright)
endif()
list(APPEND _linked_licences
  libsodium.copyright "${SODIUM_COPYRIGHT}"  # cmake/FindSodium.cmake: Debian's, either build
  LGPL-2.1 /usr/share/common-licenses/LGPL-2.1
  GPL-3 /usr/share/common-licenses/GPL-3)

while(_linked_licences)
  list(POP_FRONT _linked_licences _name _source)
  if(EXISTS "${_source}")
    install(FILES "${_source}" DESTINATION "${CS_DOC_DIR}/licenses" RENAME "${_name}"
      PERMISSIONS ${CS_FILE_PERMISSIONS})
  else()
    message(WARNING "${_source} is missing: ${_name} will not be installed")
  endif()
endwhile()

install(CODE [[
  if(_cs_new_dirs)
    file(CHMOD ${_cs_new_dirs} DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  endif()
]])
