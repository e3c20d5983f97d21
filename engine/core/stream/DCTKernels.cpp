/*
 * Provides the 8x8 inverse DCT and the YCbCr-to-RGB row conversion in a portable form, an SSE2
 * form and, under GCC-compatible compilers, an AVX2 form. The dispatchers idct, idctPairs, yccRow
 * and yccRowPair choose among them: AVX2 when the processor reports it, else SSE2 when the build
 * targets it, else the portable code. idct takes quantised coefficients in row order plus a
 * quantisation table, and dequantises and clamps them; idctPairs takes coefficients in the paired
 * order of pairPos and applies no table. Each transform runs a row pass rounded by a shift of 9
 * and clamped to maxPass, then a column pass shifted by 19, offset by 128 and clipped to bytes.
 */
#include "engine/core/stream/DCTKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__)
#include <immintrin.h>
#endif
#endif

namespace dct {

namespace {

// First-pass results are held to this bound, like the dequantised
// coefficients to maxCoef, whatever the file holds.
constexpr int maxPass = 32767;
// Symmetric bound: with m = 32767, -40000 becomes -32767, not -32768.
inline int clampTo(int v, int m) { return v < -m ? -m : (v > m ? m : v); }
// Saturates to a byte: -5 gives 0 and 300 gives 255.
inline uint8_t clip255(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One 8-point inverse DCT in 12-bit fixed point: rotations by pi/16
// (4017, 799), 3 pi/16 (3406, 2276) and 3 pi/8 (3784, 1567), and sqrt 2
// (5793). Results are 4096 x 2 x the orthonormal-scaled sum.
inline void idct8(int x0, int x1, int x2, int x3, int x4, int x5, int x6, int x7, int* o) {
  // The even part comes from x0, x4, x2 and x6, the odd part from x1, x3, x5 and x7, and outputs i
  // and 7 - i are their sum and difference. With every input within ±32767, the largest result, e0
  // + o0, stays near 1.42e9, inside a 32-bit int.
  int a = (x0 + x4) * 5793;
  int b = (x0 - x4) * 5793;
  int t0 = 2 * (x2 * 3784 + x6 * 1567);
  int t1 = 2 * (x2 * 1567 - x6 * 3784);
  int e0 = a + t0, e3 = a - t0, e1 = b + t1, e2 = b - t1;
  int o0 = 2 * (x1 * 4017 + x3 * 3406 + x5 * 2276 + x7 * 799);
  int o1 = 2 * (x1 * 3406 - x3 * 799 - x5 * 4017 - x7 * 2276);
  int o2 = 2 * (x1 * 2276 - x3 * 4017 + x5 * 799 + x7 * 3406);
  int o3 = 2 * (x1 * 799 - x3 * 2276 + x5 * 3406 - x7 * 4017);
  o[0] = e0 + o0;
  o[7] = e0 - o0;
  o[1] = e1 + o1;
  o[6] = e1 - o1;
  o[2] = e2 + o2;
  o[5] = e2 - o2;
  o[3] = e3 + o3;
  o[4] = e3 - o3;
}

}  // namespace

// tmp holds the row pass in row order, with row r at tmp[8r..8r+7]. The column pass reads column c
// as tmp[c], tmp[c+8] ... tmp[c+56] and writes one byte per output row, stride bytes apart, so the
// 8x8 block is filled column by column.
void idctScalar(const int16_t* in, const int16_t* quant, uint8_t* out, int stride) {
  int tmp[64];
  for (int r = 0; r < 8; ++r) {
    const int16_t* s = in + r * 8;
    const int16_t* q = quant + r * 8;
    int* t = tmp + r * 8;
    // Each coefficient is dequantised as s * q, an int product of two int16 values, and clamped to
    // ±maxCoef before it enters the transform.
    int x0 = clampTo(s[0] * q[0], maxCoef);
    // When all seven AC terms of the row are zero, idct8 gives x0 * 5793 in every output, so one
    // value fills the row, rounded and clamped exactly as the full path would do it.
    if (!(s[1] | s[2] | s[3] | s[4] | s[5] | s[6] | s[7])) {
      int v = clampTo((x0 * 5793 + 256) >> 9, maxPass);
      for (int i = 0; i < 8; ++i) t[i] = v;
      continue;
    }
    int o[8];
    idct8(x0, clampTo(s[1] * q[1], maxCoef), clampTo(s[2] * q[2], maxCoef), clampTo(s[3] * q[3], maxCoef),
          clampTo(s[4] * q[4], maxCoef), clampTo(s[5] * q[5], maxCoef), clampTo(s[6] * q[6], maxCoef),
          clampTo(s[7] * q[7], maxCoef), o);
    // Three fraction bits carried into the column pass.
    for (int i = 0; i < 8; ++i) t[i] = clampTo((o[i] + 256) >> 9, maxPass);
  }
  for (int c = 0; c < 8; ++c) {
    const int* t = tmp + c;
    uint8_t* d = out + c;
    // A column whose seven lower entries are zero gives t[0] * 5793 in every output of idct8.
    // Example: t[0] = 905 gives (905 * 5793 + 262144) >> 19 = 10, and 10 + 128 = 138 for all eight
    // pixels.
    if (!(t[8] | t[16] | t[24] | t[32] | t[40] | t[48] | t[56])) {
      uint8_t v = clip255(((t[0] * 5793 + (1 << 18)) >> 19) + 128);
      for (int i = 0; i < 8; ++i) d[i * stride] = v;
      continue;
    }
    int o[8];
    idct8(t[0], t[8], t[16], t[24], t[32], t[40], t[48], t[56], o);
    // Adding half of 2^19 before the shift rounds to nearest; the 128 undoes the level shift of
    // the samples before clipping to a byte.
    for (int i = 0; i < 8; ++i) d[i * stride] = clip255(((o[i] + (1 << 18)) >> 19) + 128);
  }
}

// Rebuilds row order from the paired layout through pairPos and reuses idctScalar with a table of
// ones, so the coefficients go unscaled through the same clamps and arithmetic.
void idctPairsScalar(const int16_t* pairs, uint8_t* out, int stride) {
  static const int16_t unit[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int16_t natural[64];
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) natural[r * 8 + k] = pairs[pairPos(r, k)];
  idctScalar(natural, unit, out, stride);
}

// Fills the block as a DC-only block would be filled, taking dc as already dequantised. Example:
// dc = 80 gives t = (80 * 5793 + 256) >> 9 = 905, and then 138 as in the column shortcut, so all
// 64 bytes are 138.
void idctFlat(int dc, uint8_t* out, int stride) {
  int t = clampTo((clampTo(dc, maxCoef) * 5793 + 256) >> 9, maxPass);
  uint8_t v = clip255(((t * 5793 + (1 << 18)) >> 19) + 128);
  for (int i = 0; i < 8; ++i) {
    uint8_t* d = out + i * stride;
    for (int j = 0; j < 8; ++j) d[j] = v;
  }
}

// out receives three bytes per pixel in R, G, B order. With halfChroma, pixels 2c and 2c + 1 share
// chroma sample c, so cb and cr need (width + 1) / 2 entries; otherwise they need width entries.
void yccRowScalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma, int width,
                  uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 3) {
    int c = halfChroma ? x >> 1 : x;
    int yy = y[x], b = cb[c], r = cr[c];
    out[0] = clip255(yy + crToR(r));
    out[1] = clip255(yy + chromaToG(b, r));
    out[2] = clip255(yy + cbToB(b));
  }
}

#if defined(__SSE2__)

namespace {

// The passes are written as small functions; each must be inlined where it
// is used, or its vectors go through memory.
#if defined(__GNUC__)
#define PG_VEC_INLINE inline __attribute__((always_inline))
#else
#define PG_VEC_INLINE inline
#endif

// Puts a in the even 16-bit lanes and b in the odd ones, so _mm_madd_epi16 on interleaved (x, y)
// pairs yields x * a + y * b in each 32-bit lane.
PG_VEC_INLINE __m128i c16(int a, int b) {
  return _mm_set_epi16(int16_t(b), int16_t(a), int16_t(b), int16_t(a), int16_t(b), int16_t(a), int16_t(b),
                       int16_t(a));
}

// idct8 on four lanes of 32 bits: p04, p26, p13, p57 hold the inputs in
// pairs (x0 x4, x2 x6, x1 x3, x5 x7) of 16 bits; the constants are doubled
// where idct8 doubles the sum, which gives the same 32-bit values.
PG_VEC_INLINE void idct8x4(__m128i p04, __m128i p26, __m128i p13, __m128i p57, __m128i* o) {
  // 7568, 3134, 8034, 6812, 4552 and 1598 are twice idct8's 3784, 1567, 4017, 3406, 2276 and 799.
  // Each madd takes one pair: for example, (x1, x3) . (6812, -1598) plus (x5, x7) . (-8034, -4552)
  // is idct8's o1.
  __m128i a = _mm_madd_epi16(p04, c16(5793, 5793));
  __m128i b = _mm_madd_epi16(p04, c16(5793, -5793));
  __m128i t0 = _mm_madd_epi16(p26, c16(7568, 3134));
  __m128i t1 = _mm_madd_epi16(p26, c16(3134, -7568));
  __m128i e0 = _mm_add_epi32(a, t0), e3 = _mm_sub_epi32(a, t0);
  __m128i e1 = _mm_add_epi32(b, t1), e2 = _mm_sub_epi32(b, t1);
  __m128i o0 = _mm_add_epi32(_mm_madd_epi16(p13, c16(8034, 6812)), _mm_madd_epi16(p57, c16(4552, 1598)));
  __m128i o1 = _mm_add_epi32(_mm_madd_epi16(p13, c16(6812, -1598)), _mm_madd_epi16(p57, c16(-8034, -4552)));
  __m128i o2 = _mm_add_epi32(_mm_madd_epi16(p13, c16(4552, -8034)), _mm_madd_epi16(p57, c16(1598, 6812)));
  __m128i o3 = _mm_add_epi32(_mm_madd_epi16(p13, c16(1598, -4552)), _mm_madd_epi16(p57, c16(6812, -8034)));
  o[0] = _mm_add_epi32(e0, o0);
  o[7] = _mm_sub_epi32(e0, o0);
  o[1] = _mm_add_epi32(e1, o1);
  o[6] = _mm_sub_epi32(e1, o1);
  o[2] = _mm_add_epi32(e2, o2);
  o[5] = _mm_sub_epi32(e2, o2);
  o[3] = _mm_add_epi32(e3, o3);
  o[4] = _mm_sub_epi32(e3, o3);
}

// idct8 on eight lanes of 16 bits; results in 32 bits, lanes 0-3 in lo and
// 4-7 in hi.
PG_VEC_INLINE void idct8x8(const __m128i* x, __m128i* lo, __m128i* hi) {
  // unpacklo interleaves lanes 0-3 of two registers into (x[i], x[j]) pairs and unpackhi does the
  // same for lanes 4-7, so each call runs idct8x4 on four lanes.
  idct8x4(_mm_unpacklo_epi16(x[0], x[4]), _mm_unpacklo_epi16(x[2], x[6]), _mm_unpacklo_epi16(x[1], x[3]),
          _mm_unpacklo_epi16(x[5], x[7]), lo);
  idct8x4(_mm_unpackhi_epi16(x[0], x[4]), _mm_unpackhi_epi16(x[2], x[6]), _mm_unpackhi_epi16(x[1], x[3]),
          _mm_unpackhi_epi16(x[5], x[7]), hi);
}

// Transposes eight registers of eight 16-bit values: interleaving by 16, then 32, then 64 bits
// leaves lane k of r[i] in lane i of c[k].
PG_VEC_INLINE void transpose8x8(const __m128i* r, __m128i* c) {
  __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
  __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
  __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
  __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
  __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
  __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
  __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
  __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
  c[0] = _mm_unpacklo_epi64(u0, u4);
  c[1] = _mm_unpackhi_epi64(u0, u4);
  c[2] = _mm_unpacklo_epi64(u1, u5);
  c[3] = _mm_unpackhi_epi64(u1, u5);
  c[4] = _mm_unpacklo_epi64(u2, u6);
  c[5] = _mm_unpackhi_epi64(u2, u6);
  c[6] = _mm_unpacklo_epi64(u3, u7);
  c[7] = _mm_unpackhi_epi64(u3, u7);
}

}  // namespace

// The transform's body, shared by the SSE2 and AVX2 forms: PASS runs the
// 8-point transform on eight 16-bit lanes into two four-lane halves of 32
// bits. (A macro: the AVX2 form's pass may only be inlined into a function
// built for AVX2.)
#define PG_IDCT_BODY(PASS) \
  __m128i rows[8], cols[8]; \
  __m128i s8[8]; \
  for (int r = 0; r < 8; ++r) s8[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r * 8)); \
  /* A block with only its DC term (common in smooth areas) is one flat value, */ \
  /* as the portable form's shortcuts compute it. */ \
  __m128i ac = _mm_or_si128(_mm_or_si128(_mm_or_si128(s8[1], s8[2]), _mm_or_si128(s8[3], s8[4])), \
                            _mm_or_si128(_mm_or_si128(s8[5], s8[6]), _mm_or_si128(s8[7], _mm_srli_si128(s8[0], 2)))); \
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(ac, _mm_setzero_si128())) == 0xFFFF) { \
    int t = clampTo((clampTo(in[0] * quant[0], maxCoef) * 5793 + 256) >> 9, maxPass); \
    __m128i v = _mm_set1_epi8(char(clip255(((t * 5793 + (1 << 18)) >> 19) + 128))); \
    for (int i = 0; i < 8; ++i) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), v); \
    return; \
  } \
  const __m128i maxC = _mm_set1_epi16(maxCoef), minC = _mm_set1_epi16(-maxCoef); \
  for (int r = 0; r < 8; ++r) { \
    __m128i s = s8[r]; \
    __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + r * 8)); \
    __m128i lo = _mm_mullo_epi16(s, q), hi = _mm_mulhi_epi16(s, q); \
    __m128i p = _mm_packs_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)); \
    rows[r] = _mm_max_epi16(_mm_min_epi16(p, maxC), minC); \
  } \
  /* Rows: lane r of cols[k] is coefficient k of row r. */ \
  transpose8x8(rows, cols); \
  __m128i lo[8], hi[8]; \
  PASS(cols, lo, hi); \
  const __m128i round1 = _mm_set1_epi32(256), minPass = _mm_set1_epi16(-maxPass); \
  for (int i = 0; i < 8; ++i) { \
    __m128i l = _mm_srai_epi32(_mm_add_epi32(lo[i], round1), 9); \
    __m128i h = _mm_srai_epi32(_mm_add_epi32(hi[i], round1), 9); \
    rows[i] = _mm_max_epi16(_mm_packs_epi32(l, h), minPass);  /* lane r: result i of row r */ \
  } \
  /* Columns: lane c of cols[k] is result c of row k. */ \
  transpose8x8(rows, cols); \
  PASS(cols, lo, hi); \
  const __m128i round2 = _mm_set1_epi32(1 << 18), bias = _mm_set1_epi16(128); \
  for (int i = 0; i < 8; ++i) { \
    __m128i l = _mm_srai_epi32(_mm_add_epi32(lo[i], round2), 19); \
    __m128i h = _mm_srai_epi32(_mm_add_epi32(hi[i], round2), 19); \
    __m128i v = _mm_add_epi16(_mm_packs_epi32(l, h), bias); \
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), _mm_packus_epi16(v, v)); \
  }

// The body loads the block once. Its DC test ORs rows 1-7 with row 0 shifted down two bytes, so
// only coefficient 0 is left out. Dequantisation builds the full 32-bit product from
// _mm_mullo_epi16 and _mm_mulhi_epi16, saturates it to 16 bits and clamps it to ±maxCoef. After
// the first pass, packing saturates to -32768..32767, and the max with -maxPass lifts -32768 to
// -32767, which is clampTo(v, maxPass) for maxPass = 32767. The final unsigned pack clips to
// bytes.
void idctSSE2(const int16_t* in, const int16_t* quant, uint8_t* out, int stride) { PG_IDCT_BODY(idct8x8) }


namespace {

// idct8x4 for the paired layout: (x0 x4), (x1 x5), (x2 x6), (x3 x7).
PG_VEC_INLINE void idct8x4Pairs(__m128i p04, __m128i p15, __m128i p26, __m128i p37, __m128i* o) {
  // The odd part is regrouped for (x1, x5) and (x3, x7): o0 = 8034 x1 + 4552 x5 + 6812 x3 + 1598
  // x7, twice idct8's o0. The even part is as in idct8x4.
  __m128i a = _mm_madd_epi16(p04, c16(5793, 5793));
  __m128i b = _mm_madd_epi16(p04, c16(5793, -5793));
  __m128i t0 = _mm_madd_epi16(p26, c16(7568, 3134));
  __m128i t1 = _mm_madd_epi16(p26, c16(3134, -7568));
  __m128i e0 = _mm_add_epi32(a, t0), e3 = _mm_sub_epi32(a, t0);
  __m128i e1 = _mm_add_epi32(b, t1), e2 = _mm_sub_epi32(b, t1);
  __m128i o0 = _mm_add_epi32(_mm_madd_epi16(p15, c16(8034, 4552)), _mm_madd_epi16(p37, c16(6812, 1598)));
  __m128i o1 = _mm_add_epi32(_mm_madd_epi16(p15, c16(6812, -8034)), _mm_madd_epi16(p37, c16(-1598, -4552)));
  __m128i o2 = _mm_add_epi32(_mm_madd_epi16(p15, c16(4552, 1598)), _mm_madd_epi16(p37, c16(-8034, 6812)));
  __m128i o3 = _mm_add_epi32(_mm_madd_epi16(p15, c16(1598, 6812)), _mm_madd_epi16(p37, c16(-4552, -8034)));
  o[0] = _mm_add_epi32(e0, o0);
  o[7] = _mm_sub_epi32(e0, o0);
  o[1] = _mm_add_epi32(e1, o1);
  o[6] = _mm_sub_epi32(e1, o1);
  o[2] = _mm_add_epi32(e2, o2);
  o[5] = _mm_sub_epi32(e2, o2);
  o[3] = _mm_add_epi32(e3, o3);
  o[4] = _mm_sub_epi32(e3, o3);
}

}  // namespace

// Takes no quantisation table and applies no maxCoef clamp and no DC shortcut. Each load holds 8
// int16 values: loads 0-1 hold (x0, x4), 2-3 hold (x1, x5), 4-5 hold (x2, x6) and 6-7 hold (x3,
// x7), with even loads covering rows 0-3 and odd loads rows 4-7. The pair layout has to match this
// order.
void idctPairsSSE2(const int16_t* p, uint8_t* out, int stride) {
  auto ld = [p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * 8)); };
  __m128i lo[8], hi[8], rows[8], cols[8];
  // Rows: lanes 0-3 (rows 0-3) in lo, 4-7 in hi.
  idct8x4Pairs(ld(0), ld(2), ld(4), ld(6), lo);
  idct8x4Pairs(ld(1), ld(3), ld(5), ld(7), hi);
  const __m128i round1 = _mm_set1_epi32(256), minPass = _mm_set1_epi16(-maxPass);
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
  for (int i = 0; i < 8; ++i) {
    __m128i l = _mm_srai_epi32(_mm_add_epi32(lo[i], round1), 9);
    __m128i h = _mm_srai_epi32(_mm_add_epi32(hi[i], round1), 9);
    rows[i] = _mm_max_epi16(_mm_packs_epi32(l, h), minPass);  // lane r: result i of row r
  }
  // Columns: lane c of cols[k] is result c of row k.
  transpose8x8(rows, cols);
  // Unpacking cols[k] with cols[k + 4] gives each column's (k, k + 4) pairs, the layout
  // idct8x4Pairs expects. lo then covers columns 0-3 and hi columns 4-7, so lo[i] and hi[i]
  // together form output row i.
  idct8x4Pairs(_mm_unpacklo_epi16(cols[0], cols[4]), _mm_unpacklo_epi16(cols[1], cols[5]),
               _mm_unpacklo_epi16(cols[2], cols[6]), _mm_unpacklo_epi16(cols[3], cols[7]), lo);
  idct8x4Pairs(_mm_unpackhi_epi16(cols[0], cols[4]), _mm_unpackhi_epi16(cols[1], cols[5]),
               _mm_unpackhi_epi16(cols[2], cols[6]), _mm_unpackhi_epi16(cols[3], cols[7]), hi);
  const __m128i round2 = _mm_set1_epi32(1 << 18), bias = _mm_set1_epi16(128);
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
  for (int i = 0; i < 8; ++i) {
    __m128i l = _mm_srai_epi32(_mm_add_epi32(lo[i], round2), 19);
    __m128i h = _mm_srai_epi32(_mm_add_epi32(hi[i], round2), 19);
    __m128i v = _mm_add_epi16(_mm_packs_epi32(l, h), bias);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), _mm_packus_epi16(v, v));
  }
}

#if defined(__GNUC__)
// Defined only when the build has SSE2 and a GCC-compatible compiler, because the AVX2 kernels use
// the target attribute and __builtin_cpu_supports. It gates those kernels and the run-time choice
// of them below.
#define PG_HAVE_AVX2_IDCT 1

namespace {

__attribute__((target("avx2"))) PG_VEC_INLINE __m256i c16x2(int a, int b) {
  return _mm256_set_epi16(int16_t(b), int16_t(a), int16_t(b), int16_t(a), int16_t(b), int16_t(a), int16_t(b),
                          int16_t(a), int16_t(b), int16_t(a), int16_t(b), int16_t(a), int16_t(b), int16_t(a),
                          int16_t(b), int16_t(a));
}

// The 16-bit pairs of a and b, lanes 0-3 in the low half and 4-7 in the high.
__attribute__((target("avx2"))) PG_VEC_INLINE __m256i pairs(__m128i a, __m128i b) {
  // Does the SSE2 unpacklo and unpackhi in one register, so a single 256-bit madd covers both
  // halves that idct8x8 handles in two calls.
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(a, b)), _mm_unpackhi_epi16(a, b), 1);
}

// idct8x4 on all eight lanes at once: lanes 0-3 in the low half, 4-7 in
// the high half.
__attribute__((target("avx2"))) PG_VEC_INLINE void idct8x8Avx2(const __m128i* x, __m128i* lo, __m128i* hi) {
  // Uses the same constants and steps as idct8x4. The results are split back into 128-bit halves
  // so that PG_IDCT_BODY uses them exactly as it uses idct8x8's.
  __m256i p04 = pairs(x[0], x[4]), p26 = pairs(x[2], x[6]), p13 = pairs(x[1], x[3]), p57 = pairs(x[5], x[7]);
  __m256i a = _mm256_madd_epi16(p04, c16x2(5793, 5793));
  __m256i b = _mm256_madd_epi16(p04, c16x2(5793, -5793));
  __m256i t0 = _mm256_madd_epi16(p26, c16x2(7568, 3134));
  __m256i t1 = _mm256_madd_epi16(p26, c16x2(3134, -7568));
  __m256i e0 = _mm256_add_epi32(a, t0), e3 = _mm256_sub_epi32(a, t0);
  __m256i e1 = _mm256_add_epi32(b, t1), e2 = _mm256_sub_epi32(b, t1);
  __m256i o0 = _mm256_add_epi32(_mm256_madd_epi16(p13, c16x2(8034, 6812)), _mm256_madd_epi16(p57, c16x2(4552, 1598)));
  __m256i o1 =
      _mm256_add_epi32(_mm256_madd_epi16(p13, c16x2(6812, -1598)), _mm256_madd_epi16(p57, c16x2(-8034, -4552)));
  __m256i o2 = _mm256_add_epi32(_mm256_madd_epi16(p13, c16x2(4552, -8034)), _mm256_madd_epi16(p57, c16x2(1598, 6812)));
  __m256i o3 =
      _mm256_add_epi32(_mm256_madd_epi16(p13, c16x2(1598, -4552)), _mm256_madd_epi16(p57, c16x2(6812, -8034)));
  __m256i r[8] = {_mm256_add_epi32(e0, o0), _mm256_add_epi32(e1, o1), _mm256_add_epi32(e2, o2),
                  _mm256_add_epi32(e3, o3), _mm256_sub_epi32(e3, o3), _mm256_sub_epi32(e2, o2),
                  _mm256_sub_epi32(e1, o1), _mm256_sub_epi32(e0, o0)};
  for (int i = 0; i < 8; ++i) {
    lo[i] = _mm256_castsi256_si128(r[i]);
    hi[i] = _mm256_extracti128_si256(r[i], 1);
  }
}

}  // namespace

// The target attribute compiles this for AVX2, which lets idct8x8Avx2 be inlined here. It runs
// only after haveAVX2 reports support.
__attribute__((target("avx2"))) void idctAVX2(const int16_t* in, const int16_t* quant, uint8_t* out, int stride) {
  PG_IDCT_BODY(idct8x8Avx2)
}


namespace {

// idct8x4Pairs on eight 32-bit lanes: each argument holds one coefficient pair for eight rows in
// the first pass, or for eight columns in the second.
__attribute__((target("avx2"))) PG_VEC_INLINE void idct8Pairs256(__m256i p04, __m256i p15, __m256i p26, __m256i p37,
                                                                __m256i* o) {
  __m256i a = _mm256_madd_epi16(p04, c16x2(5793, 5793));
  __m256i b = _mm256_madd_epi16(p04, c16x2(5793, -5793));
  __m256i t0 = _mm256_madd_epi16(p26, c16x2(7568, 3134));
  __m256i t1 = _mm256_madd_epi16(p26, c16x2(3134, -7568));
  __m256i e0 = _mm256_add_epi32(a, t0), e3 = _mm256_sub_epi32(a, t0);
  __m256i e1 = _mm256_add_epi32(b, t1), e2 = _mm256_sub_epi32(b, t1);
  __m256i o0 = _mm256_add_epi32(_mm256_madd_epi16(p15, c16x2(8034, 4552)), _mm256_madd_epi16(p37, c16x2(6812, 1598)));
  __m256i o1 =
      _mm256_add_epi32(_mm256_madd_epi16(p15, c16x2(6812, -8034)), _mm256_madd_epi16(p37, c16x2(-1598, -4552)));
  __m256i o2 = _mm256_add_epi32(_mm256_madd_epi16(p15, c16x2(4552, 1598)), _mm256_madd_epi16(p37, c16x2(-8034, 6812)));
  __m256i o3 =
      _mm256_add_epi32(_mm256_madd_epi16(p15, c16x2(1598, 6812)), _mm256_madd_epi16(p37, c16x2(-4552, -8034)));
  o[0] = _mm256_add_epi32(e0, o0);
  o[7] = _mm256_sub_epi32(e0, o0);
  o[1] = _mm256_add_epi32(e1, o1);
  o[6] = _mm256_sub_epi32(e1, o1);
  o[2] = _mm256_add_epi32(e2, o2);
  o[5] = _mm256_sub_epi32(e2, o2);
  o[3] = _mm256_add_epi32(e3, o3);
  o[4] = _mm256_sub_epi32(e3, o3);
}

// Results a and b of the row pass (32-bit lanes: frequency rows 0-7) as
// [a's pairs | b's pairs]: (k0 k4) (k1 k5) (k2 k6) (k3 k7) in 16 bits.
__attribute__((target("avx2"))) PG_VEC_INLINE __m256i pairUp(__m256i a, __m256i b) {
  // Applies the row-pass rounding and clamp of idctPairsSSE2, then reorders. The 256-bit pack
  // works per 128-bit half and gives [a0-3 b0-3 | a4-7 b4-7]; the permute 0xD8 takes 64-bit pieces
  // 0, 2, 1, 3 to give [a0-7 | b0-7]; the byte shuffle then pairs 16-bit element j with element j
  // + 4 inside each half.
  const __m256i round1 = _mm256_set1_epi32(256), minPass = _mm256_set1_epi16(-maxPass);
  const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2,
                                              3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  __m256i s = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, round1), 9),
                                 _mm256_srai_epi32(_mm256_add_epi32(b, round1), 9));
  s = _mm256_max_epi16(s, minPass);
  return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(s, 0xD8), interleave);
}

// Output rows i and i + 1 (32-bit lanes: columns 0-7) as 16-bit values with
// the bias added: [row i c0-3, row i+1 c0-3 | row i c4-7, row i+1 c4-7].
__attribute__((target("avx2"))) PG_VEC_INLINE __m256i outRows(__m256i a, __m256i b) {
  // Applies the column-pass rounding and bias; the pack saturates to 16 bits, and the later
  // unsigned pack clips to bytes.
  const __m256i round2 = _mm256_set1_epi32(1 << 18), bias = _mm256_set1_epi16(128);
  __m256i s = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, round2), 19),
                                 _mm256_srai_epi32(_mm256_add_epi32(b, round2), 19));
  return _mm256_add_epi16(s, bias);
}

__attribute__((target("avx2"))) PG_VEC_INLINE void store4Rows(__m256i v, uint8_t* out, int stride) {
  // v holds the bytes [r0 c0-3, r1 c0-3, r2 c0-3, r3 c0-3 | the same rows for c4-7]. Interleaving
  // 32-bit pieces of the two halves puts row 0 then row 1 in r01 and rows 2 and 3 in r23, eight
  // bytes per row.
  __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  __m128i r01 = _mm_unpacklo_epi32(lo, hi), r23 = _mm_unpackhi_epi32(lo, hi);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), r01);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm_unpackhi_epi64(r01, r01));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * stride), r23);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * stride), _mm_unpackhi_epi64(r23, r23));
}

}  // namespace

__attribute__((target("avx2"))) void idctPairsAVX2(const int16_t* p, uint8_t* out, int stride) {
  // The 64 coefficients are read as four 32-byte loads, holding (x0, x4), (x1, x5), (x2, x6) and
  // (x3, x7) for rows 0-7.
  const __m256i* v = reinterpret_cast<const __m256i*>(p);
  __m256i o[8];
  idct8Pairs256(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1), _mm256_loadu_si256(v + 2),
                _mm256_loadu_si256(v + 3), o);
  // Lane c of t_c holds result c of every row; gather the pairs per column.
  __m256i t0 = pairUp(o[0], o[4]), t1 = pairUp(o[1], o[5]), t2 = pairUp(o[2], o[6]), t3 = pairUp(o[3], o[7]);
  // t0 holds columns 0 | 4, t1 columns 1 | 5, t2 columns 2 | 6 and t3 columns 3 | 7. Interleaving
  // 32-bit and then 64-bit pieces gives one register per pair, (k0 k4) through (k3 k7), with
  // columns 0-3 in the low half and 4-7 in the high half. In the second call the lanes are
  // therefore columns, and o[i] is output row i.
  __m256i a = _mm256_unpacklo_epi32(t0, t1), b = _mm256_unpacklo_epi32(t2, t3);
  __m256i c = _mm256_unpackhi_epi32(t0, t1), d = _mm256_unpackhi_epi32(t2, t3);
  idct8Pairs256(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b), _mm256_unpacklo_epi64(c, d),
                _mm256_unpackhi_epi64(c, d), o);
  // outRows and the unsigned pack give rows 0-3 and then rows 4-7, clipped to bytes, eight bytes
  // per row at stride spacing.
  store4Rows(_mm256_packus_epi16(outRows(o[0], o[1]), outRows(o[2], o[3])), out, stride);
  store4Rows(_mm256_packus_epi16(outRows(o[4], o[5]), outRows(o[6], o[7])), out + 4 * stride, stride);
}

// __builtin_cpu_supports is queried once, when the static is first initialised; later calls return
// the cached answer.
bool haveAVX2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

namespace {

// The chroma terms of eight Cb, Cr pairs (16-bit lanes, already less 128),
// as crToR, chromaToG and cbToB compute them: the 16.16 factors above one
// are split off so that the rest fits a 16-bit multiplier.
PG_VEC_INLINE void chromaTerms(__m128i dcb, __m128i dcr, __m128i& rt, __m128i& gt, __m128i& bt) {
  // madd16 forms (a * k_even + b * k_odd + add) >> 16 in 32 bits and saturates the result back to
  // 16 bits. With dcr = 100, (26345 * 100 + 32768) >> 16 = 40, so rt = 140, against 91881 * 100 /
  // 65536 = 140.2. With dcb = 100, (-1494200 + 32768) >> 16 = -23 because the shift rounds down,
  // so bt = 200 - 23 = 177. The inputs lie within -128..127, so every product fits.
  const __m128i two = _mm_set1_epi16(2);
  auto madd16 = [](__m128i a, __m128i b, __m128i k, __m128i add) {
    __m128i l = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), add);
    __m128i h = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), k), add);
    return _mm_packs_epi32(_mm_srai_epi32(l, 16), _mm_srai_epi32(h, 16));
  };
  // The green term uses both madd slots for dcb and dcr, so its rounding half comes in through add
  // rather than through a (2, 16384) pair.
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(32768);
  // 91881 = 65536 + 26345; (d, 2) . (26345, 16384) = 26345 d + 32768.
  rt = _mm_add_epi16(dcr, madd16(dcr, two, c16(26345, 16384), zero));
  // 116130 = 131072 - 14942.
  bt = _mm_add_epi16(_mm_add_epi16(dcb, dcb), madd16(dcb, two, c16(-14942, 16384), zero));
  // -46802 = -65536 + 18734.
  gt = _mm_sub_epi16(madd16(dcb, dcr, c16(-22553, 18734), half), dcr);
}

// Twelve bytes of RGB from four pixels held as R G B 0 in 32-bit lanes,
// stored with 16 bytes (the last four are scratch).
PG_VEC_INLINE void store4(__m128i rgb0, uint8_t* out) {
  // rgb0 holds four pixels as R G B 0 in 32-bit lanes. low3 keeps bytes 0-2 of lanes 0 and 2.
  // Shifting each 64-bit half right by 8 moves lanes 1 and 3 down to bytes 3-5, which next3 keeps.
  // The upper eight bytes then move down by two, so bytes 0-11 hold the four pixels and bytes
  // 12-15 are zero.
  const __m128i low3 = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
  const __m128i next3 = _mm_set_epi32(0xFFFF, -16777216, 0xFFFF, -16777216);  // 0xFF000000
  // Each 64-bit lane: pixel a in bytes 0-2, pixel b in bytes 3-5.
  __m128i v = _mm_or_si128(_mm_and_si128(rgb0, low3), _mm_and_si128(_mm_srli_epi64(rgb0, 8), next3));
  const __m128i lane0 = _mm_set_epi32(0, 0, -1, -1);
  __m128i packed = _mm_or_si128(_mm_and_si128(v, lane0), _mm_srli_si128(_mm_andnot_si128(lane0, v), 2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

// Writes sixteen pixels, 48 bytes, as four 12-byte groups. Each later store overwrites the four
// scratch bytes of the one before, and the last store writes up to out + 52.
PG_VEC_INLINE void store16(__m128i r, __m128i g, __m128i b, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
  __m128i bLo = _mm_unpacklo_epi8(b, zero), bHi = _mm_unpackhi_epi8(b, zero);
  store4(_mm_unpacklo_epi16(rgLo, bLo), out);
  store4(_mm_unpackhi_epi16(rgLo, bLo), out + 12);
  store4(_mm_unpacklo_epi16(rgHi, bHi), out + 24);
  store4(_mm_unpackhi_epi16(rgHi, bHi), out + 36);
}

}  // namespace

void yccRowSSE2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma, int width,
                uint8_t* out) {
  // load8 reads eight chroma bytes, widens them to 16 bits and subtracts 128.
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
  auto load8 = [&](const uint8_t* p) {
    return _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero), bias);
  };
  int x = 0;
  // Works in blocks of sixteen pixels. Each luma-plus-term sum is 16 bits wide, and the unsigned
  // pack clips it to 0..255 as clip255 does.
  for (; x + 16 <= width; x += 16) {
    __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
    __m128i yLo = _mm_unpacklo_epi8(yv, zero), yHi = _mm_unpackhi_epi8(yv, zero);
    __m128i rLo, gLo, bLo, rHi, gHi, bHi;
    if (halfChroma) {
      __m128i rt, gt, bt;
      // With halfChroma, eight chroma samples at x / 2 cover the block's sixteen pixels; unpacking
      // each term with itself repeats it for pixels 2c and 2c + 1.
      chromaTerms(load8(cb + x / 2), load8(cr + x / 2), rt, gt, bt);
      rLo = _mm_unpacklo_epi16(rt, rt);
      rHi = _mm_unpackhi_epi16(rt, rt);
      gLo = _mm_unpacklo_epi16(gt, gt);
      gHi = _mm_unpackhi_epi16(gt, gt);
      bLo = _mm_unpacklo_epi16(bt, bt);
      bHi = _mm_unpackhi_epi16(bt, bt);
    } else {
      chromaTerms(load8(cb + x), load8(cr + x), rLo, gLo, bLo);
      chromaTerms(load8(cb + x + 8), load8(cr + x + 8), rHi, gHi, bHi);
    }
    __m128i r = _mm_packus_epi16(_mm_add_epi16(yLo, rLo), _mm_add_epi16(yHi, rHi));
    __m128i g = _mm_packus_epi16(_mm_add_epi16(yLo, gLo), _mm_add_epi16(yHi, gHi));
    __m128i b = _mm_packus_epi16(_mm_add_epi16(yLo, bLo), _mm_add_epi16(yHi, bHi));
    store16(r, g, b, out + size_t(x) * 3);
  }
  if (x < width) {
    // x is a multiple of 16 here, so x / 2 is the exact chroma index for the remaining pixels,
    // which the portable code handles.
    int c = halfChroma ? x / 2 : x;
    yccRowScalar(y + x, cb + c, cr + c, halfChroma, width - x, out + size_t(x) * 3);
  }
}

void yccRowPairSSE2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                    int width, uint8_t* out0, uint8_t* out1) {
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
  auto load8 = [&](const uint8_t* p) {
    return _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero), bias);
  };
  // With width 32, the block at 0 runs (18 <= 32) but the block at 16 does not (34 > 32), so
  // pixels 16-31 go to the portable code.
  int x = 0;
  // Each block's last store reaches four bytes past its pixels: the blocks
  // stop where that stays inside the row (the next row is already written).
  for (; x + 18 <= width; x += 16) {
    __m128i rLo, gLo, bLo, rHi, gHi, bHi;
    if (halfChroma) {
      __m128i rt, gt, bt;
      chromaTerms(load8(cb + x / 2), load8(cr + x / 2), rt, gt, bt);
      rLo = _mm_unpacklo_epi16(rt, rt);
      rHi = _mm_unpackhi_epi16(rt, rt);
      gLo = _mm_unpacklo_epi16(gt, gt);
      gHi = _mm_unpackhi_epi16(gt, gt);
      bLo = _mm_unpacklo_epi16(bt, bt);
      bHi = _mm_unpackhi_epi16(bt, bt);
    } else {
      chromaTerms(load8(cb + x), load8(cr + x), rLo, gLo, bLo);
      chromaTerms(load8(cb + x + 8), load8(cr + x + 8), rHi, gHi, bHi);
    }
    // The chroma terms are computed once and used for both luma rows.
    for (int row = 0; row < 2; ++row) {
      __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>((row ? y1 : y0) + x));
      __m128i yLo = _mm_unpacklo_epi8(yv, zero), yHi = _mm_unpackhi_epi8(yv, zero);
      __m128i r = _mm_packus_epi16(_mm_add_epi16(yLo, rLo), _mm_add_epi16(yHi, rHi));
      __m128i g = _mm_packus_epi16(_mm_add_epi16(yLo, gLo), _mm_add_epi16(yHi, gHi));
      __m128i b = _mm_packus_epi16(_mm_add_epi16(yLo, bLo), _mm_add_epi16(yHi, bHi));
      store16(r, g, b, (row ? out1 : out0) + size_t(x) * 3);
    }
  }
  if (x < width) {
    int c = halfChroma ? x / 2 : x;
    yccRowScalar(y0 + x, cb + c, cr + c, halfChroma, width - x, out0 + size_t(x) * 3);
    yccRowScalar(y1 + x, cb + c, cr + c, halfChroma, width - x, out1 + size_t(x) * 3);
  }
}

#endif

#if defined(PG_HAVE_AVX2_IDCT)

namespace {

// Byte shuffles that spread 16 pixels' R, G and B bytes over the three
// 16-byte pieces of their interleaved form (the same in both lanes).
struct RgbShuffles {
  // Entry [piece][ch][j] names, for output byte at = piece * 16 + (j & 15), byte at / 3 of channel
  // ch when at % 3 == ch. Otherwise it holds 0x80, which _mm256_shuffle_epi8 turns into zero.
  // Example: piece 1, j = 0 gives at = 16, the G byte of pixel 5.
  uint8_t m[3][3][32];  // [piece][channel][byte]
  // The table is built at compile time. j & 15 gives both 128-bit halves the same indices, because
  // the shuffle works within each half.
  constexpr RgbShuffles() : m() {
    for (int piece = 0; piece < 3; ++piece)
      for (int ch = 0; ch < 3; ++ch)
        for (int j = 0; j < 32; ++j) {
          int at = piece * 16 + (j & 15);
          m[piece][ch][j] = at % 3 == ch ? uint8_t(at / 3) : uint8_t(0x80);
        }
  }
};
constexpr RgbShuffles rgbShuffles;

__attribute__((target("avx2"))) PG_VEC_INLINE __m256i madd16x2(__m256i a, __m256i b, __m256i k, __m256i add) {
  __m256i l = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), k), add);
  __m256i h = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), k), add);
  return _mm256_packs_epi32(_mm256_srai_epi32(l, 16), _mm256_srai_epi32(h, 16));
}

// chromaTerms on sixteen lanes.
__attribute__((target("avx2"))) PG_VEC_INLINE void chromaTermsX2(__m256i dcb, __m256i dcr, __m256i& rt, __m256i& gt,
                                                                __m256i& bt) {
  const __m256i two = _mm256_set1_epi16(2), zero = _mm256_setzero_si256(), half = _mm256_set1_epi32(32768);
  rt = _mm256_add_epi16(dcr, madd16x2(dcr, two, c16x2(26345, 16384), zero));
  bt = _mm256_add_epi16(_mm256_add_epi16(dcb, dcb), madd16x2(dcb, two, c16x2(-14942, 16384), zero));
  gt = _mm256_sub_epi16(madd16x2(dcb, dcr, c16x2(-22553, 18734), half), dcr);
}

// The chroma terms of 32 pixels, in the lane order of a 32-byte luma load
// unpacked into lo (pixels 0-7 | 16-23) and hi (8-15 | 24-31).
struct Terms32 {
  __m256i rLo, gLo, bLo, rHi, gHi, bHi;
};

// AVX2 unpacks bytes within each 128-bit half, so luma lo holds pixels 0-7 | 16-23. With
// halfChroma, sixteen chroma bytes widened in order put samples 0-7 in the low half and 8-15 in
// the high half. Unpacking each term with itself then gives samples 0-3 doubled (pixels 0-7) |
// 8-11 doubled (pixels 16-23) in lo, matching the luma. Without halfChroma, 32 chroma bytes are
// unpacked the same way as the luma.
__attribute__((target("avx2"))) PG_VEC_INLINE Terms32 terms32(const uint8_t* cb, const uint8_t* cr, bool halfChroma) {
  const __m256i bias = _mm256_set1_epi16(128);
  Terms32 t;
  if (halfChroma) {
    __m256i dcb = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb))), bias);
    __m256i dcr = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr))), bias);
    __m256i rt, gt, bt;
    chromaTermsX2(dcb, dcr, rt, gt, bt);
    t.rLo = _mm256_unpacklo_epi16(rt, rt);
    t.rHi = _mm256_unpackhi_epi16(rt, rt);
    t.gLo = _mm256_unpacklo_epi16(gt, gt);
    t.gHi = _mm256_unpackhi_epi16(gt, gt);
    t.bLo = _mm256_unpacklo_epi16(bt, bt);
    t.bHi = _mm256_unpackhi_epi16(bt, bt);
  } else {
    const __m256i zero = _mm256_setzero_si256();
    __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb));
    __m256i vr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr));
    chromaTermsX2(_mm256_sub_epi16(_mm256_unpacklo_epi8(vb, zero), bias),
                  _mm256_sub_epi16(_mm256_unpacklo_epi8(vr, zero), bias), t.rLo, t.gLo, t.bLo);
    chromaTermsX2(_mm256_sub_epi16(_mm256_unpackhi_epi8(vb, zero), bias),
                  _mm256_sub_epi16(_mm256_unpackhi_epi8(vr, zero), bias), t.rHi, t.gHi, t.bHi);
  }
  return t;
}

// 32 pixels of luma plus their chroma terms, stored as 96 bytes of RGB.
__attribute__((target("avx2"))) PG_VEC_INLINE void rgb32(const uint8_t* y, const Terms32& t, uint8_t* out) {
  // Packing lo with hi in each half puts each channel back in pixel order, [0-15 | 16-31]. Each
  // piece ORs one shuffle per channel; the low half gives bytes 0-47 (pixels 0-15) and the high
  // half bytes 48-95, exactly 96 bytes.
  const __m256i zero = _mm256_setzero_si256();
  __m256i yv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  __m256i yLo = _mm256_unpacklo_epi8(yv, zero), yHi = _mm256_unpackhi_epi8(yv, zero);
  __m256i ch[3] = {_mm256_packus_epi16(_mm256_add_epi16(yLo, t.rLo), _mm256_add_epi16(yHi, t.rHi)),
                   _mm256_packus_epi16(_mm256_add_epi16(yLo, t.gLo), _mm256_add_epi16(yHi, t.gHi)),
                   _mm256_packus_epi16(_mm256_add_epi16(yLo, t.bLo), _mm256_add_epi16(yHi, t.bHi))};
  for (int piece = 0; piece < 3; ++piece) {
    __m256i v = _mm256_setzero_si256();
    for (int c = 0; c < 3; ++c)
      v = _mm256_or_si256(v, _mm256_shuffle_epi8(ch[c], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                            rgbShuffles.m[piece][c]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + piece * 16), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + piece * 16), _mm256_extracti128_si256(v, 1));
  }
}

}  // namespace

// Works in blocks of 32 pixels, reading 16 chroma bytes with halfChroma and 32 without. The
// remainder, under 32 pixels, goes to yccRowSSE2, which takes its own 16-pixel blocks and then the
// portable code.
__attribute__((target("avx2"))) void yccRowAVX2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                bool halfChroma, int width, uint8_t* out) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    int c = halfChroma ? x / 2 : x;
    rgb32(y + x, terms32(cb + c, cr + c, halfChroma), out + size_t(x) * 3);
  }
  if (x < width) {
    int c = halfChroma ? x / 2 : x;
    yccRowSSE2(y + x, cb + c, cr + c, halfChroma, width - x, out + size_t(x) * 3);
  }
}

__attribute__((target("avx2"))) void yccRowPairAVX2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                                    const uint8_t* cr, bool halfChroma, int width, uint8_t* out0,
                                                    uint8_t* out1) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    int c = halfChroma ? x / 2 : x;
    // One set of chroma terms serves both rows.
    Terms32 t = terms32(cb + c, cr + c, halfChroma);
    rgb32(y0 + x, t, out0 + size_t(x) * 3);
    rgb32(y1 + x, t, out1 + size_t(x) * 3);
  }
  if (x < width) {
    int c = halfChroma ? x / 2 : x;
    // The remainder goes to the SSE2 pair form, which applies its own 18-pixel condition to its
    // blocks.
    yccRowPairSSE2(y0 + x, y1 + x, cb + c, cr + c, halfChroma, width - x, out0 + size_t(x) * 3,
                   out1 + size_t(x) * 3);
  }
}

#endif

// Converts two luma rows that share one chroma row. AVX2 is chosen at run time; SSE2 and the
// portable form are chosen at build time.
void yccRowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                int width, uint8_t* out0, uint8_t* out1) {
#if defined(PG_HAVE_AVX2_IDCT)
  if (haveAVX2()) {
    yccRowPairAVX2(y0, y1, cb, cr, halfChroma, width, out0, out1);
    return;
  }
#endif
#if defined(__SSE2__)
  yccRowPairSSE2(y0, y1, cb, cr, halfChroma, width, out0, out1);
#else
  yccRowScalar(y0, cb, cr, halfChroma, width, out0);
  yccRowScalar(y1, cb, cr, halfChroma, width, out1);
#endif
}

// in and quant each hold 64 values in row order; out receives 8 rows of 8 bytes, stride bytes
// apart.
void idct(const int16_t* coefs, const int16_t* quant, uint8_t* out, int stride) {
#if defined(PG_HAVE_AVX2_IDCT)
  if (haveAVX2()) {
    idctAVX2(coefs, quant, out, stride);
    return;
  }
#endif
#if defined(__SSE2__)
  idctSSE2(coefs, quant, out, stride);
#else
  idctScalar(coefs, quant, out, stride);
#endif
}

// Makes the same choice of kernel for the paired layout, which takes no quantisation table.
void idctPairs(const int16_t* pairs, uint8_t* out, int stride) {
#if defined(PG_HAVE_AVX2_IDCT)
  if (haveAVX2()) {
    idctPairsAVX2(pairs, out, stride);
    return;
  }
#endif
#if defined(__SSE2__)
  idctPairsSSE2(pairs, out, stride);
#else
  idctPairsScalar(pairs, out, stride);
#endif
}

// Single-row form of yccRowPair, with the same choice of kernel.
void yccRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma, int width, uint8_t* out) {
#if defined(PG_HAVE_AVX2_IDCT)
  if (haveAVX2()) {
    yccRowAVX2(y, cb, cr, halfChroma, width, out);
    return;
  }
#endif
#if defined(__SSE2__)
  yccRowSSE2(y, cb, cr, halfChroma, width, out);
#else
  yccRowScalar(y, cb, cr, halfChroma, width, out);
#endif
}

}  // namespace dct
