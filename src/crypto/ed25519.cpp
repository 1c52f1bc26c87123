#include "crypto/ed25519.hpp"

#include <sodium.h>

#include <algorithm>

#include "base/hex.hpp"
#include "base/secret_memory.hpp"
#include "crypto/scrub_stack.hpp"

namespace crypto {

static_assert(crypto_sign_SEEDBYTES == kEd25519SeedBytes);
static_assert(crypto_sign_PUBLICKEYBYTES == kEd25519PublicKeyBytes);
static_assert(crypto_sign_SECRETKEYBYTES == kEd25519KeyBytes);
static_assert(crypto_sign_BYTES == kEd25519SignatureBytes);

std::optional<Ed25519PublicKey> Ed25519PublicKeyFromHex(std::string_view hex) {
  const auto bytes = base::DecodeHex(hex);
  if (!bytes || bytes->size() != kEd25519PublicKeyBytes) return std::nullopt;
  Ed25519PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

base::Result<Ed25519PublicKey> Ed25519PublicKeyFromSeed(
    std::span<const std::uint8_t, kEd25519SeedBytes> seed) {
  Ed25519PublicKey publicKey{};
  // libsodium writes the seed and the public key into the secret key it returns; only the
  // public half leaves this function.
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  const int rc = crypto_sign_seed_keypair(publicKey.data(), secretKey, seed.data());
  base::Wipe(secretKey, sizeof secretKey);
  ScrubStack();
  if (rc != 0) return base::Fail("ed25519: cannot derive the public key");
  return publicKey;
}

base::Result<Ed25519Signature> Ed25519Sign(std::span<const std::uint8_t, kEd25519KeyBytes> key,
                                           std::span<const std::uint8_t> message) {
  // The key's public half goes into the signature's hash as given, never derived again: a
  // wallet whose halves disagree is refused before signing (the keystore's check).
  Ed25519Signature signature{};
  const int rc = crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                                      key.data());
  ScrubStack();
  if (rc != 0) return base::Fail("ed25519: cannot sign");
  return signature;
}

bool Ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeyBytes> publicKey,
                   std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t, kEd25519SignatureBytes> signature) {
  // libsodium refuses a non-canonical S (S >= L), small-order keys and non-canonical R.
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     publicKey.data()) == 0;
}

}  // namespace crypto
