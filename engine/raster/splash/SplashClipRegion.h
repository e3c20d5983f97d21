// The current clip: a device rectangle intersected with flattened paths.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashFlatPath.h"
#include "engine/raster/splash/SplashSpanScanner.h"

enum : int { splashClipAllInside = 0, splashClipAllOutside = 1, splashClipPartial = 2 };

struct SplashClipRegion {
  int antialias;
  double xMin, yMin, xMax, yMax;
  int xMinI, yMinI, xMaxI, yMaxI;
  SplashFlatPath** paths;
  uint8_t* eoFlags;
  SplashSpanScanner** scanners;
  // Copies of a region (every saved state) share its paths and scanners:
  // the number of regions holding entry i. A scanner's row caches follow
  // the rows asked, so any holder may use it.
  int** shares;
  int length;
  int capacity;
};

// Corners in any order; NaN corners count as 0.
SplashClipRegion* splashClipRegionCreate(double x0, double y0, double x1, double y1, int antialias);
SplashClipRegion* splashClipRegionCopy(const SplashClipRegion* region);
int splashClipRegionFree(SplashClipRegion* region);
int splashClipRegionClipToRect(SplashClipRegion* region, double x0, double y0, double x1, double y1);
// 0, or 9 when memory runs out (the region is then emptied, so that nothing
// is drawn outside the intended clip).
int splashClipRegionClipToPath(SplashClipRegion* region, const SplashRasterPath* path, const SplashRasterState* state,
                               double flatness, int evenOdd);
// The sub-pixel columns left .. right - 1 that the clip rectangle keeps in
// an anti-aliasing buffer of the given width.
void splashClipRegionAABounds(const SplashClipRegion* region, int bufWidth, int* left, int* right);
void splashClipRegionMaskAALine(SplashClipRegion* region, SplashRasterBitmap* aaBuf, int* x0, int* x1, int y);
int splashClipRegionTestPoint(SplashClipRegion* region, int x, int y);
int splashClipRegionTestRect(const SplashClipRegion* region, int x0, int y0, int x1, int y1);
int splashClipRegionTestSpan(SplashClipRegion* region, int x0, int x1, int y);
