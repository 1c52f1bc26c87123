// The facts of a double-click start on Windows, and the wait for Enter. The parent's id
// comes from a Toolhelp snapshot of the processes, the console's users from
// GetConsoleProcessList. While the window waits, closing it ends the process with the run's
// own status, as Enter would; so do Ctrl+C and Ctrl+Break, except after a run that succeeded.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "cli/double_click.hpp"
#include "cli/output.hpp"

namespace cli {
namespace {

constexpr DWORD kTypedUnitsPerRead = 64;
// How long a read that ended without Enter waits for the control handler, which the system
// runs on a thread of its own.
constexpr DWORD kHandlerGraceMilliseconds = 100;

// Read by the control handler, which runs on a thread of its own.
std::atomic<int> gStatus{0};
std::atomic<bool> gKeepOnInterrupt{false};
std::atomic<bool> gInterrupted{false};
std::atomic<HANDLE> gHandled{nullptr};

// Installed only while the window waits, when the run is over: closing the window ends the
// process with the run's status; Ctrl+C and Ctrl+Break do too unless the wait keeps on.
BOOL WINAPI endWithStatus(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && gKeepOnInterrupt.load()) {
    gInterrupted = true;
    (void)SetEvent(gHandled.load());
    return TRUE;
  }
  ExitProcess(static_cast<UINT>(gStatus.load()));
  return TRUE;
}

DWORD parentProcessId() {
  DWORD parent = 0;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return parent;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  return parent;
}

bool onConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

class WindowsLaunchConsole final : public LaunchConsole {
 public:
  LaunchFacts Facts() override { return CurrentLaunchFacts(); }

  void Write(std::string_view text) override { WriteStderr(text); }

  void WaitForEnter(bool keepOnInterrupt) override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE handled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    gHandled = handled;
    gKeepOnInterrupt = keepOnInterrupt;
    (void)SetConsoleCtrlHandler(endWithStatus, TRUE);
    // Keys typed while the program worked must not close the window before anyone read it.
    (void)FlushConsoleInputBuffer(input);
    std::array<wchar_t, kTypedUnitsPerRead> typed{};
    for (;;) {
      gInterrupted = false;
      DWORD got = 0;
      if (!ReadConsoleW(input, typed.data(), kTypedUnitsPerRead, &got, nullptr) || got == 0) {
        // A read that Ctrl+C cut short, when the wait keeps on: read again.
        if (keepOnInterrupt && handled != nullptr) {
          (void)WaitForSingleObject(handled, kHandlerGraceMilliseconds);
        }
        if (gInterrupted.load()) continue;
        break;
      }
      const auto end = typed.begin() + got;
      if (std::find_if(typed.begin(), end, [](wchar_t c) { return c == L'\r' || c == L'\n'; }) !=
          end) {
        break;
      }
    }
    (void)SetConsoleCtrlHandler(endWithStatus, FALSE);
    gHandled = nullptr;
    if (handled != nullptr) (void)CloseHandle(handled);
  }
};

}  // namespace

LaunchFacts CurrentLaunchFacts() {
  std::array<DWORD, 4> ids{};
  LaunchFacts facts{0,
                    GetConsoleProcessList(ids.data(), static_cast<DWORD>(ids.size())),
                    onConsole(STD_INPUT_HANDLE) && onConsole(STD_OUTPUT_HANDLE) &&
                        onConsole(STD_ERROR_HANDLE)};
  // The snapshot of every process is the one costly fact: taken only when the console
  // facts leave a double-click possible, so a run from a shell or a pipe never pays it.
  if (facts.consoleProcessCount == 1 && facts.standardHandlesOnConsole) {
    facts.parentProcessId = parentProcessId();
  }
  return facts;
}

int FinishRun(int status) {
  gStatus = status;
  WindowsLaunchConsole console;
  return FinishRunWith(console, status);
}

}  // namespace cli
