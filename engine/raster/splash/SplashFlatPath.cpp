/*
 * Turns a user-space raster path into a device-space list of straight segments, then sorts those
 * segments for scanline filling. Creation first maps every point through the state matrix and
 * applies stroke-adjust hints. It then walks the path subpath by subpath: lines go to
 * addSegmentRaw when every point lies inside splashCoordLimit, or to the cutting
 * splashFlatPathAddSegment otherwise, and curves go through splashCurveSubdivide. Each segment
 * stores both slopes and flags for horizontal, vertical and upward direction. A thread-local cache
 * keeps up to two freed flat paths and one device-point array for reuse, and allocFailed turns
 * later appends into no-ops and makes creation return null.
 */
#include "engine/raster/splash/SplashFlatPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/base/ThreadExit.h"
#include "engine/raster/splash/SplashCurve.h"
#include "engine/raster/splash/SplashRasterState.h"
#include "engine/raster/splash/SplashScratch.h"

// Once allocFailed is set, this always fails. The total is checked against splashMaxFlatSegments
// in 64 bits, so length + n cannot wrap. Capacity starts at 32 and doubles until it covers the
// need; for example, length 32 plus 1 with capacity 32 grows to 64.
static bool growSegmentsSlow(SplashFlatPath* path, int n) {
  if (path->allocFailed) return false;
  if ((int64_t)path->length + n > splashMaxFlatSegments) {
    path->allocFailed = 1;
    return false;
  }
  int need = path->length + n;
  if (need <= path->capacity) return true;
  int cap = path->capacity ? path->capacity : 32;
  while (cap < need) cap *= 2;
  // On failure realloc leaves the old array in place, so path->segments stays valid and is freed
  // with the path.
  auto* s = static_cast<SplashFlatSegment*>(std::realloc(path->segments, (size_t)cap * sizeof(SplashFlatSegment)));
  if (!s) {
    path->allocFailed = 1;
    return false;
  }
  path->segments = s;
  path->capacity = cap;
  return true;
}

// Room for n more segments; the usual case (room left) without a call.
static inline bool growSegments(SplashFlatPath* path, int n) {
  if (!path->allocFailed && path->length + n <= path->capacity && path->length + n <= splashMaxFlatSegments)
    return true;
  return growSegmentsSlow(path, n);
}

// Appends one segment without bound checks; when growth fails the segment is dropped and only
// allocFailed records it. Horizontal and vertical segments get zero slopes, and a zero-length
// segment carries both flags.
static inline void addSegmentRaw(SplashFlatPath* path, double x0, double y0, double x1, double y1) {
  if (!growSegments(path, 1)) return;
  SplashFlatSegment& s = path->segments[path->length++];
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x1;
  s.y1 = y1;
  s.flags = 0;
  if (y0 == y1) {
    s.dxdy = s.dydx = 0;
    s.flags |= splashSegHorizontal;
    if (x0 == x1) s.flags |= splashSegVertical;
  } else if (x0 == x1) {
    s.dxdy = s.dydx = 0;
    s.flags |= splashSegVertical;
  } else {
#if defined(__SSE2__)
    // Both slopes in one packed division.
    const __m128d d = _mm_set_pd(y1 - y0, x1 - x0);
    // d holds (dx, dy) from low lane to high. The shuffle swaps it to (dy, dx), so the low lane of
    // the quotient is dx/dy and the high lane dy/dx; dx 2 and dy 4 give 0.5 and 2.
    const __m128d q = _mm_div_pd(d, _mm_shuffle_pd(d, d, 1));
    s.dxdy = _mm_cvtsd_f64(q);
    s.dydx = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
#else
    s.dxdy = (x1 - x0) / (y1 - y0);
    s.dydx = (y1 - y0) / (x1 - x0);
#endif
  }
  // Flipped marks a segment whose y decreases, so its top end is (x1, y1). A horizontal segment is
  // never flipped.
  if (y0 > y1) s.flags |= splashSegFlipped;
}

// Pins a coordinate into the closed range [-splashCoordLimit, splashCoordLimit].
static double clampCoord(double v) { return std::min(std::max(v, -splashCoordLimit), splashCoordLimit); }

// Adds a line segment whose stored coordinates never pass the bound. The segment is split at the
// parameters where it meets x = ±b or y = ±b, giving up to five pieces whose end points are then
// clamped.
void splashFlatPathAddSegment(SplashFlatPath* path, double x0, double y0, double x1, double y1) {
  const double b = splashCoordLimit;
  // Within the bound, and so finite (a NaN fails every comparison).
  if (std::fabs(x0) <= b && std::fabs(y0) <= b && std::fabs(x1) <= b && std::fabs(y1) <= b) {
    addSegmentRaw(path, x0, y0, x1, y1);
    return;
  }
  // Reached only when some end point is beyond the bound or not finite; an infinite or NaN end
  // point drops the whole segment.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // Cut the segment where it crosses the bound and press the outside pieces
  // onto it: inside the bound the outline, and so every winding number, is
  // unchanged.
  double ts[6];
  int n = 0;
  ts[n++] = 0;
  const double dx = x1 - x0, dy = y1 - y0;
  for (double edge : {-b, b}) {
    if (dx != 0) {
      double t = (edge - x0) / dx;
      if (t > 0 && t < 1) ts[n++] = t;
    }
    if (dy != 0) {
      double t = (edge - y0) / dy;
      if (t > 0 && t < 1) ts[n++] = t;
    }
  }
  // Insertion sort of ts[1..n-1]; ts[0] is 0 and already the smallest, and the inner loop stops at
  // index 1, so it is never moved.
  for (int a = 2; a < n; ++a)  // at most four crossings
    for (int b = a; b > 1 && ts[b] < ts[b - 1]; --b) std::swap(ts[b], ts[b - 1]);
  ts[n++] = 1;
  // Returns the exact end points at t 0 and 1 and interpolates between them. Clamping afterwards
  // stops rounding from leaving an interior point just past the bound.
  auto at = [&](double t, double* x, double* y) {
    if (t == 0) {
      *x = x0;
      *y = y0;
    } else if (t == 1) {
      *x = x1;
      *y = y1;
    } else {
      *x = x0 + t * dx;
      *y = y0 + t * dy;
    }
    *x = clampCoord(*x);
    *y = clampCoord(*y);
  };
  double px, py;
  at(0, &px, &py);
  // Example: (0, 0) to (2b, b/2) crosses x = b at t 0.5, so ts is {0, 0.5, 1}. This gives (0,
  // 0)-(b, b/4) and then (b, b/4)-(b, b/2), the outside part pressed onto the edge.
  for (int i = 1; i < n; ++i) {
    double qx, qy;
    at(ts[i], &qx, &qy);
    // Pieces that collapse to a point after clamping are skipped, such as those between duplicate
    // crossings or those lying beyond a corner on both axes.
    if (px != qx || py != qy) addSegmentRaw(path, px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

// A curve with any non-finite control point is dropped whole. Otherwise the subdivision gets the
// squared flatness, and each chord goes through the checked splashFlatPathAddSegment, so curves
// always get the bound cuts.
void splashFlatPathAddCurve(SplashFlatPath* path, double x0, double y0, double x1, double y1, double x2, double y2,
                            double x3, double y3, double flatness, const double* keepBox) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
      !std::isfinite(x2) || !std::isfinite(y2) || !std::isfinite(x3) || !std::isfinite(y3))
    return;
  splashCurveSubdivide(
      x0, y0, x1, y1, x2, y2, x3, y3, flatness * flatness, nullptr,
      [path](double xa, double ya, double xb, double yb) { splashFlatPathAddSegment(path, xa, ya, xb, yb); },
      keepBox);
}

// Checks windows of ±0.01 around lo, mid and hi in that order. With lo 10.3 and hi 12.6, inputs
// 10.305, 11.45 and 12.6 become 10, 10.995 and 11.99.
double splashFlatPathSnapPoint(const SplashFlatHint* h, double v) {
  if (v > h->lo - 0.01 && v < h->lo + 0.01) return h->adj0;
  if (v > h->mid - 0.01 && v < h->mid + 0.01) return h->adjm;
  if (v > h->hi - 0.01 && v < h->hi + 0.01) return h->adj1;
  return v;
}

// Both control segments must lie along the same axis; a and b are the first points' coordinates.
// Example: lo 10.3, hi 12.6 gives adj0 floor(10.8) = 10 and width floor(2.8) = 2. Then adj1 is
// 11.99, just below the far pixel edge, and adjm is 10.995.
int splashFlatHintPrepare(SplashFlatHint* h, const SplashPathPoint* c0a, const SplashPathPoint* c0b,
                          const SplashPathPoint* c1a, const SplashPathPoint* c1b) {
  double a, b;
  if (c0a->x == c0b->x && c1a->x == c1b->x) {
    h->vertical = 1;
    a = c0a->x;
    b = c1a->x;
  } else if (c0a->y == c0b->y && c1a->y == c1b->y) {
    h->vertical = 0;
    a = c0a->y;
    b = c1a->y;
  } else {
    return 0;
  }
  h->lo = std::min(a, b);
  h->hi = std::max(a, b);
  h->mid = (h->lo + h->hi) / 2;
  h->adj0 = std::floor(h->lo + 0.5);
  double w = std::floor(h->hi - h->lo + 0.5);
  // A hint narrower than half a pixel still spans one pixel.
  if (w == 0) w = 1;
  h->adj1 = h->adj0 + w - 0.01;
  h->adjm = (h->adj0 + h->adj1) / 2;
  return 1;
}

SplashFlatPath* splashFlatPathCreate(const SplashRasterPath* path, const SplashRasterState* state, double flatness,
                                     int closeSubpaths) {
  return splashFlatPathCreateMarked(path, state, flatness, closeSubpaths, nullptr, nullptr);
}

namespace {
// As for paths: a few freed flat paths are kept per thread with their
// segment arrays, so that each fill does not allocate and fault in fresh
// pages for its segments.
constexpr int flatCacheSlots = 2;
// Freed paths with more segment capacity than this are released rather than kept. Paths with more
// points than flatCacheMaxPoints get their own device-point array.
constexpr int flatCacheMaxSegments = 1 << 15;
constexpr int flatCacheMaxPoints = 1 << 15;

// Freed flat paths and the array of device points that each creation fills.
struct FlatCache {
  // A stack of kept paths: count entries are in use, newFlatPath pops them and splashFlatPathFree
  // pushes them.
  SplashFlatPath* slots[flatCacheSlots] = {};
  int count = 0;
  SplashPathPoint* points = nullptr;
  int pointsCapacity = 0;
  ~FlatCache() {
    for (int i = 0; i < count; ++i) {
      std::free(slots[i]->segments);
      std::free(slots[i]);
    }
    std::free(points);
  }
};
thread_local FlatCache* flatCache = nullptr;

// A reused path keeps its segment array and capacity, with only length and the failure flag reset.
// A fresh path from calloc has no array and capacity 0, so its first append grows to 32. The
// result is null if calloc fails.
SplashFlatPath* newFlatPath() {
  FlatCache& cache = pg::threadObject(flatCache);
  if (cache.count > 0) {
    SplashFlatPath* flat = cache.slots[--cache.count];
    flat->length = 0;
    flat->allocFailed = 0;
    return flat;
  }
  return static_cast<SplashFlatPath*>(std::calloc(1, sizeof(SplashFlatPath)));
}
}  // namespace

SplashFlatPath* splashFlatPathCreateEmpty() { return newFlatPath(); }

// The body of splashFlatPathDevicePoints, inlined into the whole-path
// flattening.
static inline __attribute__((always_inline)) bool devicePoints(const SplashRasterPath* path,
                                                               const SplashRasterState* state, SplashPathPoint* pts,
                                                               bool* inBoundOut) {
  // Transforms every point, then applies the hints. If building the hint vector throws, the result
  // is false. Each control segment needs the points ctrl and ctrl + 1, hence the checks against n.
  const int n = path->length;
  bool inBound = true;
  try {
    // splashRasterTransform's arithmetic, without a call per point. With
    // every point finite and inside the coordinate bound (a NaN fails the
    // test), no line segment needs the bound checks and cuts.
    const double* m = state->matrix;
    for (int i = 0; i < n; ++i) {
      const double x = path->points[i].x, y = path->points[i].y;
      pts[i].x = m[0] * x + m[2] * y + m[4];
      pts[i].y = m[1] * x + m[3] * y + m[5];
      // inBound clears at the first point that is outside the bound or NaN, and stays clear after
      // that.
      inBound = inBound & (std::fabs(pts[i].x) <= splashCoordLimit) & (std::fabs(pts[i].y) <= splashCoordLimit);
    }
    if (path->hintsLength > 0) {
      std::vector<SplashFlatHint> hints;
      hints.resize(path->hintsLength);
      for (int i = 0; i < path->hintsLength; ++i) {
        const SplashStrokeHint& sh = path->hints[i];
        if (sh.ctrl0 < 0 || sh.ctrl0 + 1 >= n || sh.ctrl1 < 0 || sh.ctrl1 + 1 >= n ||
            !splashFlatHintPrepare(&hints[i], &pts[sh.ctrl0], &pts[sh.ctrl0 + 1], &pts[sh.ctrl1],
                                   &pts[sh.ctrl1 + 1])) {
          // A single unusable hint discards every hint of the path, including those already
          // prepared.
          hints.clear();
          break;
        }
        // The point range is clamped into [0, n-1]; a hint whose first point lies after its last
        // snaps nothing.
        hints[i].firstPoint = std::max(sh.firstPoint, 0);
        hints[i].lastPoint = std::min(sh.lastPoint, n - 1);
      }
      for (const SplashFlatHint& h : hints) {
        for (int j = h.firstPoint; j <= h.lastPoint; ++j) {
          if (h.vertical)
            pts[j].x = splashFlatPathSnapPoint(&h, pts[j].x);
          else
            pts[j].y = splashFlatPathSnapPoint(&h, pts[j].y);
          // Snapping moves points, so the bound test is made again for every snapped point.
          inBound = inBound & (std::fabs(pts[j].x) <= splashCoordLimit) & (std::fabs(pts[j].y) <= splashCoordLimit);
        }
      }
    }
  } catch (...) {
    return false;
  }
  *inBoundOut = inBound;
  return true;
}

bool splashFlatPathDevicePoints(const SplashRasterPath* path, const SplashRasterState* state, SplashPathPoint* pts,
                                bool* inBound) {
  return devicePoints(path, state, pts, inBound);
}

// The body of splashFlatPathAddSubpath, inlined into the whole-path loop.
static inline __attribute__((always_inline)) int addSubpath(SplashFlatPath* flat, const uint8_t* flags,
                                                            const SplashPathPoint* pts, int n, int i, bool inBound,
                                                            double flatness, int closeSubpaths,
                                                            const double* keepBox, SplashFlatCursor* cursor,
                                                            int* ended, int* farKept) {
  *ended = 0;
  // Skips the bound checks only when every device point is in bound. Curve chords still take the
  // checked path through splashFlatPathAddCurve.
  auto addLine = [&](double x0, double y0, double x1, double y1) {
    if (inBound)
      addSegmentRaw(flat, x0, y0, x1, y1);
    else
      splashFlatPathAddSegment(flat, x0, y0, x1, y1);
  };
  // The cursor carries the current and start points between calls. A path whose first point lacks
  // the first flag therefore draws its first line from (0, 0), the cursor's initial value.
  double curX = cursor->curX, curY = cursor->curY, startX = cursor->startX, startY = cursor->startY;
  while (i < n) {
    uint8_t f = flags[i];
    // For culling, scans from i to the point flagged last, or to the end of the array, to take the
    // subpath's bounding box.
    if ((f & splashPathFirst) && keepBox) {
      // A subpath wholly on one side of the box gives no segments.
      int e = i;
#if defined(__SSE2__)
      // (x, y) pairs; a NaN point leaves the box as it is (the packed
      // minimum and maximum take their second operand then), as below.
      __m128d boxLo = _mm_set_pd(pts[i].y, pts[i].x), boxHi = boxLo;
      while (e + 1 < n && !(flags[e] & splashPathLast)) {
        ++e;
        const __m128d q = _mm_set_pd(pts[e].y, pts[e].x);
        boxLo = _mm_min_pd(q, boxLo);
        boxHi = _mm_max_pd(q, boxHi);
      }
      const double xLo = _mm_cvtsd_f64(boxLo), yLo = _mm_cvtsd_f64(_mm_unpackhi_pd(boxLo, boxLo));
      const double xHi = _mm_cvtsd_f64(boxHi), yHi = _mm_cvtsd_f64(_mm_unpackhi_pd(boxHi, boxHi));
#else
      double xLo = pts[i].x, xHi = pts[i].x, yLo = pts[i].y, yHi = pts[i].y;
      while (e + 1 < n && !(flags[e] & splashPathLast)) {
        ++e;
        xLo = std::min(xLo, pts[e].x);
        xHi = std::max(xHi, pts[e].x);
        yLo = std::min(yLo, pts[e].y);
        yHi = std::max(yHi, pts[e].y);
      }
#endif
      // keepBox is (x0, y0, x1, y1). With a box of (0, 0, 100, 100), a subpath spanning x 120 to
      // 300 has xLo 120 > 100 and is culled.
      const bool culled = xHi < keepBox[0] || xLo > keepBox[2] || yHi < keepBox[1] || yLo > keepBox[3];
      // Every finite point beyond the bound shows in the box; a NaN that
      // hides in it only drops its own segments.
      const double b = splashCoordLimit;
      const bool far = !(xLo > -b && xHi < b && yLo > -b && yHi < b);
      if (far && !culled && farKept) *farKept = 1;
      // A culled subpath adds nothing, including no closing line, and leaves the cursor unchanged;
      // i moves past its last point.
      if (culled) {
        *ended = 1;
        i = e + 1;
        break;
      }
    }
    if (f & splashPathFirst) {
      curX = startX = pts[i].x;
      curY = startY = pts[i].y;
    } else {
      // A curve uses points i and i + 1 as controls and i + 2 as its end, and falls back to a line
      // when fewer than three points remain. After i += 2, the current point and the last-flag
      // test below refer to the end point.
      if ((f & splashPathCurve) && i + 2 < n) {
        splashFlatPathAddCurve(flat, curX, curY, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x,
                               pts[i + 2].y, flatness, keepBox);
        i += 2;
      } else {
        addLine(curX, curY, pts[i].x, pts[i].y);
      }
      curX = pts[i].x;
      curY = pts[i].y;
    }
    if (flags[i] & splashPathLast) {
      // The closing line is added only when the current point differs from the start.
      if (closeSubpaths && (curX != startX || curY != startY)) addLine(curX, curY, startX, startY);
      *ended = 1;
      ++i;
      break;
    }
    // A subpath with no last flag runs to the end of the array, and *ended stays 0.
    ++i;
  }
  cursor->curX = curX;
  cursor->curY = curY;
  cursor->startX = startX;
  cursor->startY = startY;
  return i;
}

int splashFlatPathAddSubpath(SplashFlatPath* flat, const uint8_t* flags, const SplashPathPoint* pts, int n, int i,
                             bool inBound, double flatness, int closeSubpaths, const double* keepBox,
                             SplashFlatCursor* cursor, int* ended, int* farKept) {
  return addSubpath(flat, flags, pts, n, i, inBound, flatness, closeSubpaths, keepBox, cursor, ended, farKept);
}

// Device points go into the thread's kept array when n is at most flatCacheMaxPoints and that
// array can grow to n. If growth fails, a local vector is used instead. Every failure hands flat
// back to splashFlatPathFree and returns null.
SplashFlatPath* splashFlatPathCreateMarked(const SplashRasterPath* path, const SplashRasterState* state,
                                           double flatness, int closeSubpaths, std::vector<int>* subpathEnds,
                                           const double* keepBox, int* keptBeyond) {
  if (keptBeyond) *keptBeyond = 0;
  SplashFlatPath* flat = newFlatPath();
  if (!flat) return nullptr;
  if (path->allocFailed) {
    splashFlatPathFree(flat);
    return nullptr;
  }
  int n = path->length;
  // The device points, in the thread's kept array (creation does not nest)
  // unless the path is too large to keep one for.
  FlatCache& cache = pg::threadObject(flatCache);
  std::vector<SplashPathPoint> ownPts;
  SplashPathPoint* pts = nullptr;
  if (n <= flatCacheMaxPoints) {
    if (cache.pointsCapacity < n) {
      // At least 64 entries, so a run of small paths does not regrow the array each time.
      const int cap = std::max(n, 64);
      auto* grown = static_cast<SplashPathPoint*>(std::realloc(cache.points, (size_t)cap * sizeof(SplashPathPoint)));
      if (grown) {
        cache.points = grown;
        cache.pointsCapacity = cap;
      }
    }
    if (cache.pointsCapacity >= n) pts = cache.points;
  }
  bool inBound = true;
  try {
    if (!pts) {
      ownPts.resize(n);
      pts = ownPts.data();
    }
  } catch (...) {
    splashFlatPathFree(flat);
    return nullptr;
  }
  if (!devicePoints(path, state, pts, &inBound)) {
    splashFlatPathFree(flat);
    return nullptr;
  }
  SplashFlatCursor cursor;
  int i = 0;
  while (i < n) {
    int ended = 0;
    i = addSubpath(flat, path->flags, pts, n, i, inBound, flatness, closeSubpaths, keepBox, &cursor, &ended,
                   keptBeyond);
    // Each ended subpath records the current segment count. A culled subpath adds no segments, so
    // it repeats the previous count. A failed push_back marks allocFailed, and the whole result
    // becomes null.
    if (ended && subpathEnds) {
      try {
        subpathEnds->push_back(flat->length);
      } catch (...) {
        flat->allocFailed = 1;
      }
    }
  }
  if (flat->allocFailed) {
    splashFlatPathFree(flat);
    return nullptr;
  }
  return flat;
}

// The copy gets an array of the source's capacity, but only length entries are copied. It starts
// with allocFailed 0, does not come from the cache, and has null segments when the source has
// capacity 0.
SplashFlatPath* splashFlatPathCopy(const SplashFlatPath* path) {
  auto* copy = static_cast<SplashFlatPath*>(std::calloc(1, sizeof(SplashFlatPath)));
  if (!copy) return nullptr;
  if (path->capacity > 0) {
    copy->segments = static_cast<SplashFlatSegment*>(std::malloc((size_t)path->capacity * sizeof(SplashFlatSegment)));
    if (!copy->segments) {
      std::free(copy);
      return nullptr;
    }
    std::memcpy(copy->segments, path->segments, (size_t)path->length * sizeof(SplashFlatSegment));
  }
  copy->length = path->length;
  copy->capacity = path->capacity;
  return copy;
}

// Returns 0 for null and 1 otherwise. Up to flatCacheSlots paths per thread with capacity at most
// flatCacheMaxSegments are kept for reuse; others are released.
int splashFlatPathFree(SplashFlatPath* path) {
  if (!path) return 0;
  FlatCache& cache = pg::threadObject(flatCache);
  if (cache.count < flatCacheSlots && path->capacity <= flatCacheMaxSegments) {
    cache.slots[cache.count++] = path;
    return 1;
  }
  std::free(path->segments);
  std::free(path);
  return 1;
}

// Multiplies end points by 4. dxdy and dydx are ratios, so scaling both axes alike leaves them and
// the flags valid.
void splashFlatPathScaleForAA(SplashFlatPath* path) {
  for (int i = 0; i < path->length; ++i) {
    SplashFlatSegment& s = path->segments[i];
    s.x0 *= 4;
    s.y0 *= 4;
    s.x1 *= 4;
    s.y1 *= 4;
  }
}

// Orders segments by their top end point, y first, then x.
int splashFlatSegmentCompare(const SplashFlatSegment* a, const SplashFlatSegment* b) {
  double ax = (a->flags & splashSegFlipped) ? a->x1 : a->x0;
  double ay = (a->flags & splashSegFlipped) ? a->y1 : a->y0;
  double bx = (b->flags & splashSegFlipped) ? b->x1 : b->x0;
  double by = (b->flags & splashSegFlipped) ? b->y1 : b->y0;
  if (ay != by) return ay < by ? -1 : 1;
  if (ax != bx) return ax < bx ? -1 : 1;
  return 0;
}

namespace {
// What a segment sorts by. Moving these small records and the segments once
// costs far less than moving the segments at every step.
struct SortKey {
  double y, x;
  int index;
};

// The same order as splashFlatSegmentCompare; equal keys compare as neither less nor greater,
// which keeps the sort stable.
inline bool keyLess(const SortKey& a, const SortKey& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

// Sorts keys stably by (y, x). A flattened outline is a few monotone runs
// (a circle gives four), so runs that fall are turned round (their keys all
// differ, so no tie changes order) and neighbouring runs merged, the left one
// first on ties, until one run is left.
void sortKeys(SortKey* keys, SortKey* spare, int n) {
  // First pass: each strictly falling run is reversed in place, so the array becomes a series of
  // non-decreasing runs. For example, y values 5, 4, 3, 6, 7 become 3, 4, 5, 6, 7.
  for (int i = 0; i < n;) {
    int j = i + 1;
    if (j < n && keyLess(keys[j], keys[i])) {
      while (j < n && keyLess(keys[j], keys[j - 1])) ++j;
      std::reverse(keys + i, keys + j);
    } else {
      while (j < n && !keyLess(keys[j], keys[j - 1])) ++j;
    }
    i = j;
  }
  SortKey* from = keys;
  SortKey* to = spare;
  for (;;) {
    int runs = 0;
    // Each pass merges adjacent pairs of non-decreasing runs from `from` into `to`, and a trailing
    // unpaired run is copied by merging it with an empty range. A count of 1 means the pass made
    // the whole array one run.
    for (int i = 0; i < n;) {
      int mid = i + 1;
      while (mid < n && !keyLess(from[mid], from[mid - 1])) ++mid;
      int end = mid;
      if (end < n) {
        ++end;
        while (end < n && !keyLess(from[end], from[end - 1])) ++end;
      }
      std::merge(from + i, from + mid, from + mid, from + end, to + i, keyLess);
      ++runs;
      i = end;
    }
    std::swap(from, to);
    if (runs == 1) break;
  }
  // After the last swap, `from` holds the sorted keys; they are copied back when they sit in the
  // spare half.
  if (from != keys) std::memcpy(keys, from, (size_t)n * sizeof(SortKey));
}
}  // namespace

// Uses keys plus an equal spare buffer and a copy of the segments, on the stack for up to 256
// segments and from splashscratch above that. An already sorted path is left untouched; otherwise
// the segments are gathered in key order from the copy.
void splashFlatPathSort(SplashFlatPath* path) {
  const int n = path->length;
  if (n < 2) return;
  constexpr int kStackSegments = 256;
  SortKey keyStack[2 * kStackSegments];
  SplashFlatSegment segStack[kStackSegments];
  SortKey* keys = keyStack;
  SplashFlatSegment* copy = segStack;
  void* heap = nullptr;
  if (n > kStackSegments) {
    // One block holds n segments followed by 2n keys, for example 1000 × (2 × sizeof(SortKey) +
    // sizeof(SplashFlatSegment)) bytes.
    heap = splashscratch::take((size_t)n * (2 * sizeof(SortKey) + sizeof(SplashFlatSegment)));
    if (!heap) {
      // Ties keep an unspecified order here; the scanner reads crossings of
      // equal position in any order alike.
      std::sort(path->segments, path->segments + n, [](const SplashFlatSegment& a, const SplashFlatSegment& b) {
        return splashFlatSegmentCompare(&a, &b) < 0;
      });
      return;
    }
    copy = static_cast<SplashFlatSegment*>(heap);
    keys = reinterpret_cast<SortKey*>(copy + n);
  }
  SplashFlatSegment* seg = path->segments;
  bool sorted = true;
  for (int i = 0; i < n; ++i) {
    const bool flipped = (seg[i].flags & splashSegFlipped) != 0;
    keys[i].y = flipped ? seg[i].y1 : seg[i].y0;
    keys[i].x = flipped ? seg[i].x1 : seg[i].x0;
    keys[i].index = i;
    if (i > 0 && keyLess(keys[i], keys[i - 1])) sorted = false;
  }
  if (!sorted) {
    sortKeys(keys, keys + n, n);
    std::memcpy(copy, seg, (size_t)n * sizeof(SplashFlatSegment));
    for (int i = 0; i < n; ++i) seg[i] = copy[keys[i].index];
  }
  splashscratch::give(heap);
}
