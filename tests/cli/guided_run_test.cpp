// A whole double-clicked run through one fake console window: the two questions, the signing
// run with its notice and passphrase prompt, the proof, the closing lines and the wait.
#include <gtest/gtest.h>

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
#include "signer/sign.hpp"
#include "../support/encrypted_wallet.hpp"
#include "../support/signing_run.hpp"

namespace {

using test_support::kPublic;

const std::string kPassphrase = "p\xC3\xA4sswort";
const std::string kWalletPath = "C:\\Users\\Zo\xC3\xAB\\My Wallet\\wallet.json";
const std::string kChallengePath = "C:\\Users\\Zo\xC3\xAB\\Downloads\\challenge.json";

// The console window of a double-clicked program, as the guided questions, the passphrase
// prompt and the closing wait each see it. Records what was written and every read with the
// echo state it found, in order.
class ConsoleWindow final : public cli::GuidedConsole,
                            public cli::Console,
                            public cli::LaunchConsole {
 public:
  explicit ConsoleWindow(std::vector<std::string> pathLines) : pathLines_(std::move(pathLines)) {}

  void Write(std::string_view text) override { transcript.emplace_back(text); }

  // The guided questions.
  std::optional<std::string> ReadAnswer() override {
    transcript.push_back(echo_ ? "<path read, echo on>" : "<path read, echo off>");
    if (nextPath_ == pathLines_.size()) return std::nullopt;
    return pathLines_[nextPath_++];
  }

  // The passphrase prompt, as on Windows: the prompt first, then echo off.
  cli::PromptOrder Order() const override { return cli::PromptOrder::kPromptThenQuiet; }
  bool IsInteractive() override { return true; }
  base::Result<void> Quiet() override {
    echo_ = false;
    return {};
  }
  base::Result<base::SecretBuffer> ReadLine() override {
    transcript.push_back(echo_ ? "<passphrase read, echo on>" : "<passphrase read, echo off>");
    return base::SecretBuffer(std::string_view(kPassphrase));
  }
  void Restore() override { echo_ = true; }

  // The closing wait.
  cli::LaunchFacts Facts() override { return {"explorer.exe", 1, true}; }
  void WaitForEnter() override { transcript.emplace_back("<wait for Enter>"); }

  std::vector<std::string> transcript;

 private:
  std::vector<std::string> pathLines_;
  std::size_t nextPath_ = 0;
  bool echo_ = true;
};

class GuidedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = pinproof::Address(base::DecodeHex(kPublic).value());
    now_ = base::Instant::Now();
    files_[kChallengePath] = pinproof::ChallengeJson(
        pinproof::New(address_, std::string(64, 'c'), now_ + std::chrono::seconds{60}));
  }

  // Runs as main does after a double-click, with the files held here and `window` as the
  // console: the guided questions, the signing run, then the end of the run.
  int run(ConsoleWindow& window) {
    const signer::Environment env{
        [this](const std::string& path) -> base::Result<std::string> {
          if (!files_.contains(path)) return base::Fail("open " + path + ": File not found.");
          return files_[path];
        },
        [this](const std::string& path) -> base::Result<base::SecretBuffer> {
          if (!files_.contains(path)) return base::Fail("open " + path + ": File not found.");
          return base::SecretBuffer(std::string_view(files_[path]));
        },
        [this](std::string_view proof) -> base::Result<void> {
          stdout_ += proof;
          return {};
        },
        [&window](std::string_view notice) { window.Write(notice); },
        [this] { return now_; },
        []() -> base::Result<void> { return {}; }};
    const signer::PassphraseReader prompt = [&window] {
      return cli::ReadPassphraseFrom(window, cli::kPassphrasePrompt);
    };
    const cli::SignWithPaths sign = [&](const std::string& wallet, const std::string& challenge) {
      const base::Result<void> outcome = signer::sign(wallet, challenge, prompt, env);
      if (!outcome) window.Write(outcome.error().message + "\n");
      return outcome ? cli::kExitOk : cli::kExitFailed;
    };
    cli::FlagSet flags("challenge-signer.exe");
    std::string unused;
    flags.String("wallet", "wallet", &unused);
    flags.String("challenge", "challenge", &unused);
    return cli::FinishRunWith(window, cli::RunGuided(window, flags, sign));
  }

  // What Explorer types for the two dragged files: quoted, since the paths hold spaces.
  static std::vector<std::string> draggedPaths() {
    return {"\"" + kWalletPath + "\" \r\n", kChallengePath + "\r\n"};
  }

  std::string address_;
  base::Instant now_;
  std::map<std::string, std::string> files_;
  std::string stdout_;
};

// What the window shows and reads: the two questions, then `rest`.
std::vector<std::string> questionsThen(std::vector<std::string> rest) {
  std::vector<std::string> all{std::string(cli::kGuidedIntro), std::string(cli::kAskWalletFile),
                               "<path read, echo on>", std::string(cli::kAskChallengeFile),
                               "<path read, echo on>"};
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

TEST_F(GuidedRunTest, ClearWallet) {
  files_[kWalletPath] = test_support::clearWallet();
  ConsoleWindow window(draggedPaths());
  EXPECT_EQ(run(window), cli::kExitOk);
  EXPECT_EQ(test_support::proofProblem(stdout_, files_[kChallengePath], kPublic), "");

  EXPECT_EQ(window.transcript,
            questionsThen({pinproof::Notice(address_), std::string(cli::kGuidedProofLine),
                            std::string(cli::kPressEnterLine), "<wait for Enter>"}));
}

TEST_F(GuidedRunTest, EncryptedWalletAsksForThePassphraseWithEchoOffOnly) {
  files_[kWalletPath] = test_support::encryptedWallet(kPassphrase);
  ConsoleWindow window(draggedPaths());
  EXPECT_EQ(run(window), cli::kExitOk);
  EXPECT_EQ(test_support::proofProblem(stdout_, files_[kChallengePath], kPublic), "");

  EXPECT_EQ(window.transcript,
            questionsThen({pinproof::Notice(address_), std::string(cli::kPassphrasePrompt),
                            "<passphrase read, echo off>", "\n",
                            std::string(cli::kGuidedProofLine), std::string(cli::kPressEnterLine),
                            "<wait for Enter>"}));
}

TEST_F(GuidedRunTest, AnUnreadablePathFailsAsOnTheCommandLineThenWaits) {
  files_[kWalletPath] = test_support::clearWallet();
  ConsoleWindow window({"\"" + kWalletPath + "\"\r\n", "C:\\missing.json\r\n"});
  EXPECT_EQ(run(window), cli::kExitFailed);
  EXPECT_EQ(stdout_, "");

  EXPECT_EQ(window.transcript,
            questionsThen({"open C:\\missing.json: File not found.\n",
                            std::string(cli::kPressEnterLine), "<wait for Enter>"}));
}

TEST_F(GuidedRunTest, NoAnswerShowsTheUsageTextThenWaits) {
  ConsoleWindow window({});  // the window's input ends at the first question
  EXPECT_EQ(run(window), cli::kExitUsage);
  EXPECT_EQ(stdout_, "");
  ASSERT_GE(window.transcript.size(), 3u);
  EXPECT_EQ(window.transcript.back(), "<wait for Enter>");
  EXPECT_EQ(window.transcript[window.transcript.size() - 2], cli::kPressEnterLine);
  const std::string& usage = window.transcript[window.transcript.size() - 3];
  EXPECT_EQ(usage.rfind("Usage of challenge-signer.exe:", 0), 0u) << usage;
}

}  // namespace
