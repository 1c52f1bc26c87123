// Overwrites the stack just below the caller, where the library calls it made kept their
// frames.
#pragma once

#include <cstddef>

#include "base/secret_memory.hpp"

namespace crypto {

// Four times what the deepest libsodium call made here uses (Ed25519 signing: about 2 KiB,
// measured by the scrub test); every page of it costs a first touch on each run.
inline constexpr std::size_t kScrubbedStackBytes = 8 * 1024;

// libsodium 1.0.18 wipes its named secrets but leaves some intermediate values in its stack
// frames: BLAKE2b's final digest block (an Argon2id tag, and so the wallet's AES key) and
// Ed25519's per-signature nonce digits. Called right after such a call, from the same frame,
// this zeroes the region those frames occupied.
[[gnu::noinline]] inline void ScrubStack() {
  unsigned char area[kScrubbedStackBytes];
  base::Wipe(area, sizeof area);
}

}  // namespace crypto
