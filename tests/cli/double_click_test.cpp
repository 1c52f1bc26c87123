// Which starts keep the console window open at the end of a run, through injected facts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cli/double_click.hpp"

namespace {

using cli::LaunchFacts;

// A start that gave the program a console window of its own: the console serves it alone,
// every stream is on it, and a Windows process (here Explorer's id) started it.
const LaunchFacts kDoubleClick{4120, 1, true};

// Each start as the program sees it: its parent's id, the console's process count, and
// whether all three standard streams are that console.
TEST(DoubleClick, OnlyStartsInAWindowOfTheirOwnCount) {
  const struct {
    const char* start;
    LaunchFacts facts;
    bool ownWindow;
  } cases[] = {
      {"double-click in Explorer", kDoubleClick, true},
      {"a browser's download list", {7312, 1, true}, true},
      {"an archive tool", {5544, 1, true}, true},
      {"the Run dialog or a shortcut", {4120, 1, true}, true},
      {"a parent that ended before the program looked", {9999, 1, true}, true},
      {"cmd: the console is shared", {2000, 2, true}, false},
      {"PowerShell", {2100, 2, true}, false},
      {"Windows Terminal: the shell shares its pseudo console", {2200, 2, true}, false},
      {"ssh: the remote shell shares its console", {2300, 2, true}, false},
      {"a script run from Explorer: cmd owns the console", {2400, 2, true}, false},
      {"a pipe from cmd", {2000, 2, false}, false},
      {"a redirect in a console of its own", {4120, 1, false}, false},
      {"Wine from a Unix terminal: no Windows parent", {0, 1, true}, false},
      {"no console at all", {4120, 0, false}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::StartedByDoubleClick(c.facts), c.ownWindow) << c.start;
  }
}

// Records what the end of a run wrote and whether it waited.
class FakeConsole final : public cli::LaunchConsole {
 public:
  explicit FakeConsole(LaunchFacts facts) : facts_(std::move(facts)) {}
  LaunchFacts Facts() override { return facts_; }
  void Write(std::string_view text) override {
    written += text;
    writtenBeforeWait = !waited;
  }
  void WaitForEnter(bool keepOnInterrupt) override {
    waited = true;
    keptOnInterrupt = keepOnInterrupt;
  }

  std::string written;
  bool writtenBeforeWait = false;
  bool waited = false;
  bool keptOnInterrupt = false;

 private:
  LaunchFacts facts_;
};

// Only after a run that succeeded does Ctrl+C (the key that copies) leave the window open.
TEST(DoubleClick, ADoubleClickedRunAsksForEnterAndWaitsThenKeepsItsStatus) {
  for (const int status : {0, 1, 2}) {
    FakeConsole console(kDoubleClick);
    EXPECT_EQ(cli::FinishRunWith(console, status), status);
    EXPECT_EQ(console.written, cli::kPressEnterLine);
    EXPECT_TRUE(console.writtenBeforeWait);
    EXPECT_TRUE(console.waited);
    EXPECT_EQ(console.keptOnInterrupt, status == 0) << status;
  }
}

TEST(DoubleClick, AConsoleRunNeitherWritesNorWaits) {
  for (const int status : {0, 1, 2}) {
    FakeConsole console({2000, 2, true});
    EXPECT_EQ(cli::FinishRunWith(console, status), status);
    EXPECT_EQ(console.written, "");
    EXPECT_FALSE(console.waited);
  }
}

}  // namespace
