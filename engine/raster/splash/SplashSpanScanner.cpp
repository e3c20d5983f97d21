#include "engine/raster/splash/SplashSpanScanner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/raster/splash/SplashScratch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <smmintrin.h>
#endif

static thread_local int sse41Allowed = 1;

void splashSpanScannerAllowSse41(int allow) { sse41Allowed = allow ? 1 : 0; }

SplashSpanScanner* splashSpanScannerCreate(const SplashFlatPath* path, int evenOdd) {
  auto* s = static_cast<SplashSpanScanner*>(std::calloc(1, sizeof(SplashSpanScanner)));
  if (!s) return nullptr;
  s->path = path;
  s->evenOdd = evenOdd;
  if (path->length == 0) {
    s->xMin = s->yMin = 1;
    s->xMax = s->yMax = 0;
  } else {
    const SplashFlatSegment* seg = path->segments;
    double xMinD = seg[0].x0, xMaxD = seg[0].x0, yMaxD = std::max(seg[0].y0, seg[0].y1);
    for (int i = 0; i < path->length; ++i) {
      xMinD = std::min({xMinD, seg[i].x0, seg[i].x1});
      xMaxD = std::max({xMaxD, seg[i].x0, seg[i].x1});
      yMaxD = std::max({yMaxD, seg[i].y0, seg[i].y1});
    }
    // Segments are bounded by the flattener, so these stay far inside int.
    s->xMin = (int)std::floor(xMinD);
    s->xMax = (int)std::floor(xMaxD);
    s->yMin = (int)std::floor(std::min(seg[0].y0, seg[0].y1));
    s->yMax = (int)std::floor(yMaxD);
  }
  s->interY = s->yMin - 1;
  s->activeY = INT_MIN;
  s->bandY = INT_MIN;
  return s;
}

int splashSpanScannerFree(SplashSpanScanner* s) {
  if (!s) return 0;
  std::free(s->active);
  std::free(s->inter);
  std::free(s->rowSpans);
  splashscratch::give(s->edges);
  std::free(s->band);
  std::free(s->sortBuf);
  std::free(s);
  return 1;
}

void splashSpanScannerBBox(const SplashSpanScanner* s, int* xMin, int* yMin, int* xMax, int* yMax) {
  *xMin = s->xMin;
  *yMin = s->yMin;
  *xMax = s->xMax;
  *yMax = s->yMax;
}

void splashSpanScannerBBoxAA(const SplashSpanScanner* s, int* xMin, int* yMin, int* xMax, int* yMax) {
  *xMin = s->xMin / 4;
  *yMin = s->yMin / 4;
  *xMax = s->xMax / 4;
  *yMax = s->yMax / 4;
}

static void addIntersection(SplashSpanScanner* s, int x0, int x1, int count) {
  if (s->interLength == s->interCapacity) {
    if (s->interCapacity >= splashMaxFlatSegments) {
      s->allocFailed = 1;
      return;
    }
    int cap = s->interCapacity ? s->interCapacity * 2 : 16;
    auto* p = static_cast<SplashScanIntersection*>(std::realloc(s->inter, (size_t)cap * sizeof(SplashScanIntersection)));
    if (!p) {
      // The row then lacks this crossing; it renders wrong but stays safe.
      s->allocFailed = 1;
      return;
    }
    s->inter = p;
    s->interCapacity = cap;
  }
  s->inter[s->interLength++] = {x0, x1, count};
}

// The intersection of one segment with row [yd, yd + 1), appended.
static void addSegmentIntersection(SplashSpanScanner* s, const SplashFlatSegment& g, double yd) {
  const double yd1 = yd + 1;
  const bool flipped = (g.flags & splashSegFlipped) != 0;
  const double yUpper = flipped ? g.y1 : g.y0, yLower = flipped ? g.y0 : g.y1;
  int x0, x1;
  if (g.flags & splashSegHorizontal) {
    x0 = (int)std::floor(std::min(g.x0, g.x1));
    x1 = (int)std::floor(std::max(g.x0, g.x1));
  } else if (g.flags & splashSegVertical) {
    x0 = x1 = (int)std::floor(g.x0);
  } else {
    double lo = std::min(g.x0, g.x1), hi = std::max(g.x0, g.x1);
    double xa = g.x0 + (yd - g.y0) * g.dxdy;
    double xb = g.x0 + (yd1 - g.y0) * g.dxdy;
    xa = std::min(std::max(xa, lo), hi);
    xb = std::min(std::max(xb, lo), hi);
    x0 = (int)std::floor(std::min(xa, xb));
    x1 = (int)std::floor(std::max(xa, xb));
  }
  int count;
  if ((g.flags & splashSegHorizontal) || !(yd >= yUpper && yd < yLower))
    count = 0;
  else if (s->evenOdd)
    count = 1;
  else
    count = flipped ? 1 : -1;
  addIntersection(s, x0, x1, count);
}

static inline double upperY(const SplashFlatSegment& g) { return (g.flags & splashSegFlipped) ? g.y1 : g.y0; }
static inline double lowerY(const SplashFlatSegment& g) { return (g.flags & splashSegFlipped) ? g.y0 : g.y1; }

// floor(v) for |v| below 2^31 (segment coordinates are far below).
static inline int floorSmall(double v) {
#if defined(__SSE2__)
  // The same steps in packed form: converting an int back to a double with
  // the scalar instruction waits on the register's old contents, which
  // chains one call to the next.
  const __m128d x = _mm_set_sd(v);
  const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
  return _mm_cvtsi128_si32(_mm_cvttpd_epi32(_mm_sub_sd(t, _mm_and_pd(_mm_cmplt_sd(x, t), _mm_set_sd(1.0)))));
#else
  const int i = (int)v;
  return i - (v < (double)i ? 1 : 0);
#endif
}

// A segment's edge for row crossings, with the winding rule's count.
static inline void prepareEdge(const SplashFlatSegment& g, int evenOdd, SplashScanEdge& e) {
  const bool flipped = (g.flags & splashSegFlipped) != 0;
  e.x0 = g.x0;
  e.y0 = g.y0;
  e.xLo = std::min(g.x0, g.x1);
  e.xHi = std::max(g.x0, g.x1);
  e.yUpper = upperY(g);
  e.yLower = lowerY(g);
  e.horizontal = (g.flags & splashSegHorizontal) ? 1 : 0;
  // Vertical segments cross every row at x0; a slope of 0 says so.
  e.dxdy = (g.flags & (splashSegHorizontal | splashSegVertical)) ? 0 : g.dxdy;
  e.count = evenOdd ? 1 : flipped ? 1 : -1;
  // For an integer y, yUpper <= y holds exactly when ceil(yUpper) <= y.
  e.rowFrom = e.horizontal ? 0 : -floorSmall(-e.yUpper);
  e.rowTo = e.horizontal ? 0 : -floorSmall(-e.yLower);
  // For an integer y, yUpper < y + 1 holds exactly when floor(yUpper) <= y,
  // and yLower >= y when floor(yLower) >= y.
  e.subFrom = floorSmall(e.yUpper);
  e.subTo = floorSmall(e.yLower);
  e.hLo = floorSmall(e.xLo);
  e.hHi = floorSmall(e.xHi);
}

// The crossing of an edge that reaches row y (yd, yd1 = y, y + 1): the
// pixels from c0 to c1, and the winding count it adds.
static inline void edgeCrossing(const SplashScanEdge& e, int y, double yd, double yd1, int* c0, int* c1, int* count) {
  double xa, xb;
  if (e.horizontal) {
    xa = e.xLo;
    xb = e.xHi;
  } else {
    xa = e.x0 + (yd - e.y0) * e.dxdy;
    xb = e.x0 + (yd1 - e.y0) * e.dxdy;
    // Clamped to the segment; a slope that overflowed lands on its end.
    xa = xa > e.xLo ? xa : e.xLo;
    xa = xa < e.xHi ? xa : e.xHi;
    xb = xb > e.xLo ? xb : e.xLo;
    xb = xb < e.xHi ? xb : e.xHi;
  }
  const int fa = floorSmall(xa), fb = floorSmall(xb);
  *c0 = fa < fb ? fa : fb;
  *c1 = fa < fb ? fb : fa;
  *count = (y >= e.rowFrom && y < e.rowTo) ? e.count : 0;
}

static bool buildEdges(SplashSpanScanner* s) {
  if (s->edges) return true;
  const int n = s->path->length;
  if (n == 0) return false;
  s->edges = static_cast<SplashScanEdge*>(splashscratch::take((size_t)n * sizeof(SplashScanEdge)));
  if (!s->edges) return false;
  for (int i = 0; i < n; ++i) prepareEdge(s->path->segments[i], s->evenOdd, s->edges[i]);
  return true;
}

static bool reserveIntersections(SplashSpanScanner* s, int need) {
  if (need <= s->interCapacity) return true;
  if (need > splashMaxFlatSegments) return false;
  int cap = s->interCapacity ? s->interCapacity : 16;
  while (cap < need) cap *= 2;
  auto* p = static_cast<SplashScanIntersection*>(std::realloc(s->inter, (size_t)cap * sizeof(SplashScanIntersection)));
  if (!p) return false;
  s->inter = p;
  s->interCapacity = cap;
  return true;
}

// Kept apart so that updateActive stays small enough to inline.
static bool growActive(SplashSpanScanner* s) {
  int cap = s->activeCapacity ? s->activeCapacity * 2 : 16;
  auto* a = static_cast<int*>(std::realloc(s->active, (size_t)cap * sizeof(int)));
  if (!a) return false;
  s->active = a;
  s->activeCapacity = cap;
  return true;
}

// Keeps the indices of the segments that reach the current row (upper end
// above the row's bottom, lower end not above its top). Rows asked in
// increasing order only drop and add segments, so a fill touches each
// segment once per row it spans instead of once per row after it starts.
static inline bool updateActive(SplashSpanScanner* s, int y) {
  const SplashScanEdge* edge = s->edges;
  const int n = s->path->length;
  const double yd = y, yd1 = yd + 1;
  if (y == s->activeY) return true;
  if (s->activeY == INT_MIN || y < s->activeY) {
    s->activeLength = 0;
    s->activeNext = 0;
  }
  int kept = 0;
  for (int k = 0; k < s->activeLength; ++k)
    if (edge[s->active[k]].yLower >= yd) s->active[kept++] = s->active[k];
  s->activeLength = kept;
  for (; s->activeNext < n && edge[s->activeNext].yUpper < yd1; ++s->activeNext) {
    if (edge[s->activeNext].yLower < yd) continue;
    if (s->activeLength == s->activeCapacity && !growActive(s)) {
      s->activeY = INT_MIN;
      return false;
    }
    s->active[s->activeLength++] = s->activeNext;
  }
  s->activeY = y;
  return true;
}

// Sorts a row's crossings by x, and the active list with them so that the
// next row finds it in order (without room for that, the crossings alone).
static void sortCrossings(SplashSpanScanner* s, SplashScanIntersection* in, int* act, int m) {
  auto byX = [](const SplashScanIntersection& p, const SplashScanIntersection& q) { return p.x0 < q.x0; };
  if (m > s->sortCapacity) {
    auto* p = static_cast<SplashSortEntry*>(std::realloc(s->sortBuf, (size_t)m * sizeof(SplashSortEntry)));
    if (!p) {
      std::sort(in, in + m, byX);
      return;
    }
    s->sortBuf = p;
    s->sortCapacity = m;
  }
  SplashSortEntry* e = s->sortBuf;
  for (int k = 0; k < m; ++k) e[k] = {in[k], act[k]};
  std::sort(e, e + m, [](const SplashSortEntry& p, const SplashSortEntry& q) { return p.cross.x0 < q.cross.x0; });
  for (int k = 0; k < m; ++k) {
    in[k] = e[k].cross;
    act[k] = e[k].edge;
  }
}

void splashSpanScannerComputeRow(SplashSpanScanner* s, int y) {
  const SplashFlatSegment* seg = s->path->segments;
  const int n = s->path->length;
  const double yd = y, yd1 = yd + 1;
  s->interLength = 0;
  if (buildEdges(s) && updateActive(s, y) && reserveIntersections(s, s->activeLength)) {
    // The crossing of each active segment, as addSegmentIntersection
    // works it out, from the prepared edges, inserted in order at once.
    // The active list stays in the order of the previous row's crossings,
    // which is nearly that of this row, so insertion moves little. A freshly
    // built list may be far from sorted: past a bounded number of moves the
    // rest is left to a general sort of the crossings.
    SplashScanIntersection* in = s->inter;
    int* act = s->active;
    const int m = s->activeLength;
    int64_t moves = 0;
    const int64_t maxMoves = 8 * (int64_t)m + 64;
    bool ordered = true;
    for (int k = 0; k < m; ++k) {
      const int idx = act[k];
      int c0, c1, count;
      edgeCrossing(s->edges[idx], y, yd, yd1, &c0, &c1, &count);
      int b = k;
      if (ordered) {
        for (; b > 0 && in[b - 1].x0 > c0; --b) {
          in[b] = in[b - 1];
          act[b] = act[b - 1];
          if (++moves > maxMoves) {
            ordered = false;
            --b;
            break;
          }
        }
      }
      in[b].x0 = c0;
      in[b].x1 = c1;
      in[b].count = count;
      act[b] = idx;
    }
    s->interLength = m;
    if (!ordered) sortCrossings(s, in, act, m);
    s->interY = y;
    s->interNext = 0;
    s->interCount = 0;
    return;
  }
  // Without room for the prepared lists: walk the sorted segments.
  int i = (y < s->interY) ? 0 : s->interIdx;
  while (i < n && yd > seg[i].y0 && yd > seg[i].y1) ++i;
  s->interIdx = i;
  for (; i < n; ++i) {
    if (upperY(seg[i]) >= yd1) break;
    if (lowerY(seg[i]) < yd) continue;
    addSegmentIntersection(s, seg[i], yd);
  }
  std::sort(s->inter, s->inter + s->interLength,
            [](const SplashScanIntersection& a, const SplashScanIntersection& b) { return a.x0 < b.x0; });
  s->interY = y;
  s->interNext = 0;
  s->interCount = 0;
}

static inline bool isInside(const SplashSpanScanner* s, int count) {
  return s->evenOdd ? (count & 1) != 0 : count != 0;
}

int splashSpanScannerTestPoint(SplashSpanScanner* s, int x, int y) {
  if (y != s->interY) splashSpanScannerComputeRow(s, y);
  int count = 0;
  for (int i = 0; i < s->interLength && x >= s->inter[i].x0; ++i) {
    if (s->inter[i].x1 >= x) return 1;
    count += s->inter[i].count;
  }
  return isInside(s, count) ? 1 : 0;
}

int splashSpanScannerTestSpan(SplashSpanScanner* s, int x0, int x1, int y) {
  if (y != s->interY) splashSpanScannerComputeRow(s, y);
  int count = 0, i = 0;
  for (; i < s->interLength && s->inter[i].x0 < x0; ++i) count += s->inter[i].count;
  int xx = x0 - 1;
  while (xx < x1) {
    if (i >= s->interLength) return 0;
    if (xx + 1 < s->inter[i].x0 && !isInside(s, count)) return 0;
    if (s->inter[i].x1 > xx) xx = s->inter[i].x1;
    count += s->inter[i].count;
    ++i;
  }
  return 1;
}

int splashSpanScannerNextSpan(SplashSpanScanner* s, int y, int* x0, int* x1) {
  if (y != s->interY) splashSpanScannerComputeRow(s, y);
  if (s->interNext >= s->interLength) return 0;
  const SplashScanIntersection* in = s->inter;
  int a = in[s->interNext].x0, b = in[s->interNext].x1;
  s->interCount += in[s->interNext].count;
  ++s->interNext;
  while (s->interNext < s->interLength && (in[s->interNext].x0 <= b || isInside(s, s->interCount))) {
    if (in[s->interNext].x1 > b) b = in[s->interNext].x1;
    s->interCount += in[s->interNext].count;
    ++s->interNext;
  }
  *x0 = a;
  *x1 = b;
  return 1;
}

void splashAABufferSetBits(uint8_t* row, int a, int b) {
  if (a >= b) return;
  int ba = a >> 3, bb = (b - 1) >> 3;
  uint8_t first = (uint8_t)(0xFF >> (a & 7));
  uint8_t last = (uint8_t)(0xFF00 >> (((b - 1) & 7) + 1));
  if (ba == bb) {
    row[ba] |= first & last;
    return;
  }
  row[ba] |= first;
  if (bb - ba > 1) std::memset(row + ba + 1, 0xFF, (size_t)(bb - ba - 1));
  row[bb] |= last;
}

void splashAABufferClearBits(uint8_t* row, int a, int b) {
  if (a >= b) return;
  int ba = a >> 3, bb = (b - 1) >> 3;
  uint8_t first = (uint8_t)(0xFF >> (a & 7));
  uint8_t last = (uint8_t)(0xFF00 >> (((b - 1) & 7) + 1));
  if (ba == bb) {
    row[ba] &= (uint8_t)~(first & last);
    return;
  }
  row[ba] &= (uint8_t)~first;
  if (bb - ba > 1) std::memset(row + ba + 1, 0, (size_t)(bb - ba - 1));
  row[bb] &= (uint8_t)~last;
}

void splashSpanScannerRenderAARow(SplashSpanScanner* s, SplashRasterBitmap* aaBuf, int* x0, int* x1, int y) {
  const int bufWidth = aaBuf->width;
  const int rowLen = aaBuf->rowSize;
  std::memset(aaBuf->data, 0, (size_t)rowLen * 4);
  int least = bufWidth, greatest = -1;
  for (int i = 0; i < 4; ++i) {
    int sy = 4 * y + i;
    splashSpanScannerComputeRow(s, sy);
    uint8_t* row = aaBuf->data + (std::ptrdiff_t)i * rowLen;
    int a, b;
    while (splashSpanScannerNextSpan(s, sy, &a, &b)) {
      if (a < 0) a = 0;
      int b1 = (b >= bufWidth) ? bufWidth : b + 1;
      if (a < b1) splashAABufferSetBits(row, a, b1);
      if (a < least) least = a;
      if (b1 > greatest) greatest = b1;
    }
  }
  if (greatest < 0) {
    // No span: an empty column range.
    *x0 = bufWidth / 4;
    *x1 = 0;
    return;
  }
  *x0 = least / 4;
  *x1 = (greatest - 1) / 4;
}

// Merges a row's sorted crossings into spans as splashSpanScannerNextSpan
// does, limits them to lo .. hi - 1 and appends them to rowSpans. Returns
// the final winding count, or sets *failed when memory runs out.
static int emitSpans(SplashSpanScanner* s, const SplashScanIntersection* in, int m, int lo, int hi, int* n,
                     bool* failed) {
  int k = 0, count = 0;
  while (k < m) {
    int a = in[k].x0, b = in[k].x1;
    count += in[k].count;
    ++k;
    while (k < m && (in[k].x0 <= b || isInside(s, count))) {
      if (in[k].x1 > b) b = in[k].x1;
      count += in[k].count;
      ++k;
    }
    // Spans of a row are disjoint and ascending: the first one past the
    // right end ends the row.
    if (a >= hi) break;
    if (a < lo) a = lo;
    const int b1 = b >= hi ? hi : b + 1;
    if (a >= b1) continue;
    if (*n == s->rowSpansCapacity) {
      const int cap = *n ? 2 * *n : 32;
      auto* p = cap > splashMaxFlatSegments
                    ? nullptr
                    : static_cast<int*>(std::realloc(s->rowSpans, (size_t)cap * 2 * sizeof(int)));
      if (!p) {
        *failed = true;
        return count;
      }
      s->rowSpans = p;
      s->rowSpansCapacity = cap;
    }
    s->rowSpans[2 * *n] = a;
    s->rowSpans[2 * *n + 1] = b1;
    ++*n;
  }
  return count;
}

#if defined(__SSE2__)
// Crossings in the four sub-rows of a device row, one 32-bit lane per
// sub-row: sub-pixels lo .. hi and the winding count, of one segment or of
// a group of them. Absent lanes hold lo = +big, hi = -big, count 0.
struct SplashLaneCrossings {
  __m128i present, lo, hi, count;
};
using LaneCrossings = SplashLaneCrossings;

namespace {
constexpr int kLaneBig = 1 << 30;
#define PG_LANE_INLINE inline __attribute__((always_inline))

PG_LANE_INLINE __m128i minEpi32(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
}
PG_LANE_INLINE __m128i maxEpi32(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}
PG_LANE_INLINE __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
PG_LANE_INLINE __m128i subRows(int y0) { return _mm_add_epi32(_mm_set1_epi32(y0), _mm_set_epi32(3, 2, 1, 0)); }
// from <= sy <= to, lane by lane.
PG_LANE_INLINE __m128i within(__m128i sy, int from, int to) {
  const __m128i before = _mm_cmpgt_epi32(_mm_set1_epi32(from), sy), after = _mm_cmpgt_epi32(sy, _mm_set1_epi32(to));
  return _mm_andnot_si128(_mm_or_si128(before, after), _mm_set1_epi32(-1));
}

// floor(x) at the sub-row boundaries y0 .. y0 + 3 of a sloped segment (one
// lane each) and at y0 + 4 (lane 0 of *bottom), with the same operations in the same order as
// the scalar form of ComputeRow (max and min pick the bound for NaN as it
// does). Kept in registers: stores of a few lanes read back as a wider
// vector would wait for them.
PG_LANE_INLINE __m128i edgeFloors(const SplashScanEdge& e, int y0, __m128i* bottom) {
  const __m128d x0 = _mm_set1_pd(e.x0), ey0 = _mm_set1_pd(e.y0), slope = _mm_set1_pd(e.dxdy);
  const __m128d xLo = _mm_set1_pd(e.xLo), xHi = _mm_set1_pd(e.xHi), one = _mm_set1_pd(1.0);
  const __m128d base = _mm_set1_pd((double)y0);
  auto floors = [&](__m128d yd) {
    __m128d x = _mm_add_pd(x0, _mm_mul_pd(_mm_sub_pd(yd, ey0), slope));
    x = _mm_min_pd(_mm_max_pd(x, xLo), xHi);
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    return _mm_cvttpd_epi32(_mm_sub_pd(t, _mm_and_pd(_mm_cmplt_pd(x, t), one)));
  };
  // y0 + j is exact in a double, as the scalar form's conversion is.
  const __m128i f01 = floors(_mm_add_pd(base, _mm_set_pd(1, 0)));
  const __m128i f23 = floors(_mm_add_pd(base, _mm_set_pd(3, 2)));
  *bottom = floors(_mm_add_pd(base, _mm_set_pd(4, 4)));
  return _mm_unpacklo_epi64(f01, f23);
}

// The crossings of one prepared segment in the sub-rows y0 .. y0 + 3, as
// ComputeRow lists them; *key receives its x at the band's bottom.
PG_LANE_INLINE LaneCrossings edgeLanes(const SplashScanEdge& e, int y0, __m128i sy, int* key) {
  LaneCrossings c;
  c.present = within(sy, e.subFrom, e.subTo);
  // rowFrom <= sy < rowTo
  c.count = _mm_and_si128(_mm_andnot_si128(_mm_cmpgt_epi32(_mm_set1_epi32(e.rowFrom), sy),
                                           _mm_cmpgt_epi32(_mm_set1_epi32(e.rowTo), sy)),
                          _mm_set1_epi32(e.count));
  __m128i l, h;
  if (e.horizontal) {
    l = _mm_set1_epi32(e.hLo);
    h = _mm_set1_epi32(e.hHi);
    *key = e.hLo;
  } else {
    __m128i bottom;
    const __m128i upper = edgeFloors(e, y0, &bottom);
    // Lane i: boundary i + 1.
    const __m128i lower = _mm_or_si128(_mm_srli_si128(upper, 4), _mm_slli_si128(bottom, 12));
    l = minEpi32(upper, lower);
    h = maxEpi32(upper, lower);
    *key = _mm_cvtsi128_si32(bottom);
  }
  c.lo = select(c.present, l, _mm_set1_epi32(kLaneBig));
  c.hi = select(c.present, h, _mm_set1_epi32(-kLaneBig));
  return c;
}
}  // namespace

// The spans of two crossings (or groups) in the four sub-rows, as
// emitSpans makes them: lane by lane, F is the one with the lesser x and G
// the other; G joins F's span when it overlaps or abuts it or F leaves the
// count inside. out has room for two pairs past the last span.
static PG_LANE_INLINE void emitTwo(const LaneCrossings& g0, const LaneCrossings& g1, int evenOdd, int lo, int hi,
                                   int* out, int* start) {
  const __m128i one = _mm_set1_epi32(1);
  const LaneCrossings g[2] = {g0, g1};
  const __m128i swap = _mm_cmpgt_epi32(g[0].lo, g[1].lo);
  const __m128i fLo = minEpi32(g[0].lo, g[1].lo), gLo = maxEpi32(g[0].lo, g[1].lo);
  const __m128i fHi = select(swap, g[1].hi, g[0].hi), gHi = select(swap, g[0].hi, g[1].hi);
  const __m128i fCount = select(swap, g[1].count, g[0].count);
  const __m128i both = _mm_and_si128(g[0].present, g[1].present);
  const __m128i any = _mm_or_si128(g[0].present, g[1].present);
  const __m128i outside = _mm_cmpeq_epi32(_mm_and_si128(fCount, _mm_set1_epi32(evenOdd ? 1 : -1)), _mm_setzero_si128());
  const __m128i two = _mm_and_si128(both, _mm_and_si128(outside, _mm_cmpgt_epi32(gLo, _mm_add_epi32(fHi, one))));
  // Limited to lo .. hi - 1; spans left empty are dropped.
  const __m128i vlo = _mm_set1_epi32(lo), vhi = _mm_set1_epi32(hi);
  const __m128i a0 = maxEpi32(fLo, vlo);
  const __m128i e0 = minEpi32(_mm_add_epi32(select(two, fHi, maxEpi32(g[0].hi, g[1].hi)), one), vhi);
  const __m128i a1 = maxEpi32(gLo, vlo);
  const __m128i e1 = minEpi32(_mm_add_epi32(gHi, one), vhi);
  const int keep0 = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(any, _mm_cmpgt_epi32(e0, a0))));
  const int keep1 = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(two, _mm_cmpgt_epi32(e1, a1))));
  if (keep0 == 15 && keep1 == 0) {
    // One span in each sub-row, the usual case.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(a0, e0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi32(a0, e0));
    for (int i = 0; i <= 4; ++i) start[i] = i;
    return;
  }
  alignas(16) int32_t sp[4][4];
  // Lane i as a0, e0, a1, e1.
  const __m128i lo01 = _mm_unpacklo_epi32(a0, e0), hi01 = _mm_unpackhi_epi32(a0, e0);
  const __m128i lo23 = _mm_unpacklo_epi32(a1, e1), hi23 = _mm_unpackhi_epi32(a1, e1);
  if (keep0 == 15 && keep1 == 15) {
    // Two spans in each sub-row (a ring's two sides).
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(lo01, lo23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi64(lo01, lo23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi64(hi01, hi23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi64(hi01, hi23));
    for (int i = 0; i <= 4; ++i) start[i] = 2 * i;
    return;
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(sp[0]), _mm_unpacklo_epi64(lo01, lo23));
  _mm_store_si128(reinterpret_cast<__m128i*>(sp[1]), _mm_unpackhi_epi64(lo01, lo23));
  _mm_store_si128(reinterpret_cast<__m128i*>(sp[2]), _mm_unpacklo_epi64(hi01, hi23));
  _mm_store_si128(reinterpret_cast<__m128i*>(sp[3]), _mm_unpackhi_epi64(hi01, hi23));
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    start[i] = n;
    // Both pairs are written; only the kept ones are counted. The caller's
    // array has room for two pairs past its last span.
    out[2 * n] = sp[i][0];
    out[2 * n + 1] = sp[i][1];
    n += (keep0 >> i) & 1;
    out[2 * n] = sp[i][2];
    out[2 * n + 1] = sp[i][3];
    n += (keep1 >> i) & 1;
  }
  start[4] = n;
}

// Where two crossings overlap or abut in every sub-row holding both, the
// pair covers exactly the sub-pixels from its least to its greatest x, and
// every sub-pixel outside it has both on one side, so the winding count
// there is that of their counts together: merged into one crossing, the
// pair leaves emitSpans' result unchanged. Merging so, the row's crossings
// mostly fall into at most two groups (the rows of simple shapes), whose
// spans are worked out for all four sub-rows at once. False when more
// groups remain.
//
// Where the crossings also come in x order in every sub-row (the active
// list is kept so), a crossing that starts past the last group's end still
// joins it when the running count there is inside: every sub-pixel between
// is covered. The two sides of a ring are two such groups.
static bool groupedSpans(const LaneCrossings* c, int m, int evenOdd, int lo, int hi, int* out, int* start) {
  const __m128i big = _mm_set1_epi32(kLaneBig), nbig = _mm_set1_epi32(-kLaneBig), one = _mm_set1_epi32(1);
  LaneCrossings g[2];
  int groups = 0;
  {
    const __m128i insideMask = _mm_set1_epi32(evenOdd ? 1 : -1), zero = _mm_setzero_si128();
    __m128i lastLo = nbig, running = zero;
    int k = 0;
    for (; k < m; ++k) {
      // In order: no present lane starts left of an earlier crossing.
      if (_mm_movemask_epi8(_mm_and_si128(c[k].present, _mm_cmpgt_epi32(lastLo, c[k].lo)))) break;
      lastLo = select(c[k].present, c[k].lo, lastLo);
      if (groups > 0) {
        LaneCrossings& t = g[groups - 1];
        const __m128i apart = _mm_cmpgt_epi32(c[k].lo, _mm_add_epi32(t.hi, one));
        const __m128i outside = _mm_cmpeq_epi32(_mm_and_si128(running, insideMask), zero);
        if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(t.present, c[k].present), _mm_and_si128(apart, outside))) ==
            0) {
          t.present = _mm_or_si128(t.present, c[k].present);
          t.lo = minEpi32(t.lo, c[k].lo);
          t.hi = maxEpi32(t.hi, c[k].hi);
          t.count = _mm_add_epi32(t.count, c[k].count);
          running = _mm_add_epi32(running, c[k].count);
          continue;
        }
      }
      if (groups == 2) return false;
      g[groups++] = c[k];
      running = _mm_add_epi32(running, c[k].count);
    }
    if (k == m) {
      if (groups < 2) g[1] = {_mm_setzero_si128(), big, nbig, _mm_setzero_si128()};
      if (groups < 1) g[0] = g[1];
      emitTwo(g[0], g[1], evenOdd, lo, hi, out, start);
      return true;
    }
    groups = 0;
  }
  for (int k = 0; k < m; ++k) {
    bool merged = false;
    for (int q = groups - 1; q >= 0 && !merged; --q) {
      LaneCrossings& t = g[q];
      const __m128i apart = _mm_cmpgt_epi32(maxEpi32(t.lo, c[k].lo), _mm_add_epi32(minEpi32(t.hi, c[k].hi), one));
      if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(t.present, c[k].present), apart)) == 0) {
        t.present = _mm_or_si128(t.present, c[k].present);
        t.lo = minEpi32(t.lo, c[k].lo);
        t.hi = maxEpi32(t.hi, c[k].hi);
        t.count = _mm_add_epi32(t.count, c[k].count);
        merged = true;
      }
    }
    if (merged) continue;
    if (groups == 2) return false;
    g[groups++] = c[k];
  }
  if (groups == 1) g[1] = {_mm_setzero_si128(), big, nbig, _mm_setzero_si128()};
  if (groups == 0) g[0] = g[1] = {_mm_setzero_si128(), big, nbig, _mm_setzero_si128()};
  emitTwo(g[0], g[1], evenOdd, lo, hi, out, start);
  return true;
}

// The spans of the four sub-rows from any number of crossings, sub-row by
// sub-row as emitSpans makes them. in has room for 4 m crossings; out for
// 4 m spans.
static void laneSpans(const LaneCrossings* c, int m, int evenOdd, int lo, int hi, int* out, int* start,
                      SplashScanIntersection* in) {
  const int insideMask = evenOdd ? 1 : -1;
  // Sub-row by sub-row from here on: the lanes as plain numbers, a block
  // of segments at a time.
  constexpr int kBlock = 32;
  alignas(16) int32_t lanes[kBlock][4][4];
  int n = 0;
  int len[4] = {0, 0, 0, 0};
  for (int from = 0; from < m; from += kBlock) {
    const int to = std::min(m, from + kBlock);
    for (int k = from; k < to; ++k) {
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[k - from][0]), c[k].present);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[k - from][1]), c[k].lo);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[k - from][2]), c[k].hi);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[k - from][3]), c[k].count);
    }
    // Each sub-row's crossings go to their own quarter of in (m each).
    for (int i = 0; i < 4; ++i) {
      SplashScanIntersection* row = in + (size_t)i * m;
      for (int k = from; k < to; ++k) {
        const int32_t(*v)[4] = lanes[k - from];
        if (!v[0][i]) continue;
        const SplashScanIntersection x = {v[1][i], v[2][i], v[3][i]};
        int b = len[i]++;
        for (; b > 0 && row[b - 1].x0 > x.x0; --b) row[b] = row[b - 1];
        row[b] = x;
      }
    }
  }
  for (int i = 0; i < 4; ++i) {
    start[i] = n;
    const SplashScanIntersection* row = in + (size_t)i * m;
    const int crossings = len[i];
    int k = 0, count = 0;
    while (k < crossings) {
      int a = row[k].x0, b = row[k].x1;
      count += row[k].count;
      ++k;
      while (k < crossings && (row[k].x0 <= b || (count & insideMask) != 0)) {
        b = row[k].x1 > b ? row[k].x1 : b;
        count += row[k].count;
        ++k;
      }
      if (a >= hi) break;
      a = a < lo ? lo : a;
      const int b1 = b >= hi ? hi : b + 1;
      if (a >= b1) continue;
      out[2 * n] = a;
      out[2 * n + 1] = b1;
      ++n;
    }
  }
  start[4] = n;
}

// Keeps the segments that reach any of the four sub-rows y0 .. y0 + 3 of a
// device row (present in sub-rows subFrom .. subTo), as updateActive does
// for single rows. False when memory runs out.
static bool updateBand(SplashSpanScanner* s, int y0) {
  const SplashScanEdge* edge = s->edges;
  const int n = s->path->length;
  if (!s->band) {
    s->band = static_cast<int*>(std::malloc((size_t)n * sizeof(int)));
    if (!s->band) return false;
  }
  if (s->bandY == INT_MIN || y0 <= s->bandY) {
    s->bandLength = 0;
    s->bandNext = 0;
  }
  int* band = s->band;
  int kept = 0;
  for (int k = 0; k < s->bandLength; ++k)
    if (edge[band[k]].subTo >= y0) band[kept++] = band[k];
  int j = s->bandNext;
  for (; j < n && edge[j].subFrom <= y0 + 3; ++j)
    if (edge[j].subTo >= y0) band[kept++] = j;
  s->bandNext = j;
  s->bandLength = kept;
  s->bandY = y0;
  return true;
}

// Orders a band by each member's key (its x at the band's bottom), so that
// the next row's crossings mostly arrive sorted.
static void sortByKey(int* band, int32_t* key, int m) {
  for (int k = 1; k < m; ++k) {
    const int v = key[k], idx = band[k];
    int b = k;
    for (; b > 0 && key[b - 1] > v; --b) {
      key[b] = key[b - 1];
      band[b] = band[b - 1];
    }
    key[b] = v;
    band[b] = idx;
  }
}

// The four sub-rows of device row y in one pass when few segments reach
// them: each segment's crossing of each sub-row (the x expression worked
// out once per sub-row boundary), then their spans. False when the row has
// too many segments for this or memory runs out.
static bool bandSpans(SplashSpanScanner* s, int y, int lo, int hi) {
  // Wider rows are left to ComputeRow, whose per-row sort costs less there.
  constexpr int kMaxEdges = 16;
  const int y0 = 4 * y;
  if (!buildEdges(s) || !updateBand(s, y0)) return false;
  const int m = s->bandLength;
  if (m > kMaxEdges) return false;
  if (s->rowSpansCapacity < 4 * kMaxEdges + 2) {
    // At most one span per crossing in each sub-row, and room for the
    // grouped route's spare writes.
    auto* p = static_cast<int*>(std::realloc(s->rowSpans, (size_t)(4 * kMaxEdges + 2) * 2 * sizeof(int)));
    if (!p) return false;
    s->rowSpans = p;
    s->rowSpansCapacity = 4 * kMaxEdges + 2;
  }
  if (!reserveIntersections(s, 4 * kMaxEdges)) return false;
  LaneCrossings c[kMaxEdges];
  int32_t key[kMaxEdges];
  const SplashScanEdge* edge = s->edges;
  int* band = s->band;
  const __m128i sy = subRows(y0);
  for (int k = 0; k < m; ++k) c[k] = edgeLanes(edge[band[k]], y0, sy, &key[k]);
  if (!groupedSpans(c, m, s->evenOdd, lo, hi, s->rowSpans, s->rowSpanStart))
    laneSpans(c, m, s->evenOdd, lo, hi, s->rowSpans, s->rowSpanStart, s->inter);
  sortByKey(band, key, m);
  // The single-row crossing list is not this row's: have it worked out
  // afresh when asked.
  s->interY = INT_MAX;
  s->interLength = 0;
  return true;
}
#endif

int splashSpanScannerAARowSpans(SplashSpanScanner* s, int y, int width, int left, int right) {
  const int lo = std::max(left, 0), hi = std::min(right, width);
#if defined(__SSE2__)
  if (bandSpans(s, y, lo, hi)) return 1;
#endif
  bool failed = false;
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    s->rowSpanStart[i] = n;
    const int sy = 4 * y + i;
    splashSpanScannerComputeRow(s, sy);
    s->interCount = emitSpans(s, s->inter, s->interLength, lo, hi, &n, &failed);
    if (failed) return 0;
    // Every span of the row is taken.
    s->interNext = s->interLength;
  }
  s->rowSpanStart[4] = n;
  return 1;
}

void splashSpanScannerClipAARows(SplashSpanScanner* s, SplashRasterBitmap* aaBuf, int x0, int x1, int y) {
  const int bufWidth = aaBuf->width;
  const int end = std::min(4 * x1 + 4, bufWidth);
  for (int i = 0; i < 4; ++i) {
    int sy = 4 * y + i;
    splashSpanScannerComputeRow(s, sy);
    uint8_t* row = aaBuf->data + (std::ptrdiff_t)i * aaBuf->rowSize;
    int sub = std::max(4 * x0, 0);
    int a, b;
    while (sub < end && splashSpanScannerNextSpan(s, sy, &a, &b)) {
      if (a > bufWidth) a = bufWidth;
      if (sub < a) splashAABufferClearBits(row, sub, std::min(a, end));
      if (b + 1 > sub) sub = b + 1;
    }
    if (sub < end) splashAABufferClearBits(row, sub, end);
  }
}

// ---------------------------------------------------------------------------
// Chain scanner.

void splashChainScannerFree(SplashChainScanner* s) {
  if (!s) return;
  splashscratch::give(s->chains);
  splashscratch::give(s->slotLo);
  splashscratch::give(s->slotHi);
  splashscratch::give(s->slotCount);
  splashscratch::give(s->active);
  splashscratch::give(s->keys);
  splashscratch::give(s->lanes);
  splashscratch::give(s->rowSpans);
  splashscratch::give(s->spareSpans);
  splashscratch::give(s->cross);
  splashscratch::give(s->segSub);
  std::free(s);
}

void splashChainScannerBBoxAA(const SplashChainScanner* s, int* xMin, int* yMin, int* xMax, int* yMax) {
  *xMin = s->xMin / 4;
  *yMin = s->yMin / 4;
  *xMax = s->xMax / 4;
  *yMax = s->yMax / 4;
}

#if defined(__SSE2__)
static bool useSse41() {
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has && sse41Allowed;
}

#define PG_SSE41 __attribute__((target("sse4.1")))

// Stores the crossings of one sloped segment with sub-rows a .. a + n - 1
// (n of at least 2) in its chain's slots (lo, hi, count at index sub-row -
// a), worked out as the sorted scanner does (the same floors of the same
// clamped x at each sub-row boundary), four sub-rows at a time; each
// boundary's x is worked out once. ops gives the floors of two doubles (in
// the low lanes) and 32-bit minima and maxima. The spare lanes past the
// segment's sub-rows land on sub-rows that later segments of the chain set
// afterwards (so a rising chain's segment is stored from its last sub-row
// up), or on the three spare slots each chain has at either end.
template <class Ops>
static inline void storeSegment(const SplashFlatSegment& g, int evenOdd, int a, int n, bool rising, int32_t* lo,
                                int32_t* hi, int32_t* count, Ops ops) {
  const bool flipped = (g.flags & splashSegFlipped) != 0;
  const __m128d x0 = _mm_set1_pd(g.x0), y0 = _mm_set1_pd(g.y0);
  const __m128d slope = _mm_set1_pd((g.flags & splashSegVertical) ? 0 : g.dxdy);
  const __m128d xLo = _mm_set1_pd(std::min(g.x0, g.x1)), xHi = _mm_set1_pd(std::max(g.x0, g.x1));
  // Boundaries y and y + 1 (yd holds both, exact in a double).
  auto floors = [&](__m128d yd) {
    const __m128d x = _mm_add_pd(x0, _mm_mul_pd(_mm_sub_pd(yd, y0), slope));
    return ops.floorPair(_mm_min_pd(_mm_max_pd(x, xLo), xHi));
  };
  // The winding count where rowFrom <= sub-row < rowTo.
  const __m128i rowFrom = _mm_set1_epi32(-floorSmall(-upperY(g))), rowTo = _mm_set1_epi32(-floorSmall(-lowerY(g)));
  const __m128i c = _mm_set1_epi32(evenOdd ? 1 : flipped ? 1 : -1);
  const __m128i four = _mm_set1_epi32(4);
  // Slots k .. k + 3 (sub-rows sy) from the floors at boundaries k .. k + 4
  // (low lanes of f01, f23, f45).
  auto store = [&](int k, __m128i sy, __m128i f01, __m128i f23, __m128i f45) {
    const __m128i upper = _mm_unpacklo_epi64(f01, f23);
    const __m128i lower = _mm_or_si128(_mm_srli_si128(upper, 4), _mm_slli_si128(f45, 12));
    const __m128i cnt = _mm_and_si128(_mm_andnot_si128(_mm_cmpgt_epi32(rowFrom, sy), _mm_cmpgt_epi32(rowTo, sy)), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + k), ops.min(upper, lower));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + k), ops.max(upper, lower));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(count + k), cnt);
  };
  const __m128d two = _mm_set1_pd(2), fourD = _mm_set1_pd(4);
  if (rising) {
    int k = n - 4;
    __m128i sy = _mm_add_epi32(_mm_set1_epi32(a + k), _mm_set_epi32(3, 2, 1, 0));
    __m128d yd = _mm_add_pd(_mm_set1_pd((double)(a + k)), _mm_set_pd(1, 0));
    __m128i f45 = floors(_mm_add_pd(yd, fourD));
    for (; k > -4; k -= 4) {
      const __m128i f01 = floors(yd), f23 = floors(_mm_add_pd(yd, two));
      store(k, sy, f01, f23, f45);
      f45 = f01;
      yd = _mm_sub_pd(yd, fourD);
      sy = _mm_sub_epi32(sy, four);
    }
  } else {
    __m128i sy = _mm_add_epi32(_mm_set1_epi32(a), _mm_set_epi32(3, 2, 1, 0));
    __m128d yd = _mm_add_pd(_mm_set1_pd((double)a), _mm_set_pd(1, 0));
    __m128i f01 = floors(yd);
    for (int k = 0; k < n; k += 4) {
      const __m128i f23 = floors(_mm_add_pd(yd, two));
      yd = _mm_add_pd(yd, fourD);
      const __m128i f45 = floors(yd);
      store(k, sy, f01, f23, f45);
      f01 = f45;
      sy = _mm_add_epi32(sy, four);
    }
  }
}

// floor(x) as the scalar form works it out, for |x| below 2^31.
static PG_LANE_INLINE __m128i floorPairSse2(__m128d x) {
  const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
  return _mm_cvttpd_epi32(_mm_sub_pd(t, _mm_and_pd(_mm_cmplt_pd(x, t), _mm_set1_pd(1.0))));
}

struct Sse2Ops {
  static PG_LANE_INLINE __m128i floorPair(__m128d x) { return floorPairSse2(x); }
  static PG_LANE_INLINE __m128i min(__m128i a, __m128i b) { return minEpi32(a, b); }
  static PG_LANE_INLINE __m128i max(__m128i a, __m128i b) { return maxEpi32(a, b); }
};

static void storeSegmentSse2(const SplashFlatSegment& g, int evenOdd, int a, int n, bool rising, int32_t* lo,
                             int32_t* hi, int32_t* count) {
  storeSegment(g, evenOdd, a, n, rising, lo, hi, count, Sse2Ops());
}

// The same where the processor rounds down and takes 32-bit minima and
// maxima in one step each (the same floors of the same clamped values).
struct Sse41Ops {
  static PG_SSE41 __m128i floorPair(__m128d x) { return _mm_cvttpd_epi32(_mm_floor_pd(x)); }
  static PG_SSE41 __m128i min(__m128i a, __m128i b) { return _mm_min_epi32(a, b); }
  static PG_SSE41 __m128i max(__m128i a, __m128i b) { return _mm_max_epi32(a, b); }
};

PG_SSE41 __attribute__((flatten)) static void storeSegmentSse41(const SplashFlatSegment& g, int evenOdd, int a, int n,
                                                                bool rising, int32_t* lo, int32_t* hi,
                                                                int32_t* count) {
  storeSegment(g, evenOdd, a, n, rising, lo, hi, count, Sse41Ops());
}
#endif

SplashChainScanner* splashChainScannerCreate(const SplashFlatPath* path, int evenOdd, int rowFrom, int rowTo,
                                             int minChainLength) {
#if defined(__SSE2__)
  // Beyond this many sub-row crossings the sorted path costs less memory.
  constexpr int64_t kMaxSlots = 1 << 21;
  auto* s = static_cast<SplashChainScanner*>(std::calloc(1, sizeof(SplashChainScanner)));
  if (!s) return nullptr;
  s->evenOdd = evenOdd;
  s->activeY = INT_MIN;
  s->steadyTo = INT_MIN;
  const int n = path->length;
  const SplashFlatSegment* seg = path->segments;
  if (n == 0) {
    s->xMin = s->yMin = 1;
    s->xMax = s->yMax = 0;
    return s;
  }
  // Sub-rows that can be asked (rows are far inside int; 4 x row may not be).
  const int subLo = (int)std::max<int64_t>(4 * (int64_t)rowFrom, INT_MIN / 2);
  const int subHi = (int)std::min<int64_t>(4 * (int64_t)rowTo + 3, INT_MAX / 2);
  s->chains = static_cast<SplashScanChain*>(splashscratch::take((size_t)n * sizeof(SplashScanChain)));
  if (!s->chains) {
    splashChainScannerFree(s);
    return nullptr;
  }
  // Each segment's sub-rows, kept for the second pass.
  s->segSub = static_cast<int32_t*>(splashscratch::take((size_t)n * 2 * sizeof(int32_t)));
  if (!s->segSub) {
    splashChainScannerFree(s);
    return nullptr;
  }
  // Chains: runs of joined segments that never change vertical direction
  // (level segments join either way). The chain being built is kept in
  // locals and written out when it ends. The box is gathered on the way,
  // as (x, y) pairs; a segment that starts where the last one ended adds
  // only its end, and the floor of its start is the last one's.
  int chains = 0, dir = 0, lastEndFloor = 0;
  int chainFirst = 0, chainTop = INT_MAX, chainBottom = INT_MIN;
  int32_t* segSub = s->segSub;
  auto closeChain = [&](int end) {
    SplashScanChain& c = s->chains[chains++];
    c.first = chainFirst;
    c.end = end;
    c.top = chainTop;
    c.bottom = chainBottom;
    c.rising = dir < 0 ? 1 : 0;
  };
  __m128d boxMin = _mm_loadu_pd(&seg[0].x0), boxMax = boxMin;
  for (int i = 0; i < n; ++i) {
    const SplashFlatSegment& g = seg[i];
    const int flags = g.flags;
    const int d = (flags & splashSegHorizontal) ? 0 : (flags & splashSegFlipped) ? -1 : 1;
    const bool linked = i > 0 && seg[i - 1].x1 == g.x0 && seg[i - 1].y1 == g.y0;
    int startFloor;
    if (linked) {
      startFloor = lastEndFloor;
    } else {
      const __m128d p0 = _mm_loadu_pd(&g.x0);
      boxMin = _mm_min_pd(boxMin, p0);
      boxMax = _mm_max_pd(boxMax, p0);
      startFloor = floorSmall(g.y0);
    }
    const __m128d p1 = _mm_loadu_pd(&g.x1);
    boxMin = _mm_min_pd(boxMin, p1);
    boxMax = _mm_max_pd(boxMax, p1);
    const int endFloor = floorSmall(g.y1);
    lastEndFloor = endFloor;
    if (!(linked && (d == 0 || dir == 0 || d == dir))) {
      if (i > 0) closeChain(i);
      chainFirst = i;
      chainTop = INT_MAX;
      chainBottom = INT_MIN;
      dir = d;
    } else if (dir == 0) {
      dir = d;
    }
    // Sub-rows the segment reaches (yUpper < y + 1 and yLower >= y).
    const bool flipped = (flags & splashSegFlipped) != 0;
    const int a = std::max(flipped ? endFloor : startFloor, subLo), b = std::min(flipped ? startFloor : endFloor, subHi);
    segSub[2 * i] = a;
    segSub[2 * i + 1] = b;
    if (a <= b) {
      chainTop = std::min(chainTop, a);
      chainBottom = std::max(chainBottom, b);
    }
  }
  closeChain(n);
  alignas(16) double box[2][2];
  _mm_store_pd(box[0], boxMin);
  _mm_store_pd(box[1], boxMax);
  s->xMin = (int)std::floor(box[0][0]);
  s->xMax = (int)std::floor(box[1][0]);
  s->yMin = (int)std::floor(box[0][1]);
  s->yMax = (int)std::floor(box[1][1]);
  if ((int64_t)chains * minChainLength > n) {
    splashChainScannerFree(s);
    return nullptr;
  }
  // Chains wholly outside the rows are left out.
  int kept = 0;
  int64_t slots = 0;
  for (int k = 0; k < chains; ++k) {
    if (s->chains[k].top > s->chains[k].bottom) continue;
    // Three spare slots at either end.
    s->chains[k].slot = (int)slots + 3;
    slots += (int64_t)s->chains[k].bottom - s->chains[k].top + 7;
    if (slots > kMaxSlots) {
      splashChainScannerFree(s);
      return nullptr;
    }
    s->chains[kept++] = s->chains[k];
  }
  s->chainCount = kept;
  const size_t ns = (size_t)std::max<int64_t>(slots, 1);
  const size_t nc = (size_t)std::max(kept, 1);
  s->slotLo = static_cast<int32_t*>(splashscratch::take(ns * sizeof(int32_t)));
  s->slotHi = static_cast<int32_t*>(splashscratch::take(ns * sizeof(int32_t)));
  s->slotCount = static_cast<int32_t*>(splashscratch::take(ns * sizeof(int32_t)));
  s->active = static_cast<int*>(splashscratch::take(nc * sizeof(int)));
  s->keys = static_cast<int32_t*>(splashscratch::take(nc * sizeof(int32_t)));
  s->lanes = static_cast<LaneCrossings*>(splashscratch::take(nc * sizeof(LaneCrossings)));
  s->cross = static_cast<SplashScanIntersection*>(splashscratch::take(4 * nc * sizeof(SplashScanIntersection)));
  // At most one span per chain in each sub-row, and room for the grouped
  // route's spare writes.
  s->rowSpansCapacity = 4 * (int)nc + 2;
  s->rowSpans = static_cast<int*>(splashscratch::take((size_t)s->rowSpansCapacity * 2 * sizeof(int)));
  s->spareSpans = static_cast<int*>(splashscratch::take((size_t)s->rowSpansCapacity * 2 * sizeof(int)));
  if (!s->slotLo || !s->slotHi || !s->slotCount || !s->active || !s->keys || !s->lanes || !s->cross || !s->rowSpans ||
      !s->spareSpans) {
    splashChainScannerFree(s);
    return nullptr;
  }
  const bool sse41 = useSse41();
  for (int k = 0; k < kept; ++k) {
    const SplashScanChain& c = s->chains[k];
    // Sub-rows the chain's earlier segments have set: joined segments
    // leave no gap, so these are one run. In a chain that keeps one
    // vertical direction the earlier segments reach only the first or the
    // last of a segment's sub-rows (the last for a rising chain): there
    // the crossings are merged, and the chain refused where they neither
    // overlap nor abut.
    int setTop = INT_MAX, setBottom = INT_MIN;
    for (int i = c.first; i < c.end; ++i) {
      // The chain's rows are the union of its segments' (clamped alike).
      const int a = s->segSub[2 * i], b = s->segSub[2 * i + 1];
      if (a > b) continue;
      const int at = c.slot + (a - c.top);
      int32_t* lo = s->slotLo + at;
      int32_t* hi = s->slotHi + at;
      int32_t* count = s->slotCount + at;
      // Merges a crossing into slot j, already set.
      auto join = [&](int j, int32_t l, int32_t h, int32_t cnt) {
        if (std::max(l, lo[j]) > std::min(h, hi[j]) + 1) return false;
        lo[j] = std::min(l, lo[j]);
        hi[j] = std::max(h, hi[j]);
        count[j] += cnt;
        return true;
      };
      const bool firstSet = a >= setTop && a <= setBottom;
      const SplashFlatSegment& g = seg[i];
      bool met = true;
      if (a == b) {
        // One sub-row (a level segment, or most joins of a flattened
        // curve's outline): the one slot, without the four-lane steps.
        int32_t l, h, cnt;
        if (g.flags & splashSegHorizontal) {
          l = floorSmall(std::min(g.x0, g.x1));
          h = floorSmall(std::max(g.x0, g.x1));
          cnt = 0;
        } else {
          const double dxdy = (g.flags & splashSegVertical) ? 0 : g.dxdy;
          const __m128d xLo = _mm_set_sd(std::min(g.x0, g.x1)), xHi = _mm_set_sd(std::max(g.x0, g.x1));
          auto floorAt = [&](int y) {
            const __m128d x = _mm_set_sd(g.x0 + ((double)y - g.y0) * dxdy);
            return floorSmall(_mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(x, xLo), xHi)));
          };
          const int fa = floorAt(a), fb = floorAt(a + 1);
          l = std::min(fa, fb);
          h = std::max(fa, fb);
          // For an integer a, ceil(yUpper) <= a < ceil(yLower) holds
          // exactly when yUpper <= a < yLower.
          const double ya = a;
          cnt = (upperY(g) <= ya && ya < lowerY(g)) ? (evenOdd ? 1 : (g.flags & splashSegFlipped) ? 1 : -1) : 0;
        }
        if (firstSet) {
          met = join(0, l, h, cnt);
        } else {
          lo[0] = l;
          hi[0] = h;
          count[0] = cnt;
        }
      } else {
        const int n = b - a + 1;
        const bool lastSet = b >= setTop && b <= setBottom;
        int32_t firstLo = 0, firstHi = 0, firstCount = 0, lastLo = 0, lastHi = 0, lastCount = 0;
        if (firstSet) {
          firstLo = lo[0];
          firstHi = hi[0];
          firstCount = count[0];
        }
        if (lastSet) {
          lastLo = lo[n - 1];
          lastHi = hi[n - 1];
          lastCount = count[n - 1];
        }
        if (sse41)
          storeSegmentSse41(g, evenOdd, a, n, c.rising != 0, lo, hi, count);
        else
          storeSegmentSse2(g, evenOdd, a, n, c.rising != 0, lo, hi, count);
        met = (!firstSet || join(0, firstLo, firstHi, firstCount)) &&
              (!lastSet || join(n - 1, lastLo, lastHi, lastCount));
      }
      if (!met) {
        splashChainScannerFree(s);
        return nullptr;
      }
      setTop = std::min(setTop, a);
      setBottom = std::max(setBottom, b);
    }
  }
  splashscratch::give(s->segSub);
  s->segSub = nullptr;
  std::sort(s->chains, s->chains + kept, [](const SplashScanChain& p, const SplashScanChain& q) {
    return p.top != q.top ? p.top < q.top : p.first < q.first;
  });
  return s;
#else
  (void)path;
  (void)evenOdd;
  (void)rowFrom;
  (void)rowTo;
  return nullptr;
#endif
}

int splashChainScannerAARowSpans(SplashChainScanner* s, int y, int width, int left, int right) {
  return splashChainScannerRowSpansInto(s, y, width, left, right, s->rowSpans, s->rowSpanStart);
}

int splashChainScannerRowSpansInto(SplashChainScanner* s, int y, int width, int left, int right, int* spans,
                                   int* start) {
#if defined(__SSE2__)
  const int lo = std::max(left, 0), hi = std::min(right, width);
  const int y0 = 4 * y;
  const SplashScanChain* chain = s->chains;
  int* act = s->active;
  int m;
  int at[4];
  bool full = false;
  if (y0 > s->activeY && y0 <= s->steadyTo) {
    // The same two or four chains as the row before, each still through
    // all four sub-rows: no chain to drop, take in or look up.
    m = s->activeLength;
    for (int k = 0; k < m; ++k) at[k] = s->steadyBase[k] + y0;
    s->activeY = y0;
    full = true;
  } else {
    if (s->activeY == INT_MIN || y0 <= s->activeY) {
      s->activeLength = 0;
      s->nextChain = 0;
    }
    m = 0;
    for (int k = 0; k < s->activeLength; ++k)
      if (chain[act[k]].bottom >= y0) act[m++] = act[k];
    int next = s->nextChain;
    for (; next < s->chainCount && chain[next].top <= y0 + 3; ++next)
      if (chain[next].bottom >= y0) act[m++] = next;
    s->nextChain = next;
    s->activeLength = m;
    s->activeY = y0;
    s->steadyTo = INT_MIN;
    if (m == 2 || m == 4) {
      // Until a chain ends or the next one starts, rows keep these.
      int until = next < s->chainCount ? chain[next].top - 4 : INT_MAX;
      full = true;
      for (int k = 0; k < m; ++k) {
        const SplashScanChain& ch = chain[act[k]];
        full = full && ch.top <= y0 && ch.bottom >= y0 + 3;
        until = std::min(until, ch.bottom - 3);
        s->steadyBase[k] = ch.slot - ch.top;
        at[k] = s->steadyBase[k] + y0;
      }
      if (full) s->steadyTo = until;
    }
  }
  auto load = [&](int i) __attribute__((always_inline)) {
    return LaneCrossings{_mm_set1_epi32(-1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->slotLo + i)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->slotHi + i)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->slotCount + i))};
  };
  if (full && m == 2) {
    // Two chains through all four sub-rows (most rows of a simple shape):
    // their slots are the lanes.
    emitTwo(load(at[0]), load(at[1]), s->evenOdd, lo, hi, spans, start);
    if (s->slotLo[at[1] + 3] < s->slotLo[at[0] + 3]) {
      std::swap(act[0], act[1]);
      std::swap(s->steadyBase[0], s->steadyBase[1]);
    }
    return 1;
  }
  if (full && m == 4) {
    // Four chains through all four sub-rows (the rows of a ring): in x
    // order in every sub-row, the first two one group where the second
    // starts within or next to the first or the count between them is
    // inside, the last two likewise, as groupedSpans would merge them.
    const LaneCrossings c[4] = {load(at[0]), load(at[1]), load(at[2]), load(at[3])};
    const __m128i one = _mm_set1_epi32(1), zero = _mm_setzero_si128();
    const __m128i insideMask = _mm_set1_epi32(s->evenOdd ? 1 : -1);
    auto outside = [&](__m128i count) { return _mm_cmpeq_epi32(_mm_and_si128(count, insideMask), zero); };
    const __m128i count01 = _mm_add_epi32(c[0].count, c[1].count);
    const __m128i split01 = _mm_and_si128(_mm_cmpgt_epi32(c[1].lo, _mm_add_epi32(c[0].hi, one)), outside(c[0].count));
    const __m128i split23 = _mm_and_si128(_mm_cmpgt_epi32(c[3].lo, _mm_add_epi32(c[2].hi, one)),
                                          outside(_mm_add_epi32(count01, c[2].count)));
    const __m128i unordered = _mm_or_si128(
        _mm_or_si128(_mm_cmpgt_epi32(c[0].lo, c[1].lo), _mm_cmpgt_epi32(c[1].lo, c[2].lo)),
        _mm_cmpgt_epi32(c[2].lo, c[3].lo));
    if (_mm_movemask_epi8(_mm_or_si128(unordered, _mm_or_si128(split01, split23))) == 0) {
      const __m128i hi01 = maxEpi32(c[0].hi, c[1].hi), hi23 = maxEpi32(c[2].hi, c[3].hi);
      // The two groups apart in every sub-row with the count between them
      // outside, and the path within the columns asked: the two spans of
      // each sub-row as they stand (emitTwo's result, without its clamps).
      const __m128i e0 = _mm_add_epi32(hi01, one), e1 = _mm_add_epi32(hi23, one);
      if (s->xMin >= lo && s->xMax < hi &&
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi32(c[2].lo, e0), outside(count01))) == 0xFFFF) {
        const __m128i l0 = _mm_unpacklo_epi32(c[0].lo, e0), h0 = _mm_unpackhi_epi32(c[0].lo, e0);
        const __m128i l1 = _mm_unpacklo_epi32(c[2].lo, e1), h1 = _mm_unpackhi_epi32(c[2].lo, e1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(spans), _mm_unpacklo_epi64(l0, l1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(spans + 4), _mm_unpackhi_epi64(l0, l1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(spans + 8), _mm_unpacklo_epi64(h0, h1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(spans + 12), _mm_unpackhi_epi64(h0, h1));
        for (int i = 0; i <= 4; ++i) start[i] = 2 * i;
      } else {
        const LaneCrossings g0 = {c[0].present, c[0].lo, hi01, count01};
        const LaneCrossings g1 = {c[2].present, c[2].lo, hi23, _mm_add_epi32(c[2].count, c[3].count)};
        emitTwo(g0, g1, s->evenOdd, lo, hi, spans, start);
      }
      // The order of the chains at the row's last sub-row, for the next.
      const int32_t* lo3 = s->slotLo + 3;
      if (lo3[at[0]] > lo3[at[1]] || lo3[at[1]] > lo3[at[2]] || lo3[at[2]] > lo3[at[3]]) {
        int32_t* key = s->keys;
        for (int k = 0; k < 4; ++k) key[k] = lo3[at[k]];
        sortByKey(act, key, 4);
        s->steadyTo = INT_MIN;
      }
      return 1;
    }
  }
  // The lanes below reorder the chains.
  s->steadyTo = INT_MIN;
  const __m128i sy = subRows(y0);
  const __m128i big = _mm_set1_epi32(kLaneBig);
  // The crossings of chain k in sub-rows y0 .. y0 + 3 (lanes outside the
  // chain masked off).
  auto lanes = [&](int k, int32_t* key) __attribute__((always_inline)) {
    const SplashScanChain ch = chain[act[k]];
    const int off = y0 - ch.top;
    LaneCrossings v;
    if (off >= 0 && ch.bottom - y0 >= 3) {
      v.lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->slotLo + ch.slot + off));
      v.hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->slotHi + ch.slot + off));
      v.count = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->slotCount + ch.slot + off));
    } else {
      alignas(16) int32_t l[4], h[4], q[4];
      for (int i = 0; i < 4; ++i) {
        const int r = off + i;
        const bool in = r >= 0 && y0 + i <= ch.bottom;
        l[i] = in ? s->slotLo[ch.slot + r] : kLaneBig;
        h[i] = in ? s->slotHi[ch.slot + r] : -kLaneBig;
        q[i] = in ? s->slotCount[ch.slot + r] : 0;
      }
      v.lo = _mm_load_si128(reinterpret_cast<const __m128i*>(l));
      v.hi = _mm_load_si128(reinterpret_cast<const __m128i*>(h));
      v.count = _mm_load_si128(reinterpret_cast<const __m128i*>(q));
    }
    v.present = _mm_andnot_si128(_mm_cmpeq_epi32(v.lo, big), within(sy, ch.top, ch.bottom));
    *key = _mm_cvtsi128_si32(v.lo);
    return v;
  };
  int32_t* key = s->keys;
  if (m <= 2) {
    // Any two crossings: no grouping needed.
    const LaneCrossings none = {_mm_setzero_si128(), big, _mm_set1_epi32(-kLaneBig), _mm_setzero_si128()};
    const LaneCrossings c0 = m > 0 ? lanes(0, &key[0]) : none;
    const LaneCrossings c1 = m > 1 ? lanes(1, &key[1]) : none;
    emitTwo(c0, c1, s->evenOdd, lo, hi, spans, start);
    if (m == 2 && key[1] < key[0]) std::swap(act[0], act[1]);
    return 1;
  }
  LaneCrossings* c = s->lanes;
  for (int k = 0; k < m; ++k) c[k] = lanes(k, &key[k]);
  if (!groupedSpans(c, m, s->evenOdd, lo, hi, spans, start))
    laneSpans(c, m, s->evenOdd, lo, hi, spans, start, s->cross);
  // Active chains in the order of their crossings' x, so that the next
  // row's mostly arrive sorted.
  sortByKey(act, key, m);
  return 1;
#else
  (void)s;
  (void)y;
  (void)width;
  (void)left;
  (void)right;
  return 0;
#endif
}

int splashFewEdgesInit(SplashFewEdges* f, const SplashFlatPath* path, int evenOdd) {
  const int n = path->length;
  if (n < 1 || n > splashFewEdgesMax) return 0;
  // The box splashSpanScannerCreate takes from the sorted path, whose
  // first segment has the smallest upper end.
  const SplashFlatSegment* seg = path->segments;
  double xMinD = seg[0].x0, xMaxD = seg[0].x0;
  double yMinD = std::min(seg[0].y0, seg[0].y1), yMaxD = std::max(seg[0].y0, seg[0].y1);
  for (int i = 0; i < n; ++i) {
    xMinD = std::min({xMinD, seg[i].x0, seg[i].x1});
    xMaxD = std::max({xMaxD, seg[i].x0, seg[i].x1});
    yMinD = std::min({yMinD, seg[i].y0, seg[i].y1});
    yMaxD = std::max({yMaxD, seg[i].y0, seg[i].y1});
    prepareEdge(seg[i], evenOdd, f->edges[i]);
  }
  f->n = n;
  f->evenOdd = evenOdd;
  f->xMin = (int)std::floor(xMinD);
  f->xMax = (int)std::floor(xMaxD);
  f->yMin = (int)std::floor(yMinD);
  f->yMax = (int)std::floor(yMaxD);
  return 1;
}

int splashFewEdgesRowSpans(const SplashFewEdges* f, int y, int* spans) {
  // The crossings of the edges that reach the row (as the scanner's active
  // list holds them), in order of x0: ties merge into one span whatever
  // their order.
  SplashScanIntersection in[splashFewEdgesMax];
  int m = 0;
  const double yd = y, yd1 = yd + 1;
  for (int k = 0; k < f->n; ++k) {
    const SplashScanEdge& e = f->edges[k];
    if (!(e.yUpper < yd1 && e.yLower >= yd)) continue;
    SplashScanIntersection c;
    edgeCrossing(e, y, yd, yd1, &c.x0, &c.x1, &c.count);
    int b = m++;
    for (; b > 0 && in[b - 1].x0 > c.x0; --b) in[b] = in[b - 1];
    in[b] = c;
  }
  // splashSpanScannerNextSpan's merging.
  const int mask = f->evenOdd ? 1 : -1;
  int count = 0, n = 0;
  for (int i = 0; i < m;) {
    const int a = in[i].x0;
    int b = in[i].x1;
    count += in[i].count;
    for (++i; i < m && (in[i].x0 <= b || (count & mask) != 0); ++i) {
      if (in[i].x1 > b) b = in[i].x1;
      count += in[i].count;
    }
    spans[2 * n] = a;
    spans[2 * n + 1] = b;
    ++n;
  }
  return n;
}
