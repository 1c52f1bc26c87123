// Random bytes for new wallets, salts, nonces and challenge identifiers.
#pragma once

#include <cstdint>
#include <span>

namespace crypto {

// Random bytes from the operating system (libsodium: getrandom, or RtlGenRandom on Windows).
void RandomBytes(std::span<std::uint8_t> out);

// Random bytes that become a secret (a new wallet's seed): as RandomBytes, and no copy of
// them stays behind in the system library that made them.
void RandomSecretBytes(std::span<std::uint8_t> out);

}  // namespace crypto
