#include "base/file.hpp"
#include "base/hex.hpp"
#include "cli/output.hpp"
#include "commands.hpp"
#include "crypto/ed25519.hpp"
#include "pinproof/pinproof.hpp"

namespace tool {
namespace {

constexpr std::size_t kMaxSmallFileBytes = 4096;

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

}  // namespace

int verifyCommand(const std::string& program, Args args) {
  std::string challengePath, proofPath;
  cli::FlagSet flags(program + " verify");
  flags.String("challenge", "the challenge as issued", &challengePath, "file");
  flags.String("proof", "the proof line the holder returned", &proofPath, "file");
  if (auto stop = ParseCommandOptions(flags, args)) return *stop;
  if (challengePath.empty() || proofPath.empty()) {
    cli::WriteStderr(flags.Usage());
    return kExitUsage;
  }
  auto address = verifyProof(challengePath, proofPath);
  if (!address) return Fail("proof rejected: " + address.error().message);
  auto printed = cli::WriteStdout("proof verified for " + *address + "\n");
  return printed ? kExitOk : Fail(printed.error().message);
}

}  // namespace tool
