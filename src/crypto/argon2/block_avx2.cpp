// The block function on 256-bit AVX2 vectors: four words per register. This file alone
// is compiled with -mavx2 and runs only where FastestBlockImpl() found AVX2.
#include <immintrin.h>

#include "crypto/argon2/block.hpp"
#include "crypto/argon2/block_rounds.hpp"
#include "crypto/argon2/reference.hpp"

namespace crypto::argon2 {
namespace {

struct Avx2 {
  using V = __m256i;
  static V Add(V a, V b) { return _mm256_add_epi64(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V MulLow32(V a, V b) { return _mm256_mul_epu32(a, b); }
  // AVX2 rotates no words: by 32 bits it swaps halves, by whole bytes it shuffles bytes.
  template <int n>
  static V Rotr(V x) {
    if constexpr (n == 32) {
      return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
    } else if constexpr (n == 24) {
      return _mm256_shuffle_epi8(x, _mm256_broadcastsi128_si256(_mm_setr_epi8(
                                        3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10)));
    } else if constexpr (n == 16) {
      return _mm256_shuffle_epi8(x, _mm256_broadcastsi128_si256(_mm_setr_epi8(
                                        2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9)));
    } else {
      static_assert(n == 63);
      return _mm256_xor_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x));
    }
  }
  template <int n>
  static V RotateWords(V x) {
    return _mm256_permute4x64_epi64(x, kTurnFourWords<n>);
  }
  static V AlignPairs(V hi, V lo) { return _mm256_alignr_epi8(hi, lo, 8); }
};
using P = Rounds<Avx2>;
using V = Avx2::V;

inline V load(const std::uint64_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
inline void store(std::uint64_t* p, V x) { _mm256_store_si256(reinterpret_cast<V*>(p), x); }

// The column pair that holds word 0 comes first, and the next reference block is picked
// with that word and asked for before the other three pairs are computed.
template <bool kPrefetching>
const Block* fillBlock(const Block& prev, const Block& ref, Block& next, bool withXor,
                       Block& work, const ReferenceWindow* nextWindow) {
  const Block* asked = nullptr;
  // Rows, two at a time: R = prev ^ ref goes into next (xored with its old content on
  // later passes) and P of each row into work.
  for (int row = 0; row < 8; row += 2) {
    V r[8];
    for (int k = 0; k < 8; ++k) {
      const std::size_t at = 16 * row + 4 * k;
      r[k] = _mm256_xor_si256(load(prev.v + at), load(ref.v + at));
    }
    for (int k = 0; k < 8; ++k) {
      const std::size_t at = 16 * row + 4 * k;
      store(next.v + at, withXor ? _mm256_xor_si256(load(next.v + at), r[k]) : r[k]);
    }
    P::rowRound(r[0], r[1], r[2], r[3]);
    P::rowRound(r[4], r[5], r[6], r[7]);
    for (int k = 0; k < 8; ++k) store(work.v + 16 * row + 4 * k, r[k]);
  }
  // Columns, two at a time: x[a] holds the word pair of one column in its low half and of
  // the next column in its high half. The result is xored into next, which holds R already.
  for (int pair = 0; pair < 4; ++pair) {
    V x[8];
    for (int a = 0; a < 8; ++a) x[a] = load(work.v + 16 * a + 4 * pair);
    P::columnRound(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    for (int a = 0; a < 8; ++a) {
      const std::size_t at = 16 * a + 4 * pair;
      x[a] = _mm256_xor_si256(load(next.v + at), x[a]);
      store(next.v + at, x[a]);
    }
    if constexpr (kPrefetching) {
      if (pair == 0) {
        asked = &PickReference(
            *nextWindow,
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(x[0]))));
        PrefetchBlock(*asked);
      }
    }
  }
  return asked;
}

}  // namespace

BlockFunctions Avx2BlockFunctions() { return {fillBlock<false>, fillBlock<true>}; }

}  // namespace crypto::argon2
