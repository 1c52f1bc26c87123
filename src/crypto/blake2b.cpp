/*
 * Hashes a byte span in one libsodium call, taking the output length, 32, from the digest array.
 */
#include "crypto/blake2b.hpp"

#include <sodium.h>

namespace crypto {

std::array<std::uint8_t, 32> Blake2b256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> digest{};
  crypto_generichash_blake2b(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  return digest;
}

}  // namespace crypto
