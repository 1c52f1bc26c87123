// What a successful signing run writes, as the tests and fuzzers check it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/hex.hpp"
#include "crypto/ed25519.hpp"
#include "pinproof/pinproof.hpp"

namespace test_support {

// Empty when `line` is exactly one compact proof line naming `publicKeyHex` whose signature
// verifies over the message of `challengeText`; otherwise what is wrong with it.
inline std::string proofProblem(std::string_view line, std::string_view challengeText,
                                std::string_view publicKeyHex) {
  const auto proof = pinproof::DecodeProof(line);
  if (!proof) return "not a proof: " + proof.error().message;
  if (pinproof::ProofLine(*proof) != line) return "not one compact proof line";
  if (proof->PublicKey != publicKeyHex) return "names another public key";
  const auto signature = base::DecodeHex(proof->Signature);
  if (!signature || signature->size() != crypto::kEd25519SignatureBytes ||
      base::EncodeHex(*signature) != proof->Signature) {
    return "the signature is not 128 lower-case hex digits";
  }
  const auto publicKey = crypto::Ed25519PublicKeyFromHex(publicKeyHex);
  const auto challenge = pinproof::DecodeChallenge(challengeText);
  if (!publicKey || !challenge) {
    return "the expected key or challenge is unusable";
  }
  if (!crypto::Ed25519Verify(*publicKey, challenge->MessageBytes(),
                             std::span(*signature).first<crypto::kEd25519SignatureBytes>())) {
    return "the signature does not verify";
  }
  return {};
}

}  // namespace test_support
