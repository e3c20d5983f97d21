// Outlines in user space: moves, lines and cubic Bezier curves.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashTypes.h"

struct SplashRasterState;

enum : uint8_t {
  splashPathFirst = 0x01,
  splashPathLast = 0x02,
  splashPathClosed = 0x10,
  splashPathCurve = 0x20,
};

struct SplashPathPoint {
  double x, y;
};

// Control segments ctrl0 -> ctrl0 + 1 and ctrl1 -> ctrl1 + 1; the points
// firstPoint .. lastPoint may be moved by the hint.
struct SplashStrokeHint {
  int ctrl0, ctrl1;
  int firstPoint, lastPoint;
};

struct SplashRasterPath {
  SplashPathPoint* points;
  uint8_t* flags;
  int length;
  int capacity;
  int curSubpath;  // == length when there is no current point
  SplashStrokeHint* hints;
  int hintsLength;
  int hintsCapacity;
  // Set when growing an array failed; the path is then incomplete and the
  // operations that consume it report splashErrNoMemory.
  int allocFailed;
};

SplashRasterPath* splashRasterPathCreate();
int splashRasterPathFree(SplashRasterPath* path);
// 0; 3 when the current subpath is a lone move-to; 9 when the path cannot grow.
int splashRasterPathMoveTo(SplashRasterPath* path, double x, double y);
// 0; 1 without a current point; 9 when the path cannot grow.
int splashRasterPathLineTo(SplashRasterPath* path, double x, double y);
int splashRasterPathCurveTo(SplashRasterPath* path, double x1, double y1, double x2, double y2, double x3,
                            double y3);
int splashRasterPathClose(SplashRasterPath* path);
// 0, or 9 when the path cannot grow (then nothing is appended).
int splashRasterPathAppend(SplashRasterPath* path, const SplashRasterPath* other);
void splashRasterPathOffset(SplashRasterPath* path, double dx, double dy);
int splashRasterPathCurrentPoint(const SplashRasterPath* path, double* x, double* y);
int splashRasterPathAddHint(SplashRasterPath* path, int ctrl0, int ctrl1, int firstPoint, int lastPoint);
// 0, or 9 when room for n more points cannot be made.
int splashRasterPathGrow(SplashRasterPath* path, int n);

void splashRasterTransform(const SplashRasterState* state, double* xo, double* yo, double x, double y);

// A new user-space path with every curve replaced by lines, or null when
// memory runs out.
SplashRasterPath* splashRasterFlattenPath(const SplashRasterState* state, double flatness,
                                          const SplashRasterPath* path);
// Appends line-to points for the curve from (x0, y0); flatness2 is squared.
void splashRasterFlattenCurve(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                              double y3, const SplashRasterState* state, double flatness2,
                              SplashRasterPath* out);
