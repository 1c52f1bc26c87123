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

// Told the new block's first word as soon as it is final, while the rest of the block is
// still being computed: the next reference block's index comes from that word, so its
// fetch from memory can start early and overlap the rest.
struct FirstWordHook {
  void (*call)(const void* context, std::uint64_t firstWord);
  const void* context;
};

// The same block functions, each finishing the column round that holds the first word
// before the others and calling `hook` with it then.
using FillBlockHookedFn = void (*)(const Block& prev, const Block& ref, Block& next,
                                   bool withXor, Block& work, const FirstWordHook& hook);

void FillBlockPortableHooked(const Block& prev, const Block& ref, Block& next, bool withXor,
                             Block& work, const FirstWordHook& hook);
void FillBlockAvx2Hooked(const Block& prev, const Block& ref, Block& next, bool withXor,
                         Block& work, const FirstWordHook& hook);
void FillBlockAvx512Hooked(const Block& prev, const Block& ref, Block& next, bool withXor,
                           Block& work, const FirstWordHook& hook);

}  // namespace crypto::argon2
