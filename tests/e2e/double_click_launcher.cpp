// Starts a command the way a double-click in Explorer does, or any program that gives it a
// console of its own (a browser's download list, an archive tool), as far as the started
// program can tell: a Windows process is its parent, whatever that one's name (tests copy
// this launcher under other names); all three standard handles are the console (CONIN$,
// CONOUT$), whatever the launcher's own streams are; and the launcher leaves the console
// before the program runs, so the console serves the program alone. Exits with the
// program's status.
//   explorer.exe challenge-signer.exe
#include <windows.h>

#include <string>

#include "command_after_program_name_windows.hpp"

namespace {

constexpr int kCannotStart = 125;

// Explorer never sees the window's Ctrl-C. Under Wine the terminal's interrupt reaches every
// process of the job, the launcher too, which must not end before the program does.
BOOL WINAPI leaveItToTheProgram(DWORD) { return TRUE; }

HANDLE openConsole(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int main() {
  std::wstring command = e2e::CommandAfterProgramName();
  const HANDLE input = openConsole(L"CONIN$");
  const HANDLE output = openConsole(L"CONOUT$");
  if (command.empty() || input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
    return kCannotStart;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION child{};
  // Suspended until the launcher has left the console: the program's first look at it must
  // find itself alone there.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &child)) {
    return kCannotStart;
  }
  CloseHandle(input);
  CloseHandle(output);
  (void)FreeConsole();
  (void)SetConsoleCtrlHandler(leaveItToTheProgram, TRUE);
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exitCode = kCannotStart;
  (void)GetExitCodeProcess(child.hProcess, &exitCode);
  CloseHandle(child.hProcess);
  return static_cast<int>(exitCode);
}
