/*
 * Builds and edits point paths for the rasterizer. Each subpath is a run of points whose flag
 * bytes mark first, last, curve-control and closed points, and curSubpath holds the index where
 * the open subpath starts; it equals length when no subpath is open. Points and flags grow
 * together, and a failed growth sets allocFailed instead of aborting, so callers can keep
 * appending and check once at the end. Freed paths go to a small per-thread cache and are handed
 * back by create with their arrays kept. Flattening walks a path's flags and rebuilds it as moves
 * and lines, subdividing curves with the state's matrix.
 */
#include "engine/raster/splash/SplashRasterPath.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/base/ThreadExit.h"
#include "engine/raster/splash/SplashCurve.h"
#include "engine/raster/splash/SplashRasterState.h"

namespace {
// Paths live for one fill, stroke or clip and are made and freed many times
// a page: a few freed ones are kept per thread with their arrays, so that a
// stroke's temporary paths neither allocate nor touch fresh pages.
constexpr int pathCacheSlots = 4;
// A path whose point or hint capacity is above 65536 is freed rather than cached, so one huge path
// is not kept alive per thread.
constexpr int pathCacheMaxPoints = 1 << 16;

void freePathNow(SplashRasterPath* path) {
  std::free(path->points);
  std::free(path->flags);
  std::free(path->hints);
  std::free(path);
}

struct PathCache {
  SplashRasterPath* slots[pathCacheSlots] = {};
  int count = 0;
  // Frees only the cached paths; paths still in use belong to their callers.
  ~PathCache() {
    for (int i = 0; i < count; ++i) freePathNow(slots[i]);
  }
};
thread_local PathCache* pathCache = nullptr;
}  // namespace

// A reused path keeps its arrays and capacities, and only its lengths and failure flag are reset.
// A new path from calloc has zero capacities and null arrays, which Grow treats as empty. Returns
// null if calloc fails.
SplashRasterPath* splashRasterPathCreate() {
  PathCache& cache = pg::threadObject(pathCache);
  if (cache.count > 0) {
    SplashRasterPath* path = cache.slots[--cache.count];
    path->length = 0;
    path->curSubpath = 0;
    path->hintsLength = 0;
    path->allocFailed = 0;
    return path;
  }
  return static_cast<SplashRasterPath*>(std::calloc(1, sizeof(SplashRasterPath)));
}

// Returns 0 only for null and 1 otherwise. At most four paths are cached; any path beyond that, or
// one that is too large, is freed at once.
int splashRasterPathFree(SplashRasterPath* path) {
  if (!path) return 0;
  PathCache& cache = pg::threadObject(pathCache);
  if (cache.count < pathCacheSlots && path->capacity <= pathCacheMaxPoints &&
      path->hintsCapacity <= pathCacheMaxPoints) {
    cache.slots[cache.count++] = path;
    return 1;
  }
  freePathNow(path);
  return 1;
}

// Ensures room for n more points by doubling from 32: with capacity 0 and n 40, cap goes 32 then
// 64.
int splashRasterPathGrow(SplashRasterPath* path, int n) {
  // The 64-bit sum stops a length near the int limit from wrapping past the limit check.
  if (n < 0 || (int64_t)path->length + n > splashMaxPathPoints) {
    path->allocFailed = 1;
    return splashErrNoMemory;
  }
  int need = path->length + n;
  if (need <= path->capacity) return splashOk;
  int cap = path->capacity ? path->capacity : 32;
  while (cap < need) cap *= 2;
  auto* pts = static_cast<SplashPathPoint*>(std::realloc(path->points, (size_t)cap * sizeof(SplashPathPoint)));
  if (!pts) {
    path->allocFailed = 1;
    return splashErrNoMemory;
  }
  path->points = pts;
  // If this realloc fails, points already holds cap entries while capacity still records the old
  // size, so both arrays stay at least capacity long.
  auto* fl = static_cast<uint8_t*>(std::realloc(path->flags, (size_t)cap));
  if (!fl) {
    path->allocFailed = 1;
    return splashErrNoMemory;
  }
  path->flags = fl;
  path->capacity = cap;
  return splashOk;
}

// True for an empty path and right after a close.
static bool noCurrentPoint(const SplashRasterPath* p) { return p->curSubpath == p->length; }

int splashRasterPathMoveTo(SplashRasterPath* path, double x, double y) {
  // A moveto that follows a subpath holding only its own moveto point is rejected.
  if (path->length == path->curSubpath + 1) return splashErrBogusPath;
  if (splashRasterPathGrow(path, 1)) return splashErrNoMemory;
  path->points[path->length] = {x, y};
  // A lone point is both the first and the last point of its subpath.
  path->flags[path->length] = splashPathFirst | splashPathLast;
  path->curSubpath = path->length++;
  return splashOk;
}

int splashRasterPathLineTo(SplashRasterPath* path, double x, double y) {
  if (noCurrentPoint(path)) return splashErrNoCurPt;
  if (splashRasterPathGrow(path, 1)) return splashErrNoMemory;
  // Only the new end point of the subpath carries the Last flag.
  path->flags[path->length - 1] &= ~splashPathLast;
  path->points[path->length] = {x, y};
  path->flags[path->length] = splashPathLast;
  ++path->length;
  return splashOk;
}

int splashRasterPathCurveTo(SplashRasterPath* path, double x1, double y1, double x2, double y2, double x3,
                            double y3) {
  if (noCurrentPoint(path)) return splashErrNoCurPt;
  if (splashRasterPathGrow(path, 3)) return splashErrNoMemory;
  path->flags[path->length - 1] &= ~splashPathLast;
  path->points[path->length] = {x1, y1};
  path->flags[path->length++] = splashPathCurve;
  path->points[path->length] = {x2, y2};
  path->flags[path->length++] = splashPathCurve;
  path->points[path->length] = {x3, y3};
  path->flags[path->length++] = splashPathLast;
  return splashOk;
}

int splashRasterPathClose(SplashRasterPath* path) {
  if (noCurrentPoint(path)) return splashErrNoCurPt;
  const SplashPathPoint first = path->points[path->curSubpath];
  const SplashPathPoint last = path->points[path->length - 1];
  // Example: move (0,0), line (10,0) gets a line back to (0,0), giving three points. A
  // single-point subpath also gets a line. After closing, curSubpath equals length, so a lineto
  // needs a new moveto first.
  if (path->curSubpath == path->length - 1 || first.x != last.x || first.y != last.y) {
    int code = splashRasterPathLineTo(path, first.x, first.y);
    if (code) return code;
  }
  path->flags[path->curSubpath] |= splashPathClosed;
  path->flags[path->length - 1] |= splashPathClosed;
  path->curSubpath = path->length;
  return splashOk;
}

int splashRasterPathAppend(SplashRasterPath* path, const SplashRasterPath* other) {
  if (other->allocFailed) path->allocFailed = 1;
  if (splashRasterPathGrow(path, other->length)) return splashErrNoMemory;
  // This uses the old length as the offset. If other has no open subpath, the result equals the
  // new length, so the combined path has none either.
  path->curSubpath = other->curSubpath + path->length;
  if (other->length > 0) {
    std::memcpy(path->points + path->length, other->points, (size_t)other->length * sizeof(SplashPathPoint));
    std::memcpy(path->flags + path->length, other->flags, (size_t)other->length);
  }
  path->length += other->length;
  return splashOk;
}

void splashRasterPathOffset(SplashRasterPath* path, double dx, double dy) {
  for (int i = 0; i < path->length; ++i) {
    path->points[i].x += dx;
    path->points[i].y += dy;
  }
}

int splashRasterPathCurrentPoint(const SplashRasterPath* path, double* x, double* y) {
  // Leaves x and y unchanged when there is no current point.
  if (noCurrentPoint(path)) return 0;
  *x = path->points[path->length - 1].x;
  *y = path->points[path->length - 1].y;
  return 1;
}

int splashRasterPathAddHint(SplashRasterPath* path, int ctrl0, int ctrl1, int firstPoint, int lastPoint) {
  if (path->hintsLength == path->hintsCapacity) {
    if (path->hintsCapacity >= splashMaxPathPoints) {
      path->allocFailed = 1;
      return splashErrNoMemory;
    }
    // Hint capacity doubles from 8.
    int cap = path->hintsCapacity ? path->hintsCapacity * 2 : 8;
    auto* h = static_cast<SplashStrokeHint*>(std::realloc(path->hints, (size_t)cap * sizeof(SplashStrokeHint)));
    if (!h) {
      path->allocFailed = 1;
      return splashErrNoMemory;
    }
    path->hints = h;
    path->hintsCapacity = cap;
  }
  path->hints[path->hintsLength++] = {ctrl0, ctrl1, firstPoint, lastPoint};
  return splashOk;
}

void splashRasterTransform(const SplashRasterState* state, double* xo, double* yo, double x, double y) {
  // The matrix is read as [a b c d e f], with e and f as the translation.
  const double* m = state->matrix;
  *xo = m[0] * x + m[2] * y + m[4];
  *yo = m[1] * x + m[3] * y + m[5];
}

void splashRasterFlattenCurve(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                              double y3, const SplashRasterState* state, double flatness2,
                              SplashRasterPath* out) {
  splashCurveSubdivide(x0, y0, x1, y1, x2, y2, x3, y3, flatness2, state->matrix,
                       [out](double, double, double x, double y) { splashRasterPathLineTo(out, x, y); });
}

SplashRasterPath* splashRasterFlattenPath(const SplashRasterState* state, double flatness,
                                          const SplashRasterPath* path) {
  SplashRasterPath* out = splashRasterPathCreate();
  if (!out) return nullptr;
  double flatness2 = flatness * flatness;
  int i = 0;
  while (i < path->length) {
    uint8_t f = path->flags[i];
    if (f & splashPathFirst) {
      splashRasterPathMoveTo(out, path->points[i].x, path->points[i].y);
      ++i;
      continue;
    }
    // A Curve flag starts a group of two control points and an end point, and the previous point
    // is the curve's start. i += 2 moves to the end point, so the Closed check reads that point's
    // flag.
    if ((f & splashPathCurve) && i + 2 < path->length) {
      const SplashPathPoint* p = path->points;
      splashRasterFlattenCurve(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x,
                               p[i + 2].y, state, flatness2, out);
      i += 2;
    } else {
      splashRasterPathLineTo(out, path->points[i].x, path->points[i].y);
    }
    if (path->flags[i] & splashPathClosed) splashRasterPathClose(out);
    ++i;
  }
  // Growth errors inside the loop are not checked one by one; they surface here through
  // allocFailed, and the partial result is freed.
  if (path->allocFailed || out->allocFailed) {
    splashRasterPathFree(out);
    return nullptr;
  }
  return out;
}
