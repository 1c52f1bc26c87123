// challenge-signer fed hostile input: wallet and challenge files at their size limits, deeply
// nested or padded, integers at and past their bounds, invalid UTF-8, devices and pipes as
// paths. Each run must end in the program's own one-line error, or in a proof that verifies
// where the input is valid, and never in a crash or a hang. E2E_RUNNER and CHALLENGE_SIGNER
// drive another build, as in command_test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/hex.hpp"
#include "base/instant.hpp"
#include "cli/prompt.hpp"
#include "crypto/ed25519.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"
#include "programs.hpp"
#include "signer/sign.hpp"
#include "run_process.hpp"
#include "../support/temp_dir.hpp"
#include "../support/signing_run.hpp"
#include "../support/test_keys.hpp"

namespace {

using e2e::kSigner;

using test_support::kPublic;
using test_support::kSeed;

const bool kUnderRunner = e2e::UnderRunner();

// The program's input limits.
constexpr std::size_t kWalletLimit = keystore::kMaxKeystoreBytes;
constexpr std::size_t kChallengeLimit = pinproof::kMaxChallengeBytes;
// Far beyond any run here, even under Wine; only a hang reaches it.
constexpr std::chrono::seconds kHangLimit{20};

const std::string kAddress = pinproof::Address(base::DecodeHex(kPublic).value());
const std::string kNotice = pinproof::Notice(kAddress);
const std::string kNotAWallet = e2e::Line(signer::kNotAWallet);
const std::string kBadPublicKey = e2e::Line(pinproof::kInvalidWalletPublicKey);
const std::string kCannotUnlock = kNotice + e2e::Line(signer::kCannotUnlock);
const std::string kNeedsTerminal = kNotice + e2e::Line(cli::kNotInteractiveMessage);
// Refused when loaded, before the notice: an unlock that could never finish.
const std::string kCannotEverUnlock = e2e::Line(signer::kCannotUnlock);
const std::string kBadChallengeJson = e2e::Line(pinproof::kInvalidChallengeJson);
const std::string kSigns;  // as an expected error: none, a proof that verifies instead

// A wallet with the key in the clear, and one with it encrypted. The encrypted one never gets
// as far as decryption here (standard input is no terminal), so its ciphertext is filler.
const std::string kClear = R"({"version":1,"key_type":0,"private_key":")" + kSeed + kPublic +
                           R"(","public_key":")" + kPublic + R"(","holder_id":"h","hint":"x"})";
const std::string kLocked =
    R"({"version":1,"key_type":0,"crypto":{"cipher":"aes-256-gcm","kdf":"argon2id",)"
    R"("kdf_params":{"time":1,"memory":64,"threads":1,"salt":"00112233445566778899aabbccddeeff"},)"
    R"("nonce":"000102030405060708090a0b","ciphertext":")" + std::string(160, '0') +
    R"("},"public_key":")" + kPublic + R"(","holder_id":"h","hint":"x"})";

// `text` with its first `from` replaced by `to`.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no " << from << " in " << text;
  else text.replace(at, from.size(), to);
  return text;
}

// The clear wallet with a last member of a key no record defines holding `value`, closed or
// left open, and padded with spaces after the key to `size` bytes when it is shorter.
std::string clearWithUnknown(const std::string& value, bool closed = true, std::size_t size = 0) {
  const std::string head = kClear.substr(0, kClear.size() - 1) + R"(,"not a field":)";
  const std::string tail = closed ? "}" : "";
  const std::size_t used = head.size() + value.size() + tail.size();
  return head + std::string(size > used ? size - used : 0, ' ') + value + tail;
}

// As many copies of `unit` as fit in `budget` bytes.
std::string repeatWithin(const std::string& unit, std::size_t budget) {
  std::string text;
  text.reserve(budget);
  while (text.size() + unit.size() <= budget) text += unit;
  return text;
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    challengeText_ = pinproof::ChallengeJson(pinproof::New(
        kAddress, std::string(64, 'a'), base::Instant::Now() + std::chrono::seconds{300}));
    challenge_ = write("challenge.json", challengeText_);
  }

  std::string write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }

  static e2e::RunResult sign(const std::string& wallet, const std::string& challenge) {
    e2e::RunOptions options;
    options.timeout = kHangLimit;
    return e2e::Sign(wallet, challenge, options);
  }
  e2e::RunResult sign(const std::string& wallet) { return sign(wallet, challenge_); }

  // Checks a run ended by itself: with `err` and exit status 1 and nothing on standard
  // output, or, when `err` is kSigns, with the notice and a proof of this test's challenge.
  void expectOutcome(const e2e::RunResult& r, const std::string& err) {
    ASSERT_FALSE(r.timedOut) << "hung, killed after " << kHangLimit.count() << " s";
    ASSERT_GE(r.exitCode, 0) << "crashed: ended by a signal";
    if (!err.empty()) {
      e2e::ExpectFailure(r, err);
    } else {
      e2e::ExpectProof(r, challengeText_, kPublic);
    }
  }

  struct WalletCase {
    std::string name;
    std::string text;
    std::string err;  // kSigns for a wallet that must sign
  };

  void runWalletCases(const std::vector<WalletCase>& cases) {
    for (const WalletCase& c : cases) {
      SCOPED_TRACE(c.name);
      expectOutcome(sign(write("wallet.json", c.text)), c.err);
    }
  }

  test_support::TempDir dir_{"hostile_e2e"};
  std::string challengeText_;
  std::string challenge_;
};

TEST_F(HostileInput, WalletsFilledToTheSizeLimit) {
  // Half the room for the opening brackets leaves enough for as many closing ones.
  const std::size_t room = kWalletLimit - clearWithUnknown("").size();
  const std::string arrays = repeatWithin("[", room / 2);
  const std::string objects = repeatWithin(R"({"a":)", room / 2);
  const std::vector<WalletCase> cases = {
      {"a megabyte of [ never closed",
       clearWithUnknown(repeatWithin("[", room), false, kWalletLimit), kNotAWallet},
      {"a megabyte of {\"a\": never closed",
       clearWithUnknown(repeatWithin(R"({"a":)", room), false, kWalletLimit), kNotAWallet},
      {"nested arrays closed",
       clearWithUnknown(arrays + std::string(arrays.size(), ']'), true, kWalletLimit), kSigns},
      {"nested objects closed",
       clearWithUnknown(objects + "1" + std::string(objects.size() / 5, '}'), true, kWalletLimit),
       kSigns},
      {"whitespace only", repeatWithin(" \t\r\n", kWalletLimit), kNotAWallet},
  };
  for (const WalletCase& c : cases) ASSERT_EQ(c.text.size(), kWalletLimit) << c.name;
  runWalletCases(cases);
}

TEST_F(HostileInput, NumbersAtAndPastTheirBounds) {
  const std::string digits(5000, '7');
  const auto version = [](const std::string& n) {
    return with(kClear, R"("version":1)", R"("version":)" + n);
  };
  const auto keyType = [](const std::string& n) {
    return with(kClear, R"("key_type":0)", R"("key_type":)" + n);
  };
  const auto param = [](const std::string& name) {
    return [name](const std::string& n) {
      const std::string current = name == "memory" ? "64" : "1";
      return with(kLocked, "\"" + name + "\":" + current, "\"" + name + "\":" + n);
    };
  };
  // A field's value, named after the field in the case's name, and its outcome.
  struct Value {
    std::string name, text, err;
  };
  std::vector<WalletCase> cases;
  const auto add = [&cases](const std::string& field, const auto& make,
                            const std::vector<Value>& values) {
    for (const Value& v : values) cases.push_back({field + " " + v.name, make(v.text), v.err});
  };
  // A 64-bit integer field at its bounds has `within` as its outcome; past them and at 5000
  // digits it does not load.
  const auto int64Bounds = [&digits](const std::string& within) {
    return std::vector<Value>{{"INT64_MAX", "9223372036854775807", within},
                              {"INT64_MIN", "-9223372036854775808", within},
                              {"INT64_MAX + 1", "9223372036854775808", kNotAWallet},
                              {"INT64_MIN - 1", "-9223372036854775809", kNotAWallet},
                              {"of 5000 digits", digits, kNotAWallet}};
  };
  add("version", version, int64Bounds(kSigns));
  add("version", version,
      {{"-0 is zero, so missing", "-0", kNotAWallet},
       {"1 with 5000 zeros of fraction", "1." + std::string(5000, '0'), kNotAWallet}});
  // Any key type other than Ed25519 is refused once the wallet has loaded.
  add("key_type", keyType, int64Bounds(kNotAWallet));
  add("key_type", keyType, {{"-0 is Ed25519", "-0", kSigns}});
  cases.push_back({"unknown key holding 5000 digits", clearWithUnknown(digits, true), kSigns});
  cases.push_back({"unknown key holding a number with 3000-digit parts",
                   clearWithUnknown("[-" + digits.substr(0, 3000) + "." + digits.substr(0, 3000) +
                                        "E-" + digits.substr(0, 3000) + "]",
                                    true),
                   kSigns});
  // A value past its width does not load. One within it loads; then an unlock that
  // could never finish (no passes or lanes, more memory than the machine has, passes
  // times memory past the bound) is refused before the notice, and the rest ask for
  // the passphrase, which needs a terminal.
  const std::vector<Value> pastUint32 = {{"UINT32_MAX + 1", "4294967296", kNotAWallet},
                                         {"-1", "-1", kNotAWallet}};
  add("time", param("time"),
      {{"0", "0", kCannotEverUnlock},
       {"UINT32_MAX", "4294967295", kCannotEverUnlock},
       {"x memory at its bound", "1048576", kNeedsTerminal},
       {"x memory past its bound", "1048577", kCannotEverUnlock},
       {"of 5000 digits", digits, kNotAWallet}});
  add("time", param("time"), pastUint32);
  add("memory", param("memory"),
      {{"0", "0", kNeedsTerminal}, {"UINT32_MAX", "4294967295", kCannotEverUnlock}});
  add("memory", param("memory"), pastUint32);
  add("threads", param("threads"),
      {{"0", "0", kCannotEverUnlock},
       {"255", "255", kNeedsTerminal},
       {"256", "256", kNotAWallet},
       {"-1", "-1", kNotAWallet}});
  runWalletCases(cases);
}

TEST_F(HostileInput, InvalidUtf8InTheWallet) {
  // Each value's first character becomes a byte that starts no UTF-8 sequence.
  const auto spoilt = [](const std::string& value) { return "\"\xFF" + value.substr(1); };
  runWalletCases({
      {"public_key", with(kClear, "\"" + kPublic, spoilt(kPublic)), kBadPublicKey},
      {"private_key", with(kClear, "\"" + kSeed, spoilt(kSeed)), kCannotUnlock},
      {"hint, which is carried unread", with(kClear, R"("hint":"x")", "\"hint\":\"\xFF\xFE\""),
       kSigns},
      {"holder_id, overlong", with(kClear, R"("holder_id":"h")", "\"holder_id\":\"\xC0\x80\""),
       kSigns},
      {"a key of its own", with(kClear, R"("hint")", "\"\xED\xA0\x80\":0,\"hint\""), kSigns},
      {"the key version", with(kClear, R"("version")", "\"versi\xF6n\""), kNotAWallet},
      {"the key public_key", with(kClear, R"("public_key")", "\"public_k\xC3y\""), kNotAWallet},
      {"outside any string", with(kClear, R"(,"hint")", "\xFF,\"hint\""), kNotAWallet},
      // Used only when unlocking, so they load and the run stops at the terminal check.
      {"salt", with(kLocked, R"("salt":"00)", "\"salt\":\"\xF5\x80"), kNeedsTerminal},
      {"nonce", with(kLocked, R"("nonce":"00)", "\"nonce\":\"\xE0\x80"), kNeedsTerminal},
      {"ciphertext", with(kLocked, R"("ciphertext":"00)", "\"ciphertext\":\"\x80\x80"),
       kNeedsTerminal},
      {"cipher and kdf", with(with(kLocked, "aes-256-gcm", "aes\xFF"), "argon2id", "\xFE"),
       kNeedsTerminal},
  });
}

TEST_F(HostileInput, ChallengesThatAreNestedOrNotUtf8) {
  const std::string wallet = write("wallet.json", kClear);
  const std::string& good = challengeText_;
  const std::string id(64, 'a');
  const struct {
    const char* name;
    std::string text;
    std::string err;
  } cases[] = {
      {"the limit's worth of {\"a\": nesting", repeatWithin(R"({"a":)", kChallengeLimit) + "{",
       kBadChallengeJson},
      {"the limit's worth of [", std::string(kChallengeLimit, '['), kBadChallengeJson},
      {"a known key with an invalid byte", with(good, "challenge_id", "challenge\xFFid"),
       kBadChallengeJson},
      {"an extra key that is not UTF-8", with(good, R"("message")", "\"\xC3\":\"\",\"message\""),
       kBadChallengeJson},
      {"the identifier", with(good, id, "\xFF" + id.substr(1)), e2e::Line(pinproof::kInvalidChallengeId)},
      {"the message", with(good, "Authorize", "\xFF" "uthorize"),
       e2e::Line(pinproof::kMismatchedChallenge)},
      {"the expiry", with(good, "Z\"}", "\xFF\"}"), e2e::Line(pinproof::kExpiredChallenge)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.text.size(), kChallengeLimit);
    expectOutcome(sign(wallet, write("c.json", c.text)), c.err);
  }
}

// Writes zeros into a named pipe until stopped, as a program whose output never ends. It
// holds the pipe open for reading too, so the reader's open finds a writer there at once and
// every byte read comes from this stream.
class EndlessWriter {
 public:
  explicit EndlessWriter(const std::string& fifo)
      : fd_(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ >= 0) thread_ = std::thread([this] { run(); });
  }
  ~EndlessWriter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  EndlessWriter(const EndlessWriter&) = delete;
  EndlessWriter& operator=(const EndlessWriter&) = delete;

  bool Started() const { return fd_ >= 0; }
  std::size_t Written() const { return written_; }

 private:
  void run() {
    const std::string zeros(1 << 16, '\0');
    while (!stop_) {
      const ssize_t wrote = ::write(fd_, zeros.data(), zeros.size());
      if (wrote > 0) {
        written_ += static_cast<std::size_t>(wrote);
      } else {
        pollfd room{fd_, POLLOUT, 0};
        ::poll(&room, 1, 10);
      }
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> written_{0};
  std::thread thread_;
};

TEST_F(HostileInput, DevicesAndPipesAsTheWallet) {
  if (kUnderRunner) GTEST_SKIP() << "devices and named pipes are Linux paths";
  expectOutcome(sign("/dev/urandom"), kNotAWallet);
  expectOutcome(sign(write("w.json", kClear), "/dev/urandom"),
                e2e::Line(pinproof::kNotSmallChallenge));

  const std::string idle = dir_.Path("idle.fifo");
  ASSERT_EQ(::mkfifo(idle.c_str(), 0600), 0);
  {
    SCOPED_TRACE("a named pipe no program writes to");
    expectOutcome(sign(idle), kNotAWallet);
  }

  const std::string endless = dir_.Path("endless.fifo");
  ASSERT_EQ(::mkfifo(endless.c_str(), 0600), 0);
  EndlessWriter writer(endless);
  ASSERT_TRUE(writer.Started()) << std::strerror(errno);
  {
    SCOPED_TRACE("a named pipe whose writer never stops");
    expectOutcome(sign(endless), kNotAWallet);
  }
  // The program read the stream up to its limit, not just an early end of it.
  EXPECT_GT(writer.Written(), kWalletLimit);
}

TEST_F(HostileInput, PathsThatAreNotUtf8) {
  if (kUnderRunner) GTEST_SKIP() << "a Windows command line holds UTF-16 text only";
  const std::string missing = dir_.Path("\xFF\xC3.json");
  expectOutcome(sign(write("w.json", kClear), missing),
                "open " + missing + ": No such file or directory\n");
  expectOutcome(sign(dir_.Path("\xFEwallet.json")), kNotAWallet);

  const std::string wallet = write("\xC0\x80wallet.json", kClear);
  const std::string challenge = write("\xED\xA0\x80.json", challengeText_);
  expectOutcome(sign(wallet, challenge), kSigns);
}

}  // namespace
