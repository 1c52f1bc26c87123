// The facts of a double-click start on Windows, and the wait for Enter. The parent's name
// comes from a Toolhelp snapshot of the processes, the console's users from
// GetConsoleProcessList. While the window waits, closing it (or Ctrl-C, Ctrl-Break) ends
// the process with the run's own status, as Enter would.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "base/utf16_windows.hpp"
#include "cli/double_click.hpp"
#include "cli/output.hpp"

namespace cli {
namespace {

constexpr DWORD kTypedUnitsPerRead = 64;

// Read by the control handler, which runs on a thread of its own.
std::atomic<int> gStatus{0};

// Installed only while the window waits, when the run is over: whatever event ends the wait
// ends the process with the run's status.
BOOL WINAPI endWithStatus(DWORD) {
  ExitProcess(static_cast<UINT>(gStatus.load()));
  return TRUE;
}

struct ProcessEntry {
  DWORD id;
  DWORD parentId;
  std::wstring exeFile;
};

std::vector<ProcessEntry> listProcesses() {
  std::vector<ProcessEntry> processes;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    processes.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
  }
  CloseHandle(snapshot);
  return processes;
}

std::string parentProcessName() {
  const std::vector<ProcessEntry> processes = listProcesses();
  const auto find = [&](DWORD id) {
    return std::ranges::find(processes, id, &ProcessEntry::id);
  };
  const auto self = find(GetCurrentProcessId());
  if (self == processes.end()) return {};
  const auto parent = find(self->parentId);
  return parent == processes.end() ? std::string() : base::Utf8FromWide(parent->exeFile);
}

bool onConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

class WindowsLaunchConsole final : public LaunchConsole {
 public:
  LaunchFacts Facts() override { return CurrentLaunchFacts(); }

  void Write(std::string_view text) override { WriteStderr(text); }

  void WaitForEnter() override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    (void)SetConsoleCtrlHandler(endWithStatus, TRUE);
    // Keys typed while the program worked must not close the window before anyone read it.
    (void)FlushConsoleInputBuffer(input);
    std::array<wchar_t, kTypedUnitsPerRead> typed{};
    for (;;) {
      DWORD got = 0;
      if (!ReadConsoleW(input, typed.data(), kTypedUnitsPerRead, &got, nullptr) || got == 0) break;
      const auto end = typed.begin() + got;
      if (std::find_if(typed.begin(), end, [](wchar_t c) { return c == L'\r' || c == L'\n'; }) !=
          end) {
        break;
      }
    }
    (void)SetConsoleCtrlHandler(endWithStatus, FALSE);
  }
};

}  // namespace

LaunchFacts CurrentLaunchFacts() {
  std::array<DWORD, 4> ids{};
  LaunchFacts facts{{},
                    GetConsoleProcessList(ids.data(), static_cast<DWORD>(ids.size())),
                    onConsole(STD_INPUT_HANDLE) && onConsole(STD_OUTPUT_HANDLE) &&
                        onConsole(STD_ERROR_HANDLE)};
  // The snapshot of every process is the one costly fact: taken only when the console
  // facts leave a double-click possible, so a run from a shell or a pipe never pays it.
  if (facts.consoleProcessCount == 1 && facts.standardHandlesOnConsole) {
    facts.parentName = parentProcessName();
  }
  return facts;
}

int FinishRun(int status) {
  gStatus = status;
  WindowsLaunchConsole console;
  return FinishRunWith(console, status);
}

}  // namespace cli
