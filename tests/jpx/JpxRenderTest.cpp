// A page of three JPEG 2000 images (RGB, palette, 16-bit grey) whose
// dictionaries give no colour space or bit depth, rendered through the
// front door and compared with the reference renderer's page. Were the
// decoder's image parameters or the filter plug lost, the images would be
// missing, or drawn in the wrong colours or at the wrong depth.
//
// Tolerance: every pixel must have a pixel within 64 per channel at its
// place or next to it in the reference (tests/support/ImageCompare.h), and
// each image's mean colour must be within 8 of the reference's (the repeated
// row and column below move a gradient's mean by about 5; a palette left
// unapplied or a wrong depth moves it by far more). The mean
// difference at the same place is not held to the usual bound: at this size
// the raster device repeats a row and a column of an unscaled image where
// the reference does not, which on these images costs about 13.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/ImageCompare.h"

namespace {

using namespace imagetest;

// Limits per case, from the figures measured with the fixtures' references
// (printed by each run): the share of mismatched inked pixels, the mean
// difference over them and the largest group of touching mismatched pixels,
// each plus a quarter and a little (0.002, 1 level, 3 pixels). A blank
// page and the reference with one glyph moved by three pixels fall outside
// each row's limits, except where a known difference is stated.
const std::vector<CaseLimits> kLimits = {
    {"jpx-page 72", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
};

TEST(JpxRender, PageMatchesReference) {
  const std::string dir = std::string(PG_TEST_DATA_DIR) + "/jpx/";
  Rgb ours, ref;
  ASSERT_TRUE(renderPage(dir + "jpx-page.pdf", 72, &ours));
  ASSERT_TRUE(readPng(dir + "jpx-page-72.png", &ref));
  EXPECT_EQ(matchReference(ours, ref, limitsFor(kLimits, "jpx-page 72", 64, 1), "jpx-page 72"), "");
  // Images of 33 x 27 at x = 6, 45, 84, y = 6 (top-down) on a 123 x 39 page.
  for (int k = 0; k < 3; ++k) {
    double sumOurs[3] = {0, 0, 0}, sumRef[3] = {0, 0, 0};
    for (int y = 6; y < 33; ++y) {
      for (int x = 6 + 39 * k; x < 39 + 39 * k; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          sumOurs[ch] += ours.at(x, y)[ch];
          sumRef[ch] += ref.at(x, y)[ch];
        }
      }
    }
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(sumOurs[ch] / (33 * 27), sumRef[ch] / (33 * 27), 8.0) << "image " << k << " channel " << ch;
    }
  }
}

}  // namespace
