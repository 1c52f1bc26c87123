// The block function in plain 64-bit arithmetic: the reference for the vector versions
// and the path for processors without them.
#include <cstring>

#include "crypto/argon2/block.hpp"
#include "crypto/argon2/block_rounds.hpp"
#include "crypto/argon2/reference.hpp"

namespace crypto::argon2 {
namespace {

struct Words {
  using V = std::uint64_t;
  static V Add(V a, V b) { return a + b; }
  static V Xor(V a, V b) { return a ^ b; }
  static V MulLow32(V a, V b) {
    constexpr V kLow = 0xFFFFFFFFu;
    return (a & kLow) * (b & kLow);
  }
  template <int n>
  static V Rotr(V x) {
    return (x >> n) | (x << (64 - n));
  }
};
using P = Rounds<Words>;

// P on 16 words: four quarter rounds down the columns of the 4x4 matrix v0..v15, then
// four along its diagonals.
inline void permute(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3,
                    std::uint64_t& v4, std::uint64_t& v5, std::uint64_t& v6, std::uint64_t& v7,
                    std::uint64_t& v8, std::uint64_t& v9, std::uint64_t& v10, std::uint64_t& v11,
                    std::uint64_t& v12, std::uint64_t& v13, std::uint64_t& v14,
                    std::uint64_t& v15) {
  P::quarter(v0, v4, v8, v12);
  P::quarter(v1, v5, v9, v13);
  P::quarter(v2, v6, v10, v14);
  P::quarter(v3, v7, v11, v15);
  P::quarter(v0, v5, v10, v15);
  P::quarter(v1, v6, v11, v12);
  P::quarter(v2, v7, v8, v13);
  P::quarter(v3, v4, v9, v14);
}

// The column that holds word 0 comes first, and the next reference block is picked with
// that word and asked for before the other seven are computed.
template <bool kPrefetching>
const Block* fillBlock(const Block& prev, const Block& ref, Block& next, bool withXor, Block& work,
                       const ReferenceWindow* nextWindow) {
  const Block* asked = nullptr;
  // R = X ^ Y; next = P(R) ^ R, or next ^= P(R) ^ R.
  for (std::size_t i = 0; i < kBlockWords; ++i) work.v[i] = prev.v[i] ^ ref.v[i];
  if (withXor) {
    for (std::size_t i = 0; i < kBlockWords; ++i) next.v[i] ^= work.v[i];
  } else {
    std::memcpy(next.v, work.v, sizeof(work.v));
  }
  std::uint64_t* w = work.v;
  // Rows: the 8 runs of 16 consecutive words.
  for (int i = 0; i < 128; i += 16) {
    permute(w[i], w[i + 1], w[i + 2], w[i + 3], w[i + 4], w[i + 5], w[i + 6], w[i + 7], w[i + 8],
            w[i + 9], w[i + 10], w[i + 11], w[i + 12], w[i + 13], w[i + 14], w[i + 15]);
  }
  // Columns: the word pairs 2c, 2c + 1 of every row.
  for (int i = 0; i < 16; i += 2) {
    permute(w[i], w[i + 1], w[i + 16], w[i + 17], w[i + 32], w[i + 33], w[i + 48], w[i + 49],
            w[i + 64], w[i + 65], w[i + 80], w[i + 81], w[i + 96], w[i + 97], w[i + 112],
            w[i + 113]);
    if constexpr (kPrefetching) {
      if (i == 0) {
        asked = &PickReference(*nextWindow, next.v[0] ^ w[0]);
        PrefetchBlock(*asked);
      }
    }
  }
  for (std::size_t i = 0; i < kBlockWords; ++i) next.v[i] ^= work.v[i];
  return asked;
}

}  // namespace

BlockFunctions PortableBlockFunctions() { return {fillBlock<false>, fillBlock<true>}; }

}  // namespace crypto::argon2
