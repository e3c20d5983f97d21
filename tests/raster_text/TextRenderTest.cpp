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
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <tuple>

#include "tests/support/ImageCompare.h"
#include "tests/raster_text/TextTestSupport.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/text/";

// Type 3 glyph edges at 150 and 300 dpi and the pattern-filled text (seams
// between tiles that the reference draws) differ from the reference by grey
// edge pixels only: those rows compare at 128 levels, where such a pixel
// matches a neighbour, and a glyph moved by three pixels still mismatches.

// Limits per case, from the figures measured with the fixtures' references
// (printed by each run): the share of mismatched inked pixels, the mean
// difference over them and the largest group of touching mismatched pixels,
// each plus a quarter and a little (0.002, 1 level, 3 pixels). A blank
// page and the reference with one glyph moved by three pixels fall outside
// each row's limits, except where a known difference is stated.
const std::vector<CaseLimits> kLimits = {
    {"base14 72", 0.0148, 21, 13, nullptr},  // measured 0.0102, 15.96, 8
    {"base14 150", 0.0256, 63, 25, nullptr},  // measured 0.0189, 49.62, 17
    {"base14 300", 0.0581, 62.7, 45, nullptr},  // measured 0.0449, 49.34, 33
    {"ttf 72", 0.0211, 29.1, 10, nullptr},  // measured 0.0153, 22.48, 5
    {"ttf 150", 0.0718, 70.6, 30, nullptr},  // measured 0.0558, 55.70, 21
    {"ttf 300", 0.0195, 56.3, 31, nullptr},  // measured 0.0140, 44.21, 22
    {"cairo 72", 0.024, 45, 12, nullptr},  // measured 0.0176, 35.21, 7
    {"cairo 150", 0.0173, 42.8, 22, nullptr},  // measured 0.0122, 33.42, 15
    {"cairo 300", 0.002, 37.5, 3, nullptr},  // measured 0.0000, 29.20, 0
    {"modes 72", 0.0363, 22.8, 12, nullptr},  // measured 0.0274, 17.44, 7
    {"modes 150", 0.052, 26.2, 103, nullptr},  // measured 0.0400, 20.16, 80
    {"modes 300", 0.0355, 13.6, 97, nullptr},  // measured 0.0268, 10.05, 75
    {"type3 72", 0.0123, 6.6, 20, nullptr},  // measured 0.0082, 4.49, 13
    {"type3 150", 0.002, 5.8, 3, nullptr, 128},  // measured 0.0000, 3.77, 0 at 128 levels (64: 0.0175, 3.77, 55)
    {"type3 300", 0.002, 3.4, 3, nullptr, 128},  // measured 0.0000, 1.87, 0 at 128 levels (64: 0.0070, 1.87, 106)
    {"cid 72", 0.0227, 33.7, 16, nullptr},  // measured 0.0166, 26.14, 10
    {"cid 150", 0.0121, 66.3, 31, nullptr},  // measured 0.0081, 52.25, 22
    {"cid 300", 0.0099, 56.1, 20, nullptr},  // measured 0.0063, 44.12, 13
    {"cjk 72", 0.0036, 64.6, 8, nullptr},  // measured 0.0013, 50.89, 4
    {"cjk 150", 0.0113, 68.3, 26, nullptr},  // measured 0.0074, 53.84, 18
    {"pattern_text 72", 0.0141, 33.6, 60, nullptr, 128},  // measured 0.0097, 26.06, 45 at 128 levels (64: 0.1125, 26.06, 104)
    {"pattern_text 150", 0.0079, 19.4, 50, nullptr, 128},  // measured 0.0047, 14.76, 37 at 128 levels (64: 0.1099, 14.76, 465)
};

class TextScenes : public ::testing::TestWithParam<std::tuple<const char*, int>> {
 protected:
  void SetUp() override { texttest::installStandardFonts(); }
};

TEST_P(TextScenes, MatchReferenceWithinTolerance) {
  EXPECT_EQ(matchScene(dataDir, std::get<0>(GetParam()), std::get<1>(GetParam()), kLimits, 64), "");
}

INSTANTIATE_TEST_SUITE_P(Text, TextScenes,
                         ::testing::Combine(::testing::Values("base14", "ttf", "cairo", "modes", "type3", "cid"),
                                            ::testing::Values(72, 150, 300)),
                         SceneCaseName());

// A Chinese page of four embedded CID-keyed CFF fonts (a real document's),
// and text painted with patterns (seams between tiles that the reference
// draws cost 0.3 % at 72 dpi).
INSTANTIATE_TEST_SUITE_P(Dpi72And150, TextScenes,
                         ::testing::Combine(::testing::Values("cjk", "pattern_text"), ::testing::Values(72, 150)),
                         SceneCaseName());

// Text painted with patterns (pattern_text.pdf, see make_text.py): page 2
// draws the same glyphs in black, so it tells which pixels lie well inside
// the glyphs (or their strokes) and which well outside them. Inside, the
// pixels must carry the pattern's colours; outside, the paper.
class PatternText : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    texttest::installStandardFonts();
    dpi = GetParam();
    ASSERT_TRUE(renderPage(dataDir + "pattern_text.pdf", dpi, &page, 1));
    ASSERT_TRUE(renderPage(dataDir + "pattern_text.pdf", dpi, &mask, 2));
    ASSERT_EQ(page.width, mask.width);
    ASSERT_EQ(page.height, mask.height);
  }
  static bool dark(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 64; }
  static bool paper(const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 240; }
  // Every mask pixel within r pixels passes the test.
  template <typename F>
  bool around(int x, int y, int r, F test) const {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const int xx = x + dx, yy = y + dy;
        if (xx < 0 || yy < 0 || xx >= mask.width || yy >= mask.height || !test(mask.at(xx, yy))) return false;
      }
    return true;
  }
  // Visits the pixels of a cell (column 0-3, row 0-1; "HI" at 60 points)
  // with their page-space position in points.
  template <typename F>
  void forCell(int col, int row, F visit) const {
    const double s = dpi / 72.0, x0 = 6 + 75 * col, x1 = x0 + 72, base = row == 0 ? 100 : 20;
    const int px0 = (int)(x0 * s), px1 = (int)(x1 * s);
    const int py0 = (int)((180 - base - 52) * s), py1 = (int)((180 - base + 6) * s);
    for (int y = py0; y < py1; ++y)
      for (int x = px0; x < px1; ++x) visit(x, y, x / s, 180 - y / s);
  }
  // Counts of the cell's pixels well inside and well outside the mask, and
  // of those among them that fail inside(pixel, x, y) or are not paper.
  struct Tally {
    int inside = 0, badInside = 0, outside = 0, badOutside = 0;
  };
  template <typename F>
  Tally tally(int col, int row, int margin, F inside) const {
    Tally t;
    forCell(col, row, [&](int x, int y, double ux, double uy) {
      if (around(x, y, margin, dark)) {
        ++t.inside;
        if (!inside(page.at(x, y), ux, uy)) ++t.badInside;
      } else if (around(x, y, margin + 1, paper)) {
        ++t.outside;
        if (!paper(page.at(x, y))) ++t.badOutside;
      }
    });
    return t;
  }
  static bool near(const uint8_t* p, int r, int g, int b, int levels) {
    return std::abs(p[0] - r) <= levels && std::abs(p[1] - g) <= levels && std::abs(p[2] - b) <= levels;
  }
  static bool stripe(const uint8_t* p) { return near(p, 255, 0, 0, 40) || near(p, 0, 0, 255, 40); }
  // The axial shading (orange at x = 85 to purple at x = 145, extended):
  // the colour's place on the gradient matches the pixel's place.
  static bool shade(const uint8_t* p, double ux) {
    const double t = std::min(1.0, std::max(0.0, (ux - 85) / 60));
    return near(p, (int)(255 - 102 * t), (int)(127.5 * (1 - t)), (int)(204 * t), 32);
  }
  void expectCell(const Tally& t, const char* what) const {
    std::printf("%s at %d dpi: inside %d (%d off), outside %d (%d off)\n", what, dpi, t.inside, t.badInside,
                t.outside, t.badOutside);
    EXPECT_GT(t.inside, 100) << what;
    EXPECT_GT(t.outside, 100) << what;
    EXPECT_LE(t.badInside, t.inside / 100) << what;
    EXPECT_EQ(t.badOutside, 0) << what;
  }
  int dpi = 72;
  Rgb page, mask;
};

TEST_P(PatternText, FillsCarryTheTilingAndShadingPatterns) {
  int red = 0, blue = 0;
  expectCell(tally(0, 0, 1,
                   [&](const uint8_t* p, double, double) {
                     red += near(p, 255, 0, 0, 40);
                     blue += near(p, 0, 0, 255, 40);
                     return stripe(p);
                   }),
             "tiling fill");
  // Both stripes show, so the cells are repeated, not one colour spread.
  EXPECT_GT(red, 50);
  EXPECT_GT(blue, 50);
  expectCell(tally(1, 0, 1, [](const uint8_t* p, double ux, double) { return shade(p, ux); }), "shading fill");
  expectCell(tally(3, 0, 1, [](const uint8_t* p, double, double) { return near(p, 26, 128, 230, 30); }),
             "uncoloured tiling fill");
  // Type 3 glyphs of one colour (d1) are no masks with a pattern: both the
  // first and the repeated glyph show it.
  expectCell(tally(3, 1, 1, [](const uint8_t* p, double, double) { return stripe(p); }), "Type 3 fill");
}

TEST_P(PatternText, StrokesClipsAndInvisibleText) {
  // Stroked with the stripes: the outline carries them, the inside of the
  // glyphs stays paper.
  expectCell(tally(0, 1, 1, [](const uint8_t* p, double, double) { return stripe(p); }), "tiling stroke");
  // Filled with the pattern and clipping: green fills the clip afterwards
  // over the cell's upper part.
  expectCell(tally(2, 0, 1,
                   [](const uint8_t* p, double, double uy) {
                     return uy > 127 ? near(p, 0, 153, 0, 40) : uy < 123 ? stripe(p) : true;
                   }),
             "clipping fill");
  // Filled with the shading, then stroked black: the fill stays inside the
  // stroke, and the stroke is painted over it.
  const int strokeMargin = 1 + (int)std::ceil(0.75 * dpi / 72.0);
  expectCell(tally(1, 1, strokeMargin, [](const uint8_t* p, double ux, double) { return shade(p, ux); }),
             "shading fill, black stroke");
  int edge = 0, blackEdge = 0;
  forCell(1, 1, [&](int x, int y, double, double) {
    if (dark(mask.at(x, y)) && !around(x, y, 1, dark)) {
      ++edge;
      blackEdge += dark(page.at(x, y));
    }
  });
  EXPECT_GT(blackEdge, edge * 3 / 4) << blackEdge << " of " << edge;
  // Invisible text with a pattern draws nothing.
  int inked = 0;
  forCell(2, 1, [&](int x, int y, double, double) { inked += !paper(page.at(x, y)); });
  EXPECT_EQ(inked, 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, PatternText, ::testing::Values(72, 150));

// Content run inside a text object that shows text of its own: the text
// after it must go on from the page's own text position, by the advance
// and by Td from its line. Page 2 of each fixture draws the same black
// text without that content, so outside its box the two pages agree.
//   pattern_cell_text.pdf  "HI" filled with a pattern whose cells show text
//   softmask_text.pdf      a gs between two showing operators sets a soft
//                          mask whose group shows text
TEST(NestedTextContent, LeavesThePageTextPositionAlone) {
  texttest::installStandardFonts();
  struct Case {
    const char* file;
    double box[4];  // page-space box of the content's own ink, not compared
    int minInk;     // dark pixels at 72 dpi expected inside it
  };
  const Case cases[] = {
      // The pattern "HI" (Helvetica-Bold 60 at 10, 100: 60 wide, caps 43).
      {"pattern_cell_text.pdf", {8, 98, 71, 146}, 20},
      // The mask's text only masks; nothing of it shows.
      {"softmask_text.pdf", {0, 0, 0, 0}, 0},
  };
  for (const Case& k : cases) {
    for (int dpi : {72, 150}) {
      Rgb page, alone;
      ASSERT_TRUE(renderPage(dataDir + k.file, dpi, &page, 1)) << k.file;
      ASSERT_TRUE(renderPage(dataDir + k.file, dpi, &alone, 2)) << k.file;
      ASSERT_EQ(page.width, alone.width);
      ASSERT_EQ(page.height, alone.height);
      const double s = dpi / 72.0;
      int differ = 0, black = 0, ink = 0;
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
          const double ux = (x + 0.5) / s, uy = 180 - (y + 0.5) / s;
          const uint8_t *a = page.at(x, y), *b = alone.at(x, y);
          if (ux > k.box[0] && ux < k.box[2] && uy > k.box[1] && uy < k.box[3]) {
            ink += a[0] < 128;
            continue;
          }
          black += b[0] < 64;
          differ += std::abs(a[0] - b[0]) > 16 || std::abs(a[1] - b[1]) > 16 || std::abs(a[2] - b[2]) > 16;
        }
      std::printf("%s at %d dpi: %d black, %d differ, %d ink in the box\n", k.file, dpi, black, differ, ink);
      EXPECT_GT(black, 500 * s * s) << k.file;  // the black glyphs after it
      EXPECT_EQ(differ, 0) << k.file << " at " << dpi;
      EXPECT_GE(ink, k.minInk * s * s) << k.file;
    }
  }
}

// The text of a page left out (as with a font that is not found) is far
// outside the tolerance: every inked pixel mismatches.
TEST(TextScenesSelfCheck, PageWithoutItsTextFails) {
  texttest::installStandardFonts();
  Rgb ref, blank;
  ASSERT_TRUE(readPng(dataDir + "base14-150.png", &ref));
  blank = ref;
  std::fill(blank.px.begin(), blank.px.end(), 255);
  Comparison c;
  ASSERT_TRUE(compare(blank, ref, &c));
  std::printf("blank against base14 150: mismatched %.4f mean %.3f\n", c.mismatchedShare, c.meanDifference);
  EXPECT_GT(c.mismatchedShare, 0.8);
  EXPECT_GT(c.meanDifference, 100.0);
}

}  // namespace
