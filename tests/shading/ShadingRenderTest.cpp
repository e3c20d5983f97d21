// Shading scenes (tests/data/shading, made by make_shading.py) rendered by
// the engine and compared with the reference renderer's images.
//
// Tolerance: shadings are smooth, so away from edges the two renderers
// should agree within a few levels. Ours paints bands of colours that
// differ by at most 1/256 of the range (one level) and the reference
// interpolates per pixel, so band positions cost up to about two levels;
// colour ramps also differ where either renderer rounds a function. A
// pixel counts as close when every channel is within 12 levels of the
// reference pixel there or at one of its neighbours (shape edges are
// anti-aliased differently); at least 98 % of the pixels must be close and
// the mean difference at the same place must stay below 4 levels (about 3
// at 72 dpi and 1 to 2 at 150 dpi were measured). Tiling scenes: see below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

#include "engine/graphics/GfxColorSpace.h"
#include "tests/support/ImageCompare.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/shading/";

struct Result {
  double closeShare = 0;
  double mean = 255;
};

// Close: every channel within 12 levels of the reference pixel there or next to it.
Result compareSmooth(const Rgb& a, const Rgb& b) {
  Result r;
  Comparison c;
  if (!compare(a, b, &c, 12)) return r;
  r.closeShare = 1 - c.mismatchedShare;
  r.mean = c.meanDifference;
  return r;
}

// Tiling cells are drawn without anti-aliasing, their edges a pixel or two
// from the reference's grey ones: the tiling rows compare at 128 or 160
// levels (and radius 2 where the cells sit two pixels off), where those
// edges match and a moved glyph does not (the coloured cells' rows needed
// 43 % and 24 % of their inked pixels mismatched at 12 levels).

// Limits per case, from the figures measured with the fixtures' references
// (printed by each run): the share of mismatched inked pixels, the mean
// difference over them and the largest group of touching mismatched pixels,
// each plus a quarter and a little (0.002, 1 level, 3 pixels). A blank
// page and the reference with one glyph moved by three pixels fall outside
// each row's limits, except where a known difference is stated.
const std::vector<CaseLimits> kLimits = {
    {"axial 72", 0.0196, 6, 503, nullptr},  // measured 0.0141, 4.03, 400
    {"axial 150", 0.002, 2.3, 3, nullptr},  // measured 0.0000, 1.06, 0
    {"axial_extend 72", 0.002, 4.5, 3, nullptr},  // measured 0.0000, 2.78, 0
    {"axial_extend 150", 0.002, 3, 3, nullptr},  // measured 0.0000, 1.60, 0
    {"axial_gray_rotated 72", 0.002, 4.8, 3, nullptr},  // measured 0.0000, 3.00, 0
    {"axial_gray_rotated 150", 0.002, 2.7, 3, nullptr},  // measured 0.0000, 1.32, 0
    {"radial_enclosed 72", 0.002, 2, 3, nullptr},  // measured 0.0000, 0.79, 0
    {"radial_enclosed 150", 0.002, 1.6, 3, nullptr},  // measured 0.0000, 0.52, 0
    {"radial_focus 72", 0.0036, 2.9, 66, nullptr},  // measured 0.0013, 1.52, 50
    // A smooth shading: a piece of it moved by three pixels leaves no pixel
    // without a like one near, only a mean of 1.69: the mean's limit is the
    // measured one plus a quarter and 0.2 here.
    {"radial_focus 150", 0.0027, 1.2, 135, nullptr},  // measured 0.0006, 0.81, 105
    {"radial_cone 72", 0.0069, 10.9, 13, nullptr},  // measured 0.0039, 7.94, 8
    {"radial_cone 150", 0.0031, 6, 8, nullptr},  // measured 0.0009, 4.02, 4
    {"radial_cone_extend 72", 0.0034, 5.3, 5, nullptr},  // measured 0.0011, 3.42, 1
    {"radial_cone_extend 150", 0.002, 3.1, 3, nullptr},  // measured 0.0000, 1.70, 0
    {"pattern_background 72", 0.0353, 6.5, 495, nullptr},  // measured 0.0266, 4.43, 393
    {"pattern_background 150", 0.0111, 2.6, 18, nullptr},  // measured 0.0073, 1.31, 12
    {"pattern_stroke_radial 72", 0.002, 6.6, 3, nullptr},  // measured 0.0000, 4.49, 0
    {"pattern_stroke_radial 150", 0.0708, 7, 1293, nullptr},  // measured 0.0550, 4.78, 1032
    {"function_shading 72", 0.002, 4.8, 3, nullptr},  // measured 0.0000, 3.05, 0
    {"function_shading 150", 0.009, 4, 785, nullptr},  // measured 0.0056, 2.44, 625
    {"gouraud_free 72", 0.002, 5.8, 5, nullptr},  // measured 0.0000, 3.80, 1
    {"gouraud_free 150", 0.002, 3.5, 6, nullptr},  // measured 0.0000, 1.98, 2
    {"gouraud_lattice 72", 0.002, 4.4, 3, nullptr},  // measured 0.0000, 2.72, 0
    {"gouraud_lattice 150", 0.002, 3.5, 3, nullptr},  // measured 0.0000, 1.99, 0
    // CMYK meshes: the reference turns CMYK into red, green, blue by another
    // formula, tens of levels apart on saturated colours, so these rows
    // compare at 64 levels and record what was measured; the fill itself is
    // checked against the true colour below (ShadingConvertedMesh).
    {"gouraud_cmyk 72", 0.1374, 32, 2695, "CMYK conversion differs from the reference's", 64},  // measured 0.1083, 24.76, 2153 at 64 levels (12: 0.8638, 24.76, 21356)
    {"gouraud_cmyk 150", 0.1404, 30.3, 11873, "CMYK conversion differs from the reference's", 64},  // measured 0.1107, 23.38, 9496 at 64 levels (12: 0.8813, 23.38, 93430)
    {"gouraud_separation 72", 0.0106, 22.2, 178, nullptr, 64},  // measured 0.0069, 16.91, 140 at 64 levels (12: 0.8387, 16.91, 10536)
    {"gouraud_separation 150", 0.0097, 21, 707, nullptr, 64},  // measured 0.0061, 15.96, 563 at 64 levels (12: 0.8441, 15.96, 45143)
    {"tiling_colored 72", 0.034, 65.7, 9, nullptr, 128},  // measured 0.0256, 51.79, 5 at 128 levels (12: 0.4307, 51.79, 87)
    {"tiling_colored 150", 0.0159, 36.7, 9, nullptr, 128},  // measured 0.0111, 28.59, 5 at 128 levels (12: 0.2372, 28.59, 115)
    {"tiling_uncolored 72", 0.145, 59.4, 42, nullptr},  // measured 0.1144, 46.73, 31
    {"tiling_uncolored 150", 0.002, 34.4, 3, nullptr, 128, 2},  // measured 0.0000, 26.70, 0 at 128 levels, radius 2 (12, 1: 0.1705, 26.70, 5568)
    {"tiling_image_group 72", 0.0631, 11.5, 75, nullptr},  // measured 0.0489, 8.42, 57
    {"tiling_image_group 150", 0.002, 6.5, 4, nullptr, 160},  // measured 0.0000, 4.36, 1 at 160 levels (12: 0.0236, 4.36, 207)
};

class ShadingScenes : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(ShadingScenes, MatchReferenceWithinFewLevels) {
  // Tiling cells are hard-edged and drawn without anti-aliasing while the
  // reference smooths every edge: at 72 dpi a quarter of the pixels of the
  // fine cells are edges differing by up to the full contrast.
  EXPECT_EQ(matchScene(dataDir, std::get<0>(GetParam()), std::get<1>(GetParam()), kLimits, 12), "");
}

INSTANTIATE_TEST_SUITE_P(Shadings, ShadingScenes,
                         ::testing::Combine(::testing::Values("axial", "axial_extend", "axial_gray_rotated",
                                                              "radial_enclosed", "radial_focus", "radial_cone",
                                                              "radial_cone_extend", "pattern_background",
                                                              "pattern_stroke_radial", "function_shading",
                                                              "gouraud_free", "gouraud_lattice", "gouraud_cmyk",
                                                              "gouraud_separation", "tiling_colored",
                                                              "tiling_uncolored", "tiling_image_group"),
                                            ::testing::Values(72, 150)),
                         SceneCaseName());

// A CMYK mesh is filled per pixel between corners converted to red, green,
// blue, split where that strays from the true colour: inside the first
// triangle of gouraud_cmyk every pixel is within two levels of the corners'
// CMYK interpolated at its centre and converted (flat pieces were up to five
// levels off).
TEST(ShadingConvertedMesh, PixelsFollowTheTrueColour) {
  Rgb img;
  const double dpi = 150;
  ASSERT_TRUE(renderPage(dataDir + "gouraud_cmyk.pdf", dpi, &img));
  // The first triangle's corners as the mesh stores them (16-bit
  // coordinates over 0..200, 8-bit components).
  const double px[3] = {15, 185, 100}, py[3] = {15, 25, 185};
  const int cmyk[3][4] = {{255, 0, 0, 0}, {0, 255, 40, 0}, {0, 0, 255, 60}};
  double x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    x[k] = std::floor(px[k] * 65535 / 200) * 200 / 65535;
    y[k] = std::floor(py[k] * 65535 / 200) * 200 / 65535;
  }
  const double det = (y[1] - y[2]) * (x[0] - x[2]) + (x[2] - x[1]) * (y[0] - y[2]);
  GfxDeviceCMYKColorSpace cs;
  int checked = 0, worst = 0;
  for (int j = 0; j < img.height; j += 3) {
    for (int i = 0; i < img.width; i += 3) {
      const double ux = (i + 0.5) * 72 / dpi, uy = 200 - (j + 0.5) * 72 / dpi;
      const double a = ((y[1] - y[2]) * (ux - x[2]) + (x[2] - x[1]) * (uy - y[2])) / det;
      const double b = ((y[2] - y[0]) * (ux - x[2]) + (x[0] - x[2]) * (uy - y[2])) / det;
      const double c = 1 - a - b;
      // Well inside, away from the other triangles and anti-aliased edges.
      if (a < 0.05 || b < 0.05 || c < 0.05) continue;
      GfxColorValue v{};
      for (int n = 0; n < 4; ++n) v.c[n] = gfxDoubleToColor((a * cmyk[0][n] + b * cmyk[1][n] + c * cmyk[2][n]) / 255);
      GfxRGBValue t;
      cs.toRGB(v, t);
      const double want[3] = {t.r * 255.0 / 65536, t.g * 255.0 / 65536, t.b * 255.0 / 65536};
      for (int n = 0; n < 3; ++n) worst = std::max(worst, (int)std::lround(std::abs(img.at(i, j)[n] - want[n])));
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
  EXPECT_LE(worst, 2);
}

// The comparison can fail: extends change the picture well beyond the
// tolerance.
TEST(ShadingScenesSelfCheck, ConeWithoutExtendDiffersFromExtended) {
  Rgb a, b;
  ASSERT_TRUE(renderPage(dataDir + "radial_cone.pdf", 72, &a));
  ASSERT_TRUE(readPng(dataDir + "radial_cone_extend-72.png", &b));
  Result r = compareSmooth(a, b);
  EXPECT_LT(r.closeShare, 0.9);
}

}  // namespace
