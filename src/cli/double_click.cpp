#include "cli/double_click.hpp"

#include "cli/exit.hpp"

namespace cli {

bool StartedByDoubleClick(const LaunchFacts& facts) {
  // Under Wine a program started from a Unix terminal gets a console of its own too, but no
  // Windows process started it: its parent process id is 0, which on Windows no program
  // started by another has (the id stays recorded after that parent ends).
  return facts.consoleProcessCount == 1 && facts.standardHandlesOnConsole &&
         facts.parentProcessId != 0;
}

int FinishRunWith(LaunchConsole& console, int status) {
  if (StartedByDoubleClick(console.Facts())) {
    console.Write(kPressEnterLine);
    console.WaitForEnter(status == kExitOk);
  }
  return status;
}

}  // namespace cli
