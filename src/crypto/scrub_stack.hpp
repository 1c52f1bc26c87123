// Overwrites the stack just below the caller, where the library calls it made kept their
// frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/secret_memory.hpp"

namespace crypto {

// Four times what the deepest libsodium call made here uses (Ed25519 signing: about 2 KiB,
// measured by the scrub test); every page of it costs a first touch on each run.
inline constexpr std::size_t kScrubbedStackBytes = 8 * 1024;

namespace internal {

[[gnu::noinline]] inline void WipeStackBelow() {
  unsigned char area[kScrubbedStackBytes];
  base::Wipe(area, sizeof area);
}

}  // namespace internal

// libsodium 1.0.18 wipes its named secrets but leaves some intermediate values in its stack
// frames: BLAKE2b's final digest block (an Argon2id tag, and so the wallet's AES key) and
// Ed25519's per-signature nonce digits. Called right after such a call, from the same frame,
// this zeroes the region those frames occupied.
[[gnu::always_inline]] inline void ScrubStack() {
  // Most of the area lies deeper than any call went, on pages not mapped yet: they are
  // mapped with one call first, since the wipe's frame would take a page fault on each.
  unsigned char here;
  const std::size_t depth = kScrubbedStackBytes + base::PageBytes();
  const auto top = reinterpret_cast<std::uintptr_t>(&here);
  base::MapPagesNow(reinterpret_cast<void*>(top - depth), depth);
  internal::WipeStackBelow();
}

}  // namespace crypto
