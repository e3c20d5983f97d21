// Jobs run for real: every fixture printed at the six level codes runs clean
// under Ghostscript and passes the structure check, level-1 jobs hold no
// level-2 operator, and Ghostscript's rendering of each job agrees with the
// raster device's bitmap of the same page. Ghostscript runs once per level
// code and once per resolution over all the jobs.
//
// Tolerance of the renderings: the shared comparison (both ways, over
// inked pixels; channels within 64 at the same place or a neighbouring
// pixel), Ghostscript anti-aliasing with 4 alpha bits, limits per case
// below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace pstest;

const char* const kFixtures[] = {
    "render/fill_rgb",         "render/joins",         "render/caps",
    "render/dashes",           "render/clip",          "render/evenodd",
    "render/curves",           "render/transformed",   "render/rotate90",
    "render/rotate270",        "render/cropbox",       "render/after_close",
    "shading/axial",           "shading/axial_extend", "shading/function_shading",
    "shading/radial_cone",     "shading/radial_enclosed", "shading/radial_focus",
    "shading/radial_cone_extend", "shading/pattern_background", "shading/pattern_stroke_radial",
    "shading/tiling_uncolored", "shading/gouraud_lattice", "render_faults/hatch_lines",
    // Pages with transparency: drawn by the raster device at 300 dpi.
    "images/group_isolated",   "images/smask",         "images/blend_separable",
};

// Limits per case from the figures measured against Ghostscript's renderings
// (printed by each run): mismatched share, mean difference and largest
// group of mismatched pixels, each plus a quarter and a little (0.002, 1
// level, 3 pixels). A blank page and the reference with one glyph moved by
// three pixels fall outside each row's limits, except where a known
// difference is stated.
// Our raster adjusts strokes to whole pixels, where Ghostscript leaves
// half-covered grey pixels: the stroke rows compare at 128 levels, where a
// grey edge matches a neighbour and a glyph moved by three pixels does not.
// The page is 416.67 pixels wide at 150 dpi: Ghostscript anti-aliases its
// last, partly covered column and row, our raster paints them whole.
const char* const kPartEdge = "the page's partly covered last pixel column and row";
// Transparent pages reach Ghostscript as a 300 dpi image that it resamples:
// edges (and the page's partly covered last column and row) fall half a
// pixel from ours.
const char* const kResampled = "a 300 dpi raster resampled by Ghostscript";
// Hatching in tiling cells of 3 points (lines 0.4 points wide): Ghostscript
// draws the cells' glyph hard-edged, a black pixel where our raster has a
// grey one, so the row compares at 128 levels; drawn solid (as our cells
// once were), 0.29 of the inked pixels mismatch at 72 dpi. There a small
// piece moved by three pixels lands on hatching like it.
const char* const kHatching = "nothing but hatching at 72 dpi: a piece moved by three pixels lands on hatching like it";
const std::vector<imagetest::CaseLimits> kLimits = {
    {"render/fill_rgb 72", 0.002, 3.0, 3, nullptr},  // measured 0.0000, 1.61, 0
    {"render/joins 72", 0.0025, 6.8, 5, nullptr},  // measured 0.0004, 4.62, 1
    {"render/caps 72", 0.002, 27.0, 3, nullptr, 128},  // measured 0.0000, 20.81, 0 at 128 levels (64: 0.1870, 20.81, 67)
    {"render/dashes 72", 0.002, 30.1, 3, nullptr, 128},  // measured 0.0000, 23.26, 0 at 128 levels (64: 0.2109, 23.26, 10)
    {"render/clip 72", 0.0333, 7.9, 7, nullptr},  // measured 0.0250, 5.48, 3
    {"render/evenodd 72", 0.002, 10.2, 3, nullptr},  // measured 0.0000, 7.36, 0
    {"render/curves 72", 0.002, 6.1, 3, nullptr},  // measured 0.0000, 4.10, 0
    {"render/transformed 72", 0.002, 4.4, 3, nullptr},  // measured 0.0000, 2.71, 0
    {"render/rotate90 72", 0.002, 6.1, 3, nullptr},  // measured 0.0000, 4.09, 0
    {"render/rotate270 72", 0.002, 10.2, 3, nullptr},  // measured 0.0000, 7.36, 0
    {"render/cropbox 72", 0.002, 28.4, 3, nullptr, 128},  // measured 0.0000, 21.89, 0 at 128 levels (64: 0.2314, 21.89, 10)
    {"render/after_close 72", 0.002, 8.1, 3, nullptr},  // measured 0.0000, 5.68, 0
    {"shading/axial 72", 0.002, 6.1, 3, nullptr},  // measured 0.0000, 4.09, 0
    {"shading/axial_extend 72", 0.002, 4.5, 3, nullptr},  // measured 0.0000, 2.81, 0
    {"shading/function_shading 72", 0.002, 4.3, 3, nullptr},  // measured 0.0000, 2.68, 0
    {"shading/radial_cone 72", 0.0134, 5.5, 10, nullptr},  // measured 0.0091, 3.58, 5
    {"shading/radial_enclosed 72", 0.002, 2.3, 3, nullptr},  // measured 0.0000, 1.03, 0
    {"shading/radial_focus 72", 0.002, 2.6, 3, nullptr},  // measured 0.0000, 1.25, 0
    {"shading/radial_cone_extend 72", 0.0134, 3.0, 8, nullptr},  // measured 0.0091, 1.64, 4
    {"shading/pattern_background 72", 0.0052, 6.8, 7, nullptr},  // measured 0.0026, 4.64, 3
    {"shading/pattern_stroke_radial 72", 0.0118, 18.4, 6, nullptr},  // measured 0.0078, 13.94, 2
    {"shading/tiling_uncolored 72", 0.0456, 50.8, 8, nullptr},  // measured 0.0349, 39.87, 4
    {"shading/gouraud_lattice 72", 0.0113, 22.6, 13, nullptr},  // measured 0.0074, 17.27, 8
    {"render/fill_rgb 150", 0.023, 3.7, 50, nullptr},  // measured 0.0168, 2.12, 37
    {"render/joins 150", 0.0044, 4.7, 18, nullptr},  // measured 0.0019, 2.98, 12
    {"render/caps 150", 0.002, 22.4, 3, nullptr, 128},  // measured 0.0000, 17.10, 0 at 128 levels (64: 0.0952, 17.10, 142)
    {"render/dashes 150", 0.002, 21.1, 3, nullptr, 128},  // measured 0.0000, 16.07, 0 at 128 levels (64: 0.1097, 16.07, 25)
    {"render/clip 150", 0.0178, 4.8, 16, nullptr},  // measured 0.0126, 3.04, 10
    {"render/evenodd 150", 0.0338, 8.9, 47, nullptr},  // measured 0.0254, 6.36, 35
    {"render/curves 150", 0.0174, 5.5, 16, nullptr},  // measured 0.0123, 3.63, 10
    {"render/transformed 150", 0.0021, 4.6, 5, nullptr},  // measured 0.0001, 2.90, 1
    {"render/rotate90 150", 0.0154, 5.1, 115, nullptr},  // measured 0.0107, 3.32, 89
    {"render/rotate270 150", 0.0027, 11.2, 6, nullptr},  // measured 0.0006, 8.20, 2
    {"render/cropbox 150", 0.002, 19.9, 3, nullptr, 128},  // measured 0.0000, 15.16, 0 at 128 levels (64: 0.1077, 15.16, 25)
    {"render/after_close 150", 0.0391, 8.7, 95, nullptr},  // measured 0.0297, 6.17, 73
    {"shading/axial 150", 0.0105, 2.2, 525, nullptr},  // measured 0.0068, 0.96, 417
    {"shading/axial_extend 150", 0.0044, 2.8, 91, nullptr},  // measured 0.0019, 1.40, 70
    {"shading/function_shading 150", 0.0065, 2.6, 17, nullptr},  // measured 0.0036, 1.25, 11
    {"shading/radial_cone 150", 0.008, 4.2, 13, nullptr},  // measured 0.0048, 2.56, 8
    {"shading/radial_enclosed 150", 0.002, 2.2, 5, nullptr},  // measured 0.0000, 0.99, 1
    {"shading/radial_focus 150", 0.008, 2.3, 1045, kPartEdge},  // measured 0.0048, 1.03, 833
    {"shading/radial_cone_extend 150", 0.0076, 2.6, 7, nullptr},  // measured 0.0045, 1.28, 3
    {"shading/pattern_background 150", 0.0043, 3.0, 6, nullptr},  // measured 0.0018, 1.61, 2
    {"shading/pattern_stroke_radial 150", 0.0077, 12.9, 21, nullptr},  // measured 0.0046, 9.49, 14
    {"shading/tiling_uncolored 150", 0.005, 23.7, 7, nullptr},  // measured 0.0024, 18.16, 3
    {"shading/gouraud_lattice 150", 0.0099, 12.6, 428, nullptr},  // measured 0.0063, 9.30, 340
    {"render_faults/hatch_lines 72", 0.0146, 121.5, 227, kHatching, 128},  // measured 0.0101, 96.43, 179 at 128 levels (64: 0.5621, 96.43, 5415)
    {"render_faults/hatch_lines 150", 0.0191, 104.7, 8, nullptr, 128},  // measured 0.0137, 82.98, 4 at 128 levels (64: 0.2933, 82.98, 299)
    {"images/group_isolated 72", 0.002, 1.2, 3, nullptr},  // measured 0.0000, 0.13, 0
    {"images/smask 72", 0.002, 1.2, 3, nullptr},  // measured 0.0000, 0.19, 0
    {"images/blend_separable 72", 0.0026, 3.2, 22, nullptr},  // measured 0.0005, 1.76, 15
    {"images/group_isolated 150", 0.0104, 1.6, 1147, kResampled},  // measured 0.0067, 0.49, 915
    {"images/smask 150", 0.0097, 1.6, 1096, kResampled},  // measured 0.0062, 0.50, 874
    {"images/blend_separable 150", 0.0221, 4.9, 227, kResampled},  // measured 0.0161, 3.13, 179
};



TEST(GhostscriptJobs, EveryLevelCodeRunsClean) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  for (int level = 0; level <= 5; ++level) {
    SettingsScope scope(level);
    std::vector<std::string> jobs;
    for (const char* name : kFixtures) {
      jobs.push_back(printPdf(dataDir + name + ".pdf"));
      const std::string& ps = jobs.back();
      ASSERT_FALSE(ps.empty()) << name;
      const auto problems = checkDsc(ps);
      EXPECT_TRUE(problems.empty()) << name << " at " << level << ": " << problems.front();
      if (level > 1) continue;
      // Operators a level-1 interpreter lacks (the page-device call in the
      // procedure set is guarded by a test for it).
      static const char* const level2[] = {"<<", "setcolorspace", "setcolor ", " filter", "/DeviceRGB",
                                           "rectfill", "selectfont", "glyphshow", "setoverprint"};
      for (const char* op : level2) EXPECT_EQ(std::string::npos, ps.find(op)) << name << " " << op;
    }
    EXPECT_EQ("", runGhostscript(jobs)) << "level code " << level;
  }
}

TEST(GhostscriptRenders, AgreeWithTheRasterDevice) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  SettingsScope scope(2);
  std::vector<std::string> jobs;
  for (const char* name : kFixtures) {
    PrintOptions o;
    o.pagePaper = true;
    jobs.push_back(printPdf(dataDir + name + ".pdf", o));
    ASSERT_FALSE(jobs.back().empty()) << name;
  }
  for (int dpi : {72, 150}) {
    const std::string prefix = scratchDir() + "gs" + std::to_string(dpi);
    ASSERT_EQ("", renderWithGhostscript(jobs, dpi, prefix));
    for (size_t i = 0; i < jobs.size(); ++i) {
      const std::string name = kFixtures[i];
      imagetest::Rgb ours, theirs;
      ASSERT_TRUE(imagetest::renderPage(dataDir + name + ".pdf", dpi, &ours)) << name;
      ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs)) << name;
      const std::string label = name + " " + std::to_string(dpi);
      EXPECT_EQ("", imagetest::matchReference(ours, theirs, imagetest::limitsFor(kLimits, label, 64, 1), label));
    }
  }
}

}  // namespace

namespace {

// Bounding box (x1, y1, x2, y2 in pixels, top-down) of the pixels close to
// the colour, or all -1.
void colourBox(const imagetest::Rgb& img, int r, int g, int b, int* box) {
  box[0] = box[1] = box[2] = box[3] = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.at(x, y);
      if (std::abs(p[0] - r) > 40 || std::abs(p[1] - g) > 40 || std::abs(p[2] - b) > 40) continue;
      if (box[0] < 0 || x < box[0]) box[0] = x;
      if (box[1] < 0 || y < box[1]) box[1] = y;
      if (x > box[2]) box[2] = x;
      if (y > box[3]) box[3] = y;
    }
}

// Where a page drawn red with a blue mark at its lower-left corner landed:
// the box of both colours (top-down pixels, the last column and row
// included; all -1 when nothing of either was found) and the corner of that
// box the mark is in: 0 lower-left, 1 upper-left, 2 upper-right, 3
// lower-right.
struct PlacedPage {
  int box[4];
  int markCorner;
};

PlacedPage findPlacedPage(const imagetest::Rgb& sheet) {
  int red[4], blue[4];
  colourBox(sheet, 255, 0, 0, red);
  colourBox(sheet, 0, 0, 255, blue);
  PlacedPage p{{-1, -1, -1, -1}, -1};
  if (red[0] < 0 || blue[0] < 0) return p;
  p.box[0] = std::min(red[0], blue[0]), p.box[2] = std::max(red[2], blue[2]);
  p.box[1] = std::min(red[1], blue[1]), p.box[3] = std::max(red[3], blue[3]);
  const double bx = (blue[0] + blue[2]) / 2.0, by = (blue[1] + blue[3]) / 2.0;
  const bool left = bx < (p.box[0] + p.box[2]) / 2.0, top = by < (p.box[1] + p.box[3]) / 2.0;
  p.markCorner = left ? (top ? 1 : 0) : (top ? 2 : 3);
  return p;
}

// One page printed on one sheet through PDFFile's print calls: into the
// 300-point cell at (cellX, cellY) at a scale (72ths) and a rotation, with
// the centring offsets; the job, or "" when a call failed.
struct SheetPlacement {
  int rotation = 0;
  float scale = 72;
  int cellX = 0, cellY = 0, offX = 0, offY = 0;
  bool frame = false;
};

std::string printOnSheet(PDFFile* f, const SheetPlacement& p) {
  std::string out;
  if (!f->beginPrint(appendTo, &out, 1, 1, 0, 0, 0, 0, 0, 0, p.frame)) return std::string();
  if (!f->printPage(1, p.rotation, p.scale, p.scale, p.cellX, p.cellY, p.cellX + 300, p.cellY + 300, p.offX, p.offY,
                    true))
    return std::string();
  if (!f->endPrint()) return std::string();
  return out;
}

// A page drawn into a cell of an A4 sheet at a scale, turned, with the
// centring offsets: its red area lands where the cell and offsets say and
// its blue corner mark (the page's lower-left corner) where the turn takes
// it; with frames, a dark line runs along the page's edge.
TEST(GhostscriptPlacement, RotationScaleOffsetsCellsAndFrame) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  SettingsScope scope(2);
  // 200 x 100 points: red, a blue 20-point square at the lower-left corner.
  const std::string path = makePdf("placed", "1 0 0 rg 0 0 200 100 re f 0 0 1 rg 0 0 20 20 re f", "<< >>",
                                   "[0 0 200 100]");
  struct Case {
    int rotation;
    float scale;  // 72ths
    int cellX, cellY, offX, offY;
    // The blue mark's corner of the placed page: 0 lower-left, 1 upper-left,
    // 2 upper-right, 3 lower-right.
    int markCorner;
  } cases[] = {
      {0, 72, 100, 200, 10, 20, 0},
      {90, 72, 100, 200, 10, 20, 1},
      {180, 36, 300, 500, 0, 0, 2},
      {270, 144, 50, 100, 5, 5, 3},
  };
  std::vector<std::string> jobs;
  for (const Case& c : cases) {
    PDFFile f;
    ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
    jobs.push_back(printOnSheet(&f, {c.rotation, c.scale, c.cellX, c.cellY, c.offX, c.offY, c.rotation == 270}));
    ASSERT_FALSE(jobs.back().empty()) << c.rotation;
  }
  const std::string prefix = scratchDir() + "placed";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Case& c = cases[i];
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet));
    ASSERT_EQ(595, sheet.width);
    ASSERT_EQ(842, sheet.height);
    const double s = c.scale / 72.0;
    const bool turned = c.rotation == 90 || c.rotation == 270;
    const double w = (turned ? 100 : 200) * s, h = (turned ? 200 : 100) * s;
    // Expected page area in top-down pixels at 72 dpi.
    const double x1 = c.cellX + c.offX, y2 = 842 - (c.cellY + c.offY);
    const PlacedPage placed = findPlacedPage(sheet);
    ASSERT_GE(placed.markCorner, 0) << c.rotation << ": not drawn";
    const int frame = c.rotation == 270 ? 1 : 0;  // the frame's line covers the edge pixels
    EXPECT_NEAR(x1, placed.box[0], 1.5 + frame) << c.rotation;
    EXPECT_NEAR(x1 + w, placed.box[2] + 1, 1.5 + frame) << c.rotation;
    EXPECT_NEAR(y2 - h, placed.box[1], 1.5 + frame) << c.rotation;
    EXPECT_NEAR(y2, placed.box[3] + 1, 1.5 + frame) << c.rotation;
    EXPECT_EQ(c.markCorner, placed.markCorner) << c.rotation;
    if (frame) {
      // The frame (1 point at twice the size: two pixels, one outside the
      // page's fill): dark pixels just above the page's top edge.
      const uint8_t* p = sheet.at((int)(x1 + w / 2), (int)(y2 - h) - 1);
      EXPECT_LT(p[0] + p[1] + p[2], 200) << "no frame";
    }
  }
}

// The EPS of a turned page: gs draws the page's crop box filling the
// written bounding box (0 0 and the turned size, or the box itself when
// upright or upside down), with its lower-left corner mark where the turn
// takes it.
TEST(GhostscriptPlacement, EpsOfATurnedPage) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  SettingsScope scope(2);
  struct Case {
    int rotate;
    int box[4];      // expected inked area, x1 y1 x2 y2 in points (y up)
    int markCorner;  // as in the placement test: 0 lower-left, 1 upper-left, 2 upper-right, 3 lower-right
  } cases[] = {
      {0, {50, 30, 250, 130}, 0},
      {90, {0, 0, 100, 200}, 1},
      {180, {50, 30, 250, 130}, 2},
      {270, {0, 0, 100, 200}, 3},
  };
  std::vector<std::string> jobs;
  for (const Case& c : cases) {
    // The crop box 50 30 250 130 filled red, a blue 20-point square at its
    // lower-left corner.
    const std::string path =
        makePdf("turned" + std::to_string(c.rotate), "1 0 0 rg 50 30 200 100 re f 0 0 1 rg 50 30 20 20 re f", "<< >>",
                "[0 0 300 200]", {}, "/CropBox [50 30 250 130] /Rotate " + std::to_string(c.rotate));
    PrintOptions o;
    o.mode = 1;
    jobs.push_back(printPdf(path, o));
    ASSERT_FALSE(jobs.back().empty());
    const std::string bbox = "%%BoundingBox: " + std::to_string(c.box[0]) + " " + std::to_string(c.box[1]) + " " +
                             std::to_string(c.box[2]) + " " + std::to_string(c.box[3]) + "\n";
    EXPECT_NE(std::string::npos, jobs.back().find(bbox)) << c.rotate;
  }
  const std::string prefix = scratchDir() + "turnedeps";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Case& c = cases[i];
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet));
    const PlacedPage placed = findPlacedPage(sheet);
    ASSERT_GE(placed.markCorner, 0) << c.rotate << ": not drawn";
    // Top-down pixels at 72 dpi.
    EXPECT_NEAR(c.box[0], placed.box[0], 1) << c.rotate;
    EXPECT_NEAR(c.box[2], placed.box[2] + 1, 1) << c.rotate;
    EXPECT_NEAR(sheet.height - c.box[3], placed.box[1], 1) << c.rotate;
    EXPECT_NEAR(sheet.height - c.box[1], placed.box[3] + 1, 1) << c.rotate;
    EXPECT_EQ(c.markCorner, placed.markCorner) << c.rotate;
  }
}

// Red squares (4-connected pixels of red) of at least minArea pixels (the
// slivers a clip's edge pixels let through are not cells) and their mean
// area.
int redSquares(const imagetest::Rgb& img, double minArea, double* meanArea) {
  std::vector<uint8_t> seen((size_t)img.width * img.height, 0);
  auto red = [&](int x, int y) {
    const uint8_t* p = img.at(x, y);
    return p[0] > 200 && p[1] < 80 && p[2] < 80;
  };
  int count = 0;
  int64_t area = 0;
  std::vector<std::pair<int, int>> todo;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (seen[(size_t)y * img.width + x] || !red(x, y)) continue;
      int64_t here = 0;
      todo.assign(1, {x, y});
      seen[(size_t)y * img.width + x] = 1;
      while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        ++here;
        const int nx[4] = {cx - 1, cx + 1, cx, cx}, ny[4] = {cy, cy, cy - 1, cy + 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= img.width || ny[k] >= img.height) continue;
          uint8_t& s = seen[(size_t)ny[k] * img.width + nx[k]];
          if (s || !red(nx[k], ny[k])) continue;
          s = 1;
          todo.push_back({nx[k], ny[k]});
        }
      }
      if (here < minArea) continue;
      ++count;
      area += here;
    }
  *meanArea = count ? (double)area / count : 0;
  return count;
}

// A tiling pattern printed under the page's placement: turned by the page's
// rotation or the job's, scaled for n-up or to fit, moved into a cell, its
// box not at the origin, the pattern with a matrix of its own. The cells
// keep their step on the page: as many whole red squares as the raster
// device draws (a cell 10 units wide, a red square 5 units wide in its
// corner; 16 x 10 of them), each of the size the scale gives.
TEST(GhostscriptPlacement, TilingPatternCellsFollowThePage) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  SettingsScope scope(2);
  struct Case {
    const char* name;
    int pageRotate, printRotation;
    float scale;  // 72ths
    int cellX, cellY;
    double cellUnits;  // the pattern's cell in page units
    std::string box;
  } cases[] = {
      {"upright", 0, 0, 72, 0, 0, 10, "[0 0 200 200]"},
      {"page turned", 90, 90, 72, 100, 200, 10, "[0 0 200 200]"},
      {"half, n-up cell", 0, 0, 36, 300, 400, 10, "[0 0 200 200]"},
      {"turned by the job, enlarged", 0, 270, 144, 50, 100, 10, "[0 0 200 200]"},
      {"upside down, box offset", 180, 180, 60, 20, 30, 10, "[100 50 300 250]"},
      {"pattern matrix, third", 270, 270, 24, 200, 200, 5, "[0 0 200 200]"},
  };
  std::vector<std::string> jobs;
  for (const Case& c : cases) {
    const bool offset = std::string(c.box) != "[0 0 200 200]";
    const bool own = c.cellUnits != 10;
    const std::string content = std::string(offset ? "1 0 0 1 100 50 cm " : "") +
                                "/Pattern cs /P scn 20 20 160 100 re f";
    const std::string path = makePdf(
        std::string("tiled_") + std::to_string(&c - cases), content, "<< /Pattern << /P 5 0 R >> >>", c.box,
        {std::string("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 ") +
         (own ? "/Matrix [0.5 0 0 0.5 20 20] " : offset ? "/Matrix [1 0 0 1 100 50] " : "") +
         "/Resources << >> /Length 21 >>\nstream\n1 0 0 rg 0 0 5 5 re f\nendstream"},
        "/Rotate " + std::to_string(c.pageRotate));
    PDFFile f;
    ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
    jobs.push_back(printOnSheet(&f, {c.printRotation, c.scale, c.cellX, c.cellY}));
    ASSERT_FALSE(jobs.back().empty()) << c.name;
  }
  const int dpi = 288;
  const std::string prefix = scratchDir() + "tiled";
  ASSERT_EQ("", renderWithGhostscript(jobs, dpi, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Case& c = cases[i];
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet));
    const double side = c.cellUnits / 2 * c.scale / 72 * dpi / 72;
    double area = 0;
    const int squares = redSquares(sheet, side * side / 2, &area);
    const int expected = c.cellUnits == 10 ? 160 : 640;
    EXPECT_EQ(expected, squares) << c.name;
    EXPECT_NEAR(side * side, area, side * 2 + 2) << c.name;
  }
}

// A stream object of the entries and the data.
std::string streamObject(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The job with a show that counts the glyphs the printer shows and ends the
// job with a message past limit; what gs says otherwise.
std::string countingShows(const std::string& job, int limit) {
  const size_t line = job.find('\n') + 1;
  return job.substr(0, line) + "userdict /_nshow 0 put userdict /show { userdict /_nshow 2 copy get 1 add put " +
         "userdict /_nshow get " + std::to_string(limit) +
         " gt { (more glyphs shown than allowed) = flush quit } if systemdict /show get exec } put\n" + job.substr(line);
}

// Tiling cells that paint their own pattern again: directly, through
// another pattern, through a form drawn in the cell, through a form on the
// page whose pattern's cell draws the form, and a form that draws itself;
// with forms drawn in place and preloaded as procedures. The job wrote a
// tile font per nesting level (eight) and the printer showed every level's
// grid in every cell around it (gs ran for minutes); a preloaded form that
// came back to itself called itself until gs's execution stack overflowed.
// Now every job runs clean at every level code with few glyphs shown and
// prints what the raster device draws (the nested repeats fall on the
// first level's squares: red ones at each cell's corner, blue ones inside).
// A chain of eight different patterns, each cell painting the next, keeps
// the printer's nested work bounded too.
TEST(GhostscriptPatterns, CellsThatPaintThemselvesEnd) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string cell =
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 ";
  const std::string red = "1 0 0 rg 0 0 5 5 re f ", blue = "0 0 1 rg 12 12 3 3 re f ";
  const std::string again = "/Pattern cs /P0 scn 10 10 10 10 re f";
  const std::string page = "/Pattern cs /P0 scn 0 0 80 80 re f";
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 20 20] ";
  struct Case {
    const char* name;
    std::string content, resources;
    std::vector<std::string> objects;
  } cases[] = {
      {"itself", page, "<< /Pattern << /P0 5 0 R >> >>",
       {streamObject(cell + "/Resources << /Pattern << /P0 5 0 R >> >>", red + blue + again)}},
      {"through another pattern", page, "<< /Pattern << /P0 5 0 R >> >>",
       {streamObject(cell + "/Resources << /Pattern << /P1 6 0 R >> >>", red + "/Pattern cs /P1 scn 10 10 10 10 re f"),
        streamObject(cell + "/Resources << /Pattern << /P0 5 0 R >> >>", blue + again)}},
      {"through a form in the cell", page, "<< /Pattern << /P0 5 0 R >> >>",
       {streamObject(cell + "/Resources << /XObject << /Fm 6 0 R >> >>", red + "/Fm Do"),
        streamObject(form + "/Resources << /Pattern << /P0 5 0 R >> >>", blue + again)}},
      {"through a form on the page", "/Fm Do", "<< /XObject << /Fm 6 0 R >> >>",
       {streamObject(cell + "/Resources << /XObject << /Fm 6 0 R >> >>", red + blue + "/Fm Do"),
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 80 80] /Resources << /Pattern << /P0 5 0 R >> >>",
                     page)}},
      {"a form drawing itself", "/Fm Do", "<< /XObject << /Fm 5 0 R >> >>",
       {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 80 80] /Resources << /XObject << /Fm 5 0 R >> >>",
                     "1 0 0 rg 20 20 40 40 re f /Fm Do")}},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases)
    paths.push_back(makePdf(std::string("selfpaint_") + std::to_string(&c - cases), c.content, c.resources,
                            "[0 0 80 80]", c.objects));
  // Eight patterns, each cell a blue square and the next pattern over the
  // whole cell (nine cells of it): 25 x 9^7 glyphs if nothing stopped it.
  std::vector<std::string> chain;
  for (int i = 0; i < 8; ++i)
    chain.push_back(streamObject(
        cell + "/Resources << /Pattern << /P0 " + std::to_string(i + 6) + " 0 R >> >>",
        "0 0 1 rg 0 0 5 5 re f" + std::string(i < 7 ? " /Pattern cs /P0 scn 0 0 20 20 re f" : "")));
  const std::string chainPath = makePdf("selfpaint_chain", "/Pattern cs /P0 scn 0 0 60 60 re f",
                                        "<< /Pattern << /P0 5 0 R >> >>", "[0 0 80 80]", chain);
  // One gs run over every level code: a job of each case, the form cases
  // preloaded too, the chain at two codes. The form on the page only at
  // level code 2: the device's pre-scan draws its cells as the raster
  // device does, a second per job.
  std::vector<std::string> jobs, rendered, labels;
  std::vector<size_t> renderedCase;
  for (int level = 0; level <= 5; ++level) {
    SettingsScope scope(level);
    PrintOptions o;
    o.pagePaper = true;
    for (int preload = 0; preload <= 1; ++preload) {
      scope.settings->setPrintImagesAsResources(preload);
      for (size_t i = preload ? 2 : 0; i < paths.size(); ++i) {
        if (i == 3 && level != 2) continue;
        const std::string job = printPdf(paths[i], o);
        ASSERT_FALSE(job.empty()) << cases[i].name;
        // The nested cells allowed and the outermost grid.
        jobs.push_back(countingShows(job, (1 << 14) + 200));
        if (level == 2) {
          rendered.push_back(job);
          renderedCase.push_back(i);
          labels.push_back(cases[i].name + std::string(preload ? ", preloaded" : ""));
        }
      }
    }
    if (level % 4 == 0) {
      jobs.push_back(countingShows(printPdf(chainPath, o), (1 << 14) + 200));
      ASSERT_GT(jobs.back().size(), 200u);
    }
  }
  EXPECT_EQ("", runGhostscript(jobs));
  const std::string prefix = scratchDir() + "selfpaint";
  ASSERT_EQ("", renderWithGhostscript(rendered, 144, prefix));
  std::vector<imagetest::Rgb> raster(paths.size());
  for (size_t i = 0; i < rendered.size(); ++i) {
    const std::string& label = labels[i];
    imagetest::Rgb& ours = raster[renderedCase[i]];
    if (ours.px.empty()) {
      ASSERT_TRUE(imagetest::renderPage(paths[renderedCase[i]], 144, &ours));
    }
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs));
    imagetest::Comparison cmp;
    ASSERT_TRUE(imagetest::compare(ours, theirs, &cmp));
    EXPECT_GT(cmp.inked, 1000) << label;
    // Measured 0.016 (0.0002 for the form): edges of the small squares;
    // without the blue squares a quarter.
    EXPECT_LT(cmp.mismatchedShare, 0.03) << label;
  }
}

// A thousand saves nested in one another, a state at each end of them: the
// job kept one state dictionary per save on the dictionary stack and gs
// stopped with dictstackoverflow past about 500 (printers hold far fewer).
// Each level code now runs the page clean, and the grey of each square is
// the one its save level set, as the raster device draws them (level 1
// runs out of its fixed state dictionaries after 63 and counts the rest).
TEST(GhostscriptJobs, DeepSavesKeepTheDictionaryStack) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::string content = "0.2 g q 0.5 g ";
  for (int i = 0; i < 1000; ++i) content += "q ";
  content += "0.8 g 10 10 50 50 re f 0 w ";
  for (int i = 0; i < 1000; ++i) content += "Q ";
  content += "70 10 50 50 re f Q 130 10 50 50 re f";
  const std::string path = makePdf("deepsaves", content);
  const std::vector<std::string> jobs = printAtLevels(path, {0, 1, 2, 3, 4, 5});
  for (const std::string& job : jobs) ASSERT_FALSE(job.empty());
  const std::string prefix = scratchDir() + "deepsaves";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  for (size_t i = 0; i < jobs.size(); ++i) {
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs));
    for (int x : {35, 95, 155}) {
      const int ref = ours.at(x, 165)[0], got = theirs.at(x, 165)[1];
      // The separable codes' black goes through gs's CMYK conversion
      // (0.5 and 0.2 grey come out 21 and 38 lighter); the greys lie 77
      // apart.
      EXPECT_NEAR(ref, got, i % 2 ? 40 : 8) << "level code " << i << ", square at " << x;
    }
  }
}

// A page of 595.3 x 841.9 points whose box starts at 10.6, 20.7, printed
// on a sheet of its own size as pgps's "-paper page" does: the sheet is the
// page rounded up (596 x 842, not cut to 595 x 841) and the page's corner
// lands on the sheet's corner exactly (not 0.6 and 0.7 points off), upright
// and turned by its rotation. Red marks the page's lower-left corner, blue
// its upper-right one, each 20 points square; at 288 dpi a point is 4 pixels.
TEST(GhostscriptPlacement, FractionalPageOnASheetOfItsSize) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  SettingsScope scope(2);
  struct Case {
    int rotate;
    int sheetW, sheetH;
    int red[4], blue[4];  // left, top, right, bottom pixel
  } cases[] = {
      {0, 596, 842, {0, 3288, 79, 3367}, {2301, 0, 2380, 80}},
      {90, 842, 596, {0, 3, 79, 82}, {3288, 2304, 3367, 2383}},
  };
  std::vector<std::string> jobs;
  for (const Case& c : cases) {
    const std::string path = makePdf("fractional" + std::to_string(c.rotate),
                                     "1 0 0 rg 10.6 20.7 20 20 re f 0 0 1 rg 585.9 842.6 20 20 re f", "<< >>",
                                     "[10.6 20.7 605.9 862.6]", {}, "/Rotate " + std::to_string(c.rotate));
    PDFFile f;
    ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
    int w = 0, h = 0;
    ASSERT_TRUE(f.getPageSheetSize(1, &w, &h));
    EXPECT_EQ(c.sheetW, w) << c.rotate;
    EXPECT_EQ(c.sheetH, h) << c.rotate;
    scope.settings->setPrintPaperWidth(w);
    scope.settings->setPrintPaperHeight(h);
    jobs.push_back(printOnSheet(&f, {c.rotate}));
    ASSERT_FALSE(jobs.back().empty()) << c.rotate;
  }
  const std::string prefix = scratchDir() + "fractional";
  ASSERT_EQ("", renderWithGhostscript(jobs, 288, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Case& c = cases[i];
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet));
    EXPECT_EQ(4 * c.sheetW, sheet.width) << c.rotate;
    EXPECT_EQ(4 * c.sheetH, sheet.height) << c.rotate;
    int red[4], blue[4];
    colourBox(sheet, 255, 0, 0, red);
    colourBox(sheet, 0, 0, 255, blue);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(c.red[k], red[k], 1) << "red, rotation " << c.rotate << ", edge " << k;
      EXPECT_NEAR(c.blue[k], blue[k], 1) << "blue, rotation " << c.rotate << ", edge " << k;
    }
  }
}

}  // namespace

namespace {

// EPS and form-resource jobs run too: the EPS as it is, the form defined
// and then painted by a caller's program.
TEST(GhostscriptJobs, EpsAndFormModesRunClean) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::vector<std::string> jobs;
  for (int level : {0, 2, 4, 5}) {
    SettingsScope scope(level);
    for (int mode : {1, 2}) {
      PrintOptions o;
      o.mode = mode;
      std::string ps = printPdf(dataDir + "shading/axial.pdf", o);
      ASSERT_FALSE(ps.empty());
      if (mode == 2) {
        EXPECT_EQ(0u, ps.find("%!PS-Adobe-3.0 Resource-Form\n"));
        // The paint procedure holds no showpage and balances its saves.
        const std::string proc = ps.substr(ps.find("/PaintProc {"), ps.find("} def\nend end") - ps.find("/PaintProc {"));
        EXPECT_EQ(std::string::npos, proc.find("showpage"));
        EXPECT_EQ(countOf(proc, "gsave"), countOf(proc, "grestore"));
        ps += "/Foo /Form findresource execform showpage\n";
      }
      jobs.push_back(ps);
    }
  }
  EXPECT_EQ("", runGhostscript(jobs));
}

}  // namespace

// Axial shadings whose calculator functions the printer could not run as
// written (division by zero feeding ln, log and sqrt; pops below the input;
// 2,000 dups): every level code's job
// runs clean in gs and its colours along the axis are the raster device's.
TEST(GhostscriptFunctions, CalculatorShadingsPrintAsTheRasterDeviceDraws) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::string dups = "{ ";
  for (int i = 0; i < 2000; ++i) dups += "dup ";
  dups += "}";
  const std::string programs[] = {
      "{ 0 div dup ln exch sqrt 1 index log 1 0 atan }",
      "{ pop pop pop pop exch roll index copy }",
      dups,
  };
  int n = 0;
  for (const std::string& program : programs) {
    const std::string name = "calcshading" + std::to_string(n++);
    const std::string path = makePdf(
        name, "/Sh0 sh", "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 5 0 R >> >> >>",
        "[0 0 200 200]",
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] /Length " + std::to_string(program.size()) +
         " >>\nstream\n" + program + "\nendstream"});
    const std::vector<std::string> jobs = printAtLevels(path, {0, 1, 2, 3, 4, 5});
    for (const std::string& job : jobs) ASSERT_FALSE(job.empty()) << program;
    const std::string prefix = scratchDir() + name;
    ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix)) << program;
    imagetest::Rgb ours;
    ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
    for (size_t i = 0; i < jobs.size(); ++i) {
      imagetest::Rgb theirs;
      ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs));
      for (int x : {10, 60, 100, 150, 190}) {
        const uint8_t *want = ours.at(x, 100), *got = theirs.at(x, 100);
        const std::string where = program.substr(0, 50) + ": level code " + std::to_string(i) + ", x " + std::to_string(x);
        if (i == 2 || i == 4) {
          for (int c = 0; c < 3; ++c) EXPECT_NEAR(want[c], got[c], 8) << where << ", channel " << c;
        } else {
          // Level 1 prints grey; the separable codes go through gs's CMYK
          // conversion, which lightens dark colours by up to 40.
          auto grey = [](const uint8_t* p) { return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]; };
          EXPECT_NEAR(grey(want), grey(got), i == 0 ? 8 : 45) << where;
        }
      }
    }
  }
}
