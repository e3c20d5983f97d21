// Outlines in device pixels: straight segments, sorted top to bottom.
#pragma once

#include <vector>

#include "engine/raster/splash/SplashRasterPath.h"

enum : int {
  splashSegHorizontal = 0x40,
  splashSegVertical = 0x80,
  splashSegFlipped = 0x100,
};

struct SplashFlatSegment {
  double x0, y0, x1, y1;
  double dxdy, dydx;
  int flags;
};

struct SplashFlatPath {
  SplashFlatSegment* segments;
  int length;
  int capacity;
  int allocFailed;
};

// A device-space flat path of the user-space path, or null when memory runs
// out. Non-finite points are dropped with the segments that touch them;
// segments are cut at +/- 2^24 device pixels so that no coordinate beyond
// that bound remains while the part inside keeps its exact geometry.
SplashFlatPath* splashFlatPathCreate(const SplashRasterPath* path, const SplashRasterState* state, double flatness,
                                     int closeSubpaths);
// As splashFlatPathCreate; subpathEnds (when not null) receives, for each
// subpath of the path in order, the segment count reached at its end. With
// keepBox (device x0, y0, x1, y1) a subpath whose device points, stroke
// adjustment applied, all lie on one side of the box gives no segments;
// keptBeyond (when not null, with keepBox) is set when a subpath that was
// kept has a finite device point outside the open coordinate bound, whose
// segments were cut and pressed onto it (NaN points may set it too).
SplashFlatPath* splashFlatPathCreateMarked(const SplashRasterPath* path, const SplashRasterState* state,
                                           double flatness, int closeSubpaths, std::vector<int>* subpathEnds,
                                           const double* keepBox, int* keptBeyond = nullptr);
// An empty flat path, or null when memory runs out.
SplashFlatPath* splashFlatPathCreateEmpty();
// The path's points in device space with stroke adjustment applied, into
// pts (path->length of them), as the flat paths above use them; false when
// memory runs out. *inBound tells whether every point is finite and inside
// the coordinate bound.
bool splashFlatPathDevicePoints(const SplashRasterPath* path, const SplashRasterState* state, SplashPathPoint* pts,
                                bool* inBound);
// Where flattening stands between subpaths.
struct SplashFlatCursor {
  double curX = 0, curY = 0, startX = 0, startY = 0;
};
// Appends to flat the segments of the subpath of device points pts (with the
// path's flags, n points) that starts at point i, as splashFlatPathCreateMarked
// makes them, and returns the point after it. *ended is set when the subpath
// ended (it would be marked there); keepBox and farKept as there.
int splashFlatPathAddSubpath(SplashFlatPath* flat, const uint8_t* flags, const SplashPathPoint* pts, int n, int i,
                             bool inBound, double flatness, int closeSubpaths, const double* keepBox,
                             SplashFlatCursor* cursor, int* ended, int* farKept);
// With keepBox, curve pieces wholly on one side of the box become chords
// (the box's winding numbers, and so its pixels, do not change).
void splashFlatPathAddCurve(SplashFlatPath* path, double x0, double y0, double x1, double y1, double x2, double y2,
                            double x3, double y3, double flatness, const double* keepBox = nullptr);
void splashFlatPathAddSegment(SplashFlatPath* path, double x0, double y0, double x1, double y1);
SplashFlatPath* splashFlatPathCopy(const SplashFlatPath* path);
int splashFlatPathFree(SplashFlatPath* path);
void splashFlatPathScaleForAA(SplashFlatPath* path);
void splashFlatPathSort(SplashFlatPath* path);
int splashFlatSegmentCompare(const SplashFlatSegment* a, const SplashFlatSegment* b);

// A stroke-adjust hint prepared in device space.
struct SplashFlatHint {
  int vertical;
  double lo, mid, hi;
  double adj0, adjm, adj1;
  int firstPoint, lastPoint;
};
// Applies one hint to one coordinate (x for a vertical hint, y otherwise).
double splashFlatPathSnapPoint(const SplashFlatHint* hint, double v);
// Prepares a hint from its two device-space control segments; 0 when the
// segments are neither both vertical nor both horizontal.
int splashFlatHintPrepare(SplashFlatHint* hint, const SplashPathPoint* c0a, const SplashPathPoint* c0b,
                          const SplashPathPoint* c1a, const SplashPathPoint* c1b);
