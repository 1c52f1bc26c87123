/*
 * Derives Ed25519 public keys, signs and verifies by filling libgcrypt S-expression templates with
 * raw bytes. The two functions that take a secret pass it through SecureCopy first, so the key
 * expression built from it stays in secure memory, and Sexp frees the expressions on every way
 * out. Signing and verifying share messageSexp, so both describe the message identically.
 * InitCipher must have run beforehand; nothing is kept between calls.
 */
#include "crypto/ed25519.hpp"
#include "crypto/gcrypt_error.hpp"

#include "base/hex.hpp"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace crypto {
namespace {

// unique_ptr skips its deleter for null, so the result of a failed build can be wrapped as it is.
struct SexpDeleter {
  void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpDeleter>;

// Key bytes are copied into libgcrypt's secure memory first: an S-expression built from
// secure memory is itself kept there and wiped on release.
struct SecureCopy {
  // When secure memory runs out, data stays null although size is set, so callers test data before
  // building a key from it.
  explicit SecureCopy(std::span<const std::uint8_t> bytes)
      : data(static_cast<std::uint8_t*>(gcry_malloc_secure(bytes.size()))), size(bytes.size()) {
    if (data != nullptr) std::memcpy(data, bytes.data(), size);
  }
  ~SecureCopy() { gcry_free(data); }  // secure memory is wiped by gcry_free
  // A copy would share data, and the second destructor would free the same block again.
  SecureCopy(const SecureCopy&) = delete;
  SecureCopy& operator=(const SecureCopy&) = delete;
  std::uint8_t* data;
  std::size_t size;
};

// Copies the value of the token `name` inside `sexp`, right-aligned into `out`.
bool extract(gcry_sexp_t sexp, const char* name, std::span<std::uint8_t> out) {
  Sexp token(gcry_sexp_find_token(sexp, name, 0));
  if (!token) return false;
  std::size_t length = 0;
  // Element 0 is the token's name, element 1 its value. The pointer leads into token, so the bytes
  // are copied out before token goes.
  const char* data = gcry_sexp_nth_data(token.get(), 1, &length);
  // Without the length check, out.size() - length below would wrap round and the copy would land
  // outside out.
  if (data == nullptr || length > out.size()) return false;
  std::fill(out.begin(), out.end(), 0);
  std::memcpy(out.data() + out.size() - length, data, length);
  return true;
}

// The group order L, little-endian as S is encoded.
constexpr std::uint8_t kGroupOrder[32] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// RFC 8032 requires S < L; libgcrypt takes S + L as well, a second encoding of the same
// signature. Compared from the most significant byte down.
bool isReduced(std::span<const std::uint8_t, 32> s) {
  // The first differing byte decides: a top byte of 0x0f is below 0x10 and passes at once, 0x11
  // fails at once.
  for (std::size_t i = s.size(); i-- > 0;) {
    if (s[i] != kGroupOrder[i]) return s[i] < kGroupOrder[i];
  }
  // All 32 bytes match, so S equals L, which is not below it.
  return false;
}

// Returns a null Sexp when the build fails; both callers check for that.
Sexp messageSexp(std::span<const std::uint8_t> message) {
  gcry_sexp_t sexp = nullptr;
  gcry_sexp_build(&sexp, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                  static_cast<int>(message.size()), message.data());
  return Sexp(sexp);
}

}  // namespace

std::optional<Ed25519PublicKey> Ed25519PublicKeyFromHex(std::string_view hex) {
  const auto bytes = base::DecodeHex(hex);
  // The size must be checked before the copy, since key has room for exactly 32 bytes.
  if (!bytes || bytes->size() != kEd25519PublicKeyBytes) return std::nullopt;
  Ed25519PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

base::Result<Ed25519PublicKey> Ed25519PublicKeyFromSeed(
    std::span<const std::uint8_t, kEd25519SeedBytes> seed) {
  SecureCopy secret(seed);
  if (secret.data == nullptr) return base::Fail("ed25519: out of secure memory");
  gcry_sexp_t raw = nullptr;
  if (auto err = gcry_sexp_build(&raw, nullptr,
                                 "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                                 static_cast<int>(secret.size), secret.data)) {
    return std::unexpected(GcryptError("ed25519 key", err));
  }
  Sexp key(raw);
  gcry_ctx_t ctx = nullptr;
  if (auto err = gcry_mpi_ec_new(&ctx, key.get(), nullptr)) {
    return std::unexpected(GcryptError("ed25519 context", err));
  }
  // The final 1 asks for a copy, so q outlives the context released next and needs its own
  // release.
  gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", ctx, 1);
  gcry_ctx_release(ctx);
  if (q == nullptr) return base::Fail("ed25519: cannot derive the public key");
  unsigned int bits = 0;
  const void* encoded = gcry_mpi_get_opaque(q, &bits);
  Ed25519PublicKey publicKey{};
  // The length is counted in bits, so a 32-byte key must report 256. The result is kept in ok so
  // that q is released on failure too.
  const bool ok = encoded != nullptr && bits == 8 * publicKey.size();
  if (ok) std::memcpy(publicKey.data(), encoded, publicKey.size());
  gcry_mpi_release(q);
  if (!ok) return base::Fail("ed25519: unexpected public key encoding");
  return publicKey;
}

base::Result<Ed25519Signature> Ed25519Sign(std::span<const std::uint8_t, kEd25519KeyBytes> key,
                                           std::span<const std::uint8_t> message) {
  SecureCopy secret(key);
  if (secret.data == nullptr) return base::Fail("ed25519: out of secure memory");
  gcry_sexp_t raw = nullptr;
  // The key holds the seed in bytes 0 to 31 and the public key in 32 to 63, hence q is read from
  // the offset and d from the start.
  if (auto err = gcry_sexp_build(
          &raw, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))",
          static_cast<int>(kEd25519PublicKeyBytes), secret.data + kEd25519SeedBytes,
          static_cast<int>(kEd25519SeedBytes), secret.data)) {
    return std::unexpected(GcryptError("ed25519 key", err));
  }
  Sexp privateKey(raw);
  Sexp data = messageSexp(message);
  if (!data) return base::Fail("ed25519: cannot encode the message");
  gcry_sexp_t rawSignature = nullptr;
  if (auto err = gcry_pk_sign(&rawSignature, data.get(), privateKey.get())) {
    return std::unexpected(GcryptError("ed25519 sign", err));
  }
  Sexp signatureSexp(rawSignature);
  Ed25519Signature signature{};
  // R fills bytes 0 to 31 of the signature and S bytes 32 to 63, the layout Ed25519Verify reads
  // back.
  if (!extract(signatureSexp.get(), "r", std::span(signature).first<32>()) ||
      !extract(signatureSexp.get(), "s", std::span(signature).last<32>())) {
    return base::Fail("ed25519: unexpected signature encoding");
  }
  return signature;
}

bool Ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeyBytes> publicKey,
                   std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t, kEd25519SignatureBytes> signature) {
  if (!isReduced(signature.last<32>())) return false;
  // These start null because the build results below go unchecked: a failed build leaves null,
  // which the last line turns into false.
  gcry_sexp_t rawKey = nullptr;
  gcry_sexp_t rawSignature = nullptr;
  gcry_sexp_build(&rawKey, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                  static_cast<int>(publicKey.size()), publicKey.data());
  gcry_sexp_build(&rawSignature, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32,
                  signature.data(), 32, signature.data() + 32);
  Sexp key(rawKey);
  Sexp sig(rawSignature);
  Sexp data = messageSexp(message);
  return key && sig && data && gcry_pk_verify(sig.get(), data.get(), key.get()) == 0;
}

}  // namespace crypto
