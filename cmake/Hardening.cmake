# Compiler and linker hardening for every target, the way Debian hardens its packages, and
# harden_program() for the shipped programs' link. scripts/check-hardening checks the result
# against the options decided here, which the build writes to hardening.env.

# Stack canaries in functions with arrays or address-taken locals.
set(HARDENING_STACK_PROTECTOR -fstack-protector-strong)
add_compile_options(${HARDENING_STACK_PROTECTOR})
add_link_options(${HARDENING_STACK_PROTECTOR})  # MinGW: links libssp, where __stack_chk_fail lives

# Checked string and memory functions. They need the optimiser, and a sanitizer checks the
# same accesses itself (ASan intercepts the plain functions, not the checked ones).
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  if(WIN32)
    set(_fortify_level 2)  # the highest level MinGW-w64's headers know
  else()
    set(_fortify_level 3)
  endif()
  set(HARDENING_FORTIFY -D_FORTIFY_SOURCE=${_fortify_level})
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:${HARDENING_FORTIFY}>)
endif()

if(WIN32)
  # ASLR with 64-bit entropy and no-execute data (Reproducible.cmake keeps the build time
  # out of the PE header).
  add_link_options(LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
else()
  # Every page of the stack touched as it grows, the target's control-flow protection
  # (cmake/targets/), relocations read-only after start-up, a stack that cannot execute.
  set(HARDENING_STACK_CLASH -fstack-clash-protection)
  set(HARDENING_CONTROL_FLOW ${TARGET_CONTROL_FLOW_FLAGS})
  add_compile_options(${HARDENING_STACK_CLASH} ${HARDENING_CONTROL_FLOW})
  add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
  # Position-independent code throughout, so the programs can link as static PIE. (Not
  # CMAKE_POSITION_INDEPENDENT_CODE: its -pie after -static-pie links dynamically.)
  add_compile_options(-fPIE)
endif()

# The compile options scripts/check-hardening looks for in compile_commands.json; empty where
# this build does not use one (a sanitizer build has no FORTIFY).
file(WRITE ${PROJECT_BINARY_DIR}/hardening.env
  "stack_protector_option='${HARDENING_STACK_PROTECTOR}'\n"
  "fortify_option='${HARDENING_FORTIFY}'\n"
  "stack_clash_option='${HARDENING_STACK_CLASH}'\n"
  "control_flow_option='${HARDENING_CONTROL_FLOW}'\n"
  "control_flow_note='${TARGET_CONTROL_FLOW_NOTE}'\n")

if(NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" LINKER_PACKS_RELATIVE_RELOCS)
endif()

# Links a shipped program on its own: no DLL beyond the system's on Windows, a static PIE on
# Linux (a run is mostly process start, and a static program starts in less than half the
# time; PIE keeps address-space randomisation). Every archive it links must be
# position-independent, as Debian builds them. The linker's notes that getpwnam/getpwuid
# need glibc's shared libraries at run time concern libgpg-error's home-directory helpers,
# which these programs never call.
function(harden_program target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  elseif(STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-pie)
    # The program relocates itself at every start; packed relative relocations (RELR) are
    # read in a fraction of the time and the bytes of the usual table.
    if(LINKER_PACKS_RELATIVE_RELOCS)
      target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
    endif()
  endif()
endfunction()
