/*
 * Seals a private key under a passphrase and writes wallets as text. Encrypt draws a salt and a
 * nonce, derives the AES key through deriveKey, seals the key bytes and returns a record with what
 * decryptCrypto later needs besides the passphrase. Encode turns a whole wallet into JSON through
 * the same field list that parse reads with.
 */
#include <array>

#include "base/hex.hpp"
#include "crypto/aes_gcm.hpp"
#include "crypto/random.hpp"
#include "json/record.hpp"
#include "keystore/internal.hpp"
#include "keystore/keystore.hpp"

namespace keystore {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr const char* kCipherName = "aes-256-gcm";
constexpr const char* kKdfName = "argon2id";

}  // namespace

KDFParams KDFParamsOf(const EncryptionSettings& settings) {
  return {.Time = settings.Time, .Memory = settings.Memory, .Threads = settings.Threads, .Salt = {}};
}

base::Result<CryptoData> Encrypt(std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> passphrase,
                                 const EncryptionSettings& settings,
                                 crypto::argon2::PreparedWorkArea* workArea) {
  std::array<std::uint8_t, kSaltBytes> salt{};
  std::array<std::uint8_t, crypto::kGcmNonceBytes> nonce{};
  crypto::RandomBytes(salt);
  crypto::RandomBytes(nonce);

  KDFParams kdfParams = KDFParamsOf(settings);
  // The record keeps the salt as hex while the derivation below takes the raw bytes; decryptCrypto
  // decodes the hex to get the same 16 bytes back.
  kdfParams.Salt = base::EncodeHex(salt);
  base::SecretBuffer derivedKey(crypto::kAesKeyBytes);
  if (auto derived = deriveKey(derivedKey.bytes(), kdfParams, passphrase, salt, workArea);
      !derived) {
    return std::unexpected(derived.error());
  }
  auto sealed = crypto::AesGcmSeal(derivedKey.bytes().first<crypto::kAesKeyBytes>(), nonce, key);
  if (!sealed) return std::unexpected(sealed.error());

  CryptoData data;
  data.Cipher = kCipherName;
  data.KDF = kKdfName;
  data.KDFParams = kdfParams;
  data.Nonce = base::EncodeHex(nonce);
  // A 64-byte key and its 16-byte tag make 80 sealed bytes, so 160 hex digits.
  data.Ciphertext = base::EncodeHex(*sealed);
  return data;
}

base::SecretBuffer Encode(const Keystore& keystore) {
  return json::EncodeSecret(json::Describe(keystore, KeystoreFields), json::Layout::Indented);
}

}  // namespace keystore
