// Paths, flattening, flat paths, stroke-adjust hints and the span scanner,
// with a brute-force reference for the scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/raster/splash/SplashFlatPath.h"
#include "engine/raster/splash/SplashSpanScanner.h"
#include "tests/raster/RasterTestUtil.h"

namespace {
struct FlatDeleter {
  void operator()(SplashFlatPath* p) const { splashFlatPathFree(p); }
};
struct ScannerDeleter {
  void operator()(SplashSpanScanner* s) const { splashSpanScannerFree(s); }
};
using FlatPtr = std::unique_ptr<SplashFlatPath, FlatDeleter>;
using ScannerPtr = std::unique_ptr<SplashSpanScanner, ScannerDeleter>;
struct ChainDeleter {
  void operator()(SplashChainScanner* s) const { splashChainScannerFree(s); }
};
using ChainPtr = std::unique_ptr<SplashChainScanner, ChainDeleter>;

struct ScanStateHolder {
  SplashRasterState* s;
  ScanStateHolder() : s(splashRasterStateCreate(100, 100, 0, nullptr, nullptr)) {}
  ~ScanStateHolder() { splashRasterStateFree(s); }
};

FlatPtr flatten(const SplashRasterPath* p, const SplashRasterState* s, int close = 1) {
  return FlatPtr(splashFlatPathCreate(p, s, 1, close));
}

// Brute force over every segment (no sorting, no row cache, no span
// merging): a pixel is filled when a segment touches it on its row, or when
// the winding count of the crossings wholly left of it is inside.
bool referenceInside(const SplashFlatPath* f, int x, int y, bool evenOdd) {
  const double yd = y, yd1 = y + 1.0;
  int winding = 0;
  for (int i = 0; i < f->length; ++i) {
    const SplashFlatSegment& s = f->segments[i];
    const double upper = std::min(s.y0, s.y1), lower = std::max(s.y0, s.y1);
    if (lower < yd || upper >= yd1) continue;
    const double lo = std::min(s.x0, s.x1), hi = std::max(s.x0, s.x1);
    double xa = lo, xb = hi;
    if (s.y0 != s.y1 && s.x0 != s.x1) {
      xa = std::min(std::max(s.x0 + (yd - s.y0) * s.dxdy, lo), hi);
      xb = std::min(std::max(s.x0 + (yd1 - s.y0) * s.dxdy, lo), hi);
    }
    const int ix0 = (int)std::floor(std::min(xa, xb)), ix1 = (int)std::floor(std::max(xa, xb));
    if (ix0 <= x && x <= ix1) return true;
    if (ix1 < x && s.y0 != s.y1 && yd >= upper && yd < lower) winding += evenOdd ? 1 : (s.y0 > s.y1 ? 1 : -1);
  }
  return evenOdd ? (winding & 1) != 0 : winding != 0;
}

uint32_t lcg(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return (s >> 8) & 0xFFFF;
}
}  // namespace

TEST(RasterPath, MoveLineCloseCodes) {
  PathPtr p = makePath();
  EXPECT_EQ(splashRasterPathLineTo(p.get(), 1, 1), splashErrNoCurPt);
  EXPECT_EQ(splashRasterPathClose(p.get()), splashErrNoCurPt);
  EXPECT_EQ(splashRasterPathMoveTo(p.get(), 0, 0), splashOk);
  EXPECT_EQ(splashRasterPathMoveTo(p.get(), 1, 0), splashErrBogusPath);
  EXPECT_EQ(splashRasterPathLineTo(p.get(), 1, 1), splashOk);
  EXPECT_EQ(splashRasterPathMoveTo(p.get(), 5, 5), splashOk);
  EXPECT_EQ(splashRasterPathCurveTo(p.get(), 6, 5, 7, 6, 7, 7), splashOk);
  EXPECT_EQ(splashRasterPathClose(p.get()), splashOk);
  EXPECT_EQ(splashRasterPathLineTo(p.get(), 9, 9), splashErrNoCurPt) << "no current point after a close";
  const uint8_t expected[] = {0x01, 0x02, 0x11, 0x20, 0x20, 0x00, 0x12};
  ASSERT_EQ(p->length, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p->flags[i], expected[i]) << i;
}

TEST(RasterPath, CloseAddsPointOnlyWhenOpen) {
  PathPtr open = makePath();
  splashRasterPathMoveTo(open.get(), 0, 0);
  splashRasterPathLineTo(open.get(), 4, 0);
  splashRasterPathLineTo(open.get(), 0, 4);
  splashRasterPathClose(open.get());
  EXPECT_EQ(open->length, 4);
  EXPECT_EQ(open->flags[0] & 0x10, 0x10);
  EXPECT_EQ(open->flags[3] & 0x10, 0x10);

  PathPtr shut = makePath();
  splashRasterPathMoveTo(shut.get(), 0, 0);
  splashRasterPathLineTo(shut.get(), 4, 0);
  splashRasterPathLineTo(shut.get(), 0, 0);
  splashRasterPathClose(shut.get());
  EXPECT_EQ(shut->length, 3);
  EXPECT_EQ(shut->flags[2] & 0x10, 0x10);
}

TEST(RasterPath, AppendOffsetGrowAndCurrentPoint) {
  PathPtr a = rectPath(0, 0, 1, 1);
  PathPtr b = makePath();
  splashRasterPathMoveTo(b.get(), 3, 3);
  splashRasterPathLineTo(b.get(), 4, 3);
  EXPECT_EQ(splashRasterPathAppend(a.get(), b.get()), splashOk);
  EXPECT_EQ(a->length, 7);
  EXPECT_EQ(a->curSubpath, 5);
  splashRasterPathOffset(a.get(), 10, 20);
  double x, y;
  ASSERT_EQ(splashRasterPathCurrentPoint(a.get(), &x, &y), 1);
  EXPECT_EQ(x, 14);
  EXPECT_EQ(y, 23);
  for (int i = 0; i < 40; ++i) splashRasterPathLineTo(a.get(), i, i);
  EXPECT_EQ(a->capacity, 64);
}

TEST(FlatPath, SegmentFlags) {
  FlatPtr f(static_cast<SplashFlatPath*>(calloc(1, sizeof(SplashFlatPath))));
  splashFlatPathAddSegment(f.get(), 0, 5, 10, 5);
  splashFlatPathAddSegment(f.get(), 3, 3, 3, 3);
  splashFlatPathAddSegment(f.get(), 0, 10, 5, 0);
  splashFlatPathAddSegment(f.get(), 2, 0, 2, 9);
  ASSERT_EQ(f->length, 4);
  EXPECT_EQ(f->segments[0].flags, 0x40);
  EXPECT_EQ(f->segments[1].flags, 0x40 | 0x80);
  EXPECT_EQ(f->segments[2].flags, 0x100);
  EXPECT_EQ(f->segments[2].dxdy, -0.5);
  EXPECT_EQ(f->segments[2].dydx, -2);
  EXPECT_EQ(f->segments[3].flags, 0x80);
}

TEST(FlatPath, CurveSubdivisionMeasuresFromChordMidpoint) {
  ScanStateHolder st;
  struct Case {
    double x1, y1, x2, y2;
    int segments;
  } cases[] = {
      {15, 0, 15, 0, 1},  // both control points at the chord midpoint
      {10, 0, 20, 0, 8},  // straight, but the controls are 5 from the midpoint: halved three times
  };
  for (const Case& c : cases) {
    PathPtr p = makePath();
    splashRasterPathMoveTo(p.get(), 0, 0);
    splashRasterPathCurveTo(p.get(), c.x1, c.y1, c.x2, c.y2, 30, 0);
    FlatPtr f = flatten(p.get(), st.s, 0);
    EXPECT_EQ(f->length, c.segments) << c.x1;
  }
  // NaN or huge control points are bounded by the 1024-piece table.
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), 0, 0);
  splashRasterPathCurveTo(p.get(), 1e300, -1e300, 1e308, 1e308, 30, 0);
  FlatPtr f = flatten(p.get(), st.s, 0);
  EXPECT_LE(f->length, 1024 * 3);
  for (int i = 0; i < f->length; ++i) {
    EXPECT_LE(std::fabs(f->segments[i].x0), splashCoordLimit);
    EXPECT_LE(std::fabs(f->segments[i].y1), splashCoordLimit);
  }
}

TEST(FlatPath, UserSpaceFlatteningKeepsClosedSubpaths) {
  ScanStateHolder st;
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), 0, 0);
  splashRasterPathCurveTo(p.get(), 0, 50, 50, 50, 50, 0);
  splashRasterPathClose(p.get());
  PathPtr f(splashRasterFlattenPath(st.s, 1, p.get()));
  ASSERT_TRUE(f);
  EXPECT_GT(f->length, 4);
  for (int i = 0; i < f->length; ++i) EXPECT_EQ(f->flags[i] & 0x20, 0) << "no curve points remain";
  EXPECT_EQ(f->flags[0] & 0x10, 0x10);
  EXPECT_EQ(f->flags[f->length - 1] & 0x10, 0x10);
}

TEST(FlatPath, HugeAndNaNCoordinatesAreCutOrDropped) {
  ScanStateHolder st;
  // A triangle with one vertex far away: the part inside the bound keeps its
  // slope, so row 10 of a fill is unchanged by the far vertex's distance.
  PathPtr near = makePath();
  splashRasterPathMoveTo(near.get(), 0, 0);
  splashRasterPathLineTo(near.get(), 1e7, 1e7 * 0.5);
  splashRasterPathLineTo(near.get(), 0, 50);
  splashRasterPathClose(near.get());
  PathPtr far = makePath();
  splashRasterPathMoveTo(far.get(), 0, 0);
  splashRasterPathLineTo(far.get(), 1e12, 1e12 * 0.5);
  splashRasterPathLineTo(far.get(), 0, 50);
  splashRasterPathClose(far.get());
  FlatPtr fn = flatten(near.get(), st.s), ff = flatten(far.get(), st.s);
  splashFlatPathSort(fn.get());
  splashFlatPathSort(ff.get());
  ScannerPtr sn(splashSpanScannerCreate(fn.get(), 0)), sf(splashSpanScannerCreate(ff.get(), 0));
  int a0, a1, b0, b1;
  ASSERT_TRUE(splashSpanScannerNextSpan(sn.get(), 10, &a0, &a1));
  ASSERT_TRUE(splashSpanScannerNextSpan(sf.get(), 10, &b0, &b1));
  EXPECT_EQ(a0, b0);
  EXPECT_EQ(a1, 22) << "the near edge crosses x = 20 .. 22 on row 10";
  EXPECT_GE(b1, 20);
  int xMin, yMin, xMax, yMax;
  splashSpanScannerBBox(sf.get(), &xMin, &yMin, &xMax, &yMax);
  EXPECT_LE(xMax, (int)splashCoordLimit);

  PathPtr nan = makePath();
  splashRasterPathMoveTo(nan.get(), 0, 0);
  splashRasterPathLineTo(nan.get(), NAN, 5);
  splashRasterPathLineTo(nan.get(), 10, 10);
  splashRasterPathLineTo(nan.get(), 0, 10);
  splashRasterPathClose(nan.get());
  FlatPtr f = flatten(nan.get(), st.s);
  EXPECT_EQ(f->length, 2) << "both segments touching the NaN point are dropped";
}

TEST(FlatPath, StrokeAdjustHintSnaps) {
  SplashFlatHint h;
  SplashPathPoint a{10.2, 0}, b{10.2, 5}, c{13.9, 5}, d{13.9, 0};
  ASSERT_EQ(splashFlatHintPrepare(&h, &a, &b, &c, &d), 1);
  EXPECT_EQ(splashFlatPathSnapPoint(&h, 10.205), 10);
  EXPECT_NEAR(splashFlatPathSnapPoint(&h, 12.05), 11.995, 1e-12);
  EXPECT_NEAR(splashFlatPathSnapPoint(&h, 13.9), 13.99, 1e-12);
  EXPECT_EQ(splashFlatPathSnapPoint(&h, 11.0), 11.0);
  SplashPathPoint e{0, 0}, f{3, 4};
  EXPECT_EQ(splashFlatHintPrepare(&h, &a, &b, &e, &f), 0);
}

TEST(FlatPath, OneDiagonalHintDropsAllHints) {
  ScanStateHolder st;
  PathPtr p = rectPath(10.2, 0, 13.9, 20);
  // Points 0..4: (10.2,0) (13.9,0) (13.9,20) (10.2,20) (10.2,0).
  splashRasterPathAddHint(p.get(), 3, 1, 0, 4);
  FlatPtr hinted = flatten(p.get(), st.s);
  EXPECT_EQ(hinted->segments[0].x0, 10);
  splashRasterPathAddHint(p.get(), 0, 1, 0, 4);  // (10.2,0)->(13.9,0) with (13.9,0)->(13.9,20): mixed
  FlatPtr dropped = flatten(p.get(), st.s);
  EXPECT_EQ(dropped->segments[0].x0, 10.2);
}

TEST(FlatPath, SortByUpperEnd) {
  FlatPtr f(static_cast<SplashFlatPath*>(calloc(1, sizeof(SplashFlatPath))));
  splashFlatPathAddSegment(f.get(), 5, 9, 6, 2);  // key (6, 2)
  splashFlatPathAddSegment(f.get(), 1, 2, 1, 8);  // key (1, 2)
  splashFlatPathAddSegment(f.get(), 0, 0, 0, 4);  // key (0, 0)
  splashFlatPathSort(f.get());
  EXPECT_EQ(f->segments[0].x0, 0);
  EXPECT_EQ(f->segments[1].x0, 1);
  EXPECT_EQ(f->segments[2].x0, 5);
}

TEST(SpanScanner, EmptyPathAndBBoxAA) {
  FlatPtr f(static_cast<SplashFlatPath*>(calloc(1, sizeof(SplashFlatPath))));
  ScannerPtr s(splashSpanScannerCreate(f.get(), 0));
  int a, b, c, d;
  splashSpanScannerBBox(s.get(), &a, &b, &c, &d);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(splashSpanScannerTestPoint(s.get(), 0, 0), 0);
  EXPECT_EQ(splashSpanScannerNextSpan(s.get(), 0, &a, &b), 0);

  FlatPtr g(static_cast<SplashFlatPath*>(calloc(1, sizeof(SplashFlatPath))));
  splashFlatPathAddSegment(g.get(), -3, -3, 9, 9);
  ScannerPtr t(splashSpanScannerCreate(g.get(), 0));
  splashSpanScannerBBoxAA(t.get(), &a, &b, &c, &d);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(d, 2);
}

TEST(SpanScanner, NestedSquaresUnderBothRules) {
  ScanStateHolder st;
  struct Case {
    bool sameDirection, evenOdd, innerFilled;
  } cases[] = {
      {true, false, true}, {false, false, false}, {true, true, false}, {false, true, false},
  };
  for (const Case& c : cases) {
    PathPtr p = rectPath(10, 10, 50, 50, true);
    PathPtr inner = rectPath(20, 20, 40, 40, c.sameDirection);
    splashRasterPathAppend(p.get(), inner.get());
    FlatPtr f = flatten(p.get(), st.s);
    splashFlatPathSort(f.get());
    ScannerPtr s(splashSpanScannerCreate(f.get(), c.evenOdd));
    EXPECT_EQ(splashSpanScannerTestPoint(s.get(), 30, 30), c.innerFilled ? 1 : 0)
        << "same " << c.sameDirection << " eo " << c.evenOdd;
    EXPECT_EQ(splashSpanScannerTestPoint(s.get(), 15, 30), 1);
    EXPECT_EQ(splashSpanScannerTestPoint(s.get(), 20, 30), 1) << "a pixel an edge touches is inside";
    EXPECT_EQ(splashSpanScannerTestPoint(s.get(), 5, 30), 0);
    EXPECT_EQ(splashSpanScannerTestSpan(s.get(), 12, 18, 30), 1);
    EXPECT_EQ(splashSpanScannerTestSpan(s.get(), 12, 35, 30), c.innerFilled ? 1 : 0);
    // Rows asked out of order restart the segment walk.
    EXPECT_EQ(splashSpanScannerTestPoint(s.get(), 30, 12), 1);
    EXPECT_EQ(splashSpanScannerTestPoint(s.get(), 30, 30), c.innerFilled ? 1 : 0);
  }
}

// The scanner's spans against the brute-force reference, pixel for pixel,
// over random polygons with both rules. A fault in sorting, the segment
// cursor or span merging shows up as a differing pixel.
TEST(SpanScanner, MatchesBruteForceReference) {
  ScanStateHolder st;
  uint32_t seed = 7;
  for (int round = 0; round < 60; ++round) {
    PathPtr p = makePath();
    const int subpaths = 1 + lcg(seed) % 2;
    for (int sp = 0; sp < subpaths; ++sp) {
      // Some rounds with many vertices: dense rows whose crossings reorder a lot.
      const int n = round % 10 == 9 ? 150 : 3 + lcg(seed) % 6;
      for (int k = 0; k < n; ++k) {
        const double x = (lcg(seed) % 4000) / 100.0 - 4, y = (lcg(seed) % 4000) / 100.0 - 4;
        if (k == 0)
          splashRasterPathMoveTo(p.get(), x, y);
        else
          splashRasterPathLineTo(p.get(), x, y);
      }
      splashRasterPathClose(p.get());
    }
    for (int eo = 0; eo < 2; ++eo) {
      FlatPtr f = flatten(p.get(), st.s);
      splashFlatPathSort(f.get());
      ScannerPtr s(splashSpanScannerCreate(f.get(), eo));
      for (int y = -6; y < 40; ++y) {
        std::vector<int> fast(50, 0);
        int a, b;
        while (splashSpanScannerNextSpan(s.get(), y, &a, &b))
          for (int x = std::max(a, -6); x <= std::min(b, 43); ++x) fast[x + 6] = 1;
        for (int x = -6; x < 44; ++x)
          ASSERT_EQ(fast[x + 6], referenceInside(f.get(), x, y, eo) ? 1 : 0)
              << "round " << round << " eo " << eo << " pixel " << x << "," << y;
      }
    }
  }
}

// Paths of a few segments (mesh triangles and pieces) take their spans
// without a scanner: the same box and the same spans, row by row, as the
// scanner over the sorted path, under both rules. Coordinates on a quarter-pixel grid give edges on pixel
// boundaries, horizontal and vertical edges, repeated points and slivers.
TEST(SpanScanner, FewEdgesGiveTheScannersSpans) {
  ScanStateHolder st;
  uint32_t seed = 11;
  for (int round = 0; round < 3000; ++round) {
    PathPtr p = makePath();
    const int n = round < 2000 ? 3 : 1 + (int)(lcg(seed) % 9);
    const double unit = round % 2 ? 0.25 : 0.001;
    const int range = round % 3 ? 40 : 4;
    for (int k = 0; k < n; ++k) {
      const double x = (int)(lcg(seed) % (uint32_t)(range / unit)) * unit - 3;
      const double y = (int)(lcg(seed) % (uint32_t)(range / unit)) * unit - 3;
      if (k == 0)
        splashRasterPathMoveTo(p.get(), x, y);
      else
        splashRasterPathLineTo(p.get(), x, y);
    }
    splashRasterPathClose(p.get());
    FlatPtr f = flatten(p.get(), st.s);
    const int eo = round % 4 == 3;
    SplashFewEdges few;
    if (!splashFewEdgesInit(&few, f.get(), eo)) {
      EXPECT_TRUE(f->length == 0 || f->length > splashFewEdgesMax) << "round " << round;
      continue;
    }
    splashFlatPathSort(f.get());
    ScannerPtr s(splashSpanScannerCreate(f.get(), eo));
    int xMin, yMin, xMax, yMax;
    splashSpanScannerBBox(s.get(), &xMin, &yMin, &xMax, &yMax);
    ASSERT_EQ(std::vector<int>({xMin, yMin, xMax, yMax}), std::vector<int>({few.xMin, few.yMin, few.xMax, few.yMax}))
        << "round " << round;
    for (int y = yMin - 1; y <= yMax + 1; ++y) {
      std::vector<int> scanned, direct;
      int a, b;
      while (splashSpanScannerNextSpan(s.get(), y, &a, &b)) scanned.insert(scanned.end(), {a, b});
      int spans[2 * splashFewEdgesMax];
      direct.assign(spans, spans + 2 * splashFewEdgesRowSpans(&few, y, spans));
      ASSERT_EQ(scanned, direct) << "round " << round << " row " << y;
    }
  }
}

TEST(SpanScanner, RenderAARowSetsCoveredSubpixels) {
  ScanStateHolder st;
  // A device square 1..3 x 0..1 scaled by 4 covers sub-pixels 4..12 of sub-rows 0..3.
  PathPtr p = rectPath(1, 0, 2.75, 1);
  FlatPtr f = flatten(p.get(), st.s);
  splashFlatPathScaleForAA(f.get());
  splashFlatPathSort(f.get());
  ScannerPtr s(splashSpanScannerCreate(f.get(), 0));
  BitmapPtr buf(splashRasterBitmapCreate(16, 4, 1, splashModeMono1, 0, 1));
  int x0, x1;
  splashSpanScannerRenderAARow(s.get(), buf.get(), &x0, &x1, 0);
  EXPECT_EQ(x0, 1);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(splashAABufferCoverage(buf.get(), 0), 0);
  EXPECT_EQ(splashAABufferCoverage(buf.get(), 1), 16);
  EXPECT_EQ(splashAABufferCoverage(buf.get(), 2), 16) << "span ends include the touched sub-pixel 11";
  splashSpanScannerRenderAARow(s.get(), buf.get(), &x0, &x1, 5);
  EXPECT_EQ(x0, 4) << "a row without spans gives an empty column range";
  EXPECT_EQ(x1, 0);
}

// The sort must give exactly the order of a stable sort on the upper end:
// many equal keys, falling runs that meet rising ones, inputs past the
// on-stack size, an already sorted list and a flattened circle.
TEST(FlatPath, SortIsStableOnUpperEnd) {
  struct Case {
    const char* name;
    int n, range, shape;  // shape: 0 scattered, 1 zig-zag runs, 2 sorted, 3 circle
  };
  const Case cases[] = {{"scattered ties", 40, 3, 0}, {"scattered ties, large", 700, 4, 0},
                        {"zig-zag runs", 60, 5, 1},    {"zig-zag runs, large", 900, 7, 1},
                        {"already sorted", 50, 1, 2},  {"circle", 0, 0, 3}};
  uint32_t seed = 12345;
  auto next = [&seed](int m) {
    seed = seed * 1103515245u + 12345u;
    return (int)((seed >> 8) % (uint32_t)m);
  };
  for (const Case& c : cases) {
    FlatPtr f(static_cast<SplashFlatPath*>(calloc(1, sizeof(SplashFlatPath))));
    if (c.shape == 3) {
      const double m = 200, r = 150, k = 0.5522847498 * r;
      splashFlatPathAddCurve(f.get(), m + r, m, m + r, m + k, m + k, m + r, m, m + r, 0.25);
      splashFlatPathAddCurve(f.get(), m, m + r, m - k, m + r, m - r, m + k, m - r, m, 0.25);
      splashFlatPathAddCurve(f.get(), m - r, m, m - r, m - k, m - k, m - r, m, m - r, 0.25);
      splashFlatPathAddCurve(f.get(), m, m - r, m + k, m - r, m + r, m - k, m + r, m, 0.25);
    }
    for (int i = 0; i < c.n; ++i) {
      double x0 = next(c.range), y0, x1 = next(c.range), y1;
      if (c.shape == 0) {
        y0 = next(c.range);
        y1 = next(c.range);
      } else if (c.shape == 1) {
        // Runs of 20 that rise then fall, each step 0 or 1, so runs hold
        // equal keys and meet at shared ones.
        const int run = i / 20, step = (i % 20) / 2;
        y0 = (run % 2) ? 10 - step : step;
        y1 = y0 + (next(2) ? 1 : -1);
      } else {
        x0 = 0;
        y0 = i / 3;
        y1 = y0 + 1;
      }
      splashFlatPathAddSegment(f.get(), x0, y0, x1, y1);
    }
    // The slope field is not read by the sort: it carries each segment's place.
    for (int i = 0; i < f->length; ++i) f->segments[i].dxdy = i;
    std::vector<SplashFlatSegment> want(f->segments, f->segments + f->length);
    std::stable_sort(want.begin(), want.end(), [](const SplashFlatSegment& a, const SplashFlatSegment& b) {
      return splashFlatSegmentCompare(&a, &b) < 0;
    });
    splashFlatPathSort(f.get());
    ASSERT_EQ((size_t)f->length, want.size()) << c.name;
    ASSERT_GT(f->length, 1) << c.name;
    for (int i = 0; i < f->length; ++i)
      ASSERT_EQ(f->segments[i].dxdy, want[i].dxdy) << c.name << " at " << i;
  }
}

// The sub-pixel spans of splashSpanScannerAARowSpans, and of a chain
// scanner over the path before sorting, against the bits of
// splashSpanScannerRenderAARow, sub-row by sub-row, limited to the same
// columns. Shapes: vertices on the sub-pixel grid (crossings that abut or
// tie), anywhere, slivers, stars with many edges per row (past the one-pass
// limit), horizontal and vertical runs, open outlines, slopes at odds with
// the segments' ends; rings (two loops, the inner one either way round,
// with or without corners cut by tiny steps as a stroke's joins make them,
// on the quarter-pixel grid or off it, one or two rings a row); open lines
// side by side that start and end inside sub-rows; both rules; random
// column windows; rows skipped now and then.
TEST(SpanScanner, AARowSpansMatchTheBitBuffer) {
  ScanStateHolder st;
  constexpr int kWidth = 90;  // device pixels
  uint32_t seed = 11;
  int rowsCompared = 0;
  for (int round = 0; round < 1000; ++round) {
    const int kind = round < 600 ? round % 6 : round < 800 ? 6 : 7;
    PathPtr p = makePath();
    if (kind == 7) {
      const int lines = 3 + lcg(seed) % 4;
      for (int k = 0; k < lines; ++k) {
        const double x = 4 + 18 * k + (lcg(seed) % 1000) / 100.0;
        // Ends inside a row's first sub-row (its lines then cross the
        // whole row without counting in that sub-row) half the time.
        auto end = [&]() {
          const int row = lcg(seed) % 50;
          return row + (lcg(seed) % 2 ? 1 + lcg(seed) % 3 : lcg(seed) % 16) / 16.0;
        };
        const double y0 = end(), y1 = end();
        splashRasterPathMoveTo(p.get(), x, y0);
        splashRasterPathLineTo(p.get(), x + (lcg(seed) % 300) / 100.0, y1);
      }
    }
    if (kind == 6) {
      const int rings = 1 + lcg(seed) % 2;
      for (int r = 0; r < rings; ++r) {
        const int n = 6 + lcg(seed) % 90;
        const double cx = 10 + (lcg(seed) % 7000) / 100.0, cy = 8 + (lcg(seed) % 4000) / 100.0;
        const double outer = 3 + (lcg(seed) % 2500) / 100.0, width = 0.2 + (lcg(seed) % 600) / 100.0;
        const double turn = (lcg(seed) % 1000) / 1000.0, step = (lcg(seed) % 3) * 0.004;
        const bool sameWay = lcg(seed) % 3 == 0, onGrid = lcg(seed) % 2 == 0;
        for (int loop = 0; loop < 2; ++loop) {
          const double rad = loop == 0 ? outer : std::max(outer - width, 0.5);
          for (int k = 0; k < n; ++k) {
            const int j = (loop == 1 && !sameWay) ? n - k : k;
            const double t = 6.283185307179586 * (j + turn) / n;
            double x = cx + rad * std::cos(t), y = cy + rad * std::sin(t);
            if (onGrid) {
              x = std::round(4 * x) / 4;
              y = std::round(4 * y) / 4;
            }
            if (k == 0)
              splashRasterPathMoveTo(p.get(), x, y);
            else
              splashRasterPathLineTo(p.get(), x, y);
            // A tiny step along the side, as a miter join's tip.
            if (step > 0 && loop == 0)
              splashRasterPathLineTo(p.get(), x - step * std::sin(t), y + step * std::cos(t));
          }
          splashRasterPathClose(p.get());
        }
      }
    }
    const int subpaths = kind >= 6 ? 0 : 1 + lcg(seed) % 3;
    for (int sp = 0; sp < subpaths; ++sp) {
      const int n = kind == 3 ? 20 + lcg(seed) % 40 : 3 + lcg(seed) % 7;
      double x = 0, y = 0;
      for (int k = 0; k < n; ++k) {
        if (kind == 0) {  // quarter-pixel grid
          x = (lcg(seed) % 400) / 4.0 - 5;
          y = (lcg(seed) % 240) / 4.0 - 5;
        } else if (kind == 1 || kind == 3) {
          x = (lcg(seed) % 9500) / 100.0 - 5;
          y = (lcg(seed) % 5500) / 100.0 - 3;
        } else if (kind == 2) {  // sliver: points close to a line
          const double t = (lcg(seed) % 1000) / 1000.0;
          x = 3 + 80 * t + (lcg(seed) % 7) / 64.0;
          y = 4 + 40 * t + (lcg(seed) % 5) / 64.0;
        } else if (kind == 4) {  // axis-aligned steps
          if (k % 2)
            x = (lcg(seed) % 380) / 4.0 - 2;
          else
            y = (lcg(seed) % 220) / 4.0 - 2;
        } else {  // small glyph-like polygons
          x = 10 * sp + (lcg(seed) % 1200) / 100.0 + 20;
          y = (lcg(seed) % 1600) / 100.0 + 10 + sp;
        }
        if (k == 0)
          splashRasterPathMoveTo(p.get(), x, y);
        else
          splashRasterPathLineTo(p.get(), x, y);
      }
      splashRasterPathClose(p.get());
    }
    const int evenOdd = kind >= 6 ? round % 2 : (round / 6) % 2;
    FlatPtr f = flatten(p.get(), st.s, kind == 7 || round % 7 == 5 ? 0 : 1);
    splashFlatPathScaleForAA(f.get());
    if (round % 10 == 7) {
      // Slopes that disagree with the segments' ends: joined pieces of an
      // outline may then miss each other in a sub-row.
      for (int i = 0; i < f->length; ++i)
        if (!(f->segments[i].flags & (splashSegHorizontal | splashSegVertical)))
          f->segments[i].dxdy *= (lcg(seed) % 300) / 100.0;
    }
    FlatPtr unsorted(splashFlatPathCopy(f.get()));
    splashFlatPathSort(f.get());
    ScannerPtr fast(splashSpanScannerCreate(f.get(), evenOdd)), ref(splashSpanScannerCreate(f.get(), evenOdd));
    // Every other round without the SSE4.1 steps, where the processor has them.
    splashSpanScannerAllowSse41(round % 2);
    ChainPtr chains(splashChainScannerCreate(unsorted.get(), evenOdd, -3, 65, 1));
    splashSpanScannerAllowSse41(1);
    // Only pieces that miss each other send a fill back to the sorted path.
    if (round % 10 != 7) {
      ASSERT_TRUE(chains) << "round " << round;
    }
    BitmapPtr buf(splashRasterBitmapCreate(4 * kWidth, 4, 1, splashModeMono1, 0, 1));
    const int left = round % 3 == 0 ? INT_MIN : (int)(lcg(seed) % 200) - 20;
    const int right = round % 4 == 0 ? INT_MAX : left == INT_MIN ? 200 : left + (int)(lcg(seed) % 300);
    const int lo = std::max(left, 0), hi = std::min(right, 4 * kWidth);
    for (int y = -3; y < 66; ++y) {
      if (lcg(seed) % 11 == 0) continue;
      int x0, x1;
      splashSpanScannerRenderAARow(ref.get(), buf.get(), &x0, &x1, y);
      ASSERT_EQ(splashSpanScannerAARowSpans(fast.get(), y, 4 * kWidth, left, right), 1);
      if (chains) {
        ASSERT_EQ(splashChainScannerAARowSpans(chains.get(), y, 4 * kWidth, left, right), 1);
      }
      for (int route = 0; route < (chains ? 2 : 1); ++route) {
        const int* spans = route == 0 ? fast->rowSpans : chains->rowSpans;
        const int* start = route == 0 ? fast->rowSpanStart : chains->rowSpanStart;
        for (int i = 0; i < 4; ++i) {
          std::vector<int> got(4 * kWidth, 0);
          for (int k = start[i]; k < start[i + 1]; ++k) {
            const int a = spans[2 * k], b = spans[2 * k + 1];
            ASSERT_TRUE(a < b && a >= lo && b <= hi) << "round " << round << " route " << route << " row " << y;
            if (k > start[i]) {
              ASSERT_GE(a, spans[2 * k - 1]) << "round " << round << " route " << route;
            }
            for (int x = a; x < b; ++x) got[x] = 1;
          }
          const uint8_t* row = buf->data + i * buf->rowSize;
          for (int x = 0; x < 4 * kWidth; ++x) {
            const int want = (x >= lo && x < hi && (row[x >> 3] & (0x80 >> (x & 7)))) ? 1 : 0;
            ASSERT_EQ(got[x], want) << "round " << round << " route " << route << " kind " << kind << " eo "
                                    << evenOdd << " row " << y << " sub-row " << i << " sub-pixel " << x;
          }
        }
      }
      ++rowsCompared;
    }
  }
  EXPECT_GT(rowsCompared, 30000);
}
