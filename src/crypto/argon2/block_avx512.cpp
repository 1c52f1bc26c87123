// The block function on 512-bit AVX-512 vectors (F and BW): the whole block fits in 16
// registers. This file alone is compiled for AVX-512 and runs only where
// FastestBlockImpl() found it.
// GCC 12's AVX-512 headers seed "undefined" registers with themselves, which its own
// uninitialised-use warnings report at every use; the headers are not ours to fix.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "crypto/argon2/block.hpp"
#include "crypto/argon2/block_rounds.hpp"
#include "crypto/argon2/reference.hpp"

namespace crypto::argon2 {
namespace {

struct Avx512 {
  using V = __m512i;
  static V Add(V a, V b) { return _mm512_add_epi64(a, b); }
  static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
  static V MulLow32(V a, V b) { return _mm512_mul_epu32(a, b); }
  template <int n>
  static V Rotr(V x) {
    return _mm512_ror_epi64(x, n);
  }
  template <int n>
  static V RotateWords(V x) {
    return _mm512_permutex_epi64(x, kTurnFourWords<n>);
  }
  static V AlignPairs(V hi, V lo) { return _mm512_alignr_epi8(hi, lo, 8); }
};
using P = Rounds<Avx512>;
using V = Avx512::V;

inline V load(const std::uint64_t* p) { return _mm512_load_si512(p); }
inline void store(std::uint64_t* p, V x) { _mm512_store_si512(p, x); }

// P on two rows: row i is z0 = words 0-7 and z1 = words 8-15, row j likewise z2, z3.
// Words 0-3, 4-7, 8-11, 12-15 of both rows are gathered into a, b, c, d (row i in the
// low halves), and put back.
inline void rowPairRound(V& z0, V& z1, V& z2, V& z3) {
  V a = _mm512_shuffle_i64x2(z0, z2, _MM_SHUFFLE(1, 0, 1, 0));
  V b = _mm512_shuffle_i64x2(z0, z2, _MM_SHUFFLE(3, 2, 3, 2));
  V c = _mm512_shuffle_i64x2(z1, z3, _MM_SHUFFLE(1, 0, 1, 0));
  V d = _mm512_shuffle_i64x2(z1, z3, _MM_SHUFFLE(3, 2, 3, 2));
  P::rowRound(a, b, c, d);
  z0 = _mm512_shuffle_i64x2(a, b, _MM_SHUFFLE(1, 0, 1, 0));
  z2 = _mm512_shuffle_i64x2(a, b, _MM_SHUFFLE(3, 2, 3, 2));
  z1 = _mm512_shuffle_i64x2(c, d, _MM_SHUFFLE(1, 0, 1, 0));
  z3 = _mm512_shuffle_i64x2(c, d, _MM_SHUFFLE(3, 2, 3, 2));
}

// Columns 0-3 come first: word 0 is in the first of them, and the next reference block is
// picked with it and asked for before columns 4-7 are computed. Nothing is stored before
// then: every instruction between this reference block's arrival and that request delays
// the next one, so R = prev ^ ref is taken again from the two blocks (in cache by then) for
// the final xor.
template <bool kPrefetching>
const Block* fillBlock(const Block& prev, const Block& ref, Block& next, bool withXor, Block&,
                       const ReferenceWindow* nextWindow) {
  constexpr int kXor3 = 0x96;  // ternary logic: a ^ b ^ c
  // z[k] holds words 8k..8k+7.
  V z[16];
  for (int k = 0; k < 16; ++k) z[k] = _mm512_xor_si512(load(prev.v + 8 * k), load(ref.v + 8 * k));
  rowPairRound(z[0], z[1], z[2], z[3]);
  rowPairRound(z[4], z[5], z[6], z[7]);
  rowPairRound(z[8], z[9], z[10], z[11]);
  rowPairRound(z[12], z[13], z[14], z[15]);
  // Column c's pair a sits in 128-bit lane c % 4 of z[2a + c / 4].
  P::columnRound(z[0], z[2], z[4], z[6], z[8], z[10], z[12], z[14]);
  const Block* asked = nullptr;
  if constexpr (kPrefetching) {
    auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(z[0])));
    first ^= prev.v[0] ^ ref.v[0];
    if (withXor) first ^= next.v[0];
    asked = &PickReference(*nextWindow, first);
    PrefetchBlock(*asked);
  }
  P::columnRound(z[1], z[3], z[5], z[7], z[9], z[11], z[13], z[15]);
  // next = R ^ P(R), xored with its old content on later passes. Each word of ref is read
  // before the same word of next is written: they may be the same block.
  for (int k = 0; k < 16; ++k) {
    V out = _mm512_ternarylogic_epi64(z[k], load(prev.v + 8 * k), load(ref.v + 8 * k), kXor3);
    if (withXor) out = _mm512_xor_si512(out, load(next.v + 8 * k));
    store(next.v + 8 * k, out);
  }
  return asked;
}

}  // namespace

BlockFunctions Avx512BlockFunctions() { return {fillBlock<false>, fillBlock<true>}; }

}  // namespace crypto::argon2
