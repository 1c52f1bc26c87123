# The linker's map of each shipped program, beside the build's cache as PROGRAM.map: it
# names every archive member and object file that went into the program, so the release's
# bills of materials (scripts/release-documents) list what is inside from the link itself.
# The map is a record only: the program's bytes do not change.
foreach(_program challenge-signer pinproof-tool)
  target_link_options(${_program} PRIVATE "LINKER:-Map=${PROJECT_BINARY_DIR}/${_program}.map")
endforeach()
