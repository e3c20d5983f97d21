#include "engine/raster/splash/SplashCoverageRuns.h"

#include <cstring>

#include "engine/raster/splash/SplashMix.h"
#include "engine/raster/splash/SplashRaster.h"

namespace {
// Any run through the pipe's own span draw, which with noClip takes the
// run kernels (or the pipe pixel by pixel) at the alpha the pipe derives
// from its shape: the coverage's.
inline void drawRunByPipe(SplashRasterContext* ctx, SplashPipe* pipe, int y, const SplashCoverageRun& r) {
  pipe->shape = ctx->gamma[r.t];
  splashRasterDrawSpan(ctx, pipe, r.x, r.x + r.n - 1, y, 1);
}
}  // namespace

void splashRasterDrawCoverageRuns(SplashRasterContext* ctx, SplashPipe* pipe, int y, const SplashCoverageRun* runs,
                                  int n) {
  const SplashRasterBitmap* b = ctx->bitmap;
  if (n <= 0 || y < 0 || y >= b->height) return;
  const bool colour = b->mode == splashModeRGB8 || b->mode == splashModeBGR8;
  if (pipe->runKind != splashPipeKindMix || !(colour || b->mode == splashModeMono8)) {
    for (int k = 0; k < n; ++k) drawRunByPipe(ctx, pipe, y, runs[k]);
    return;
  }
  // A constant-alpha mix over an opaque target (the usual anti-aliased
  // stroke): short runs are mixed or stored here, long ones go to the
  // pipe's vector kernels.
  uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
  const uint8_t* c = pipe->storeColor;
  const uint8_t* alphaOf = pipe->aByCoverage;
  if (colour) {
    for (int k = 0; k < n; ++k) {
      const SplashCoverageRun& r = runs[k];
      const int aSrc = alphaOf[r.t];
      uint8_t* d = row + (std::ptrdiff_t)3 * r.x;
      if (r.n == 1) {
        // An edge pixel (or a whole one: full alpha stores the colour).
        splashMixPixel3(d, aSrc, c);
      } else if (aSrc == 255) {
        // Whole pixels at full alpha take the colour.
        splashStoreColorRun(d, r.n, 3, c, pipe->storePattern);
      } else if (r.n <= 4) {
        const int inv = 255 - aSrc, s0 = aSrc * c[0], s1 = aSrc * c[1], s2 = aSrc * c[2];
        for (int i = 0; i < r.n; ++i, d += 3) {
          d[0] = (uint8_t)splashExactDiv255(inv * d[0] + s0);
          d[1] = (uint8_t)splashExactDiv255(inv * d[1] + s1);
          d[2] = (uint8_t)splashExactDiv255(inv * d[2] + s2);
        }
      } else {
        drawRunByPipe(ctx, pipe, y, r);
      }
    }
    return;
  }
  for (int k = 0; k < n; ++k) {
    const SplashCoverageRun& r = runs[k];
    const int aSrc = alphaOf[r.t];
    uint8_t* d = row + r.x;
    if (aSrc == 255) {
      std::memset(d, c[0], (size_t)r.n);
    } else if (r.n <= 4) {
      const int inv = 255 - aSrc, s0 = aSrc * c[0];
      for (int i = 0; i < r.n; ++i) d[i] = (uint8_t)splashExactDiv255(inv * d[i] + s0);
    } else {
      drawRunByPipe(ctx, pipe, y, r);
    }
  }
}
