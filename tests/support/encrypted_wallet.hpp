// Encrypted wallets for tests, sealed over the known key pair with cheap Argon2id settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/hex.hpp"
#include "keystore/keystore.hpp"
#include "test_keys.hpp"

namespace test_support {

// Settings that keep a derivation to a few milliseconds.
inline constexpr keystore::EncryptionSettings kCheapEncryption{1, 64, 1};

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The known key sealed under `passphrase`.
inline keystore::CryptoData sealedKey(std::string_view passphrase,
                                      const keystore::EncryptionSettings& settings = kCheapEncryption) {
  const auto key = base::DecodeHexSecret(kSeed + kPublic).value();
  return keystore::Encrypt(key.bytes(), bytesOf(passphrase), settings).value();
}

// The text of a wallet holding the known key sealed under `passphrase`.
inline std::string encryptedWallet(std::string_view passphrase,
                                   const keystore::EncryptionSettings& settings = kCheapEncryption) {
  keystore::Keystore wallet;
  wallet.Version = 1;
  wallet.KeyType = keystore::kKeyTypeEd25519;
  wallet.PublicKey = kPublic;
  wallet.Crypto = sealedKey(passphrase, settings);
  return std::string(keystore::Encode(wallet).view());
}

}  // namespace test_support
