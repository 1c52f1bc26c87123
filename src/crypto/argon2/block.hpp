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

// The compression G as used when filling memory: next = G(prev, ref), or
// next ^= G(prev, ref) when withXor (the passes after the first, version 0x13).
// `work` is scratch for the function; it holds secret-derived data afterwards.
// ref and next may be the same block.
using FillBlockFn = void (*)(const Block& prev, const Block& ref, Block& next, bool withXor,
                             Block& work);

void FillBlockPortable(const Block& prev, const Block& ref, Block& next, bool withXor, Block& work);
void FillBlockAvx2(const Block& prev, const Block& ref, Block& next, bool withXor, Block& work);
void FillBlockAvx512(const Block& prev, const Block& ref, Block& next, bool withXor, Block& work);

}  // namespace crypto::argon2
