// A program double-clicked in Explorer, opened from a browser's download list, an archive
// tool, a file manager, the Run dialog or a shortcut gets a console window of its own, which
// closes the moment the program ends: what it printed would flash by unread. This tells those
// starts apart from every start in an existing console and then keeps the window open until
// the holder presses Enter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

inline constexpr std::string_view kPressEnterLine = "Press Enter to close this window.\n";

// What the process can learn about how it was started.
struct LaunchFacts {
  // The parent process's id as the system recorded it at the start; 0 for none.
  std::uint32_t parentProcessId = 0;
  // Processes attached to this process's console (GetConsoleProcessList); 0 without one.
  std::size_t consoleProcessCount = 0;
  // Standard input, output and error are all this console, none redirected.
  bool standardHandlesOnConsole = false;
};

// The program got a console window of its own: the console serves this process alone, every
// standard stream is that console, and a Windows process started it. A start from an
// existing console (cmd, PowerShell, Windows Terminal, ssh) shares it, and a pipe or a
// redirect takes a stream off it.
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
  // Returns once Enter was pressed or the console went away; Ctrl+C and Ctrl+Break end the
  // wait too unless `keepOnInterrupt`.
  virtual void WaitForEnter(bool keepOnInterrupt) = 0;
};

// The last step of a run over any console: after a double-click start, writes
// kPressEnterLine and waits; otherwise does nothing. Returns `status`.
// After a run that succeeded (a proof on the screen) only Enter or closing the window ends
// the wait: Ctrl+C, which a holder presses to copy, does not.
int FinishRunWith(LaunchConsole& console, int status);

// The last step of both programs' runs, over the real console: `return cli::FinishRun(...)`
// in main. Waits only on Windows, and only after a double-click start.
int FinishRun(int status);

}  // namespace cli
