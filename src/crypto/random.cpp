/*
 * Fills the caller's span from libsodium's generator; an empty span writes nothing.
 */
#include "crypto/random.hpp"

#include <sodium.h>

namespace crypto {

void RandomBytes(std::span<std::uint8_t> out) { randombytes_buf(out.data(), out.size()); }

}  // namespace crypto
