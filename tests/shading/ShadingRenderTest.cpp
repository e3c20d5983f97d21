// Shading scenes (tests/data/shading, made by make_shading.py) rendered by
// the engine and compared with the reference renderer's images.
//
// Tolerance: shadings are smooth, so away from edges the two renderers
// should agree within a few levels. Ours paints bands of colours that
// differ by at most 1/256 of the range (one level) and the reference
// interpolates per pixel, so band positions cost up to about two levels;
// colour ramps also differ where either renderer rounds a function. A
// pixel counts as close when every channel is within 12 levels of the
// reference pixel there or at one of its neighbours (shape edges are
// anti-aliased differently); at least 98 % of the pixels must be close and
// the mean difference at the same place must stay below 4 levels (about 3
// at 72 dpi and 1 to 2 at 150 dpi were measured). Tiling scenes: see below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "tests/support/ImageCompare.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/shading/";

struct Result {
  double closeShare = 0;
  double mean = 255;
};

// Close: every channel within 12 levels of the reference pixel there or next to it.
Result compareSmooth(const Rgb& a, const Rgb& b) {
  Result r;
  Comparison c;
  if (!compare(a, b, &c, 12)) return r;
  r.closeShare = 1 - c.mismatchedShare;
  r.mean = c.meanDifference;
  return r;
}

class ShadingScenes : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(ShadingScenes, MatchReferenceWithinFewLevels) {
  const std::string name = std::get<0>(GetParam());
  const int dpi = std::get<1>(GetParam());
  Rgb ours, ref;
  ASSERT_TRUE(renderPage(dataDir + name + ".pdf", dpi, &ours));
  ASSERT_TRUE(readPng(dataDir + name + "-" + std::to_string(dpi) + ".png", &ref));
  ASSERT_LE(std::abs(ours.width - ref.width), 1);
  ASSERT_LE(std::abs(ours.height - ref.height), 1);
  Result r = compareSmooth(ours, ref);
  EXPECT_GE(r.closeShare, 0.98);
  // Tiling cells are hard-edged and drawn without anti-aliasing while the
  // reference smooths every edge: at 72 dpi a quarter of the pixels of the
  // fine cells are edges differing by up to the full contrast.
  EXPECT_LT(r.mean, name.compare(0, 6, "tiling") == 0 ? 16.0 : 4.0);
}

INSTANTIATE_TEST_SUITE_P(Shadings, ShadingScenes,
                         ::testing::Combine(::testing::Values("axial", "axial_extend", "axial_gray_rotated",
                                                              "radial_enclosed", "radial_focus", "radial_cone",
                                                              "radial_cone_extend", "pattern_background",
                                                              "pattern_stroke_radial", "function_shading",
                                                              "gouraud_free", "gouraud_lattice", "tiling_colored",
                                                              "tiling_uncolored", "tiling_image_group"),
                                            ::testing::Values(72, 150)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
                           return std::string(std::get<0>(i.param)) + "_" + std::to_string(std::get<1>(i.param));
                         });

// The comparison can fail: extends change the picture well beyond the
// tolerance.
TEST(ShadingScenesSelfCheck, ConeWithoutExtendDiffersFromExtended) {
  Rgb a, b;
  ASSERT_TRUE(renderPage(dataDir + "radial_cone.pdf", 72, &a));
  ASSERT_TRUE(readPng(dataDir + "radial_cone_extend-72.png", &b));
  Result r = compareSmooth(a, b);
  EXPECT_LT(r.closeShare, 0.9);
}

}  // namespace
