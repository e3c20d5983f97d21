// Path filling, glyphs and whole-bitmap compositing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/raster/splash/SplashFont.h"
#include "engine/raster/splash/SplashPipe.h"
#include "engine/raster/splash/SplashRaster.h"

int splashRasterFillPath(SplashRasterContext* ctx, const SplashRasterPath* path, int evenOdd) {
  return splashRasterFillWithPaint(path, evenOdd, ctx->state->fillAlpha, ctx->state->fillPaint, ctx);
}

// An anti-aliased fill without clip paths, from a chain scanner.
static void fillFromChains(SplashRasterContext* ctx, SplashChainScanner* chains, double alpha,
                           SplashPaintColor* paint) {
  SplashClipRegion* clip = ctx->state->clip;
  int xMin, yMin, xMax, yMax;
  splashChainScannerBBoxAA(chains, &xMin, &yMin, &xMax, &yMax);
  const int clipRes = splashClipRegionTestRect(clip, xMin, yMin, xMax, yMax);
  if (chains->chainCount == 0 || clipRes == splashClipAllOutside) return;
  yMin = std::max(yMin, clip->yMinI);
  yMax = std::min(yMax, clip->yMaxI);
  SplashPipe pipe;
  splashPipeInit(ctx, 0, paint, nullptr, alpha, 1, 0, yMin, &pipe);
  int left = INT_MIN, right = INT_MAX;
  if (clipRes != splashClipAllInside) splashClipRegionAABounds(clip, ctx->aaBuffer->width, &left, &right);
  // Row y + 1 is worked out before row y is drawn: the two are
  // independent, and the processor can overlap them.
  const int width = ctx->aaBuffer->width;
  int* spans[2] = {chains->rowSpans, chains->spareSpans};
  int start[2][5];
  splashChainScannerRowSpansInto(chains, yMin, width, left, right, spans[0], start[0]);
  for (int y = yMin; y <= yMax; ++y) {
    const int cur = (y - yMin) & 1;
    if (y < yMax) splashChainScannerRowSpansInto(chains, y + 1, width, left, right, spans[cur ^ 1], start[cur ^ 1]);
    splashRasterDrawAASpans(ctx, &pipe, y, spans[cur], start[cur]);
  }
  // The buffer no longer holds a clip coverage row.
  ctx->aaBufferRow = -1;
}

// Row spans of a flattened path: without anti-aliasing a path of a few
// segments (a small shading piece) has them worked out directly, others go
// through a span scanner (left null for a few-edge path). Gives the path's
// box; false when the scanner cannot be made.
static bool rowSpansBegin(SplashFlatPath* flat, int evenOdd, bool aa, SplashFewEdges* few, SplashSpanScanner** scanner,
                          int* xMin, int* yMin, int* xMax, int* yMax) {
  *scanner = nullptr;
  if (!aa && splashFewEdgesInit(few, flat, evenOdd)) {
    *xMin = few->xMin;
    *yMin = few->yMin;
    *xMax = few->xMax;
    *yMax = few->yMax;
    return true;
  }
  splashFlatPathSort(flat);
  *scanner = splashSpanScannerCreate(flat, evenOdd);
  if (!*scanner) return false;
  if (aa)
    splashSpanScannerBBoxAA(*scanner, xMin, yMin, xMax, yMax);
  else
    splashSpanScannerBBox(*scanner, xMin, yMin, xMax, yMax);
  return true;
}

// Hands each span of row y (without anti-aliasing) to draw(x0, x1, y).
template <class DrawSpan>
static void forEachRowSpan(const SplashFewEdges* few, SplashSpanScanner* scanner, int y, DrawSpan&& draw) {
  if (!scanner) {
    int spans[2 * splashFewEdgesMax];
    const int n = splashFewEdgesRowSpans(few, y, spans);
    for (int i = 0; i < n; ++i) draw(spans[2 * i], spans[2 * i + 1], y);
    return;
  }
  int x0, x1;
  while (splashSpanScannerNextSpan(scanner, y, &x0, &x1)) draw(x0, x1, y);
}

int splashRasterFillWithPaint(const SplashRasterPath* path, int evenOdd, double alpha, SplashPaintColor* paint,
                              SplashRasterContext* ctx) {
  if (path->length == 0) return splashErrEmptyPath;
  SplashRasterState* state = ctx->state;
  SplashClipRegion* clip = state->clip;
  const bool aa = ctx->vectorAntialias && ctx->aaBuffer;
  // Subpaths and curve pieces wholly beyond the clip's box (with a margin
  // for the sub-pixels they touch) change no winding number inside it: a
  // path reaching far past the visible area costs what its visible part costs.
  const double keepBox[4] = {clip->xMin - 2, clip->yMin - 2, clip->xMax + 2, clip->yMax + 2};
  SplashFlatPath* flat = splashFlatPathCreateMarked(path, state, state->flatness, 1, nullptr, keepBox);
  if (!flat) return splashErrNoMemory;
  if (aa) splashFlatPathScaleForAA(flat);
  // Without clip paths the clip is a rectangle of sub-pixel columns, and
  // rows are drawn straight from their sub-pixel spans: runs of whole
  // pixels cost one step, not one per pixel. Clip paths need the bit
  // buffer; so does the check against the general pipe.
  const bool spans = aa && clip->length == 0 && !splashPipeGeneralOnly();
  if (spans) {
    SplashChainScanner* chains = splashChainScannerCreate(flat, evenOdd, clip->yMinI, clip->yMaxI, 4);
    if (chains) {
      fillFromChains(ctx, chains, alpha, paint);
      splashChainScannerFree(chains);
      splashFlatPathFree(flat);
      return splashOk;
    }
  }
  SplashFewEdges few;
  SplashSpanScanner* scanner;
  int xMin, yMin, xMax, yMax;
  if (!rowSpansBegin(flat, evenOdd, aa, &few, &scanner, &xMin, &yMin, &xMax, &yMax)) {
    splashFlatPathFree(flat);
    return splashErrNoMemory;
  }
  int clipRes = splashClipRegionTestRect(clip, xMin, yMin, xMax, yMax);
  if (flat->length > 0 && clipRes != splashClipAllOutside) {
    yMin = std::max(yMin, clip->yMinI);
    yMax = std::min(yMax, clip->yMaxI);
    SplashPipe pipe;
    splashPipeInit(ctx, 0, paint, nullptr, alpha, aa ? 1 : 0, 0, yMin, &pipe);
    if (aa) {
      int left = INT_MIN, right = INT_MAX;
      if (clipRes != splashClipAllInside) splashClipRegionAABounds(clip, ctx->aaBuffer->width, &left, &right);
      for (int y = yMin; y <= yMax; ++y) {
        if (spans && splashSpanScannerAARowSpans(scanner, y, ctx->aaBuffer->width, left, right)) {
          splashRasterDrawAASpans(ctx, &pipe, y, scanner->rowSpans, scanner->rowSpanStart);
          continue;
        }
        int x0, x1;
        splashSpanScannerRenderAARow(scanner, ctx->aaBuffer, &x0, &x1, y);
        if (clipRes != splashClipAllInside) splashClipRegionMaskAALine(clip, ctx->aaBuffer, &x0, &x1, y);
        splashRasterDrawAALine(x0, ctx, &pipe, x1, y);
      }
      // The buffer no longer holds a clip coverage row.
      ctx->aaBufferRow = -1;
    } else {
      auto drawSpan = [&](int x0, int x1, int y) {
        if (clipRes == splashClipAllInside) {
          splashRasterDrawSpan(ctx, &pipe, x0, x1, y, 1);
          return;
        }
        x0 = std::max(x0, clip->xMinI);
        x1 = std::min(x1, clip->xMaxI);
        if (x0 > x1) return;
        int spanRes = splashClipRegionTestSpan(clip, x0, x1, y);
        if (spanRes == splashClipAllOutside) return;
        splashRasterDrawSpan(ctx, &pipe, x0, x1, y, spanRes == splashClipAllInside);
      };
      for (int y = yMin; y <= yMax; ++y) forEachRowSpan(&few, scanner, y, drawSpan);
    }
  }
  if (scanner) splashSpanScannerFree(scanner);
  splashFlatPathFree(flat);
  return splashOk;
}

// Fills a triangle path without anti-aliasing, each pixel coloured by
// paint(values at its centre, colour): NV values per corner, each a plane
// over the device, kept to the corners' range at pixels whose centre lies
// outside (edges).
template <int NV, class Paint>
static int fillInterpolated(SplashRasterContext* ctx, const SplashRasterPath* path, const double* xs,
                            const double* ys, const double (*vals)[3], Paint paint) {
  static_assert(NV == 1 || NV == 3, "one value or three");
  if (path->length == 0) return splashErrEmptyPath;
  if (ctx->vectorAntialias && ctx->aaBuffer) return 7;
  // Each value is c0 + a (x - x0) + b (y - y0).
  const double ex1 = xs[1] - xs[0], ey1 = ys[1] - ys[0], ex2 = xs[2] - xs[0], ey2 = ys[2] - ys[0];
  const double det = ex1 * ey2 - ex2 * ey1;
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return 7;
  double a[NV], b[NV], lo[NV], hi[NV];
  for (int k = 0; k < NV; ++k) {
    const double d1 = vals[1][k] - vals[0][k], d2 = vals[2][k] - vals[0][k];
    a[k] = (d1 * ey2 - d2 * ey1) / det;
    b[k] = (d2 * ex1 - d1 * ex2) / det;
    lo[k] = std::min(vals[0][k], std::min(vals[1][k], vals[2][k]));
    hi[k] = std::max(vals[0][k], std::max(vals[1][k], vals[2][k]));
  }
  SplashRasterState* state = ctx->state;
  SplashClipRegion* clip = state->clip;
  const double keepBox[4] = {clip->xMin - 2, clip->yMin - 2, clip->xMax + 2, clip->yMax + 2};
  SplashFlatPath* flat = splashFlatPathCreateMarked(path, state, state->flatness, 1, nullptr, keepBox);
  if (!flat) return splashErrNoMemory;
  SplashFewEdges few;
  SplashSpanScanner* scanner;
  int xMin, yMin, xMax, yMax;
  if (!rowSpansBegin(flat, 0, false, &few, &scanner, &xMin, &yMin, &xMax, &yMax)) {
    splashFlatPathFree(flat);
    return splashErrNoMemory;
  }
  const int clipRes = splashClipRegionTestRect(clip, xMin, yMin, xMax, yMax);
  if (flat->length > 0 && clipRes != splashClipAllOutside) {
    yMin = std::max(yMin, clip->yMinI);
    yMax = std::min(yMax, clip->yMaxI);
    const SplashRasterBitmap* bm = ctx->bitmap;
    uint8_t color[3] = {0, 0, 0};
    SplashPipe pipe;
    splashPipeInit(ctx, 0, nullptr, color, state->fillAlpha, 0, 0, yMin, &pipe);
    // Opaque paint without blending only stores each pixel's colour (the
    // pipe's first case): rows inside the clip are written here directly.
    const int mode = bm->mode;
    const bool store = pipe.noTransparency && !state->blendFunction && mode != splashModeMono1 &&
                       !splashPipeGeneralOnly();
    auto drawSpan = [&](int x0, int x1, int y) {
      x0 = std::max(x0, std::max(clip->xMinI, 0));
      x1 = std::min(x1, std::min(clip->xMaxI, bm->width - 1));
      if (x0 > x1 || y < 0 || y >= bm->height) return;
      int spanRes = splashClipAllInside;
      if (clipRes != splashClipAllInside) {
        spanRes = splashClipRegionTestSpan(clip, x0, x1, y);
        if (spanRes == splashClipAllOutside) return;
      }
      const double py = y + 0.5 - ys[0];
      double c[NV], v[NV];
      for (int k = 0; k < NV; ++k) c[k] = vals[0][k] + a[k] * (x0 + 0.5 - xs[0]) + b[k] * py;
      if (store && spanRes == splashClipAllInside) {
        // Local copies stay in registers: the byte stores could alias
        // anything reached through a pointer.
        double cc[NV], step[NV], l[NV], h[NV];
        for (int k = 0; k < NV; ++k) {
          cc[k] = c[k];
          step[k] = a[k];
          l[k] = lo[k];
          h[k] = hi[k];
        }
        const int size = mode == splashModeMono8 ? 1 : 3, red = mode == splashModeBGR8 ? 2 : 0;
        uint8_t* d = bm->data + (std::ptrdiff_t)y * bm->rowSize + (std::ptrdiff_t)size * x0;
        for (int x = x0; x <= x1; ++x, d += size) {
          double w[NV];
          // Written out for one or three values, so that each stays in a
          // register.
          auto value = [&](int k) {
            w[k] = std::min(h[k], std::max(l[k], cc[k]));
            cc[k] += step[k];
          };
          value(0);
          if (NV == 3) {
            value(1);
            value(2);
          }
          uint8_t px[3];
          paint(w, px);
          if (size == 1) {
            d[0] = px[0];
          } else {
            d[red] = px[0];
            d[1] = px[1];
            d[2 - red] = px[2];
          }
        }
        if (bm->alpha) std::memset(bm->alpha + (std::ptrdiff_t)y * bm->width + x0, 255, (size_t)(x1 - x0 + 1));
        return;
      }
      splashPipeSetPosition(&pipe, x0, ctx, y);
      for (int x = x0; x <= x1; ++x) {
        for (int k = 0; k < NV; ++k) {
          v[k] = std::min(hi[k], std::max(lo[k], c[k]));
          c[k] += a[k];
        }
        paint(v, color);
        if (spanRes == splashClipAllInside || splashClipRegionTestPoint(clip, x, y))
          splashPipeRun(&pipe, ctx);
        else
          splashPipeSkip(&pipe, ctx);
      }
    };
    for (int y = yMin; y <= yMax; ++y) forEachRowSpan(&few, scanner, y, drawSpan);
  }
  if (scanner) splashSpanScannerFree(scanner);
  splashFlatPathFree(flat);
  return splashOk;
}

int splashRasterFillGouraud(SplashRasterContext* ctx, const SplashRasterPath* path, const double* xs,
                            const double* ys, const double (*colors)[3]) {
  return fillInterpolated<3>(ctx, path, xs, ys, colors, [](const double* v, uint8_t* color) {
    for (int k = 0; k < 3; ++k) color[k] = (uint8_t)(int)(v[k] + 0.5);
  });
}

int splashRasterFillGouraudLookup(SplashRasterContext* ctx, const SplashRasterPath* path, const double* xs,
                                  const double* ys, const double* params, const uint8_t* table, int count) {
  if (count < 1) return 7;
  const double vals[3][3] = {{params[0], 0, 0}, {params[1], 0, 0}, {params[2], 0, 0}};
  const double top = count - 1;
  return fillInterpolated<1>(ctx, path, xs, ys, vals, [table, top](const double* v, uint8_t* color) {
    const double t = std::min(top, std::max(0.0, v[0]));
    int i = (int)t;
    if (i >= (int)top) i = (int)top > 0 ? (int)top - 1 : 0;
    const double f = top > 0 ? t - i : 0;
    const uint8_t* p = table + 3 * i;
    const uint8_t* q = top > 0 ? p + 3 : p;
    for (int k = 0; k < 3; ++k) color[k] = (uint8_t)(int)(p[k] + (q[k] - p[k]) * f + 0.5);
  });
}

int splashRasterFillChar(SplashRasterContext* ctx, double x, double y, int code, SplashFont* font) {
  double xt, yt;
  splashRasterTransform(ctx->state, &xt, &yt, x, y);
  if (!std::isfinite(xt) || !std::isfinite(yt)) return splashOk;
  int x0 = splashFloorToInt(xt), y0 = splashFloorToInt(yt);
  int xFrac = (int)std::floor((xt - x0) * 4), yFrac = (int)std::floor((yt - y0) * 4);
  // Only a clamped position leaves 0..3.
  xFrac = std::min(std::max(xFrac, 0), 3);
  yFrac = std::min(std::max(yFrac, 0), 3);
  SplashGlyphBitmap glyph;
  std::memset(&glyph, 0, sizeof(glyph));
  if (!font || !font->getGlyph(code, xFrac, yFrac, &glyph)) return splashErrNoGlyph;
  splashRasterFillGlyphAt(y0, &glyph, ctx, x0);
  if (glyph.freeData) std::free(glyph.data);
  return splashOk;
}

int splashRasterFillGlyph(SplashRasterContext* ctx, double x, double y, SplashGlyphBitmap* glyph) {
  double xt, yt;
  splashRasterTransform(ctx->state, &xt, &yt, x, y);
  if (!std::isfinite(xt) || !std::isfinite(yt)) return splashOk;
  return splashRasterFillGlyphAt(splashFloorToInt(yt), glyph, ctx, splashFloorToInt(xt));
}

int splashRasterFillGlyphAt(int y0, SplashGlyphBitmap* glyph, SplashRasterContext* ctx, int x0) {
  if (!glyph->data || glyph->w <= 0 || glyph->h <= 0) return splashOk;
  SplashClipRegion* clip = ctx->state->clip;
  // In 64 bits: a far-off origin or a wild offset must not wrap around.
  const int64_t left = (int64_t)x0 - glyph->x, top = (int64_t)y0 - glyph->y;
  const int64_t right = left + glyph->w - 1, bottom = top + glyph->h - 1;
  if (right < clip->xMinI || left > clip->xMaxI || bottom < clip->yMinI || top > clip->yMaxI) return splashOk;
  auto near = [](int64_t v, int lo, int hi) { return (int)std::min<int64_t>(std::max<int64_t>(v, lo - 1), hi + 1); };
  int clipRes = splashClipRegionTestRect(clip, near(left, clip->xMinI, clip->xMaxI), near(top, clip->yMinI, clip->yMaxI),
                                         near(right, clip->xMinI, clip->xMaxI), near(bottom, clip->yMinI, clip->yMaxI));
  if (clipRes == splashClipAllOutside) return splashOk;
  SplashPipe pipe;
  splashPipeInit(ctx, (int)std::max<int64_t>(left, 0), ctx->state->fillPaint, nullptr, ctx->state->fillAlpha,
                 glyph->aa ? 1 : 0, 0, (int)std::max<int64_t>(top, 0), &pipe);
  // Only rows and columns inside the clip's integer box can be drawn.
  const int64_t rowFrom = std::max<int64_t>(0, clip->yMinI - top);
  const int64_t rowTo = std::min<int64_t>(glyph->h - 1, clip->yMaxI - top);
  const int64_t colFrom = std::max<int64_t>(0, clip->xMinI - left);
  const int64_t colTo = std::min<int64_t>(glyph->w - 1, clip->xMaxI - left);
  const int64_t rowBytes = glyph->aa ? glyph->w : (glyph->w + 7) >> 3;
  if (glyph->aa && clipRes == splashClipAllInside && colFrom <= colTo) {
    // Whole coverage rows: the clip's box lies inside the bitmap.
    for (int64_t r = rowFrom; r <= rowTo; ++r)
      splashRasterDrawShapeRow(ctx, &pipe, (int)(left + colFrom), (int)(top + r), glyph->data + r * rowBytes + colFrom,
                               (int)(colTo - colFrom + 1));
    return splashOk;
  }
  for (int64_t r = rowFrom; r <= rowTo; ++r) {
    const uint8_t* row = glyph->data + r * rowBytes;
    const int y = (int)(top + r);
    for (int64_t c = colFrom; c <= colTo; ++c) {
      const int x = (int)(left + c);
      int v;
      if (glyph->aa)
        v = row[c];
      else
        v = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
      if (v == 0) continue;
      if (clipRes != splashClipAllInside && !splashClipRegionTestPoint(clip, x, y)) continue;
      splashPipeSetPosition(&pipe, x, ctx, y);
      if (glyph->aa) pipe.shape = v / 255.0;
      splashPipeRun(&pipe, ctx);
    }
  }
  return splashOk;
}

// Narrows a w x h copy from (xSrc, ySrc) of src to (xDest, yDest) of dest so
// that both rectangles lie inside their bitmaps. False when nothing is left.
static bool clipCopyRect(const SplashRasterBitmap* src, const SplashRasterBitmap* dest, int* xSrc, int* ySrc,
                         int* xDest, int* yDest, int* w, int* h) {
  int64_t xs = *xSrc, ys = *ySrc, xd = *xDest, yd = *yDest, ww = *w, hh = *h;
  int64_t shift = std::max<int64_t>(std::max<int64_t>(-xs, -xd), 0);
  xs += shift;
  xd += shift;
  ww -= shift;
  shift = std::max<int64_t>(std::max<int64_t>(-ys, -yd), 0);
  ys += shift;
  yd += shift;
  hh -= shift;
  ww = std::min(ww, std::min<int64_t>(src->width - xs, dest->width - xd));
  hh = std::min(hh, std::min<int64_t>(src->height - ys, dest->height - yd));
  if (ww <= 0 || hh <= 0) return false;
  *xSrc = (int)xs;
  *ySrc = (int)ys;
  *xDest = (int)xd;
  *yDest = (int)yd;
  *w = (int)ww;
  *h = (int)hh;
  return true;
}

int splashRasterComposite(SplashRasterContext* ctx, const SplashRasterBitmap* src, int xSrc, int ySrc, int xDest,
                          int yDest, int w, int h, int noClip, int nonIsolated) {
  if (src->mode != ctx->bitmap->mode) return splashErrModeMismatch;
  if (!clipCopyRect(src, ctx->bitmap, &xSrc, &ySrc, &xDest, &yDest, &w, &h)) return splashOk;
  SplashClipRegion* clip = ctx->state->clip;
  SplashPipe pipe;
  uint8_t color[3] = {0, 0, 0};
  splashPipeInit(ctx, xDest, nullptr, color, ctx->state->fillAlpha, src->alpha ? 1 : 0, nonIsolated, yDest, &pipe);
  for (int j = 0; j < h; ++j) {
    splashPipeSetPosition(&pipe, xDest, ctx, yDest + j);
    const uint8_t* a = src->alpha ? src->alpha + (std::ptrdiff_t)(ySrc + j) * src->width + xSrc : nullptr;
    for (int i = 0; i < w; ++i) {
      if (noClip || splashClipRegionTestPoint(clip, xDest + i, yDest + j)) {
        splashRasterBitmapPixel(src, xSrc + i, ySrc + j, color);
        if (a) pipe.shape = a[i] / 255.0;
        splashPipeRun(&pipe, ctx);
      } else {
        splashPipeSkip(&pipe, ctx);
      }
    }
  }
  return splashOk;
}

void splashRasterCompositeBackground(SplashRasterContext* ctx, const uint8_t* c) {
  SplashRasterBitmap* b = ctx->bitmap;
  if (!b->alpha) return;
  if (b->mode == splashModeMono1) {
    for (int y = 0; y < b->height; ++y) {
      uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
      const uint8_t* a = b->alpha + (std::ptrdiff_t)y * b->width;
      for (int x = 0; x < b->width; ++x) {
        const int al = a[x], inv = 255 - al;
        const uint8_t mask = (uint8_t)(0x80 >> (x & 7));
        const int p = (row[x >> 3] & mask) ? 255 : 0;
        if (splashDiv255(p * al + c[0] * inv) >= 128)
          row[x >> 3] |= mask;
        else
          row[x >> 3] &= (uint8_t)~mask;
      }
    }
    std::memset(b->alpha, 255, (size_t)b->width * b->height);
    return;
  }
  // Only pixels that are not opaque change: an opaque pixel keeps its
  // colour exactly, a transparent one takes the paper's. Most of a page is
  // one or the other, so alpha is read eight pixels at a time, and a run of
  // transparent pixels is compared with the paper as a whole and written
  // only where it differs (a page drawn opaquely, or not at all, writes no
  // colour).
  const int comps = b->mode == splashModeMono8 ? 1 : 3;
  uint8_t paper[3] = {c[0], c[1], c[2]};
  if (b->mode == splashModeBGR8) {
    paper[0] = c[2];
    paper[2] = c[0];
  }
  std::vector<uint8_t> paperRow((size_t)b->width * comps);
  for (int x = 0; x < b->width; ++x) std::memcpy(&paperRow[(size_t)x * comps], paper, (size_t)comps);
  for (int y = 0; y < b->height; ++y) {
    uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
    const uint8_t* a = b->alpha + (std::ptrdiff_t)y * b->width;
    int x = 0;
    while (x < b->width) {
      uint64_t word = 0;
      if (x + 8 <= b->width) std::memcpy(&word, a + x, 8);
      if (x + 8 <= b->width && word == ~uint64_t(0)) {
        x += 8;
        continue;
      }
      if (x + 8 <= b->width && word == 0) {
        int end = x + 8;
        while (end + 32 <= b->width) {
          uint64_t w4[4];
          std::memcpy(w4, a + end, 32);
          if ((w4[0] | w4[1] | w4[2] | w4[3]) != 0) break;
          end += 32;
        }
        while (end + 8 <= b->width) {
          std::memcpy(&word, a + end, 8);
          if (word != 0) break;
          end += 8;
        }
        const size_t off = (size_t)x * comps, len = (size_t)(end - x) * comps;
        if (std::memcmp(row + off, &paperRow[off], len) != 0) std::memcpy(row + off, &paperRow[off], len);
        x = end;
        continue;
      }
      const int al = a[x];
      uint8_t* p = row + (std::ptrdiff_t)x * comps;
      if (al == 0) {
        std::memcpy(p, paper, (size_t)comps);
      } else if (al != 255) {
        const int inv = 255 - al;
        for (int k = 0; k < comps; ++k) p[k] = (uint8_t)splashDiv255(p[k] * al + paper[k] * inv);
      }
      ++x;
    }
  }
  std::memset(b->alpha, 255, (size_t)b->width * b->height);
}

int splashRasterBlitTransparent(SplashRasterContext* ctx, const SplashRasterBitmap* src, int xSrc, int ySrc,
                                int xDest, int yDest, int w, int h) {
  SplashRasterBitmap* dest = ctx->bitmap;
  if (src->mode != dest->mode) return splashErrModeMismatch;
  if (!clipCopyRect(src, dest, &xSrc, &ySrc, &xDest, &yDest, &w, &h)) return splashOk;
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = src->data + (std::ptrdiff_t)(ySrc + j) * src->rowSize;
    uint8_t* d = dest->data + (std::ptrdiff_t)(yDest + j) * dest->rowSize;
    switch (dest->mode) {
      case splashModeMono1:
        for (int i = 0; i < w; ++i) {
          const int sx = xSrc + i, dx = xDest + i;
          const uint8_t dm = (uint8_t)(0x80 >> (dx & 7));
          if (s[sx >> 3] & (0x80 >> (sx & 7)))
            d[dx >> 3] |= dm;
          else
            d[dx >> 3] &= (uint8_t)~dm;
        }
        break;
      case splashModeMono8: std::memcpy(d + xDest, s + xSrc, (size_t)w); break;
      default: std::memcpy(d + (std::ptrdiff_t)3 * xDest, s + (std::ptrdiff_t)3 * xSrc, (size_t)3 * w); break;
    }
    if (dest->alpha) std::memset(dest->alpha + (std::ptrdiff_t)(yDest + j) * dest->width + xDest, 0, (size_t)w);
  }
  return splashOk;
}
