// Pictures the engine once drew wrong, each a small document made by
// tests/data/render_faults/make_render_faults.py and compared with the
// reference renderer's image of it.
//
// Tolerance: the shared comparison (tests/support/ImageCompare.h) at 40
// levels and radius 1, over the pixels inked in either image. Each case's
// limits are its measured figures (printed by each run) plus a quarter and a
// little (0.002, 1 level, 3 pixels); a blank page and the reference with one
// glyph moved by three pixels must fall outside them. Each comment says what
// the picture looks like if the fault comes back; every fault costs far more
// than its limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
  // Limits: share of mismatched inked pixels, mean difference over them,
  // largest group of touching mismatched pixels.
  double mismatched;
  double mean;
  int64_t cluster;
  const char* knownDifference = nullptr;
  int radius = 1;
  int levels = 40;
};

std::string caseName(const Case& c) {
  return std::string(c.name) + "_p" + std::to_string(c.page) + "_" + std::to_string(c.dpi);
}
void PrintTo(const Case& c, std::ostream* os) { *os << caseName(c); }

const char* const kCheckSize =
    "our generated check mark and radio dot are smaller than the reference's (each sizes them to the box its own "
    "way)";

const char* const kHatchOnly =
    "nothing but hatching: a small piece of ink moved by three pixels lands on hatching like it";

const Case kCases[] = {
    // Streams without /Length, or with a name or a string there (page
    // content, a form, an image): if dropped again, the page comes out
    // blank (all three shapes and the image missing).
    {"stream_no_length", 1, 72, 0.0021, 1.9, 5},  // measured 0.0001, 0.68, 1
    // A /Length too short on page 1's content, 0 on page 2's and too long
    // on page 2's form: if the stream runs on past "endstream" again, the
    // following objects' drawing (a magenta page) covers both pages.
    {"stream_wrong_length", 1, 72, 0.002, 1.8, 3},  // measured 0.0000, 0.63, 0
    {"stream_wrong_length", 2, 72, 0.002, 1.7, 3},  // measured 0.0000, 0.56, 0
    // Tf naming a font the resources lack, an entry that is a number and a
    // font dictionary of an unknown subtype: if the fallback goes, the three
    // words vanish (the page comes out white).
    {"tf_missing_font", 1, 72, 0.0705, 10.7, 22},  // measured 0.0548, 7.74, 15
    // Calculator sin, cos and atan in degrees: in radians the four rings
    // and eight spokes turn into fine moire. Our function shading is drawn
    // in flat pieces, the reference's per pixel.
    {"calc_degrees", 1, 72, 0.0064, 6.4, 151},  // measured 0.0035, 4.34, 118
    // mod, xor and and on reals that floor left whole: if refused again,
    // the checkerboards come out as flat black. Also with fewer than 16 x 16
    // pieces, as equal corners once stopped the cutting. The reference's
    // cell edges are ragged by a pixel or two.
    {"calc_whole_reals", 1, 72, 0.1866, 26.6, 4473},  // measured 0.1477, 20.47, 3576
    // /UserUnit 3: if ignored again, the page comes out a third of its
    // size (70 x 60 pixels against 210 x 180).
    {"user_unit", 1, 72, 0.0088, 2.8, 21},  // measured 0.0054, 1.43, 14
    // An OpenType program with CFF outlines in a TrueType font's FontFile2,
    // in its FontFile3 /OpenType and in a CID font's FontFile2: if loaded by
    // the stream it came in again, the three rows of shapes are missing.
    {"otto_programs", 1, 72, 0.0527, 4.7, 35},  // measured 0.0406, 2.92, 25
    // Type0 fonts whose Encoding is an embedded CMap stream, the second
    // with a UseCMap stream: if looked up by CMapName again, both rows of
    // shapes are missing.
    {"embedded_cmap", 1, 72, 0.0824, 6.4, 35},  // measured 0.0643, 4.34, 25
    // CID fonts in vertical writing without W2 for most CIDs: if the
    // default position vector's x is half DW again rather than half each
    // glyph's own width (W), the glyphs of both columns stand off the
    // reference's by up to 3 points sideways.
    {"cid_metrics", 1, 150, 0.0919, 28.4, 48},  // measured 0.0719, 22.70, 36
    // A font key of 190 bytes named by Tf and an XObject key of 300 bytes
    // named by Do: if names are cut at 127 bytes again, the text and the
    // blue bar vanish.
    {"long_names", 1, 72, 0.0156, 3.3, 21},  // measured 0.0109, 1.86, 14
    // Cross-reference entries of the page and its content swapped: if a
    // mismatched object header no longer rebuilds the table, the document
    // has no pages and the render fails.
    {"xref_header_mismatch", 1, 72, 0.002, 1.5, 3},  // measured 0.0000, 0.38, 0
    // A value nested 40 deep in the catalog before /Pages: if the parser
    // loses step at the depth limit again, the catalog loses /Pages and
    // the document does not open.
    {"deep_nesting", 1, 72, 0.002, 1.4, 3},  // measured 0.0000, 0.31, 0
    // An axial and a function shading painted by sh under a fill opacity
    // of 0.5, over black bars: if pieces are composited one by one again,
    // seams between them show as a grid of darker lines (or the shading
    // paints opaque over the bars).
    {"sh_fill_opacity", 1, 72, 0.0079, 3.1, 103},  // measured 0.0047, 1.66, 80
    // Axial and radial shadings whose function goes green, blue, green,
    // blue in constant pieces, under a red-to-blue ramp: if bands are split
    // only while their ends differ again, stripes vanish (two of the four
    // axial stripes, rings of the radial one).
    {"axial_bands", 1, 72, 0.0208, 8.3, 153},  // measured 0.0150, 5.80, 120
    // Shadings under a soft mask (sh, and a shading pattern's fill), under
    // Multiply and a function shading under the mask: if pieces are
    // composited one by one again, their shared edges show as lines (28-61
    // seams a band at 72 dpi, 384 at 150; see ShadingSeams below). At 72
    // dpi the clip's right and lower edges fall on whole pixels, and our
    // unsmoothed pieces take the column and row they touch.
    {"shading_seams", 1, 72, 0.0082, 5.7, 237},  // measured 0.0049, 3.75, 187
    {"shading_seams", 1, 150, 0.002, 2.4, 3},  // measured 0.0000, 1.10, 0
    // Regenerated check boxes (on-states /On and /1, and one off) and radio
    // buttons, with ZapfDingbats under /ZaDi in the form's resources: if the
    // generated Tf names /ZaDb again, or only /Yes counts as on, the two
    // ticks are missing.
    // Compared at radius 2 (the marks' sizes differ; missing ticks cost
    // 0.32 of the inked pixels and a group of 398).
    {"form_buttons", 1, 72, 0.1076, 81.7, 53, kCheckSize, 2},  // measured 0.0845, 64.58, 40
    // Type 3 glyphs that select a tiling or a shading pattern themselves
    // (and through a form), beside one that fills with the page's pattern:
    // if patterns selected in a glyph map to the page's space again, the
    // first glyph is one solid red block (a cell of 4 points grows to 100)
    // and the second nearly all red; the green 5-point cells of the last
    // glyph stay in page space either way.
    {"type3_pattern", 1, 72, 0.0088, 32.2, 9},  // measured 0.0054, 24.96, 5
    // Hatched areas: tiling cells of 3 points holding lines 0.4 points
    // wide (diagonals both ways, a grid, crossed lines), at a thumbnail's
    // size and at 72, 96 and 150 dpi: if cells are drawn hard-edged again,
    // each line takes every pixel it touches and the hatching runs into
    // solid blue, black and red areas (at 18 and 72 dpi nearly whole, at
    // 96 and 150 dpi in broad bands: 0.78 to 0.95 of the inked pixels
    // mismatch); if the cells' strokes are adjusted again, the grid's lines
    // come out a whole dark pixel wide (0.26 mismatched at 72 dpi). Compared
    // at 64 levels: where a line falls across two pixels, ours are darker
    // and the reference's lighter by up to about 50 levels.
    {"hatch_lines", 1, 18, 0.0331, 42.1, 19, nullptr, 1, 64},  // measured 0.0249, 32.88, 13
    {"hatch_lines", 1, 72, 0.0853, 54.6, 1722, kHatchOnly, 1, 64},  // measured 0.0666, 42.84, 1375
    {"hatch_lines", 1, 96, 0.137, 67.1, 186, kHatchOnly, 1, 64},  // measured 0.1080, 52.85, 146
    {"hatch_lines", 1, 150, 0.1868, 87.0, 128, kHatchOnly, 1, 64},  // measured 0.1478, 68.79, 100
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
  Tolerance t;
  t.levels = c.levels;
  t.radius = c.radius;
  t.mismatched = c.mismatched;
  t.mean = c.mean;
  t.cluster = c.cluster;
  if (c.knownDifference) t.knownDifference = c.knownDifference;
  EXPECT_EQ(matchReference(ours, ref, t, caseName(c)), "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RenderFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return caseName(i.param); });

// Type 3 glyphs that fill while the page's fill is a pattern (page 2 of
// type3_pattern.pdf: E by d0, F by d1, 40 points at 8, 20): the pattern was
// selected by the page, so its 5-point green cells every 10 points lie in
// page space. Drawn in glyph space (the reference's picture) they shrink to
// 0.2 points and the glyphs come out an even light green; a d1 glyph cached
// as a mask comes out solid green.
TEST(Type3Patterns, PatternsTheGlyphInheritsKeepThePageSpace) {
  texttest::installStandardFonts();
  Rgb img;
  ASSERT_TRUE(renderPage(dataDir + "type3_pattern.pdf", 72, &img, 2));
  ASSERT_EQ(img.height, 80);
  auto isGreen = [&](double x, double y) {
    const uint8_t* p = img.at((int)x, (int)(80 - y));
    return p[0] < 40 && p[1] > 120 && p[1] < 190 && p[2] < 40;
  };
  auto isWhite = [&](double x, double y) {
    const uint8_t* p = img.at((int)x, (int)(80 - y));
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
  };
  // Cells inside E (x 10-45) and F (x 60-85), rows from y 20 to 55.
  for (int cx : {10, 20, 30, 40, 60, 70, 80})
    for (int cy : {20, 30, 40, 50}) {
      EXPECT_TRUE(isGreen(cx + 2.5, cy + 2.5)) << cx << "," << cy;
      EXPECT_TRUE(isWhite(cx + 7.5, cy + 7.5)) << cx << "," << cy;
    }
}

// Seams: pixels of a line through a smooth shading whose value lies outside
// the range of their two neighbours (by more than 2 levels in a channel).
// The line runs from (x, y) by (dx, dy) for n pixels.
int seamsAlong(const Rgb& img, int x, int y, int dx, int dy, int n) {
  int seams = 0;
  for (int i = 1; i + 1 < n; ++i) {
    const uint8_t* a = img.at(x + (i - 1) * dx, y + (i - 1) * dy);
    const uint8_t* p = img.at(x + i * dx, y + i * dy);
    const uint8_t* b = img.at(x + (i + 1) * dx, y + (i + 1) * dy);
    for (int c = 0; c < 3; ++c)
      if (p[c] + 2 < std::min(a[c], b[c]) || p[c] > std::max(a[c], b[c]) + 2) {
        ++seams;
        break;
      }
  }
  return seams;
}

// The seams of shading_seams.pdf's four bands across (their middle rows),
// and of the bottom band (a function shading) down its middle column.
std::vector<int> shadingSeams(const Rgb& img, int dpi) {
  const double s = dpi / 72.0;
  std::vector<int> seams;
  for (int userY : {170, 120, 70, 25})
    seams.push_back(seamsAlong(img, (int)(9 * s), (int)((200 - userY) * s), 1, 0, (int)(221 * s)));
  seams.push_back(seamsAlong(img, (int)(120 * s), (int)(158 * s), 0, 1, (int)(34 * s)));
  return seams;
}

// Pieces of a shading (bands, rectangles) share edges, and an unsmoothed
// fill takes every pixel an edge touches: under a soft mask or a blend mode
// a piece composited on its own paints those pixels a second time, a line
// half again as dark at every band edge. No band of ours or of the
// reference's may show one; a darkened column in our picture must.
TEST(ShadingSeams, BandsMeetWithoutSeams) {
  texttest::installStandardFonts();
  const std::vector<int> none(5, 0);
  for (int dpi : {72, 150}) {
    SCOPED_TRACE(dpi);
    Rgb ours, ref;
    ASSERT_TRUE(renderPage(dataDir + "shading_seams.pdf", dpi, &ours));
    ASSERT_TRUE(readPng(dataDir + "shading_seams-p1-" + std::to_string(dpi) + ".png", &ref));
    EXPECT_EQ(shadingSeams(ref, dpi), none);
    EXPECT_EQ(shadingSeams(ours, dpi), none);
    // A seam as the old drawing left them: one column of every band
    // composited twice through the half mask.
    const int x = (int)(100 * dpi / 72.0);
    for (int y = 0; y < ours.height; ++y)
      for (int c = 0; c < 3; ++c) ours.at(x, y)[c] = (uint8_t)(ours.at(x, y)[c] / 2);
    const std::vector<int> seen = shadingSeams(ours, dpi);
    for (int band = 0; band < 4; ++band) EXPECT_EQ(seen[band], 1) << band;
  }
}

}  // namespace
