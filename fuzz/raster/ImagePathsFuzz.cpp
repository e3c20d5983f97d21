// Draws one image or mask, with the line paths on and then off, onto the
// same patterned target under the same state, and stops when the two
// results differ in any byte (or in the rows asked of the source). Matrices
// lean towards the shapes the line paths take: upright, flipped, turned a
// quarter, shifted along rows or columns, unscaled, integer scales and a
// few pixels larger than the source.
//
// Layout: byte 0 picks mode (bits 0-1), anti-aliasing (bit 2), alpha plane
// (bit 3), operation (bits 4-5: image, image with alpha, mask, glyph
// mask) and how many kernel variants below the widest the line paths use
// (bits 6-7); byte 1 the state (clip rectangle, clip triangle, fill alpha, blend,
// soft mask as bits); bytes 2-5 target and source sizes; byte 6 the matrix
// shape, then matrix, clip and source bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/raster/splash/SplashImageKernels.h"
#include "engine/raster/splash/SplashRaster.h"
#include "engine/raster/splash/SplashRasterImage.h"
#include "fuzz/raster/RasterFuzzSupport.h"

namespace {

struct Reader : rasterfuzz::ByteReader {
  // Mostly small steps of a quarter pixel; a few extreme values.
  double coord() {
    const uint8_t v = byte();
    const double specials[8] = {std::numeric_limits<double>::quiet_NaN(), 1e9, -1e9, 1e-9, 0.5, 63.999, 64.001, -0.001};
    if (v >= 248) return specials[v - 248];
    return (v - 100) * 0.25;
  }
  double scale() {
    const uint8_t v = byte();
    if (v < 64) return (double)(v % 16) - 8 + (v >= 32 ? 0.5 : 0);  // integers and halves
    return coord();
  }
};

struct Source {
  std::vector<uint8_t> bytes;
  int rowBytes = 0, w = 0, available = 0, rows = 0, calls = 0;
  bool mask = false;
  static int read(void* data, uint8_t* row, uint8_t* alpha) {
    auto* s = static_cast<Source*>(data);
    ++s->calls;
    if (s->rows >= s->available) return 0;
    const size_t base = (size_t)s->rows * 7;
    for (int i = 0; i < s->rowBytes; ++i) {
      const uint8_t b = s->bytes.empty() ? 0 : s->bytes[(base + i) % s->bytes.size()];
      row[i] = s->mask ? (uint8_t)(b % 3 == 0 ? 0 : b % 5) : b;
    }
    if (alpha)
      for (int i = 0; i < s->w; ++i) alpha[i] = s->bytes.empty() ? 0 : s->bytes[(base * 3 + i) % s->bytes.size()];
    ++s->rows;
    return 1;
  }
};

void blendScreen(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode <= 1 ? 1 : 3;
  for (int i = 0; i < n; ++i) out[i] = (uint8_t)(src[i] + dest[i] - src[i] * dest[i] / 255);
}

struct Setup {
  int mode, aa, alphaPlane, op, state, bw, bh, iw, ih, shape;
  double m[6];
  double clip[6];
  double fillAlpha;
  uint8_t fill[3];
  int available;
  std::vector<uint8_t> srcBytes;
};

// The target bytes and alpha plane after the drawing, and the source calls.
std::vector<uint8_t> render(const Setup& s) {
  std::vector<uint8_t> out;
  SplashRasterBitmap* bitmap = splashRasterBitmapCreate(s.bw, s.bh, 1, s.mode, s.alphaPlane, 1);
  if (!bitmap) return out;
  SplashRasterContext* ctx = splashRasterCreate(bitmap, s.aa, nullptr, nullptr);
  if (!ctx) {
    splashRasterBitmapFree(bitmap);
    return out;
  }
  rasterfuzz::paintBackground(bitmap);
  splashRasterSetFillColor(ctx, splashPaintColorCreate(s.fill));
  if (s.state & 1) splashClipRegionClipToRect(splashRasterCurrentState(ctx)->clip, s.clip[0], s.clip[1], s.clip[2], s.clip[3]);
  if (s.state & 2) {
    SplashRasterPath* p = splashRasterPathCreate();
    splashRasterPathMoveTo(p, s.clip[0], s.clip[1]);
    splashRasterPathLineTo(p, s.clip[2], s.clip[3]);
    splashRasterPathLineTo(p, s.clip[4], s.clip[5]);
    splashRasterPathClose(p);
    splashRasterClipToPath(ctx, p, 0);
    splashRasterPathFree(p);
  }
  if (s.state & 4) splashRasterSetFillAlpha(ctx, s.fillAlpha);
  if (s.state & 8) splashRasterSetBlendFunction(ctx, blendScreen);
  if (s.state & 16) {
    SplashRasterBitmap* sm = splashRasterBitmapCreate(s.bw, s.bh, 1, splashModeMono8, 0, 1);
    if (sm) {
      for (int y = 0; y < s.bh; ++y)
        for (int x = 0; x < s.bw; ++x) sm->data[(std::ptrdiff_t)y * sm->rowSize + x] = (uint8_t)(x * 29 + y * 3);
      if (splashRasterSetSoftMask(ctx, sm) != 0) splashRasterBitmapFree(sm);
    }
  }
  Source src;
  src.bytes = s.srcBytes;
  src.available = s.available;
  src.w = s.iw;
  src.mask = s.op >= 2;
  const int srcMode = s.mode <= 1 ? splashModeMono8 : s.mode;
  src.rowBytes = s.iw * (src.mask || srcMode == splashModeMono8 ? 1 : 3);
  int code;
  if (src.mask)
    code = splashRasterFillImageMask(ctx, Source::read, &src, s.iw, s.ih, s.m, s.op == 3);
  else
    code = splashRasterDrawImage(ctx, Source::read, &src, srcMode, s.op == 1, s.iw, s.ih, s.m);
  rasterfuzz::appendBitmap(out, bitmap);
  for (int v : {code, src.calls}) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
  }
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
  s.op = (head >> 4) & 3;
  const int kernelsBelow = head >> 6;
  s.state = r.byte();
  s.bw = 1 + r.byte() % 48;
  s.bh = 1 + r.byte() % 48;
  s.iw = 1 + r.byte() % 40;
  s.ih = 1 + r.byte() % 40;
  s.shape = r.byte() % 7;
  const double a = r.scale() * 4, b = r.scale() * 4, c = r.coord(), d = r.coord(), e = r.coord(), f = r.coord();
  switch (s.shape) {
    case 0: s.m[0] = a; s.m[1] = 0; s.m[2] = 0; s.m[3] = b; break;      // upright, flips
    case 1: s.m[0] = 0; s.m[1] = a; s.m[2] = b; s.m[3] = 0; break;      // quarter turns
    case 2: s.m[0] = a; s.m[1] = 0; s.m[2] = c; s.m[3] = b; break;      // rows shifted along
    case 3: s.m[0] = 0; s.m[1] = a; s.m[2] = b; s.m[3] = c; break;      // turned, columns shifted
    case 4: s.m[0] = s.iw - 1; s.m[1] = 0; s.m[2] = 0; s.m[3] = s.ih - 1; break;  // unscaled
    case 6:  // a few pixels larger than the source: columns and rows repeated here and there
      s.m[0] = s.iw + (std::isfinite(a) ? std::fmod(std::fabs(a), 4) : 0);
      s.m[1] = 0;
      s.m[2] = 0;
      s.m[3] = (b < 0 ? -1 : 1) * (s.ih + (std::isfinite(b) ? std::fmod(std::fabs(b), 4) : 0));
      break;
    default: s.m[0] = a; s.m[1] = c; s.m[2] = d; s.m[3] = b; break;     // anything
  }
  s.m[4] = e;
  s.m[5] = f;
  for (double& v : s.clip) v = r.coord() * 0.5 + 12;
  s.fillAlpha = r.byte() / 255.0;
  for (uint8_t& v : s.fill) v = r.byte();
  const uint8_t avail = r.byte();
  s.available = avail < 200 ? 1 << 20 : avail - 200;
  while (r.i < r.n && s.srcBytes.size() < 256) s.srcBytes.push_back(r.byte());

  splashImageSetKernelLevel(99);
  splashImageSetKernelLevel(splashImageKernelLevel() - kernelsBelow);
  const std::vector<uint8_t> rows = render(s);
  splashImageSetKernelLevel(99);
  splashRasterImageSetRowPaths(0);
  const std::vector<uint8_t> pixels = render(s);
  splashRasterImageSetRowPaths(1);
  if (rows != pixels) __builtin_trap();
  return 0;
}
