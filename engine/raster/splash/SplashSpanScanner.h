// Row-by-row inside tests and spans over a sorted flat path.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashFlatPath.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

struct SplashScanIntersection {
  int x0, x1;
  int count;
};

// A segment prepared for row crossings (built once per scanner).
struct SplashScanEdge {
  double x0, y0, dxdy;
  double xLo, xHi;          // the segment's x range
  double yUpper, yLower;
  int horizontal;
  // Rows rowFrom .. rowTo - 1 (those with yUpper <= y < yLower) get the
  // winding contribution count; horizontal edges none.
  int rowFrom, rowTo;
  int count;
};

struct SplashSpanScanner {
  const SplashFlatPath* path;
  int evenOdd;
  int xMin, yMin, xMax, yMax;
  SplashScanIntersection* inter;
  int interLength;
  int interCapacity;
  int interCount;
  int interNext;
  int interY;
  int interIdx;
  int allocFailed;
  // Segments reaching the row last computed (activeY; INT_MIN for none),
  // and the first sorted segment not yet taken in.
  int* active;
  int activeLength;
  int activeCapacity;
  int activeNext;
  int activeY;
  SplashScanEdge* edges;  // one per segment, or null until first needed
  // Sub-pixel spans of the four sub-rows of the last anti-aliased row asked
  // with splashSpanScannerAARowSpans: pairs a, b (sub-pixels a .. b - 1),
  // sub-row i holding pairs rowSpanStart[i] .. rowSpanStart[i + 1] - 1.
  int* rowSpans;
  int rowSpansCapacity;
  int rowSpanStart[5];
};

// A scanner over an already sorted path, or null when memory runs out.
SplashSpanScanner* splashSpanScannerCreate(const SplashFlatPath* path, int evenOdd);
int splashSpanScannerFree(SplashSpanScanner* scanner);
void splashSpanScannerBBox(const SplashSpanScanner* s, int* xMin, int* yMin, int* xMax, int* yMax);
void splashSpanScannerBBoxAA(const SplashSpanScanner* s, int* xMin, int* yMin, int* xMax, int* yMax);
void splashSpanScannerComputeRow(SplashSpanScanner* s, int y);
int splashSpanScannerTestPoint(SplashSpanScanner* s, int x, int y);
int splashSpanScannerTestSpan(SplashSpanScanner* s, int x0, int x1, int y);
int splashSpanScannerNextSpan(SplashSpanScanner* s, int y, int* x0, int* x1);
void splashSpanScannerRenderAARow(SplashSpanScanner* s, SplashRasterBitmap* aaBuf, int* x0, int* x1, int y);
// The sub-pixels that splashSpanScannerRenderAARow would set for device row
// y in a buffer of the given width, further limited to left .. right - 1,
// as spans into the scanner's rowSpans (ascending and disjoint per sub-row).
// 1, or 0 when memory runs out.
int splashSpanScannerAARowSpans(SplashSpanScanner* s, int y, int width, int left, int right);
void splashSpanScannerClipAARows(SplashSpanScanner* s, SplashRasterBitmap* aaBuf, int x0, int x1, int y);

// Sets (or clears) bits a .. b - 1 of one row of a 1-bit buffer.
void splashAABufferSetBits(uint8_t* row, int a, int b);
void splashAABufferClearBits(uint8_t* row, int a, int b);
