#include <array>

#include "base/hex.hpp"
#include "cli/output.hpp"
#include "commands.hpp"
#include "crypto/ed25519.hpp"
#include "crypto/random.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {
namespace {

constexpr std::int64_t kDefaultTtlSeconds = 600;
// From one second to ten years: far from where the expiry in nanoseconds would overflow.
constexpr std::int64_t kMaxTtlSeconds = 10LL * 365 * 24 * 60 * 60;

}  // namespace

int issueCommand(const std::string& program, Args args) {
  std::string walletPath, ttl = std::to_string(kDefaultTtlSeconds), id;
  cli::FlagSet flags(program + " issue");
  flags.String("wallet", "the wallet the challenge is for", &walletPath, "file");
  flags.String("ttl", "seconds until the challenge expires, 1 to 315360000 (ten years; default 600)",
               &ttl, "seconds");
  flags.String("id", "the challenge identifier as 64 hex digits (default: random)", &id, "hex");
  if (auto stop = ParseCommandOptions(flags, args)) return *stop;
  if (walletPath.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }
  auto seconds = ParseNumber<std::int64_t>("ttl", ttl);
  if (!seconds) return Fail(seconds.error().message);
  if (*seconds < 1 || *seconds > kMaxTtlSeconds) {
    return Fail("-ttl must be from 1 to " + std::to_string(kMaxTtlSeconds) + " seconds");
  }

  auto wallet = keystore::LoadFromFile(walletPath);
  if (!wallet) return Fail(wallet.error().message);
  auto publicKey = base::DecodeHex(wallet->PublicKey);
  if (!publicKey || publicKey->size() != crypto::kEd25519PublicKeyBytes) {
    return Fail("invalid wallet public key");
  }
  if (id.empty()) {
    std::array<std::uint8_t, pinproof::kChallengeIdBytes> random{};
    crypto::RandomBytes(random);
    id = base::EncodeHex(random);
  }
  const auto expiry = base::Instant::Now() + std::chrono::seconds{*seconds};
  const auto challenge = pinproof::New(pinproof::Address(*publicKey), id, expiry);
  auto printed = cli::WriteStdout(pinproof::ChallengeJson(challenge));
  return printed ? kExitOk : Fail(printed.error().message);
}

}  // namespace tool
