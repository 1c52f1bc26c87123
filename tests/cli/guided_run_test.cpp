// A whole double-clicked run through one fake console window, with the real file kinds,
// signing run, hints and prompt logic: the questions or dropped files, the notice and
// passphrase prompt, a second try, the proof, the closing lines and the wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/hex.hpp"
#include "cli/console.hpp"
#include "cli/double_click.hpp"
#include "cli/exit.hpp"
#include "cli/guided.hpp"
#include "cli/prompt.hpp"
#include "pinproof/pinproof.hpp"
#include "cmd/challenge-signer/hints.hpp"
#include "signer/file_kind.hpp"
#include "signer/sign.hpp"
#include "../support/encrypted_wallet.hpp"
#include "../support/signing_run.hpp"

namespace {

using test_support::kPublic;

// The passphrase holds a two-byte UTF-8 character, so the bytes the prompt hands over must equal
// those the wallet was encrypted with. The escape \xA4 ends where it does because the s after it
// is no hex digit.
const std::string kPassphrase = "p\xC3\xA4sswort";
// Both paths are keys of `files_`, compared byte for byte: a quote, space or line end left on a
// typed line, or a changed non-ASCII byte, makes the lookup fail as a missing file.
const std::string kWalletPath = "C:\\Users\\Zo\xC3\xAB\\My Wallet\\wallet.json";
const std::string kChallengePath = "C:\\Users\\Zo\xC3\xAB\\Downloads\\challenge.json";

// The console window of a double-clicked program, as the guided questions, the passphrase
// prompt and the closing wait each see it. Records what was written and every read with the
// echo state it found, in order.
class ConsoleWindow final : public cli::GuidedConsole,
                            public cli::Console,
                            public cli::LaunchConsole {
 public:
  // Path lines and passphrases are separate scripts with separate positions, because the questions
  // and the prompt read through different interfaces. By default there is one passphrase, so a
  // second prompt meets the end of input.
  explicit ConsoleWindow(std::vector<std::string> pathLines,
                         std::vector<std::string> passphrases = {kPassphrase})
      : pathLines_(std::move(pathLines)), passphrases_(std::move(passphrases)) {}

  // One call makes one entry, so the tests pin down how the text is split into calls as well as
  // what it says.
  void Write(std::string_view text) override { transcript.emplace_back(text); }

  // The guided questions.
  std::optional<std::string> ReadAnswer() override {
    // The entry is added before the script is looked at, so a read that finds no line still shows
    // up in the transcript.
    transcript.push_back(echo_ ? "<path read, echo on>" : "<path read, echo off>");
    if (nextPath_ == pathLines_.size()) return std::nullopt;
    return pathLines_[nextPath_++];
  }

  // The passphrase prompt, as on Windows: the prompt first, then echo off.
  cli::PromptOrder Order() const override { return cli::PromptOrder::kPromptThenQuiet; }
  bool IsInteractive() override { return true; }
  // Quiet and Restore only flip the flag that both read methods report. A passphrase read before
  // Quiet, or a question read before Restore, thus shows in the transcript as the wrong echo
  // state.
  base::Result<void> Quiet() override {
    echo_ = false;
    return {};
  }
  base::Result<base::SecretBuffer> ReadLine() override {
    transcript.push_back(echo_ ? "<passphrase read, echo on>" : "<passphrase read, echo off>");
    // Past the script the read fails, where ReadAnswer returns no value: the two interfaces report
    // the end of input differently.
    if (nextPassphrase_ == passphrases_.size()) return base::Fail("EOF");
    return base::SecretBuffer(std::string_view(passphrases_[nextPassphrase_++]));
  }
  void Restore() override { echo_ = true; }

  // Zero stands for a width that is not known, which is why the expected texts are wrapped at
  // `kUnknownWidthColumns`.
  std::size_t Width() override { return 0; }
  // Reports success each time, so a signed run here ends with the line saying the proof is on the
  // clipboard.
  bool PutOnClipboard(std::string_view text) override {
    clipboard = text;
    return true;
  }

  // The closing wait.
  cli::LaunchFacts Facts() override { return {4120, 1, true}; }
  // The two markers tell the waits apart: after status 0 Enter alone ends the wait, after another
  // status the plain marker is expected.
  void WaitForEnter(bool keepOnInterrupt) override {
    transcript.emplace_back(keepOnInterrupt ? "<wait for Enter only>" : "<wait for Enter>");
  }

  std::vector<std::string> transcript;
  std::string clipboard;

 private:
  std::vector<std::string> pathLines_;
  std::vector<std::string> passphrases_;
  std::size_t nextPath_ = 0;
  std::size_t nextPassphrase_ = 0;
  bool echo_ = true;
};

// Holds the disk, the clock and standard output of a run as plain members. A test fills `files_`,
// calls run() with a window, then compares the window's transcript and `stdout_`. gtest builds a
// new fixture for each test, so nothing carries over between tests, but runs within one test share
// it.
class GuidedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = pinproof::Address(base::DecodeHex(kPublic).value());
    // The clock is read once and run() hands out this value, so the challenge has exactly 60
    // seconds left however long unlocking a wallet takes, and the expected text can say "1
    // minute".
    now_ = base::Instant::Now();
    files_[kChallengePath] = pinproof::ChallengeJson(
        pinproof::New(address_, std::string(64, 'c'), now_ + std::chrono::seconds{60}));
  }

  // Runs as main does after a double-click, with the files held here and `window` as the
  // console: the guided questions, the signing run, then the end of the run.
  int run(ConsoleWindow& window, const std::vector<std::string>& dropped = {}) {
    // A path with no file here fails to open, as the bounded readers word it on Windows.
    const auto notFound = [](const std::string& path) {
      return std::unexpected(
          base::FileError{{"open " + path + ": File not found."}, base::FileFailure::kOpen});
    };
    // The signing run's view of the outside world, in the order of the struct's members: the two
    // readers, the proof and notice writers, the clock, and a last step that simply succeeds here.
    const signer::Environment env{
        [this, notFound](const std::string& path) -> base::FileResult<std::string> {
          // Asks contains() first, since operator[] on a missing path would add an empty file and
          // the open failure would never be seen.
          if (!files_.contains(path)) return notFound(path);
          return files_[path];
        },
        [this, notFound](const std::string& path) -> base::FileResult<base::SecretBuffer> {
          if (!files_.contains(path)) return notFound(path);
          return base::SecretBuffer(std::string_view(files_[path]));
        },
        [this](std::string_view proof) -> base::Result<void> {
          // Appends, so a proof written twice would show up as more than one proof in `stdout_`.
          stdout_ += proof;
          return {};
        },
        [&window](std::string_view notice) { window.Write(notice); },
        [this] { return now_; },
        []() -> base::Result<void> { return {}; }};
    const cli::GuidedSteps steps{
        [env](const std::string& path) {
          signer::FileFacts facts = signer::LookAtFile(path, env);
          // The cast carries over the bare number, so the two FileKind enums must give the same
          // kinds the same values; reordering one of them alone would mix up wallets and
          // challenges here.
          return cli::FileLook{static_cast<cli::FileKind>(facts.kind), facts.reason,
                               facts.address, facts.expiry};
        },
        [&](const std::string& wallet, const std::string& challenge, const cli::SignHooks& hooks) {
          // A copy of the environment whose notice and proof go through the guided run's hooks.
          // That lets it write the expiry after the notice and the markers around the proof; the
          // proof still ends in `stdout_`, because `env.writeProof` is handed over below as the
          // step that writes it.
          signer::Environment guided = env;
          guided.writeNotice = hooks.notice;
          guided.writeProof = hooks.proof;
          // The hook runs before the prompt, so the remark that typing stays hidden precedes it. A
          // clear wallet never calls this reader, and ClearWallet accordingly expects no such
          // remark.
          const signer::PassphraseReader prompt = [&](const signer::WhenReading& whenReading) {
            hooks.beforePassphrase();
            return cli::ReadPassphraseFrom(window, cli::kPassphrasePrompt, whenReading);
          };
          const signer::SignResult outcome = signer::sign(wallet, challenge, prompt, guided);
          if (!outcome) window.Write(outcome.error().message + "\n");
          // The last member says whether another passphrase could help. It comes from the kind of
          // failure and not from the message, since a wallet that can never open gives the same
          // message without a second try.
          return outcome ? cli::SignTry{cli::kExitOk, "", false}
                         : cli::SignTry{cli::kExitFailed, outcome.error().message,
                                        outcome.error().failure ==
                                            signer::SignFailure::kCannotUnlock};
        },
        env.writeProof,
        [this] { return now_; },
        [](base::Instant) { return std::string("10:05"); },
        [](std::string_view message) { return std::string(challenge_signer::HintFor(message)); }};
    // The flags serve only for the usage text, which begins with this program name; the values
    // they could store are not read.
    cli::FlagSet flags("challenge-signer.exe");
    std::string unused;
    flags.String("wallet", "wallet", &unused);
    flags.String("challenge", "challenge", &unused);
    // The guided run is an argument of FinishRunWith, so it has ended, with its status known,
    // before the closing line and the wait are written.
    return cli::FinishRunWith(window, cli::RunGuided(window, flags, steps, dropped));
  }

  // What Explorer types for the two dragged files: quoted, since the paths hold spaces.
  static std::vector<std::string> draggedPaths() {
    // The wallet line comes with quotes and a space before its line end, the challenge line bare,
    // so one run covers both forms of a dragged path.
    return {"\"" + kWalletPath + "\" \r\n", kChallengePath + "\r\n"};
  }

  std::string address_;
  base::Instant now_;
  std::map<std::string, std::string> files_;
  std::string stdout_;
};

// What the window shows and reads: the introduction and the two questions, then `rest`.
std::vector<std::string> questionsThen(std::vector<std::string> rest) {
  // Both reads are expected with echo on. The question and its read are separate entries, as the
  // console records them.
  std::vector<std::string> all{cli::WrapText(cli::kGuidedIntro, cli::kUnknownWidthColumns),
                               std::string(cli::kAskWalletFile), "<path read, echo on>",
                               std::string(cli::kAskChallengeFile), "<path read, echo on>"};
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// Follows from the 60 seconds set in SetUp and the fixed "10:05" the time step returns. It is
// compared unwrapped, so its 73 characters have to fit `kUnknownWidthColumns`.
const std::string kExpiry =
    "The challenge expires at 10:05 (this computer's time), 1 minute from now.\n";
const std::string kHidden = cli::WrapText(cli::kPassphraseHidden, cli::kUnknownWidthColumns);

// The proof between its markers, the clipboard line, and the wait that only Enter ends.
std::vector<std::string> proofThenWait(const std::string& proof) {
  // Callers whose proof went to `stdout_` and not to the window pass an empty proof and skip that
  // entry, or take the proof out afterwards.
  return {std::string(cli::kProofBegins), proof, std::string(cli::kProofEnds),
          std::string(cli::kProofOnClipboard), std::string(cli::kPressEnterLine),
          "<wait for Enter only>"};
}

TEST_F(GuidedRunTest, ClearWallet) {
  files_[kWalletPath] = test_support::clearWallet();
  ConsoleWindow window(draggedPaths());
  EXPECT_EQ(run(window), cli::kExitOk);
  EXPECT_EQ(test_support::proofProblem(stdout_, files_[kChallengePath], kPublic), "");
  // The clipboard text lacks the line end that standard output has, so pasting it adds no empty
  // line.
  EXPECT_EQ(window.clipboard + "\n", stdout_);

  std::vector<std::string> expected = questionsThen({pinproof::Notice(address_), kExpiry});
  for (const std::string& line : proofThenWait(stdout_)) expected.push_back(line);
  // The proof itself went to standard output, between the markers.
  expected.erase(std::ranges::find(expected, stdout_));
  EXPECT_EQ(window.transcript, expected);
}

TEST_F(GuidedRunTest, EncryptedWalletAsksForThePassphraseWithEchoOffOnly) {
  files_[kWalletPath] = test_support::encryptedWallet(kPassphrase);
  ConsoleWindow window(draggedPaths());
  EXPECT_EQ(run(window), cli::kExitOk);
  EXPECT_EQ(test_support::proofProblem(stdout_, files_[kChallengePath], kPublic), "");

  // The last "\n" ends the prompt's line: with echo off, the Enter that closes the passphrase is
  // not shown.
  std::vector<std::string> expected =
      questionsThen({pinproof::Notice(address_), kExpiry, kHidden,
                     std::string(cli::kPassphrasePrompt), "<passphrase read, echo off>", "\n"});
  for (const std::string& line : proofThenWait("")) {
    if (!line.empty()) expected.push_back(line);
  }
  EXPECT_EQ(window.transcript, expected);
}

// Two files dropped on the program in either order are told apart by their content.
TEST_F(GuidedRunTest, DroppedFilesInEitherOrderSignAtOnce) {
  files_[kWalletPath] = test_support::clearWallet();
  for (const auto& dropped : {std::vector<std::string>{kWalletPath, kChallengePath},
                              std::vector<std::string>{kChallengePath, kWalletPath}}) {
    // The fixture serves both orders, so without this the second check would see two proofs in a
    // row.
    stdout_.clear();
    // The script is empty: had a question been asked, the run would have ended with the usage text
    // and not with a proof.
    ConsoleWindow window({});
    EXPECT_EQ(run(window, dropped), cli::kExitOk);
    EXPECT_EQ(test_support::proofProblem(stdout_, files_[kChallengePath], kPublic), "");
    // The wallet is named first in both orders, right after the introduction at index 0.
    EXPECT_EQ(window.transcript.at(1), "Wallet file: " + kWalletPath + "\n");
    EXPECT_EQ(window.transcript.at(2), "Challenge file: " + kChallengePath + "\n");
    EXPECT_EQ(std::ranges::count(window.transcript, "<path read, echo on>"), 0);
  }
}

TEST_F(GuidedRunTest, AWrongPassphraseThenTheRightOneOnTheSecondTry) {
  files_[kWalletPath] = test_support::encryptedWallet(kPassphrase);
  std::vector<std::string> answers = draggedPaths();
  // The retry question is read through ReadAnswer like the paths, so its answer is the third path
  // line and not a passphrase.
  answers.emplace_back("y\r\n");
  ConsoleWindow window(answers, {"wrong", kPassphrase});
  EXPECT_EQ(run(window), cli::kExitOk);
  EXPECT_EQ(test_support::proofProblem(stdout_, files_[kChallengePath], kPublic), "");

  const std::vector<std::string> tryLines{pinproof::Notice(address_), kExpiry, kHidden,
                                          std::string(cli::kPassphrasePrompt),
                                          "<passphrase read, echo off>", "\n"};
  // The second try repeats the whole signing run, hence the same lines twice with the error, the
  // hint, the question and its answer between them. That this answer is read with echo on shows
  // that the failed prompt restored it.
  std::vector<std::string> expected = questionsThen(tryLines);
  expected.insert(expected.end(),
                  {std::string(signer::kCannotUnlock) + "\n",
                   cli::WrapText(std::string(challenge_signer::HintFor(signer::kCannotUnlock)) + "\n",
                                 cli::kUnknownWidthColumns),
                   std::string(cli::kAskTryAgain), "<path read, echo on>"});
  expected.insert(expected.end(), tryLines.begin(), tryLines.end());
  for (const std::string& line : proofThenWait("")) {
    if (!line.empty()) expected.push_back(line);
  }
  EXPECT_EQ(window.transcript, expected);
}

// A wallet whose unlock could never finish is refused before the passphrase is asked for:
// there is nothing to try again.
TEST_F(GuidedRunTest, AWalletThatCouldNeverOpenIsNotOfferedAnotherTry) {
  auto wallet = keystore::LoadFromText(kWalletPath, test_support::encryptedWallet(kPassphrase));
  ASSERT_TRUE(wallet);
  // This is 2^32 - 1, counted in KiB.
  wallet->Crypto->KDFParams.Memory = 4294967295;  // 4 TiB
  // The view points into the temporary that Encode returns, which lives until the end of this
  // statement; the string has copied the bytes by then.
  files_[kWalletPath] = std::string(keystore::Encode(*wallet).view());
  // The right passphrase is at hand, so the failure cannot come from a wrong or missing one.
  ConsoleWindow window(draggedPaths(), {kPassphrase});
  EXPECT_EQ(run(window), cli::kExitFailed);
  EXPECT_EQ(stdout_, "");
  EXPECT_EQ(std::ranges::count(window.transcript, std::string(cli::kAskTryAgain)), 0);
  EXPECT_EQ(std::ranges::count(window.transcript, std::string(cli::kPassphrasePrompt)), 0);
  EXPECT_EQ(std::ranges::count(window.transcript, std::string(signer::kCannotUnlock) + "\n"), 1);
}

TEST_F(GuidedRunTest, TheOtherWalletNamesBothAddresses) {
  files_[kWalletPath] = test_support::clearWallet();
  const std::string other = "a/" + std::string(64, 'e');
  files_[kChallengePath] = pinproof::ChallengeJson(
      pinproof::New(other, std::string(64, 'c'), now_ + std::chrono::seconds{60}));
  ConsoleWindow window(draggedPaths());
  EXPECT_EQ(run(window), cli::kExitFailed);
  EXPECT_EQ(stdout_, "");
  ASSERT_GE(window.transcript.size(), 3u);
  // Counted from the end: the wait is last, the line asking for Enter before it, and the hint
  // before that.
  const std::string& hint = window.transcript[window.transcript.size() - 3];
  EXPECT_NE(hint.find("a/eeeeee...eeeeee"), std::string::npos) << hint;
  // The short form keeps the first eight characters, "a/" and six digits, and the last six.
  EXPECT_NE(hint.find(address_.substr(0, 8) + "..." + address_.substr(address_.size() - 6)),
            std::string::npos)
      << hint;
}

TEST_F(GuidedRunTest, AnUnreadablePathIsAskedAgain) {
  files_[kWalletPath] = test_support::clearWallet();
  // The script ends after the missing file, so the repeated challenge question gets no answer and
  // the run closes with the usage text.
  ConsoleWindow window({"\"" + kWalletPath + "\"\r\n", "C:\\missing.json\r\n"});
  EXPECT_EQ(run(window), cli::kExitUsage);
  EXPECT_EQ(stdout_, "");

  // Entries 0 to 4 are the introduction and the two questions with their reads, 5 the refusal, 6
  // and 7 the repeated question, 8 the line end after a read without Enter, and 9 the usage text.
  // Entry 9 is compared with itself, which fixes its position only; the check below looks at how
  // it starts.
  EXPECT_EQ(window.transcript,
            questionsThen({cli::WrapText("That file cannot be read (open C:\\missing.json: File "
                                         "not found.); the challenge file is wanted.\n",
                                         cli::kUnknownWidthColumns),
                           std::string(cli::kAskChallengeFile), "<path read, echo on>", "\n",
                           window.transcript.at(9), std::string(cli::kPressEnterLine),
                           "<wait for Enter>"}));
  EXPECT_TRUE(window.transcript.at(9).starts_with("Usage of challenge-signer.exe:"));
}

TEST_F(GuidedRunTest, NoAnswerShowsTheUsageTextThenWaits) {
  ConsoleWindow window({});  // the window's input ends at the first question
  EXPECT_EQ(run(window), cli::kExitUsage);
  EXPECT_EQ(stdout_, "");
  // Stops here if the transcript is too short, since the unsigned subtraction below would wrap
  // around.
  ASSERT_GE(window.transcript.size(), 3u);
  EXPECT_EQ(window.transcript.back(), "<wait for Enter>");
  EXPECT_EQ(window.transcript[window.transcript.size() - 2], cli::kPressEnterLine);
  const std::string& usage = window.transcript[window.transcript.size() - 3];
  EXPECT_EQ(usage.rfind("Usage of challenge-signer.exe:", 0), 0u) << usage;
}

}  // namespace
