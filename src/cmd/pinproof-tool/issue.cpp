/*
 * Prints a new challenge for a wallet's address as JSON on standard output. The options arrive as
 * strings, and the lifetime is parsed and range-checked before the wallet file is opened. The
 * address, the identifier and an expiry counted from the current time then make up the challenge.
 */
#include <array>

#include "base/hex.hpp"
#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "commands.hpp"
#include "crypto/random.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {
namespace {

const std::string kTtlUsage = "seconds until the challenge expires, " +
                            std::to_string(kMinTtlSeconds) + " to " +
                            std::to_string(kMaxTtlSeconds) + " (challenge-signer's window; default " +
                            std::to_string(kDefaultTtlSeconds) + ")";

struct Options {
  std::string walletPath, ttl = std::to_string(kDefaultTtlSeconds), id;

  explicit Options(cli::FlagSet& flags) {
    flags.String("wallet", "the wallet the challenge is for", &walletPath, "file");
    flags.String("ttl", kTtlUsage, &ttl, "seconds");
    flags.String("id", "the challenge identifier as 64 hex digits (default: random)", &id, "hex");
  }
};

int runIssue(CommandLine<Options>& line, Args args) {
  // Binds by declaration order, not by name: all three are strings, so reordering the members of
  // Options would swap them without a compile error.
  auto& [walletPath, ttl, id] = line.options;
  if (auto stop = line.Parse(args, {{"wallet", &walletPath}})) return *stop;
  auto seconds = ParseNumber<std::int64_t>("ttl", ttl);
  if (!seconds) return cli::Failed(seconds.error());
  if (*seconds < kMinTtlSeconds || *seconds > kMaxTtlSeconds) {
    return cli::Failed(base::Error{TtlOutOfRange()});
  }

  auto wallet = keystore::LoadFromFile(walletPath);
  if (!wallet) return cli::Failed(wallet.error());
  // Works from the public key alone, so an encrypted wallet needs no passphrase here.
  const auto identity = pinproof::IdentifyWallet(wallet->PublicKey);
  if (!identity) return cli::Failed(identity.error());
  if (id.empty()) {
    std::array<std::uint8_t, pinproof::kChallengeIdBytes> random{};
    crypto::RandomBytes(random);
    id = base::EncodeHex(random);
  }
  const auto expiry = base::Instant::Now() + std::chrono::seconds{*seconds};
  const auto challenge = pinproof::New(identity->Address, id, expiry);
  auto printed = cli::WriteStdout(pinproof::ChallengeJson(challenge));
  return printed ? cli::kExitOk : cli::Failed(printed.error());
}

}  // namespace

// The extern declaration in commands.hpp gives this constant external linkage; constexpr alone
// would keep it local and main.cpp could not link to it.
constexpr Command kIssue =
    CommandOf<Options, runIssue>("issue", "print a fresh challenge for the wallet");

}  // namespace tool
