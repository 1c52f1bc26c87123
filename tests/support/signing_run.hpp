// What a successful signing run writes, as the tests and fuzzers check it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/hex.hpp"
#include "base/instant.hpp"
#include "pinproof/pinproof.hpp"

namespace test_support {

// Empty when `line` is exactly one compact proof line naming `publicKeyHex`, in lower-case
// hex, that pinproof::VerifyProof accepts for `challengeText` at `now`; otherwise what is
// wrong with it. Without `now`, the challenge is taken at a moment just before it expires,
// so that only the proof is under test, not the clock of the run that wrote it.
inline std::string proofProblem(std::string_view line, std::string_view challengeText,
                                std::string_view publicKeyHex,
                                std::optional<base::Instant> now = std::nullopt) {
  const auto proof = pinproof::DecodeProof(line);
  if (!proof) return "not a proof: " + proof.error().message;
  if (pinproof::ProofLine(*proof) != line) return "not one compact proof line";
  if (proof->PublicKey != publicKeyHex) return "names another public key";
  const auto signature = base::DecodeHex(proof->Signature);
  if (!signature || base::EncodeHex(*signature) != proof->Signature) {
    return "the signature is not lower-case hex";
  }
  const auto challenge = pinproof::DecodeChallenge(challengeText);
  if (!challenge) return "the expected challenge is unusable: " + challenge.error().message;
  if (!now) {
    const auto expiry = base::ParseRfc3339(challenge->ExpiresAt);
    if (!expiry) return "the expected challenge has no expiry";
    now = *expiry + std::chrono::nanoseconds{-1};
  }
  const auto verified = pinproof::VerifyProof(*challenge, *proof, *now);
  if (!verified) return verified.error().message;
  return {};
}

}  // namespace test_support
