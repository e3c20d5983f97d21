// Halftone screens: matrix sizes, the documented matrices, thresholds and
// the stochastic screen's own generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/raster/splash/SplashHalftoneScreen.h"

namespace {
// Lets unique_ptr release a screen through splashHalftoneScreenFree, so each screen is freed at
// scope end even when an ASSERT returns from the test early.
struct ScreenDeleter {
  void operator()(SplashHalftoneScreen* s) const { splashHalftoneScreenFree(s); }
};
using ScreenPtr = std::unique_ptr<SplashHalftoneScreen, ScreenDeleter>;

// Packs the arguments in the field order of SplashHalftoneParams (kind, size, radius, gamma,
// black, white); a refused parameter set yields an empty ScreenPtr, which the tests check as a
// bool.
ScreenPtr make(int kind, int size, int radius = 2, double gamma = 1, double black = 0, double white = 1) {
  SplashHalftoneParams p{kind, size, radius, gamma, black, white};
  return ScreenPtr(splashHalftoneScreenCreate(&p));
}

// Copies the size x size thresholds in row order, and s must be a created screen. When called as
// cells(make(...).get()), the temporary ScreenPtr lives to the end of the full expression, so the
// copy is taken before the screen is freed.
std::vector<int> cells(const SplashHalftoneScreen* s) {
  return std::vector<int>(s->matrix, s->matrix + s->size * s->size);
}
}  // namespace

// Pins how each kind adjusts the requested size. Dispersed rises to a power of two (5 becomes 8).
// Clustered drops to an even size with 2 as the floor (7 becomes 6; 1, 0 and -3 become 2).
// Stochastic turns 3 into 4 and keeps 10.
TEST(Halftone, MatrixSizeByKind) {
  struct Case {
    int kind, size, radius, expected;
  } cases[] = {
      {splashScreenDispersed, 5, 2, 8},  {splashScreenDispersed, 4, 2, 4},
      {splashScreenDispersed, 2, 2, 2},  {splashScreenClustered, 7, 2, 6},
      {splashScreenClustered, 1, 2, 2},  {splashScreenClustered, 0, 2, 2},
      {splashScreenClustered, -3, 2, 2}, {splashScreenStochasticClustered, 3, 2, 4},
      {splashScreenStochasticClustered, 10, 2, 10},
  };
  for (const Case& c : cases) {
    ScreenPtr s = make(c.kind, c.size, c.radius);
    ASSERT_TRUE(s) << "kind " << c.kind << " size " << c.size;
    EXPECT_EQ(s->size, c.expected) << "kind " << c.kind << " size " << c.size;
  }
}

TEST(Halftone, RefusesDegenerateParameters) {
  // A one-cell dispersed matrix divides by zero in its value formula; a
  // stochastic radius of 0 divides by zero in its region numbering.
  EXPECT_FALSE(make(splashScreenDispersed, 1));
  // Unlike clustered screens, which clamp small sizes to 2, dispersed screens refuse zero and
  // negative sizes.
  EXPECT_FALSE(make(splashScreenDispersed, 0));
  EXPECT_FALSE(make(splashScreenDispersed, -5));
  EXPECT_FALSE(make(splashScreenStochasticClustered, 10, 0));
  EXPECT_FALSE(make(splashScreenStochasticClustered, 10, -1));
  // A side of 1 << 20 means 2^40 cells, beyond an int; a stochastic size of 5000 is refused too,
  // while 256 is accepted further down.
  EXPECT_FALSE(make(splashScreenDispersed, 1 << 20));
  EXPECT_FALSE(make(splashScreenStochasticClustered, 5000, 2));
  EXPECT_FALSE(make(7, 4));
  // Null parameters still give a screen, and freeing null is allowed.
  EXPECT_TRUE(ScreenPtr(splashHalftoneScreenCreate(nullptr)));
  splashHalftoneScreenFree(nullptr);
}

// Thresholds in row order: for an n x n dispersed or clustered matrix they are the multiples of
// 255 / (n*n - 1), so 85 apart for n = 2 and 17 apart for n = 4, with the zero cell raised to 1.
TEST(Halftone, DocumentedMatrices) {
  EXPECT_EQ(cells(make(splashScreenDispersed, 2).get()), (std::vector<int>{85, 170, 255, 1}));
  EXPECT_EQ(cells(make(splashScreenDispersed, 4).get()),
            (std::vector<int>{17, 255, 34, 204, 153, 85, 170, 102, 51, 221, 1, 238, 187, 119, 136, 68}));
  EXPECT_EQ(cells(make(splashScreenClustered, 2).get()), (std::vector<int>{1, 255, 170, 85}));
  EXPECT_EQ(cells(make(splashScreenClustered, 4).get()),
            (std::vector<int>{136, 1, 85, 221, 34, 170, 255, 119, 68, 204, 153, 17, 238, 102, 51, 187}));
}

// After sorting, std::unique returns end only when no two neighbours match, so the 64 cells hold
// 64 distinct thresholds, none below 1.
TEST(Halftone, DispersedCoversEveryThresholdOnce) {
  ScreenPtr s = make(splashScreenDispersed, 8);
  std::vector<int> v = cells(s.get());
  for (int x : v) EXPECT_GE(x, 1);
  std::sort(v.begin(), v.end());
  EXPECT_EQ(std::unique(v.begin(), v.end()), v.end()) << "each cell is written exactly once";
}

TEST(Halftone, ThresholdsAndGamma) {
  ScreenPtr s = make(splashScreenDispersed, 4);
  EXPECT_EQ(s->minValue, 1);
  EXPECT_EQ(s->maxValue, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Over an 8 x 8 area, two periods of the 4 x 4 matrix each way, value 255 always sets the
      // bit and value 0 never does.
      EXPECT_EQ(splashHalftoneScreenTest(s.get(), x, y, 255), 1);
      EXPECT_EQ(splashHalftoneScreenTest(s.get(), x, y, 0), 0);
    }
  // Gamma 2 on the 2x2 dispersed matrix: 85 -> 28, 170 -> 113, 255 -> 255, 1 -> 1 (raised to black = 1).
  EXPECT_EQ(cells(make(splashScreenDispersed, 2, 2, 2.0).get()), (std::vector<int>{28, 113, 255, 1}));
  // Thresholds clamp: black 0.5 -> 128, white 0.6 -> 153.
  ScreenPtr t = make(splashScreenDispersed, 2, 2, 1.0, 0.5, 0.6);
  // Every cell is clamped into [128, 153]: 85 and 1 rise to 128, and 170 and 255 fall to 153; 0.5
  // * 255 = 127.5 rounds up to 128, and 0.6 * 255 = 153.
  EXPECT_EQ(cells(t.get()), (std::vector<int>{128, 153, 153, 128}));
  EXPECT_EQ(t->minValue, 128);
  EXPECT_EQ(t->maxValue, 153);
}

// For the 52 values 0, 5, ..., 255, x = -1 must test like x = 1 and y = -3 like y = 3.
TEST(Halftone, NegativeCoordinatesMirror) {
  ScreenPtr s = make(splashScreenDispersed, 4);
  for (int v = 0; v < 256; v += 5) {
    EXPECT_EQ(splashHalftoneScreenTest(s.get(), -1, 0, (uint8_t)v), splashHalftoneScreenTest(s.get(), 1, 0, (uint8_t)v));
    EXPECT_EQ(splashHalftoneScreenTest(s.get(), 2, -3, (uint8_t)v), splashHalftoneScreenTest(s.get(), 2, 3, (uint8_t)v));
  }
}

TEST(Halftone, StochasticIsDeterministicAndLeavesRandAlone) {
  // Records the value rand gives after seeding 99, reseeds, builds a screen and asks again;
  // getting the same value shows the build neither drew from nor reseeded the global generator.
  std::srand(99);
  int expectedNext = std::rand();
  std::srand(99);
  ScreenPtr a = make(splashScreenStochasticClustered, 100, 2);
  EXPECT_EQ(std::rand(), expectedNext) << "building a screen must not reseed the run-time generator";
  // A second build with the same parameters must give identical cells, so the screen's own
  // generator starts from the same state on each build.
  ScreenPtr b = make(splashScreenStochasticClustered, 100, 2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(cells(a.get()), cells(b.get()));
  // Every dot centre gets 255; count them: the placement yields 763 dots.
  int dots = 0;
  for (int v : cells(a.get())) dots += v == 255;
  EXPECT_EQ(dots, 763);
}

// The stochastic matrices, pinned by a hash of their cells: the search for
// each cell's nearest dot may be done faster, never differently (ties go to
// the dot placed first).
TEST(Halftone, StochasticMatricesArePinned) {
  struct Case {
    int size, radius;
    uint32_t hash;
  } cases[] = {{2, 1, 399398718u},    {4, 2, 172577210u},   {10, 2, 4097428719u}, {33, 3, 190064154u},
               {100, 2, 1304742759u}, {64, 5, 927787846u}, {256, 1, 337323547u}, {40, 20, 916229694u},
               {256, 3, 3351514965u}, {200, 4, 3262919706u}, {150, 7, 2380077712u}};
  for (const Case& c : cases) {
    ScreenPtr s = make(splashScreenStochasticClustered, c.size, c.radius);
    ASSERT_TRUE(s) << c.size;
    uint32_t h = 2166136261u;
    // A 32-bit xor-then-multiply hash over the cells in row order; a changed value or position
    // alters it, so any change to dot placement or to the nearest-dot search shows here.
    for (int v : cells(s.get())) h = (h ^ (uint32_t)v) * 16777619u;
    EXPECT_EQ(c.hash, h) << "size " << c.size << " radius " << c.radius;
  }
}

// The result is the squared distance on a 10 x 10 torus. From 9 to 0 wraps to a gap of 1. From
// (1,1) to (4,5) the gaps are 3 and 4, giving 9 + 16. A gap of 5, half the period, gives 25 + 25 =
// 50.
TEST(Halftone, WrapDistance) {
  EXPECT_EQ(splashHalftoneWrapDistance(0, 0, 9, 0, 10), 1);
  EXPECT_EQ(splashHalftoneWrapDistance(1, 1, 4, 5, 10), 9 + 16);
  EXPECT_EQ(splashHalftoneWrapDistance(0, 0, 5, 5, 10), 50);
}

TEST(Halftone, CopyIsDeep) {
  ScreenPtr s = make(splashScreenDispersed, 4);
  ScreenPtr c(splashHalftoneScreenCopy(s.get()));
  ASSERT_TRUE(c);
  // A different matrix pointer with equal contents shows that the copy owns its own cells; both
  // ScreenPtrs free their screen at scope end.
  EXPECT_NE(c->matrix, s->matrix);
  EXPECT_EQ(cells(c.get()), cells(s.get()));
  EXPECT_EQ(c->minValue, s->minValue);
}

// Settings kind 0 chooses by resolution: 72 x 72 gives dispersed 4, 300 x 300 gives stochastic 100
// with radius 2, and 300 x 299.9 falls back to dispersed, so both axes must reach 300. Kind 1
// keeps dispersed even at 600. Kinds 2 and 3 give clustered 10 and stochastic 100 with radius 2,
// unless a size and radius other than -1 are passed.
TEST(Halftone, DeviceChoiceBySettingsAndResolution) {
  struct Case {
    int settingsKind, size, radius;
    double h, v;
    int kind, expectSize, expectRadius;
  } cases[] = {
      {0, -1, -1, 72, 72, splashScreenDispersed, 4, -1},
      {0, -1, -1, 300, 300, splashScreenStochasticClustered, 100, 2},
      {0, -1, -1, 300, 299.9, splashScreenDispersed, 4, -1},
      {1, -1, -1, 600, 600, splashScreenDispersed, 4, -1},
      {2, -1, -1, 72, 72, splashScreenClustered, 10, -1},
      {3, -1, -1, 72, 72, splashScreenStochasticClustered, 100, 2},
      {3, 50, 3, 72, 72, splashScreenStochasticClustered, 50, 3},
      {2, 6, -1, 72, 72, splashScreenClustered, 6, -1},
  };
  for (const Case& c : cases) {
    SplashHalftoneParams p = splashHalftoneParamsForDevice(c.settingsKind, c.size, c.radius, 1.5, 0.1, 0.9, c.h, c.v);
    EXPECT_EQ(p.kind, c.kind) << c.settingsKind << " at " << c.h << "x" << c.v;
    EXPECT_EQ(p.size, c.expectSize) << c.settingsKind;
    // The radius is compared only for the stochastic kind; the other rows carry -1 there.
    if (p.kind == splashScreenStochasticClustered) {
      EXPECT_EQ(p.dotRadius, c.expectRadius) << c.settingsKind;
    }
    // Gamma and the white threshold pass through unchanged, so exact comparison of doubles holds.
    EXPECT_EQ(p.gamma, 1.5);
    EXPECT_EQ(p.whiteThreshold, 0.9);
  }
}
