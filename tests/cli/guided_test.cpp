// Which starts are guided, how a typed path line becomes a path, how texts wrap, and the
// guided run through a scripted console: dropped files, answer checks, retries, hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit.hpp"
#include "cli/guided.hpp"

namespace {

using cli::LaunchFacts;

const LaunchFacts kDoubleClick{4120, 1, true};
const std::vector<std::string> kNoArguments;

// The files a start's arguments may name, for IsGuidedStart's file test.
bool isFile(const std::string& path) {
  // Compares with a fixed list and does not touch the disk, so the outcome is the same on any
  // machine. "C:\\missing.json" is left out on purpose by the cases that need a path that is no
  // file.
  return path == "C:\\w.json" || path == "C:\\c.json" || path == "C:\\Users\\Zo\xC3\xAB\\wallet.json";
}

TEST(GuidedStart, AWindowOfItsOwnWithNoArgumentsOrOnlyDroppedFiles) {
  using Args = std::vector<std::string>;
  // A start is guided if the console is the program's own and there are at most two arguments,
  // each naming a file. The cases break one condition at a time: an option, a third file, a
  // missing file, an empty argument, a shared console, no Windows parent, a redirected stream.
  const struct {
    const char* start;
    LaunchFacts facts;
    Args arguments;
    bool guided;
  } cases[] = {
      {"double-click", kDoubleClick, {}, true},
      {"a browser's download list", {7312, 1, true}, {}, true},
      {"one file dropped on the program", kDoubleClick, {"C:\\Users\\Zo\xC3\xAB\\wallet.json"}, true},
      {"two files dropped, either order", kDoubleClick, {"C:\\c.json", "C:\\w.json"}, true},
      {"a shortcut with the options", kDoubleClick,
       {"-wallet", "C:\\w.json", "-challenge", "C:\\c.json"}, false},
      {"an option among files", kDoubleClick, {"C:\\w.json", "-h"}, false},
      {"three files", kDoubleClick, {"C:\\w.json", "C:\\c.json", "C:\\w.json"}, false},
      {"a path that is no file", kDoubleClick, {"C:\\w.json", "C:\\missing.json"}, false},
      {"one empty argument", kDoubleClick, {""}, false},
      {"cmd, no arguments", {2000, 2, true}, {}, false},
      {"cmd with two files", {2000, 2, true}, {"C:\\w.json", "C:\\c.json"}, false},
      {"Wine from a Unix terminal", {0, 1, true}, {}, false},
      {"a redirect", {4120, 1, false}, {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::IsGuidedStart(c.facts, c.arguments, isFile), c.guided) << c.start;
  }
}

TEST(WrapText, BreaksAtSpacesWithinTheWidth) {
  // "one two three" has 13 characters and just fits 13 columns. At 9, "one two" takes 7 and the
  // next word would make it 13, so the line breaks there. A space at the very end does not count:
  // "Wallet file: " is 13 long and stays whole at 12. The last two cases hold 5 characters in 8
  // bytes, which must fit 5 columns and break at 4.
  const struct {
    const char* name;
    std::string text;
    std::size_t columns;
    std::string wrapped;
  } cases[] = {
      {"fits", "one two three\n", 13, "one two three\n"},
      {"breaks at the last space that fits", "one two three\n", 9, "one two\nthree\n"},
      {"every space when narrow", "one two three\n", 3, "one\ntwo\nthree\n"},
      {"a long word keeps its own line", "a abcdefgh b\n", 4, "a\nabcdefgh\nb\n"},
      {"each line on its own", "aa bb\ncc dd\n", 5, "aa bb\ncc dd\n"},
      {"a question's closing space stays on its line", "Wallet file: ", 12, "Wallet file: "},
      {"characters, not bytes", "Zo\xC3\xAB \xE2\x82\xAC\n", 5, "Zo\xC3\xAB \xE2\x82\xAC\n"},
      {"characters, not bytes, when it breaks", "Zo\xC3\xAB \xE2\x82\xAC\n", 4,
       "Zo\xC3\xAB\n\xE2\x82\xAC\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::WrapText(c.text, c.columns), c.wrapped) << c.name;
  }
  // The guided texts at the width used where it is unknown.
  for (const std::string_view text : {cli::kGuidedIntro, cli::kPassphraseHidden, cli::kExpiresAt}) {
    std::string wrapped = cli::WrapText(text, cli::kUnknownWidthColumns);
    // `end` is set at the start of each pass before anything reads it. A last line without a line
    // end runs to the end of the text, and then `start` passes the size and the loop stops.
    for (std::size_t start = 0, end; start < wrapped.size(); start = end + 1) {
      end = wrapped.find('\n', start);
      if (end == std::string::npos) end = wrapped.size();
      // Measures bytes, which are never fewer than the characters, so a line that passes here fits
      // in characters too.
      EXPECT_LE(end - start, cli::kUnknownWidthColumns) << wrapped;
    }
  }
}

TEST(PathFromLine, TakesWhatExplorerTypesAndWhatAPersonTypes) {
  // The cases fix an order of steps. The line is cut at a Ctrl-Z, then spaces, tabs and line ends
  // go from both sides, then one pair of quotes that encloses the rest. Spaces inside the quotes
  // therefore stay, since trimming is over by then, and a quote without a partner is part of the
  // path, even when it is the whole line.
  const struct {
    const char* name;
    std::string line;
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
    EXPECT_EQ(cli::PathFromLine(c.line), c.path) << c.name;
  }
}

// Answers the questions from a script and records every text and read in order; past the
// script every read gives no line.
class ScriptedConsole final : public cli::GuidedConsole {
 public:
  // The defaults are a window of unknown width and a clipboard that accepts the text, so a test
  // names only what it changes.
  explicit ScriptedConsole(std::vector<std::optional<std::string>> answers, std::size_t width = 0,
                           bool clipboardWorks = true)
      : answers_(std::move(answers)), width_(width), clipboardWorks_(clipboardWorks) {}

  void Write(std::string_view text) override { transcript.emplace_back(text); }
  std::optional<std::string> ReadAnswer() override {
    // Recorded even when no line follows, so a question that met the end of input can still be
    // told from one that was not asked.
    transcript.emplace_back("<read>");
    // The position stays at the end, so later reads keep returning no line.
    if (next_ == answers_.size()) return std::nullopt;
    return answers_[next_++];
  }
  std::size_t Width() override { return width_; }
  bool PutOnClipboard(std::string_view text) override {
    // A refusal leaves `clipboard` as it was, like a clipboard that was not opened.
    if (clipboardWorks_) clipboard = text;
    return clipboardWorks_;
  }

  std::vector<std::string> transcript;
  std::string clipboard;

 private:
  // An entry without a value stands for a read that gave no line, which differs from an entry
  // "\r\n", where Enter was pressed on an empty line.
  std::vector<std::optional<std::string>> answers_;
  std::size_t next_ = 0;
  std::size_t width_;
  bool clipboardWorks_;
};

// The messages the scripted signing run can fail with. Within this file they are also the keys by
// which the hint step picks its answer, and this first one marks the failure that allows another
// try.
constexpr std::string_view kWrongPassphrase = "could not unlock the matching wallet";
constexpr std::string_view kExpired = "expired or invalid PIN challenge";
constexpr std::string_view kMismatch = "the PIN challenge does not match this wallet and operation";
// The two addresses differ at both ends, so the shortened forms a/111111...abcdef and
// a/222222...fedcba show which one a hint put where.
const std::string kWalletAddress = "a/" + std::string(60, '1') + "abcdef";
const std::string kOtherAddress = "a/" + std::string(60, '2') + "fedcba";
// Any fixed line will do, as the proof is passed through unread here; the line end matters,
// because standard output keeps it and the clipboard does not.
const std::string kProof = "{\"public_key\":\"00\",\"signature\":\"11\"}\n";

// Drives RunGuided with made-up files, clock, signing and hints, so the texts and their order
// depend on the guided logic alone. run() connects these members to the steps, and `tries_`
// decides how each signing ends.
class RunGuidedTest : public ::testing::Test {
 protected:
  RunGuidedTest() {
    flags_.String("wallet", "the wallet", &unused_);
    flags_.String("challenge", "the challenge", &unused_);
    // A fixed time, so the minutes left can be worked out from the expiry alone.
    now_ = base::ParseRfc3339("2026-12-15T10:00:00Z").value();
    files_["C:\\w.json"] = {cli::FileKind::kWallet, "", kWalletAddress, {}};
    // The challenge is for the other address, which the mismatch hint needs, but signing() does
    // not compare the two, so the other tests still sign. 299 seconds are 4 minutes and 59
    // seconds, which the expiry line rounds down to 4.
    files_["C:\\c.json"] = {cli::FileKind::kChallenge, "", kOtherAddress,
                            now_ + std::chrono::seconds{299}};
    files_["C:\\notes.txt"] = {cli::FileKind::kNeither, "", "", {}};
  }

  // The signing run: records the paths, then writes through the hooks as the real one does;
  // each try ends with the next of `tries_`'s messages ("" for a proof), a wrong
  // passphrase's as the wallet that did not unlock.
  cli::SignTry signing(const std::string& wallet, const std::string& challenge,
                       const cli::SignHooks& hooks) {
    // Recorded first, so the size minus one is the index of this try: the first call reads
    // `tries_[0]`.
    signedWith_.push_back(wallet + " | " + challenge);
    // at() throws when there are more tries than the script has, so an unexpected extra try fails
    // the test and does not pass for a success.
    const std::string error = tries_.at(signedWith_.size() - 1);
    hooks.notice("<notice>\n");
    // Called on every try, as if the wallet were encrypted, so the remark about hidden typing is
    // part of each expected try.
    hooks.beforePassphrase();
    if (!error.empty()) {
      // The error line is the signing run's own; the guided run only adds a hint after it.
      console_->Write(error + "\n");
      return {cli::kExitFailed, error, error == kWrongPassphrase};
    }
    // The status depends on the hook, so a proof that could not be written counts as a failed try.
    return {hooks.proof(kProof) ? cli::kExitOk : cli::kExitFailed, "", false};
  }

  int run(ScriptedConsole& console, std::vector<std::string> dropped = {}) {
    // signing() and the proof step write through this pointer, so it has to be set before
    // RunGuided starts.
    console_ = &console;
    const cli::GuidedSteps steps{
        [this](const std::string& path) {
          // Uses find() so that a path that is not there stays out of the map and is looked up as
          // missing again next time.
          const auto found = files_.find(path);
          return found != files_.end()
                     ? found->second
                     : cli::FileLook{cli::FileKind::kUnreadable,
                                     "open " + path + ": File not found.", "", {}};
        },
        [this](const std::string& w, const std::string& c, const cli::SignHooks& hooks) {
          return signing(w, c, hooks);
        },
        [this](std::string_view proof) -> base::Result<void> {
          // The mark shows where the proof went, and sharing one transcript with the window's
          // texts shows when: between the two markers.
          console_->Write("<stdout>" + std::string(proof));
          return {};
        },
        [this] { return now_; },
        [](base::Instant) { return std::string("11:04"); },
        [](std::string_view message) -> std::string {
          if (message == kExpired) return "<fresh challenge>";
          // The guided run fills the two places, the challenge's address first and the wallet's
          // second.
          if (message == kMismatch) return "<for %s, wallet %s>";
          if (message == kWrongPassphrase) return "<Caps Lock>";
          // No text means that there is no hint for this message.
          return "";
        }};
    return cli::RunGuided(console, flags_, steps, dropped);
  }

  // What a try writes from the notice to its end.
  static std::vector<std::string> signingLines(std::string_view ending) {
    // These three lines open each try, whatever its end. The 4 minutes come from the 299 seconds
    // set in the constructor.
    std::vector<std::string> lines{
        "<notice>\n",
        "The challenge expires at 11:04 (this computer's time), 4 minutes from now.\n",
        cli::WrapText(cli::kPassphraseHidden, cli::kUnknownWidthColumns)};
    // An empty ending stands for a proof, as it does in `tries_`; any other text is the error line
    // that signing() writes.
    if (ending.empty()) {
      lines.insert(lines.end(), {std::string(cli::kProofBegins), "<stdout>" + kProof,
                                 std::string(cli::kProofEnds), std::string(cli::kProofOnClipboard)});
    } else {
      lines.emplace_back(std::string(ending) + "\n");
    }
    return lines;
  }

  // Each part is a list of entries, so a single text needs braces of its own, as in {kIntro}. The
  // parts are joined in order without any separator.
  static std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  // Keeps the address of `unused_` for both options, so the two have to live equally long; as
  // members of one fixture they do.
  cli::FlagSet flags_{"challenge-signer.exe"};
  std::string unused_;
  base::Instant now_;
  std::map<std::string, cli::FileLook> files_;
  // One entry for each expected try; the default is a single try that gives a proof.
  std::vector<std::string> tries_{""};
  // Not owned: it points to the console of the running test and is set anew by each run().
  ScriptedConsole* console_ = nullptr;
  std::vector<std::string> signedWith_;
};

// A text as the guided run writes it where the window's width is unknown.
std::string wrapped(std::string_view text) { return cli::WrapText(text, cli::kUnknownWidthColumns); }

// The introduction is expected as one entry, wrapped as a whole.
const std::string kIntro = wrapped(cli::kGuidedIntro);
const std::vector<std::string> kAskWallet{std::string(cli::kAskWalletFile), "<read>"};
const std::vector<std::string> kAskChallenge{std::string(cli::kAskChallengeFile), "<read>"};

TEST_F(RunGuidedTest, AsksForBothFilesThenSignsSetsOffTheProofAndPutsItOnTheClipboard) {
  // The first answer has quotes and a space before its line end, the second has neither; both must
  // reach signing() as bare paths.
  ScriptedConsole console({"\"C:\\w.json\" \r\n", "C:\\c.json\r\n"});
  EXPECT_EQ(run(console), cli::kExitOk);
  EXPECT_EQ(signedWith_, std::vector<std::string>{"C:\\w.json | C:\\c.json"});
  EXPECT_EQ(console.transcript, concat({{kIntro}, kAskWallet, kAskChallenge, signingLines("")}));
  // The line end is left off the clipboard.
  EXPECT_EQ(console.clipboard, kProof.substr(0, kProof.size() - 1));
}

TEST_F(RunGuidedTest, AClipboardThatRefusesLeavesTheProofToCopyByHand) {
  ScriptedConsole console({"C:\\w.json\r\n", "C:\\c.json\r\n"}, 0, false);
  EXPECT_EQ(run(console), cli::kExitOk);
  ASSERT_FALSE(console.transcript.empty());
  // With the clipboard refused, the last text is the one that leaves copying to the user, in place
  // of the line about the clipboard.
  EXPECT_EQ(console.transcript.back(), cli::kGuidedProofLine);
}

// Any answer that is no path ends the run as a missing option does: the usage text and
// status 2, without signing and without a second question after a first missing answer.
TEST_F(RunGuidedTest, NoAnswerEndsWithTheUsageText) {
  // Taken from the same flags that run() passes on, so the test does not depend on how the usage
  // text is worded.
  const std::string usage = flags_.Usage();
  // The cases fall into two groups. An answer that was ended by Enter but holds no path is
  // followed directly by the usage text; a read without a line gets "\n" first, so that the usage
  // text does not start on the question's line.
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> transcript;
  } cases[] = {
      {"Enter alone for the wallet", {"\r\n"}, concat({{kIntro}, kAskWallet, {usage}})},
      {"spaces and empty quotes for the wallet", {"  \"\" \r\n"},
       concat({{kIntro}, kAskWallet, {usage}})},
      {"Ctrl-Z for the wallet", {"\x1A\r\n"}, concat({{kIntro}, kAskWallet, {usage}})},
      // The interrupted question's line was never ended by Enter.
      {"no line for the wallet (end of input, Ctrl-C)",
       {std::nullopt},
       concat({{kIntro}, kAskWallet, {"\n", usage}})},
      {"Enter alone for the challenge",
       {"C:\\w.json\r\n", "\r\n"},
       concat({{kIntro}, kAskWallet, kAskChallenge, {usage}})},
      {"no line for the challenge",
       {"C:\\w.json\r\n", std::nullopt},
       concat({{kIntro}, kAskWallet, kAskChallenge, {"\n", usage}})},
  };
  for (const auto& c : cases) {
    ScriptedConsole console(c.answers);
    EXPECT_EQ(run(console), cli::kExitUsage) << c.name;
    EXPECT_EQ(console.transcript, c.transcript) << c.name;
  }
  // The list is not cleared between the cases, so one check covers them all.
  EXPECT_TRUE(signedWith_.empty());
}

// Files dropped on the program are told apart by what they are, in any order; only what is
// still missing is asked for.
TEST_F(RunGuidedTest, DroppedFiles) {
  const std::string droppedWallet = "Wallet file: C:\\w.json\n";
  const std::string droppedChallenge = "Challenge file: C:\\c.json\n";
  // The wallet is named before the challenge whatever the order of the drop, and an asked question
  // follows what was recognised. One file that is neither kind, or that cannot be read, sets the
  // whole drop aside: beside notes.txt the good wallet is not kept, so both questions are asked
  // and the answers name it again. A second wallet does not count as the challenge.
  const struct {
    const char* name;
    std::vector<std::string> dropped;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> beforeSigning;
  } cases[] = {
      {"wallet, then challenge", {"C:\\w.json", "C:\\c.json"}, {},
       {kIntro, droppedWallet, droppedChallenge}},
      {"challenge, then wallet", {"C:\\c.json", "C:\\w.json"}, {},
       {kIntro, droppedWallet, droppedChallenge}},
      {"the wallet alone", {"C:\\w.json"}, {"C:\\c.json\r\n"},
       concat({{kIntro, droppedWallet}, kAskChallenge})},
      {"the challenge alone", {"C:\\c.json"}, {"C:\\w.json\r\n"},
       concat({{kIntro, droppedChallenge}, kAskWallet})},
      {"a file of neither kind beside the wallet", {"C:\\w.json", "C:\\notes.txt"},
       {"C:\\w.json\r\n", "C:\\c.json\r\n"},
       concat({{kIntro, "The file C:\\notes.txt is neither a wallet file nor a challenge file.\n"},
               kAskWallet, kAskChallenge})},
      {"a file that went away", {"C:\\gone.json"}, {"C:\\w.json\r\n", "C:\\c.json\r\n"},
       concat({{kIntro, "The file C:\\gone.json is neither a wallet file nor a challenge file.\n"},
               kAskWallet, kAskChallenge})},
      {"two wallets: the challenge is still asked for", {"C:\\w.json", "C:\\w.json"},
       {"C:\\c.json\r\n"}, concat({{kIntro, droppedWallet}, kAskChallenge})},
  };
  for (const auto& c : cases) {
    // Clearing is needed for more than the comparison: signing() uses the length of this list as
    // its index into `tries_`, which has one entry, so a leftover would make the next case throw.
    signedWith_.clear();
    ScriptedConsole console(c.answers);
    EXPECT_EQ(run(console, c.dropped), cli::kExitOk) << c.name;
    EXPECT_EQ(signedWith_, std::vector<std::string>{"C:\\w.json | C:\\c.json"}) << c.name;
    // Signing writes the same lines in each case, so only what comes before it is spelled out in
    // the table.
    EXPECT_EQ(console.transcript, concat({c.beforeSigning, signingLines("")})) << c.name;
  }
}

// An answer that names no file of the kind asked for is said at once, in one line, and the
// same question is asked again.
TEST_F(RunGuidedTest, EachAnswerIsCheckedAndAskedAgain) {
  // A refusal names what was found and what is wanted, then the same question comes again while an
  // accepted earlier answer is kept: in the last case the challenge question is asked three times
  // and the wallet question once. The longer refusals are expected wrapped, since they may not fit
  // the width used here.
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> beforeSigning;
  } cases[] = {
      {"a wallet that is not there",
       {"C:\\typo.json\r\n", "C:\\w.json\r\n", "C:\\c.json\r\n"},
       concat({{kIntro}, kAskWallet,
               {wrapped("That file cannot be read (open C:\\typo.json: File not found.); the "
                        "wallet file is wanted.\n")},
               kAskWallet, kAskChallenge})},
      {"the challenge given for the wallet",
       {"C:\\c.json\r\n", "C:\\w.json\r\n", "C:\\c.json\r\n"},
       concat({{kIntro}, kAskWallet,
               {"That is a challenge file; the wallet file is wanted.\n"}, kAskWallet,
               kAskChallenge})},
      {"the wallet given for the challenge, then a file of neither kind",
       {"C:\\w.json\r\n", "C:\\w.json\r\n", "C:\\notes.txt\r\n", "C:\\c.json\r\n"},
       concat({{kIntro}, kAskWallet, kAskChallenge,
               {"That is a wallet file; the challenge file is wanted.\n"}, kAskChallenge,
               {wrapped("That is neither a wallet file nor a challenge file; the challenge file "
                        "is wanted.\n")},
               kAskChallenge})},
  };
  for (const auto& c : cases) {
    signedWith_.clear();
    ScriptedConsole console(c.answers);
    EXPECT_EQ(run(console), cli::kExitOk) << c.name;
    EXPECT_EQ(signedWith_, std::vector<std::string>{"C:\\w.json | C:\\c.json"}) << c.name;
    EXPECT_EQ(console.transcript, concat({c.beforeSigning, signingLines("")})) << c.name;
  }
}

// After a wrong passphrase the holder may try again, the whole run each time, three tries in
// all; any other failure, or any answer but yes, ends the run with its status.
TEST_F(RunGuidedTest, AWrongPassphraseMayBeTriedAgainThreeTimesInAll) {
  const std::string wrong(kWrongPassphrase);
  const std::string ask(cli::kAskTryAgain);
  // The signing run's error line comes first and the hint for it follows. The hint step returns no
  // line end, so the guided run adds it.
  const std::vector<std::string> failedTry =
      concat({signingLines(wrong), {"<Caps Lock>\n"}});
  // Three wrong passphrases make three failed tries but only two questions, as the third failure
  // leaves nothing to offer. " YES \r\n" shows that case and surrounding spaces do not matter. A
  // read without a line also counts as no, with "\n" to end the question's line. The expired
  // challenge and the wrong wallet get a hint and no question, because their tries do not have the
  // flag for a failed unlock.
  const struct {
    const char* name;
    std::vector<std::string> tries;
    std::vector<std::optional<std::string>> retryAnswers;
    int status;
    std::vector<std::string> afterQuestions;
  } cases[] = {
      {"wrong, then right", {wrong, ""}, {"y\r\n"}, cli::kExitOk,
       concat({failedTry, {ask, "<read>"}, signingLines("")})},
      {"three wrong: no fourth try is offered", {wrong, wrong, wrong}, {" YES \r\n", "y\r\n"},
       cli::kExitFailed,
       concat({failedTry, {ask, "<read>"}, failedTry, {ask, "<read>"}, failedTry})},
      {"wrong, then Enter", {wrong}, {"\r\n"}, cli::kExitFailed,
       concat({failedTry, {ask, "<read>"}})},
      {"wrong, then no answer", {wrong}, {std::nullopt}, cli::kExitFailed,
       concat({failedTry, {ask, "<read>", "\n"}})},
      {"wrong, then no", {wrong}, {"n\r\n"}, cli::kExitFailed,
       concat({failedTry, {ask, "<read>"}})},
      {"expired: a hint and no other try", {std::string(kExpired)}, {}, cli::kExitFailed,
       concat({signingLines(kExpired), {"<fresh challenge>\n"}})},
      {"the wrong wallet: both addresses, shortened", {std::string(kMismatch)}, {},
       cli::kExitFailed,
       concat({signingLines(kMismatch), {"<for a/222222...fedcba, wallet a/111111...abcdef>\n"}})},
  };
  for (const auto& c : cases) {
    signedWith_.clear();
    tries_ = c.tries;
    // The paths are asked for once, before the first try, so the retry answers simply follow them
    // in the script.
    std::vector<std::optional<std::string>> answers{"C:\\w.json\r\n", "C:\\c.json\r\n"};
    answers.insert(answers.end(), c.retryAnswers.begin(), c.retryAnswers.end());
    ScriptedConsole console(answers);
    EXPECT_EQ(run(console), c.status) << c.name;
    // Checks the lower side: fewer tries than scripted would leave this short, while more would
    // already have thrown in signing().
    EXPECT_EQ(signedWith_.size(), c.tries.size()) << c.name;
    EXPECT_EQ(console.transcript, concat({{kIntro}, kAskWallet, kAskChallenge, c.afterQuestions}))
        << c.name;
  }
}

TEST_F(RunGuidedTest, TheExpiryInMinutesFromNow) {
  // Whole minutes, rounded down: 119 seconds are 1 minute and 120 are 2. Below 60 the result would
  // be 0, which gets words of its own, and 1 takes the singular.
  const struct {
    int seconds;
    std::string minutes;
  } cases[] = {{59, "less than a minute"}, {60, "1 minute"}, {119, "1 minute"},
               {120, "2 minutes"}, {660, "11 minutes"}};
  for (const auto& c : cases) {
    // Changes only the expiry of the entry made in the constructor; its kind and address stay.
    files_["C:\\c.json"].expiry = now_ + std::chrono::seconds{c.seconds};
    ScriptedConsole console({"C:\\w.json\r\n", "C:\\c.json\r\n"});
    // Needed before each run, since `tries_` has a single entry and signing() counts its tries by
    // this list.
    signedWith_.clear();
    run(console);
    // Looks for the one line anywhere in the transcript, so this test does not depend on the texts
    // around it.
    EXPECT_NE(std::ranges::find(console.transcript,
                                wrapped("The challenge expires at 11:04 (this computer's time), " +
                                        c.minutes + " from now.\n")),
              console.transcript.end())
        << c.seconds;
  }
}

// The guided texts wrap at the window's width; the command line's own lines (the notice, the
// proof, the error line) are written as they are.
TEST_F(RunGuidedTest, TextsFitTheWindow) {
  // Narrow enough that the longer texts have to break; the expiry line alone is more than 70
  // characters long.
  constexpr std::size_t kWidth = 40;
  // Together with the missing file below, this takes one run through the introduction, a refusal,
  // the questions, the expiry and the remark about hidden typing.
  tries_ = {std::string(kMismatch)};
  ScriptedConsole console({"C:\\nope.json\r\n", "C:\\w.json\r\n", "C:\\c.json\r\n"}, kWidth);
  run(console);
  for (const std::string& text : console.transcript) {
    // Texts that begin with "<" are made up by this fixture, such as the notice, the reads and the
    // hint. They and the error line are left out of the measuring.
    if (text.starts_with("<") || text == std::string(kMismatch) + "\n") continue;
    std::size_t start = 0;
    // Takes the part before each line end, so text after the last one, such as a question waiting
    // for its answer, is not measured.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      // A line of one long word (a path) cannot break.
      const std::string line = text.substr(start, end - start);
      if (line.find(' ') != std::string::npos) {
        // Strictly less than the width: in a window of 40 columns a line has at most 39
        // characters, which leaves the last column free.
        EXPECT_LT(line.size(), kWidth) << line;
      }
    }
  }
}

}  // namespace
