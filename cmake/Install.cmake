# `make install` (cmake --install): the two programs into bin/, the man pages into
# share/man/man1/, README.md, the licence and the licences of what is linked into the
# programs into share/doc/challenge-signer/.
include(GNUInstallDirs)

set(CS_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/challenge-signer")

install(TARGETS challenge-signer pinproof-tool RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(TARGET man-pages)
  install(FILES ${MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()
install(FILES README.md LICENSE DESTINATION "${CS_DOC_DIR}")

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
  LGPL-2.1 /usr/share/common-licenses/LGPL-2.1
  GPL-3 /usr/share/common-licenses/GPL-3)

while(_linked_licences)
  list(POP_FRONT _linked_licences _name _source)
  if(EXISTS "${_source}")
    install(FILES "${_source}" DESTINATION "${CS_DOC_DIR}/licenses" RENAME "${_name}")
  else()
    message(WARNING "${_source} is missing: ${_name} will not be installed")
  endif()
endwhile()
