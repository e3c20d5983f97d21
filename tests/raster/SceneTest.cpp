// Scenes drawn both here and by cairo (tests/data/raster/make_scenes.py),
// compared pixel by pixel. cairo computes exact area coverage; this
// rasteriser samples 4 x 4 sub-pixels, counts touched sub-pixels as covered
// and applies a 1.5 gamma to coverage, so edges differ. The tolerance:
//  - a pixel whose 3 x 3 neighbourhood in cairo's image is all black or all
//    white must match exactly (a shifted, missing or extra shape fails here);
//  - every other pixel within kEdgeTolerance;
//  - the mean absolute difference over the image at most kMeanTolerance.
// Images are sampled, not covered: their device extent rule widens them by
// up to a pixel on each side and Bresenham stepping spreads that pixel over
// the sample boundaries. The image scene therefore asks that every pixel
// equals one of cairo's pixels within one pixel of it (a boundary off by two
// or a wrong sample value fails), with a looser mean bound.
// Our images are written to the build folder for review by eye.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/raster/RasterTestUtil.h"

namespace {
constexpr int kSize = 64;
constexpr int kEdgeTolerance = 96;
constexpr double kMeanTolerance = 1.5;
constexpr double kSampledMeanTolerance = 10.0;

std::vector<uint8_t> readPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  in >> magic >> w >> h >> maxv;
  in.get();
  std::vector<uint8_t> px((size_t)w * h);
  in.read(reinterpret_cast<char*>(px.data()), (std::streamsize)px.size());
  if (!in || magic != "P5" || w != kSize || h != kSize) return {};
  return px;
}

void writePgm(const std::string& path, const Canvas& cv) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << kSize << " " << kSize << "\n255\n";
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) out.put((char)cv.grey(x, y));
}

void star(SplashRasterPath* p) {
  for (int k = 0; k < 5; ++k) {
    const double pi = 3.14159265358979323846;
    const double a = -pi / 2 + k * 4 * pi / 5;
    const double x = 32 + 28 * std::cos(a), y = 32 + 28 * std::sin(a);
    if (k == 0)
      splashRasterPathMoveTo(p, x, y);
    else
      splashRasterPathLineTo(p, x, y);
  }
  splashRasterPathClose(p);
}

void circle(SplashRasterPath* p, double cx, double cy, double r) {
  const double k = 0.5522847498 * r;
  splashRasterPathMoveTo(p, cx + r, cy);
  splashRasterPathCurveTo(p, cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  splashRasterPathCurveTo(p, cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  splashRasterPathCurveTo(p, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  splashRasterPathCurveTo(p, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  splashRasterPathClose(p);
}

struct ImageData {
  int row = 0;
  static int read(void* data, uint8_t* out, uint8_t*) {
    auto* d = static_cast<ImageData*>(data);
    for (int x = 0; x < 4; ++x) out[x] = (x + d->row) % 2 == 0 ? 0 : 255;
    if (d->row == 0) out[3] = 100;
    ++d->row;
    return 1;
  }
};

struct Scene {
  const char* name;
  std::function<void(SplashRasterContext*)> draw;
  bool sampled = false;
};

const Scene kScenes[] = {
    {"star_nonzero",
     [](SplashRasterContext* c) {
       PathPtr p = makePath();
       star(p.get());
       splashRasterFillPath(c, p.get(), 0);
     }},
    {"star_evenodd",
     [](SplashRasterContext* c) {
       PathPtr p = makePath();
       star(p.get());
       splashRasterFillPath(c, p.get(), 1);
     }},
    {"circle",
     [](SplashRasterContext* c) {
       PathPtr p = makePath();
       circle(p.get(), 30.3, 33.7, 22.5);
       splashRasterFillPath(c, p.get(), 0);
     }},
    {"stroke_round",
     [](SplashRasterContext* c) {
       PathPtr p = makePath();
       splashRasterPathMoveTo(p.get(), 10, 50);
       splashRasterPathLineTo(p.get(), 30, 12);
       splashRasterPathLineTo(p.get(), 52, 44);
       splashRasterSetLineWidth(c, 7);
       splashRasterSetLineCap(c, splashLineCapRound);
       splashRasterSetLineJoin(c, splashLineJoinRound);
       splashRasterStrokePath(c, p.get());
     }},
    {"stroke_miter_square",
     [](SplashRasterContext* c) {
       PathPtr p = makePath();
       splashRasterPathMoveTo(p.get(), 12, 12);
       splashRasterPathLineTo(p.get(), 52, 20);
       splashRasterPathLineTo(p.get(), 20, 50);
       splashRasterSetLineWidth(c, 5);
       splashRasterSetLineCap(c, splashLineCapProjecting);
       splashRasterSetLineJoin(c, splashLineJoinMiter);
       splashRasterSetMiterLimit(c, 10);
       splashRasterStrokePath(c, p.get());
     }},
    {"dash",
     [](SplashRasterContext* c) {
       PathPtr p = makePath();
       splashRasterPathMoveTo(p.get(), 6, 20);
       splashRasterPathLineTo(p.get(), 58, 20);
       splashRasterPathLineTo(p.get(), 58, 56);
       splashRasterSetLineWidth(c, 4);
       const double dash[2] = {8, 4};
       splashRasterSetLineDash(c, dash, 2, 3);
       splashRasterStrokePath(c, p.get());
     }},
    {"clip",
     [](SplashRasterContext* c) {
       PathPtr clip = makePath();
       circle(clip.get(), 32, 32, 20);
       splashRasterClipToPath(c, clip.get(), 0);
       PathPtr r = rectPath(8, 20, 56, 50);
       splashRasterFillPath(c, r.get(), 0);
     }},
    {"image",
     [](SplashRasterContext* c) {
       ImageData d;
       const double m[6] = {32, 0, 0, 32, 16, 16};
       splashRasterDrawImage(c, ImageData::read, &d, splashModeMono8, 0, 4, 4, m);
     },
     true},
};
}  // namespace

TEST(Scenes, MatchCairoWithinTolerance) {
  for (const Scene& scene : kScenes) {
    const std::vector<uint8_t> ref =
        readPgm(std::string(PG_TEST_DATA_DIR) + "/raster/scene_" + scene.name + ".pgm");
    ASSERT_EQ(ref.size(), (size_t)kSize * kSize) << scene.name;
    Canvas cv(kSize, kSize, splashModeMono8, true);
    scene.draw(cv.c());
    writePgm(std::string(PG_BINARY_DIR) + "/raster_scene_" + scene.name + ".pgm", cv);
    double total = 0;
    int worst = 0, dark = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const int r = ref[y * kSize + x], ours = cv.grey(x, y);
        const int diff = std::abs(r - ours);
        total += diff;
        worst = std::max(worst, diff);
        dark += ours < 128;
        if (scene.sampled) {
          bool near = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int xx = x + dx, yy = y + dy;
              if (xx >= 0 && yy >= 0 && xx < kSize && yy < kSize) near = near || ref[yy * kSize + xx] == ours;
            }
          EXPECT_TRUE(near) << scene.name << " pixel " << x << "," << y << " = " << ours;
          continue;
        }
        bool uniform = r == 0 || r == 255;
        for (int dy = -1; dy <= 1 && uniform; ++dy)
          for (int dx = -1; dx <= 1 && uniform; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx >= 0 && yy >= 0 && xx < kSize && yy < kSize) uniform = ref[yy * kSize + xx] == r;
          }
        if (uniform)
          EXPECT_EQ(ours, r) << scene.name << " core pixel " << x << "," << y;
        else
          EXPECT_LE(diff, kEdgeTolerance) << scene.name << " edge pixel " << x << "," << y;
      }
    }
    const double mean = total / (kSize * kSize);
    EXPECT_LE(mean, scene.sampled ? kSampledMeanTolerance : kMeanTolerance) << scene.name;
    EXPECT_GT(dark, 50) << scene.name << ": the scene draws something";
    std::printf("%-20s mean %.2f worst %d\n", scene.name, mean, worst);
  }
}
