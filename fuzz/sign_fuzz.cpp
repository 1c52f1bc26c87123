// The whole signing run on a challenge the fuzzer writes from fields of its own: an expiry a
// fuzzed number of seconds after the stopped clock (fuzz::kNow), an identifier (64 hex
// digits, the same in upper case, or printable bytes) and the canonical message, perhaps with
// one byte changed or bytes added. The clear-key wallet is held in memory; nothing is written
// to disk. The expectation comes from those fields alone, by the pool's rules, not from the
// library: the run signs exactly when the identifier is 64 lower-case hex digits, the expiry
// is 1 to 660 seconds ahead and the message is the canonical text rebuilt here; then it names
// the address once and writes one proof line whose signature verifies over that text under
// the wallet's key. Otherwise it fails with the first broken rule's message and writes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.hpp"
#include "check.hpp"
#include "crypto/ed25519.hpp"
#include "fixed_run.hpp"
#include "pinproof/pinproof.hpp"
#include "signer/sign.hpp"
#include "test_keys.hpp"

namespace {

using fuzz::Check;

const std::string kChallengePath = "challenge.json";
const std::string kWalletPath = "wallet.json";
constexpr std::int64_t kMaxAheadSeconds = pinproof::kMaxLifetime.count();

// The input read front to back; past its end every byte is zero.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
  std::int64_t int16() { return static_cast<std::int16_t>(byte() | byte() << 8); }
  char printable() { return static_cast<char>(0x20 + byte() % 95); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

struct Fields {
  std::int64_t aheadSeconds = 0;  // the expiry, counted from fuzz::kNow (12:00:00)
  std::string id;
  std::string expiresAt;
  std::string message;
};

// kNow is 2030-01-01T12:00:00Z and the offset stays within about nine hours of it, so the
// expiry is on the same day.
std::string expiryText(std::int64_t aheadSeconds) {
  const std::int64_t second = 12 * 3600 + aheadSeconds;
  char text[32];
  std::snprintf(text, sizeof text, "2030-01-01T%02d:%02d:%02dZ", static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  return text;
}

// The text the pool signs for, written out here on its own.
std::string canonicalMessage(const Fields& f) {
  return "KELVARO | " OPERATOR_DOMAIN " | Quenara PPLNS\n"
         "Authorize creation of the first payout settings PIN.\n"
         "Address: " + fuzz::FixedAddress() + "\nChallenge: " + f.id +
         "\nExpires (UTC): " + f.expiresAt;
}

Fields readFields(Input& in) {
  Fields f;
  f.aheadSeconds = in.int16();
  f.expiresAt = expiryText(f.aheadSeconds);
  const std::uint8_t idKind = in.byte() % 3;
  if (idKind < 2) {
    constexpr char kDigits[] = "0123456789abcdef0123456789ABCDEF";
    for (int i = 0; i < 32; ++i) {
      const std::uint8_t b = in.byte();
      f.id += kDigits[(b >> 4) + 16 * idKind];
      f.id += kDigits[(b & 15) + 16 * idKind];
    }
  } else {
    for (std::uint8_t n = in.byte() % 80; n > 0; --n) f.id += in.printable();
  }
  f.message = canonicalMessage(f);
  const std::uint8_t messageKind = in.byte() % 3;
  if (messageKind == 1) {
    const std::size_t at = static_cast<std::uint16_t>(in.int16()) % f.message.size();
    f.message[at] = in.printable();
  } else if (messageKind == 2) {
    for (std::uint8_t n = in.byte() % 8 + 1; n > 0; --n) f.message += in.printable();
  }
  return f;
}

// A JSON string of printable ASCII and line feeds.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out.append(1, '\\').append(1, c);
    else out += c;
  }
  return out + "\"";
}

std::string challengeText(const Fields& f) {
  return "{\"challenge_id\":" + quoted(f.id) + ",\"message\":" + quoted(f.message) +
         ",\"expires_at\":" + quoted(f.expiresAt) + "}";
}

// What the run must say: nothing when it should sign.
std::string expectedFailure(const Fields& f) {
  bool lowerHex = f.id.size() == 64;
  for (const char c : f.id) {
    lowerHex = lowerHex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  }
  if (!lowerHex) return std::string(pinproof::kInvalidChallengeId);
  if (f.aheadSeconds < 1 || f.aheadSeconds > kMaxAheadSeconds) {
    return std::string(pinproof::kExpiredChallenge);
  }
  if (f.message != canonicalMessage(f)) return std::string(pinproof::kMismatchedChallenge);
  return {};
}

// The proof line is {"public_key":"<the wallet's key>","signature":"<128 hex digits>"}.
void checkProof(const std::string& line, const Fields& f) {
  const std::string head = "{\"public_key\":\"" + test_support::kPublic + "\",\"signature\":\"";
  const std::string tail = "\"}\n";
  Check(line.size() == head.size() + 2 * crypto::kEd25519SignatureBytes + tail.size() &&
            line.starts_with(head) && line.ends_with(tail),
        "the proof is one compact line naming the wallet's public key");
  const auto signature = base::DecodeHex(
      std::string_view(line).substr(head.size(), 2 * crypto::kEd25519SignatureBytes));
  const auto publicKey = base::DecodeHex(test_support::kPublic);
  Check(signature.has_value() && publicKey.has_value(), "the signature is hex");
  const std::span<const std::uint8_t> message(
      reinterpret_cast<const std::uint8_t*>(f.message.data()), f.message.size());
  const auto key = std::span(*publicKey).first<crypto::kEd25519PublicKeyBytes>();
  Check(crypto::Ed25519Verify(key, message,
                              std::span(*signature).first<crypto::kEd25519SignatureBytes>()),
        "the signature verifies over the canonical message under the wallet's key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InitCrypto();
  Input input({data, size});
  const Fields fields = readFields(input);
  const std::string text = challengeText(fields);

  std::vector<std::string> proofs;
  std::string notices;
  signer::Environment env;
  env.readChallenge = [&text](const std::string& path) -> base::FileResult<std::string> {
    Check(path == kChallengePath, "the challenge is read from the challenge path");
    return text;
  };
  env.readWallet = [](const std::string& path) -> base::FileResult<base::SecretBuffer> {
    Check(path == kWalletPath, "the wallet is read from the wallet path");
    return base::SecretBuffer(std::string_view(test_support::clearWallet()));
  };
  env.writeProof = [&proofs](std::string_view line) -> base::Result<void> {
    proofs.emplace_back(line);
    return {};
  };
  env.writeNotice = [&notices](std::string_view line) { notices += line; };
  env.now = [] { return fuzz::kNow; };
  env.confine = [] { return base::Result<void>{}; };  // the fuzzer's process stays free
  const signer::PassphraseReader neverAsked =
      [](const signer::WhenReading&) -> base::Result<base::SecretBuffer> {
    Check(false, "a clear wallet never asks for a passphrase");
    return base::Fail("unreachable");
  };

  const auto outcome = signer::sign(kWalletPath, kChallengePath, neverAsked, env);
  const std::string expected = expectedFailure(fields);
  if (outcome) {
    Check(expected.empty(), "a run signs only a challenge the pool's rules accept");
    Check(proofs.size() == 1, "a successful run writes exactly one proof");
    const std::string notice =
        "KELVARO Quenara PPLNS \xC2\xB7 first payout PIN for " + fuzz::FixedAddress() + "\n";
    Check(notices == notice, "a successful run names the wallet's address once");
    checkProof(proofs.front(), fields);
  } else {
    Check(outcome.error().message == expected,
          "a failed run gives the message of the first rule its challenge breaks");
    Check(proofs.empty(), "a failed run writes no proof");
    Check(notices.empty(), "a run that fails on the challenge names no address");
  }
  return 0;
}
