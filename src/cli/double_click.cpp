/*
 * Judges from the launch facts whether the window would vanish with the program, and if so waits
 * for Enter before handing the status back unchanged.
 */
#include "cli/double_click.hpp"

#include <algorithm>
#include <cctype>

namespace cli {
namespace {

constexpr std::string_view kExplorer = "explorer.exe";

// Windows file names compare without regard to case.
bool sameFileName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

bool StartedByDoubleClick(const LaunchFacts& facts) {
  // A shell that shares the console makes the count 2, so such a start never waits.
  return sameFileName(facts.parentName, kExplorer) && facts.consoleProcessCount == 1 &&
         facts.standardHandlesOnConsole;
}

int FinishRunWith(LaunchConsole& console, int status) {
  if (StartedByDoubleClick(console.Facts())) {
    console.Write(kPressEnterLine);
    console.WaitForEnter();
  }
  return status;
}

}  // namespace cli
