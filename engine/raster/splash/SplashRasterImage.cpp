// Image masks and images: Bresenham resampling with box filtering.
//
// Only the part of the output grid that can land inside the clip is visited:
// the rows and columns are found by inverting the (nearly affine) map from
// output grid to device pixels, source rows above and below the visible rows
// are read and dropped, and each output row sums its source rows once per
// visible source column. A tiny image drawn huge therefore costs what its
// visible pixels cost.
//
// Upright images and images turned a quarter (output rows not shifted
// across) are drawn a device row or column at a time, upright images
// sheared along their rows a run of columns (on one device row) at a time:
// pixels the clip accepts whole are stored directly (opaque) or composited
// along the line, and only the pixels at the clip's edges take the
// per-pixel path that other images use. Turned images stored directly are
// held in blocks of device columns and written as tile transposes. Both
// give the same bytes; tests switch the line paths off to compare.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/raster/splash/SplashImageKernels.h"
#include "engine/raster/splash/SplashPipe.h"
#include "engine/raster/splash/SplashRaster.h"
#include "engine/raster/splash/SplashRasterImage.h"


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

// trunc(v) and floor(v) as clampToInt64 gives them, without a library call
// for the usual magnitudes.
inline int64_t truncToInt64(double v) {
  if (v > -4e15 && v < 4e15) return (int64_t)v;
  return clampToInt64(std::trunc(v));
}
inline int64_t floorToInt64(double v) {
  if (v > -4e15 && v < 4e15) {
    const int64_t t = (int64_t)v;
    return (double)t > v ? t - 1 : t;
  }
  return clampToInt64(std::floor(v));
}

// Device extent and output-grid geometry shared by masks and images.
struct ImageGeometry {
  bool rotated;
  double xShear, yShear;
  int xSign, ySign;
  int64_t tx, ty;
  int64_t W, H;

  // floor(i * ySign * yShear + 0.5): the horizontal shift of output row i.
  int64_t rowShift(int64_t i) const { return floorToInt64(i * ySign * yShear + 0.5); }

  // Device pixel of output column j of output row i (with shift k = rowShift(i)).
  void pixel(int64_t i, int64_t k, int64_t j, bool withBias, int64_t* x, int64_t* y) const {
    double ed = xShear * (double)(k + j * xSign) + (double)(i * ySign);
    if (withBias && xSign * xShear < 0) ed += 0.999;
    const int64_t e = truncToInt64(ed);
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
      // The pixels the image touches, with edges within 0.01 of a pixel
      // boundary snapped to it: an image at whole pixels covers exactly
      // scale pixels (padding outward there added a row and a column that
      // repeated samples and shifted the image by one pixel).
      a = std::floor(origin + 0.01);
      b = std::max(a, std::ceil(origin + scale - 0.01) - 1);
    } else {
      a = std::ceil(origin - 0.01) - 1;
      b = std::min(a, std::floor(origin + scale + 0.01));
    }
    // Far-off images keep their size but stay within the coordinate bound.
    *t = splashFloorToInt(a);
    *t2 = splashFloorToInt(b);
  };
  int64_t tx2, ty2;
  if (!g->rotated) {
    extent(m[4], xScale, &g->tx, &tx2);
    extent(m[5], yScale, &g->ty, &ty2);
    g->W = std::llabs(tx2 - g->tx) + 1;
    g->H = std::llabs(ty2 - g->ty) + 1;
  } else {
    // Turned a quarter: rows advance in x (by yScale) and columns in y (by
    // -xScale), so each device axis takes the origin and scale of its own.
    extent(m[4], yScale, &g->tx, &tx2);
    extent(m[5], -xScale, &g->ty, &ty2);
    g->H = std::llabs(tx2 - g->tx) + 1;
    g->W = std::llabs(ty2 - g->ty) + 1;
  }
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

// Source rows are pulled strictly in order; this keeps count of them. A row
// may be read straight into the bitmap (held there); it is put back into
// the row buffer before the next ordinary read, since a source that has run
// out of rows leaves the buffer as it was.
struct RowReader {
  SplashImageSource src;
  void* data;
  uint8_t* row;
  uint8_t* alpha;
  size_t bytes = 0;  // of one row
  int64_t read = 0;
  const uint8_t* held = nullptr;
  void restore() {
    if (!held) return;
    std::memcpy(row, held, bytes);
    held = nullptr;
  }
  void next() {
    restore();
    src(data, row, alpha);
    ++read;
  }
  void readUntil(int64_t n) {
    while (read < n) next();
  }
  // Reads the next row (without alpha) into dest.
  void nextInto(uint8_t* dest) {
    if (!src(data, dest, nullptr)) std::memmove(dest, held ? held : row, bytes);
    ++read;
    held = dest;
  }
};

// Operation-specific pixel handling.
struct ImageJob {
  bool mask;
  int comps;     // colour bytes per source pixel
  bool hasAlpha;
};

// Reads n rows of w pixels into the bitmap from d on, rows step bytes
// apart, reversed into blue-first order or read straight in, and makes
// their alpha bytes (from a, alphaStep apart) opaque. Kept out of line so
// that its loop runs in registers.
__attribute__((noinline)) void readRowsIntoBitmap(RowReader& reader, uint8_t* d, std::ptrdiff_t step, uint8_t* a,
                                                  std::ptrdiff_t alphaStep, int64_t n, size_t w, bool reverse) {
  if (reverse) {
    const SplashImageTriplesKernel kernel = splashImageReverseTriplesKernel();
    const uint8_t* row = reader.row;
    for (int64_t i = 0; i < n; ++i, d += step) {
      reader.next();
      kernel(d, row, w);
      if (a) {
        std::memset(a, 255, w);
        a += alphaStep;
      }
    }
    return;
  }
  for (int64_t i = 0; i < n; ++i, d += step) {
    reader.nextInto(d);
    if (a) {
      std::memset(a, 255, w);
      a += alphaStep;
    }
  }
}

std::atomic<int> rowPathsEnabled{1};

// Shape of a mask box whose n bytes sum to sum (sum > 0).
inline double maskShape(uint64_t sum, int64_t n) { return sum >= (uint64_t)n ? 1.0 : (double)sum / (double)n; }

// A pixel in storage order packed as b0 | b1 << 8 | b2 << 16, so that runs
// are filled from registers (bytes written one by one and read back as a
// word would stall).
inline uint32_t packPixel(uint8_t b0, uint8_t b1, uint8_t b2) {
  return (uint32_t)b0 | ((uint32_t)b1 << 8) | ((uint32_t)b2 << 16);
}

// n copies of a packed pixel of bpp bytes.
void fillPixels(uint8_t* d, uint32_t pixel, int64_t n, int bpp) {
  const uint8_t c0 = (uint8_t)pixel, c1 = (uint8_t)(pixel >> 8), c2 = (uint8_t)(pixel >> 16);
  if (bpp == 1) {
    std::memset(d, c0, (size_t)n);
    return;
  }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Eight pixels as three words a step.
  const uint64_t v = pixel;
  const uint64_t w0 = v | (v << 24) | (v << 48);
  const uint64_t w1 = (v >> 16) | (v << 8) | (v << 32) | (v << 56);
  const uint64_t w2 = (v >> 8) | (v << 16) | (v << 40);
  for (; n >= 8; n -= 8, d += 24) {
    std::memcpy(d, &w0, 8);
    std::memcpy(d + 8, &w1, 8);
    std::memcpy(d + 16, &w2, 8);
  }
#endif
  for (int64_t t = 0; t < n; ++t, d += 3) {
    d[0] = c0;
    d[1] = c1;
    d[2] = c2;
  }
}

// A stretch of output columns of an upright row whose boxes are single
// source pixels: either consecutive source pixels or one repeated (first
// counts from the row's interior).
using Segment = SplashImageRun;

// Draws the output rows of one image or mask.
struct Drawer {
  SplashRasterContext* ctx;
  SplashRasterBitmap* bitmap;
  SplashClipRegion* clip;
  const ImageGeometry* g;
  ImageJob job;
  int64_t w;
  bool aa;
  // Opaque image colour or full-shape mask paint that the pipe would store
  // as it is: stored directly.
  bool directStore, directMask;
  // No soft mask, group, blend function, halftone or per-pixel paint, and
  // not the pipe's opaque store: the pipe's arithmetic can be done inline.
  bool plainPipe;
  int bpp;
  // Columns and rows whose pixels lie wholly inside the clip rectangle.
  double inX0, inX1, inY0, inY1;
  int64_t inXi0, inXi1, inYi0, inYi1;  // the same, as integers
  uint8_t color[3] = {0, 0, 0};
  uint32_t paintStored = 0;  // the mask paint, packed in storage order
  SplashPipe pipe;

  // Columns of anti-aliased rows that the clip's coverage mask covers wholly.
  int64_t aaFull0 = 1, aaFull1 = 0;
  // Source column and box width of each interior column mapA .. mapB.
  int64_t mapA = 1, mapB = 0;
  std::vector<int64_t> mapSrc, mapBox;
  std::vector<Segment> segments;
  std::vector<uint8_t> lineColor, lineAlpha;  // a line's colours and alphas, byte by byte
  // Source alpha of a one-sample box by its alpha byte, and without alpha.
  uint8_t alphaOf[256];
  int alphaPlain = 255;
  bool alphaOfReady = false;
  bool alphaIdentity = false;  // alphaOf[a] == a: full fill alpha
  bool segmentsReady = false;
  // The last row stored wholly directly, for rows showing the same source.
  bool lastValid = false;
  int64_t lastRead = 0, lastY = 0, lastX0 = 0, lastA = 0, lastB = 0;

  // Columns of a turned image stored directly are held back in blocks of
  // thirty-two neighbouring device columns over the same rows, then written a
  // device row at a time: a column store alone touches one cache line a
  // pixel. Each device column is written once per draw, so the delay
  // changes no byte.
  static constexpr int kTurnBlock = 32;
  std::vector<uint8_t> turnBuf;  // kTurnBlock slots of turnCnt pixels
  int64_t turnX0 = 0, turnY0 = 0, turnCnt = 0;
  uint64_t turnMask = 0;  // slots (device column turnX0 + slot) held
  bool turnRaw = false;
  int turnDir = 1;

  uint8_t* rowAt(int64_t y) const { return bitmap->data + (std::ptrdiff_t)y * bitmap->rowSize; }

  void flushTurned() {
    if (!turnMask) return;
    const std::ptrdiff_t colBytes = (std::ptrdiff_t)(turnCnt * bpp);
    const uint8_t* buf = turnBuf.data();
    const int dir = turnRaw ? turnDir : 1;
    const bool swap = turnRaw && bitmap->mode == splashModeBGR8;
    // Runs of neighbouring columns (a whole block, or the part of one at an
    // image's side) as tiles.
    int t = 0;
    while (t < kTurnBlock) {
      if (!(turnMask & (uint64_t{1} << t))) {
        ++t;
        continue;
      }
      int end = t + 1;
      while (end < kTurnBlock && (turnMask & (uint64_t{1} << end))) ++end;
      splashImageTranspose(rowAt(turnY0) + (turnX0 + t) * bpp, bitmap->rowSize, buf + t * colBytes, colBytes, end - t,
                           turnCnt, bpp, dir, swap);
      t = end;
    }
    turnMask = 0;
  }

  // The slot for device column x over rows y0 .. y0 + cnt - 1, flushing the
  // block held when the column does not join it. Raw slots hold the samples
  // of the line's output columns in column order, running down the device
  // rows (dir 1) or up (-1), in the source's byte order; the others hold
  // pixels top down as stored.
  uint8_t* turnSlot(int64_t x, int64_t y0, int64_t cnt, bool raw, int dir) {
    const int64_t x0 = x - (x % kTurnBlock);
    if (turnMask && (x0 != turnX0 || y0 != turnY0 || cnt != turnCnt || raw != turnRaw || dir != turnDir))
      flushTurned();
    if (!turnMask) {
      // The transposes read a little past the last column.
      const size_t need = (size_t)(kTurnBlock * cnt * bpp) + 16;
      if (turnBuf.size() < need) turnBuf.resize(need);
      turnX0 = x0;
      turnY0 = y0;
      turnCnt = cnt;
      turnRaw = raw;
      turnDir = dir;
    }
    const int t = (int)(x - x0);
    turnMask |= uint64_t{1} << t;
    return turnBuf.data() + (std::ptrdiff_t)t * cnt * bpp;
  }

  void storeColor(uint8_t* d) const {
    if (bitmap->mode == splashModeMono8) {
      d[0] = color[0];
    } else if (bitmap->mode == splashModeRGB8) {
      d[0] = color[0];
      d[1] = color[1];
      d[2] = color[2];
    } else {
      d[0] = color[2];
      d[1] = color[1];
      d[2] = color[0];
    }
  }

  void drawPiped(int64_t x, int64_t y, int rowClip) {
    if (aa && rowClip != splashClipAllInside)
      splashRasterDrawAAPixel((int)y, ctx, &pipe, (int)x);
    else
      splashRasterDrawPixel((int)y, ctx, &pipe, (int)x, rowClip == splashClipAllInside);
  }

  // The box average of each colour byte: the sum times 1 / n, truncated.
  template <typename T>
  void setColor(const T* box, int64_t xs, int64_t xLast, int64_t n) {
    const int comps = job.comps;
    if (n == 1) {
      for (int comp = 0; comp < comps; ++comp) color[comp] = (uint8_t)box[xs * comps + comp];
      return;
    }
    const double scale = 1.0 / (double)n;
    for (int comp = 0; comp < comps; ++comp) {
      uint64_t sum = 0;
      for (int64_t q = xs; q <= xLast; ++q) sum += box[q * comps + comp];
      color[comp] = (uint8_t)std::min<double>(255, (double)sum * scale);
    }
  }

  template <typename T>
  static uint64_t boxSum(const T* box, int64_t xs, int64_t xLast) {
    uint64_t sum = 0;
    for (int64_t q = xs; q <= xLast; ++q) sum += box[q];
    return sum;
  }

  // One output pixel at device (x, y) through the per-pixel path. box holds
  // the row's source bytes (one row) or column sums (several rows).
  template <typename T>
  void pixel(const T* box, const T* alphaBox, int64_t xs, int64_t xLast, int64_t n, int64_t x, int64_t y,
             int rowClip) {
    if (job.mask) {
      const uint64_t sum = boxSum(box, xs, xLast);
      if (sum != 0) {
        pipe.shape = maskShape(sum, n);
        drawPiped(x, y, rowClip);
      }
      return;
    }
    setColor(box, xs, xLast, n);
    const bool pixelInside = rowClip == splashClipAllInside ||
                             (clip->length == 0 && x >= inXi0 && x <= inXi1 && y >= inYi0 && y <= inYi1);
    if (directStore && pixelInside) {
      storeColor(rowAt(y) + (std::ptrdiff_t)x * bpp);
      if (bitmap->alpha) bitmap->alpha[(std::ptrdiff_t)y * bitmap->width + x] = 255;
      return;
    }
    double shape = 1;
    if (job.hasAlpha) shape = (double)boxSum(alphaBox, xs, xLast) / (double)n / 255.0;
    if (shape > 0) {
      pipe.shape = std::min(shape, 1.0);
      drawPiped(x, y, rowClip);
    }
  }

  // Output row i of any geometry, columns j0 .. j1, pixel by pixel.
  template <typename T>
  void generalRow(const T* box, const T* alphaBox, int64_t i, int64_t k, int64_t j0, int64_t j1, int64_t yBox,
                  int rowClip) {
    const int64_t W = g->W, xp = w / W, xq = w % W;
    // Without shear or rotation a row is one device row.
    const bool straight = !g->rotated && g->xShear == 0;
    int64_t xs = (j0 * w) / W;
    int64_t acc = (j0 * xq) % W;
    for (int64_t j = j0; j <= j1; ++j) {
      int64_t xStep = xp;
      acc += xq;
      if (acc >= W) {
        acc -= W;
        ++xStep;
      }
      const int64_t xBox = std::max<int64_t>(xStep, 1);
      const int64_t xLast = std::min<int64_t>(xs + xBox - 1, w - 1);
      int64_t x, y;
      if (straight) {
        x = g->tx + k + j * g->xSign;
        y = g->ty + i * g->ySign;
      } else {
        g->pixel(i, k, j, true, &x, &y);
      }
      if (x >= 0 && y >= 0 && x < bitmap->width && y < bitmap->height && xs <= xLast)
        pixel(box, alphaBox, xs, xLast, yBox * xBox, x, y, rowClip);
      xs += xStep;
    }
  }

  // Output row i of an upright image sheared along its rows: each run of
  // columns on one device row (about 1 / shear of them) is drawn as a line.
  // The runs of a row are disjoint, and rows go in order, so every pixel is
  // written in the per-pixel path's order; rows are not copied from earlier
  // ones, since another row may have landed on them since.
  template <typename T>
  void runRow(const T* box, const T* alphaBox, int64_t i, int64_t k, int64_t j0, int64_t j1, int64_t yBox,
              int rowClip, int64_t rowsRead, bool unitBoxes) {
    const int64_t iy = i * g->ySign;
    // The device row offset of output column j, as pixel() has it.
    const bool bias = g->xSign * g->xShear < 0;
    auto rise = [&](int64_t j) {
      double ed = g->xShear * (double)(k + j * g->xSign) + (double)iy;
      if (bias) ed += 0.999;
      return truncToInt64(ed);
    };
    // rise() is monotone in j, so when the column a little short of the
    // expected run length still rises as far, so do all before it.
    const double per = 1 / std::fabs(g->xShear);
    const int64_t guess = per < 1e6 ? (int64_t)per - 1 : 0;
    int64_t j = j0, e = rise(j0);
    while (j <= j1) {
      int64_t jb = j, next = e;
      if (guess > 0 && j + guess <= j1 && rise(j + guess) == e) jb = j + guess;
      while (jb < j1 && (next = rise(jb + 1)) == e) ++jb;
      lineRow(box, alphaBox, i, k, j, jb, yBox, rowClip, rowsRead, unitBoxes, e - iy);
      lastValid = false;
      j = jb + 1;
      e = next;
    }
  }

  // For a clip of one rectangle under anti-aliasing: the columns the clip's
  // coverage mask covers wholly, which the pipe would draw with their shape
  // unchanged. The mask is built as the per-pixel path builds it.
  void findCoveredColumns() {
    if (!aa || clip->length != 0) return;
    const int y = std::max(clip->yMinI, 0);
    if (y > clip->yMaxI || y >= bitmap->height) return;
    SplashRasterBitmap* buf = ctx->aaBuffer;
    std::memset(buf->data, 0xFF, (size_t)buf->rowSize * 4);
    int x0 = 0, x1 = bitmap->width - 1;
    splashClipRegionMaskAALine(clip, buf, &x0, &x1, y);
    ctx->aaBufferRow = y;
    const int width = bitmap->width;
    int64_t x = 0;
    while (x < width && splashAABufferCoverage(buf, (int)x) != 16) ++x;
    if (x >= width) return;
    aaFull0 = x;
    const uint8_t* p = buf->data;
    const int rs = buf->rowSize;
    while (x + 1 < width) {
      const int64_t nx = x + 1;
      if (!(nx & 1) && nx + 1 < width) {
        const uint8_t* b = p + (nx >> 1);
        if (b[0] == 0xFF && b[rs] == 0xFF && b[2 * rs] == 0xFF && b[3 * rs] == 0xFF) {
          x += 2;
          continue;
        }
      }
      if (splashAABufferCoverage(buf, (int)nx) != 16) break;
      x = nx;
    }
    aaFull1 = x;
  }

  // The device pixels of a line (row y, or column x of a turned image) that
  // the clip accepts whole, as a range of the varying coordinate: the
  // per-pixel path runs the pipe on them with the pixel's own shape.
  void interiorRange(int64_t fixed, bool turned, int rowClip, int64_t* v0, int64_t* v1) const {
    *v0 = 1;
    *v1 = 0;
    const int64_t span = turned ? bitmap->height : bitmap->width;
    if (rowClip == splashClipAllInside) {
      *v0 = 0;
      *v1 = span - 1;
      return;
    }
    if (clip->length != 0) return;
    int64_t cx0, cx1;  // columns accepted whole
    if (aa) {
      cx0 = aaFull0;
      cx1 = aaFull1;
    } else {
      cx0 = std::max(clip->xMinI, 0);
      cx1 = std::min(clip->xMaxI, bitmap->width - 1);
    }
    const int64_t cy0 = std::max(clip->yMinI, 0), cy1 = std::min(clip->yMaxI, bitmap->height - 1);
    if (!turned) {
      if (fixed < cy0 || fixed > cy1) return;
      *v0 = cx0;
      *v1 = cx1;
    } else {
      if (fixed < cx0 || fixed > cx1) return;
      *v0 = cy0;
      *v1 = cy1;
    }
  }

  void makeMap(int64_t a, int64_t b) {
    if (a == mapA && b == mapB) return;
    const int64_t W = g->W, xp = w / W, xq = w % W;
    const size_t cnt = (size_t)(b - a + 1);
    mapSrc.resize(cnt);
    mapBox.resize(cnt);
    int64_t xs = (a * w) / W;
    int64_t acc = (a * xq) % W;
    for (size_t c = 0; c < cnt; ++c) {
      int64_t xStep = xp;
      acc += xq;
      if (acc >= W) {
        acc -= W;
        ++xStep;
      }
      mapSrc[c] = xs;
      mapBox[c] = std::max<int64_t>(xStep, 1);
      xs += xStep;
    }
    mapA = a;
    mapB = b;
    segmentsReady = false;
  }

  // Segments of the current map, for boxes of single source pixels.
  void makeSegments() {
    if (segmentsReady) return;
    segments.clear();
    const int64_t cnt = (int64_t)mapSrc.size();
    int64_t p = 0;
    while (p < cnt) {
      int64_t q = p;
      const bool repeat = p + 1 < cnt && mapSrc[p + 1] == mapSrc[p];
      if (repeat) {
        while (q + 1 < cnt && mapSrc[q + 1] == mapSrc[p]) ++q;
      } else {
        while (q + 1 < cnt && mapSrc[q + 1] == mapSrc[q] + 1) ++q;
      }
      segments.push_back({p, q - p + 1, mapSrc[p], repeat});
      p = q + 1;
    }
    segmentsReady = true;
  }

  // Whether every pixel of upright output row i (unshifted) lies on the
  // bitmap and is one the clip accepts whole.
  bool wholeRowInside(int64_t i, int rowClip) const {
    const int64_t y = g->ty + i * g->ySign;
    if (y < 0 || y >= bitmap->height || g->tx < 0 || g->tx + g->W > bitmap->width) return false;
    int64_t v0, v1;
    interiorRange(y, false, rowClip, &v0, &v1);
    return v0 <= g->tx && g->tx + g->W - 1 <= v1;
  }

  // The last of rows i .. i1 up to which every row is wholly inside as
  // wholeRowInside says (i - 1 if row i is not). Those rows are one run of
  // device rows, so the run's two ends decide.
  int64_t wholeRowsInside(int64_t i, int64_t i1, int rowClip) const {
    if (!wholeRowInside(i, rowClip)) return i - 1;
    int64_t yLo = 0, yHi = bitmap->height - 1;
    if (rowClip != splashClipAllInside) {
      yLo = std::max<int64_t>(yLo, clip->yMinI);
      yHi = std::min<int64_t>(yHi, clip->yMaxI);
    }
    const int64_t y = g->ty + i * g->ySign;
    const int64_t last = std::min(i1, i + std::max<int64_t>(0, g->ySign > 0 ? yHi - y : y - yLo));
    return wholeRowInside(last, rowClip) ? last : i;
  }

  // Whether the pixels of upright, unshifted output row i that lie on the
  // bitmap are all ones a clip rectangle accepts whole; if so, their output
  // columns in *j0 .. *j1.
  bool uprightInside(int64_t i, int64_t* j0, int64_t* j1) const {
    const int64_t y = g->ty + i * g->ySign, tx = g->tx, W = g->W, width = bitmap->width;
    if (y < 0 || y >= bitmap->height) return false;
    const bool right = g->xSign > 0;
    const int64_t jA = std::max<int64_t>(0, right ? -tx : tx - (width - 1));
    const int64_t jB = std::min<int64_t>(W - 1, right ? width - 1 - tx : tx);
    if (jA > jB) return false;
    int64_t v0, v1;
    interiorRange(y, false, splashClipPartial, &v0, &v1);
    if (!(v0 <= (right ? tx + jA : tx - jB) && (right ? tx + jB : tx - jA) <= v1)) return false;
    *j0 = jA;
    *j1 = jB;
    return true;
  }

  // The pipe's arithmetic for a plain source (no soft mask, group, blend
  // function or halftone) over the pixel at d: colour c in storage order,
  // source alpha aSrc.
  void composite(uint8_t* d, uint8_t* da, const uint8_t* c, int aSrc) const {
    if (!da) {
      const int inv = 255 - aSrc;
      d[0] = (uint8_t)((inv * d[0] + aSrc * c[0]) / 255);
      if (bpp == 3) {
        d[1] = (uint8_t)((inv * d[1] + aSrc * c[1]) / 255);
        d[2] = (uint8_t)((inv * d[2] + aSrc * c[2]) / 255);
      }
      return;
    }
    const int aDest = *da;
    const int aResult = (aSrc + aDest - splashDiv255(aSrc * aDest)) & 0xFF;
    for (int comp = 0; comp < bpp; ++comp)
      d[comp] = aResult == 0 ? 0 : (uint8_t)(((aResult - aSrc) * d[comp] + aSrc * c[comp]) / aResult);
    *da = (uint8_t)aResult;
  }

  // Stores samples[mapSrc[c]] at p + (first + c * dir) * step for the
  // interior columns c < cnt, in the bitmap's storage order.
  void storeSamples(uint8_t* p, std::ptrdiff_t step, int64_t first, int dir, const uint8_t* samples,
                    int64_t cnt) const {
    const int64_t* src = mapSrc.data();
    uint8_t* d = p + first * step;
    const std::ptrdiff_t stride = dir * step;
    if (bpp == 1) {
      for (int64_t c = 0; c < cnt; ++c, d += stride) d[0] = samples[src[c]];
      return;
    }
    const bool reversed = bitmap->mode == splashModeBGR8;
    for (int64_t c = 0; c < cnt; ++c, d += stride) {
      const uint8_t* sp = samples + 3 * src[c];
      const uint8_t r = sp[0], gr = sp[1], b = sp[2];
      d[0] = reversed ? b : r;
      d[1] = gr;
      d[2] = reversed ? r : b;
    }
  }

  // The source alpha the pipe computes from its shape.
  int sourceAlpha() const {
    int a = pipe.usesShape ? (int)(pipe.aInput * pipe.shape + 0.5) : pipe.aSrcByte;
    return a < 0 ? 0 : a > 255 ? 255 : a;
  }

  void colorStored(uint8_t* out) const {
    if (bitmap->mode == splashModeBGR8) {
      out[0] = color[2];
      out[1] = color[1];
      out[2] = color[0];
    } else {
      out[0] = color[0];
      out[1] = color[1];
      out[2] = color[2];
    }
  }

  // The segments of a row of single samples from p0 on, in the bitmap's
  // storage order.
  void storeSegments(uint8_t* p0, const uint8_t* samples) const {
    if (bitmap->mode == splashModeBGR8) {
      splashImageReverseRuns(p0, samples, segments.data(), segments.size());
      return;
    }
    const int comps = job.comps;
    for (const Segment& sg : segments) {
      uint8_t* d = p0 + sg.first * bpp;
      const uint8_t* sp = samples + sg.src * comps;
      if (sg.repeat)
        fillPixels(d, comps == 3 ? packPixel(sp[0], sp[1], sp[2]) : sp[0], sg.count, bpp);
      else
        std::memcpy(d, sp, (size_t)(sg.count * bpp));
    }
  }

  // Output columns ia .. ib of an upright row, stored directly at device row
  // y from column vLow (running left for s < 0). box holds the row's samples
  // or column sums; singlePixels: each box is one sample, columns running
  // right.
  template <typename T>
  void storeUpright(const T* box, int64_t y, int64_t vLow, int64_t ia, int64_t ib, int64_t yBox, int64_t rowsRead,
                    bool singlePixels, bool unitLine, int s) {
    makeMap(ia, ib);
    const int64_t cnt = ib - ia + 1;
    uint8_t* p0 = rowAt(y) + vLow * bpp;
    if (lastValid && lastRead == rowsRead && lastA == ia && lastB == ib && lastX0 == vLow) {
      // Same source row, same columns: the same bytes as that row.
      std::memcpy(p0, rowAt(lastY) + vLow * bpp, (size_t)(cnt * bpp));
    } else if (singlePixels) {
      makeSegments();
      storeSegments(p0, reinterpret_cast<const uint8_t*>(box));
    } else if (unitLine) {
      storeSamples(p0, bpp, s > 0 ? 0 : cnt - 1, s > 0 ? 1 : -1, reinterpret_cast<const uint8_t*>(box), cnt);
    } else {
      for (int64_t c = 0; c < cnt; ++c) {
        const int64_t xs = mapSrc[c];
        setColor(box, xs, std::min(xs + mapBox[c] - 1, w - 1), yBox * mapBox[c]);
        storeColor(p0 + (s > 0 ? c : cnt - 1 - c) * bpp);
      }
    }
    if (bitmap->alpha) std::memset(bitmap->alpha + (std::ptrdiff_t)y * bitmap->width + vLow, 255, (size_t)cnt);
    lastValid = true;
    lastRead = rowsRead;
    lastY = y;
    lastX0 = vLow;
    lastA = ia;
    lastB = ib;
  }

  // The last of rows i .. i1 up to which uprightInside holds with the same
  // columns as for row i (i - 1 if it fails for row i): the run of device
  // rows inside the clip rectangle's interior rows and the bitmap.
  int64_t uprightRowsInside(int64_t i, int64_t i1, int64_t* j0, int64_t* j1) const {
    if (!uprightInside(i, j0, j1)) return i - 1;
    const int64_t yLo = std::max<int64_t>(0, clip->yMinI), yHi = std::min<int64_t>(bitmap->height - 1, clip->yMaxI);
    const int64_t y = g->ty + i * g->ySign;
    const int64_t last = std::min(i1, i + std::max<int64_t>(0, g->ySign > 0 ? yHi - y : y - yLo));
    int64_t a, b;
    return uprightInside(last, &a, &b) && a == *j0 && b == *j1 ? last : i;
  }

  // Stores output rows ia .. ib of an upright image of single samples (h
  // source rows, no more than output rows) that uprightRowsInside accepts
  // (columns j0 .. j1), as storeUpright stores each: source rows are read
  // as the rows need them; a row showing the same source row as the one
  // above is a copy of it. Kept out of line so that its loop runs in
  // registers.
  __attribute__((noinline)) void unitRowsRun(RowReader& reader, const uint8_t* samples, int64_t ia, int64_t ib,
                                             int64_t j0, int64_t j1, int64_t h) {
    makeMap(j0, j1);
    makeSegments();
    const int64_t cnt = j1 - j0 + 1, vLow = g->tx + j0;
    const size_t rowBytes = (size_t)(cnt * bpp);
    const std::ptrdiff_t step = (std::ptrdiff_t)g->ySign * bitmap->rowSize;
    int64_t y = g->ty + ia * g->ySign;
    uint8_t* p0 = rowAt(y) + vLow * bpp;
    bool stored = lastValid && lastX0 == vLow && lastA == j0 && lastB == j1;
    int64_t storedRead = lastRead;
    const uint8_t* storedRow = stored ? rowAt(lastY) + vLow * bpp : nullptr;
    // Source rows read once output row i is done: i + 1 unscaled, else
    // 1 + floor(i * h / H), stepped without a division a row.
    const int64_t H = g->H;
    int64_t need = h == H ? ia + 1 : 1 + (ia * h) / H, rem = h == H ? 0 : (ia * h) % H;
    for (int64_t i = ia; i <= ib; ++i, p0 += step, y += g->ySign) {
      reader.readUntil(need);
      rem += h;
      if (rem >= H) {
        rem -= H;
        ++need;
      }
      if (stored && storedRead == reader.read) {
        std::memcpy(p0, storedRow, rowBytes);
      } else {
        storeSegments(p0, samples);
        stored = true;
        storedRead = reader.read;
      }
      storedRow = p0;
      if (bitmap->alpha) std::memset(bitmap->alpha + (std::ptrdiff_t)y * bitmap->width + vLow, 255, (size_t)cnt);
    }
    lastValid = true;
    lastRead = storedRead;
    lastY = g->ty + ib * g->ySign;
    lastX0 = vLow;
    lastA = j0;
    lastB = j1;
  }

  // Output row i of an upright image (no rotation, no vertical shift along
  // the row) is one device row; of an image turned a quarter (no shift
  // either) one device column. Pixels the clip accepts whole are stored or
  // composited along the line; the few at the clip's edges take the
  // per-pixel path.
  template <typename T>
  void lineRow(const T* box, const T* alphaBox, int64_t i, int64_t k, int64_t j0, int64_t j1, int64_t yBox,
               int rowClip, int64_t rowsRead, bool unitBoxes, int64_t lift = 0) {
    const bool turned = g->rotated;
    const int64_t width = bitmap->width, height = bitmap->height;
    // The line's fixed device coordinate (moved by lift for a run of a
    // sheared row), and the varying one of output column j: base + j * s.
    const int64_t fixed = (turned ? g->tx : g->ty) + i * g->ySign + lift;
    if (fixed < 0 || fixed >= (turned ? width : height)) return;
    const int64_t base = turned ? g->ty - k : g->tx + k;
    const int s = turned ? -g->xSign : g->xSign;
    const int64_t span = turned ? height : width;
    int64_t jA, jB;
    if (s > 0) {
      jA = std::max(j0, -base);
      jB = std::min(j1, span - 1 - base);
    } else {
      jA = std::max(j0, base - (span - 1));
      jB = std::min(j1, base);
    }
    if (jA > jB) return;
    int64_t v0, v1, ia, ib;
    interiorRange(fixed, turned, rowClip, &v0, &v1);
    if (s > 0) {
      ia = std::max(jA, v0 - base);
      ib = std::min(jB, v1 - base);
    } else {
      ia = std::max(jA, base - v1);
      ib = std::min(jB, base - v0);
    }
    if (v0 > v1 || ia > ib) {
      ia = jB + 1;
      ib = jB;
    }
    const int64_t W = g->W;
    auto edge = [&](int64_t from, int64_t to) {
      for (int64_t j = from; j <= to; ++j) {
        const int64_t xs = (j * w) / W;
        const int64_t xBox = std::max<int64_t>(((j + 1) * w) / W - xs, 1);
        const int64_t v = base + j * s;
        pixel(box, alphaBox, xs, std::min(xs + xBox - 1, w - 1), yBox * xBox, turned ? fixed : v,
              turned ? v : fixed, rowClip);
      }
    };
    edge(jA, ia - 1);
    edge(ib + 1, jB);
    if (ia > ib) return;

    makeMap(ia, ib);
    const int64_t cnt = ib - ia + 1;
    const int64_t vLow = s > 0 ? base + ia : base - ib;  // lowest device coordinate of the interior
    // Pixel and alpha byte of the interior's lowest coordinate, and the
    // steps along the line.
    uint8_t* p0;
    uint8_t* a0 = nullptr;
    std::ptrdiff_t step, aStep;
    if (!turned) {
      p0 = rowAt(fixed) + vLow * bpp;
      step = bpp;
      if (bitmap->alpha) a0 = bitmap->alpha + (std::ptrdiff_t)fixed * width + vLow;
      aStep = 1;
    } else {
      p0 = rowAt(vLow) + fixed * bpp;
      step = bitmap->rowSize;
      if (bitmap->alpha) a0 = bitmap->alpha + (std::ptrdiff_t)vLow * width + fixed;
      aStep = width;
    }
    // Output column ia + c lies at offset off(c) from vLow.
    auto off = [&](int64_t c) -> std::ptrdiff_t { return (std::ptrdiff_t)(s > 0 ? c : cnt - 1 - c); };
    // Every box of the line is one sample of the row just read.
    const bool unitLine = unitBoxes && yBox == 1 && sizeof(T) == 1;
    const bool singlePixels = !turned && unitLine && s > 0;
    const uint8_t* samples = reinterpret_cast<const uint8_t*>(box);

    if (!job.mask && directStore && turned) {
      if (unitLine) {
        // The samples of the interior's output columns in column order, as
        // they stand; the block puts them on their device rows.
        uint8_t* slot = turnSlot(fixed, vLow, cnt, true, s);
        makeSegments();
        for (const Segment& sg : segments) {
          const uint8_t* sp = samples + sg.src * bpp;
          if (sg.repeat)
            fillPixels(slot + sg.first * bpp, bpp == 1 ? sp[0] : packPixel(sp[0], sp[1], sp[2]), sg.count, bpp);
          else
            std::memcpy(slot + sg.first * bpp, sp, (size_t)(sg.count * bpp));
        }
      } else {
        uint8_t* slot = turnSlot(fixed, vLow, cnt, false, 1);
        for (int64_t c = 0; c < cnt; ++c) {
          const int64_t xs = mapSrc[c];
          setColor(box, xs, std::min(xs + mapBox[c] - 1, w - 1), yBox * mapBox[c]);
          storeColor(slot + off(c) * bpp);
        }
      }
      if (a0)
        for (int64_t c = 0; c < cnt; ++c) a0[(std::ptrdiff_t)c * aStep] = 255;
      return;
    }
    if (!job.mask && directStore) {
      storeUpright(box, fixed, vLow, ia, ib, yBox, rowsRead, singlePixels, unitLine, s);
      return;
    }

    if (job.mask && directMask && singlePixels) {
      // Unscaled or enlarged columns: a painted byte gets the paint.
      makeSegments();
      const uint8_t* src = reinterpret_cast<const uint8_t*>(box);
      const uint8_t c0 = (uint8_t)paintStored, c1 = (uint8_t)(paintStored >> 8), c2 = (uint8_t)(paintStored >> 16);
      for (const Segment& sg : segments) {
        if (sg.repeat) {
          if (src[sg.src] == 0) continue;
          fillPixels(p0 + sg.first * bpp, paintStored, sg.count, bpp);
          if (a0) std::memset(a0 + sg.first, 255, (size_t)sg.count);
          continue;
        }
        const uint8_t* sp = src + sg.src;
        uint8_t* d = p0 + sg.first * bpp;
        uint8_t* da = a0 ? a0 + sg.first : nullptr;
        if (bpp == 1) {
          for (int64_t t = 0; t < sg.count; ++t)
            if (sp[t]) d[t] = c0;
        } else {
          for (int64_t t = 0; t < sg.count; ++t, d += 3)
            if (sp[t]) {
              d[0] = c0;
              d[1] = c1;
              d[2] = c2;
            }
        }
        if (da)
          for (int64_t t = 0; t < sg.count; ++t)
            if (sp[t]) da[t] = 255;
      }
      return;
    }

    if (plainPipe && !job.mask && unitLine) {
      // One sample a pixel: the source alpha comes from a table of the
      // pipe's own expressions.
      if (!alphaOfReady) {
        pipe.shape = 1;
        alphaPlain = sourceAlpha();
        for (int a = 0; a < 256; ++a) {
          pipe.shape = std::min((double)a / 1.0 / 255.0, 1.0);
          alphaOf[a] = job.hasAlpha ? (uint8_t)sourceAlpha() : (uint8_t)alphaPlain;
        }
        alphaOfReady = true;
        alphaIdentity = true;
        for (int a = 0; a < 256; ++a) alphaIdentity = alphaIdentity && alphaOf[a] == a;
      }
      const int aPlain = alphaPlain;
      const uint8_t* aOf = alphaOf;
      const uint8_t* alphas = reinterpret_cast<const uint8_t*>(alphaBox);
      const int64_t* map = mapSrc.data();
      if (!turned && !a0) {
        // Over an opaque row: the colours and per-byte alphas of the line
        // side by side, then one mix over the bytes.
        const int pb = bpp;
        const size_t bytes = (size_t)(cnt * pb);
        if (lineColor.size() < bytes) {
          lineColor.resize(bytes);
          lineAlpha.resize(bytes);
        }
        if (singlePixels && (!job.hasAlpha || alphaIdentity)) {
          // Runs of consecutive samples: colours and alphas copied a run at
          // a time (the alpha byte is the source alpha itself).
          makeSegments();
          const bool reversed = bitmap->mode == splashModeBGR8;
          for (const Segment& sg : segments) {
            uint8_t* lc = lineColor.data() + sg.first * pb;
            uint8_t* la = lineAlpha.data() + sg.first * pb;
            const uint8_t* sp = samples + sg.src * pb;
            if (sg.repeat) {
              const uint32_t px = pb == 1 ? sp[0] : reversed ? packPixel(sp[2], sp[1], sp[0]) : packPixel(sp[0], sp[1], sp[2]);
              fillPixels(lc, px, sg.count, pb);
              std::memset(la, job.hasAlpha ? alphas[sg.src] : aPlain, (size_t)(sg.count * pb));
            } else {
              if (reversed)
                splashImageReverseTriples(lc, sp, (size_t)sg.count);
              else
                std::memcpy(lc, sp, (size_t)(sg.count * pb));
              if (!job.hasAlpha)
                std::memset(la, aPlain, (size_t)(sg.count * pb));
              else if (pb == 1)
                std::memcpy(la, alphas + sg.src, (size_t)sg.count);
              else
                splashImageTripleBytes(la, alphas + sg.src, (size_t)sg.count);
            }
          }
          splashImageMixBytes(p0, lineColor.data(), lineAlpha.data(), bytes);
          return;
        }
        storeSamples(lineColor.data(), pb, s > 0 ? 0 : cnt - 1, s > 0 ? 1 : -1, samples, cnt);
        uint8_t* la = lineAlpha.data();
        if (s < 0) la += (cnt - 1) * pb;
        const std::ptrdiff_t laStep = s > 0 ? pb : -pb;
        if (!job.hasAlpha) {
          std::memset(lineAlpha.data(), aPlain, bytes);
        } else if (pb == 1) {
          for (int64_t t = 0; t < cnt; ++t, la += laStep) la[0] = aOf[alphas[map[t]]];
        } else {
          for (int64_t t = 0; t < cnt; ++t, la += laStep) {
            const uint8_t a = aOf[alphas[map[t]]];
            la[0] = a;
            la[1] = a;
            la[2] = a;
          }
        }
        splashImageMixBytes(p0, lineColor.data(), lineAlpha.data(), bytes);
        return;
      }
      const bool reversed = bitmap->mode == splashModeBGR8;
      for (int64_t t = 0; t < cnt; ++t) {
        const int64_t xs = mapSrc[t];
        int aSrc = aPlain;
        if (job.hasAlpha) {
          if (alphas[xs] == 0) continue;
          aSrc = aOf[alphas[xs]];
        }
        uint8_t c[3];
        const uint8_t* sp = samples + xs * job.comps;
        if (bpp == 1) {
          c[0] = sp[0];
        } else {
          c[0] = sp[reversed ? 2 : 0];
          c[1] = sp[1];
          c[2] = sp[reversed ? 0 : 2];
        }
        composite(p0 + off(t) * step, a0 ? a0 + off(t) * aStep : nullptr, c, aSrc);
      }
      return;
    }
    if (plainPipe) {
      // The pipe's own arithmetic, pixel after pixel along the line.
      uint8_t c[3];
      if (job.mask) {
        c[0] = (uint8_t)paintStored;
        c[1] = (uint8_t)(paintStored >> 8);
        c[2] = (uint8_t)(paintStored >> 16);
      }
      for (int64_t t = 0; t < cnt; ++t) {
        const int64_t xs = mapSrc[t];
        const int64_t xLast = std::min(xs + mapBox[t] - 1, w - 1);
        const int64_t n = yBox * mapBox[t];
        uint8_t* d = p0 + off(t) * step;
        uint8_t* da = a0 ? a0 + off(t) * aStep : nullptr;
        if (job.mask) {
          const uint64_t sum = boxSum(box, xs, xLast);
          if (sum == 0) continue;
          pipe.shape = maskShape(sum, n);
          if (directMask && pipe.shape == 1.0) {
            for (int comp = 0; comp < bpp; ++comp) d[comp] = c[comp];
            if (da) *da = 255;
            continue;
          }
        } else {
          setColor(box, xs, xLast, n);
          double shape = 1;
          if (job.hasAlpha) shape = (double)boxSum(alphaBox, xs, xLast) / (double)n / 255.0;
          if (!(shape > 0)) continue;
          pipe.shape = std::min(shape, 1.0);
          colorStored(c);
        }
        composite(d, da, c, sourceAlpha());
      }
      return;
    }

    // Anything else goes through the pipe itself.
    for (int64_t t = 0; t < cnt; ++t) {
      const int64_t xs = mapSrc[t];
      const int64_t xLast = std::min(xs + mapBox[t] - 1, w - 1);
      const int64_t n = yBox * mapBox[t];
      if (job.mask) {
        const uint64_t sum = boxSum(box, xs, xLast);
        if (sum == 0) continue;
        pipe.shape = maskShape(sum, n);
      } else {
        setColor(box, xs, xLast, n);
        double shape = 1;
        if (job.hasAlpha) shape = (double)boxSum(alphaBox, xs, xLast) / (double)n / 255.0;
        if (!(shape > 0)) continue;
        pipe.shape = std::min(shape, 1.0);
      }
      const int64_t v = vLow + off(t);
      splashPipeSetPosition(&pipe, (int)(turned ? fixed : v), ctx, (int)(turned ? v : fixed));
      splashPipeRun(&pipe, ctx);
    }
  }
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

  Drawer dr;
  dr.ctx = ctx;
  dr.bitmap = bitmap;
  dr.clip = clip;
  dr.g = &g;
  dr.job = job;
  dr.w = w;
  dr.aa = ctx->vectorAntialias && ctx->aaBuffer;
  dr.bpp = bitmap->mode == splashModeMono8 ? 1 : 3;
  SplashPipe& pipe = dr.pipe;
  if (job.mask)
    splashPipeInit(ctx, 0, ctx->state->fillPaint, nullptr, ctx->state->fillAlpha, 1, 0, 0, &pipe);
  else
    splashPipeInit(ctx, 0, nullptr, dr.color, ctx->state->fillAlpha,
                   job.hasAlpha || (dr.aa && clipRes == splashClipPartial), 0, 0, &pipe);
  if (dr.aa) splashRasterResetAARow(ctx);
  // Opaque colour without blending, masks or groups: a pixel wholly inside
  // the clip is stored as it is (with or without the anti-aliased clip
  // weighting, whose coverage there is full).
  const SplashRasterState* state = ctx->state;
  const bool plain = !state->softMask && !state->inNonIsolatedGroup && !state->blendFunction &&
                     bitmap->mode != splashModeMono1 && !pipe.paint;
  const bool opaque = pipe.usesShape ? (int)(pipe.aInput + 0.5) >= 255 : pipe.aSrcByte == 255;
  dr.directStore = !job.mask && !job.hasAlpha && plain && opaque;
  // A mask pixel of shape 1 under an opaque solid paint gets the paint.
  dr.directMask = job.mask && plain && opaque;
  dr.plainPipe = plain && !pipe.noTransparency;
  if (job.mask) {
    const uint8_t* c = pipe.srcColor;
    dr.paintStored = bitmap->mode == splashModeBGR8 ? packPixel(c[2], c[1], c[0]) : packPixel(c[0], c[1], c[2]);
  }
  dr.inX0 = std::ceil(clip->xMin);
  dr.inX1 = std::floor(clip->xMax) - 1;
  dr.inY0 = std::ceil(clip->yMin);
  dr.inY1 = std::floor(clip->yMax) - 1;
  // Whole numbers, or NaN (no pixel compares inside) or far off.
  auto bound = [](double v, bool low) -> int64_t {
    if (!(v == v)) return low ? INT64_MAX : INT64_MIN;
    return (int64_t)std::max(-4e15, std::min(4e15, v));
  };
  dr.inXi0 = bound(dr.inX0, true);
  dr.inXi1 = bound(dr.inX1, false);
  dr.inYi0 = bound(dr.inY0, true);
  dr.inYi1 = bound(dr.inY1, false);

  std::vector<uint8_t> row, alphaRow;
  std::vector<uint32_t> colSum, alphaSum;
  try {
    row.assign((size_t)w * job.comps, 0);
    if (job.hasAlpha) alphaRow.assign((size_t)w, 0);
    // Column sums only where output rows cover several source rows.
    if (h > g.H) {
      colSum.resize((size_t)w * job.comps);
      if (job.hasAlpha) alphaSum.resize((size_t)w);
    }
  } catch (...) {
    return splashErrNoMemory;
  }
  RowReader reader{src, srcData, row.data(), job.hasAlpha ? alphaRow.data() : nullptr};
  reader.bytes = (size_t)w * job.comps;

  const int64_t H = g.H, W = g.W;
  const int64_t yp = h / H, xp = w / W, xq = w % W;
  // Source rows read once output row i is done.
  auto rowsAfter = [&](int64_t i) -> int64_t {
    if (i < 0) return 0;
    if (yp >= 1) return (int64_t)(((i + 1) * h) / H);
    return 1 + (int64_t)((i * h) / H);
  };

  // Rows the clip hides are still read: the source is left at its end,
  // where a caller reading the same data on expects it.
  const int64_t allRows = rowsAfter(H - 1);
  Visibility vis;
  const int visX0 = std::max(clip->xMinI, 0), visY0 = std::max(clip->yMinI, 0);
  const int visX1 = std::min(clip->xMaxI, bitmap->width - 1), visY1 = std::min(clip->yMaxI, bitmap->height - 1);
  if (visX0 > visX1 || visY0 > visY1) {
    reader.readUntil(allRows);
    return splashOk;
  }
  vis.init(&g, visX0, visY0, visX1, visY1);
  int64_t i0, i1;
  vis.rows(&i0, &i1);
  if (i0 > i1) {
    reader.readUntil(allRows);
    return splashOk;
  }
  reader.readUntil(rowsAfter(i0 - 1));

  // Upright images and quarter turns go a line at a time.
  const bool rowPaths = g.xShear == 0 && rowPathsEnabled.load(std::memory_order_relaxed);
  // Upright images sheared along their rows go a run at a time.
  const bool runPaths = !rowPaths && !g.rotated && rowPathsEnabled.load(std::memory_order_relaxed);
  if (rowPaths || runPaths) dr.findCoveredColumns();
  // Every box is one source pixel wide.
  const bool unitColumns = xp == 0 || (xp == 1 && xq == 0);

  // Rows of an upright, unscaled, opaque image go into the bitmap row
  // whole (read straight into it where it stores samples as they come).
  const bool rowsIntoBitmap = rowPaths && !g.rotated && g.yShear == 0 && g.xSign > 0 && w == W && h == H &&
                              !job.mask && dr.directStore;
  // Blue-first targets take the row through the row buffer, reversed on
  // the way into the bitmap.
  const bool reverseRows = bitmap->mode == splashModeBGR8;

  // Upright rows under a clip rectangle may skip the span test.
  const bool rectRows = rowPaths && !g.rotated && g.yShear == 0 && clip->length == 0;
  // Of those, opaque rows of single samples (unscaled or enlarged) inside
  // the rectangle are stored straight from the row read.
  const bool unitRows = rectRows && g.xSign > 0 && unitColumns && h <= H && !job.mask && dr.directStore;
  // Unscaled and opaque, every pixel inside the clip: the source row is
  // the device row.
  auto rowIntoBitmap = [&](int64_t i) {
    const int64_t y = g.ty + i * g.ySign;
    uint8_t* d = dr.rowAt(y) + g.tx * dr.bpp;
    if (reverseRows) {
      reader.next();
      splashImageReverseTriples(d, row.data(), (size_t)W);
    } else {
      reader.nextInto(d);
    }
    if (bitmap->alpha) std::memset(bitmap->alpha + (std::ptrdiff_t)y * bitmap->width + g.tx, 255, (size_t)W);
  };
  // Rows ia .. ib so, without per-row tests.
  auto rowsIntoBitmapRun = [&](int64_t ia, int64_t ib) {
    const int64_t y = g.ty + ia * g.ySign;
    readRowsIntoBitmap(reader, dr.rowAt(y) + g.tx * dr.bpp, (std::ptrdiff_t)g.ySign * bitmap->rowSize,
                       bitmap->alpha ? bitmap->alpha + (std::ptrdiff_t)y * bitmap->width + g.tx : nullptr,
                       (std::ptrdiff_t)g.ySign * bitmap->width, ib - ia + 1, (size_t)W, reverseRows);
  };

  // The line paths keep per-line tables sized by the bitmap.
  try {
    int64_t doneBefore = rowsAfter(i0 - 1);
    for (int64_t i = i0; i <= i1; ++i) {
      if (rowsIntoBitmap) {
        // Inside a clip rectangle's whole pixels: no span test is needed
        // (unscaled, so output row i is source row i).
        const int64_t last = dr.wholeRowsInside(i, i1, splashClipPartial);
        if (last >= i) {
          rowsIntoBitmapRun(i, last);
          doneBefore = last + 1;
          i = last;
          continue;
        }
      }
      const int64_t doneAfter = rowsAfter(i);
      int64_t ja, jb;
      if (unitRows) {
        // Rows inside the clip rectangle go as one run, without the
        // per-row tests.
        const int64_t last = dr.uprightRowsInside(i, i1, &ja, &jb);
        if (last >= i) {
          dr.unitRowsRun(reader, row.data(), i, last, ja, jb, h);
          doneBefore = rowsAfter(last);
          i = last;
          continue;
        }
      }
      const int64_t newRows = doneAfter - doneBefore;
      doneBefore = doneAfter;
      const int64_t yBox = yp >= 1 ? newRows : 1;
      int64_t k, j0, j1;
      int rowClip = clipRes;
      if (rectRows && dr.uprightInside(i, &j0, &j1)) {
        // Every pixel of the row on the bitmap lies in the clip rectangle's
        // interior: the line path draws them all alike whatever a span
        // test would say.
        k = 0;
        if (rowClip != splashClipAllInside) rowClip = splashClipPartial;
      } else {
        if (rowPaths) {
          // The columns over the clip's pixel bounds. The per-pixel path rejects
          // the pixels outside them whichever way they are visited.
          k = g.yShear == 0 ? 0 : g.rowShift(i);
          j0 = 1;
          j1 = 0;
          if (!g.rotated) {
            const int64_t y = g.ty + i * g.ySign, base = g.tx + k;
            if (y >= visY0 && y <= visY1) {
              j0 = std::max<int64_t>(0, g.xSign > 0 ? visX0 - base : base - visX1);
              j1 = std::min<int64_t>(W - 1, g.xSign > 0 ? visX1 - base : base - visX0);
            }
          } else {
            // Output column j lies at device row base - j * xSign.
            const int64_t x = g.tx + i * g.ySign, base = g.ty - k;
            if (x >= visX0 && x <= visX1) {
              j0 = std::max<int64_t>(0, g.xSign < 0 ? visY0 - base : base - visY1);
              j1 = std::min<int64_t>(W - 1, g.xSign < 0 ? visY1 - base : base - visY0);
            }
          }
        } else {
          k = g.rowShift(i);
          vis.columns(i, &j0, &j1);
        }

        if (j0 <= j1 && clipRes != splashClipAllInside && !g.rotated) {
          const bool level = g.xShear == 0;
          const int64_t e0 = level ? 0 : clampToInt64(std::trunc(g.xShear * (double)k));
          const int64_t e1 = level ? 0 : clampToInt64(std::trunc(g.xShear * (double)(k + g.xSign * (W - 1))));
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
      }
      if (j0 > j1) {
        reader.readUntil(doneAfter);
        continue;
      }
      if (rowsIntoBitmap && dr.wholeRowInside(i, rowClip)) {
        rowIntoBitmap(i);
        continue;
      }
      // The box's rows: the one row read last, or column sums of several.
      // Sums cover the source columns of the visible output columns.
      const uint32_t* sums = nullptr;
      if (yp >= 1 && newRows > 1) {
        const int64_t sc0 = (int64_t)((j0 * w) / W);
        const int64_t jEnd = (int64_t)(((j1 + 1) * w) / W);
        const int64_t lastStart = (int64_t)((j1 * w) / W);  // enlarging repeats this column
        const int64_t sc1 = std::min<int64_t>(w - 1, std::max(jEnd - 1, lastStart));
        const size_t cb = (size_t)job.comps;
        std::fill(colSum.begin() + sc0 * cb, colSum.begin() + (sc1 + 1) * cb, 0u);
        if (job.hasAlpha) std::fill(alphaSum.begin() + sc0, alphaSum.begin() + sc1 + 1, 0u);
        for (int64_t r = 0; r < newRows; ++r) {
          reader.next();
          uint32_t* cs = colSum.data();
          const uint8_t* rp = row.data();
          for (size_t q = sc0 * cb; q < (sc1 + 1) * cb; ++q) cs[q] += rp[q];
          if (job.hasAlpha)
            for (int64_t q = sc0; q <= sc1; ++q) alphaSum[q] += alphaRow[q];
        }
        sums = colSum.data();
      } else {
        reader.readUntil(doneAfter);
      }
      const uint8_t* alphaRowData = job.hasAlpha ? alphaRow.data() : nullptr;
      const uint32_t* alphaSums = job.hasAlpha ? alphaSum.data() : nullptr;
      if (rowPaths) {
        if (sums)
          dr.lineRow(sums, alphaSums, i, k, j0, j1, yBox, rowClip, reader.read, unitColumns);
        else
          dr.lineRow(row.data(), alphaRowData, i, k, j0, j1, yBox, rowClip, reader.read, unitColumns);
      } else if (runPaths) {
        if (sums)
          dr.runRow(sums, alphaSums, i, k, j0, j1, yBox, rowClip, reader.read, unitColumns);
        else
          dr.runRow(row.data(), alphaRowData, i, k, j0, j1, yBox, rowClip, reader.read, unitColumns);
      } else if (sums) {
        dr.generalRow(sums, alphaSums, i, k, j0, j1, yBox, rowClip);
      } else {
        dr.generalRow(row.data(), alphaRowData, i, k, j0, j1, yBox, rowClip);
      }
    }
  } catch (const std::bad_alloc&) {
    dr.flushTurned();
    return splashErrNoMemory;
  }
  dr.flushTurned();
  reader.readUntil(allRows);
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

int splashRasterImageGrid(const double* matrix, int glyphMode, int64_t* W, int64_t* H) {
  ImageGeometry g;
  if (!makeGeometry(matrix, glyphMode != 0, &g)) return 0;
  *W = g.W;
  *H = g.H;
  return 1;
}

void splashRasterImageSetRowPaths(int enabled) { rowPathsEnabled.store(enabled ? 1 : 0, std::memory_order_relaxed); }
