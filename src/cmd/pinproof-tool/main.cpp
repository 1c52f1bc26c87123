// pinproof-tool: the other side of the exchange, for tests and demonstrations. It makes
// wallets, issues challenges as the pool does, and verifies proofs.
#include <array>
#include <charconv>
#include <span>

#include "base/file.hpp"
#include "base/hex.hpp"
#include "cli/flags.hpp"
#include "cli/output.hpp"
#include "cli/process.hpp"
#include "cli/prompt.hpp"
#include "crypto/ed25519.hpp"
#include "crypto/init.hpp"
#include "crypto/random.hpp"
#include "keystore/keystore.hpp"
#include "pinproof/pinproof.hpp"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::int64_t kDefaultTtlSeconds = 600;
constexpr std::size_t kMaxSmallFileBytes = 4096;

using Args = std::span<const std::string>;

std::string topUsage(const std::string& program) {
  return "Usage: " + program + " <command> [options]\n"
         "Commands:\n"
         "  wallet -out FILE [-seed HEX] [-encrypt [-time N] [-memory KIB] [-threads N]\n"
         "         [-passphrase-file FILE]]   write a new wallet and print its address\n"
         "  issue -wallet FILE [-ttl SECONDS] [-id HEX]\n"
         "                                     print a fresh challenge for the wallet\n"
         "  verify -challenge FILE -proof FILE check a proof against its challenge\n"
         "Run '" + program + " <command> -h' for a command's options.\n";
}

// Parses the options of one command; returns an exit status when the run should stop.
std::optional<int> parseOptions(cli::FlagSet& flags, Args args) {
  const auto outcome = flags.Parse(args);
  switch (outcome.status) {
    case cli::FlagSet::Status::Help:
      cli::WriteStderr(flags.Usage());
      return kExitOk;
    case cli::FlagSet::Status::Error:
      cli::WriteStderr(outcome.error + "\n" + flags.Usage());
      return kExitUsage;
    case cli::FlagSet::Status::Ok:
      break;
  }
  if (!outcome.rest.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }
  return std::nullopt;
}

template <class Number>
base::Result<Number> parseNumber(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return base::Fail("invalid value \"" + std::string(text) + "\" for -" + std::string(option));
  }
  return value;
}

int fail(const std::string& message) {
  cli::WriteStderr(message + "\n");
  return kExitFailed;
}

base::Result<base::SecretBuffer> newPassphrase(const std::string& passphraseFile) {
  if (!passphraseFile.empty()) {
    auto bytes = base::ReadSecretFile(passphraseFile, kMaxSmallFileBytes);
    if (bytes && !bytes->empty() && bytes->data()[bytes->size() - 1] == '\n') bytes->pop_back();
    return bytes;
  }
  auto first = cli::ReadPassphrase("New wallet passphrase: ");
  if (!first) return first;
  auto again = cli::ReadPassphrase("Repeat the passphrase: ");
  if (!again) return again;
  if (first->view() != again->view()) return base::Fail("the passphrases differ");
  return first;
}

base::Result<base::SecretBuffer> newKey(const std::string& seedHex) {
  base::SecretBuffer key(crypto::kEd25519KeyBytes);
  if (seedHex.empty()) {
    crypto::RandomBytes(key.bytes().first(crypto::kEd25519SeedBytes));
  } else {
    auto seed = base::DecodeHexSecret(seedHex);
    if (!seed || seed->size() != crypto::kEd25519SeedBytes) {
      return base::Fail("-seed must be 64 hex digits");
    }
    std::copy(seed->data(), seed->data() + seed->size(), key.data());
  }
  auto publicKey = crypto::Ed25519PublicKeyFromSeed(key.bytes().first<crypto::kEd25519SeedBytes>());
  if (!publicKey) return std::unexpected(publicKey.error());
  std::copy(publicKey->begin(), publicKey->end(), key.data() + crypto::kEd25519SeedBytes);
  return key;
}

int walletCommand(const std::string& program, Args args) {
  std::string out, seed, time = "3", memory = "65536", threads = "4", passphraseFile;
  bool encrypt = false;
  cli::FlagSet flags(program + " wallet");
  flags.String("out", "the new wallet file (must not exist)", &out, "file");
  flags.String("seed", "the Ed25519 seed as 64 hex digits (default: random)", &seed, "hex");
  flags.Bool("encrypt", "encrypt the key under a passphrase", &encrypt);
  flags.String("time", "Argon2id passes (default 3)", &time, "n");
  flags.String("memory", "Argon2id memory in KiB (default 65536)", &memory, "kib");
  flags.String("threads", "Argon2id lanes (default 4)", &threads, "n");
  flags.String("passphrase-file", "read the passphrase from this file (default: the terminal)",
               &passphraseFile, "file");
  if (auto stop = parseOptions(flags, args)) return *stop;
  if (out.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }

  auto key = newKey(seed);
  if (!key) return fail(key.error().message);
  keystore::Keystore wallet;
  wallet.Version = 1;
  wallet.KeyType = keystore::kKeyTypeEd25519;
  wallet.PublicKey = base::EncodeHex(key->bytes().subspan(crypto::kEd25519SeedBytes));

  if (encrypt) {
    auto t = parseNumber<std::uint32_t>("time", time);
    auto m = parseNumber<std::uint32_t>("memory", memory);
    auto p = parseNumber<std::uint8_t>("threads", threads);
    if (!t || !m || !p) return fail((!t ? t.error() : !m ? m.error() : p.error()).message);
    auto passphrase = newPassphrase(passphraseFile);
    if (!passphrase) return fail(passphrase.error().message);
    auto sealed = keystore::Encrypt(key->bytes(), passphrase->bytes(), {*t, *m, *p});
    if (!sealed) return fail(sealed.error().message);
    wallet.Crypto = std::move(*sealed);
  } else {
    wallet.PrivateKey = base::EncodeHex(key->bytes());
  }

  const std::string text = keystore::Encode(wallet);
  if (auto written = base::WriteNewFile(
          out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      !written) {
    return fail(written.error().message);
  }
  auto printed = cli::WriteStdout(pinproof::Address(key->bytes().subspan(crypto::kEd25519SeedBytes)) + "\n");
  return printed ? kExitOk : fail(printed.error().message);
}

int issueCommand(const std::string& program, Args args) {
  std::string walletPath, ttl = std::to_string(kDefaultTtlSeconds), id;
  cli::FlagSet flags(program + " issue");
  flags.String("wallet", "the wallet the challenge is for", &walletPath, "file");
  flags.String("ttl", "seconds until the challenge expires (default 600)", &ttl, "seconds");
  flags.String("id", "the challenge identifier as 64 hex digits (default: random)", &id, "hex");
  if (auto stop = parseOptions(flags, args)) return *stop;
  if (walletPath.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }
  auto seconds = parseNumber<std::int64_t>("ttl", ttl);
  if (!seconds) return fail(seconds.error().message);

  auto wallet = keystore::LoadFromFile(walletPath);
  if (!wallet) return fail(wallet.error().message);
  auto publicKey = base::DecodeHex(wallet->PublicKey);
  if (!publicKey || publicKey->size() != crypto::kEd25519PublicKeyBytes) {
    return fail("invalid wallet public key");
  }
  if (id.empty()) {
    std::array<std::uint8_t, pinproof::kChallengeIdBytes> random{};
    crypto::RandomBytes(random);
    id = base::EncodeHex(random);
  }
  const auto expiry = base::Instant::Now() + std::chrono::seconds{*seconds};
  const auto challenge = pinproof::New(pinproof::Address(*publicKey), id, expiry);
  auto printed = cli::WriteStdout(pinproof::ChallengeJson(challenge));
  return printed ? kExitOk : fail(printed.error().message);
}

base::Result<std::string> verifyProof(const std::string& challengePath, const std::string& proofPath) {
  auto challengeText = base::ReadWholeFile(challengePath, kMaxSmallFileBytes);
  if (!challengeText) return std::unexpected(challengeText.error());
  auto challenge = pinproof::DecodeChallenge(*challengeText);
  if (!challenge) return base::Fail("invalid challenge: " + challenge.error().message);
  auto proofText = base::ReadWholeFile(proofPath, kMaxSmallFileBytes);
  if (!proofText) return std::unexpected(proofText.error());
  auto proof = pinproof::DecodeProof(*proofText);
  if (!proof) return base::Fail("invalid proof: " + proof.error().message);

  auto publicKey = base::DecodeHex(proof->PublicKey);
  if (!publicKey || publicKey->size() != crypto::kEd25519PublicKeyBytes) {
    return base::Fail("invalid proof: public_key is not 64 hex digits");
  }
  auto signature = base::DecodeHex(proof->Signature);
  if (!signature || signature->size() != crypto::kEd25519SignatureBytes) {
    return base::Fail("invalid proof: signature is not 128 hex digits");
  }
  // Validate ties the challenge to the address of the proof's key, checks its expiry
  // window and that it is the canonical text.
  const std::string address = pinproof::Address(*publicKey);
  if (auto valid = challenge->Validate(address, base::Instant::Now()); !valid) {
    return std::unexpected(valid.error());
  }
  const std::span<const std::uint8_t> message(
      reinterpret_cast<const std::uint8_t*>(challenge->Message.data()), challenge->Message.size());
  if (!crypto::Ed25519Verify(std::span(*publicKey).first<crypto::kEd25519PublicKeyBytes>(), message,
                             std::span(*signature).first<crypto::kEd25519SignatureBytes>())) {
    return base::Fail("the signature does not verify");
  }
  return address;
}

int verifyCommand(const std::string& program, Args args) {
  std::string challengePath, proofPath;
  cli::FlagSet flags(program + " verify");
  flags.String("challenge", "the challenge as issued", &challengePath, "file");
  flags.String("proof", "the proof line the holder returned", &proofPath, "file");
  if (auto stop = parseOptions(flags, args)) return *stop;
  if (challengePath.empty() || proofPath.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }
  auto address = verifyProof(challengePath, proofPath);
  if (!address) return fail("proof rejected: " + address.error().message);
  auto printed = cli::WriteStdout("proof verified for " + *address + "\n");
  return printed ? kExitOk : fail(printed.error().message);
}

}  // namespace

int main(int argc, char** argv) {
  cli::PrepareProcess();
  const std::vector<std::string> args = cli::CommandLine(argc, argv);
  const std::string program = args.empty() ? "pinproof-tool" : args[0];
  if (args.size() < 2) {
    cli::WriteStderr(topUsage(program));
    return kExitUsage;
  }
  const std::string& command = args[1];
  if (command == "-h" || command == "-help" || command == "--help" || command == "help") {
    cli::WriteStderr(topUsage(program));
    return kExitOk;
  }
  if (auto ready = crypto::InitLibrary(); !ready) return fail(ready.error().message);
  const Args rest = std::span(args).subspan(2);
  if (command == "wallet") return walletCommand(program, rest);
  if (command == "issue") return issueCommand(program, rest);
  if (command == "verify") return verifyCommand(program, rest);
  cli::WriteStderr("unknown command \"" + command + "\"\n" + topUsage(program));
  return kExitUsage;
}
