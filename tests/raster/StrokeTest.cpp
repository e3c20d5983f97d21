// Stroking: dash patterns, hairlines, stroke outlines with caps and joins,
// and stroke adjustment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/raster/RasterTestUtil.h"

namespace {
PathPtr line(double x0, double y0, double x1, double y1) {
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), x0, y0);
  splashRasterPathLineTo(p.get(), x1, y1);
  return p;
}

// The dash pieces as "x0-x1" of each subpath along a horizontal line.
std::string pieces(const SplashRasterPath* p) {
  std::string s;
  for (int i = 0; i < p->length; ++i) {
    if (p->flags[i] & splashPathFirst) s += (s.empty() ? "" : " ") + std::to_string((int)std::lround(p->points[i].x * 10));
    if ((p->flags[i] & splashPathLast) && !(p->flags[i] & splashPathFirst))
      s += "-" + std::to_string((int)std::lround(p->points[i].x * 10));
  }
  return s;
}

std::string dashed(const std::vector<double>& dash, double phase, const SplashRasterPath* path) {
  Canvas cv(4, 4, splashModeMono8, false);
  splashRasterSetLineDash(cv.c(), dash.data(), (int)dash.size(), phase);
  PathPtr d(splashRasterMakeDashedPath(cv.c(), path));
  return d ? pieces(d.get()) : "null";
}
}  // namespace

// Pieces in tenths of a unit along the line 0..10.
TEST(Dash, PhaseAndPattern) {
  PathPtr l = line(0, 0, 10, 0);
  struct Case {
    std::vector<double> dash;
    double phase;
    const char* expected;
  } cases[] = {
      {{3, 2}, 0, "0-30 50-80"},
      {{3, 2}, 4, "10-40 60-90"},        // one unit into the gap: off first
      {{3, 2}, 5, "0-30 50-80"},         // the start of the next dash
      {{3, 2}, 12, "0-10 30-60 80-100"}, // like phase 2
      {{3, 2}, -1, "10-40 60-90"},       // negative phase wraps: like 4
      {{2, 1, 1, 1}, 0, "0-20 30-40 50-70 80-90"},  // index wraps after the last entry
      {{0, 0}, 3, "0-100"},              // sum 0: solid
      {{2, -1}, 0, "0-100"},             // negative entry: solid
      {{NAN, 1}, 0, "0-100"},
      {{3, 2}, NAN, "0-100"},
      {{1e-9}, 0, "0-100"},              // far too many pieces: solid
  };
  for (const Case& c : cases) EXPECT_EQ(dashed(c.dash, c.phase, l.get()), c.expected) << c.phase;
}

TEST(Dash, BoundaryAtSegmentEndAndSubpathRestart) {
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), 0, 0);
  splashRasterPathLineTo(p.get(), 3, 0);
  splashRasterPathLineTo(p.get(), 6, 0);
  splashRasterPathMoveTo(p.get(), 20, 0);
  splashRasterPathLineTo(p.get(), 26, 0);
  // The dash ends exactly at x = 3: the pattern advances there, the gap
  // takes 3..5 and a new piece starts at 5; the second subpath restarts.
  EXPECT_EQ(dashed({3, 2}, 0, p.get()), "0-30 50-60 200-230 250-260");
}

TEST(Stroke, EmptyPathAndHairlineShapes) {
  Canvas cv(8, 6, splashModeMono8, false);
  PathPtr empty = makePath();
  EXPECT_EQ(splashRasterStrokePath(cv.c(), empty.get()), splashErrEmptyPath);
  cv.setStroke(0, 0, 0);
  PathPtr shallow = line(0.5, 0.5, 7.5, 2.5);
  PathPtr steep = line(1.5, 5.5, 2.5, 2.5);
  ASSERT_EQ(splashRasterStrokePath(cv.c(), shallow.get()), splashOk);
  ASSERT_EQ(splashRasterStrokePath(cv.c(), steep.get()), splashOk);
  // A gap or a doubled pixel in a hairline row would show here.
  EXPECT_EQ(cv.picture(),
            "##......\n"
            "..###...\n"
            "..#..###\n"
            "..#.....\n"
            "..#.....\n"
            ".#......\n");
}

TEST(Stroke, HairlineIsOnePixelWhateverTheMatrix) {
  Canvas cv(40, 40, splashModeMono8, true);
  cv.setStroke(0, 0, 0);
  setMatrix(cv.c(), 10, 0, 0, 10, 0, 0);
  PathPtr l = line(0.5, 0.25, 3.5, 0.25);
  splashRasterStrokePath(cv.c(), l.get());
  EXPECT_EQ(cv.countDark(), 31) << "one row of pixels 5..35";
  for (int x = 5; x <= 35; ++x) EXPECT_EQ(cv.grey(x, 2), 0);
  EXPECT_EQ(cv.grey(20, 3), 255);
  // Width 0.01 goes through the outline and the anti-aliased fill: faint.
  Canvas thin(40, 40, splashModeMono8, true);
  thin.setStroke(0, 0, 0);
  setMatrix(thin.c(), 10, 0, 0, 10, 0, 0);
  splashRasterSetLineWidth(thin.c(), 0.01);
  splashRasterStrokePath(thin.c(), l.get());
  EXPECT_EQ(thin.countDark(), 0);
  EXPECT_LT(thin.grey(20, 2), 255);
}

TEST(Stroke, FarOffHairlineWalksOnlyVisibleRows) {
  // Ends far beyond any int: the diagonal must still be drawn exactly where
  // it crosses the bitmap (a wrapped conversion would misplace or drop it).
  Canvas cv(16, 16, splashModeMono8, false);
  cv.setStroke(0, 0, 0);
  PathPtr l = line(-1e12 + 0.5, -1e12 + 0.5, 1e12 + 0.5, 1e12 + 0.5);
  ASSERT_EQ(splashRasterStrokePath(cv.c(), l.get()), splashOk);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cv.grey(i, i), 0) << i;
  EXPECT_LE(cv.countDark(), 16 * 2);
  PathPtr nan = line(NAN, 0, 5, 5);
  EXPECT_EQ(splashRasterStrokePath(cv.c(), nan.get()), splashOk);
}

TEST(Stroke, MiterLimitBevelsCorners) {
  struct Case {
    double miterLimit;
    int join;
    bool cornerFilled;
  } cases[] = {
      {10, splashLineJoinMiter, true},   // ratio 1.414 <= 10: square corner
      {1.4, splashLineJoinMiter, false}, // ratio above the limit: bevel
      {10, splashLineJoinBevel, false},
  };
  for (const Case& c : cases) {
    Canvas cv(20, 20, splashModeMono8, false);
    cv.setStroke(0, 0, 0);
    splashRasterSetLineWidth(cv.c(), 4);
    splashRasterSetMiterLimit(cv.c(), c.miterLimit);
    splashRasterSetLineJoin(cv.c(), c.join);
    PathPtr sq = rectPath(5, 5, 15, 15);
    ASSERT_EQ(splashRasterStrokePath(cv.c(), sq.get()), splashOk);
    EXPECT_EQ(cv.grey(3, 3) == 0, c.cornerFilled) << "limit " << c.miterLimit << " join " << c.join;
    EXPECT_EQ(cv.grey(10, 4), 0);
    EXPECT_EQ(cv.grey(10, 10), 255) << "the inside stays empty";
  }
}

TEST(Stroke, TurnBackGetsNoMiterSpike) {
  Canvas cv(40, 20, splashModeMono8, false);
  cv.setStroke(0, 0, 0);
  splashRasterSetLineWidth(cv.c(), 4);
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), 5, 10);
  splashRasterPathLineTo(p.get(), 20, 10);
  splashRasterPathLineTo(p.get(), 8, 10);
  ASSERT_EQ(splashRasterStrokePath(cv.c(), p.get()), splashOk);
  for (int x = 23; x < 40; ++x) EXPECT_EQ(cv.grey(x, 10), 255) << x;
}

TEST(Stroke, CapsExtendTheLine) {
  struct Case {
    int cap;
    int firstDark, lastDark;
    bool cornerDark;
  } cases[] = {
      {splashLineCapButt, 10, 29, true},
      {splashLineCapProjecting, 6, 33, true},
      {splashLineCapRound, 6, 33, false},  // the semicircle misses the corner
  };
  for (const Case& c : cases) {
    Canvas cv(40, 20, splashModeMono8, false);
    cv.setStroke(0, 0, 0);
    splashRasterSetLineWidth(cv.c(), 8);
    splashRasterSetLineCap(cv.c(), c.cap);
    PathPtr l = line(10, 10, 29.5, 10);
    ASSERT_EQ(splashRasterStrokePath(cv.c(), l.get()), splashOk);
    int first = -1, last = -1;
    for (int x = 0; x < 40; ++x)
      if (cv.grey(x, 10) == 0) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_EQ(first, c.firstDark) << "cap " << c.cap;
    EXPECT_EQ(last, c.lastDark) << "cap " << c.cap;
    EXPECT_EQ(cv.grey(c.firstDark, 6) == 0, c.cornerDark) << "cap " << c.cap;
  }
}

TEST(Stroke, StrokeAdjustSnapsToWholePixels) {
  for (int adjust = 0; adjust < 2; ++adjust) {
    Canvas cv(20, 10, splashModeMono8, false);
    cv.setStroke(0, 0, 0);
    splashRasterSetLineWidth(cv.c(), 1);
    splashRasterSetStrokeAdjust(cv.c(), adjust);
    PathPtr l = line(10.8, 2, 10.8, 8);
    ASSERT_EQ(splashRasterStrokePath(cv.c(), l.get()), splashOk);
    // Edges at 10.3 and 11.3: snapped to 10 and 10.99 they touch column 10
    // only; unsnapped the fill touches columns 10 and 11.
    EXPECT_EQ(cv.grey(10, 5), 0);
    EXPECT_EQ(cv.grey(11, 5), adjust ? 255 : 0) << "adjust " << adjust;
  }
}

TEST(Stroke, OutlineOfClosedPathHasJoinsEverywhere) {
  Canvas cv(20, 20, splashModeMono8, false);
  splashRasterSetLineWidth(cv.c(), 2);
  PathPtr sq = rectPath(5, 5, 15, 15);
  PathPtr out(splashRasterStrokeOutline(cv.c(), sq.get(), 1));
  ASSERT_TRUE(out);
  int subpaths = 0;
  for (int i = 0; i < out->length; ++i) subpaths += (out->flags[i] & splashPathFirst) != 0;
  EXPECT_EQ(subpaths, 8) << "four sides and four joins";
  EXPECT_DOUBLE_EQ(splashRasterDistance(0, 0, 3, 4), 5);
}
