// The signing flow with its files held in memory and a scripted clock, passphrase reader
// and streams.
#include "signer/sign.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "base/hex.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "signer/file_kind.hpp"
#include "../support/encrypted_wallet.hpp"
#include "../support/process_status.hpp"
#include "../support/signing_run.hpp"

namespace {

using namespace std::chrono;

using test_support::clearWallet;
using test_support::kCheapEncryption;
using test_support::kPublic;
const std::string kId(64, 'c');
const std::string kChallenge = "c.json";
const std::string kWallet = "w.json";

class SignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = pinproof::Address(base::DecodeHex(kPublic).value());
    now_ = base::Instant::Now();
    challengeText_ = pinproof::ChallengeJson(pinproof::New(address_, kId, now_ + seconds{60}));
    files_[kChallenge] = challengeText_;
    files_[kWallet] = clearWallet();
    env_.readChallenge = [this](const std::string& path) -> base::FileResult<std::string> {
      steps_.push_back("read " + path);
      auto text = file(path);
      if (!text) return std::unexpected(text.error());
      return std::string(*text);
    };
    env_.readWallet = [this](const std::string& path) -> base::FileResult<base::SecretBuffer> {
      steps_.push_back("read " + path);
      auto text = file(path);
      if (!text) return std::unexpected(text.error());
      return base::SecretBuffer(*text);
    };
    env_.writeProof = [this](std::string_view text) -> base::Result<void> {
      proofs_.emplace_back(text);
      return {};
    };
    env_.writeNotice = [this](std::string_view text) { notices_ += text; };
    env_.now = [this] { return now_; };
    env_.confine = [this]() -> base::Result<void> {
      steps_.push_back("confine");
      return {};
    };
  }

  // A file's bytes, or the reader's failure to open it, as the bounded readers word it.
  base::FileResult<std::string_view> file(const std::string& path) const {
    const auto found = files_.find(path);
    if (found == files_.end()) {
      return std::unexpected(base::FileError{{"open " + path + ": No such file or directory"},
                                             base::FileFailure::kOpen});
    }
    return std::string_view(found->second);
  }

  // Reads as the prompt does: the work area starts being made ready, then the text comes.
  static signer::PassphraseReader typed(std::string text, int* calls = nullptr) {
    return [text, calls](const signer::WhenReading& whenReading) -> base::Result<base::SecretBuffer> {
      if (calls != nullptr) ++*calls;
      whenReading();
      return base::SecretBuffer(std::string_view(text));
    };
  }

  // Exactly one proof was written, and it verifies for the challenge under the wallet's key.
  void expectOneVerifiedProof() const {
    ASSERT_EQ(proofs_.size(), 1u);
    EXPECT_EQ(test_support::proofProblem(proofs_.front(), challengeText_, kPublic, now_), "")
        << proofs_.front();
  }

  int confined() const { return static_cast<int>(std::ranges::count(steps_, "confine")); }

  std::map<std::string, std::string> files_;
  std::string challengeText_;
  std::string address_;
  base::Instant now_;
  signer::Environment env_;
  std::vector<std::string> steps_;
  std::vector<std::string> proofs_;
  std::string notices_;
};

TEST_F(SignTest, ClearWalletNeverAsksForThePassphrase) {
  int calls = 0;
  ASSERT_TRUE(signer::sign(kWallet, kChallenge, typed("unused", &calls), env_));
  EXPECT_EQ(calls, 0);
  expectOneVerifiedProof();
  EXPECT_EQ(notices_, pinproof::Notice(address_));
}

TEST_F(SignTest, EncryptedWalletOutcomes) {
  files_[kWallet] = test_support::encryptedWallet("right");
  int calls = 0;
  ASSERT_TRUE(signer::sign(kWallet, kChallenge, typed("right", &calls), env_));
  EXPECT_EQ(calls, 1);
  expectOneVerifiedProof();

  proofs_.clear();
  auto wrong = signer::sign(kWallet, kChallenge, typed("wrong"), env_);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, signer::kCannotUnlock);
  EXPECT_EQ(wrong.error().failure, signer::SignFailure::kCannotUnlock);

  const signer::PassphraseReader failing = [](const signer::WhenReading&) {
    return base::Result<base::SecretBuffer>(base::Fail("EOF"));
  };
  auto eof = signer::sign(kWallet, kChallenge, failing, env_);
  ASSERT_FALSE(eof);
  EXPECT_EQ(eof.error().message, "EOF");
  EXPECT_EQ(eof.error().failure, signer::SignFailure::kOther);
  EXPECT_TRUE(proofs_.empty());
}

TEST_F(SignTest, ChallengeThatLapsesDuringThePromptIsNotSigned) {
  files_[kWallet] = test_support::encryptedWallet("right");
  const signer::PassphraseReader slow =
      [this](const signer::WhenReading&) -> base::Result<base::SecretBuffer> {
    now_ = now_ + seconds{60};  // the holder took a minute to type
    return base::SecretBuffer(std::string_view("right"));
  };
  auto lapsed = signer::sign(kWallet, kChallenge, slow, env_);
  ASSERT_FALSE(lapsed);
  EXPECT_EQ(lapsed.error().message, pinproof::kExpiredChallenge);
  EXPECT_TRUE(proofs_.empty());
  EXPECT_FALSE(notices_.empty());
}

// Writing the notice blocks for as long as standard error cannot take it (a stalled pipe
// reader, a stopped terminal): the window is checked again right before the signature, for
// either kind of key.
TEST_F(SignTest, ChallengeThatLapsesWhileTheNoticeIsBlockedIsNotSigned) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "sealed key" : "clear key");
    SetUp();
    proofs_.clear();
    notices_.clear();
    if (encrypted) files_[kWallet] = test_support::encryptedWallet("right");
    env_.writeNotice = [this](std::string_view text) {
      notices_ += text;
      now_ = now_ + seconds{60};  // past the 60 s the challenge had
    };
    auto lapsed = signer::sign(kWallet, kChallenge, typed("right"), env_);
    ASSERT_FALSE(lapsed);
    EXPECT_EQ(lapsed.error().message, pinproof::kExpiredChallenge);
    EXPECT_TRUE(proofs_.empty());
    EXPECT_EQ(notices_, pinproof::Notice(address_));
  }
}

// Once confined, the process can open nothing: both files must be read by then.
TEST_F(SignTest, ConfinesAfterReadingBothFiles) {
  env_.confine = [this]() -> base::Result<void> {
    steps_.push_back("confine");
    files_.clear();
    return {};
  };
  ASSERT_TRUE(signer::sign(kWallet, kChallenge, typed(""), env_));
  EXPECT_EQ(steps_, (std::vector<std::string>{"read " + kChallenge, "read " + kWallet, "confine"}));
  expectOneVerifiedProof();
}

// The wallet is read before the challenge is decoded, yet what the holder is told keeps
// the order of the steps: a challenge problem first, then one about the wallet. A challenge
// that cannot be read ends the run before the sandbox, with the reader's own message.
TEST_F(SignTest, ReportsInTheOrderOfTheStepsWhateverWasReadFirst) {
  files_["notjson.json"] = "not json";
  const std::string notAWallet = signer::kNotAWallet;
  struct Case {
    const char* name;
    std::string challenge;
    std::string wallet;
    std::string error;
    int confined;  // how often the sandbox was entered
  };
  const Case cases[] = {
      {"challenge not JSON, wallet missing", "notjson.json", "missing.json",
       std::string(pinproof::kInvalidChallengeJson), 1},
      {"challenge not JSON, wallet fine", "notjson.json", kWallet,
       std::string(pinproof::kInvalidChallengeJson), 1},
      {"challenge fine, wallet missing", kChallenge, "missing.json", notAWallet, 1},
      {"challenge missing", "missing.json", kWallet,
       "open missing.json: No such file or directory", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    steps_.clear();
    auto result = signer::sign(c.wallet, c.challenge, typed(""), env_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
    EXPECT_EQ(result.error().failure, signer::SignFailure::kOther);
    EXPECT_EQ(confined(), c.confined);
    EXPECT_TRUE(notices_.empty());
  }
  EXPECT_TRUE(proofs_.empty());
}

// A failure to confine ends the run before anything is decoded: the challenge here is not
// JSON, and that is never found out.
TEST_F(SignTest, AFailureToConfineEndsTheRun) {
  files_[kChallenge] = "not json";
  env_.confine = []() -> base::Result<void> {
    return base::Fail("cannot enter the sandbox: seccomp: Invalid argument");
  };
  auto result = signer::sign(kWallet, kChallenge, typed(""), env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "cannot enter the sandbox: seccomp: Invalid argument");
  EXPECT_TRUE(proofs_.empty());
  EXPECT_TRUE(notices_.empty());
}

TEST_F(SignTest, ProofWriteErrorIsTheResult) {
  env_.writeProof = [](std::string_view) -> base::Result<void> {
    return base::Fail("write /dev/stdout: broken pipe");
  };
  auto result = signer::sign(kWallet, kChallenge, typed(""), env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "write /dev/stdout: broken pipe");
}

// A wallet whose unlock could never finish is refused before the notice, and nobody is
// asked to type.
TEST_F(SignTest, RefusesAWalletThatCouldNeverOpenBeforeThePrompt) {
  const struct {
    const char* name;
    keystore::EncryptionSettings settings;
  } cases[] = {
      {"2^32 - 1 passes", {4294967295, 64, 1}},
      {"4 TiB of memory", {1, 4294967295, 1}},
      {"no passes", {0, 64, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto wallet = keystore::LoadFromText(kWallet, test_support::encryptedWallet("right")).value();
    wallet.Crypto->KDFParams.Time = c.settings.Time;
    wallet.Crypto->KDFParams.Memory = c.settings.Memory;
    files_[kWallet] = std::string(keystore::Encode(wallet).view());
    int calls = 0;
    auto result = signer::sign(kWallet, kChallenge, typed("right", &calls), env_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, signer::kCannotUnlock);
    EXPECT_EQ(result.error().failure, signer::SignFailure::kOther);  // no try could mend it
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(notices_, "");
  }
  EXPECT_TRUE(proofs_.empty());
}

// A wallet whose work area does not fit in the memory the process may get is refused
// before the notice, like one that could never open; the room is asked before confinement.
TEST_F(SignTest, RefusesAWalletWhoseAreaDoesNotFitBeforeThePrompt) {
  files_[kWallet] = test_support::encryptedWallet("right");
  env_.measureMemory = [this] {
    steps_.push_back("measure");
    crypto::argon2::MemoryRoom room;
    room.Consider({keystore::kUnlockSpareKiB * 1024, "a tight bound"});  // no room for 64 KiB
    return room;
  };
  int calls = 0;
  auto result = signer::sign(kWallet, kChallenge, typed("right", &calls), env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "could not unlock the matching wallet");
  EXPECT_EQ(result.error().failure, signer::SignFailure::kOther);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(notices_, "");
  EXPECT_EQ(steps_, (std::vector<std::string>{"read " + kChallenge, "read " + kWallet, "measure",
                                              "confine"}));
  EXPECT_TRUE(proofs_.empty());
}

#ifndef _WIN32
// The process's address space in KiB, where /proc says. (Under Wine the file is there, but
// Wine reserves the address space up front.)
std::optional<std::uint64_t> mappedKiB() { return test_support::StatusKiB("VmSize"); }

// The prompt fails while the wallet's 256 MiB work area is being made ready: the run ends
// with the prompt's error, and the area is gone by the time it returns.
TEST_F(SignTest, APromptThatFailsWhileTheAreaIsPreparedLeavesNothingBehind) {
  const auto before = mappedKiB();
  if (!before) GTEST_SKIP() << "the address space is read from /proc/self/status (Linux only)";
  constexpr std::uint64_t kAreaKiB = 256 << 10;
  auto wallet =
      keystore::LoadFromText(kWallet, test_support::encryptedWallet("right", kCheapEncryption))
          .value();
  wallet.Crypto->KDFParams.Memory = kAreaKiB;
  files_[kWallet] = std::string(keystore::Encode(wallet).view());

  bool sawArea = false;
  const signer::PassphraseReader failsOnceMapped =
      [&](const signer::WhenReading& whenReading) -> base::Result<base::SecretBuffer> {
    whenReading();
    // The area is mapped as the read starts, then filled on a thread: wait for the mapping.
    for (int i = 0; i < 1000 && !sawArea; ++i) {
      sawArea = mappedKiB().value_or(0) >= *before + kAreaKiB;
      if (!sawArea) std::this_thread::sleep_for(milliseconds{10});
    }
    return base::Fail("EOF");
  };
  auto result = signer::sign(kWallet, kChallenge, failsOnceMapped, env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "EOF");
  EXPECT_TRUE(sawArea) << "the work area was not being prepared during the prompt";
  EXPECT_LT(mappedKiB().value_or(0), *before + kAreaKiB / 2) << "the work area outlived the run";
  EXPECT_TRUE(proofs_.empty());
}
#endif

}  // namespace

namespace {

// Each file is told by which reader decodes it, whatever its name; a path that cannot be
// opened keeps the open error.
TEST_F(SignTest, LookAtFileTellsTheKindByContent) {
  files_["enc"] = test_support::encryptedWallet("pass");
  files_["type1"] = clearWallet(test_support::kSeed + kPublic, kPublic, 1);
  files_["notes"] = "shopping list\n";
  files_["empty"] = "";
  const struct {
    std::string path;
    signer::FileKind kind;
    std::string address;
  } cases[] = {
      {kChallenge, signer::FileKind::kChallenge, address_},
      {kWallet, signer::FileKind::kWallet, address_},
      {"enc", signer::FileKind::kWallet, address_},
      {"type1", signer::FileKind::kNeither, ""},
      {"notes", signer::FileKind::kNeither, ""},
      {"empty", signer::FileKind::kNeither, ""},
      {"missing", signer::FileKind::kUnreadable, ""},
  };
  for (const auto& c : cases) {
    const signer::FileFacts facts = signer::LookAtFile(c.path, env_);
    EXPECT_EQ(facts.kind, c.kind) << c.path;
    EXPECT_EQ(facts.address, c.address) << c.path;
  }
  EXPECT_EQ(signer::LookAtFile(kChallenge, env_).expiry,
            base::ParseRfc3339(base::FormatUtcSeconds(now_ + seconds{60})).value());
  EXPECT_EQ(signer::LookAtFile("missing", env_).reason, "open missing: No such file or directory");
  EXPECT_EQ(confined(), 0) << "looking confines nothing";
}

}  // namespace
