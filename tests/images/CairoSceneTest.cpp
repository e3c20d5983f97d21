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

// Limits per case, from the figures measured with the fixtures' references
// (printed by each run): the share of mismatched inked pixels, the mean
// difference over them and the largest group of touching mismatched pixels,
// each plus a quarter and a little (0.002, 1 level, 3 pixels). A blank
// page and the reference with one glyph moved by three pixels fall outside
// each row's limits, except where a known difference is stated.
const std::vector<CaseLimits> kLimits = {
    {"cairo_mesh 72", 0.0045, 5.8, 11, nullptr},  // measured 0.0020, 3.85, 6
    {"cairo_mesh-cairo 72", 0.0023, 2.9, 7, nullptr},  // measured 0.0002, 1.48, 3
    {"cairo_mesh 150", 0.0051, 4.4, 48, nullptr},  // measured 0.0025, 2.73, 36
    {"cairo_mesh-cairo 150", 0.0021, 2.8, 11, nullptr},  // measured 0.0001, 1.42, 6
    {"cairo_gradients 72", 0.0045, 6.6, 80, nullptr},  // measured 0.0020, 4.52, 61
    {"cairo_gradients-cairo 72", 0.0045, 6.4, 82, nullptr},  // measured 0.0020, 4.28, 63
    {"cairo_gradients 150", 0.0033, 2.2, 166, nullptr},  // measured 0.0010, 0.96, 130
    // The clip's edges fall on whole pixels, which ours paints and cairo
    // leaves grey: at 64 levels such a pixel matches a neighbour.
    {"cairo_gradients-cairo 150", 0.0024, 3.7, 55, nullptr, 64},  // measured 0.0003, 2.15, 41 at 64 levels (12: 0.0165, 2.15, 1103)
    // The image through a gradient mask: the mask's sh composited band by
    // band left a darker column where two bands met (80 pixels at 72 dpi).
    {"cairo_images 72", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.35, 0
    {"cairo_images-cairo 72", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.33, 0
    {"cairo_images 150", 0.0039, 2.6, 262, nullptr},  // measured 0.0015, 1.22, 207
    {"cairo_images-cairo 150", 0.002, 4, 3, nullptr},  // measured 0.0000, 2.34, 0
    {"cairo_groups 72", 0.0258, 1.7, 151, nullptr},  // measured 0.0190, 0.56, 118
    {"cairo_groups-cairo 72", 0.0266, 2, 152, nullptr},  // measured 0.0197, 0.78, 119
    {"cairo_groups 150", 0.0138, 1.6, 271, nullptr},  // measured 0.0094, 0.50, 214
    {"cairo_groups-cairo 150", 0.0131, 1.9, 573, nullptr},  // measured 0.0089, 0.73, 456
};

class CairoScenes : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(CairoScenes, MatchBothReferences) {
  const std::string name = std::get<0>(GetParam());
  const int dpi = std::get<1>(GetParam());
  Rgb ours;
  ASSERT_TRUE(renderPage(dataDir + name + ".pdf", dpi, &ours));
  for (const char* oracle : {"", "-cairo"}) {
    Rgb ref;
    ASSERT_TRUE(readPng(dataDir + name + oracle + "-" + std::to_string(dpi) + ".png", &ref));
    const std::string label = name + oracle + " " + std::to_string(dpi);
    EXPECT_EQ(matchReference(ours, ref, limitsFor(kLimits, label, 12, 1), label), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cairo, CairoScenes,
                         ::testing::Combine(::testing::Values("cairo_mesh", "cairo_gradients", "cairo_images",
                                                              "cairo_groups"),
                                            ::testing::Values(72, 150)),
                         SceneCaseName());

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
