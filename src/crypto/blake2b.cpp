#include "crypto/blake2b.hpp"

#include <gcrypt.h>

namespace crypto {

std::array<std::uint8_t, 32> Blake2b256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> digest{};
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_256, digest.data(), data.data(), data.size());
  return digest;
}

}  // namespace crypto
