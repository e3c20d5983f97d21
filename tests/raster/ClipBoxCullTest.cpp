// Parts of a path beyond the clip's box are left out or cut to chords
// before scanning; inside the box the pixels must be those of a draw that
// keeps everything in view.
#include <gtest/gtest.h>

#include <random>

#include "tests/raster/RasterTestUtil.h"

namespace {

const int kSize = 160;
const int kClip0 = 40, kClip1 = 120;

// Closed subpaths of lines and curves reaching far past the bitmap.
PathPtr randomCullPath(std::mt19937& rng) {
  std::uniform_real_distribution<double> far(-400, kSize + 400), near(-20, kSize + 20);
  PathPtr p = makePath();
  const int subpaths = 1 + (int)(rng() % 3);
  for (int s = 0; s < subpaths; ++s) {
    auto pick = [&]() { return rng() % 3 == 0 ? near(rng) : far(rng); };
    splashRasterPathMoveTo(p.get(), pick(), pick());
    const int n = 2 + (int)(rng() % 5);
    for (int i = 0; i < n; ++i) {
      if (rng() % 2)
        splashRasterPathCurveTo(p.get(), pick(), pick(), pick(), pick(), pick(), pick());
      else
        splashRasterPathLineTo(p.get(), pick(), pick());
    }
    splashRasterPathClose(p.get());
  }
  return p;
}

}  // namespace

TEST(ClipBoxCull, FarPartsLeaveThePixelsInsideTheClipAsTheyWere) {
  std::mt19937 rng(20261212);
  for (int scene = 0; scene < 400; ++scene) {
    const bool aa = scene % 2 == 0, evenOdd = scene % 4 < 2, stroke = scene % 5 == 0;
    PathPtr path = randomCullPath(rng);
    const double width = 1 + (rng() % 40);
    Canvas whole(kSize, kSize, splashModeMono8, aa), cut(kSize, kSize, splashModeMono8, aa);
    for (Canvas* cv : {&whole, &cut}) {
      cv->setFill(0, 0, 0);
      cv->setStroke(0, 0, 0);
      splashRasterSetLineWidth(cv->c(), width);
      splashRasterSetLineCap(cv->c(), 1);
      splashRasterSetLineJoin(cv->c(), 1);
    }
    splashClipRegionClipToRect(splashRasterCurrentState(cut.c())->clip, kClip0, kClip0, kClip1 - 0.001,
                               kClip1 - 0.001);
    for (Canvas* cv : {&whole, &cut}) {
      if (stroke)
        splashRasterStrokePath(cv->c(), path.get());
      else
        splashRasterFillPath(cv->c(), path.get(), evenOdd);
    }
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const bool inside = x >= kClip0 && x < kClip1 && y >= kClip0 && y < kClip1;
        ASSERT_EQ(cut.grey(x, y), inside ? whole.grey(x, y) : 255)
            << "scene " << scene << " at " << x << "," << y << (stroke ? " stroke" : " fill");
      }
  }
}
