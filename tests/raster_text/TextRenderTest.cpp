// Text pages (tests/data/text, made by make_text.py) rendered through the
// front door and compared with the reference renderer's images of the same
// pages at 72, 150 and 300 dpi.
//
// Tolerance: glyph edges fall differently between two rasterisers (our
// glyphs are unhinted FreeType coverage, the reference has a scan converter
// of its own), so a pixel counts as matching when every channel is within
// 64 levels of the reference pixel at the same place or at one of its eight
// neighbours (ImageCompare.h). At least 99 % of the pixels must match and
// the mean absolute difference at the same place must stay below 10 (dense
// small text whose edges sit half a pixel apart costs up to about 9; the
// measured values are printed). A missing font, a glyph drawn at the wrong
// size or place, a wrong render mode or a lost text clip each cost far more
// (the self check below shows the scale). The share within 16 levels is
// printed too but not held to: glyph edges alone put 1 to 4 % of the
// pixels of these pages outside it, about what a page without its text
// costs, so it cannot tell the two apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

#include "tests/support/ImageCompare.h"
#include "tests/raster_text/TextTestSupport.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/text/";

class TextScenes : public ::testing::TestWithParam<std::tuple<const char*, int>> {
 protected:
  void SetUp() override { texttest::installStandardFonts(); }
};

TEST_P(TextScenes, MatchReferenceWithinTolerance) {
  const std::string name = std::get<0>(GetParam());
  const int dpi = std::get<1>(GetParam());
  Rgb ours, ref;
  ASSERT_TRUE(renderPage(dataDir + name + ".pdf", dpi, &ours));
  ASSERT_TRUE(readPng(dataDir + name + "-" + std::to_string(dpi) + ".png", &ref));
  Comparison c;
  ASSERT_TRUE(compare(ours, ref, &c)) << ours.width << "x" << ours.height << " against " << ref.width << "x"
                                      << ref.height;
  Comparison c16;
  compare(ours, ref, &c16, 16);
  std::printf("%s %d: mismatched %.4f (at 16 levels %.4f) mean %.3f\n", name.c_str(), dpi, c.mismatchedShare,
              c16.mismatchedShare, c.meanDifference);
  EXPECT_LE(c.mismatchedShare, 0.01);
  EXPECT_LT(c.meanDifference, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Text, TextScenes,
                         ::testing::Combine(::testing::Values("base14", "ttf", "cairo", "modes", "type3", "cid"),
                                            ::testing::Values(72, 150, 300)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
                           return std::string(std::get<0>(i.param)) + "_" + std::to_string(std::get<1>(i.param));
                         });

// A Chinese page of four embedded CID-keyed CFF fonts (a real document's).
INSTANTIATE_TEST_SUITE_P(Cjk, TextScenes, ::testing::Combine(::testing::Values("cjk"), ::testing::Values(72, 150)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
                           return std::string(std::get<0>(i.param)) + "_" + std::to_string(std::get<1>(i.param));
                         });

// The measure can fail: the text of a page left out (as with a font that
// is not found) is far outside the tolerance.
TEST(TextScenesSelfCheck, PageWithoutItsTextFails) {
  texttest::installStandardFonts();
  Rgb ref, blank;
  ASSERT_TRUE(readPng(dataDir + "base14-150.png", &ref));
  blank = ref;
  std::fill(blank.px.begin(), blank.px.end(), 255);
  Comparison c;
  ASSERT_TRUE(compare(blank, ref, &c));
  // Text covers a small part of a page: 3.4 % of the pixels here, against
  // at most 0.7 % mismatched in the scenes.
  std::printf("blank against base14 150: mismatched %.4f mean %.3f\n", c.mismatchedShare, c.meanDifference);
  EXPECT_GT(c.mismatchedShare, 0.03);
  EXPECT_GT(c.meanDifference, 10.0);
}

}  // namespace
