// The pool's side of the exchange: checking a returned proof against its challenge.
#include "base/hex.hpp"
#include "crypto/ed25519.hpp"
#include "pinproof/pinproof.hpp"

namespace pinproof {

base::Result<std::string> VerifyProof(const Challenge& challenge, const Proof& proof,
                                      base::Instant now) {
  const auto publicKey = crypto::Ed25519PublicKeyFromHex(proof.PublicKey);
  if (!publicKey) return base::Fail(std::string(kInvalidProofKey));
  const auto signature = base::DecodeHex(proof.Signature);
  if (!signature || signature->size() != crypto::kEd25519SignatureBytes) {
    return base::Fail(std::string(kInvalidProofSignature));
  }
  // Validate ties the challenge to the address of the proof's key, checks its expiry
  // window and that it is the canonical text.
  std::string address = Address(*publicKey);
  if (auto valid = challenge.Validate(address, now); !valid) return std::unexpected(valid.error());
  if (!crypto::Ed25519Verify(*publicKey, challenge.MessageBytes(),
                             std::span(*signature).first<crypto::kEd25519SignatureBytes>())) {
    return base::Fail(std::string(kSignatureFails));
  }
  return address;
}

}  // namespace pinproof
