// Which block a position reads, from its pseudo-random value, in functions internal to each
// file that includes them: the block functions pick the next
// position's reference block inline, as soon as the new block's first word is known, and
// ask for it from memory while the rest of the block is computed. (A call to a function
// elsewhere at that point would put every live vector register on the stack and back.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/argon2/block.hpp"

namespace crypto::argon2 {

// The reference block for pseudo-random value J1 | J2 << 32: J2 picks the lane, J1 a block
// among those the window holds there, the recent ones more likely.
static inline const Block& PickReference(const ReferenceWindow& window,
                                         std::uint64_t pseudoRandom) {
  const std::uint32_t lane =
      window.lanes == 1 ? window.lane : static_cast<std::uint32_t>((pseudoRandom >> 32) % window.lanes);
  const std::uint64_t area = lane == window.lane ? window.ownArea : window.otherArea;
  const std::uint64_t j1 = static_cast<std::uint32_t>(pseudoRandom);
  const std::uint64_t x = (j1 * j1) >> 32;
  const std::uint64_t y = (area * x) >> 32;
  // start and the offset are each below laneLength, so one subtraction takes the sum modulo
  // laneLength; a division here would sit between one block and the next one's fetch.
  const auto picked = static_cast<std::uint32_t>(window.start + (area - 1 - y));
  const std::uint32_t index = picked >= window.laneLength ? picked - window.laneLength : picked;
  return window.memory[std::size_t{lane} * window.laneLength + index];
}

// Asks for a block's cache lines ahead of its use.
static inline void PrefetchBlock(const Block& block) {
  constexpr std::size_t kCacheLine = 64;
  const auto* bytes = reinterpret_cast<const char*>(block.v);
  for (std::size_t offset = 0; offset < kBlockBytes; offset += kCacheLine) {
    __builtin_prefetch(bytes + offset);
  }
}

}  // namespace crypto::argon2
