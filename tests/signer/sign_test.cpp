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
