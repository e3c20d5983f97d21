// Runs a byte-coded drawing program against the rasteriser core: paths with
// any coordinates (huge, infinite and NaN included), fills, strokes, dashes,
// clips, state saves, images, masks, glyphs and compositing on a small
// bitmap of any mode. Every operation must stay inside its bitmaps.
//
// Layout: byte 0 picks mode (bits 0-1), anti-aliasing (bit 2) and alpha
// plane (bit 3); bytes 1 and 2 the width and height (1..64); then opcodes,
// each followed by its operand bytes.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/raster/splash/SplashRaster.h"
#include "fuzz/raster/RasterFuzzSupport.h"

namespace {

// Maps a byte to a coordinate in half-pixel steps: 40 gives 0, 168 gives 64, 0 gives -20 and 239
// gives 99.5. Bytes 240..255 index the 16-entry table of extreme values instead.
struct Reader : rasterfuzz::ByteReader {
  // Small steps around the bitmap, with a few codes for extreme values.
  double coord() {
    const uint8_t v = byte();
    const double inf = std::numeric_limits<double>::infinity();
    const double special[16] = {
        std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e30, -1e30, 2147483648.0, -2147483649.0, 1e9,
        -1e9,      16777216.5, -16777216.5, 1e-300, 0.5, 63.999, 64.001, -0.001};
    if (v >= 240) return special[v - 240];
    return (v - 40) * 0.5;
  }
  // Maps a byte onto 0..1: 0 gives 0.0 and 255 gives 1.0.
  double unit() { return byte() / 255.0; }
};

// Supplies image rows from a short byte list. pos carries across calls, so each row continues
// where the last one stopped and wraps around the list. An empty list yields zeros. The reader
// always returns 1, so it never runs out of rows.
struct RowSource {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  int rowBytes, w;
  static int read(void* data, uint8_t* row, uint8_t* alpha) {
    auto* s = static_cast<RowSource*>(data);
    for (int i = 0; i < s->rowBytes; ++i) row[i] = s->bytes.empty() ? 0 : s->bytes[s->pos++ % s->bytes.size()];
    if (alpha)
      for (int i = 0; i < s->w; ++i) alpha[i] = s->bytes.empty() ? 0 : s->bytes[s->pos++ % s->bytes.size()];
    return 1;
  }
};

// Multiplies source and destination per channel: one channel for modes 0 and 1, three otherwise.
// For example, 200 and 128 give 25600 / 255 = 100.
void blendMultiply(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode <= 1 ? 1 : 3;
  for (int i = 0; i < n; ++i) out[i] = (uint8_t)((src[i] * dest[i]) / 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The head, width and height bytes must be present; later reads past the end return 0.
  if (size < 3) return 0;
  Reader r{{data, size}};
  const uint8_t head = r.byte();
  const int mode = head & 3;
  const int aa = (head >> 2) & 1;
  // Both sides fall in 1..64, so the bitmap is never empty.
  const int w = 1 + r.byte() % 64, h = 1 + r.byte() % 64;
  SplashRasterBitmap* bitmap = splashRasterBitmapCreate(w, h, 1 + (head >> 4) % 4, mode, (head >> 3) & 1, (head >> 6) & 1);
  if (!bitmap) return 0;
  // Bit 7 of the head chooses the stochastic clustered screen over the dispersed one.
  SplashHalftoneParams params{(head >> 7) ? splashScreenStochasticClustered : splashScreenDispersed, 4, 2, 1.0, 0.0, 1.0};
  SplashRasterContext* ctx = splashRasterCreate(bitmap, aa, nullptr, &params);
  if (!ctx) {
    splashRasterBitmapFree(bitmap);
    return 0;
  }
  const uint8_t white[3] = {255, 255, 255};
  // Starts every run from opaque white, so drawing lands on a known background.
  splashRasterClear(ctx, white, 255);
  SplashRasterPath* path = splashRasterPathCreate();
  int ops = 0;
  // Runs at most 300 operations. It also stops once a replacement path could not be created.
  while (r.more() && ops++ < 300 && path) {
    // Taking the byte modulo 27 maps every byte to one of cases 0..26.
    const int op = r.byte() % 27;
    switch (op) {
      case 0: { double x = r.coord(), y = r.coord(); splashRasterPathMoveTo(path, x, y); break; }
      case 1: { double x = r.coord(), y = r.coord(); splashRasterPathLineTo(path, x, y); break; }
      case 2: {
        double c[6];
        for (double& v : c) v = r.coord();
        splashRasterPathCurveTo(path, c[0], c[1], c[2], c[3], c[4], c[5]);
        break;
      }
      case 3: splashRasterPathClose(path); break;
      // The low bit of the next byte is the third argument, which the fill target's layout calls
      // the even-odd rule.
      case 4: splashRasterFillPath(ctx, path, r.byte() & 1); break;
      case 5: splashRasterStrokePath(ctx, path); break;
      case 6: splashRasterClipToPath(ctx, path, r.byte() & 1); break;
      case 7: {
        double c[4];
        for (double& v : c) v = r.coord();
        splashClipRegionClipToRect(splashRasterCurrentState(ctx)->clip, c[0], c[1], c[2], c[3]);
        break;
      }
      // Quarter scale: the largest ordinary coordinate, 99.5, gives a width of 24.875.
      case 8: splashRasterSetLineWidth(ctx, r.coord() * 0.25); break;
      case 9: {
        const uint8_t b = r.byte();
        splashRasterSetLineCap(ctx, b % 3);
        splashRasterSetLineJoin(ctx, (b / 3) % 3);
        break;
      }
      case 10: {
        // Reads 0..4 dash entries; only the first n of d are filled and passed. The phase is read
        // after them.
        const int n = r.byte() % 5;
        double d[4];
        for (int i = 0; i < n; ++i) d[i] = r.coord();
        splashRasterSetLineDash(ctx, d, n, r.coord());
        break;
      }
      case 11: {
        double m[6];
        // Every matrix entry is scaled by a quarter; NaN and infinities pass through unchanged.
        for (double& v : m) v = r.coord() * 0.25;
        splashRasterSetMatrix(ctx, m);
        break;
      }
      case 12: splashRasterSaveState(ctx); break;
      case 13: splashRasterRestoreState(ctx); break;
      case 14: {
        uint8_t c[3] = {r.byte(), r.byte(), r.byte()};
        splashRasterSetFillColor(ctx, splashPaintColorCreate(c));
        splashRasterSetStrokeColor(ctx, splashPaintColorCreate(c));
        break;
      }
      case 15:
        splashRasterSetFillAlpha(ctx, r.unit());
        splashRasterSetStrokeAlpha(ctx, r.unit());
        break;
      case 16:
      case 17: {
        const bool mask = op == 16;
        // Each side of the image is 1..8 pixels.
        const int iw = 1 + r.byte() % 8, ih = 1 + r.byte() % 8;
        double m[6];
        for (double& v : m) v = r.coord();
        RowSource src;
        const int srcMode = mode <= 1 ? splashModeMono8 : mode;
        // Masks and single-channel images take one byte per pixel; other images take three.
        const int comps = mask || srcMode == splashModeMono8 ? 1 : 3;
        src.rowBytes = iw * comps;
        src.w = iw;
        // Up to 16 source bytes, which RowSource repeats as needed.
        for (int i = 0; i < 16 && r.more(); ++i) src.bytes.push_back(r.byte());
        // The parity of the source byte count sets the final flag, which the image paths target
        // uses for a glyph mask and an image with alpha.
        if (mask)
          splashRasterFillImageMask(ctx, RowSource::read, &src, iw, ih, m, src.bytes.size() & 1);
        else
          splashRasterDrawImage(ctx, RowSource::read, &src, srcMode, src.bytes.size() & 1, iw, ih, m);
        break;
      }
      case 18: {
        uint8_t g[16];
        for (uint8_t& b : g) b = r.byte();
        // Signed offsets from g[0] and g[1], a width of 1..4 and a height of 1..3. The pixel data
        // starts at g + 4, which leaves 12 bytes, exactly the 4 × 3 largest glyph.
        SplashGlyphBitmap glyph{(int8_t)g[0], (int8_t)g[1], 1 + g[2] % 4, 1 + g[3] % 3, g[4] & 1, g + 4, 0};
        double x = r.coord(), y = r.coord();
        splashRasterFillGlyph(ctx, x, y, &glyph);
        break;
      }
      case 19: {
        // A source bitmap of 1..16 per side in the target's mode, with an optional alpha plane.
        SplashRasterBitmap* src = splashRasterBitmapCreate(1 + r.byte() % 16, 1 + r.byte() % 16, 1, mode, r.byte() & 1, 1);
        if (src) {
          const int rowLen = splashRasterBitmapRowLength(src);
          // Each row is filled with a single byte value.
          for (int y = 0; y < src->height; ++y) std::memset(src->data + y * rowLen, r.byte(), rowLen);
          if (src->alpha) std::memset(src->alpha, r.byte(), (size_t)src->width * src->height);
          // Offsets and sizes are signed (-128..127), so negative and off-bitmap rectangles are
          // tried.
          const int xs = (int8_t)r.byte(), ys = (int8_t)r.byte(), xd = (int8_t)r.byte(), yd = (int8_t)r.byte();
          const int cw = (int8_t)r.byte(), ch = (int8_t)r.byte();
          if (r.byte() & 1)
            splashRasterComposite(ctx, src, xs, ys, xd, yd, cw, ch, r.byte() & 1, r.byte() & 1);
          else
            splashRasterBlitTransparent(ctx, src, xs, ys, xd, yd, cw, ch);
          splashRasterBitmapFree(src);
        }
        break;
      }
      case 20: splashRasterSetStrokeAdjust(ctx, r.byte() & 1); break;
      case 21:
        // Replaces the path with an empty one. A null result ends the loop before any further path
        // use.
        splashRasterPathFree(path);
        path = splashRasterPathCreate();
        break;
      case 22: {
        uint8_t c[3] = {r.byte(), r.byte(), r.byte()};
        // Clears to a chosen colour, with the next byte as alpha.
        splashRasterClear(ctx, c, r.byte());
        break;
      }
      case 23: {
        uint8_t c[3] = {r.byte(), r.byte(), r.byte()};
        splashRasterCompositeBackground(ctx, c);
        break;
      }
      // The flatness can take any coordinate value, including NaN and zero.
      case 24: splashRasterSetFlatness(ctx, r.coord()); break;
      case 25:
        splashRasterSetMiterLimit(ctx, r.coord());
        // An odd byte installs the multiply blend; an even byte removes any blend function.
        splashRasterSetBlendFunction(ctx, (r.byte() & 1) ? blendMultiply : nullptr);
        break;
      case 26: {
        // A soft mask of any size; one smaller than the target is refused.
        SplashRasterBitmap* mask =
            splashRasterBitmapCreate(1 + r.byte() % 72, 1 + r.byte() % 72, 1, splashModeMono8, 0, 1);
        if (mask) {
          // Sets the whole mask, rows times their stride, to one value.
          std::memset(mask->data, r.byte(), (size_t)mask->rowSize * mask->height);
          // The mask is freed here only when refused; an accepted mask is left to the context.
          if (splashRasterSetSoftMask(ctx, mask) != splashOk) splashRasterBitmapFree(mask);
        }
        break;
      }
    }
  }
  // Frees the path, then the context, and the bitmap it draws into last.
  splashRasterPathFree(path);
  splashRasterDestroy(ctx);
  splashRasterBitmapFree(bitmap);
  return 0;
}
