/*
 * Creates, frees and reads raster bitmaps, and makes solid paint colours. A bitmap's pixels sit in
 * one malloc'd block of padded rows. Bottom-up bitmaps point data at the last row and use a
 * negative rowSize, so row y is always data + y * rowSize, and splashRasterBitmapBlock recovers
 * the block's start for freeing. The optional alpha plane is a separate unpadded array of one byte
 * per pixel.
 */
#include "engine/raster/splash/SplashRasterBitmap.h"

#include <cstdlib>
#include <cstring>

#include "platform/Memory.h"

SplashRasterBitmap* splashRasterBitmapCreate(int width, int height, int rowPad, int mode, int hasAlpha,
                                             int topDown) {
  if (width < 1 || height < 1 || width > splashMaxBitmapSide || height > splashMaxBitmapSide) return nullptr;
  if (rowPad < 1 || rowPad > 64 || mode < splashModeMono1 || mode > splashModeBGR8) return nullptr;
  // The pixel count is taken in 64 bits so width * height cannot overflow before the limit checks.
  int64_t pixels = int64_t(width) * height;
  if (pixels > splashMaxBitmapPixels) return nullptr;
  int64_t length;
  switch (mode) {
    // Mono1 packs eight pixels per byte, rounded up: width 10 takes 2 bytes.
    case splashModeMono1: length = (int64_t(width) + 7) >> 3; break;
    case splashModeMono8: length = width; break;
    default: length = int64_t(width) * 3; break;
  }
  // Rounds the row length up to a multiple of rowPad: width 10 in a three-byte mode gives 30, and
  // rowPad 4 makes it 32.
  length = length + rowPad - 1;
  length -= length % rowPad;
  int64_t bytes = length * height;
  // rowSize is an int, so a row longer than INT32_MAX is refused as well as an oversized block.
  if (bytes > splashMaxBitmapBytes || length > INT32_MAX) return nullptr;

  auto* bitmap = static_cast<SplashRasterBitmap*>(std::calloc(1, sizeof(SplashRasterBitmap)));
  if (!bitmap) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc((size_t)bytes));
  if (!block) {
    std::free(bitmap);
    return nullptr;
  }
  // A page's bitmap is cleared whole right after: large pages save most of
  // the first clear's page faults.
  if (bytes >= ((int64_t)4 << 20)) platform::adviseWholeWrite(block, (size_t)bytes);
  bitmap->width = width;
  bitmap->height = height;
  bitmap->mode = mode;
  if (topDown) {
    bitmap->data = block;
    bitmap->rowSize = (int)length;
  } else {
    bitmap->data = block + length * (height - 1);
    bitmap->rowSize = -(int)length;
  }
  if (hasAlpha) {
    // Neither this plane nor the pixel block is initialised; the caller must clear them.
    bitmap->alpha = static_cast<uint8_t*>(std::malloc((size_t)pixels));
    if (!bitmap->alpha) {
      std::free(block);
      std::free(bitmap);
      return nullptr;
    }
  }
  return bitmap;
}

uint8_t* splashRasterBitmapBlock(const SplashRasterBitmap* bitmap) {
  if (bitmap->rowSize >= 0) return bitmap->data;
  return bitmap->data + (std::ptrdiff_t)(bitmap->height - 1) * bitmap->rowSize;
}

int splashRasterBitmapFree(SplashRasterBitmap* bitmap) {
  if (!bitmap) return 0;
  // For a bottom-up bitmap data is not the allocated pointer, so the block's start is recomputed
  // first.
  std::free(splashRasterBitmapBlock(bitmap));
  std::free(bitmap->alpha);
  std::free(bitmap);
  return 1;
}

void splashRasterBitmapPixel(const SplashRasterBitmap* bitmap, int x, int y, uint8_t* out) {
  if (x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return;
  const uint8_t* row = bitmap->data + (std::ptrdiff_t)y * bitmap->rowSize;
  switch (bitmap->mode) {
    // Bit 7 is the leftmost pixel of each byte; a set bit reads as 255.
    case splashModeMono1: out[0] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; break;
    case splashModeMono8: out[0] = row[x]; break;
    case splashModeRGB8:
      out[0] = row[3 * x];
      out[1] = row[3 * x + 1];
      out[2] = row[3 * x + 2];
      break;
    default:
      // The remaining modes store the three bytes in reverse order; they are swapped back here.
      out[0] = row[3 * x + 2];
      out[1] = row[3 * x + 1];
      out[2] = row[3 * x];
      break;
  }
}

SplashPaintColor* splashPaintColorCreate(const uint8_t* color) {
  auto* paint = static_cast<SplashPaintColor*>(std::malloc(sizeof(SplashPaintColor)));
  if (!paint) return nullptr;
  paint->kind = splashPaintSolid;
  std::memcpy(paint->color, color, 3);
  return paint;
}

SplashPaintColor* splashPaintColorCopy(const SplashPaintColor* paint) {
  if (!paint) return nullptr;
  auto* copy = static_cast<SplashPaintColor*>(std::malloc(sizeof(SplashPaintColor)));
  if (copy) *copy = *paint;
  return copy;
}

int splashPaintColorFree(SplashPaintColor* paint) {
  if (!paint) return 0;
  std::free(paint);
  return 1;
}

void splashPaintColorGet(const SplashPaintColor* paint, uint8_t* out) {
  // Non-solid or null paint leaves out untouched.
  if (paint && paint->kind == splashPaintSolid) std::memcpy(out, paint->color, 3);
}

bool splashPaintColorIsSolid(const SplashPaintColor* paint) { return paint && paint->kind == splashPaintSolid; }
