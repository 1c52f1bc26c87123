#include "crypto/random.hpp"

#include <gcrypt.h>

namespace crypto {

void RandomBytes(std::span<std::uint8_t> out) {
  gcry_randomize(out.data(), out.size(), GCRY_STRONG_RANDOM);
}

}  // namespace crypto
