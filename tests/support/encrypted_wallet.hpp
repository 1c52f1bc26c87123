// Encrypted wallets for tests, made over the known key pair with cheap Argon2id settings.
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

// The wallet holding the known key sealed under `passphrase`.
inline keystore::Keystore sealedWallet(std::string_view passphrase,
                                       const keystore::EncryptionSettings& settings) {
  const auto seed = base::DecodeHexSecret(kSeed).value();
  return keystore::MakeWallet(seed.bytes(), keystore::Sealing{bytesOf(passphrase), settings})
      .value();
}

// The known key sealed under `passphrase`.
inline keystore::CryptoData sealedKey(std::string_view passphrase,
                                      const keystore::EncryptionSettings& settings = kCheapEncryption) {
  return *sealedWallet(passphrase, settings).Crypto;
}

// The text of a wallet holding the known key sealed under `passphrase`.
inline std::string encryptedWallet(std::string_view passphrase,
                                   const keystore::EncryptionSettings& settings = kCheapEncryption) {
  return std::string(keystore::Encode(sealedWallet(passphrase, settings)).view());
}

}  // namespace test_support
