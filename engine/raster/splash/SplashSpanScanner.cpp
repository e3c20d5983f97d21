#include "engine/raster/splash/SplashSpanScanner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  return s;
}

int splashSpanScannerFree(SplashSpanScanner* s) {
  if (!s) return 0;
  std::free(s->active);
  std::free(s->inter);
  std::free(s->rowSpans);
  std::free(s->edges);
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
  const int i = (int)v;
  return i - (v < (double)i ? 1 : 0);
}

static bool buildEdges(SplashSpanScanner* s) {
  if (s->edges) return true;
  const int n = s->path->length;
  if (n == 0) return false;
  s->edges = static_cast<SplashScanEdge*>(std::malloc((size_t)n * sizeof(SplashScanEdge)));
  if (!s->edges) return false;
  for (int i = 0; i < n; ++i) {
    const SplashFlatSegment& g = s->path->segments[i];
    SplashScanEdge& e = s->edges[i];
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
    e.count = s->evenOdd ? 1 : flipped ? 1 : -1;
    // For an integer y, yUpper <= y holds exactly when ceil(yUpper) <= y.
    e.rowFrom = e.horizontal ? 0 : -floorSmall(-e.yUpper);
    e.rowTo = e.horizontal ? 0 : -floorSmall(-e.yLower);
  }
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
      const SplashScanEdge& e = s->edges[idx];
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
      const int c0 = fa < fb ? fa : fb, c1 = fa < fb ? fb : fa;
      const int count = (y >= e.rowFrom && y < e.rowTo) ? e.count : 0;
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
    if (!ordered)
      std::sort(in, in + m,
                [](const SplashScanIntersection& p, const SplashScanIntersection& q) { return p.x0 < q.x0; });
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

// The four sub-rows of device row y in one pass when few segments reach
// them: each segment's x is worked out once per sub-row boundary (the lower
// x of one sub-row is the upper x of the next, by the same expression), and
// each sub-row takes the segments that ComputeRow's active list would hold
// for it. False when the row has too many segments for this.
static bool bandSpans(SplashSpanScanner* s, int y, int lo, int hi, bool* failed) {
  constexpr int kMaxEdges = 8;
  const int y0 = 4 * y;
  if (!(s->edges || buildEdges(s)) || !updateActive(s, y0)) return false;
  const SplashScanEdge* edge = s->edges;
  // The candidate edges as pointers: copying the active indices as a block
  // reads them wider than updateActive just wrote them, which stalls.
  const SplashScanEdge* cand[kMaxEdges];
  int m = s->activeLength;
  if (m > kMaxEdges) return false;
  for (int k = 0; k < m; ++k) cand[k] = edge + s->active[k];
  // Segments that start within the later sub-rows.
  for (int j = s->activeNext; j < s->path->length && edge[j].yUpper < y0 + 4; ++j) {
    if (edge[j].yLower < y0 + 1) continue;
    if (m == kMaxEdges) return false;
    cand[m++] = edge + j;
  }
  if (!reserveIntersections(s, m)) return false;
  // Five boundaries per segment, one spare slot for the paired stores.
  alignas(16) int32_t fx[kMaxEdges][6];
  for (int k = 0; k < m; ++k) {
    const SplashScanEdge& e = *cand[k];
    if (e.horizontal) {
      fx[k][0] = floorSmall(e.xLo);
      fx[k][1] = floorSmall(e.xHi);
      continue;
    }
#if defined(__SSE2__)
    // Two boundaries at a time, with the same operations in the same order
    // as the scalar form (max and min pick the bound for NaN as it does).
    const __m128d x0 = _mm_set1_pd(e.x0), ey0 = _mm_set1_pd(e.y0), slope = _mm_set1_pd(e.dxdy);
    const __m128d xLo = _mm_set1_pd(e.xLo), xHi = _mm_set1_pd(e.xHi), one = _mm_set1_pd(1.0);
    for (int j = 0; j < 6; j += 2) {
      const __m128d yd = _mm_set_pd((double)(y0 + std::min(j + 1, 4)), (double)(y0 + j));
      __m128d x = _mm_add_pd(x0, _mm_mul_pd(_mm_sub_pd(yd, ey0), slope));
      x = _mm_min_pd(_mm_max_pd(x, xLo), xHi);
      const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
      const __m128d fl = _mm_sub_pd(t, _mm_and_pd(_mm_cmplt_pd(x, t), one));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&fx[k][j]), _mm_cvttpd_epi32(fl));
    }
#else
    for (int j = 0; j < 5; ++j) {
      double x = e.x0 + ((double)(y0 + j) - e.y0) * e.dxdy;
      x = x > e.xLo ? x : e.xLo;
      x = x < e.xHi ? x : e.xHi;
      fx[k][j] = floorSmall(x);
    }
#endif
  }
  int n = 0, count = 0, len = 0;
  SplashScanIntersection* in = s->inter;
  auto countsThroughout = [&](const SplashScanEdge& e) {
    return !e.horizontal && e.yUpper < y0 + 1 && e.yLower >= y0 + 3 && e.rowFrom <= y0 && e.rowTo > y0 + 3;
  };
  if (m == 2 && s->rowSpansCapacity >= 4 && countsThroughout(*cand[0]) && countsThroughout(*cand[1])) {
    // Two segments crossing and counting on all four sub-rows (the usual
    // row of a simple shape). Each counts, so whichever comes first opens a
    // span that takes in the other: one span per sub-row, from the least to
    // the greatest x of both.
    for (int i = 0; i < 4; ++i) {
      s->rowSpanStart[i] = n;
      const int a = std::min(std::min(fx[0][i], fx[0][i + 1]), std::min(fx[1][i], fx[1][i + 1]));
      const int b = std::max(std::max(fx[0][i], fx[0][i + 1]), std::max(fx[1][i], fx[1][i + 1]));
      if (a >= hi) continue;
      const int a1 = a < lo ? lo : a, b1 = b >= hi ? hi : b + 1;
      if (a1 >= b1) continue;
      s->rowSpans[2 * n] = a1;
      s->rowSpans[2 * n + 1] = b1;
      ++n;
    }
    s->rowSpanStart[4] = n;
    // The crossing list holds the last sub-row, every span taken.
    for (int k = 0; k < 2; ++k) {
      in[k].x0 = std::min(fx[k][3], fx[k][4]);
      in[k].x1 = std::max(fx[k][3], fx[k][4]);
      in[k].count = cand[k]->count;
    }
    if (in[1].x0 < in[0].x0) std::swap(in[0], in[1]);
    s->interLength = 2;
    s->interY = y0 + 3;
    s->interNext = 2;
    s->interCount = in[0].count + in[1].count;
    return true;
  }
  for (int i = 0; i < 4; ++i) {
    s->rowSpanStart[i] = n;
    const int sy = y0 + i;
    const double yd = sy, yd1 = yd + 1;
    len = 0;
    for (int k = 0; k < m; ++k) {
      const SplashScanEdge& e = *cand[k];
      if (!(e.yUpper < yd1 && e.yLower >= yd)) continue;
      SplashScanIntersection v;
      if (e.horizontal) {
        v = {fx[k][0], fx[k][1], 0};
      } else {
        const int fa = fx[k][i], fb = fx[k][i + 1];
        v.x0 = fa < fb ? fa : fb;
        v.x1 = fa < fb ? fb : fa;
        v.count = (sy >= e.rowFrom && sy < e.rowTo) ? e.count : 0;
      }
      int b = len++;
      for (; b > 0 && in[b - 1].x0 > v.x0; --b) in[b] = in[b - 1];
      in[b] = v;
    }
    if (len == 2 && n < s->rowSpansCapacity && (isInside(s, in[0].count) || in[1].x0 <= in[0].x1)) {
      // Two crossings that make one span (the usual row of a simple shape).
      count = in[0].count + in[1].count;
      const int a = std::max(in[0].x0, lo), b = std::max(in[0].x1, in[1].x1);
      if (in[0].x0 < hi) {
        const int b1 = b >= hi ? hi : b + 1;
        if (a < b1) {
          s->rowSpans[2 * n] = a;
          s->rowSpans[2 * n + 1] = b1;
          ++n;
        }
      }
      continue;
    }
    count = emitSpans(s, in, len, lo, hi, &n, failed);
    if (*failed) return true;
  }
  s->rowSpanStart[4] = n;
  // The crossing list now holds the last sub-row, every span taken.
  s->interLength = len;
  s->interY = y0 + 3;
  s->interNext = len;
  s->interCount = count;
  return true;
}

int splashSpanScannerAARowSpans(SplashSpanScanner* s, int y, int width, int left, int right) {
  const int lo = std::max(left, 0), hi = std::min(right, width);
  bool failed = false;
  if (bandSpans(s, y, lo, hi, &failed)) return failed ? 0 : 1;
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
