// Drawing a row from runs of pixels of known anti-aliasing coverage.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashPipe.h"

// Pixels x .. x + n - 1 of a row, each covered by t (1..16) of its sixteen
// sub-pixels.
struct SplashCoverageRun {
  int32_t x, n, t;
};

// Draws row y from n runs, ascending and disjoint, inside the bitmap and
// wanting no clip test: the same bytes as splashRasterDrawAALine over a
// buffer whose pixels hold those coverages (pixels of no coverage are left
// alone). The pipe's position afterwards is unspecified.
void splashRasterDrawCoverageRuns(SplashRasterContext* ctx, SplashPipe* pipe, int y, const SplashCoverageRun* runs,
                                  int n);
