# The Windows programs under Wine, driven from the Linux build by scripts/test-windows:
# a console-mode probe, a file-properties probe, a clipboard probe and a double-click launcher built for
# Windows, and the Linux test that types into Wine's console.
if(WIN32)
  add_executable(console_mode_probe console_mode_probe.cpp)
  add_executable(file_properties_probe file_properties_probe.cpp)
  add_executable(clipboard_probe clipboard_probe.cpp)
  target_link_libraries(clipboard_probe PRIVATE user32)
  # Named explorer.exe, in a folder of its own; tests copy it under other names too.
  add_executable(double_click_launcher double_click_launcher.cpp)
  set_target_properties(double_click_launcher PROPERTIES OUTPUT_NAME explorer
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/double_click)
  target_compile_definitions(file_properties_probe PRIVATE EXPECTED_VERSION=L"${PROJECT_VERSION}")
  target_link_libraries(file_properties_probe PRIVATE version shell32 user32 gdi32)
else()
  # Skipped unless E2E_RUNNER and the programs name the Windows build (scripts/test-windows).
  project_test(windows_console_test
    SOURCES windows_console_test.cpp
    LIBS pty_session e2e_support cli pinproof crypto base
    LABELS other-build)
endif()
