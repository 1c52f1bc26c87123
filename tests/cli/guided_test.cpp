// Which starts are guided, how a typed path line becomes a path, and the guided questions
// through a scripted console.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/exit.hpp"
#include "cli/guided.hpp"

namespace {

using cli::LaunchFacts;

// The one set of facts the table below accepts for a guided start. Apart from the letter case of
// the name, changing a single value turns the answer to false: another name, a count of 2 instead
// of 1, or false at the end.
const LaunchFacts kDoubleClick{"explorer.exe", 1, true};
const std::vector<std::string> kNoArguments;

TEST(GuidedStart, OnlyADoubleClickWithNoArgumentsAtAll) {
  const std::vector<std::string> shortcut{"-wallet", "C:\\w.json", "-challenge", "C:\\c.json"};
  const std::vector<std::string> droppedFile{"C:\\Users\\Zo\xC3\xAB\\wallet.json"};
  // One empty string is still one argument, so this start is not guided. The case tells a test on
  // the number of arguments from a test on whether they hold text.
  const std::vector<std::string> emptyArgument{""};
  const struct {
    const char* start;
    LaunchFacts facts;
    // Bound to one of the vectors named above, which outlive the table, so the cases share them
    // without copies.
    const std::vector<std::string>& arguments;
    bool guided;
  } cases[] = {
      {"double-click", kDoubleClick, kNoArguments, true},
      {"double-click, Explorer's name in another case", {"EXPLORER.EXE", 1, true}, kNoArguments,
       true},
      {"double-click on a shortcut with arguments", kDoubleClick, shortcut, false},
      {"a file dropped on the program", kDoubleClick, droppedFile, false},
      {"double-click with one empty argument", kDoubleClick, emptyArgument, false},
      {"cmd, no arguments", {"cmd.exe", 2, true}, kNoArguments, false},
      {"cmd with the options", {"cmd.exe", 2, true}, shortcut, false},
      {"PowerShell, no arguments", {"powershell.exe", 2, true}, kNoArguments, false},
      {"a script started from Explorer", {"explorer.exe", 2, true}, kNoArguments, false},
      {"Explorer's start with a stream redirected", {"explorer.exe", 1, false}, kNoArguments,
       false},
      {"Wine on a pseudo-terminal", {"", 1, true}, kNoArguments, false},
      {"no console", {"explorer.exe", 0, false}, kNoArguments, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::IsGuidedStart(c.facts, c.arguments), c.guided) << c.start;
  }
}

// The cases also fix the order of the steps: text from Ctrl-Z on and the line end go first, then
// the outer blanks, then one pair of quotes, and nothing is trimmed after that. So a quoted path
// with spaces just inside its quotes keeps those spaces.
TEST(PathFromLine, TakesWhatExplorerTypesAndWhatAPersonTypes) {
  const struct {
    const char* name;
    std::string line;
    // A lone quote is both the first and the last character of its line and must come back
    // unchanged, while two quotes are a pair around nothing and give an empty path. A pair
    // therefore needs at least two characters.
    std::string path;
  } cases[] = {
      {"unquoted, as the console returns it", "C:\\w\\wallet.json\r\n", "C:\\w\\wallet.json"},
      {"quoted because of spaces", "\"C:\\My Files\\wallet.json\"\r\n",
       "C:\\My Files\\wallet.json"},
      {"spaces kept inside the path", "C:\\a b\\c d.json\r\n", "C:\\a b\\c d.json"},
      {"spaces and tabs around, outside the quotes", "  \t\"C:\\a b.json\" \t\r\n", "C:\\a b.json"},
      {"trailing spaces and CR", "C:\\w.json   \r", "C:\\w.json"},
      {"no line end at all", "C:\\w.json", "C:\\w.json"},
      {"only one pair of quotes goes", "\"\"C:\\w.json\"\"\r\n", "\"C:\\w.json\""},
      {"spaces inside the quotes stay", "\" C:\\w.json \"\r\n", " C:\\w.json "},
      {"a lone opening quote stays", "\"C:\\a b.json\r\n", "\"C:\\a b.json"},
      {"a lone closing quote stays", "C:\\a b.json\"\r\n", "C:\\a b.json\""},
      {"a lone quote alone", "\"\r\n", "\""},
      {"quotes in the middle stay", "C:\\a\"b\".json\r\n", "C:\\a\"b\".json"},
      {"non-ASCII", "\"C:\\Users\\Zo\xC3\xAB\\\xE2\x82\xAC \xF0\x9F\x94\x91.json\"\r\n",
       "C:\\Users\\Zo\xC3\xAB\\\xE2\x82\xAC \xF0\x9F\x94\x91.json"},
      {"a relative path", "wallet.json\r\n", "wallet.json"},
      {"Ctrl-Z then Enter is end of input", "\x1A\r\n", ""},
      {"text before a Ctrl-Z counts", "C:\\w.json\x1A junk\r\n", "C:\\w.json"},
      {"an empty line", "\r\n", ""},
      {"only spaces", "   \r\n", ""},
      {"an empty pair of quotes", "\"\"\r\n", ""},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    // An empty path is a normal result here, not a failure; it is RunGuided that ends the run on
    // one.
    EXPECT_EQ(cli::PathFromLine(c.line), c.path) << c.name;
  }
}

// Answers the questions from a script and records every text and read in order; past the
// script every read gives no line.
class ScriptedConsole final : public cli::GuidedConsole {
 public:
  // A nullopt entry acts as a read that gives no line, which differs from a line holding only
  // Enter.
  explicit ScriptedConsole(std::vector<std::optional<std::string>> answers)
      : answers_(std::move(answers)) {}

  void Write(std::string_view text) override { transcript.emplace_back(text); }
  std::optional<std::string> ReadAnswer() override {
    // Recorded before the script is looked at, so a read that gives no line still shows in the
    // transcript.
    transcript.emplace_back("<read>");
    if (next_ == answers_.size()) return std::nullopt;
    return answers_[next_++];
  }

  // Texts and reads share one list because the tests compare their order with each other, which
  // two lists would lose.
  std::vector<std::string> transcript;

 private:
  std::vector<std::optional<std::string>> answers_;
  std::size_t next_ = 0;
};

class RunGuidedTest : public ::testing::Test {
 protected:
  RunGuidedTest() {
    // Both options are registered only so that the usage text has something to list. They can
    // share one target string because no test parses arguments or reads it.
    flags_.String("wallet", "the wallet", &unused_);
    flags_.String("challenge", "the challenge", &unused_);
  }

  // Stands for the signing run: records the paths it got and writes a line of its own.
  cli::SignWithPaths signing(int status) {
    // The status is captured by value because the function returned here is called after signing()
    // has ended, when a reference to its parameter would dangle.
    return [this, status](const std::string& wallet, const std::string& challenge) {
      signedWith_.push_back(wallet + " | " + challenge);
      // Goes into the same transcript as the questions, which places the signing run after the
      // second read and before the proof line. It needs console_, so run() has to set that first.
      console_->Write("<signing run>");
      return status;
    };
  }

  int run(ScriptedConsole& console, int signStatus = cli::kExitOk) {
    // Set before RunGuided starts, as the signing function writes through this pointer. The
    // console belongs to the calling test, so the pointer is of use only during this run.
    console_ = &console;
    return cli::RunGuided(console, flags_, signing(signStatus));
  }

  cli::FlagSet flags_{"challenge-signer.exe"};
  std::string unused_;
  ScriptedConsole* console_ = nullptr;
  // One entry for each signing call, so the list shows both that signing happened and how many
  // times.
  std::vector<std::string> signedWith_;
};

TEST_F(RunGuidedTest, AsksForBothFilesThenSignsWithThePaths) {
  // Both statuses must come back from RunGuided unchanged, and only the success adds a closing
  // line.
  for (const int status : {cli::kExitOk, cli::kExitFailed}) {
    ScriptedConsole console({"\"C:\\My Files\\wallet.json\" \r\n", "C:\\Downloads\\c.json\r\n"});
    // Both rounds use the same fixture, so without this the second would find two entries where
    // one is expected.
    signedWith_.clear();
    EXPECT_EQ(run(console, status), status);
    EXPECT_EQ(signedWith_,
              std::vector<std::string>{"C:\\My Files\\wallet.json | C:\\Downloads\\c.json"});
    std::vector<std::string> expected{std::string(cli::kGuidedIntro),
                                      std::string(cli::kAskWalletFile),
                                      "<read>",
                                      std::string(cli::kAskChallengeFile),
                                      "<read>",
                                      "<signing run>"};
    // Only a proof is followed by the line about handing it back.
    if (status == cli::kExitOk) expected.emplace_back(cli::kGuidedProofLine);
    EXPECT_EQ(console.transcript, expected) << "status " << status;
  }
}

// Any answer that is no path ends the run as a missing option does: the usage text and
// status 2, without signing and without a second question after a first missing answer.
TEST_F(RunGuidedTest, NoAnswerEndsWithTheUsageText) {
  // Taken from the same flag set that the runs use, so the expected text follows the registered
  // options.
  const std::string usage = flags_.Usage();
  const std::string wallet = std::string(cli::kAskWalletFile);
  const std::string challenge = std::string(cli::kAskChallengeFile);
  const std::string intro = std::string(cli::kGuidedIntro);
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    // A line that yields no path is followed directly by the usage text, as its Enter already
    // ended the screen line; a read without a line needs the extra line feed first.
    std::vector<std::string> transcript;
  } cases[] = {
      {"Enter alone for the wallet", {"\r\n"}, {intro, wallet, "<read>", usage}},
      {"spaces and empty quotes for the wallet", {"  \"\" \r\n"}, {intro, wallet, "<read>", usage}},
      {"Ctrl-Z for the wallet", {"\x1A\r\n"}, {intro, wallet, "<read>", usage}},
      // The interrupted question's line was never ended by Enter.
      {"no line for the wallet (end of input, Ctrl-C)",
       {std::nullopt},
       {intro, wallet, "<read>", "\n", usage}},
      {"Enter alone for the challenge",
       {"w.json\r\n", "\r\n"},
       {intro, wallet, "<read>", challenge, "<read>", usage}},
      {"no line for the challenge",
       {"w.json\r\n", std::nullopt},
       {intro, wallet, "<read>", challenge, "<read>", "\n", usage}},
  };
  for (const auto& c : cases) {
    ScriptedConsole console(c.answers);
    // The signing function would return kExitOk here, so a run that signed by mistake would also
    // show in the status.
    EXPECT_EQ(run(console), cli::kExitUsage) << c.name;
    EXPECT_EQ(console.transcript, c.transcript) << c.name;
  }
  // The record is not cleared between cases, so this single check covers them all.
  EXPECT_TRUE(signedWith_.empty());
}

}  // namespace
