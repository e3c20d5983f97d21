// Fills one path twice onto the same patterned target under the same state:
// once by the fast routes (chains or sorted spans, run kernels) and once held
// to the bit buffer and the general pipe. Stops when the two results differ
// in any byte or in the returned code.
//
// Layout: byte 0 picks mode (bits 0-1), alpha plane (bit 2), clip (bits
// 3-4: none, rectangle, rectangle and triangle), the even-odd rule (bit 5)
// and the paint (bits 6-7: opaque, alpha, alpha 0, alpha with a blend);
// bytes 1 and 2 the target size; then four clip coordinates, then path
// operations, each an opcode byte and its coordinates.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/raster/splash/SplashPipe.h"
#include "engine/raster/splash/SplashRaster.h"
#include "fuzz/raster/RasterFuzzSupport.h"

namespace {

struct Reader : rasterfuzz::ByteReader {
  // Quarter-pixel steps around the target (sub-pixel corners, ties and
  // level or upright runs) and a few extreme values.
  double coord() {
    const uint8_t v = byte();
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[10] = {std::numeric_limits<double>::quiet_NaN(), inf, 1e9, -1e9, 16777216.5, 1e-309,
                                 0.5, 63.999, 64.001, -0.001};
    if (v >= 246) return specials[v - 246];
    return (v - 40) * 0.25 + (v % 3) * 0.0625;
  }
};

void blendMultiply(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode <= 1 ? 1 : 3;
  for (int i = 0; i < n; ++i) out[i] = (uint8_t)((src[i] * dest[i]) / 255);
}

struct Result {
  int code;
  std::vector<uint8_t> bytes;
};

Result fill(const uint8_t* data, size_t size, bool general) {
  Result out{0, {}};
  Reader r{{data, size}};
  const uint8_t head = r.byte();
  const int mode = head & 3, clip = (head >> 3) & 3, paint = head >> 6;
  // Up to 286 wide: rows with few spans far apart take their own route.
  const int w = 1 + (r.byte() % 96) * 3, h = 1 + r.byte() % 96;
  SplashRasterBitmap* bitmap = splashRasterBitmapCreate(w, h, 1, mode, (head >> 2) & 1, 1);
  if (!bitmap) return out;
  SplashRasterContext* ctx = splashRasterCreate(bitmap, 1, nullptr, nullptr);
  if (!ctx) {
    splashRasterBitmapFree(bitmap);
    return out;
  }
  const int rowLen = splashRasterBitmapRowLength(bitmap);
  uint8_t* block = splashRasterBitmapBlock(bitmap);
  for (int i = 0; i < rowLen * h; ++i) block[i] = (uint8_t)(i * 37 + (i >> 5));
  if (bitmap->alpha)
    for (int i = 0; i < w * h; ++i) bitmap->alpha[i] = (uint8_t)((i % 3) ? 255 : i * 11);
  const uint8_t colour[3] = {200, 90, 30};
  splashRasterSetFillColor(ctx, splashPaintColorCreate(colour));
  if (paint) splashRasterSetFillAlpha(ctx, paint == 2 ? 0.0 : 0.6);
  if (paint == 3) splashRasterSetBlendFunction(ctx, blendMultiply);
  const double c0 = r.coord(), c1 = r.coord(), c2 = r.coord(), c3 = r.coord();
  if (clip) {
    splashClipRegionClipToRect(ctx->state->clip, c0, c1, c2, c3);
    if (clip >= 2) {
      SplashRasterPath* t = splashRasterPathCreate();
      splashRasterPathMoveTo(t, c0, c1);
      splashRasterPathLineTo(t, c2, c1 + 3.3);
      splashRasterPathLineTo(t, (c0 + c2) / 2, c3);
      splashRasterPathClose(t);
      splashRasterClipToPath(ctx, t, 0);
      splashRasterPathFree(t);
    }
  }
  SplashRasterPath* p = splashRasterPathCreate();
  rasterfuzz::readPathOps(r, p, 200);
  splashPipeSetGeneralOnly(general ? 1 : 0);
  out.code = splashRasterFillPath(ctx, p, (head >> 5) & 1);
  splashPipeSetGeneralOnly(0);
  out.bytes.assign(block, block + (size_t)rowLen * h);
  if (bitmap->alpha) out.bytes.insert(out.bytes.end(), bitmap->alpha, bitmap->alpha + (size_t)w * h);
  splashRasterPathFree(p);
  splashRasterDestroy(ctx);
  splashRasterBitmapFree(bitmap);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const Result fast = fill(data, size, false), general = fill(data, size, true);
  if (fast.code != general.code || fast.bytes != general.bytes) std::abort();
  return 0;
}
