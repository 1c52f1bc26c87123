// BLAKE2b over a list of byte pieces and H', its variable-length form in Argon2, both on
// libgcrypt's BLAKE2b. libgcrypt offers 20-, 32-, 48- and 64-byte digests only, and the
// digest length is part of BLAKE2b's parameter block (a shorter digest is no prefix of a
// longer one), so H' reaches the lengths whose final digest is one of those.
#include <gcrypt.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/secret_memory.hpp"
#include "crypto/argon2/internal.hpp"

namespace crypto::argon2 {
namespace {

constexpr std::size_t kLongStepBytes = 32;  // bytes H' keeps from each full digest

int blake2bAlgorithm(std::size_t digestBytes) {
  switch (digestBytes) {
    case 20:
      return GCRY_MD_BLAKE2B_160;
    case 32:
      return GCRY_MD_BLAKE2B_256;
    case 48:
      return GCRY_MD_BLAKE2B_384;
    case 64:
      return GCRY_MD_BLAKE2B_512;
    default:
      return 0;
  }
}

base::Result<void> hash(std::span<std::uint8_t> out, std::span<const std::uint8_t> head,
                        std::initializer_list<std::span<const std::uint8_t>> pieces) {
  const int algorithm = blake2bAlgorithm(out.size());
  gcry_md_hd_t hd = nullptr;
  if (algorithm == 0 || gcry_md_open(&hd, algorithm, GCRY_MD_FLAG_SECURE) != 0) {
    return base::Fail("argon2id: BLAKE2b-" + std::to_string(out.size() * 8) + " is not available");
  }
  if (!head.empty()) gcry_md_write(hd, head.data(), head.size());
  for (const auto& piece : pieces) {
    if (!piece.empty()) gcry_md_write(hd, piece.data(), piece.size());
  }
  std::memcpy(out.data(), gcry_md_read(hd, 0), out.size());
  gcry_md_close(hd);  // wipes the hash state
  return {};
}

}  // namespace

bool TagLengthSupported(std::size_t bytes) {
  if (bytes <= kBlake2bBytes) return blake2bAlgorithm(bytes) != 0;
  // Past 64 bytes the final digest is 33..64 bytes: 48 or 64 exactly when bytes % 16 == 0.
  return bytes % 16 == 0 && bytes <= UINT32_MAX;
}

base::Result<void> Blake2b(std::span<std::uint8_t> out,
                           std::initializer_list<std::span<const std::uint8_t>> pieces) {
  return hash(out, {}, pieces);
}

base::Result<void> Blake2bLong(std::span<std::uint8_t> out,
                               std::initializer_list<std::span<const std::uint8_t>> pieces) {
  if (!TagLengthSupported(out.size())) {
    return base::Fail("argon2id: an output of " + std::to_string(out.size()) +
                      " bytes is not supported");
  }
  std::uint8_t length[4];
  StoreLe32(length, static_cast<std::uint32_t>(out.size()));
  if (out.size() <= kBlake2bBytes) return hash(out, length, pieces);

  // V1 = H^64(LE32(T) || X), V(i+1) = H^64(Vi), the last one H^(T-32r)(Vr) with
  // r = ceil(T/32) - 2; the output is the first 32 bytes of V1..Vr, then all of V(r+1).
  std::uint8_t v[kBlake2bBytes];
  auto status = hash(v, length, pieces);
  const std::size_t r = (out.size() + kLongStepBytes - 1) / kLongStepBytes - 2;
  std::size_t written = 0;
  for (std::size_t i = 1; status && i <= r; ++i) {
    std::memcpy(out.data() + written, v, kLongStepBytes);
    written += kLongStepBytes;
    if (i < r) {
      std::uint8_t next[kBlake2bBytes];
      status = hash(next, {}, {std::span<const std::uint8_t>(v)});
      std::memcpy(v, next, sizeof(v));
      base::Wipe(next, sizeof(next));
    } else {
      status = hash(out.subspan(written), {}, {std::span<const std::uint8_t>(v)});
    }
  }
  base::Wipe(v, sizeof(v));
  return status;
}

}  // namespace crypto::argon2
