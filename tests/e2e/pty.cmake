# Real-terminal tests: programs run on a pseudo-terminal (forkpty) and typed into. Linux only:
# the Windows build returns before this file.
add_library(pty_session STATIC pty_session.cpp)
target_include_directories(pty_session PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(pty_session PUBLIC util)

project_test(pty_session_test SOURCES pty_session_test.cpp LIBS pty_session)

add_executable(prompt_driver prompt_driver.cpp)
target_link_libraries(prompt_driver PRIVATE cli)

project_test(prompt_pty_test SOURCES prompt_pty_test.cpp LIBS pty_session e2e_support)
add_dependencies(prompt_pty_test prompt_driver)
target_compile_definitions(prompt_pty_test PRIVATE
  PROMPT_DRIVER_PATH="$<TARGET_FILE:prompt_driver>")

project_test(signer_pty_test
  SOURCES signer_pty_test.cpp ../support/gcrypt_environment.cpp
  LIBS pty_session e2e_support keystore pinproof crypto base
  LABELS other-build)

# Runs under an address-space limit: the signer with a large wallet, the prompt with a
# long line, and the work area refused before the notice when it does not fit; and runs that
# read no passphrase leave the work area untouched, as a small probe process measures their
# peak resident memory.
add_executable(peak_memory_probe peak_memory_probe.cpp)
project_test(out_of_memory_test
  SOURCES out_of_memory_test.cpp ../support/gcrypt_environment.cpp
  LIBS pty_session e2e_support keystore pinproof crypto base)
add_dependencies(out_of_memory_test prompt_driver peak_memory_probe)
target_compile_definitions(out_of_memory_test PRIVATE
  PROMPT_DRIVER_PATH="$<TARGET_FILE:prompt_driver>"
  PEAK_MEMORY_PROBE_PATH="$<TARGET_FILE:peak_memory_probe>")

