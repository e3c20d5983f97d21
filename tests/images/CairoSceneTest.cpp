// Scenes drawn by cairo (tests/data/cairo, made by make_cairo.py): a Coons
// mesh, linear and radial gradients with extends, images with alpha and
// with a gradient mask, a group painted at half opacity and shapes in
// blend modes. The engine renders cairo's PDF; the result is compared with
// two references: mutool's rendering of the same PDF and cairo's own
// raster of the same drawing.
//
// Tolerance: a pixel matches when each channel is within 12 levels of the
// reference pixel there or next to it (edges are anti-aliased differently,
// smooth colours are banded by one level here and interpolated there); at
// least 97 % of the pixels must match and the mean difference at the same
// place must stay below 4.5 levels. Measured: means 0.3 to 3.5 (gradients
// at 72 dpi are the largest: the clip's edges there fall on whole pixels,
// which ours paints and the references do not), 98 % to 100 % matching.
// Before the axial bands covered the clip box's corners, the gradients
// scene missed a triangle: mean 11.7, 94.7 % matching.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/support/ImageCompare.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/cairo/";

class CairoScenes : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(CairoScenes, MatchBothReferences) {
  const std::string name = std::get<0>(GetParam());
  const int dpi = std::get<1>(GetParam());
  Rgb ours;
  ASSERT_TRUE(renderPage(dataDir + name + ".pdf", dpi, &ours));
  for (const char* oracle : {"", "-cairo"}) {
    Rgb ref;
    ASSERT_TRUE(readPng(dataDir + name + oracle + "-" + std::to_string(dpi) + ".png", &ref));
    Comparison c;
    ASSERT_TRUE(compare(ours, ref, &c, 12)) << ours.width << "x" << ours.height;
    EXPECT_GE(1 - c.mismatchedShare, 0.97) << "reference" << oracle;
    EXPECT_LT(c.meanDifference, 4.5) << "reference" << oracle;
  }
}

INSTANTIATE_TEST_SUITE_P(Cairo, CairoScenes,
                         ::testing::Combine(::testing::Values("cairo_mesh", "cairo_gradients", "cairo_images",
                                                              "cairo_groups"),
                                            ::testing::Values(72, 150)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
                           return std::string(std::get<0>(i.param)) + "_" + std::to_string(std::get<1>(i.param));
                         });

// The comparison can fail: one scene against another scene's reference.
TEST(CairoScenesSelfCheck, SceneDiffersFromOtherScene) {
  Rgb ours, ref;
  ASSERT_TRUE(renderPage(dataDir + "cairo_images.pdf", 72, &ours));
  ASSERT_TRUE(readPng(dataDir + "cairo_groups-cairo-72.png", &ref));
  Comparison c;
  ASSERT_TRUE(compare(ours, ref, &c, 12));
  EXPECT_LT(1 - c.mismatchedShare, 0.9);
}

}  // namespace
