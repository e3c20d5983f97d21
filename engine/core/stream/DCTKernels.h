// The per-block and per-row arithmetic of the JPEG decoder: the inverse
// transform of one 8x8 block and the YCbCr to RGB conversion of one row.
// Each has a portable form and, where the compiler targets SSE2 (every
// x86_64 build, and the i686 build), a vector form that gives the very same
// bytes (the transform also an AVX2 form, taken when the processor has it);
// the decoder calls the fastest one available.
#pragma once

#include <cstdint>

namespace dct {

// Quantisation steps above this give the same clamped products as this.
constexpr int maxQuant = 1 << 14;
// Dequantised coefficients are held to +-maxCoef (real images stay far
// inside it) so that no sum of the transform can overflow 32 bits.
constexpr int maxCoef = 1 << 14;

// Dequantises coefficients (natural order) with quant (natural order, each
// step at most maxQuant), transforms them and writes 8 rows of 8 samples,
// rows stride bytes apart.
void idctScalar(const int16_t* coefs, const int16_t* quant, uint8_t* out, int stride);
#if defined(__SSE2__)
void idctSSE2(const int16_t* coefs, const int16_t* quant, uint8_t* out, int stride);
#if defined(__GNUC__)
// The same with AVX2 for the 32-bit sums; only where haveAVX2() says so.
void idctAVX2(const int16_t* coefs, const int16_t* quant, uint8_t* out, int stride);
bool haveAVX2();
#endif
#endif
void idct(const int16_t* coefs, const int16_t* quant, uint8_t* out, int stride);

// The same transform over coefficients already dequantised (each product
// held to +-maxCoef) and laid out for the vector forms: the eight values of
// frequency row r are taken in pairs (k, k + 4), and pair position
// pairPos(r, k) holds coefficient (r, k), its partner next to it. A block
// in this layout loads as the transform's operands without reordering.
constexpr int pairPos(int r, int k) { return (k % 4) * 16 + (r / 4) * 8 + (r % 4) * 2 + k / 4; }
void idctPairsScalar(const int16_t* pairs, uint8_t* out, int stride);
#if defined(__SSE2__)
void idctPairsSSE2(const int16_t* pairs, uint8_t* out, int stride);
#if defined(__GNUC__)
void idctPairsAVX2(const int16_t* pairs, uint8_t* out, int stride);
#endif
#endif
void idctPairs(const int16_t* pairs, uint8_t* out, int stride);
// A block whose only coefficient is its dequantised DC term: one flat value.
void idctFlat(int dc, uint8_t* out, int stride);

// YCbCr to interleaved RGB for width pixels. With halfChroma, cb and cr hold
// one sample per two pixels (pixel x uses sample x / 2). out needs 4 bytes
// of slack past width x 3.
void yccRowScalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma, int width,
                  uint8_t* out);
#if defined(__SSE2__)
void yccRowSSE2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma, int width,
                uint8_t* out);
#endif
void yccRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma, int width, uint8_t* out);
// Two rows of luma over one row of chroma (chroma at half height), the
// chroma terms worked out once. Writes nothing past either row.
#if defined(__SSE2__)
void yccRowPairSSE2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                    int width, uint8_t* out0, uint8_t* out1);
#endif
#if defined(__SSE2__) && defined(__GNUC__)
// The same two with AVX2; only where haveAVX2() says so.
void yccRowAVX2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma, int width,
                uint8_t* out);
void yccRowPairAVX2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                    int width, uint8_t* out0, uint8_t* out1);
#endif
void yccRowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                int width, uint8_t* out0, uint8_t* out1);

// The three chroma terms of one Cb, Cr pair, as the conversion adds them to Y.
inline int crToR(int cr) { return (91881 * (cr - 128) + 32768) >> 16; }
inline int cbToB(int cb) { return (116130 * (cb - 128) + 32768) >> 16; }
inline int chromaToG(int cb, int cr) { return (-22553 * (cb - 128) - 46802 * (cr - 128) + 32768) >> 16; }

}  // namespace dct
