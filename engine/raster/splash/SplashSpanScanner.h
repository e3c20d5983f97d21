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
  // Sub-rows subFrom .. subTo are those the segment reaches (yUpper < y + 1,
  // yLower >= y); hLo, hHi are the floors of xLo, xHi.
  int subFrom, subTo;
  int hLo, hHi;
};

// A crossing and the segment it belongs to, sorted together.
struct SplashSortEntry {
  SplashScanIntersection cross;
  int edge;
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
  // Segments reaching the four sub-rows of the device row last asked of
  // splashSpanScannerAARowSpans (sub-row bandY onward; INT_MIN for none),
  // and the first sorted segment not yet taken in.
  int* band;
  int bandLength;
  int bandNext;
  int bandY;
  SplashSortEntry* sortBuf;  // scratch for sorting crossings with their segments
  int sortCapacity;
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

// Anti-aliased spans straight from an unsorted flat path (sub-pixel units,
// in outline order): consecutive segments that join and keep one vertical
// direction form a chain, and each chain's crossings of every sub-row of
// the rows that can be drawn are merged once, before any row is asked. A
// chain's pieces in one sub-row overlap or abut, so their union is one
// crossing, and every sub-pixel outside it has all of them on one side:
// the spans are those of splashSpanScannerAARowSpans over the sorted path.
struct SplashScanChain {
  int top, bottom;  // sub-rows top .. bottom
  int slot;         // sub-row top's crossing in the scanner's slot arrays
  int first, end;   // segments first .. end - 1
  int rising;       // segments in order of falling y
};

struct SplashChainScanner {
  int evenOdd;
  int xMin, yMin, xMax, yMax;  // as splashSpanScannerBBox gives them
  SplashScanChain* chains;     // by top
  int chainCount;
  int32_t* slotLo;  // crossing sub-pixels lo .. hi and winding count
  int32_t* slotHi;
  int32_t* slotCount;
  int* active;     // chains reaching the last row asked, in x order
  int32_t* keys;   // their x, for that order
  int activeLength;
  int nextChain;
  int activeY;
  // Rows up to sub-row steadyTo keep two or four active chains, each
  // through all four sub-rows; chain k's slot for sub-row y is
  // steadyBase[k] + y.
  int steadyTo;
  int steadyBase[4];
  struct SplashLaneCrossings* lanes;  // the active chains' crossings of one row
  SplashScanIntersection* cross;      // one row's crossings, by sub-row
  int* rowSpans;                      // as in SplashSpanScanner
  int rowSpansCapacity;
  int rowSpanStart[5];
  int* spareSpans;  // a second buffer of rowSpansCapacity pairs
  int32_t* segSub;  // while building: each segment's first and last sub-row
};

// A chain scanner for device rows rowFrom .. rowTo of a path in sub-pixel
// units, not sorted. Null when memory runs out, when the rows need more
// room than a fill should take, when the chains average fewer than
// minChainLength segments (short chains, as of stroke outlines cut into
// pieces, save little over taking the segments one by one), or when some
// chain's pieces in a sub-row do not meet. Then the sorted path and
// splashSpanScannerAARowSpans give the spans.
SplashChainScanner* splashChainScannerCreate(const SplashFlatPath* path, int evenOdd, int rowFrom, int rowTo,
                                             int minChainLength);
void splashChainScannerFree(SplashChainScanner* s);
void splashChainScannerBBoxAA(const SplashChainScanner* s, int* xMin, int* yMin, int* xMax, int* yMax);
// Whether chain scanners made on this thread may use the SSE4.1 steps
// where the processor has them (tests compare both).
void splashSpanScannerAllowSse41(int allow);
// As splashSpanScannerAARowSpans, for a row in rowFrom .. rowTo.
int splashChainScannerAARowSpans(SplashChainScanner* s, int y, int width, int left, int right);
// The same into spans (rowSpansCapacity pairs) and start (five entries),
// so that the next row can be worked out while this one is drawn.
int splashChainScannerRowSpansInto(SplashChainScanner* s, int y, int width, int left, int right, int* spans,
                                   int* start);

// A path of a few segments (a triangle, a small mesh piece) filled without
// anti-aliasing: its box and the spans of each row, the same as a span
// scanner's over the sorted path with the same rule, without a scanner's
// arrays or the sort (a mesh fills tens of thousands of pieces a few pixels
// each).
constexpr int splashFewEdgesMax = 8;
struct SplashFewEdges {
  int n;
  int evenOdd;
  int xMin, yMin, xMax, yMax;
  SplashScanEdge edges[splashFewEdgesMax];
};
// 1, or 0 for an empty path or one of more than splashFewEdgesMax segments.
int splashFewEdgesInit(SplashFewEdges* f, const SplashFlatPath* path, int evenOdd);
// Row y's spans as splashSpanScannerNextSpan gives them in turn: pairs
// x0, x1 into spans (room for splashFewEdgesMax pairs); their count.
int splashFewEdgesRowSpans(const SplashFewEdges* f, int y, int* spans);

// Sets (or clears) bits a .. b - 1 of one row of a 1-bit buffer.
void splashAABufferSetBits(uint8_t* row, int a, int b);
void splashAABufferClearBits(uint8_t* row, int a, int b);
