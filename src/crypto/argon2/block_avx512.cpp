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
  static V SwapHalves(V x) { return _mm512_shuffle_i64x2(x, x, _MM_SHUFFLE(1, 0, 3, 2)); }
};
using P = Rounds<Avx512>;
using V = Avx512::V;

inline V load(const std::uint64_t* p) { return _mm512_load_si512(p); }
inline void store(std::uint64_t* p, V x) { _mm512_store_si512(p, x); }

// The low 256-bit halves of a and b, then their high halves.
inline V lowHalves(V a, V b) { return _mm512_shuffle_i64x2(a, b, _MM_SHUFFLE(1, 0, 1, 0)); }
inline V highHalves(V a, V b) { return _mm512_shuffle_i64x2(a, b, _MM_SHUFFLE(3, 2, 3, 2)); }

// Lines 4p..4p+3 in z (row 2p's words 0-7 and 8-15, then row 2p + 1's) to r[k], words
// 4k..4k+3 of both rows, one per 256-bit half; and back.
inline void gatherRows(const V z[4], V r[4]) {
  r[0] = lowHalves(z[0], z[2]);
  r[1] = highHalves(z[0], z[2]);
  r[2] = lowHalves(z[1], z[3]);
  r[3] = highHalves(z[1], z[3]);
}
inline void scatterRows(const V r[4], V z[4]) {
  z[0] = lowHalves(r[0], r[1]);
  z[1] = lowHalves(r[2], r[3]);
  z[2] = highHalves(r[0], r[1]);
  z[3] = highHalves(r[2], r[3]);
}

// The rows stay in the registers their rounds used: r[p][k] holds words 4k..4k+3 of rows 2p and
// 2p + 1, and column pair k of all rows is r[0][k]..r[3][k]. Word 0 needs only every row
// round's head and column pair 0's: those come first, then the next reference block is picked
// and asked for, and everything else is computed while it loads. The instructions before that
// request delay it: any that the compiler moved ahead of it would be paid once per block.
template <bool kPrefetching>
const Block* fillBlock(const Block& prev, const Block& ref, Block& next, bool withXor, Block&,
                       const ReferenceWindow* nextWindow) {
  constexpr int kXor3 = 0x96;  // ternary logic: a ^ b ^ c
  V r[4][4];
  for (int p = 0; p < 4; ++p) {
    V z[4];
    for (int j = 0; j < 4; ++j) {
      z[j] = _mm512_xor_si512(load(prev.v + 32 * p + 8 * j), load(ref.v + 32 * p + 8 * j));
    }
    gatherRows(z, r[p]);
    P::rowRoundHead(r[p][0], r[p][1], r[p][2], r[p][3]);
  }
  // The row rounds' tails still read words 0-3: column pair 0 works on a copy of them.
  V q[4] = {r[0][0], r[1][0], r[2][0], r[3][0]};
  P::columnRoundPackedHead(q[0], q[1], q[2], q[3]);
  const Block* asked = nullptr;
  if constexpr (kPrefetching) {
    auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(q[0])));
    first ^= prev.v[0] ^ ref.v[0];
    if (withXor) first ^= next.v[0];
    asked = &PickReference(*nextWindow, first);
    PrefetchBlock(*asked);
    // Empty, but the registers pass through it, so no later round is moved before the request.
    for (int p = 0; p < 4; ++p) {
      asm volatile("" : "+v"(r[p][0]), "+v"(r[p][1]), "+v"(r[p][2]), "+v"(r[p][3]), "+v"(q[p]));
    }
  }
  P::columnRoundPackedTail(q[0], q[1], q[2], q[3]);
  for (int p = 0; p < 4; ++p) {
    P::rowRoundTail(r[p][0], r[p][1], r[p][2], r[p][3]);
    r[p][0] = q[p];
  }
  for (int k = 1; k < 4; ++k) P::columnRoundPacked(r[0][k], r[1][k], r[2][k], r[3][k]);
  // next = R ^ P(R), xored with its old content on later passes. Each word of ref is read
  // before the same word of next is written: they may be the same block.
  for (int p = 0; p < 4; ++p) {
    V z[4];
    scatterRows(r[p], z);
    for (int j = 0; j < 4; ++j) {
      const std::size_t at = 32 * p + 8 * j;
      V out = _mm512_ternarylogic_epi64(z[j], load(prev.v + at), load(ref.v + at), kXor3);
      if (withXor) out = _mm512_xor_si512(out, load(next.v + at));
      store(next.v + at, out);
    }
  }
  return asked;
}

}  // namespace

BlockFunctions Avx512BlockFunctions() { return {fillBlock<false>, fillBlock<true>}; }

}  // namespace crypto::argon2
