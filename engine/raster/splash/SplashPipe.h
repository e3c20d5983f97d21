// The pixel pipe: every pixel the rasteriser changes goes through it.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashRasterState.h"

enum : int {
  splashPipeOpaqueGrey = 1,
  splashPipeOpaqueColor = 0,
  splashPipeAlphaGrey = 2,
  splashPipeAlphaColor = 3,
  splashPipeBlendGrey = 4,
  splashPipeBlendColor = 5,
};

struct SplashPipe {
  int x, y;
  SplashPaintColor* paint;  // asked per pixel, or null
  double aInput;
  int usesShape;
  uint8_t aSrcByte;
  const uint8_t* srcColor;
  uint8_t* alpha0;
  // Inside a non-isolated group over an opaque backdrop (the context's
  // groupBackdropOpaque): the backdrop's alpha is 255 everywhere.
  int opaqueBackdrop;
  uint8_t* softMaskPtr;
  uint8_t* dest;
  uint8_t destMask;
  uint8_t* destAlpha;
  double shape;
  int noTransparency;
  int type;
  int nonIsolatedComps;
  uint8_t colorBuf[3];
  // Run kernels chosen at initialisation for plain solid paint (no soft mask,
  // group, per-pixel paint or halftone): splashPipeKind*, 0 for none. They
  // give the same bytes as splashPipeRun pixel by pixel.
  int runKind;
  // Source alpha by anti-aliasing coverage 0..16 (the pipe's own rounding).
  uint8_t aByCoverage[17];
  // The paint colour in storage order, and sixteen pixels of it.
  uint8_t storeColor[3];
  uint8_t storePattern[48];
};

enum : int {
  splashPipeKindNone = 0,
  splashPipeKindOpaque = 1,     // no transparency, no blend: store the colour
  splashPipeKindMix = 2,        // constant alpha over an opaque target
  splashPipeKindAlphaDest = 3,  // constant alpha over a target with an alpha plane
  splashPipeKindBlend = 4,      // blend function over an opaque target
};

// Pipes initialised on this thread while the flag is set use splashPipeRun
// for every pixel, and fills build every anti-aliased row in the bit
// buffer: the fast routes can be checked against these.
void splashPipeSetGeneralOnly(int flag);

// aInput is clamped into 0..1 (NaN as 0): out-of-range alphas would
// overflow the 8-bit arithmetic.
void splashPipeInit(SplashRasterContext* ctx, int x, SplashPaintColor* paint, const uint8_t* colorBuf, double aInput,
                    int usesShape, int nonIsolated, int y, SplashPipe* pipe);
void splashPipeSetPosition(SplashPipe* pipe, int x, SplashRasterContext* ctx, int y);
void splashPipeRun(SplashPipe* pipe, SplashRasterContext* ctx);
void splashPipeSkip(SplashPipe* pipe, SplashRasterContext* ctx);

// Each of these ignores pixels outside the bitmap, whatever noClip says.
void splashRasterDrawPixel(int y, SplashRasterContext* ctx, SplashPipe* pipe, int x, int noClip);
void splashRasterDrawSpan(SplashRasterContext* ctx, SplashPipe* pipe, int x0, int x1, int y, int noClip);
// Pixel (xs[i], y0 + i) for each i < n: the same bytes, clip tests and
// final pipe position as splashRasterDrawPixel called for each in turn,
// with the run kernels stepping a row at a time.
void splashRasterDrawPixelColumn(SplashRasterContext* ctx, SplashPipe* pipe, int y0, int n, const int* xs,
                                 int noClip);
void splashRasterDrawAALine(int x0, SplashRasterContext* ctx, SplashPipe* pipe, int x1, int y);
// Pixels (x .. x + n - 1, y), inside the bitmap and not clipped, through a
// pipe that uses shape: pixel i with the shape shape[i] / 255; the same bytes
// as splashPipeRun for each pixel whose shape is not 0 (those are left).
void splashRasterDrawShapeRow(SplashRasterContext* ctx, SplashPipe* pipe, int x, int y, const uint8_t* shape, int n);
void splashRasterDrawAAPixel(int y, SplashRasterContext* ctx, SplashPipe* pipe, int x);
// Draws device row y from the sub-pixel spans of its four sub-rows (pairs
// a, b for sub-pixels a .. b - 1; sub-row i holds pairs subRowStart[i] ..
// subRowStart[i + 1] - 1, ascending and disjoint, inside the bitmap): the
// same pixels as splashRasterDrawAALine over a buffer with those bits set.
void splashRasterDrawAASpans(SplashRasterContext* ctx, SplashPipe* pipe, int y, const int* spans,
                             const int* subRowStart);
// Whether pipes of this thread are held to splashPipeRun (the flag above).
int splashPipeGeneralOnly();
void splashRasterResetAARow(SplashRasterContext* ctx);
// Covered sub-pixels (0..16) of column x in the anti-aliasing buffer.
int splashAABufferCoverage(const SplashRasterBitmap* aaBuf, int x);
