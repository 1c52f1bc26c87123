// The keystore's own steps, seen by its source files and tests only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"
#include "keystore/keystore.hpp"

namespace keystore {

// Everything that makes a parsed wallet loadable: a non-zero version, a key that comes with
// a public key, and a clear key in a wallet without an encrypted section.
base::Result<void> validate(const Keystore& keystore);

// Checks a key against the stored public key text; see keystore.cpp for the rules.
base::Result<void> verifyED25519(std::span<const std::uint8_t> key, std::string_view publicKeyHex);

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
