// Image masks and images: Bresenham resampling with box filtering.
//
// Only the part of the output grid that can land inside the clip is visited:
// the rows and columns are found by inverting the (nearly affine) map from
// output grid to device pixels, source rows above the first visible row are
// read and dropped, and each output row sums its source rows once per
// visible source column. A tiny image drawn huge therefore costs what its
// visible pixels cost.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/raster/splash/SplashPipe.h"
#include "engine/raster/splash/SplashRaster.h"

namespace {

constexpr int64_t maxImageRowBytes = int64_t(1) << 28;
// Keeps per-column sums within 32 bits and every product of an output index
// and a source size within 64 bits.
constexpr int maxImageRows = 1 << 24;

int64_t clampToInt64(double v) {
  if (!(v == v)) return 0;
  const double lim = 1e15;
  if (v < -lim) v = -lim;
  if (v > lim) v = lim;
  return (int64_t)v;
}

// Device extent and output-grid geometry shared by masks and images.
struct ImageGeometry {
  bool rotated;
  double xShear, yShear;
  int xSign, ySign;
  int64_t tx, ty;
  int64_t W, H;

  // floor(i * ySign * yShear + 0.5): the horizontal shift of output row i.
  int64_t rowShift(int64_t i) const { return clampToInt64(std::floor(i * ySign * yShear + 0.5)); }

  // Device pixel of output column j of output row i (with shift k = rowShift(i)).
  void pixel(int64_t i, int64_t k, int64_t j, bool withBias, int64_t* x, int64_t* y) const {
    double ed = xShear * (double)(k + j * xSign) + (double)(i * ySign);
    if (withBias && xSign * xShear < 0) ed += 0.999;
    const int64_t e = clampToInt64(std::trunc(ed));
    if (!rotated) {
      *x = tx + k + j * xSign;
      *y = ty + e;
    } else {
      *x = tx + e;
      *y = ty - k - j * xSign;
    }
  }

  // The linear approximation of pixel(): device (x, y) = A (i, j) + t.
  void linear(double* a, double* b, double* c, double* d) const {
    const double ai = ySign * yShear, bj = xSign;
    const double ci = xShear * ySign * yShear + ySign, dj = xShear * xSign;
    if (!rotated) {
      *a = ai; *b = bj; *c = ci; *d = dj;
    } else {
      *a = ci; *b = dj; *c = -ai; *d = -bj;
    }
  }
};

// Fills g from the matrix; false when the matrix is singular or not finite.
bool makeGeometry(const double* m, bool glyphRule, ImageGeometry* g) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(m[i])) return false;
  if (!(std::fabs(m[0] * m[3] - m[1] * m[2]) >= 1e-6)) return false;
  double xScale, yScale;
  g->rotated = std::fabs(m[0]) < std::fabs(m[1]);
  if (!g->rotated) {
    xScale = m[0];
    yScale = m[3] - m[2] * m[1] / m[0];
    g->yShear = m[2] / yScale;
    g->xShear = m[1] / m[0];
  } else {
    xScale = -m[1];
    yScale = m[2] - m[0] * m[3] / m[1];
    g->yShear = -m[3] / yScale;
    g->xShear = -m[0] / m[1];
  }
  if (!std::isfinite(xScale) || !std::isfinite(yScale) || !std::isfinite(g->xShear) || !std::isfinite(g->yShear))
    return false;
  g->xSign = xScale >= 0 ? 1 : -1;
  g->ySign = yScale >= 0 ? 1 : -1;
  auto extent = [glyphRule](double origin, double scale, int64_t* t, int64_t* t2) {
    double a, b;
    if (glyphRule) {
      if (scale >= 0) {
        a = std::floor(origin + 0.5);
        b = std::floor(origin + scale + 0.5) - 1;
      } else {
        a = std::floor(origin + 0.5) - 1;
        b = std::floor(origin + scale + 0.5);
      }
    } else if (scale >= 0) {
      a = std::floor(origin - 0.01);
      b = std::floor(origin + scale + 0.01);
    } else {
      a = std::floor(origin + 0.01);
      b = std::floor(origin + scale - 0.01);
    }
    // Far-off images keep their size but stay within the coordinate bound.
    *t = splashFloorToInt(a);
    *t2 = splashFloorToInt(b);
  };
  int64_t tx2, ty2;
  extent(m[4], xScale, &g->tx, &tx2);
  extent(m[5], yScale, &g->ty, &ty2);
  g->W = std::llabs(tx2 - g->tx) + 1;
  g->H = std::llabs(ty2 - g->ty) + 1;
  return true;
}

// Visible output rows and, per row, columns: those whose pixels can fall in
// the box [bx0, bx1] x [by0, by1] (device pixels, inclusive).
struct Visibility {
  const ImageGeometry* g;
  double inv[4];  // inverse of the linear map
  double bx0, by0, bx1, by1;
  double a, b, c, d;

  void init(const ImageGeometry* geo, int x0, int y0, int x1, int y1) {
    g = geo;
    const double pad = 3;
    bx0 = x0 - pad;
    by0 = y0 - pad;
    bx1 = x1 + pad;
    by1 = y1 + pad;
    g->linear(&a, &b, &c, &d);
    const double det = a * d - b * c;  // +/- 1 by construction
    inv[0] = d / det;
    inv[1] = -b / det;
    inv[2] = -c / det;
    inv[3] = a / det;
  }
  void rows(int64_t* i0, int64_t* i1) const {
    double lo = 1e300, hi = -1e300;
    for (double x : {bx0, bx1})
      for (double y : {by0, by1}) {
        const double i = inv[0] * (x - g->tx) + inv[1] * (y - g->ty);
        lo = std::min(lo, i);
        hi = std::max(hi, i);
      }
    *i0 = std::max<int64_t>(0, clampToInt64(std::floor(lo)) - 2);
    *i1 = std::min<int64_t>(g->H - 1, clampToInt64(std::ceil(hi)) + 2);
  }
  // Narrows [0, W-1] to the columns of row i that can be visible.
  void columns(int64_t i, int64_t* j0, int64_t* j1) const {
    const double last = (double)(g->W - 1);
    double lo = 0, hi = last;
    bool empty = false;
    auto narrow = [&](double base, double slope, double vlo, double vhi) {
      if (std::fabs(slope) < 1e-12) {
        if (!(base >= vlo - 2 && base <= vhi + 2)) empty = true;
        return;
      }
      double p = (vlo - base) / slope, q = (vhi - base) / slope;
      if (p > q) std::swap(p, q);
      if (!(p - 2 <= last && q + 2 >= 0)) {  // also NaN
        empty = true;
        return;
      }
      lo = std::max(lo, std::floor(p) - 2);
      hi = std::min(hi, std::ceil(q) + 2);
    };
    narrow(a * (double)i + (double)g->tx, b, bx0, bx1);
    narrow(c * (double)i + (double)g->ty, d, by0, by1);
    if (empty || !(lo <= hi)) {
      *j0 = 1;
      *j1 = 0;
      return;
    }
    // Both lie in 0 .. W - 1 here.
    *j0 = (int64_t)lo;
    *j1 = (int64_t)hi;
  }
};

// Source rows are pulled strictly in order; this keeps count of them.
struct RowReader {
  SplashImageSource src;
  void* data;
  uint8_t* row;
  uint8_t* alpha;
  int64_t read = 0;
  void next() {
    src(data, row, alpha);
    ++read;
  }
  void readUntil(int64_t n) {
    while (read < n) next();
  }
};

// Operation-specific pixel handling.
struct ImageJob {
  bool mask;
  int comps;     // colour bytes per source pixel
  bool hasAlpha;
};

int drawSampled(SplashRasterContext* ctx, SplashImageSource src, void* srcData, const ImageJob& job, int w, int h,
                const double* matrix, bool glyphMode) {
  ImageGeometry g;
  if (!makeGeometry(matrix, glyphMode, &g)) return splashErrSingularMatrix;
  if (w <= 0 || h <= 0) return splashOk;
  if ((int64_t)w * job.comps > maxImageRowBytes || h > maxImageRows) return splashErrNoMemory;
  SplashClipRegion* clip = ctx->state->clip;
  SplashRasterBitmap* bitmap = ctx->bitmap;

  // Whole-image clip test over the corner pixels, widened by one pixel for
  // the rounding of sheared rows, so that "inside" is never claimed for an
  // image that might touch a pixel outside the clip.
  int64_t bx0 = INT64_MAX, by0 = INT64_MAX, bx1 = INT64_MIN, by1 = INT64_MIN;
  for (int64_t i : {int64_t(0), g.H - 1})
    for (int64_t j : {int64_t(0), g.W - 1}) {
      int64_t x, y;
      g.pixel(i, g.rowShift(i), j, false, &x, &y);
      bx0 = std::min(bx0, x);
      by0 = std::min(by0, y);
      bx1 = std::max(bx1, x);
      by1 = std::max(by1, y);
    }
  auto nearClip = [](int64_t v, int lo, int hi) {
    return (int)std::min<int64_t>(std::max<int64_t>(v, (int64_t)lo - 2), (int64_t)hi + 2);
  };
  const int clipRes = splashClipRegionTestRect(
      clip, nearClip(bx0 - 1, clip->xMinI, clip->xMaxI), nearClip(by0 - 1, clip->yMinI, clip->yMaxI),
      nearClip(bx1 + 1, clip->xMinI, clip->xMaxI), nearClip(by1 + 1, clip->yMinI, clip->yMaxI));
  if (!job.mask && clipRes == splashClipAllOutside) return splashOk;

  const bool aa = ctx->vectorAntialias && ctx->aaBuffer;
  SplashPipe pipe;
  uint8_t color[3] = {0, 0, 0};
  if (job.mask)
    splashPipeInit(ctx, 0, ctx->state->fillPaint, nullptr, ctx->state->fillAlpha, 1, 0, 0, &pipe);
  else
    splashPipeInit(ctx, 0, nullptr, color, ctx->state->fillAlpha,
                   job.hasAlpha || (aa && clipRes == splashClipPartial), 0, 0, &pipe);
  if (aa) splashRasterResetAARow(ctx);
  // Opaque colour without blending, masks or groups: a pixel wholly inside
  // the clip is stored as it is (with or without the anti-aliased clip
  // weighting, whose coverage there is full).
  const SplashRasterState* state = ctx->state;
  const bool directStore = !job.mask && !job.hasAlpha && !state->softMask && !state->inNonIsolatedGroup &&
                           !state->blendFunction && bitmap->mode != splashModeMono1 && !pipe.paint &&
                           (pipe.usesShape ? (int)(pipe.aInput + 0.5) >= 255 : pipe.aSrcByte == 255);
  // Columns and rows whose pixels lie wholly inside the clip rectangle.
  const double inX0 = std::ceil(clip->xMin), inX1 = std::floor(clip->xMax) - 1;
  const double inY0 = std::ceil(clip->yMin), inY1 = std::floor(clip->yMax) - 1;

  std::vector<uint8_t> row, alphaRow;
  std::vector<uint32_t> colSum, alphaSum;
  try {
    row.assign((size_t)w * job.comps, 0);
    colSum.assign((size_t)w * job.comps, 0);
    if (job.hasAlpha) {
      alphaRow.assign((size_t)w, 0);
      alphaSum.assign((size_t)w, 0);
    }
  } catch (...) {
    return splashErrNoMemory;
  }
  RowReader reader{src, srcData, row.data(), job.hasAlpha ? alphaRow.data() : nullptr};

  const int64_t H = g.H, W = g.W;
  const int64_t yp = h / H, xp = w / W, xq = w % W;
  // Source rows read once output row i is done.
  auto rowsAfter = [&](int64_t i) -> int64_t {
    if (i < 0) return 0;
    if (yp >= 1) return (int64_t)(((i + 1) * h) / H);
    return 1 + (int64_t)((i * h) / H);
  };

  Visibility vis;
  const int visX0 = std::max(clip->xMinI, 0), visY0 = std::max(clip->yMinI, 0);
  const int visX1 = std::min(clip->xMaxI, bitmap->width - 1), visY1 = std::min(clip->yMaxI, bitmap->height - 1);
  if (visX0 > visX1 || visY0 > visY1) return splashOk;
  vis.init(&g, visX0, visY0, visX1, visY1);
  int64_t i0, i1;
  vis.rows(&i0, &i1);
  if (i0 > i1) return splashOk;
  reader.readUntil(rowsAfter(i0 - 1));

  int64_t sumFrom = 1, sumTo = 0;  // source columns colSum holds
  int64_t sumRow = -1;             // reader.read when colSum was made (enlarging)
  for (int64_t i = i0; i <= i1; ++i) {
    const int64_t newRows = rowsAfter(i) - rowsAfter(i - 1);
    const int64_t yBox = yp >= 1 ? newRows : 1;
    const int64_t k = g.rowShift(i);
    int64_t j0, j1;
    vis.columns(i, &j0, &j1);

    int rowClip = clipRes;
    if (j0 <= j1 && clipRes != splashClipAllInside && !g.rotated) {
      const int64_t e0 = clampToInt64(std::trunc(g.xShear * (double)k));
      const int64_t e1 = clampToInt64(std::trunc(g.xShear * (double)(k + g.xSign * (W - 1))));
      if (e0 == e1) {
        int64_t xa = g.tx + k, xb = g.tx + k + W - 1;
        if (g.xSign < 0) {
          xa = g.tx + k - (W - 1);
          xb = g.tx + k;
        }
        const int64_t yy = g.ty + i * g.ySign + e0;
        rowClip = splashClipRegionTestSpan(clip, nearClip(xa, clip->xMinI, clip->xMaxI),
                                           nearClip(xb, clip->xMinI, clip->xMaxI),
                                           nearClip(yy, clip->yMinI, clip->yMaxI));
        if (rowClip == splashClipAllOutside) j1 = j0 - 1;
      }
    }
    if (j0 > j1) {
      reader.readUntil(rowsAfter(i));
      continue;
    }
    // Source columns of the visible output columns.
    const int64_t sc0 = (int64_t)((j0 * w) / W);
    const int64_t jEnd = (int64_t)(((j1 + 1) * w) / W);
    const int64_t lastStart = (int64_t)((j1 * w) / W);  // enlarging repeats this column
    const int64_t sc1 = std::min<int64_t>(w - 1, std::max(jEnd - 1, lastStart));
    const size_t cb = (size_t)job.comps;
    if (yp >= 1) {
      std::fill(colSum.begin() + sc0 * cb, colSum.begin() + (sc1 + 1) * cb, 0u);
      if (job.hasAlpha) std::fill(alphaSum.begin() + sc0, alphaSum.begin() + sc1 + 1, 0u);
      for (int64_t r = 0; r < newRows; ++r) {
        reader.next();
        for (size_t q = sc0 * cb; q < (sc1 + 1) * cb; ++q) colSum[q] += row[q];
        if (job.hasAlpha)
          for (int64_t q = sc0; q <= sc1; ++q) alphaSum[q] += alphaRow[q];
      }
      sumRow = -1;
    } else {
      reader.readUntil(rowsAfter(i));
      if (sumRow != reader.read || sc0 < sumFrom || sc1 > sumTo) {
        for (size_t q = sc0 * cb; q < (sc1 + 1) * cb; ++q) colSum[q] = row[q];
        if (job.hasAlpha)
          for (int64_t q = sc0; q <= sc1; ++q) alphaSum[q] = alphaRow[q];
        sumRow = reader.read;
        sumFrom = sc0;
        sumTo = sc1;
      }
    }

    // Without shear or rotation a row is one device row.
    const bool straight = !g.rotated && g.xShear == 0;
    int64_t xs = sc0;
    int64_t acc = (int64_t)((j0 * xq) % W);
    for (int64_t j = j0; j <= j1; ++j) {
      int64_t xStep = xp;
      acc += xq;
      if (acc >= W) {
        acc -= W;
        ++xStep;
      }
      const int64_t xBox = std::max<int64_t>(xStep, 1);
      const int64_t xLast = std::min<int64_t>(xs + xBox - 1, w - 1);
      const int64_t n = yBox * xBox;
      int64_t x, y;
      if (straight) {
        x = g.tx + k + j * g.xSign;
        y = g.ty + i * g.ySign;
      } else {
        g.pixel(i, k, j, true, &x, &y);
      }
      const bool onBitmap = x >= 0 && y >= 0 && x < bitmap->width && y < bitmap->height;
      if (onBitmap && xs <= xLast) {
        if (job.mask) {
          uint64_t sum = 0;
          for (int64_t q = xs; q <= xLast; ++q) sum += colSum[q];
          if (sum != 0) {
            pipe.shape = sum >= (uint64_t)n ? 1.0 : (double)sum / (double)n;
            if (aa && rowClip != splashClipAllInside)
              splashRasterDrawAAPixel((int)y, ctx, &pipe, (int)x);
            else
              splashRasterDrawPixel((int)y, ctx, &pipe, (int)x, rowClip == splashClipAllInside);
          }
        } else {
          if (n == 1) {
            for (int comp = 0; comp < job.comps; ++comp) color[comp] = (uint8_t)colSum[xs * job.comps + comp];
          } else {
            const double scale = 1.0 / (double)n;
            for (int comp = 0; comp < job.comps; ++comp) {
              uint64_t sum = 0;
              for (int64_t q = xs; q <= xLast; ++q) sum += colSum[q * job.comps + comp];
              color[comp] = (uint8_t)std::min<double>(255, (double)sum * scale);
            }
          }
          const bool pixelInside =
              rowClip == splashClipAllInside ||
              (clip->length == 0 && x >= inX0 && x <= inX1 && y >= inY0 && y <= inY1);
          if (directStore && pixelInside) {
            // Opaque, unblended and inside the clip: the pipe would store the
            // colour as it is.
            uint8_t* d = bitmap->data + (std::ptrdiff_t)y * bitmap->rowSize;
            if (bitmap->mode == splashModeMono8) {
              d[x] = color[0];
            } else if (bitmap->mode == splashModeRGB8) {
              d += 3 * x;
              d[0] = color[0];
              d[1] = color[1];
              d[2] = color[2];
            } else {
              d += 3 * x;
              d[0] = color[2];
              d[1] = color[1];
              d[2] = color[0];
            }
            if (bitmap->alpha) bitmap->alpha[(std::ptrdiff_t)y * bitmap->width + x] = 255;
            xs += xStep;
            continue;
          }
          double shape = 1;
          if (job.hasAlpha) {
            uint64_t asum = 0;
            for (int64_t q = xs; q <= xLast; ++q) asum += alphaSum[q];
            shape = (double)asum / (double)n / 255.0;
          }
          if (shape > 0) {
            pipe.shape = std::min(shape, 1.0);
            if (aa && rowClip != splashClipAllInside)
              splashRasterDrawAAPixel((int)y, ctx, &pipe, (int)x);
            else
              splashRasterDrawPixel((int)y, ctx, &pipe, (int)x, rowClip == splashClipAllInside);
          }
        }
      }
      xs += xStep;
    }
  }
  return splashOk;
}

}  // namespace

int splashRasterFillImageMask(SplashRasterContext* ctx, SplashImageSource src, void* srcData, int w, int h,
                              const double* matrix, int glyphMode) {
  ImageJob job{true, 1, false};
  return drawSampled(ctx, src, srcData, job, w, h, matrix, glyphMode != 0);
}

int splashRasterDrawImage(SplashRasterContext* ctx, SplashImageSource src, void* srcData, int srcMode, int srcAlpha,
                          int w, int h, const double* matrix) {
  const int mode = ctx->bitmap->mode;
  const bool fits = ((mode == splashModeMono1 || mode == splashModeMono8) && srcMode == splashModeMono8) ||
                    (mode == splashModeRGB8 && srcMode == splashModeRGB8) ||
                    (mode == splashModeBGR8 && srcMode == splashModeBGR8);
  if (!fits) return splashErrModeMismatch;
  ImageJob job{false, srcMode == splashModeMono8 ? 1 : 3, srcAlpha != 0};
  return drawSampled(ctx, src, srcData, job, w, h, matrix, false);
}
