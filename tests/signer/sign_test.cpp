// The signing flow with a scripted clock, passphrase reader and streams.
#include "sign.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/hex.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "../support/temp_dir.hpp"
#include "../support/encrypted_wallet.hpp"
#include "../support/signing_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

using test_support::clearWallet;
using test_support::kPublic;
using test_support::kSeed;
const std::string kId(64, 'c');

class SignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = pinproof::Address(base::DecodeHex(kPublic).value());
    now_ = base::Instant::Now();
    challenge_ = write("c.json", pinproof::ChallengeJson(pinproof::New(address_, kId, now_ + seconds{60})));
    env_.writeProof = [this](std::string_view text) -> base::Result<void> {
      proofs_.emplace_back(text);
      return {};
    };
    env_.writeNotice = [this](std::string_view text) { notices_ += text; };
    env_.now = [this] { return now_; };
    env_.confine = [this]() -> base::Result<void> {
      ++confined_;
      return {};
    };
  }
  std::string write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }

  std::string encryptedWallet(std::string_view passphrase) {
    return write("enc.json", test_support::encryptedWallet(passphrase));
  }

  static signer::PassphraseReader typed(std::string text, int* calls = nullptr) {
    return [text, calls]() -> base::Result<base::SecretBuffer> {
      if (calls != nullptr) ++*calls;
      return base::SecretBuffer(
          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
  }

  test_support::TempDir dir_{"sign_test"};
  std::string address_;
  base::Instant now_;
  std::string challenge_;
  signer::Environment env_;
  std::vector<std::string> proofs_;
  std::string notices_;
  int confined_ = 0;
};

TEST_F(SignTest, ClearWalletNeverAsksForThePassphrase) {
  int calls = 0;
  const auto wallet = write("w.json", clearWallet());
  ASSERT_TRUE(signer::sign(wallet, challenge_, typed("unused", &calls), env_));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(proofs_.size(), 1u);
  EXPECT_EQ(notices_, test_support::addressNotice(address_));
}

TEST_F(SignTest, EncryptedWalletOutcomes) {
  const auto wallet = encryptedWallet("right");
  int calls = 0;
  ASSERT_TRUE(signer::sign(wallet, challenge_, typed("right", &calls), env_));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(proofs_.size(), 1u);

  proofs_.clear();
  auto wrong = signer::sign(wallet, challenge_, typed("wrong"), env_);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "could not unlock the matching wallet");

  const signer::PassphraseReader failing = [] { return base::Result<base::SecretBuffer>(base::Fail("EOF")); };
  auto eof = signer::sign(wallet, challenge_, failing, env_);
  ASSERT_FALSE(eof);
  EXPECT_EQ(eof.error().message, "EOF");
  EXPECT_TRUE(proofs_.empty());
}

TEST_F(SignTest, ChallengeThatLapsesDuringThePromptIsNotSigned) {
  const auto wallet = encryptedWallet("right");
  const signer::PassphraseReader slow = [this]() -> base::Result<base::SecretBuffer> {
    now_ = now_ + seconds{60};  // the holder took a minute to type
    return base::SecretBuffer(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>("right"), 5));
  };
  auto lapsed = signer::sign(wallet, challenge_, slow, env_);
  ASSERT_FALSE(lapsed);
  EXPECT_EQ(lapsed.error().message, "expired or invalid PIN challenge");
  EXPECT_TRUE(proofs_.empty());
  EXPECT_FALSE(notices_.empty());
}

// Once confined, the process can open nothing: both files must be read by then.
TEST_F(SignTest, ConfinesAfterReadingBothFiles) {
  const auto wallet = write("w.json", clearWallet());
  env_.confine = [&]() -> base::Result<void> {
    ++confined_;
    fs::remove(wallet);
    fs::remove(challenge_);
    return {};
  };
  ASSERT_TRUE(signer::sign(wallet, challenge_, typed(""), env_));
  EXPECT_EQ(confined_, 1);
  EXPECT_EQ(proofs_.size(), 1u);
}

// The wallet is read before the challenge is decoded, yet what the holder is told keeps
// today's order: a challenge problem first, then one about the wallet.
TEST_F(SignTest, ReportsInTheOrderOfTheStepsWhateverWasReadFirst) {
  const std::string clear = write("w.json", clearWallet());
  const std::string missing = dir_.Path("missing.json");
  const std::string notJson = write("notjson.json", "not json");
  const std::string notAWallet = "expected a Quenara Ed25519 wallet file";
  struct Case {
    const char* name;
    std::string challenge;
    std::string wallet;
    std::string error;
    int confined;  // how often the sandbox was entered
  };
  const Case cases[] = {
      {"challenge not JSON, wallet missing", notJson, missing, "invalid PIN challenge JSON", 1},
      {"challenge not JSON, wallet fine", notJson, clear, "invalid PIN challenge JSON", 1},
      {"challenge fine, wallet missing", challenge_, missing, notAWallet, 1},
      {"challenge fine, wallet a directory", challenge_, dir_.path().string(), notAWallet, 1},
      {"challenge a directory", dir_.path().string(), clear,
       "expected a small local PIN challenge file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    confined_ = 0;
    auto result = signer::sign(c.wallet, c.challenge, typed(""), env_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
    EXPECT_EQ(confined_, c.confined);
    EXPECT_TRUE(notices_.empty());
  }
  EXPECT_TRUE(proofs_.empty());
}

#ifdef __linux__
// /proc/self/mem passes the metadata checks (a regular file of size 0), then its first read
// fails (EIO): the challenge cannot be decoded, it is not too large.
TEST_F(SignTest, AChallengeWhoseReadFailsIsInvalidJson) {
  auto result = signer::sign(write("w.json", clearWallet()), "/proc/self/mem", typed(""), env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "invalid PIN challenge JSON");
  EXPECT_EQ(confined_, 0);
}
#endif

// A failure to confine ends the run before anything is decoded: the challenge here is not
// JSON, and that is never found out.
TEST_F(SignTest, AFailureToConfineEndsTheRun) {
  const auto wallet = write("w.json", clearWallet());
  env_.confine = []() -> base::Result<void> {
    return base::Fail("cannot enter the sandbox: seccomp: Invalid argument");
  };
  auto result = signer::sign(wallet, write("notjson.json", "not json"), typed(""), env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "cannot enter the sandbox: seccomp: Invalid argument");
  EXPECT_TRUE(proofs_.empty());
  EXPECT_TRUE(notices_.empty());
}

TEST_F(SignTest, ProofWriteErrorIsTheResult) {
  const auto wallet = write("w.json", clearWallet());
  env_.writeProof = [](std::string_view) -> base::Result<void> {
    return base::Fail("write /dev/stdout: broken pipe");
  };
  auto result = signer::sign(wallet, challenge_, typed(""), env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "write /dev/stdout: broken pipe");
}

}  // namespace
