// The 1 KiB Argon2 block and the block functions that fill memory with it. The vector
// versions live in files compiled for their instruction sets; this header stays free of
// inline code so nothing built for those sets leaks into the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto::argon2 {

inline constexpr std::size_t kBlockBytes = 1024;
inline constexpr std::size_t kBlockWords = kBlockBytes / 8;

struct alignas(64) Block {
  std::uint64_t v[kBlockWords];
};
static_assert(sizeof(Block) == kBlockBytes);

// The blocks one position of a segment may read: its pseudo-random value picks one of them
// (PickReference in reference.hpp).
struct ReferenceWindow {
  const Block* memory = nullptr;  // the first block of lane 0
  std::uint32_t laneLength = 0;
  std::uint32_t lanes = 1;      // the lanes J2 picks from; 1: always the position's own
  std::uint32_t lane = 0;       // the position's own lane
  std::uint32_t ownArea = 0;    // how many blocks it may read in its own lane
  std::uint32_t otherArea = 0;  // and in any other lane
  std::uint32_t start = 0;      // where those blocks begin within a lane
};

// The compression G as used when filling memory: next = G(prev, ref), or
// next ^= G(prev, ref) when withXor (the passes after the first, version 0x13).
// `work` is scratch for the function; it holds secret-derived data afterwards.
// ref and next may be the same block.
using FillBlockFn = const Block* (*)(const Block& prev, const Block& ref, Block& next,
                                     bool withXor, Block& work,
                                     const ReferenceWindow* nextWindow);

// One implementation's two forms of the block function. The plain one takes and returns null
// for nextWindow. The prefetching one, for a data-dependent position, computes the rounds the
// new block's first word needs before the others, picks with that word the next position's
// reference block in *nextWindow, and asks for it from memory, so that its fetch overlaps the
// rest of the block; it returns the block it asked for.
struct BlockFunctions {
  FillBlockFn fill;
  FillBlockFn prefetching;
};

BlockFunctions PortableBlockFunctions();
BlockFunctions Avx2BlockFunctions();
BlockFunctions Avx512BlockFunctions();

}  // namespace crypto::argon2
