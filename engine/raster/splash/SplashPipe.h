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
  uint8_t* softMaskPtr;
  uint8_t* dest;
  uint8_t destMask;
  uint8_t* destAlpha;
  double shape;
  int noTransparency;
  int type;
  int nonIsolatedComps;
  uint8_t colorBuf[3];
};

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
void splashRasterDrawAALine(int x0, SplashRasterContext* ctx, SplashPipe* pipe, int x1, int y);
void splashRasterDrawAAPixel(int y, SplashRasterContext* ctx, SplashPipe* pipe, int x);
void splashRasterResetAARow(SplashRasterContext* ctx);
// Covered sub-pixels (0..16) of column x in the anti-aliasing buffer.
int splashAABufferCoverage(const SplashRasterBitmap* aaBuf, int x);
