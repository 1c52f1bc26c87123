// A program double-clicked in Explorer gets a console window of its own, which closes the
// moment the program ends: what it printed would flash by unread. This tells that case apart
// from every other start and then keeps the window open until the holder presses Enter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

inline constexpr std::string_view kPressEnterLine = "Press Enter to close this window.\n";

// What the process can learn about how it was started.
struct LaunchFacts {
  // The parent process's executable file name ("explorer.exe"); empty when unknown.
  std::string parentName;
  // Processes attached to this process's console (GetConsoleProcessList); 0 without one.
  std::size_t consoleProcessCount = 0;
  // Standard input, output and error are all this console, none redirected.
  bool standardHandlesOnConsole = false;
};

// Explorer started the program, and its console serves this process alone with no stream
// redirected. Console facts alone would also match a program Wine starts on a
// pseudo-terminal, which gets a console of its own too: the parent's name tells them apart.
bool StartedByDoubleClick(const LaunchFacts& facts);

// This process's facts from the system. Outside Windows they never make a double-click.
LaunchFacts CurrentLaunchFacts();

// The console's side of keeping the window open; the Windows file passes the real console,
// tests a fake.
class LaunchConsole {
 public:
  virtual ~LaunchConsole() = default;
  virtual LaunchFacts Facts() = 0;
  // Writes to standard error; failures are ignored.
  virtual void Write(std::string_view text) = 0;
  // Returns once Enter was pressed or the console went away.
  virtual void WaitForEnter() = 0;
};

// The last step of a run over any console: after a double-click start, writes
// kPressEnterLine and waits; otherwise does nothing. Returns `status`.
int FinishRunWith(LaunchConsole& console, int status);

// The last step of both programs' runs, over the real console: `return cli::FinishRun(...)`
// in main. Waits only on Windows, and only after a double-click start.
int FinishRun(int status);

}  // namespace cli
