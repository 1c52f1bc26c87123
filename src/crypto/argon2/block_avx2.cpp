// The block function on 256-bit AVX2 vectors: four words per register. This file alone
// is compiled with -mavx2 and runs only where FastestBlockImpl() found AVX2.
// Twin of block_avx512.cpp on purpose: the same rounds at another width, under other flags.
#include <immintrin.h>

#include "crypto/argon2/block.hpp"
#include "crypto/argon2/reference.hpp"

namespace crypto::argon2 {
namespace {

using V = __m256i;

inline V load(const std::uint64_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
inline void store(std::uint64_t* p, V x) { _mm256_store_si256(reinterpret_cast<V*>(p), x); }

inline V rotr32(V x) { return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)); }
// Rotations by whole bytes are byte shuffles within each word.
inline V rotr24(V x) {
  const V bytes = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10));
  return _mm256_shuffle_epi8(x, bytes);
}
inline V rotr16(V x) {
  const V bytes = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9));
  return _mm256_shuffle_epi8(x, bytes);
}
inline V rotr63(V x) { return _mm256_xor_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x)); }

// BlaMka: a + b + 2 * lo32(a) * lo32(b), per word.
inline V blamka(V a, V b) {
  const V product = _mm256_mul_epu32(a, b);
  return _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(product, product));
}

// The quarter round GB on four words at a time.
inline void quarter(V& a, V& b, V& c, V& d) {
  a = blamka(a, b);
  d = rotr32(_mm256_xor_si256(d, a));
  c = blamka(c, d);
  b = rotr24(_mm256_xor_si256(b, c));
  a = blamka(a, b);
  d = rotr16(_mm256_xor_si256(d, a));
  c = blamka(c, d);
  b = rotr63(_mm256_xor_si256(b, c));
}

// P on one row: a..d hold words 0-3, 4-7, 8-11, 12-15. The diagonal step rotates
// b, c, d by one, two and three words so the diagonals line up.
inline void rowRound(V& a, V& b, V& c, V& d) {
  quarter(a, b, c, d);
  b = _mm256_permute4x64_epi64(b, _MM_SHUFFLE(0, 3, 2, 1));
  c = _mm256_permute4x64_epi64(c, _MM_SHUFFLE(1, 0, 3, 2));
  d = _mm256_permute4x64_epi64(d, _MM_SHUFFLE(2, 1, 0, 3));
  quarter(a, b, c, d);
  b = _mm256_permute4x64_epi64(b, _MM_SHUFFLE(2, 1, 0, 3));
  c = _mm256_permute4x64_epi64(c, _MM_SHUFFLE(1, 0, 3, 2));
  d = _mm256_permute4x64_epi64(d, _MM_SHUFFLE(0, 3, 2, 1));
}

// P on two columns at once: x[a] holds the word pair (v2a, v2a+1) of one column in its
// low half and of the next column in its high half. Pairs of registers are re-cut with
// alignr so the diagonals line up.
inline void columnRound(V (&x)[8]) {
  quarter(x[0], x[2], x[4], x[6]);
  quarter(x[1], x[3], x[5], x[7]);
  V b1 = _mm256_alignr_epi8(x[3], x[2], 8);  // (v5, v6)
  V b2 = _mm256_alignr_epi8(x[2], x[3], 8);  // (v7, v4)
  V d1 = _mm256_alignr_epi8(x[6], x[7], 8);  // (v15, v12)
  V d2 = _mm256_alignr_epi8(x[7], x[6], 8);  // (v13, v14)
  quarter(x[0], b1, x[5], d1);
  quarter(x[1], b2, x[4], d2);
  x[2] = _mm256_alignr_epi8(b1, b2, 8);
  x[3] = _mm256_alignr_epi8(b2, b1, 8);
  x[6] = _mm256_alignr_epi8(d2, d1, 8);
  x[7] = _mm256_alignr_epi8(d1, d2, 8);
}

// The column pair that holds word 0 comes first, and the next reference block is picked
// with that word and asked for before the other three pairs are computed.
template <bool kPrefetching>
inline const Block* fillBlock(const Block& prev, const Block& ref, Block& next, bool withXor,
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
    rowRound(r[0], r[1], r[2], r[3]);
    rowRound(r[4], r[5], r[6], r[7]);
    for (int k = 0; k < 8; ++k) store(work.v + 16 * row + 4 * k, r[k]);
  }
  // Columns, two at a time; the result is xored into next, which holds R already.
  for (int pair = 0; pair < 4; ++pair) {
    V x[8];
    for (int a = 0; a < 8; ++a) x[a] = load(work.v + 16 * a + 4 * pair);
    columnRound(x);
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

void FillBlockAvx2(const Block& prev, const Block& ref, Block& next, bool withXor, Block& work) {
  fillBlock<false>(prev, ref, next, withXor, work, nullptr);
}

const Block* FillBlockAvx2Prefetching(const Block& prev, const Block& ref, Block& next,
                                      bool withXor, Block& work,
                                      const ReferenceWindow& nextWindow) {
  return fillBlock<true>(prev, ref, next, withXor, work, &nextWindow);
}

}  // namespace crypto::argon2
