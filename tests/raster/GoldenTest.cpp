// Renderings cairo cannot make: 1-bit output through the halftone screens
// and non-anti-aliased hairlines. The golden images were reviewed by eye
// and are compared exactly; set PG_RASTER_WRITE_GOLDEN=1 to rewrite them
// after an intended change (and review them again).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/raster/RasterTestUtil.h"

namespace {
std::string goldenPath(const char* name) { return std::string(PG_TEST_DATA_DIR) + "/raster/golden_" + name + ".pgm"; }

std::vector<uint8_t> greyPixels(const Canvas& cv) {
  std::vector<uint8_t> px;
  for (int y = 0; y < cv.bitmap->height; ++y)
    for (int x = 0; x < cv.bitmap->width; ++x) px.push_back(cv.grey(x, y));
  return px;
}

void compareWithGolden(const char* name, const Canvas& cv) {
  const std::vector<uint8_t> ours = greyPixels(cv);
  const int w = cv.bitmap->width, h = cv.bitmap->height;
  if (std::getenv("PG_RASTER_WRITE_GOLDEN")) {
    std::ofstream out(goldenPath(name), std::ios::binary);
    out << "P5\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(ours.data()), (std::streamsize)ours.size());
  }
  std::ifstream in(goldenPath(name), std::ios::binary);
  std::string magic;
  int gw = 0, gh = 0, maxv = 0;
  in >> magic >> gw >> gh >> maxv;
  in.get();
  ASSERT_EQ(gw, w) << name;
  ASSERT_EQ(gh, h) << name;
  std::vector<uint8_t> golden((size_t)w * h);
  in.read(reinterpret_cast<char*>(golden.data()), (std::streamsize)golden.size());
  ASSERT_TRUE(in) << name;
  int differing = 0;
  for (size_t i = 0; i < golden.size(); ++i) differing += golden[i] != ours[i];
  EXPECT_EQ(differing, 0) << name << ": first rows differ from the reviewed image";
}

// Eight grey bars from black to white, then a soft ramp through a circle.
void greyBars(Canvas& cv) {
  for (int k = 0; k < 8; ++k) {
    const uint8_t g = (uint8_t)(k * 255 / 7);
    cv.setFill(g, g, g);
    PathPtr bar = rectPath(k * 12, 0, k * 12 + 12, 24);
    splashRasterFillPath(cv.c(), bar.get(), 0);
  }
  cv.setFill(100, 100, 100);
  PathPtr p = makePath();
  const double c = 0.5522847498 * 14;
  splashRasterPathMoveTo(p.get(), 62, 40);
  splashRasterPathCurveTo(p.get(), 62, 40 + c, 48 + c, 54, 48, 54);
  splashRasterPathCurveTo(p.get(), 48 - c, 54, 34, 40 + c, 34, 40);
  splashRasterPathCurveTo(p.get(), 34, 40 - c, 48 - c, 26, 48, 26);
  splashRasterPathCurveTo(p.get(), 48 + c, 26, 62, 40 - c, 62, 40);
  splashRasterPathClose(p.get());
  splashRasterFillPath(cv.c(), p.get(), 0);
}
}  // namespace

// If the screen or the 1-bit store broke, the bars would lose their even
// dot patterns (grey 0 must be solid black, grey 255 solid white, the
// others regular textures getting lighter from left to right).
TEST(Golden, HalftoneBarsPerScreenKind) {
  struct Case {
    const char* name;
    SplashHalftoneParams params;
  } cases[] = {
      {"halftone_dispersed", {splashScreenDispersed, 4, 2, 1.0, 0.0, 1.0}},
      {"halftone_clustered", {splashScreenClustered, 6, 2, 1.0, 0.0, 1.0}},
      {"halftone_stochastic", {splashScreenStochasticClustered, 16, 2, 1.0, 0.0, 1.0}},
  };
  for (const Case& c : cases) {
    Canvas cv(96, 60, splashModeMono1, false, false, 1, &c.params);
    greyBars(cv);
    compareWithGolden(c.name, cv);
  }
}

// A hairline star and fan: each line must be one pixel per row (steep) or
// one run per row (shallow), without gaps or doubled pixels where segments
// meet.
TEST(Golden, HairlineFan) {
  Canvas cv(64, 64, splashModeMono8, false);
  cv.setStroke(0, 0, 0);
  for (int k = 0; k < 16; ++k) {
    const double a = k * 3.14159265358979 / 8;
    PathPtr l = makePath();
    splashRasterPathMoveTo(l.get(), 32.5, 32.5);
    splashRasterPathLineTo(l.get(), 32.5 + 30 * std::cos(a), 32.5 + 30 * std::sin(a));
    splashRasterStrokePath(cv.c(), l.get());
  }
  compareWithGolden("hairline_fan", cv);
}
