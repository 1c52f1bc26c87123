/*
 * Recovers the private key bytes from a wallet's encrypted section. The salt, nonce and ciphertext
 * are decoded from hex, deriveKey turns passphrase and salt into the AES key, and AES-GCM opens
 * the ciphertext with it. Each step returns its own error at once, so the slow derivation runs
 * only on input that decoded and has a usable nonce.
 */
#include <array>
#include <string>
#include <utility>

#include "base/hex.hpp"
#include "crypto/aes_gcm.hpp"
#include "keystore/internal.hpp"

namespace keystore {

base::Result<base::SecretBuffer> decryptCrypto(const CryptoData& crypto,
                                               std::span<const std::uint8_t> passphrase) {
  return decryptCrypto(crypto, passphrase, nullptr);
}

base::Result<base::SecretBuffer> decryptCrypto(const CryptoData& crypto,
                                               std::span<const std::uint8_t> passphrase,
                                               crypto::argon2::PreparedWorkArea* workArea) {
  // The decoding order decides which message a file with several bad fields gets.
  auto salt = base::DecodeHex(crypto.KDFParams.Salt);
  if (!salt) return base::Fail("invalid salt hex: " + salt.error().message);
  auto nonce = base::DecodeHex(crypto.Nonce);
  if (!nonce) return base::Fail("invalid nonce hex: " + nonce.error().message);
  auto sealed = base::DecodeHex(crypto.Ciphertext);
  if (!sealed) return base::Fail("invalid ciphertext hex: " + sealed.error().message);

  // Refused before the costly derivation rather than after it.
  if (nonce->size() != crypto::kGcmNonceBytes) {
    return base::Fail("invalid nonce length: " + std::to_string(nonce->size()) + " bytes (expected " +
                      std::to_string(crypto::kGcmNonceBytes) + ")");
  }

  base::SecretBuffer derivedKey(crypto::kAesKeyBytes);
  if (auto derived = deriveKey(derivedKey.bytes(), crypto.KDFParams, passphrase, *salt, workArea);
      !derived) {
    return std::unexpected(derived.error());
  }

  // first<N>() requires at least N elements: the key buffer was allocated at that size, and the
  // nonce length was checked above. Moving that check below this call would break the
  // precondition.
  auto plaintext = crypto::AesGcmOpen(derivedKey.bytes().first<crypto::kAesKeyBytes>(),
                                      std::span(*nonce).first<crypto::kGcmNonceBytes>(), *sealed);
  if (!plaintext) {
    // The tag check fails the same way for a wrong passphrase and for altered data, so the message
    // has to name both.
    if (plaintext.error().failure == crypto::AesGcmFailure::kAuthentication) {
      return base::Fail("wrong passphrase or corrupted keystore: " + plaintext.error().message);
    }
    return base::Fail(std::move(plaintext.error().message));
  }
  return std::move(*plaintext);
}

}  // namespace keystore
