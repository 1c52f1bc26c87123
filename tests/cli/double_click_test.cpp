// Which starts keep the console window open at the end of a run, through injected facts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cli/double_click.hpp"

namespace {

using cli::LaunchFacts;

// Explorer's start: a new console for this process alone, every stream on it.
const LaunchFacts kDoubleClick{"explorer.exe", 1, true};

// Works on a copy of the double-click facts, so a row built with it differs from the accepted case
// only in the fact it changes.
LaunchFacts with(auto change) {
  LaunchFacts facts = kDoubleClick;
  change(facts);
  return facts;
}

// All three facts have to hold, and each refused row breaks at least one. The process count must
// be exactly 1: 2 means a shared console and 0 none. The parent's name is compared whole and
// without regard to case, so "Explorer.EXE" passes and "explorer.exe.bak" doesn't.
TEST(DoubleClick, OnlyExplorerWithAConsoleOfItsOwnAndNoRedirection) {
  const struct {
    const char* start;
    LaunchFacts facts;
    bool expected;
  } cases[] = {
      {"double-click in Explorer", kDoubleClick, true},
      {"Explorer's name in another case", with([](auto& f) { f.parentName = "Explorer.EXE"; }),
       true},
      {"cmd: the console is shared", {"cmd.exe", 2, true}, false},
      {"PowerShell", {"powershell.exe", 2, true}, false},
      {"Windows Terminal", {"OpenConsole.exe", 2, true}, false},
      {"a script run from Explorer: cmd owns the console",
       with([](auto& f) { f.consoleProcessCount = 2; }), false},
      {"a program that made a console of its own for it",
       {"python.exe", 1, true}, false},
      {"Wine on a pseudo-terminal: no Windows parent", {"", 1, true}, false},
      {"a standard handle redirected", with([](auto& f) { f.standardHandlesOnConsole = false; }),
       false},
      {"no console at all", with([](auto& f) { f.consoleProcessCount = 0; }), false},
      {"a name that only starts like Explorer's",
       with([](auto& f) { f.parentName = "explorer.exe.bak"; }), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::StartedByDoubleClick(c.facts), c.expected) << c.start;
  }
}

// Records what the end of a run wrote and whether it waited.
class FakeConsole final : public cli::LaunchConsole {
 public:
  explicit FakeConsole(LaunchFacts facts) : facts_(std::move(facts)) {}
  LaunchFacts Facts() override { return facts_; }
  void Write(std::string_view text) override {
    written += text;
    // Reflects the latest write, so any text written after the wait turns it false again.
    writtenBeforeWait = !waited;
  }
  void WaitForEnter() override { waited = true; }

  std::string written;
  // Starts false, so a run that writes nothing can't pass for one that prompted in time.
  bool writtenBeforeWait = false;
  bool waited = false;

 private:
  LaunchFacts facts_;
};

// The prompt has to come before the wait, or the user would face a window that hangs without
// saying why. The status must come back unchanged for failures as well as for success.
TEST(DoubleClick, ADoubleClickedRunAsksForEnterAndWaitsThenKeepsItsStatus) {
  for (const int status : {0, 1, 2}) {
    FakeConsole console(kDoubleClick);
    EXPECT_EQ(cli::FinishRunWith(console, status), status);
    EXPECT_EQ(console.written, "Press Enter to close this window.\n");
    EXPECT_TRUE(console.writtenBeforeWait);
    EXPECT_TRUE(console.waited);
  }
}

// Waiting here would stall a shell or script that expects the program to end, so nothing is
// written either.
TEST(DoubleClick, AConsoleRunNeitherWritesNorWaits) {
  for (const int status : {0, 1, 2}) {
    FakeConsole console({"cmd.exe", 2, true});
    EXPECT_EQ(cli::FinishRunWith(console, status), status);
    EXPECT_EQ(console.written, "");
    EXPECT_FALSE(console.waited);
  }
}

}  // namespace
