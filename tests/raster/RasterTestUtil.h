// Helpers shared by the rasteriser tests: owned records, small path
// builders and pixel readers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cstring>

#include "engine/raster/splash/SplashPipe.h"
#include "engine/raster/splash/SplashRaster.h"

struct BitmapDeleter {
  void operator()(SplashRasterBitmap* b) const { splashRasterBitmapFree(b); }
};
struct ContextDeleter {
  void operator()(SplashRasterContext* c) const { splashRasterDestroy(c); }
};
struct PathDeleter {
  void operator()(SplashRasterPath* p) const { splashRasterPathFree(p); }
};
using BitmapPtr = std::unique_ptr<SplashRasterBitmap, BitmapDeleter>;
using ContextPtr = std::unique_ptr<SplashRasterContext, ContextDeleter>;
using PathPtr = std::unique_ptr<SplashRasterPath, PathDeleter>;

// A bitmap and a context over it, cleared to white (alpha 255 when present).
struct Canvas {
  // Members are destroyed in reverse order, so ctx is released before the bitmap it was created
  // over.
  BitmapPtr bitmap;
  ContextPtr ctx;
  Canvas(int w, int h, int mode, bool aa, bool alpha = false, int pad = 1,
         const SplashHalftoneParams* screen = nullptr) {
    // The alpha flag decides whether the bitmap gets an alpha plane at all; without one, the alpha
    // argument to the clear below has nothing to write to.
    bitmap.reset(splashRasterBitmapCreate(w, h, pad, mode, alpha ? 1 : 0, 1));
    ctx.reset(splashRasterCreate(bitmap.get(), aa ? 1 : 0, nullptr, screen));
    const uint8_t white[3] = {255, 255, 255};
    splashRasterClear(ctx.get(), white, 255);
  }
  SplashRasterContext* c() { return ctx.get(); }
  SplashRasterBitmap* b() { return bitmap.get(); }
  // Only the first component that splashRasterBitmapPixel writes is returned; p starts zeroed so
  // any slot it leaves unwritten reads 0.
  uint8_t grey(int x, int y) const {
    uint8_t p[3] = {0, 0, 0};
    splashRasterBitmapPixel(bitmap.get(), x, y, p);
    return p[0];
  }
  void rgb(int x, int y, uint8_t* out) const { splashRasterBitmapPixel(bitmap.get(), x, y, out); }
  void setFill(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t c[3] = {r, g, b};
    splashRasterSetFillColor(ctx.get(), splashPaintColorCreate(c));
  }
  void setStroke(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t c[3] = {r, g, b};
    splashRasterSetStrokeColor(ctx.get(), splashPaintColorCreate(c));
  }
  // Rows of the grey image as text: '#' for 0, '.' for 255, '+' otherwise.
  std::string picture() const {
    std::string s;
    for (int y = 0; y < bitmap->height; ++y) {
      for (int x = 0; x < bitmap->width; ++x) {
        uint8_t v = grey(x, y);
        s += v == 0 ? '#' : v == 255 ? '.' : '+';
      }
      s += '\n';
    }
    return s;
  }
  // A pixel counts as dark below 128: an anti-aliased edge at 127 counts, one at 128 does not.
  int countDark() const {
    int n = 0;
    for (int y = 0; y < bitmap->height; ++y)
      for (int x = 0; x < bitmap->width; ++x) n += grey(x, y) < 128;
    return n;
  }
};

inline PathPtr makePath() { return PathPtr(splashRasterPathCreate()); }

// Both branches trace the same four corners from (x0, y0), but in opposite directions, giving
// opposite winding for nonzero fills of overlapping paths.
inline PathPtr rectPath(double x0, double y0, double x1, double y1, bool clockwise = true) {
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), x0, y0);
  if (clockwise) {
    splashRasterPathLineTo(p.get(), x1, y0);
    splashRasterPathLineTo(p.get(), x1, y1);
    splashRasterPathLineTo(p.get(), x0, y1);
  } else {
    splashRasterPathLineTo(p.get(), x0, y1);
    splashRasterPathLineTo(p.get(), x1, y1);
    splashRasterPathLineTo(p.get(), x1, y0);
  }
  // Closing adds the edge back to (x0, y0), so the fill sees a closed outline even though only
  // three lines are drawn.
  splashRasterPathClose(p.get());
  return p;
}

// The six entries go to splashRasterSetMatrix in the order a to f, packed as one array.
inline void setMatrix(SplashRasterContext* ctx, double a, double b, double c, double d, double e, double f) {
  const double m[6] = {a, b, c, d, e, f};
  splashRasterSetMatrix(ctx, m);
}
