#include "base/file.hpp"
#include "base/hex.hpp"
#include "cli/exit.hpp"
#include "cli/output.hpp"
#include "commands.hpp"
#include "crypto/ed25519.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {
namespace {

// A proof line is about 200 bytes.
constexpr std::size_t kMaxProofBytes = 4096;

// The challenge is read by the signer's own rules.
base::Result<std::string> verifyProof(const std::string& challengePath, const std::string& proofPath) {
  auto challengeText = pinproof::ReadChallengeFile(challengePath);
  if (!challengeText) return std::unexpected(challengeText.error());
  auto challenge = pinproof::DecodeChallenge(*challengeText);
  if (!challenge) return base::Fail("invalid challenge: " + challenge.error().message);
  auto proofText = base::ReadWholeFile(proofPath, kMaxProofBytes);
  if (!proofText) return std::unexpected(proofText.error());
  auto proof = pinproof::DecodeProof(*proofText);
  if (!proof) return base::Fail("invalid proof: " + proof.error().message);

  const auto publicKey = crypto::Ed25519PublicKeyFromHex(proof->PublicKey);
  if (!publicKey) return base::Fail("invalid proof: public_key is not 64 hex digits");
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
  if (!crypto::Ed25519Verify(*publicKey, challenge->MessageBytes(),
                             std::span(*signature).first<crypto::kEd25519SignatureBytes>())) {
    return base::Fail("the signature does not verify");
  }
  return address;
}

struct Options {
  std::string challengePath, proofPath;

  explicit Options(cli::FlagSet& flags) {
    flags.String("challenge", "the challenge as issued", &challengePath, "file");
    flags.String("proof", "the proof line the holder returned", &proofPath, "file");
  }
};

}  // namespace

std::string verifyUsage(const std::string& program) { return UsageOf<Options>(program + " verify"); }

int verifyCommand(const std::string& program, Args args) {
  CommandLine<Options> line(program + " verify");
  auto& [flags, options] = line;
  auto& [challengePath, proofPath] = options;
  if (auto stop = cli::ParseOrStop(flags, args)) return *stop;
  if (challengePath.empty() || proofPath.empty()) return cli::MissingOption(flags);
  auto address = verifyProof(challengePath, proofPath);
  if (!address) return cli::Failed(base::Error{"proof rejected: " + address.error().message});
  auto printed = cli::WriteStdout("proof verified for " + *address + "\n");
  return printed ? cli::kExitOk : cli::Failed(printed.error());
}

}  // namespace tool
