// Pictures the engine once drew wrong, each a small document made by
// tests/data/render_faults/make_render_faults.py and compared with the
// reference renderer's image of it.
//
// Tolerance, unless a case says otherwise: a pixel matches when each channel
// is within 40 levels of the reference pixel there or next to it (edges are
// anti-aliased differently; flat colours agree within a level or two); at
// most 1 % of the pixels may mismatch and the mean difference must stay
// below 3 levels. Each fault below costs far more than that (its figure is
// stated with the case).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/raster_text/TextTestSupport.h"
#include "tests/support/ImageCompare.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/render_faults/";

struct Case {
  const char* name;
  int page;
  int dpi;
  double maxMismatched = 0.01;
  double maxMean = 3;
  double minInkCovered = 0.97;
};

// The shared comparison looks from our pixels toward the reference, so ink
// missing from ours shows only in the mean. This looks the other way: the
// share of the reference's ink pixels (a channel more than 64 levels below
// white) that have ink in ours within two pixels.
double inkCovered(const Rgb& ours, const Rgb& ref) {
  auto ink = [](const uint8_t* p) { return p[0] < 191 || p[1] < 191 || p[2] < 191; };
  const int w = std::min(ours.width, ref.width), h = std::min(ours.height, ref.height);
  int64_t inked = 0, covered = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!ink(ref.at(x, y))) continue;
      ++inked;
      bool found = false;
      for (int dy = -2; dy <= 2 && !found; ++dy)
        for (int dx = -2; dx <= 2 && !found; ++dx) {
          const int xx = x + dx, yy = y + dy;
          found = xx >= 0 && yy >= 0 && xx < w && yy < h && ink(ours.at(xx, yy));
        }
      if (found) ++covered;
    }
  return inked ? double(covered) / double(inked) : 1.0;
}

std::string caseName(const Case& c) {
  return std::string(c.name) + "_p" + std::to_string(c.page) + "_" + std::to_string(c.dpi);
}
void PrintTo(const Case& c, std::ostream* os) { *os << caseName(c); }

const Case kCases[] = {
    // Streams without /Length, or with a name or a string there (page
    // content, a form, an image): if dropped again, the page comes out
    // blank (all three shapes and the image missing).
    {"stream_no_length", 1, 72},
    // A /Length too short on page 1's content, 0 on page 2's and too long
    // on page 2's form: if the stream runs on past "endstream" again, the
    // following objects' drawing (a magenta page) covers both pages.
    {"stream_wrong_length", 1, 72},
    {"stream_wrong_length", 2, 72},
    // Tf naming a font the resources lack, an entry that is a number and a
    // font dictionary of an unknown subtype: if the fallback goes, the three
    // words vanish (the page comes out white).
    {"tf_missing_font", 1, 72},
    // Calculator sin, cos and atan in degrees: in radians the four rings
    // and eight spokes turn into fine moire. Our function shading is drawn
    // in flat pieces, the reference's per pixel: mean up to 6 levels.
    {"calc_degrees", 1, 72, 0.01, 6},
    // mod, xor and and on reals that floor left whole: if refused again,
    // the checkerboards come out as flat black (mismatched 0.45, mean 115).
    // Also with fewer than 16 x 16 pieces, as equal corners once stopped
    // the cutting. The reference's cell edges are ragged by a pixel or two:
    // 5 % and 24 levels (measured 0.031 and 15.9).
    {"calc_whole_reals", 1, 72, 0.05, 24},
    // /UserUnit 3: if ignored again, the page comes out a third of its
    // size (70 x 60 pixels against 210 x 180).
    {"user_unit", 1, 72},
    // An OpenType program with CFF outlines in a TrueType font's FontFile2,
    // in its FontFile3 /OpenType and in a CID font's FontFile2: if loaded by
    // the stream it came in again, the three rows of shapes are missing.
    {"otto_programs", 1, 72},
    // Type0 fonts whose Encoding is an embedded CMap stream, the second
    // with a UseCMap stream: if looked up by CMapName again, both rows of
    // shapes are missing.
    {"embedded_cmap", 1, 72},
    // A font key of 190 bytes named by Tf and an XObject key of 300 bytes
    // named by Do: if names are cut at 127 bytes again, the text and the
    // blue bar vanish.
    {"long_names", 1, 72},
    // Cross-reference entries of the page and its content swapped: if a
    // mismatched object header no longer rebuilds the table, the document
    // has no pages and the render fails.
    {"xref_header_mismatch", 1, 72},
    // Regenerated check boxes (on-states /On and /1, and one off) and radio
    // buttons, with ZapfDingbats under /ZaDi in the form's resources: if the
    // generated Tf names /ZaDb again, or only /Yes counts as on, the two
    // ticks are missing.
    // Our generated check is smaller than the reference's (sizes follow
    // the field's box differently): 2 %, 6 levels, 90 % of its ink.
    {"form_buttons", 1, 72, 0.02, 6, 0.9},
};

// The standard fonts as a configured viewer has them (the text falls back
// on them).
class RenderFaults : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { texttest::installStandardFonts(); }
};

TEST_P(RenderFaults, MatchReference) {
  const Case& c = GetParam();
  Rgb ours, ref;
  ASSERT_TRUE(renderPage(dataDir + c.name + ".pdf", c.dpi, &ours, c.page));
  ASSERT_TRUE(readPng(dataDir + c.name + "-p" + std::to_string(c.page) + "-" + std::to_string(c.dpi) + ".png", &ref));
  Comparison r;
  ASSERT_TRUE(compare(ours, ref, &r, 40, 1)) << ours.width << "x" << ours.height << " against " << ref.width << "x"
                                             << ref.height;
  const double covered = inkCovered(ours, ref);
  EXPECT_LE(r.mismatchedShare, c.maxMismatched);
  EXPECT_LT(r.meanDifference, c.maxMean);
  EXPECT_GE(covered, c.minInkCovered);
  std::printf("%s: mismatched %.5f, mean %.3f, ink covered %.4f\n", caseName(c).c_str(), r.mismatchedShare,
              r.meanDifference, covered);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RenderFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return caseName(i.param); });

}  // namespace
