// AES-256-GCM with a 12-byte nonce, a 16-byte tag appended to the ciphertext and no
// additional data.
#pragma once

#include <cstdint>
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

// Opens ciphertext||tag. Messages: "failed to create AES cipher: %v",
// "failed to create GCM: %v", kAuthenticationFailed (also for input shorter than the tag).
base::Result<base::SecretBuffer> AesGcmOpen(std::span<const std::uint8_t, kAesKeyBytes> key,
                                            std::span<const std::uint8_t, kGcmNonceBytes> nonce,
                                            std::span<const std::uint8_t> sealed);

// Returns ciphertext||tag. Fails with kFipsRefusesSealing where libgcrypt runs in FIPS mode.
base::Result<std::vector<std::uint8_t>> AesGcmSeal(
    std::span<const std::uint8_t, kAesKeyBytes> key,
    std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::span<const std::uint8_t> plaintext);

}  // namespace crypto
