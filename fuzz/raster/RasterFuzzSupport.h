// Pieces the raster fuzz targets share: reading the input a byte at a time,
// path operations, a patterned background under the drawing, and the
// bitmap's bytes to compare. Each target keeps its own coordinate table:
// its corpus depends on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/raster/splash/SplashRaster.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace rasterfuzz {

struct ByteReader {
  const uint8_t* p;
  size_t n, i = 0;
  bool more() const { return i < n; }
  uint8_t byte() { return i < n ? p[i++] : 0; }
};

// Colour and alpha that no drawing leaves as they were by chance.
inline void paintBackground(SplashRasterBitmap* bitmap) {
  const int rowLen = splashRasterBitmapRowLength(bitmap);
  for (int y = 0; y < bitmap->height; ++y)
    for (int i = 0; i < rowLen; ++i) bitmap->data[(std::ptrdiff_t)y * bitmap->rowSize + i] = (uint8_t)(y * 31 + i * 7);
  if (bitmap->alpha)
    for (int i = 0; i < bitmap->width * bitmap->height; ++i) bitmap->alpha[i] = (uint8_t)(i % 5 == 0 ? 255 : i * 13);
}

// Every row's colour bytes, then the alpha plane if there is one.
inline void appendBitmap(std::vector<uint8_t>& out, const SplashRasterBitmap* bitmap) {
  const int rowLen = splashRasterBitmapRowLength(bitmap);
  for (int y = 0; y < bitmap->height; ++y) {
    const uint8_t* r = bitmap->data + (std::ptrdiff_t)y * bitmap->rowSize;
    out.insert(out.end(), r, r + rowLen);
  }
  if (bitmap->alpha) out.insert(out.end(), bitmap->alpha, bitmap->alpha + (size_t)bitmap->width * bitmap->height);
}

// Up to maxOps path operations, one byte each (move, line, curve, close)
// with their coordinates from the target's own reader.
template <class Reader>
void readPathOps(Reader& r, SplashRasterPath* p, int maxOps) {
  for (int count = 0; r.more() && count < maxOps; ++count) {
    switch (r.byte() % 4) {
      case 0: {
        const double x = r.coord(), y = r.coord();
        splashRasterPathMoveTo(p, x, y);
        break;
      }
      case 1: {
        const double x = r.coord(), y = r.coord();
        splashRasterPathLineTo(p, x, y);
        break;
      }
      case 2: {
        double c[6];
        for (double& v : c) v = r.coord();
        splashRasterPathCurveTo(p, c[0], c[1], c[2], c[3], c[4], c[5]);
        break;
      }
      default: splashRasterPathClose(p); break;
    }
  }
}

}  // namespace rasterfuzz
