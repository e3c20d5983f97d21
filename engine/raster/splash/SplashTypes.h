// Shared definitions of the rasteriser core: result codes, size limits and
// the guarded conversions from device coordinates to pixel indices.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Result codes of the rasteriser core; 0 is success. Code 5 is unused.
enum : int {
  splashOk = 0,
  splashErrNoCurPt = 1,
  splashErrEmptyPath = 2,
  splashErrBogusPath = 3,
  splashErrNoSave = 4,
  splashErrNoGlyph = 6,
  splashErrModeMismatch = 7,
  splashErrSingularMatrix = 8,
  // A record, buffer or array could not be allocated or would exceed a limit.
  splashErrNoMemory = 9,
};

// Device coordinates are clamped into +/- this bound before they become
// integers, so that no huge or infinite value reaches an int conversion.
constexpr double splashCoordLimit = 16777216.0;  // 2^24

// Bitmaps: each side at most 2^24 pixels (below the coordinate bound, so a
// clamped edge never lands inside a bitmap), and a budget for the whole block.
constexpr int64_t splashMaxBitmapSide = int64_t(1) << 24;
constexpr int64_t splashMaxBitmapBytes = int64_t(1) << 30;
constexpr int64_t splashMaxBitmapPixels = int64_t(1) << 28;

// Growable arrays of paths, flat paths and scanners stop growing here.
constexpr int splashMaxPathPoints = 1 << 24;
constexpr int splashMaxFlatSegments = 1 << 22;

// floor(v) as an int, with NaN taken as 0 and the result clamped to the
// coordinate bound. Used wherever a double from a path, matrix or clip
// becomes a pixel index.
inline int splashFloorToInt(double v) {
  if (!(v == v)) return 0;
  if (v < -splashCoordLimit) v = -splashCoordLimit;
  if (v > splashCoordLimit) v = splashCoordLimit;
  return (int)std::floor(v);
}

// The fast quotient by 255 of an 8-bit product.
inline int splashDiv255(int x) { return (x + (x >> 8) + 128) >> 8; }
