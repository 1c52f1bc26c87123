// Random bytes for new wallets, salts, nonces and challenge identifiers.
#pragma once

#include <cstdint>
#include <span>

namespace crypto {

// Random bytes from the operating system (libsodium: getrandom, or RtlGenRandom on Windows).
void RandomBytes(std::span<std::uint8_t> out);

}  // namespace crypto
