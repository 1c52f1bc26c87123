#include "crypto/aes_gcm.hpp"
#include "crypto/gcrypt_error.hpp"

#include <gcrypt.h>

#include <memory>
#include <string>
#include <utility>

namespace crypto {
namespace {

struct CipherDeleter {
  void operator()(gcry_cipher_hd_t handle) const { gcry_cipher_close(handle); }
};
using Cipher = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, CipherDeleter>;

// Sets up AES-256 in GCM mode with key and nonce; libgcrypt keeps the key schedule in
// secure memory and wipes it on close.
base::Result<Cipher> makeCipher(std::span<const std::uint8_t, kAesKeyBytes> key,
                                std::span<const std::uint8_t, kGcmNonceBytes> nonce) {
  // Started inside the sandbox, libgcrypt would read its configuration files and be ended.
  if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
    return base::Fail("libgcrypt was not started");
  }
  gcry_cipher_hd_t raw = nullptr;
  if (auto err = gcry_cipher_open(&raw, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM,
                                  GCRY_CIPHER_SECURE)) {
    return std::unexpected(GcryptError("failed to create GCM", err));
  }
  Cipher cipher(raw);
  if (auto err = gcry_cipher_setkey(raw, key.data(), key.size())) {
    return std::unexpected(GcryptError("failed to create AES cipher", err));
  }
  if (auto err = gcry_cipher_setiv(raw, nonce.data(), nonce.size())) {
    return std::unexpected(GcryptError("failed to create GCM", err));
  }
  return cipher;
}

std::unexpected<AesGcmError> failOpen(AesGcmFailure failure, base::Error error) {
  return std::unexpected(AesGcmError{std::move(error), failure});
}

}  // namespace

std::expected<base::SecretBuffer, AesGcmError> AesGcmOpen(
    std::span<const std::uint8_t, kAesKeyBytes> key,
    std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::span<const std::uint8_t> sealed) {
  auto cipher = makeCipher(key, nonce);
  if (!cipher) return failOpen(AesGcmFailure::kCipher, cipher.error());
  const base::Error unauthentic{kAuthenticationFailed};
  if (sealed.size() < kGcmTagBytes) return failOpen(AesGcmFailure::kAuthentication, unauthentic);

  const std::size_t length = sealed.size() - kGcmTagBytes;
  base::SecretBuffer plaintext(length);
  if (gcry_cipher_final(cipher->get()) != 0 ||
      gcry_cipher_decrypt(cipher->get(), plaintext.data(), length, sealed.data(), length) != 0 ||
      gcry_cipher_checktag(cipher->get(), sealed.data() + length, kGcmTagBytes) != 0) {
    return failOpen(AesGcmFailure::kAuthentication, unauthentic);  // plaintext is wiped on return
  }
  return plaintext;
}

base::Result<std::vector<std::uint8_t>> AesGcmSeal(
    std::span<const std::uint8_t, kAesKeyBytes> key,
    std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::span<const std::uint8_t> plaintext) {
  auto cipher = makeCipher(key, nonce);
  if (!cipher) return std::unexpected(cipher.error());
  std::vector<std::uint8_t> sealed(plaintext.size() + kGcmTagBytes);
  if (auto err = gcry_cipher_final(cipher->get())) {
    return std::unexpected(GcryptError("aes-gcm", err));
  }
  if (auto err = gcry_cipher_encrypt(cipher->get(), sealed.data(), plaintext.size(),
                                     plaintext.data(), plaintext.size())) {
    // libgcrypt 1.10's FIPS mode encrypts under GCM only with a nonce it generates itself,
    // which this version cannot be told to take from the caller; opening is unaffected.
    if (gcry_fips_mode_active()) return base::Fail(kFipsRefusesSealing);
    return std::unexpected(GcryptError("aes-gcm encrypt", err));
  }
  if (auto err = gcry_cipher_gettag(cipher->get(), sealed.data() + plaintext.size(), kGcmTagBytes)) {
    return std::unexpected(GcryptError("aes-gcm tag", err));
  }
  return sealed;
}

}  // namespace crypto
