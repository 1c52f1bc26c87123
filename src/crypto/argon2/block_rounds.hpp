// The rounds of the block function, written once over the operations of one register type.
// Each block file instantiates them with operations of its own, in code compiled for its
// instruction set; being templates on those types, nothing here is compiled for another.
//
// Ops gives the type V of a register of 64-bit words and, per word:
//   Add(a, b), Xor(a, b), MulLow32(a, b) (the product of the low halves), Rotr<n>(x);
// for the vector forms, per group of four words, RotateWords<n>(x) (word i takes word i + n);
// and for the column rounds, per 128-bit lane, AlignPairs(hi, lo) (lo's high word, then hi's
// low word), and for the packed one SwapHalves(x) (x's two 256-bit halves swapped).
//
// The quarter round, the row round and the packed column round also come in two parts, a head
// up to the last update of their first register and a tail with the rest: a block function
// that needs the new block's first word early runs every head before any tail.
#pragma once

namespace crypto::argon2 {

// The shuffle immediate (as _MM_SHUFFLE makes it) by which word i of four takes word i + n.
template <int n>
inline constexpr int kTurnFourWords =
    n | ((n + 1) & 3) << 2 | ((n + 2) & 3) << 4 | ((n + 3) & 3) << 6;

template <class Ops>
struct Rounds {
  using V = typename Ops::V;

  // BlaMka: a + b + 2 * lo32(a) * lo32(b), per word.
  static V blamka(V a, V b) {
    const V product = Ops::MulLow32(a, b);
    return Ops::Add(Ops::Add(a, b), Ops::Add(product, product));
  }

  // The quarter round GB.
  static void quarterHead(V& a, V& b, V& c, V& d) {
    a = blamka(a, b);
    d = Ops::template Rotr<32>(Ops::Xor(d, a));
    c = blamka(c, d);
    b = Ops::template Rotr<24>(Ops::Xor(b, c));
    a = blamka(a, b);
  }
  static void quarterTail(V& a, V& b, V& c, V& d) {
    d = Ops::template Rotr<16>(Ops::Xor(d, a));
    c = blamka(c, d);
    b = Ops::template Rotr<63>(Ops::Xor(b, c));
  }
  static void quarter(V& a, V& b, V& c, V& d) {
    quarterHead(a, b, c, d);
    quarterTail(a, b, c, d);
  }

  // P on rows held as a..d = words 0-3, 4-7, 8-11, 12-15 of each group of four: the column
  // step, then the diagonal step, for which b, c, d turn by one, two and three words and back.
  static void rowRoundHead(V& a, V& b, V& c, V& d) {
    quarter(a, b, c, d);
    b = Ops::template RotateWords<1>(b);
    c = Ops::template RotateWords<2>(c);
    d = Ops::template RotateWords<3>(d);
    quarterHead(a, b, c, d);
  }
  static void rowRoundTail(V& a, V& b, V& c, V& d) {
    quarterTail(a, b, c, d);
    b = Ops::template RotateWords<3>(b);
    c = Ops::template RotateWords<2>(c);
    d = Ops::template RotateWords<1>(d);
  }
  static void rowRound(V& a, V& b, V& c, V& d) {
    rowRoundHead(a, b, c, d);
    rowRoundTail(a, b, c, d);
  }

  // P on the columns of a 512-bit layout that keeps the row rounds' registers: x[p] holds
  // rows 2p and 2p + 1, one per 256-bit half, each as the word pairs of the same two columns.
  // One quarter round then takes the column step of both halves of the columns (rows 0, 2,
  // 4, 6 and rows 1, 3, 5, 7); for the diagonal step, b, c, d are re-cut across the halves
  // and, between head and tail, x1..x3 hold them.
  static void columnRoundPackedHead(V& x0, V& x1, V& x2, V& x3) {
    quarter(x0, x1, x2, x3);
    x1 = Ops::AlignPairs(Ops::SwapHalves(x1), x1);
    x2 = Ops::SwapHalves(x2);
    x3 = Ops::AlignPairs(x3, Ops::SwapHalves(x3));
    quarterHead(x0, x1, x2, x3);
  }
  static void columnRoundPackedTail(V& x0, V& x1, V& x2, V& x3) {
    quarterTail(x0, x1, x2, x3);
    x1 = Ops::AlignPairs(x1, Ops::SwapHalves(x1));
    x2 = Ops::SwapHalves(x2);
    x3 = Ops::AlignPairs(Ops::SwapHalves(x3), x3);
  }
  static void columnRoundPacked(V& x0, V& x1, V& x2, V& x3) {
    columnRoundPackedHead(x0, x1, x2, x3);
    columnRoundPackedTail(x0, x1, x2, x3);
  }

  // P on columns held as word pairs: each 128-bit lane of x[a] holds (v2a, v2a+1) of one
  // column. Pairs of registers are re-cut so the diagonals line up.
  static void columnRound(V& x0, V& x1, V& x2, V& x3, V& x4, V& x5, V& x6, V& x7) {
    quarter(x0, x2, x4, x6);
    quarter(x1, x3, x5, x7);
    V b1 = Ops::AlignPairs(x3, x2);  // (v5, v6)
    V b2 = Ops::AlignPairs(x2, x3);  // (v7, v4)
    V d1 = Ops::AlignPairs(x6, x7);  // (v15, v12)
    V d2 = Ops::AlignPairs(x7, x6);  // (v13, v14)
    quarter(x0, b1, x5, d1);
    quarter(x1, b2, x4, d2);
    x2 = Ops::AlignPairs(b1, b2);
    x3 = Ops::AlignPairs(b2, b1);
    x6 = Ops::AlignPairs(d2, d1);
    x7 = Ops::AlignPairs(d1, d2);
  }
};

}  // namespace crypto::argon2
