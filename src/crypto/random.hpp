// Random bytes for new wallets and challenge identifiers.
#pragma once

#include <cstdint>
#include <span>

namespace crypto {

// Strong random bytes (libgcrypt's GCRY_STRONG_RANDOM).
void RandomBytes(std::span<std::uint8_t> out);

}  // namespace crypto
