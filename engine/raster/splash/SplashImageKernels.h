// Byte kernels of the image line paths. Each has a plain variant (SSE2
// where the compiler targets it) and faster ones chosen at run time from
// the processor's features; all give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The highest variant the kernels use: 0 plain, 1 SSSE3, 2 AVX2, 3 AVX-512
// with byte permutes, capped at what the processor has. Process-wide; tests lower it to compare variants.
int splashImageKernelLevel();
void splashImageSetKernelLevel(int level);

// n pixels of three bytes with the first and third byte swapped (d and s
// do not overlap).
void splashImageReverseTriples(uint8_t* d, const uint8_t* s, size_t n);
// The same for the current level, chosen once for loops over many rows
// (returns n).
using SplashImageTriplesKernel = size_t (*)(uint8_t* d, const uint8_t* s, size_t n);
SplashImageTriplesKernel splashImageReverseTriplesKernel();

// A stretch of output pixels from first on: count source pixels from src
// on, or source pixel src count times over (repeat).
struct SplashImageRun {
  int64_t first, count, src;
  bool repeat;
};

// The n runs of one row, s's pixels into d with the first and third byte
// of each swapped (d and s do not overlap).
void splashImageReverseRuns(uint8_t* d, const uint8_t* s, const SplashImageRun* runs, size_t n);

// d[i] = ((255 - a[i]) * d[i] + a[i] * s[i]) / 255 for i < n.
void splashImageMixBytes(uint8_t* d, const uint8_t* s, const uint8_t* a, size_t n);

// Each of n bytes of s three times over into d.
void splashImageTripleBytes(uint8_t* d, const uint8_t* s, size_t n);

// Transposes pixels of bpp bytes (1 or 3): column t (t < cols) of s, at
// s + t * sStride, holds rows pixels one after another; row r of d, at
// d + r * dStride, receives pixel r of every column (pixel rows - 1 - r
// when dir < 0), with the first and third byte swapped when swap is set.
// Only the cols * bpp bytes of each row of d are written; s must have 16
// readable bytes past the last pixel of its last column.
void splashImageTranspose(uint8_t* d, std::ptrdiff_t dStride, const uint8_t* s, std::ptrdiff_t sStride, int cols,
                          int64_t rows, int bpp, int dir, bool swap);
