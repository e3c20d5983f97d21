// Strokes one path twice onto the same patterned target under the same
// state: once with the fast routes (anti-aliased outlines drawn piece by
// piece, steep hairline rows straight through the pipe) and once held to the
// general fill and the per-pixel hairline draw. Stops when the two results
// differ in any byte or in the returned code.
//
// Layout: byte 0 picks mode (bits 0-1), anti-aliasing (bit 2), alpha plane
// (bit 3), clip (bits 4-5: none, rectangle, rectangle and triangle), dash
// (bit 6) and stroke adjustment (bit 7); bytes 1 and 2 the target size;
// byte 3 the line width (0: hairline, 255: subnormal); byte 4 cap, join, blend
// function (bit 6) and alpha; byte 5
// the miter limit; byte 6 the matrix shape; then matrix, clip and dash
// bytes, then path operations, each an opcode byte and its coordinates.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/raster/splash/SplashRaster.h"
#include "engine/raster/splash/SplashRasterStroke.h"
#include "fuzz/raster/RasterFuzzSupport.h"

namespace {

struct Reader : rasterfuzz::ByteReader {
  // Quarter-pixel steps around the target; a few extreme and tiny values
  // (subnormal heights give slopes that overflow).
  double coord() {
    const uint8_t v = byte();
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[12] = {std::numeric_limits<double>::quiet_NaN(), inf, 1e9, -1e9, 16777216.5, 1e-309,
                                 -1e-309, 5e-310, 0.5, 63.999, 64.001, -0.001};
    if (v >= 244) return specials[v - 244];
    return (v - 40) * 0.25;
  }
};

// A blend function, so that the pipe's blend kernels are compared too.
void multiplyBlend(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode == splashModeRGB8 || mode == splashModeBGR8 ? 3 : 1;
  for (int i = 0; i < n; ++i) out[i] = (uint8_t)(src[i] * dest[i] / 255);
}

struct Setup {
  int mode, aa, alphaPlane, clip, dash, adjust, blend, w, h;
  double width, miterLimit, alpha;
  int cap, join;
  double m[6];
  double clipPts[6];
  double dashArr[2], dashPhase;
  std::vector<uint8_t> ops;  // the path program
};

SplashRasterPath* buildPath(const std::vector<uint8_t>& ops) {
  SplashRasterPath* p = splashRasterPathCreate();
  if (!p) return nullptr;
  Reader r{{ops.data(), ops.size()}};
  rasterfuzz::readPathOps(r, p, 64);
  return p;
}

std::vector<uint8_t> render(const Setup& s, int general) {
  std::vector<uint8_t> out;
  SplashRasterBitmap* bitmap = splashRasterBitmapCreate(s.w, s.h, 1, s.mode, s.alphaPlane, 1);
  if (!bitmap) return out;
  SplashRasterContext* ctx = splashRasterCreate(bitmap, s.aa, nullptr, nullptr);
  if (!ctx) {
    splashRasterBitmapFree(bitmap);
    return out;
  }
  rasterfuzz::paintBackground(bitmap);
  const uint8_t color[3] = {30, 140, 220};
  splashRasterSetStrokeColor(ctx, splashPaintColorCreate(color));
  splashRasterSetStrokeAlpha(ctx, s.alpha);
  splashRasterSetLineWidth(ctx, s.width);
  splashRasterSetLineCap(ctx, s.cap);
  splashRasterSetLineJoin(ctx, s.join);
  splashRasterSetMiterLimit(ctx, s.miterLimit);
  splashRasterSetStrokeAdjust(ctx, s.adjust);
  if (s.blend) splashRasterSetBlendFunction(ctx, multiplyBlend);
  if (s.dash) splashRasterSetLineDash(ctx, s.dashArr, 2, s.dashPhase);
  if (s.clip >= 1)
    splashClipRegionClipToRect(splashRasterCurrentState(ctx)->clip, s.clipPts[0], s.clipPts[1], s.clipPts[2],
                               s.clipPts[3]);
  if (s.clip >= 2) {
    SplashRasterPath* tri = splashRasterPathCreate();
    splashRasterPathMoveTo(tri, s.clipPts[0], s.clipPts[1]);
    splashRasterPathLineTo(tri, s.clipPts[4], s.clipPts[5]);
    splashRasterPathLineTo(tri, s.clipPts[2], s.clipPts[3]);
    splashRasterPathClose(tri);
    splashRasterClipToPath(ctx, tri, 0);
    splashRasterPathFree(tri);
  }
  splashRasterSetMatrix(ctx, s.m);
  SplashRasterPath* path = buildPath(s.ops);
  int code = -1;
  if (path) {
    splashRasterStrokeSetGeneralOnly(general);
    code = splashRasterStrokePath(ctx, path);
    splashRasterStrokeSetGeneralOnly(0);
    splashRasterPathFree(path);
  }
  rasterfuzz::appendBitmap(out, bitmap);
  out.push_back((uint8_t)code);
  splashRasterDestroy(ctx);
  splashRasterBitmapFree(bitmap);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  Reader r{{data, size}};
  Setup s;
  const uint8_t head = r.byte();
  s.mode = head & 3;
  s.aa = (head >> 2) & 1;
  s.alphaPlane = (head >> 3) & 1;
  s.clip = (head >> 4) & 3;
  s.dash = (head >> 6) & 1;
  s.adjust = head >> 7;
  s.w = 1 + r.byte() % 64;
  s.h = 1 + r.byte() % 64;
  const uint8_t wb = r.byte();
  // 0 a hairline; up to 199 sixteenths; then thousandths; 255 subnormal.
  s.width = wb == 0 ? 0 : wb < 200 ? wb / 16.0 : wb < 255 ? (wb - 200) * 1e-3 : 2e-309;
  const uint8_t style = r.byte();
  s.cap = style % 3;
  s.join = (style / 3) % 3;
  s.alpha = (style & 0x80) ? 0.55 : 1;
  s.blend = (style >> 6) & 1;
  s.miterLimit = 1 + r.byte() / 16.0;
  const uint8_t shape = r.byte();
  const double a = r.coord() * 0.25, b = r.coord() * 0.25, c = r.coord() * 0.25, d = r.coord() * 0.25;
  const double e = r.coord(), f = r.coord();
  switch (shape % 4) {
    case 0: s.m[0] = 1; s.m[1] = 0; s.m[2] = 0; s.m[3] = 1; break;  // identity
    case 1: s.m[0] = a; s.m[1] = 0; s.m[2] = 0; s.m[3] = -a; break;  // page flip
    case 2: {                                                        // rotation and scale
      const double ang = shape * 0.0246, sc = 0.3 + std::fabs(a);
      s.m[0] = sc * std::cos(ang);
      s.m[1] = sc * std::sin(ang);
      s.m[2] = -sc * std::sin(ang);
      s.m[3] = sc * std::cos(ang);
      break;
    }
    default: s.m[0] = a; s.m[1] = b; s.m[2] = c; s.m[3] = d;  // anything
  }
  s.m[4] = shape % 4 == 0 ? 0 : e;
  s.m[5] = shape % 4 == 0 ? 0 : f;
  for (double& v : s.clipPts) v = r.coord();
  s.dashArr[0] = r.byte() / 8.0;
  s.dashArr[1] = r.byte() / 8.0;
  s.dashPhase = r.byte() / 4.0;
  while (r.more() && s.ops.size() < 512) s.ops.push_back(r.byte());

  if (render(s, 0) != render(s, 1)) __builtin_trap();
  return 0;
}
