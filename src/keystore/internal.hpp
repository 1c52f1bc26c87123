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

// Encrypts the key under the passphrase with a fresh random salt (16 bytes) and nonce.
base::Result<CryptoData> Encrypt(std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> passphrase,
                                 const EncryptionSettings& settings);

// Decrypts the encrypted section with the passphrase.
base::Result<base::SecretBuffer> decryptCrypto(const CryptoData& crypto,
                                               std::span<const std::uint8_t> passphrase);

}  // namespace keystore
