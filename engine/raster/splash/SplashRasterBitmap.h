// The page raster and the solid paint record.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashTypes.h"

// Pixel formats.
enum : int {
  splashModeMono1 = 0,  // 1 bit, most significant first, set = white
  splashModeMono8 = 1,  // 8-bit grey
  splashModeRGB8 = 2,   // red, green, blue
  splashModeBGR8 = 3,   // blue, green, red in storage
};

struct SplashRasterBitmap {
  int width;
  int height;
  // Bytes from row y to row y + 1; negative for a bottom-up bitmap.
  int rowSize;
  int mode;
  // Row 0 (the top row); for a bottom-up bitmap the last row in memory.
  uint8_t* data;
  // width x height bytes, top-down and unpadded, or null.
  uint8_t* alpha;
};

// A new bitmap with uninitialised pixels, or null when a side is not in
// 1 .. 2^24, the mode or pad is invalid, the block exceeds the pixel budget
// or an allocation fails.
SplashRasterBitmap* splashRasterBitmapCreate(int width, int height, int rowPad, int mode, int hasAlpha,
                                             int topDown);
// 1, or 0 for null.
int splashRasterBitmapFree(SplashRasterBitmap* bitmap);
// The pixel in red, green, blue order (grey and 1-bit in the first byte, 1-bit
// as 0 or 255); outside the bitmap the output is left untouched.
void splashRasterBitmapPixel(const SplashRasterBitmap* bitmap, int x, int y, uint8_t* out);
// The byte length of one row (the absolute row size).
inline int splashRasterBitmapRowLength(const SplashRasterBitmap* b) { return b->rowSize < 0 ? -b->rowSize : b->rowSize; }
// The lowest address of the pixel block.
uint8_t* splashRasterBitmapBlock(const SplashRasterBitmap* bitmap);

enum : int { splashPaintSolid = 1 };

struct SplashPaintColor {
  int kind;
  uint8_t color[3];
};

SplashPaintColor* splashPaintColorCreate(const uint8_t* color);
SplashPaintColor* splashPaintColorCopy(const SplashPaintColor* paint);
int splashPaintColorFree(SplashPaintColor* paint);
// Writes the colour only for a solid paint.
void splashPaintColorGet(const SplashPaintColor* paint, uint8_t* out);
bool splashPaintColorIsSolid(const SplashPaintColor* paint);
