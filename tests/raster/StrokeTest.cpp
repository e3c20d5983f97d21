// Stroking: dash patterns, hairlines, stroke outlines with caps and joins,
// and stroke adjustment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/raster/splash/SplashRasterStroke.h"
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

// Anti-aliased wide strokes are drawn piece by piece when every piece of the
// outline is convex; the result must be the general fill's, byte for byte.
namespace {
struct StrokeScene {
  int mode;
  bool alphaPlane;
  double width;
  int cap, join;
  double miterLimit;
  bool adjust;
  double matrix[6];
  double alpha;
  bool dash;
  int clip;  // 0 none, 1 rectangle, 2 rectangle and a triangle path
};

// Draws the path with the scene's style on a fresh canvas; generalOnly
// forces the general fill. Returns the bitmap bytes and alpha plane.
std::vector<uint8_t> drawStroke(const StrokeScene& s, const SplashRasterPath* path, bool generalOnly,
                                int64_t* pieceStrokes) {
  Canvas cv(61, 47, s.mode, true, s.alphaPlane);
  splashRasterSetMatrix(cv.c(), s.matrix);
  cv.setStroke(30, 140, 220);
  splashRasterSetStrokeAlpha(cv.c(), s.alpha);
  splashRasterSetLineWidth(cv.c(), s.width);
  splashRasterSetLineCap(cv.c(), s.cap);
  splashRasterSetLineJoin(cv.c(), s.join);
  splashRasterSetMiterLimit(cv.c(), s.miterLimit);
  splashRasterSetStrokeAdjust(cv.c(), s.adjust);
  if (s.dash) {
    const double d[2] = {7, 3.5};
    splashRasterSetLineDash(cv.c(), d, 2, 1.25);
  }
  if (s.clip >= 1) splashClipRegionClipToRect(cv.c()->state->clip, 5.5, 3.25, 52.75, 40.5);
  if (s.clip == 2) {
    PathPtr tri = makePath();
    splashRasterPathMoveTo(tri.get(), 0, 0);
    splashRasterPathLineTo(tri.get(), 61, 10);
    splashRasterPathLineTo(tri.get(), 20, 47);
    splashRasterPathClose(tri.get());
    // The clip path is in user space; undo the scene's matrix for it.
    const double id[6] = {1, 0, 0, 1, 0, 0};
    splashRasterSetMatrix(cv.c(), id);
    splashRasterClipToPath(cv.c(), tri.get(), 0);
    splashRasterSetMatrix(cv.c(), s.matrix);
  }
  splashRasterStrokeSetGeneralOnly(generalOnly ? 1 : 0);
  const int64_t before = splashRasterStrokePieceCount();
  EXPECT_EQ(splashRasterStrokePath(cv.c(), path), splashOk);
  *pieceStrokes = splashRasterStrokePieceCount() - before;
  splashRasterStrokeSetGeneralOnly(0);
  const SplashRasterBitmap* b = cv.b();
  const size_t rowBytes = (size_t)std::abs(b->rowSize);
  std::vector<uint8_t> out;
  for (int y = 0; y < b->height; ++y) {
    const uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
    out.insert(out.end(), row, row + rowBytes);
  }
  if (b->alpha) out.insert(out.end(), b->alpha, b->alpha + (size_t)b->width * b->height);
  return out;
}

PathPtr randomPath(std::mt19937& rng) {
  std::uniform_real_distribution<double> coord(-8, 70), near(-3, 3);
  PathPtr p = makePath();
  const int subpaths = 1 + (int)(rng() % 2);
  for (int sp = 0; sp < subpaths; ++sp) {
    double x = coord(rng), y = coord(rng);
    splashRasterPathMoveTo(p.get(), x, y);
    const int n = 1 + (int)(rng() % 5);
    for (int i = 0; i < n; ++i) {
      switch (rng() % 5) {
        case 0:  // repeated point: a segment of no length
          break;
        case 1:  // short step
          x += near(rng);
          y += near(rng);
          break;
        case 2:
          splashRasterPathCurveTo(p.get(), coord(rng), coord(rng), coord(rng), coord(rng), x = coord(rng),
                                  y = coord(rng));
          continue;
        case 3:  // axis-parallel, for stroke adjustment
          (rng() % 2 ? x : y) = coord(rng);
          break;
        default:
          x = coord(rng);
          y = coord(rng);
      }
      splashRasterPathLineTo(p.get(), x, y);
    }
    if (rng() % 3 == 0) splashRasterPathClose(p.get());
  }
  return p;
}
}  // namespace

TEST(StrokePieces, RandomStrokesMatchTheGeneralFill) {
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<double> unit(0, 1);
  const double widths[] = {0.01, 0.3, 1, 2.5, 6, 13};
  int pieceCases = 0, total = 0;
  for (int iter = 0; iter < 1500; ++iter) {
    StrokeScene s{};
    const int modes[] = {splashModeMono8, splashModeRGB8, splashModeBGR8};
    s.mode = modes[rng() % 3];
    s.alphaPlane = rng() % 4 == 0;
    s.width = widths[rng() % 6] * (0.5 + unit(rng));
    s.cap = (int)(rng() % 3);
    s.join = (int)(rng() % 3);
    s.miterLimit = rng() % 2 ? 10 : 1.2;
    s.adjust = rng() % 2 == 0;
    const double ang = unit(rng) * 6.283, sc = 0.4 + unit(rng) * 1.6;
    switch (rng() % 4) {
      case 0:  // identity
        s.matrix[0] = s.matrix[3] = 1;
        break;
      case 1:  // page flip as the output device sets it
        s.matrix[0] = sc;
        s.matrix[3] = -sc;
        s.matrix[5] = 47;
        break;
      case 2:  // rotation and scale
        s.matrix[0] = sc * std::cos(ang);
        s.matrix[1] = sc * std::sin(ang);
        s.matrix[2] = -sc * std::sin(ang);
        s.matrix[3] = sc * std::cos(ang);
        s.matrix[4] = 30;
        s.matrix[5] = 20;
        break;
      default:  // shear with a mirror
        s.matrix[0] = sc;
        s.matrix[1] = 0.3;
        s.matrix[2] = 0.7;
        s.matrix[3] = -0.5 * sc;
        s.matrix[4] = 4;
        s.matrix[5] = 30;
    }
    s.alpha = rng() % 3 == 0 ? 0.55 : 1;
    s.dash = rng() % 5 == 0;
    s.clip = (int)(rng() % 3);
    PathPtr path = randomPath(rng);
    int64_t usedFast = 0, usedGeneral = 0;
    // Every other case keeps the fewest edges from the check and builds the
    // other pieces again on the scan.
    splashRasterStrokeSetEdgeBudget(iter % 2);
    const std::vector<uint8_t> fast = drawStroke(s, path.get(), false, &usedFast);
    splashRasterStrokeSetEdgeBudget(0);
    const std::vector<uint8_t> general = drawStroke(s, path.get(), true, &usedGeneral);
    EXPECT_EQ(usedGeneral, 0);
    pieceCases += usedFast > 0;
    ++total;
    ASSERT_EQ(fast.size(), general.size());
    size_t diff = 0;
    while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
    ASSERT_EQ(diff, fast.size()) << "case " << iter << ": first differing byte " << diff << ", width " << s.width
                                 << ", cap " << s.cap << ", join " << s.join << ", adjust " << s.adjust << ", clip "
                                 << s.clip;
  }
  // Most outlines qualify; the comparison above must not pass by falling back.
  EXPECT_GT(pieceCases, total * 3 / 4) << pieceCases << " of " << total;
}

TEST(StrokePieces, EdgeGeometryMatchesTheGeneralFill) {
  struct Case {
    const char* what;
    std::vector<double> pts;  // x, y pairs of one open polyline
    double width;
    int cap, join;
    double matrix[6];
    bool pieces;  // drawn piece by piece
  } cases[] = {
      {"zigzag with round joins", {2, 2, 8, 44, 14, 2, 20, 44, 26, 2}, 6, splashLineCapButt, splashLineJoinRound,
       {1, 0, 0, 1, 0, 0}, true},
      {"ends exactly on sub-pixel lines", {10, 10, 50, 10, 50, 30}, 4, splashLineCapProjecting, splashLineJoinMiter,
       {1, 0, 0, 1, 0, 0}, true},
      // Pressed onto the bound the pieces are no longer convex: general fill.
      {"beyond the coordinate bound", {-1e9, 20, 30, 25, 1e9, 30}, 5, splashLineCapRound, splashLineJoinBevel,
       {1, 0, 0, 1, 0, 0}, false},
      {"turns straight back", {10, 20, 50, 20, 12, 20.5}, 7, splashLineCapButt, splashLineJoinMiter,
       {1, 0, 0, 1, 0, 0}, true},
      {"off the left and top edges", {-20, -5, 20, 30}, 9, splashLineCapRound, splashLineJoinRound,
       {1, 0, 0, 1, 0, 0}, true},
      {"very thin and steep", {30.1, 1, 30.3, 46}, 0.01, splashLineCapButt, splashLineJoinMiter,
       {1, 0, 0, 1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    PathPtr p = makePath();
    splashRasterPathMoveTo(p.get(), c.pts[0], c.pts[1]);
    for (size_t i = 2; i + 1 < c.pts.size(); i += 2) splashRasterPathLineTo(p.get(), c.pts[i], c.pts[i + 1]);
    StrokeScene s{splashModeRGB8, false, c.width, c.cap, c.join, 10, false, {}, 1, false, 0};
    std::copy(c.matrix, c.matrix + 6, s.matrix);
    int64_t usedFast = 0, usedGeneral = 0;
    const std::vector<uint8_t> fast = drawStroke(s, p.get(), false, &usedFast);
    const std::vector<uint8_t> general = drawStroke(s, p.get(), true, &usedGeneral);
    EXPECT_EQ(usedFast, c.pieces ? 1 : 0) << c.what;
    EXPECT_TRUE(fast == general) << c.what;
    EXPECT_NE(std::count(general.begin(), general.end(), 255), (long)general.size()) << c.what << ": draws";
  }
}

// An outline edge whose height is a subnormal number has a slope that
// overflows; where it starts exactly on a sub-row line its crossing works
// out to NaN, which the scanner settles in its own way. Drawn piece by piece
// (the sliver taken as a run from its leftmost to its rightmost column) the
// stroke came out 41 pixels wide against the general fill's 2.
TEST(StrokePieces, OverflowingSlopeLandsOnTheEdgeEnd) {
  const double w = 1e-309;  // half the width: the stroke is all subnormal in y
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), 20, -w + 5e-310);
  splashRasterPathLineTo(p.get(), 60, -w);
  for (int cap : {splashLineCapButt, splashLineCapProjecting}) {
    StrokeScene s{splashModeRGB8, false, 2 * w, cap, splashLineJoinMiter, 10, false, {1, 0, 0, 1, 0, 0},
                  1, false, 0};
    int64_t usedFast = 0, usedGeneral = 0;
    const std::vector<uint8_t> fast = drawStroke(s, p.get(), false, &usedFast);
    const std::vector<uint8_t> general = drawStroke(s, p.get(), true, &usedGeneral);
    EXPECT_TRUE(fast == general) << cap;
  }
}

// Pieces wholly outside the clip's box are left out before flattening, so a
// far-off subpath (here beyond the coordinate bound, which would otherwise
// send the stroke to the general fill) costs nothing and changes nothing.
TEST(StrokePieces, FarOffPiecesAreLeftOut) {
  for (double far : {1e9, -3e7, 200.0}) {
    PathPtr p = makePath();
    splashRasterPathMoveTo(p.get(), 8, 12);
    splashRasterPathLineTo(p.get(), 50, 30);
    splashRasterPathMoveTo(p.get(), far, far);
    splashRasterPathCurveTo(p.get(), far + 40, far, far + 40, far + 40, far, far + 40);
    StrokeScene s{splashModeRGB8, false, 5, splashLineCapRound, splashLineJoinRound, 10, false,
                  {1, 0, 0, 1, 0, 0}, 1, false, 1};
    int64_t usedFast = 0, usedGeneral = 0;
    const std::vector<uint8_t> fast = drawStroke(s, p.get(), false, &usedFast);
    const std::vector<uint8_t> general = drawStroke(s, p.get(), true, &usedGeneral);
    EXPECT_EQ(usedFast, 1) << far;
    EXPECT_TRUE(fast == general) << far;
  }
}

// Curved strokes flatten into many short segments, so their outlines are
// many small pieces that overlap their neighbours on most rows (groups of
// two, three and more pieces drawn together), as in a stroked circle.
TEST(StrokePieces, ManySmallPiecesMatchTheGeneralFill) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> unit(0, 1);
  int pieceCases = 0;
  int64_t rebuilt = 0;
  const int total = 300;
  for (int iter = 0; iter < total; ++iter) {
    StrokeScene s{};
    const int modes[] = {splashModeMono8, splashModeRGB8, splashModeBGR8};
    s.mode = modes[rng() % 3];
    s.alphaPlane = rng() % 4 == 0;
    s.width = 0.2 + unit(rng) * (rng() % 2 ? 1.5 : 6);
    s.cap = (int)(rng() % 3);
    s.join = (int)(rng() % 3);
    s.miterLimit = rng() % 2 ? 10 : 1.2;
    const double ang = unit(rng) * 6.283, sc = 0.5 + unit(rng);
    s.matrix[0] = sc * std::cos(ang);
    s.matrix[1] = sc * std::sin(ang);
    s.matrix[2] = -sc * std::sin(ang) * (rng() % 2 ? 1 : -1);
    s.matrix[3] = sc * std::cos(ang);
    s.matrix[4] = 30;
    s.matrix[5] = 23;
    s.alpha = rng() % 3 == 0 ? 0.55 : 1;
    s.dash = rng() % 6 == 0;
    s.clip = (int)(rng() % 3);
    // One to three arcs or whole circles round points near the centre.
    PathPtr p = makePath();
    const int arcs = 1 + (int)(rng() % 3);
    for (int a = 0; a < arcs; ++a) {
      const double cx = (unit(rng) - 0.5) * 30, cy = (unit(rng) - 0.5) * 24, r = 2 + unit(rng) * 22;
      const int quarters = 1 + (int)(rng() % 4);
      const double k = 0.5522847498 * r, dir = rng() % 2 ? 1 : -1;
      splashRasterPathMoveTo(p.get(), cx + r, cy);
      double x = r, y = 0;
      for (int q = 0; q < quarters; ++q) {
        // Quarter turn of (x, y) by dir.
        const double nx = -dir * y, ny = dir * x;
        splashRasterPathCurveTo(p.get(), cx + x + k / r * nx, cy + y + k / r * ny, cx + nx + k / r * x,
                                cy + ny + k / r * y, cx + nx, cy + ny);
        x = nx;
        y = ny;
      }
      if (quarters == 4 && rng() % 2) splashRasterPathClose(p.get());
    }
    int64_t usedFast = 0, usedGeneral = 0;
    splashRasterStrokeSetEdgeBudget(iter % 2);
    const int64_t rebuiltBefore = splashRasterStrokePiecesRebuilt();
    const std::vector<uint8_t> fast = drawStroke(s, p.get(), false, &usedFast);
    rebuilt += splashRasterStrokePiecesRebuilt() - rebuiltBefore;
    splashRasterStrokeSetEdgeBudget(0);
    const std::vector<uint8_t> general = drawStroke(s, p.get(), true, &usedGeneral);
    EXPECT_EQ(usedGeneral, 0);
    pieceCases += usedFast > 0;
    ASSERT_TRUE(fast == general) << "case " << iter << ", width " << s.width << ", cap " << s.cap << ", join "
                                 << s.join << ", clip " << s.clip;
  }
  EXPECT_GT(pieceCases, total * 3 / 4) << pieceCases << " of " << total;
  // The small budget must have sent pieces through the second build.
  EXPECT_GT(rebuilt, 1000);
}

// Rows of single pieces, and of two pieces that meet, are drawn from runs of
// known coverage through the pipe's kernels. Every target and paint, with
// edge pixels, short and long whole runs and shallow edges of many edge
// pixels, over a background of varied bytes (so that a pixel drawn twice or
// in the wrong place shows), must give the general fill's bytes.
namespace {
void multiplyBlend(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode == splashModeRGB8 || mode == splashModeBGR8 ? 3 : 1;
  for (int i = 0; i < n; ++i) out[i] = (uint8_t)(src[i] * dest[i] / 255);
}
}  // namespace

TEST(StrokePieces, CoverageRunsOnEveryTargetMatchTheGeneralFill) {
  struct Shape {
    const char* what;
    std::vector<double> pts;  // x, y pairs of one open polyline
    double width;
    int join;
  } shapes[] = {
      {"steep zigzag, round joins", {4, 3, 10, 44, 16, 3, 22, 44, 28, 3}, 6, splashLineJoinRound},
      {"wide diagonal: whole runs past sixteen pixels", {5, 10, 56, 38}, 26, splashLineJoinMiter},
      {"shallow edges: many edge pixels", {2, 20, 59, 27, 3, 33}, 3.5, splashLineJoinBevel},
      {"thin steep pair", {30.2, 2, 31.1, 45, 31.9, 2}, 0.8, splashLineJoinMiter},
  };
  struct Target {
    int mode;
    bool alphaPlane, blend;
    double alpha;
  } targets[] = {
      {splashModeMono1, false, false, 1},   {splashModeMono8, false, false, 1},
      {splashModeMono8, false, false, 0.55}, {splashModeRGB8, false, false, 1},
      {splashModeBGR8, false, false, 0.55},  {splashModeRGB8, true, false, 0.55},
      {splashModeBGR8, false, true, 1},      {splashModeMono8, true, true, 0.55},
  };
  for (const Shape& sh : shapes) {
    int64_t runRows = 0;
    for (const Target& t : targets) {
      for (bool clip : {false, true}) {
        auto draw = [&](bool general) {
          Canvas cv(61, 47, t.mode, true, t.alphaPlane);
          SplashRasterBitmap* b = cv.b();
          for (int y = 0; y < b->height; ++y) {
            uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
            for (int i = 0; i < std::abs(b->rowSize); ++i) row[i] = (uint8_t)(i * 37 + y * 11);
            if (b->alpha)
              for (int x = 0; x < b->width; ++x) b->alpha[y * b->width + x] = (uint8_t)(x * 5 + y * 3 > 200 ? 255 : x * 5 + y * 3);
          }
          cv.setStroke(30, 140, 220);
          splashRasterSetStrokeAlpha(cv.c(), t.alpha);
          splashRasterSetLineWidth(cv.c(), sh.width);
          splashRasterSetLineJoin(cv.c(), sh.join);
          if (t.blend) splashRasterSetBlendFunction(cv.c(), multiplyBlend);
          if (clip) splashClipRegionClipToRect(cv.c()->state->clip, 7.25, 4.5, 50.75, 41.5);
          PathPtr p = makePath();
          splashRasterPathMoveTo(p.get(), sh.pts[0], sh.pts[1]);
          for (size_t i = 2; i + 1 < sh.pts.size(); i += 2) splashRasterPathLineTo(p.get(), sh.pts[i], sh.pts[i + 1]);
          splashRasterStrokeSetGeneralOnly(general ? 1 : 0);
          const int64_t before = splashRasterStrokeCoverageRunRows();
          EXPECT_EQ(splashRasterStrokePath(cv.c(), p.get()), splashOk);
          runRows += splashRasterStrokeCoverageRunRows() - before;
          splashRasterStrokeSetGeneralOnly(0);
          std::vector<uint8_t> out;
          for (int y = 0; y < b->height; ++y) {
            const uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
            out.insert(out.end(), row, row + std::abs(b->rowSize));
          }
          if (b->alpha) out.insert(out.end(), b->alpha, b->alpha + (size_t)b->width * b->height);
          return out;
        };
        const std::vector<uint8_t> general = draw(true);
        const std::vector<uint8_t> fast = draw(false);
        EXPECT_TRUE(fast == general) << sh.what << ", mode " << t.mode << ", alpha plane " << t.alphaPlane
                                     << ", blend " << t.blend << ", alpha " << t.alpha << ", clip " << clip;
      }
    }
    // The comparison must not pass by leaving the runs unused.
    EXPECT_GT(runRows, 0) << sh.what;
  }
}

// Long dashed lines put hundreds of pieces on one row, more runs than a row
// collects before drawing them, and slanted dashes and shallow joins give
// pieces and pairs of more runs than are kept from row to row. Every such
// row must still give the general fill's bytes.
TEST(StrokePieces, RowsOfManyPiecesMatchTheGeneralFill) {
  struct Case {
    const char* what;
    std::vector<double> pts;  // x, y pairs of one open polyline
    double width;
    std::vector<double> dash;  // none when empty
  } cases[] = {
      {"level line of fine dashes", {2, 20.3, 1197, 20.3}, 7, {1.5, 1.25}},
      {"dashes that touch their neighbours", {2, 19.6, 1197, 21.1}, 5, {0.6, 0.3}},
      {"slanted dashes: many edge pixels", {2, 4, 60, 36, 120, 4, 600, 36, 1190, 6}, 3, {4, 2}},
      {"shallow zigzag joined without a dash", {2, 8, 150, 30, 300, 9, 700, 33, 1190, 5}, 4.5, {}},
  };
  for (const Case& c : cases) {
    for (double alpha : {1.0, 0.55}) {
      for (bool clip : {false, true}) {
        int64_t runRows = 0, pieceStrokes = 0;
        auto draw = [&](bool general) {
          Canvas cv(1200, 40, splashModeBGR8, true);
          SplashRasterBitmap* b = cv.b();
          for (int y = 0; y < b->height; ++y) {
            uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
            for (int i = 0; i < std::abs(b->rowSize); ++i) row[i] = (uint8_t)(i * 37 + y * 11);
          }
          cv.setStroke(30, 140, 220);
          splashRasterSetStrokeAlpha(cv.c(), alpha);
          splashRasterSetLineWidth(cv.c(), c.width);
          splashRasterSetLineJoin(cv.c(), splashLineJoinMiter);
          if (!c.dash.empty()) splashRasterSetLineDash(cv.c(), c.dash.data(), (int)c.dash.size(), 0.4);
          if (clip) splashClipRegionClipToRect(cv.c()->state->clip, 13.25, 6.5, 1150.75, 30.5);
          PathPtr p = makePath();
          splashRasterPathMoveTo(p.get(), c.pts[0], c.pts[1]);
          for (size_t i = 2; i + 1 < c.pts.size(); i += 2) splashRasterPathLineTo(p.get(), c.pts[i], c.pts[i + 1]);
          splashRasterStrokeSetGeneralOnly(general ? 1 : 0);
          const int64_t rowsBefore = splashRasterStrokeCoverageRunRows(), piecesBefore = splashRasterStrokePieceCount();
          EXPECT_EQ(splashRasterStrokePath(cv.c(), p.get()), splashOk);
          runRows += splashRasterStrokeCoverageRunRows() - rowsBefore;
          pieceStrokes += splashRasterStrokePieceCount() - piecesBefore;
          splashRasterStrokeSetGeneralOnly(0);
          std::vector<uint8_t> out;
          for (int y = 0; y < b->height; ++y) {
            const uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
            out.insert(out.end(), row, row + std::abs(b->rowSize));
          }
          return out;
        };
        const std::vector<uint8_t> general = draw(true);
        const std::vector<uint8_t> fast = draw(false);
        EXPECT_EQ(pieceStrokes, 1) << c.what;
        EXPECT_GT(runRows, 0) << c.what;
        EXPECT_TRUE(fast == general) << c.what << ", alpha " << alpha << ", clip " << clip;
      }
    }
  }
}

// A long wide stroke (a wave of thousands of segments with round joins
// running down a tall page, every row crossed by a few pieces) is still one
// fill of its whole outline, byte for byte the same with every edge kept
// from the check (and the general fill's), while the edges and piece state
// it holds stay within the same bound at twice the length: the pieces past
// the kept ones are built again as the scan reaches them.
TEST(StrokePieces, LongStrokeKeepsItsWorkingMemoryBounded) {
  int64_t peaks[2] = {0, 0};
  // On a thread of its own, so that no scratch kept from earlier strokes
  // counts.
  std::thread([&] {
    for (int k = 0; k < 2; ++k) {
      const int segments = 1200 << k;
      PathPtr p = makePath();
      const double step = 600.0 / segments;
      for (int i = 0; i <= segments; ++i) {
        const double y = 4 + i * step, x = 60 + 45 * std::sin(i * 0.2 / (1 << k)) + 8 * std::sin(i * 0.61);
        if (i == 0)
          splashRasterPathMoveTo(p.get(), x, y);
        else
          splashRasterPathLineTo(p.get(), x, y);
      }
      for (bool clip : {false, true}) {
        // 0: the usual budget; 1: every edge kept; 2: the general fill.
        std::vector<uint8_t> out[3];
        for (int way = 0; way < (k == 0 ? 3 : 1); ++way) {
          Canvas cv(120, 610, splashModeRGB8, true);
          cv.setStroke(30, 140, 220);
          splashRasterSetLineWidth(cv.c(), 5.5);
          splashRasterSetLineJoin(cv.c(), splashLineJoinRound);
          splashRasterSetLineCap(cv.c(), splashLineCapRound);
          splashRasterSetStrokeAlpha(cv.c(), 0.7);
          // A clip path sends the rows through the bit buffer.
          if (clip) {
            PathPtr tri = makePath();
            splashRasterPathMoveTo(tri.get(), 0, 0);
            splashRasterPathLineTo(tri.get(), 120, 200);
            splashRasterPathLineTo(tri.get(), 10, 600);
            splashRasterPathClose(tri.get());
            splashRasterClipToPath(cv.c(), tri.get(), 0);
          }
          splashRasterStrokeSetGeneralOnly(way == 2);
          splashRasterStrokeSetEdgeBudget(way == 1 ? 1 << 30 : 0);
          const int64_t pieces = splashRasterStrokePieceCount(), rebuilt = splashRasterStrokePiecesRebuilt();
          EXPECT_EQ(splashRasterStrokePath(cv.c(), p.get()), splashOk);
          splashRasterStrokeSetGeneralOnly(0);
          splashRasterStrokeSetEdgeBudget(0);
          EXPECT_EQ(splashRasterStrokePieceCount() - pieces, way < 2 ? 1 : 0);
          if (way == 0) {
            // Most pieces were not kept from the check.
            EXPECT_GT(splashRasterStrokePiecesRebuilt() - rebuilt, segments / 2) << segments;
            peaks[k] = std::max(peaks[k], splashRasterStrokePieceScratchPeak());
          } else if (way == 1) {
            EXPECT_EQ(splashRasterStrokePiecesRebuilt() - rebuilt, 0);
          }
          const SplashRasterBitmap* b = cv.b();
          out[way].assign(b->data, b->data + (size_t)b->rowSize * b->height);
        }
        if (k == 0) {
          EXPECT_TRUE(out[0] == out[1]) << "clip " << clip;
          EXPECT_TRUE(out[0] == out[2]) << "clip " << clip;
        }
        EXPECT_NE(std::count(out[0].begin(), out[0].end(), 255), (long)out[0].size());
      }
    }
  }).join();
  // Kept and built edges within the budget of 192 KiB and room for the
  // pieces on one row; twice the length, no more.
  EXPECT_GT(peaks[0], 0);
  EXPECT_LE(peaks[0], 256 * 1024);
  EXPECT_LE(peaks[1], peaks[0] + 16 * 1024);
}

// Closed convex polygons that turn by little at each corner (flattened
// circles and ellipses, many-sided polygons) are filled as one ring outline:
// the outer side with its joins and the inner side. The result must be the
// general fill of all quadrilaterals and joins, byte for byte.
TEST(StrokeRings, ClosedConvexRingsMatchTheGeneralFill) {
  std::mt19937 rng(777);
  std::uniform_real_distribution<double> unit(0, 1);
  int rings = 0;
  const int total = 300;
  for (int iter = 0; iter < total; ++iter) {
    StrokeScene s{};
    const int modes[] = {splashModeMono8, splashModeRGB8, splashModeBGR8};
    s.mode = modes[rng() % 3];
    s.alphaPlane = rng() % 4 == 0;
    s.width = 0.2 + unit(rng) * (rng() % 2 ? 1.5 : 6);
    s.cap = (int)(rng() % 3);
    s.join = rng() % 5 == 0 ? splashLineJoinRound : rng() % 2 ? splashLineJoinMiter : splashLineJoinBevel;
    s.miterLimit = rng() % 3 == 0 ? 1.0001 : 10;
    const double ang = unit(rng) * 6.283, sc = 0.5 + unit(rng);
    switch (rng() % 3) {
      case 0:
        s.matrix[0] = s.matrix[3] = 1;
        break;
      case 1:  // rotation and scale, mirrored or not
        s.matrix[0] = sc * std::cos(ang);
        s.matrix[1] = sc * std::sin(ang);
        s.matrix[2] = -sc * std::sin(ang) * (rng() % 2 ? 1 : -1);
        s.matrix[3] = sc * std::cos(ang);
        s.matrix[4] = 30;
        s.matrix[5] = 23;
        break;
      default:  // shear
        s.matrix[0] = sc;
        s.matrix[1] = 0.3;
        s.matrix[2] = 0.7;
        s.matrix[3] = -0.5 * sc;
        s.matrix[4] = 20;
        s.matrix[5] = 35;
    }
    if (s.matrix[4] == 0) {
      s.matrix[4] = 30;
      s.matrix[5] = 23;
    }
    s.alpha = rng() % 3 == 0 ? 0.55 : 1;
    s.clip = (int)(rng() % 3);
    const double rx = 3 + unit(rng) * 30, ry = rng() % 2 ? rx : 3 + unit(rng) * 30;
    const double cx = (unit(rng) - 0.5) * 20, cy = (unit(rng) - 0.5) * 16;
    const double dir = rng() % 2 ? 1 : -1;
    PathPtr p = makePath();
    if (rng() % 2) {
      // An ellipse of four arcs, flattened by the stroke.
      const double kx = 0.5522847498 * rx, ky = 0.5522847498 * ry;
      splashRasterPathMoveTo(p.get(), cx + rx, cy);
      splashRasterPathCurveTo(p.get(), cx + rx, cy + dir * ky, cx + kx, cy + dir * ry, cx, cy + dir * ry);
      splashRasterPathCurveTo(p.get(), cx - kx, cy + dir * ry, cx - rx, cy + dir * ky, cx - rx, cy);
      splashRasterPathCurveTo(p.get(), cx - rx, cy - dir * ky, cx - kx, cy - dir * ry, cx, cy - dir * ry);
      splashRasterPathCurveTo(p.get(), cx + kx, cy - dir * ry, cx + rx, cy - dir * ky, cx + rx, cy);
    } else {
      // A many-sided polygon, from a start angle, closed by the close.
      const int sides = 12 + (int)(rng() % 190);
      const double a0 = unit(rng) * 6.283;
      splashRasterPathMoveTo(p.get(), cx + rx * std::cos(a0), cy + ry * std::sin(a0));
      for (int k = 1; k < sides; ++k) {
        const double a = a0 + dir * 6.283185307179586 * k / sides;
        splashRasterPathLineTo(p.get(), cx + rx * std::cos(a), cy + ry * std::sin(a));
      }
    }
    splashRasterPathClose(p.get());
    int64_t usedFast = 0, usedGeneral = 0;
    const int64_t before = splashRasterStrokeRingCount();
    const std::vector<uint8_t> fast = drawStroke(s, p.get(), false, &usedFast);
    const int64_t mid = splashRasterStrokeRingCount();
    const std::vector<uint8_t> general = drawStroke(s, p.get(), true, &usedGeneral);
    EXPECT_EQ(splashRasterStrokeRingCount(), mid) << "held to the general fill";
    rings += (int)(mid - before);
    ASSERT_TRUE(fast == general) << "case " << iter << ", width " << s.width << ", join " << s.join << ", clip "
                                 << s.clip << ", radii " << rx << " " << ry;
  }
  // Most of these take the ring; the comparison must not pass without it.
  EXPECT_GT(rings, total / 3) << rings << " of " << total;
}

// Steep hairline rows wholly inside the clip and the bitmap go straight
// through the pipe; every other pixel takes the per-pixel draw with its
// tests. Both must give the same bytes, whatever the target, matrix, clip
// and alpha, including segments that end near or beyond the bitmap's edge.
TEST(StrokeHairline, DirectRowsMatchThePixelRoute) {
  std::mt19937 rng(912);
  std::uniform_real_distribution<double> unit(0, 1), coord(-20, 80), edge(-1.5, 2.5);
  int64_t direct = 0;
  for (int iter = 0; iter < 600; ++iter) {
    StrokeScene s{};
    const int modes[] = {splashModeMono1, splashModeMono8, splashModeRGB8, splashModeBGR8};
    s.mode = modes[rng() % 4];
    s.alphaPlane = s.mode != splashModeMono1 && rng() % 4 == 0;
    s.width = 0;
    s.matrix[0] = s.matrix[3] = 1;
    if (rng() % 2) {
      const double ang = unit(rng) * 6.283, sc = 0.5 + unit(rng);
      s.matrix[0] = sc * std::cos(ang);
      s.matrix[1] = sc * std::sin(ang);
      s.matrix[2] = -sc * std::sin(ang);
      s.matrix[3] = sc * std::cos(ang);
      s.matrix[4] = 30;
      s.matrix[5] = 20;
    }
    s.alpha = rng() % 3 == 0 ? 0.55 : 1;
    s.dash = rng() % 6 == 0;
    s.clip = (int)(rng() % 3);
    PathPtr p = makePath();
    double x = coord(rng), y = coord(rng);
    splashRasterPathMoveTo(p.get(), x, y);
    const int n = 1 + (int)(rng() % 6);
    for (int i = 0; i < n; ++i) {
      switch (rng() % 4) {
        case 0:  // steep, ending next to a bitmap edge
          x = (rng() % 2 ? 61 : 0) + edge(rng);
          y = coord(rng);
          break;
        case 1:  // steep step inside the bitmap
          x = std::min(std::max(x + edge(rng), 1.0), 59.0);
          y = 46 * unit(rng);
          break;
        case 2:  // far off
          x = (rng() % 2 ? 1 : -1) * 1e7 * unit(rng);
          y = (rng() % 2 ? 1 : -1) * 1e7 * unit(rng);
          break;
        default:
          x = coord(rng);
          y = coord(rng);
      }
      splashRasterPathLineTo(p.get(), x, y);
    }
    if (rng() % 4 == 0) splashRasterPathClose(p.get());
    int64_t unused = 0;
    const int64_t before = splashRasterStrokeHairlineDirectRows();
    const std::vector<uint8_t> fast = drawStroke(s, p.get(), false, &unused);
    const int64_t mid = splashRasterStrokeHairlineDirectRows();
    const std::vector<uint8_t> general = drawStroke(s, p.get(), true, &unused);
    EXPECT_EQ(splashRasterStrokeHairlineDirectRows(), mid) << "held to the per-pixel route";
    direct += mid - before;
    ASSERT_TRUE(fast == general) << "case " << iter << ", mode " << s.mode << ", clip " << s.clip;
  }
  // The comparison must not pass by never taking the direct route.
  EXPECT_GT(direct, 600);
}
