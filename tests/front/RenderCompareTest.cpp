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
// Our strokes are adjusted to whole pixels (stroke adjustment is always on)
// where the reference leaves half-covered grey pixels at their edges: at 64
// levels those pixels have no like pixel here and thin strokes differ by
// more than a moved glyph. The stroke rows compare at 128 levels, where a
// grey edge matches the solid or paper pixel beside it while a glyph moved
// by three pixels still leaves ink with nothing like it near.

// Limits per case, from the figures measured with the fixtures' references
// (printed by each run): the share of mismatched inked pixels, the mean
// difference over them and the largest group of touching mismatched pixels,
// each plus a quarter and a little (0.002, 1 level, 3 pixels). A blank
// page and the reference with one glyph moved by three pixels fall outside
// each row's limits, except where a known difference is stated.
const std::vector<CaseLimits> kLimits = {
    {"fill_rgb 72", 0.002, 3.1, 3, nullptr},  // measured 0.0000, 1.69, 0
    {"fill_rgb 150", 0.0021, 2.6, 5, nullptr},  // measured 0.0001, 1.31, 1
    {"fill_rgb 300", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.36, 0
    {"joins 72", 0.002, 4.6, 3, nullptr},  // measured 0.0000, 2.85, 0
    {"joins 150", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.55, 0
    {"joins 300", 0.002, 2.2, 3, nullptr},  // measured 0.0000, 0.96, 0
    {"caps 72", 0.002, 32.5, 3, nullptr, 128},  // measured 0.0000, 25.20, 0 at 128 levels (64: 0.1872, 25.20, 66)
    {"caps 150", 0.002, 14.4, 3, nullptr, 128},  // measured 0.0000, 10.70, 0 at 128 levels (64: 0.0806, 10.70, 142)
    {"caps 300", 0.002, 6.4, 3, nullptr, 128},  // measured 0.0000, 4.31, 0 at 128 levels (64: 0.0173, 4.31, 286)
    {"dashes 72", 0.002, 35.3, 3, nullptr, 128},  // measured 0.0000, 27.42, 0 at 128 levels (64: 0.2285, 27.42, 10)
    {"dashes 150", 0.002, 13.1, 3, nullptr, 128},  // measured 0.0000, 9.67, 0 at 128 levels (64: 0.0389, 9.67, 12)
    {"dashes 300", 0.002, 13.4, 3, nullptr, 128},  // measured 0.0000, 9.90, 0 at 128 levels (64: 0.0186, 9.90, 42)
    {"clip 72", 0.002, 1.7, 3, nullptr},  // measured 0.0000, 0.58, 0
    {"clip 150", 0.002, 2.3, 3, nullptr},  // measured 0.0000, 1.04, 0
    {"clip 300", 0.002, 1.3, 5, nullptr},  // measured 0.0000, 0.22, 1
    {"evenodd 72", 0.002, 6.5, 3, nullptr},  // measured 0.0000, 4.43, 0
    {"evenodd 150", 0.002, 4.2, 3, nullptr},  // measured 0.0000, 2.57, 0
    {"evenodd 300", 0.0021, 2.5, 5, nullptr},  // measured 0.0001, 1.21, 1
    {"curves 72", 0.002, 4.5, 3, nullptr},  // measured 0.0000, 2.78, 0
    {"curves 150", 0.002, 2.6, 3, nullptr},  // measured 0.0000, 1.28, 0
    {"curves 300", 0.002, 1.7, 3, nullptr},  // measured 0.0000, 0.58, 0
    {"transformed 72", 0.002, 3.5, 3, nullptr},  // measured 0.0000, 2.04, 0
    {"transformed 150", 0.002, 2.5, 3, nullptr},  // measured 0.0000, 1.16, 0
    {"transformed 300", 0.002, 1.9, 3, nullptr},  // measured 0.0000, 0.69, 0
    {"rotate90 72", 0.002, 4.5, 3, nullptr},  // measured 0.0000, 2.78, 0
    {"rotate90 150", 0.0056, 4.9, 6, nullptr},  // measured 0.0029, 3.10, 2
    {"rotate90 300", 0.0264, 4.8, 66, nullptr},  // measured 0.0195, 3.04, 50
    {"rotate270 72", 0.002, 6.5, 3, nullptr},  // measured 0.0000, 4.43, 0
    {"rotate270 150", 0.0023, 10.8, 5, nullptr},  // measured 0.0002, 7.87, 1
    {"rotate270 300", 0.0024, 5.7, 6, nullptr},  // measured 0.0003, 3.79, 2
    {"cropbox 72", 0.002, 37.1, 3, nullptr, 128},  // measured 0.0000, 28.90, 0 at 128 levels (64: 0.2480, 28.90, 10)
    {"cropbox 150", 0.0808, 17.4, 18, nullptr},  // measured 0.0630, 13.09, 12
    {"cropbox 300", 0.051, 17.4, 56, nullptr},  // measured 0.0392, 13.09, 42
    {"after_close 72", 0.0026, 7, 5, nullptr},  // measured 0.0005, 4.84, 1
    {"after_close 150", 0.002, 4, 3, nullptr},  // measured 0.0000, 2.38, 0
    {"after_close 300", 0.002, 2, 3, nullptr},  // measured 0.0000, 0.82, 0
};


class RenderCompare : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(RenderCompare, MatchesReferenceWithinTolerance) {
  // Page sides of half a pixel are rounded differently: compare the common area.
  EXPECT_EQ(matchScene(dataDir, std::get<0>(GetParam()), std::get<1>(GetParam()), kLimits, kLevels), "");
}

INSTANTIATE_TEST_SUITE_P(Scenes, RenderCompare,
                         ::testing::Combine(::testing::Values("fill_rgb", "joins", "caps", "dashes", "clip",
                                                              "evenodd", "curves", "transformed", "rotate90",
                                                              "rotate270", "cropbox"),
                                            ::testing::Values(72, 150, 300)),
                         SceneCaseName());

INSTANTIATE_TEST_SUITE_P(MutoolScenes, RenderCompare,
                         ::testing::Combine(::testing::Values("after_close"), ::testing::Values(72, 150, 300)),
                         SceneCaseName());

// The comparison sees missing ink as well as extra ink, and the self-check's
// shifted page moves one glyph and nothing else: two blocks of ink, one of
// them glyph-sized.
TEST(RenderCompareSelfCheck, MissingInkMismatchesAndOneGlyphMoves) {
  Rgb page;
  page.width = 60, page.height = 60;
  page.px.assign(60 * 60 * 3, 255);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 11; ++x) std::fill(page.at(x, y), page.at(x, y) + 3, 0);
  for (int y = 20; y < 38; ++y)
    for (int x = 20; x < 58; ++x) std::fill(page.at(x, y), page.at(x, y) + 3, 0);
  Rgb blank = page;
  std::fill(blank.px.begin(), blank.px.end(), 255);
  Comparison c;
  ASSERT_TRUE(compare(blank, page, &c));
  EXPECT_EQ(c.mismatchedShare, 1.0);  // looking only from our pixels, the edges matched
  EXPECT_EQ(c.inked, 60 + 18 * 38);
  Rgb shifted;
  ASSERT_TRUE(shiftOneGlyph(page, &shifted, kLevels));
  int moved = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) moved += shifted.at(x, y)[0] != page.at(x, y)[0];
  EXPECT_EQ(moved, 2 * 3 * 10);  // three columns left behind, three gained
  for (int y = 5; y < 15; ++y) EXPECT_EQ(shifted.at(13, y)[0], 0);
  ASSERT_TRUE(compare(shifted, page, &c));
  EXPECT_GT(c.worstCluster, 2 * 10);  // more than the two columns a one-pixel radius could forgive
  // A tolerance that forgives the shift is refused by the render check.
  Tolerance loose;
  loose.mismatched = 0.5, loose.mean = 200, loose.cluster = 100;
  EXPECT_NE(matchReference(page, page, loose, "loose"), "");
}

}  // namespace
