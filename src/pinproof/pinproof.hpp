// The PIN challenge the pool issues, the proof the holder returns, and the wallet address
// that ties them together. Pure functions: no input, output or state.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/file.hpp"
#include "base/instant.hpp"
#include "crypto/ed25519.hpp"
#include "json/record.hpp"

namespace pinproof {

// ---- Limits ------------------------------------------------------------------------------
inline constexpr std::size_t kChallengeIdBytes = 32;     // "challenge_id": 64 hex digits
inline constexpr std::size_t kMaxChallengeBytes = 4096;  // a challenge file's size limit
inline constexpr auto kMaxLifetime = std::chrono::seconds{660};  // expiry at most 11 minutes ahead

// ---- Texts -------------------------------------------------------------------------------
// The operator and its pool, as every text a user sees names them.
inline constexpr std::string_view kOperator = "KELVARO";
inline constexpr std::string_view kPool = "Quenara PPLNS";
// What a refused challenge, wallet key or proof is told with.
inline constexpr std::string_view kInvalidChallengeJson = "invalid PIN challenge JSON";
inline constexpr std::string_view kNotSmallChallenge = "expected a small local PIN challenge file";
inline constexpr std::string_view kInvalidWalletPublicKey = "invalid wallet public key";
inline constexpr std::string_view kInvalidChallengeId = "invalid PIN challenge ID";
inline constexpr std::string_view kExpiredChallenge = "expired or invalid PIN challenge";
inline constexpr std::string_view kMismatchedChallenge =
    "the PIN challenge does not match this wallet and operation";
inline constexpr std::string_view kInvalidProofKey =
    "invalid proof: public_key is not 64 hex digits";
inline constexpr std::string_view kInvalidProofSignature =
    "invalid proof: signature is not 128 hex digits";
inline constexpr std::string_view kSignatureFails = "the signature does not verify";
// A pasted proof in UTF-16 with a unit past ASCII or an odd byte; verify puts "invalid proof: " before it.
inline constexpr std::string_view kProofUtf16NotAscii = "UTF-16 text that is not ASCII";

// How a challenge file is read (base::ReadSmallRegularFile): at most kMaxChallengeBytes of a
// regular file; a read that fails once the file passed is a challenge that cannot be decoded.
inline constexpr base::SmallFileRule kChallengeFile{kMaxChallengeBytes, kNotSmallChallenge,
                                                    kInvalidChallengeJson};

struct Challenge {
  std::string ID;         // "challenge_id": 64 lower-case hex digits
  std::string Message;    // "message": the exact text that is signed
  std::string ExpiresAt;  // "expires_at": YYYY-MM-DDTHH:MM:SSZ

  friend bool operator==(const Challenge&, const Challenge&) = default;

  // Accepts the challenge for `address` at `now` when the identifier is well formed,
  // now < expiry <= now + 660 s, and the challenge is exactly what New builds.
  base::Result<void> Validate(std::string_view address, base::Instant now) const;

  // The message as the bytes that are signed and verified.
  std::span<const std::uint8_t> MessageBytes() const {
    return {reinterpret_cast<const std::uint8_t*>(Message.data()), Message.size()};
  }
};

struct Proof {
  std::string PublicKey;  // "public_key": 64 lower-case hex digits
  std::string Signature;  // "signature": 128 lower-case hex digits
};

// The records' schema: one list of fields reads and writes each.
json::Fields ChallengeFields(Challenge& challenge);
json::Fields ProofFields(Proof& proof);

// "a/" and the lower-case hex BLAKE2b-256 of 0x00 followed by the 32-byte public key.
std::string Address(std::span<const std::uint8_t> publicKey);

// A wallet's public key and the address it signs for.
struct WalletIdentity {
  crypto::Ed25519PublicKey PublicKey;
  std::string Address;
};

// From a wallet's "public_key" text (64 hex digits); fails with "invalid wallet public key".
base::Result<WalletIdentity> IdentifyWallet(std::string_view publicKeyHex);

// "KELVARO Quenara PPLNS · first payout PIN for <address>" and a line feed: what
// challenge-signer tells the holder before it asks for anything.
std::string Notice(std::string_view address);

// The canonical challenge the pool issues for this address, identifier and expiry.
Challenge New(std::string_view address, std::string_view id, base::Instant expiry);

// The address a challenge's message names ("Address: ..."), empty when it names none: what a
// challenge that does not match the wallet was issued for.
std::string ChallengeAddress(const Challenge& challenge);

// The pool's check of a returned proof: its key and signature are well formed, the
// challenge validates at `now` for the address of the proof's key, and the signature
// verifies over the challenge's message. Returns that address.
base::Result<std::string> VerifyProof(const Challenge& challenge, const Proof& proof,
                                      base::Instant now);

// Strict readers: one JSON object whose keys all belong to the record (matched exactly or
// ignoring case), followed by nothing but whitespace.
base::Result<Challenge> DecodeChallenge(std::string_view text);
base::Result<Proof> DecodeProof(std::string_view text);

// A proof as it comes back pasted: past one leading byte order mark (UTF-8, or UTF-16 in
// either byte order, which must then hold only ASCII) and with white space (space, tab, CR,
// LF) anywhere removed, read as DecodeProof reads it. Nothing else is forgiven.
base::Result<Proof> DecodePastedProof(std::string_view text);

// The challenge as the pool serves it: one compact JSON object and a line feed.
std::string ChallengeJson(const Challenge& challenge);

// The proof as one compact JSON line, line feed included.
std::string ProofLine(const Proof& proof);

}  // namespace pinproof
