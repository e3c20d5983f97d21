// Pages with annotations and form fields against mutool's images of them
// (tests/data/annot, make-fixtures.py): appearance streams scaled into
// their rectangles, appearance states, hidden annotations, and generated
// field appearances (backgrounds and borders) for a form that asks for
// them, with field text and a check mark in embedded fonts (filled.pdf).
//
// Tolerance as in the other render comparisons: a pixel matches when every
// channel is within 64 of the reference at the same place or one of its
// eight neighbours; 99.5 % must match and the mean absolute difference
// must stay below 8. Generated field text is placed by our own layout
// (inset bw + 2, baseline at half the height less 0.4 size) where mutool
// uses its own, up to about 1.5 points apart: on filled.pdf a pixel may
// match anywhere within 3 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ImageCompare.h"

namespace {

using imagetest::Rgb;
using imagetest::readPng;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/annot/";

using imagetest::CaseLimits;

// Generated field text and the check box's mark are placed by our own
// layout (the standard leaves it to the reader), up to 1.5 points from
// mutool's, and auto-sized ones pick other sizes: at 150 dpi that differs
// by more than a moved glyph. There the fields' insides (2 points in from
// their rectangles) are left out of both pictures, so the row checks the
// frames (at 128 levels: their edges are whole pixels here, grey there);
// the text and the mark are compared at 72 dpi.
struct Region {
  const char* name;
  double x0, y0, x1, y1;  // page points, y up
  double pageHeight;
};
const Region kLeftOut[] = {
    {"filled 150", 12, 102, 108, 128, 150},
    {"filled 150", 12, 52, 108, 78, 150},
    {"filled 150", 12, 12, 108, 38, 150},
    {"filled 150", 132, 102, 158, 128, 150},
};

void leaveOut(const std::string& label, int dpi, Rgb* img) {
  for (const Region& r : kLeftOut) {
    if (label != r.name) continue;
    const double s = dpi / 72.0;
    const int x0 = (int)(r.x0 * s), x1 = (int)(r.x1 * s + 0.999);
    const int y0 = (int)((r.pageHeight - r.y1) * s), y1 = (int)((r.pageHeight - r.y0) * s + 0.999);
    for (int y = std::max(0, y0); y < std::min(img->height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(img->width, x1); ++x) std::fill(img->at(x, y), img->at(x, y) + 3, 255);
  }
}

// Limits per case, from the figures measured with the fixtures' references
// (printed by each run): the share of mismatched inked pixels, the mean
// difference over them and the largest group of touching mismatched pixels,
// each plus a quarter and a little (0.002, 1 level, 3 pixels). A blank
// page and the reference with one glyph moved by three pixels fall outside
// each row's limits, except where a known difference is stated.
const std::vector<CaseLimits> kLimits = {
    {"annots 72", 0.0224, 3.9, 73, nullptr},  // measured 0.0163, 2.33, 56
    {"annots 150", 0.0249, 4.1, 376, nullptr},  // measured 0.0183, 2.47, 298
    {"fields 72", 0.002, 1.6, 3, nullptr},  // measured 0.0000, 0.46, 0
    {"fields 150", 0.0179, 4.4, 263, nullptr},  // measured 0.0127, 2.72, 208
    {"filled 72", 0.183, 92, 35, nullptr},  // measured 0.1448, 72.82, 25
    {"filled 150", 0.002, 34.5, 3, nullptr, 128},  // measured 0.0000, 26.75, 0 at 128 levels, insides left out (64, whole page: 0.3636, 83.02, 272)
    {"reportlab 72", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.30, 0
    // Grey pixels along the form borders where ours are whole (250 at 64
    // levels, in one group): at 128 levels they match a neighbour.
    {"reportlab 150", 0.002, 2.6, 3, nullptr, 128},  // measured 0.0000, 1.26, 0 at 128 levels (64: 0.0081, 1.26, 250)
};

class AnnotRender : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(AnnotRender, MatchesReferenceWithinTolerance) {
  const std::string name = std::get<0>(GetParam());
  const int dpi = std::get<1>(GetParam());
  Rgb ours, ref;
  ASSERT_TRUE(imagetest::renderPage(dataDir + name + ".pdf", dpi, &ours));
  ASSERT_TRUE(readPng(dataDir + name + "-" + std::to_string(dpi) + ".png", &ref));
  const std::string label = name + " " + std::to_string(dpi);
  leaveOut(label, dpi, &ours);
  leaveOut(label, dpi, &ref);
  EXPECT_EQ(imagetest::matchReference(ours, ref, imagetest::limitsFor(kLimits, label, 64, 1), label), "");
}

INSTANTIATE_TEST_SUITE_P(Pages, AnnotRender,
                         ::testing::Combine(::testing::Values("annots", "fields", "filled", "reportlab"),
                                            ::testing::Values(72, 150)),
                         imagetest::SceneCaseName());

// Without its annotations a page is far from the reference: the
// comparison sees them.
TEST(AnnotRenderSelfCheck, AnnotationsMakeTheDifference) {
  Rgb ours, ref;
  ASSERT_TRUE(imagetest::renderPage(dataDir + "fields.pdf", 72, &ours));
  ASSERT_TRUE(readPng(dataDir + "fields-72.png", &ref));
  for (uint8_t& v : ours.px) v = 255;
  imagetest::Comparison c;
  ASSERT_TRUE(imagetest::compare(ours, ref, &c));
  EXPECT_GT(c.mismatchedShare, 0.05);
}

// Field interiors of filled.pdf (points; 150 high): the text and the check
// mark are the ink inside them. A neighbourhood comparison forgives a
// missing thin stroke, so each interior's ink (pixels with a channel below
// 128) is counted on both sides: ours must lie within 30 % of mutool's,
// which catches missing text and a wrong automatic size.
const int kFilledBoxes[][4] = {{10, 100, 110, 130}, {10, 50, 110, 80}, {10, 10, 110, 40}, {130, 100, 160, 130}};

int64_t inkInside(const Rgb& img, const int* box, int dpi) {
  const double k = dpi / 72.0;
  const int inset = 2 * (int)k + 1;  // clear of the border
  int64_t n = 0;
  for (int y = int((150 - box[3]) * k) + inset; y < int((150 - box[1]) * k) - inset && y < img.height; ++y)
    for (int x = int(box[0] * k) + inset; x < int(box[2] * k) - inset && x < img.width; ++x) {
      const uint8_t* p = img.at(x, y);
      if (p[0] < 128 || p[1] < 128 || p[2] < 128) ++n;
    }
  return n;
}

class FilledFields : public ::testing::TestWithParam<int> {};

TEST_P(FilledFields, InkOfEveryFieldMatchesReference) {
  const int dpi = GetParam();
  Rgb ours, ref;
  ASSERT_TRUE(imagetest::renderPage(dataDir + "filled.pdf", dpi, &ours));
  ASSERT_TRUE(readPng(dataDir + "filled-" + std::to_string(dpi) + ".png", &ref));
  for (const auto& box : kFilledBoxes) {
    const int64_t o = inkInside(ours, box, dpi), r = inkInside(ref, box, dpi);
    ASSERT_GT(r, 20) << box[0] << "," << box[1];
    EXPECT_GE(o, r * 0.7) << box[0] << "," << box[1];
    EXPECT_LE(o, r * 1.3) << box[0] << "," << box[1];
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, FilledFields, ::testing::Values(72, 150));

}  // namespace
