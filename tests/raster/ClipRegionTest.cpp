// The clip region: rectangle bookkeeping, the rectangle shortcut for
// axis-parallel clip paths, path clips and the anti-aliasing mask.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/raster/RasterTestUtil.h"

namespace {
// Hands each region to splashClipRegionFree, so a test's region is released when its ClipPtr
// leaves scope, even when an ASSERT returns early.
struct ClipDeleter {
  void operator()(SplashClipRegion* r) const { splashClipRegionFree(r); }
};
using ClipPtr = std::unique_ptr<SplashClipRegion, ClipDeleter>;

// Owns the raster state whose matrix the path-clip tests overwrite before each
// splashClipRegionClipToPath call; the destructor frees it.
struct StateHolder {
  SplashRasterState* s;
  StateHolder() : s(splashRasterStateCreate(100, 100, 0, nullptr, nullptr)) {}
  ~StateHolder() { splashRasterStateFree(s); }
};

// A square turned 45 degrees with corners r from (cx, cy). Its edges are never axis-parallel, so
// each clip with it is stored as a path and raises the region's length.
PathPtr diamond(double cx, double cy, double r) {
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), cx, cy - r);
  splashRasterPathLineTo(p.get(), cx + r, cy);
  splashRasterPathLineTo(p.get(), cx, cy + r);
  splashRasterPathLineTo(p.get(), cx - r, cy);
  splashRasterPathClose(p.get());
  return p;
}
}  // namespace

// Corners may come in any order: (10, 20, 2, 5) must give x 2..10 and y 5..20. With a NaN corner,
// xMin is expected to be the other x value, 0.
TEST(ClipRegion, CreateNormalisesCorners) {
  ClipPtr r(splashClipRegionCreate(10, 20, 2, 5, 0));
  EXPECT_EQ(r->xMin, 2);
  EXPECT_EQ(r->xMax, 10);
  EXPECT_EQ(r->yMin, 5);
  EXPECT_EQ(r->yMax, 20);
  ClipPtr nan(splashClipRegionCreate(NAN, 0, 10, 10, 0));
  EXPECT_EQ(nan->xMin, 0);
  EXPECT_EQ(splashClipRegionFree(nullptr), 0);
}

TEST(ClipRegion, FirstRegionOfABitmap) {
  // Ending 0.001 short of the bitmap size makes the integer maxima 99 and 49, the last column and
  // row. A rect reaching them is still reported partial, while one ending at 98, 48 is wholly
  // inside.
  ClipPtr r(splashClipRegionCreate(0, 0, 100 - 0.001, 50 - 0.001, 0));
  EXPECT_EQ(r->xMaxI, 99);
  EXPECT_EQ(r->yMaxI, 49);
  EXPECT_EQ(splashClipRegionTestRect(r.get(), 0, 0, 99, 49), splashClipPartial);
  EXPECT_EQ(splashClipRegionTestRect(r.get(), 0, 0, 98, 48), splashClipAllInside);
  EXPECT_EQ(splashClipRegionTestPoint(r.get(), 99, 49), 1);
  EXPECT_EQ(splashClipRegionTestPoint(r.get(), 100, 49), 0);
  EXPECT_EQ(splashClipRegionTestRect(r.get(), 100, 0, 120, 10), splashClipAllOutside);
  // Span arguments are x0, x1, y. The span -5..-1 lies left of xMin 0.
  EXPECT_EQ(splashClipRegionTestSpan(r.get(), -5, -1, 3), splashClipAllOutside);
  EXPECT_EQ(splashClipRegionTestSpan(r.get(), 3, 20, 3), splashClipAllInside);
}

TEST(ClipRegion, ClipToRectOnlyShrinks) {
  ClipPtr r(splashClipRegionCreate(0, 0, 100, 100, 0));
  // Only the intersection is kept. x becomes 10.5..100, since 150 cannot widen past the old 100. y
  // becomes 0..30.25. The integer bounds are the floors 10 and 30.
  splashClipRegionClipToRect(r.get(), 150, -20, 10.5, 30.25);
  EXPECT_EQ(r->xMin, 10.5);
  EXPECT_EQ(r->xMinI, 10);
  EXPECT_EQ(r->xMax, 100);
  EXPECT_EQ(r->yMin, 0);
  EXPECT_EQ(r->yMax, 30.25);
  EXPECT_EQ(r->yMaxI, 30);
  // Huge and NaN bounds never reach an int conversion unclamped.
  splashClipRegionClipToRect(r.get(), -1e300, -1e300, 1e300, NAN);
  EXPECT_EQ(r->xMax, 100);
  // This rect lies wholly right of the region. xMinI must stay positive and no point inside may
  // remain.
  splashClipRegionClipToRect(r.get(), 1e300, 0, 2e300, 10);
  EXPECT_GT(r->xMinI, 0);
  EXPECT_EQ(splashClipRegionTestPoint(r.get(), 50, 5), 0);
}

TEST(ClipRegion, AxisParallelRectanglePathsTakeTheRectangleRoute) {
  StateHolder st;
  struct Case {
    bool clockwise;
    double angle;
    bool rectangle;
  } cases[] = {{true, 0, true}, {false, 0, true}, {true, 0.3, false}};
  for (const Case& c : cases) {
    ClipPtr r(splashClipRegionCreate(0, 0, 100, 100, 0));
    PathPtr p = rectPath(-10, -5, 10, 5, c.clockwise);
    const double co = std::cos(c.angle), si = std::sin(c.angle);
    // The matrix is laid out as a, b, c, d, e, f: a rotation by angle, then a translation of 50,
    // 50.
    const double m[6] = {co, si, -si, co, 50, 50};
    std::memcpy(st.s->matrix, m, sizeof m);
    EXPECT_EQ(splashClipRegionClipToPath(r.get(), p.get(), st.s, 1, 0), splashOk);
    if (c.rectangle) {
      EXPECT_EQ(r->length, 0);
      EXPECT_EQ(r->xMin, 40);
      EXPECT_EQ(r->yMax, 55);
    } else {
      EXPECT_EQ(r->length, 1);
      EXPECT_EQ(r->xMin, 0);
    }
  }
  // Corners off by the smallest amount make it a path.
  ClipPtr r(splashClipRegionCreate(0, 0, 100, 100, 0));
  PathPtr p = makePath();
  splashRasterPathMoveTo(p.get(), 10, 10);
  splashRasterPathLineTo(p.get(), 20, 10);
  // Raising one corner by a single ulp above 20 is enough to lose the rectangle case.
  splashRasterPathLineTo(p.get(), 20, std::nextafter(20.0, 30.0));
  splashRasterPathLineTo(p.get(), 10, 20);
  splashRasterPathClose(p.get());
  const double id[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(st.s->matrix, id, sizeof id);
  splashClipRegionClipToPath(r.get(), p.get(), st.s, 1, 0);
  EXPECT_EQ(r->length, 1);
}

TEST(ClipRegion, EmptyPathEmptiesTheRegion) {
  StateHolder st;
  ClipPtr r(splashClipRegionCreate(0, 0, 100, 100, 0));
  PathPtr p = makePath();
  // A subpath without segments encloses nothing. The region then excludes every sampled point.
  splashRasterPathMoveTo(p.get(), 5, 5);  // no segments
  EXPECT_EQ(splashClipRegionClipToPath(r.get(), p.get(), st.s, 1, 0), splashOk);
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 100; x += 7) EXPECT_EQ(splashClipRegionTestPoint(r.get(), x, y), 0);
  EXPECT_NE(splashClipRegionTestRect(r.get(), 0, 0, 99, 99), splashClipAllInside);
}

// After 33 paths, the capacity is expected to be 64.
TEST(ClipRegion, PathClipTestsAndGrowth) {
  StateHolder st;
  ClipPtr r(splashClipRegionCreate(0, 0, 100, 100, 0));
  for (int i = 0; i < 33; ++i) {
    PathPtr p = diamond(50, 50, 40 + i * 0.01);
    splashClipRegionClipToPath(r.get(), p.get(), st.s, 1, 0);
  }
  EXPECT_EQ(r->length, 33);
  EXPECT_EQ(r->capacity, 64);
  EXPECT_EQ(splashClipRegionTestPoint(r.get(), 50, 50), 1);
  EXPECT_EQ(splashClipRegionTestPoint(r.get(), 15, 15), 0);
  EXPECT_EQ(splashClipRegionTestSpan(r.get(), 45, 55, 50), splashClipAllInside);
  // At row 50 the diamond spans x 10..90, so a span starting at 5 is only partly inside.
  EXPECT_EQ(splashClipRegionTestSpan(r.get(), 5, 55, 50), splashClipPartial);
  EXPECT_EQ(splashClipRegionTestRect(r.get(), 45, 45, 55, 55), splashClipPartial) << "paths are never scanned for a rectangle";

  // A copy survives the original.
  ClipPtr copy(splashClipRegionCopy(r.get()));
  r.reset();
  EXPECT_EQ(copy->length, 33);
  EXPECT_EQ(splashClipRegionTestPoint(copy.get(), 50, 50), 1);
  EXPECT_EQ(splashClipRegionTestPoint(copy.get(), 15, 15), 0);

  // Copies share their paths: clipping one leaves the other as it was, and
  // either may go first.
  ClipPtr inner(splashClipRegionCopy(copy.get()));
  PathPtr small = diamond(50, 50, 5);
  splashClipRegionClipToPath(inner.get(), small.get(), st.s, 1, 0);
  EXPECT_EQ(inner->length, 34);
  EXPECT_EQ(copy->length, 33);
  EXPECT_EQ(splashClipRegionTestPoint(inner.get(), 50, 42), 0);
  EXPECT_EQ(splashClipRegionTestPoint(copy.get(), 50, 42), 1);
  copy.reset();
  EXPECT_EQ(splashClipRegionTestPoint(inner.get(), 50, 50), 1);
  EXPECT_EQ(splashClipRegionTestSpan(inner.get(), 44, 56, 50), splashClipPartial);
}

TEST(ClipRegion, AntialiasedTestsUseSubpixels) {
  StateHolder st;
  ClipPtr r(splashClipRegionCreate(0, 0, 100, 100, 1));
  PathPtr p = diamond(50, 50, 20);
  splashClipRegionClipToPath(r.get(), p.get(), st.s, 1, 0);
  ASSERT_EQ(r->length, 1);
  // The diamond's top vertex has x 50. A stored x0 of 200 shows a horizontal factor of 4.
  EXPECT_EQ(r->paths[0]->segments[0].x0, 200) << "stored in sub-pixel space";
  EXPECT_EQ(splashClipRegionTestPoint(r.get(), 50, 50), 1);
  // The top vertex sits at y 30, so row 29 is outside.
  EXPECT_EQ(splashClipRegionTestPoint(r.get(), 50, 29), 0);
  EXPECT_EQ(splashClipRegionTestSpan(r.get(), 45, 55, 50), splashClipAllInside);
}

TEST(ClipRegion, MaskAALineLeftRightAndPath) {
  // Left edge at 2.5: sub-pixels 0..9 are cleared in every sub-row.
  BitmapPtr buf(splashRasterBitmapCreate(4 * 8, 4, 1, splashModeMono1, 0, 1));
  // Sets every bit of the four 4-byte sub-rows, so each cleared bit shows.
  std::memset(buf->data, 0xFF, 16);
  ClipPtr r(splashClipRegionCreate(2.5, 0, 5.6, 10, 1));
  int x0 = 0, x1 = 7;
  // x0 and x1 are narrowed from 0..7 to the clip's integer columns 2..5.
  splashClipRegionMaskAALine(r.get(), buf.get(), &x0, &x1, 3);
  EXPECT_EQ(x0, 2);
  EXPECT_EQ(x1, 5);
  for (int row = 0; row < 4; ++row) {
    const uint8_t* d = buf->data + row * buf->rowSize;
    EXPECT_EQ(d[0], 0x00) << row;
    EXPECT_EQ(d[1], 0x3F) << row << ": bits 8 and 9 cleared, 10 on kept";
    // Right edge: R = floor(22.4) + 1 = 23; bit 23 onwards cleared.
    EXPECT_EQ(d[2], 0xFE) << row;
    EXPECT_EQ(d[3], 0x00) << row;
  }
  // Each count is kept bits times 4 sub-rows. Pixel 2 covers sub-pixels 8..11 and keeps 10 and 11,
  // giving 8. Pixel 3 keeps all four, giving 16. Pixel 5 covers 20..23 and keeps three, giving 12.
  EXPECT_EQ(splashAABufferCoverage(buf.get(), 2), 8);
  EXPECT_EQ(splashAABufferCoverage(buf.get(), 3), 16);
  EXPECT_EQ(splashAABufferCoverage(buf.get(), 5), 12);
}
