// The keystore's own steps, seen by its source files and tests only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"
#include "keystore/keystore.hpp"

namespace keystore {

// The record from keystore text (one JSON value, whitespace around it, unknown keys
// ignored), before its structure is checked.
base::Result<Keystore> parse(std::string_view text);

// Everything that makes a parsed wallet loadable: a non-zero version, a key that comes with
// a public key, and a clear key in a wallet without an encrypted section.
base::Result<void> validate(const Keystore& keystore);

// Checks a key against the stored public key text; see keystore.cpp for the rules.
base::Result<void> verifyED25519(std::span<const std::uint8_t> key, std::string_view publicKeyHex);

// Encrypts the key under the passphrase with a fresh random salt (16 bytes) and nonce,
// deriving in `workArea` when one was prepared (PrepareUnlock of the settings' KDFParamsOf).
base::Result<CryptoData> Encrypt(std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> passphrase,
                                 const EncryptionSettings& settings,
                                 crypto::argon2::PreparedWorkArea* workArea);

// Decrypts the encrypted section with the passphrase; derives in `workArea` when one was
// started, and in memory of its own otherwise.
base::Result<base::SecretBuffer> decryptCrypto(const CryptoData& crypto,
                                               std::span<const std::uint8_t> passphrase);
base::Result<base::SecretBuffer> decryptCrypto(const CryptoData& crypto,
                                               std::span<const std::uint8_t> passphrase,
                                               crypto::argon2::PreparedWorkArea* workArea);

// Derives the 32-byte AES key from the passphrase, in `workArea` when one was started.
base::Result<void> deriveKey(std::span<std::uint8_t> key, const KDFParams& kdf,
                             std::span<const std::uint8_t> passphrase,
                             std::span<const std::uint8_t> salt,
                             crypto::argon2::PreparedWorkArea* workArea);

}  // namespace keystore
