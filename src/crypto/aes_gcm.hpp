// AES-256-GCM with a 12-byte nonce, a 16-byte tag appended to the ciphertext and no
// additional data.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"

namespace crypto {

inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;
inline constexpr const char* kAuthenticationFailed = "message authentication failed";
inline constexpr const char* kFipsRefusesSealing =
    "libgcrypt runs in FIPS mode, which refuses AES-GCM encryption with a nonce of our own; "
    "wallets can be opened here but not encrypted";

// Why an open failed: the cipher could not be set up, or the tag does not authenticate the
// text (a wrong key, or a changed or cut text).
enum class AesGcmFailure { kCipher, kAuthentication };

// An open's error: the message, and which failure it was, so a caller tells a wrong key from
// a cipher that would not start without looking at the text.
struct AesGcmError : base::Error {
  AesGcmFailure failure = AesGcmFailure::kCipher;
};

// Opens ciphertext||tag. Messages: "failed to create AES cipher: %v",
// "failed to create GCM: %v" (kCipher), kAuthenticationFailed (kAuthentication, also for
// input shorter than the tag).
std::expected<base::SecretBuffer, AesGcmError> AesGcmOpen(
    std::span<const std::uint8_t, kAesKeyBytes> key,
    std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::span<const std::uint8_t> sealed);

// Returns ciphertext||tag. Fails with kFipsRefusesSealing where libgcrypt runs in FIPS mode.
base::Result<std::vector<std::uint8_t>> AesGcmSeal(
    std::span<const std::uint8_t, kAesKeyBytes> key,
    std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::span<const std::uint8_t> plaintext);

}  // namespace crypto
