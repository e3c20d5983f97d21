/*
 * Maintains the clip as a floating rectangle with floored integer copies, plus a list of flattened
 * paths, each with its own span scanner and fill rule. Rectangle clips, and paths that flatten to
 * an axis-aligned rectangle, only narrow the bounds; other paths are appended. Copies share path
 * entries through per-entry counters, and freeing releases an entry when no region holds it. Tests
 * check the rectangle first and consult the scanners only when it cannot decide, scaling by 4 when
 * anti-aliasing.
 */
#include "engine/raster/splash/SplashClipRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// NaN is the only value not equal to itself.
static double noNaN(double v) { return v == v ? v : 0; }

// The integer bounds floor the doubles, so 2.7 gives 2 and -0.5 gives -1.
static void setBounds(SplashClipRegion* r) {
  r->xMinI = splashFloorToInt(r->xMin);
  r->yMinI = splashFloorToInt(r->yMin);
  r->xMaxI = splashFloorToInt(r->xMax);
  r->yMaxI = splashFloorToInt(r->yMax);
}

SplashClipRegion* splashClipRegionCreate(double x0, double y0, double x1, double y1, int antialias) {
  auto* r = static_cast<SplashClipRegion*>(std::calloc(1, sizeof(SplashClipRegion)));
  if (!r) return nullptr;
  x0 = noNaN(x0);
  y0 = noNaN(y0);
  x1 = noNaN(x1);
  y1 = noNaN(y1);
  r->antialias = antialias;
  r->xMin = std::min(x0, x1);
  r->xMax = std::max(x0, x1);
  r->yMin = std::min(y0, y1);
  r->yMax = std::max(y0, y1);
  setBounds(r);
  return r;
}

static bool growArrays(SplashClipRegion* r, int need) {
  if (need <= r->capacity) return true;
  if (need > splashMaxFlatSegments) return false;
  // Capacity starts at 32 and doubles: a need of 40 from an empty region gives 64.
  int cap = r->capacity ? r->capacity : 32;
  while (cap < need) cap *= 2;
  // Each array is resized on its own; capacity is updated only after all four succeed.
  auto* p = static_cast<SplashFlatPath**>(std::realloc(r->paths, (size_t)cap * sizeof(SplashFlatPath*)));
  if (!p) return false;
  r->paths = p;
  auto* e = static_cast<uint8_t*>(std::realloc(r->eoFlags, (size_t)cap));
  if (!e) return false;
  r->eoFlags = e;
  auto* s = static_cast<SplashSpanScanner**>(std::realloc(r->scanners, (size_t)cap * sizeof(SplashSpanScanner*)));
  if (!s) return false;
  r->scanners = s;
  auto* c = static_cast<int**>(std::realloc(r->shares, (size_t)cap * sizeof(int*)));
  if (!c) return false;
  r->shares = c;
  r->capacity = cap;
  return true;
}

SplashClipRegion* splashClipRegionCopy(const SplashClipRegion* src) {
  if (!src) return nullptr;
  auto* r = static_cast<SplashClipRegion*>(std::calloc(1, sizeof(SplashClipRegion)));
  if (!r) return nullptr;
  r->antialias = src->antialias;
  r->xMin = src->xMin;
  r->yMin = src->yMin;
  r->xMax = src->xMax;
  r->yMax = src->yMax;
  r->xMinI = src->xMinI;
  r->yMinI = src->yMinI;
  r->xMaxI = src->xMaxI;
  r->yMaxI = src->yMaxI;
  if (src->capacity > 0) {
    if (!growArrays(r, src->capacity)) {
      splashClipRegionFree(r);
      return nullptr;
    }
    // Shared, not copied: a glyph outline clip is thousands of segments and
    // every saved state (every tiling cell) would copy it.
    for (int i = 0; i < src->length; ++i) {
      r->paths[i] = src->paths[i];
      r->eoFlags[i] = src->eoFlags[i];
      r->scanners[i] = src->scanners[i];
      r->shares[i] = src->shares[i];
      // Each copy adds one holder to every shared entry.
      ++*r->shares[i];
    }
    r->length = src->length;
  }
  return r;
}

int splashClipRegionFree(SplashClipRegion* r) {
  if (!r) return 0;
  for (int i = 0; i < r->length; ++i) {
    // An entry is released only by the last region holding it.
    if (--*r->shares[i] > 0) continue;
    splashFlatPathFree(r->paths[i]);
    splashSpanScannerFree(r->scanners[i]);
    std::free(r->shares[i]);
  }
  std::free(r->paths);
  std::free(r->eoFlags);
  std::free(r->scanners);
  std::free(r->shares);
  std::free(r);
  return 1;
}

// Only ever narrows: a side moves inward and its integer bound is refloored, so clipping 0..100 to
// 20..200 leaves 20..100.
int splashClipRegionClipToRect(SplashClipRegion* r, double x0, double y0, double x1, double y1) {
  double lo = std::min(x0, x1), hi = std::max(x0, x1);
  if (lo > r->xMin) {
    r->xMin = lo;
    r->xMinI = splashFloorToInt(lo);
  }
  if (hi < r->xMax) {
    r->xMax = hi;
    r->xMaxI = splashFloorToInt(hi);
  }
  lo = std::min(y0, y1);
  hi = std::max(y0, y1);
  if (lo > r->yMin) {
    r->yMin = lo;
    r->yMinI = splashFloorToInt(lo);
  }
  if (hi < r->yMax) {
    r->yMax = hi;
    r->yMaxI = splashFloorToInt(hi);
  }
  return splashOk;
}

static void makeEmpty(SplashClipRegion* r) {
  // Max one below min makes the integer bounds admit no pixel.
  r->xMax = r->xMin - 1;
  r->yMax = r->yMin - 1;
  r->xMaxI = splashFloorToInt(r->xMax);
  r->yMaxI = splashFloorToInt(r->yMax);
}

int splashClipRegionClipToPath(SplashClipRegion* r, const SplashRasterPath* path, const SplashRasterState* state,
                               double flatness, int evenOdd) {
  SplashFlatPath* flat = splashFlatPathCreate(path, state, flatness, 1);
  if (!flat) {
    makeEmpty(r);
    return splashErrNoMemory;
  }
  if (flat->length == 0) {
    makeEmpty(r);
    splashFlatPathFree(flat);
    return splashOk;
  }
  // Four segments forming an axis-aligned rectangle, starting with either a vertical or a
  // horizontal side, are applied as a rectangle clip; s[0] and s[2] start at opposite corners.
  if (flat->length == 4) {
    const SplashFlatSegment* s = flat->segments;
    bool verticalFirst = s[0].x0 == s[0].x1 && s[0].x0 == s[1].x0 && s[0].x0 == s[3].x1 && s[2].x0 == s[2].x1 &&
                         s[2].x0 == s[1].x1 && s[2].x0 == s[3].x0 && s[1].y0 == s[1].y1 && s[1].y0 == s[0].y1 &&
                         s[1].y0 == s[2].y0 && s[3].y0 == s[3].y1 && s[3].y0 == s[0].y0 && s[3].y0 == s[2].y1;
    bool horizontalFirst = s[0].y0 == s[0].y1 && s[0].y0 == s[1].y0 && s[0].y0 == s[3].y1 &&
                           s[2].y0 == s[2].y1 && s[2].y0 == s[1].y1 && s[2].y0 == s[3].y0 &&
                           s[1].x0 == s[1].x1 && s[1].x0 == s[0].x1 && s[1].x0 == s[2].x0 &&
                           s[3].x0 == s[3].x1 && s[3].x0 == s[0].x0 && s[3].x0 == s[2].x1;
    if (verticalFirst || horizontalFirst) {
      splashClipRegionClipToRect(r, s[0].x0, s[0].y0, s[2].x0, s[2].y0);
      splashFlatPathFree(flat);
      return splashOk;
    }
  }
  // Arrays are grown before the scanner is built, so a failure leaves no half-added entry.
  if (!growArrays(r, r->length + 1)) {
    splashFlatPathFree(flat);
    makeEmpty(r);
    return splashErrNoMemory;
  }
  // When anti-aliasing, the path is scaled to the sub-pixel grid that the tests reach through 4 *
  // x and 4 * y.
  if (r->antialias) splashFlatPathScaleForAA(flat);
  splashFlatPathSort(flat);
  SplashSpanScanner* scanner = splashSpanScannerCreate(flat, evenOdd ? 1 : 0);
  int* share = static_cast<int*>(std::malloc(sizeof(int)));
  if (!scanner || !share) {
    splashSpanScannerFree(scanner);
    std::free(share);
    splashFlatPathFree(flat);
    makeEmpty(r);
    return splashErrNoMemory;
  }
  *share = 1;
  // The new entry's counter starts at 1 for this region alone.
  r->shares[r->length] = share;
  r->paths[r->length] = flat;
  r->eoFlags[r->length] = evenOdd ? 1 : 0;
  r->scanners[r->length] = scanner;
  ++r->length;
  return splashOk;
}

// Sub-pixel columns run four per pixel: xMin = 2.3 gives left = floor(9.2) = 9. Left is capped at
// bufWidth and right kept at least 0.
void splashClipRegionAABounds(const SplashClipRegion* r, int bufWidth, int* left, int* right) {
  *left = std::min(splashFloorToInt(4 * r->xMin), bufWidth);
  *right = std::max(splashFloorToInt(4 * r->xMax) + 1, 0);
}

void splashClipRegionMaskAALine(SplashClipRegion* r, SplashRasterBitmap* aaBuf, int* x0, int* x1, int y) {
  const int bufWidth = aaBuf->width;
  const int rowLen = aaBuf->rowSize;
  int left, right;
  splashClipRegionAABounds(r, bufWidth, &left, &right);
  // Left edge.
  if (4 * *x0 < left) {
    // Clearing begins at the byte holding sub-pixel 4 * x0: x0 = 5 gives 20, rounded down to 16.
    int from = std::max(4 * *x0, 0) & ~7;
    for (int i = 0; i < 4; ++i) splashAABufferClearBits(aaBuf->data + (std::ptrdiff_t)i * rowLen, from, left);
    *x0 = r->xMinI;
  }
  // Right edge.
  if (right < 4 * *x1 + 4) {
    // Clearing ends at the byte boundary after the last sub-pixel of x1, capped at the row: x1 = 5
    // gives (23 | 7) + 1 = 24.
    int end = std::min(((4 * *x1 + 3) | 7) + 1, rowLen * 8);
    for (int i = 0; i < 4; ++i) splashAABufferClearBits(aaBuf->data + (std::ptrdiff_t)i * rowLen, right, end);
    *x1 = r->xMaxI;
  }
  for (int i = 0; i < r->length; ++i) splashSpanScannerClipAARows(r->scanners[i], aaBuf, *x0, *x1, y);
}

int splashClipRegionTestPoint(SplashClipRegion* r, int x, int y) {
  // When anti-aliasing, scanners work in sub-pixel coordinates, so the pixel is tested at its
  // top-left sub-pixel.
  if (x < r->xMinI || x > r->xMaxI || y < r->yMinI || y > r->yMaxI) return 0;
  for (int i = 0; i < r->length; ++i) {
    int ok = r->antialias ? splashSpanScannerTestPoint(r->scanners[i], 4 * x, 4 * y)
                          : splashSpanScannerTestPoint(r->scanners[i], x, y);
    if (!ok) return 0;
  }
  return 1;
}

int splashClipRegionTestRect(const SplashClipRegion* r, int x0, int y0, int x1, int y1) {
  // A pixel x covers x .. x + 1, so with xMin = 10.5 a rectangle ending at x1 = 9 lies outside (10
  // <= 10.5).
  if ((double)x1 + 1 <= r->xMin || (double)x0 > r->xMax || (double)y1 + 1 <= r->yMin || (double)y0 > r->yMax)
    return splashClipAllOutside;
  // Fully inside is reported only when no clip paths remain to check.
  if (r->xMin <= x0 && (double)x1 + 1 <= r->xMax && r->yMin <= y0 && (double)y1 + 1 <= r->yMax && r->length == 0)
    return splashClipAllInside;
  return splashClipPartial;
}

int splashClipRegionTestSpan(SplashClipRegion* r, int x0, int x1, int y) {
  if ((double)x1 + 1 <= r->xMin || (double)x0 > r->xMax || (double)y + 1 <= r->yMin || (double)y > r->yMax)
    return splashClipAllOutside;
  if (!(r->xMin <= x0 && (double)x1 + 1 <= r->xMax && r->yMin <= y && (double)y + 1 <= r->yMax))
    return splashClipPartial;
  for (int i = 0; i < r->length; ++i) {
    // An anti-aliased span covers sub-pixel columns 4 * x0 through 4 * x1 + 3, every column of its
    // pixels.
    int ok = r->antialias ? splashSpanScannerTestSpan(r->scanners[i], 4 * x0, 4 * x1 + 3, 4 * y)
                          : splashSpanScannerTestSpan(r->scanners[i], x0, x1, y);
    if (!ok) return splashClipPartial;
  }
  return splashClipAllInside;
}
