// Renders vector scenes that cairo drew to a PDF and compares them with
// cairo's own PNG images of the same scenes, and hand-written scenes with
// mutool's images of them (tests/data/render, make_scenes.py and
// make_mutool_scenes.py).
//
// Tolerance: both sides anti-alias, and our strokes are adjusted to whole
// pixels, so edges differ by up to a pixel. A pixel matches when every
// channel is within 64 of the reference pixel at the same place or at one
// of its eight neighbours; at least 99.5 % of the pixels must match, and
// the mean absolute difference at the same place must stay below 8.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/support/ImageCompare.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/render/";

// Same place or a neighbour, as the tolerance above says.
constexpr int kLevels = 64;

class RenderCompare : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(RenderCompare, MatchesReferenceWithinTolerance) {
  std::string name = std::get<0>(GetParam());
  int dpi = std::get<1>(GetParam());
  Rgb ours, ref;
  ASSERT_TRUE(renderPage(dataDir + name + ".pdf", dpi, &ours));
  ASSERT_TRUE(readPng(dataDir + name + "-" + std::to_string(dpi) + ".png", &ref));
  // Page sides of half a pixel are rounded differently: compare the common area.
  Comparison c;
  ASSERT_TRUE(compare(ours, ref, &c, kLevels)) << ours.width << "x" << ours.height;
  EXPECT_LE(c.mismatchedShare, 0.005);
  EXPECT_LT(c.meanDifference, 8.0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RenderCompare,
                         ::testing::Combine(::testing::Values("fill_rgb", "joins", "caps", "dashes", "clip",
                                                              "evenodd", "curves", "transformed", "rotate90",
                                                              "rotate270", "cropbox"),
                                            ::testing::Values(72, 150, 300)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
                           return std::string(std::get<0>(i.param)) + "_" + std::to_string(std::get<1>(i.param));
                         });

INSTANTIATE_TEST_SUITE_P(MutoolScenes, RenderCompare,
                         ::testing::Combine(::testing::Values("after_close"), ::testing::Values(72, 150, 300)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
                           return std::string(std::get<0>(i.param)) + "_" + std::to_string(std::get<1>(i.param));
                         });

// A blank reference differs from every scene: the comparison can fail.
TEST(RenderCompareSelfCheck, SceneDiffersFromOtherScene) {
  Rgb a, b;
  ASSERT_TRUE(renderPage(dataDir + "fill_rgb.pdf", 72, &a));
  ASSERT_TRUE(readPng(dataDir + "evenodd-72.png", &b));
  int64_t differ = 0;
  for (int y = 0; y < std::min(a.height, b.height); ++y)
    for (int x = 0; x < std::min(a.width, b.width); ++x) differ += !pixelsClose(a.at(x, y), b.at(x, y), kLevels);
  EXPECT_GT(differ, 100);
}

}  // namespace
