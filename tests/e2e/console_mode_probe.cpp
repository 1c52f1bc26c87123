// Runs a command on this console and reports, on standard output once the command ended,
// the console input mode before it started, the first other mode seen while it ran (the
// prompt's), and the mode after it ended:
//   console modes: before 0x1f7, while running 0x1, after 0x1f7
// A terminal emulator cannot see these modes, so the Windows prompt tests read this line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "command_after_program_name_windows.hpp"

namespace {

constexpr DWORD kPollMilliseconds = 2;

std::string hexMode(bool seen, DWORD mode) {
  if (!seen) return "none";
  char text[16];
  std::snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(mode));
  return text;
}

void report(const std::string& text) {
  DWORD wrote = 0;
  (void)WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                  &wrote, nullptr);
}

}  // namespace

int main() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  const bool console = GetConsoleMode(input, &before) != 0;

  std::wstring command = e2e::CommandAfterProgramName();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    (void)SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION child{};
  if (command.empty() || !CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                         nullptr, nullptr, &startup, &child)) {
    report("console_mode_probe: cannot start the command\n");
    return 125;
  }
  CloseHandle(child.hThread);

  bool changed = false;
  DWORD during = 0;
  while (WaitForSingleObject(child.hProcess, kPollMilliseconds) == WAIT_TIMEOUT) {
    DWORD mode = 0;
    if (!changed && GetConsoleMode(input, &mode) && mode != before) {
      changed = true;
      during = mode;
    }
  }
  DWORD exitCode = 1;
  (void)GetExitCodeProcess(child.hProcess, &exitCode);
  CloseHandle(child.hProcess);

  DWORD after = 0;
  const bool afterSeen = GetConsoleMode(input, &after) != 0;
  report("console modes: before " + hexMode(console, before) + ", while running " +
         hexMode(changed, during) + ", after " + hexMode(afterSeen, after) + "\n");
  return static_cast<int>(exitCode);
}
