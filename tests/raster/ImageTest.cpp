// Image masks and images: device extent rules, flips and rotations,
// box-filtered reduction, alpha, and the bounds of scaled and sheared images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/raster/RasterTestUtil.h"

namespace {
// Rows of a w x h image held in memory; counts the rows asked for.
struct Source {
  int w, h, comps;
  std::vector<uint8_t> pixels, alpha;
  int rowsRead = 0;
  static int read(void* data, uint8_t* row, uint8_t* alphaRow) {
    auto* s = static_cast<Source*>(data);
    if (s->rowsRead >= s->h) return 0;
    std::memcpy(row, &s->pixels[(size_t)s->rowsRead * s->w * s->comps], (size_t)s->w * s->comps);
    if (alphaRow) std::memcpy(alphaRow, &s->alpha[(size_t)s->rowsRead * s->w], (size_t)s->w);
    ++s->rowsRead;
    return 1;
  }
};

Source solid(int w, int h, int comps, uint8_t v) {
  Source s{w, h, comps, std::vector<uint8_t>((size_t)w * h * comps, v), std::vector<uint8_t>((size_t)w * h, 255)};
  return s;
}

// The box of dark pixels as "x0..x1 y0..y1".
std::string darkBox(const Canvas& cv) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int y = 0; y < cv.bitmap->height; ++y)
    for (int x = 0; x < cv.bitmap->width; ++x)
      if (cv.grey(x, y) < 128) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  return std::to_string(x0) + ".." + std::to_string(x1) + " " + std::to_string(y0) + ".." + std::to_string(y1);
}
}  // namespace

TEST(ImageMask, ExtentByRule) {
  struct Case {
    int glyphMode;
    const char* box;
  } cases[] = {{0, "100..110 50..60"}, {1, "100..109 51..60"}};
  for (const Case& c : cases) {
    Canvas cv(130, 80, splashModeMono8, false);
    cv.setFill(0, 0, 0);
    Source s = solid(3, 3, 1, 1);
    const double m[6] = {10, 0, 0, 10, 100.3, 50.7};
    ASSERT_EQ(splashRasterFillImageMask(cv.c(), Source::read, &s, 3, 3, m, c.glyphMode), splashOk);
    EXPECT_EQ(darkBox(cv), c.box) << "glyph mode " << c.glyphMode;
    EXPECT_EQ(s.rowsRead, 3);
  }
}

TEST(ImageMask, SingularMatrixReadsNothing) {
  Canvas cv(10, 10, splashModeMono8, false);
  Source s = solid(2, 2, 1, 1);
  const double m[6] = {1e-4, 0, 0, 1e-3, 0, 0};  // determinant 1e-7
  EXPECT_EQ(splashRasterFillImageMask(cv.c(), Source::read, &s, 2, 2, m, 0), splashErrSingularMatrix);
  Source g = solid(2, 2, 1, 0);
  EXPECT_EQ(splashRasterDrawImage(cv.c(), Source::read, &g, splashModeMono8, 0, 2, 2, m), splashErrSingularMatrix);
  const double nan[6] = {NAN, 0, 0, 1, 0, 0};
  EXPECT_EQ(splashRasterDrawImage(cv.c(), Source::read, &g, splashModeMono8, 0, 2, 2, nan), splashErrSingularMatrix);
  EXPECT_EQ(s.rowsRead + g.rowsRead, 0);
}

TEST(ImageMask, ReductionAveragesTheBox) {
  Canvas cv(2, 2, splashModeMono8, false);
  cv.setFill(0, 0, 0);
  Source s = solid(4, 4, 1, 0);
  s.pixels[0] = 1;      // (0, 0)
  s.pixels[4 + 1] = 1;  // (1, 1)
  s.pixels[2 * 4 + 2] = 1;
  s.pixels[2 * 4 + 3] = 1;
  s.pixels[3 * 4 + 2] = 1;
  s.pixels[3 * 4 + 3] = 1;
  const double m[6] = {2, 0, 0, 2, 0, 0};
  ASSERT_EQ(splashRasterFillImageMask(cv.c(), Source::read, &s, 4, 4, m, 1), splashOk);
  EXPECT_EQ(cv.grey(0, 0), 127) << "two of four bits: shape 0.5";
  EXPECT_EQ(cv.grey(1, 0), 255);
  EXPECT_EQ(cv.grey(1, 1), 0);
}

TEST(Image, VerticalFlipDrawsRowsUpward) {
  Canvas cv(8, 8, splashModeMono8, false);
  const uint8_t mid[3] = {128, 128, 128};
  splashRasterClear(cv.c(), mid, 255);
  Source s = solid(1, 2, 1, 255);
  s.pixels[0] = 0;  // source row 0 black, row 1 white
  const double m[6] = {4, 0, 0, -4, 0, 4};
  ASSERT_EQ(splashRasterDrawImage(cv.c(), Source::read, &s, splashModeMono8, 0, 1, 2, m), splashOk);
  // Output rows 0..3 go from device row 3 upward: source row 0 on rows 3, 2.
  const int expect[8] = {255, 255, 0, 0, 128, 128, 128, 128};
  for (int y = 0; y < 8; ++y) EXPECT_EQ(cv.grey(1, y), expect[y]) << "row " << y;
}

TEST(Image, WholePixelImageLandsSampleForSample) {
  // An image whose edges lie on pixel boundaries (or within 0.01 of them)
  // covers exactly its pixels. If the extent padded outward again, each case
  // would show one repeated row and column and a shift by one pixel.
  struct Case {
    const char* what;
    double m[6];
    int x0, y0, dx, dy;  // device pixel of sample (0, 0) and the step per sample
    bool turned;         // a sample row runs down a device column
  } cases[] = {
      {"upright", {5, 0, 0, 4, 2, 1}, 2, 1, 1, 1, false},
      {"flipped", {5, 0, 0, -4, 2, 5}, 2, 4, 1, -1, false},
      {"mirrored", {-5, 0, 0, 4, 7, 1}, 6, 1, -1, 1, false},
      // Quarter turns: samples along a row advance in y, rows in x.
      {"turned", {0, 5, -4, 0, 7, 1}, 6, 1, -1, 1, true},
      {"turned and flipped", {0, 5, 4, 0, 2, 1}, 2, 1, 1, 1, true},
      {"edges within 0.01", {5.006, 0, 0, 3.99, 1.996, 1.008}, 2, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    for (int aa = 0; aa < 2; ++aa) {
      Canvas cv(9, 7, splashModeMono8, aa != 0);
      Source s = solid(5, 4, 1, 0);
      for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = (uint8_t)(10 + 9 * i);
      ASSERT_EQ(splashRasterDrawImage(cv.c(), Source::read, &s, splashModeMono8, 0, 5, 4, c.m), splashOk);
      std::vector<int> want(9 * 7, 255);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          const int px = c.turned ? c.x0 + y * c.dx : c.x0 + x * c.dx;
          const int py = c.turned ? c.y0 + x * c.dy : c.y0 + y * c.dy;
          want[py * 9 + px] = s.pixels[y * 5 + x];
        }
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(cv.grey(x, y), want[y * 9 + x]) << c.what << " aa " << aa << " at " << x << "," << y;
      // The mask path follows the same rule: exactly 20 pixels.
      Canvas mk(9, 7, splashModeMono8, aa != 0);
      mk.setFill(0, 0, 0);
      Source ms = solid(5, 4, 1, 1);
      ASSERT_EQ(splashRasterFillImageMask(mk.c(), Source::read, &ms, 5, 4, c.m, 0), splashOk);
      EXPECT_EQ(mk.countDark(), 20) << c.what << " aa " << aa;
    }
  }
}

TEST(Image, QuarterTurnAdvancesColumnsDownward) {
  Canvas cv(12, 8, splashModeMono8, false);
  const uint8_t mid[3] = {128, 128, 128};
  splashRasterClear(cv.c(), mid, 255);
  Source s = solid(2, 1, 1, 255);
  s.pixels[0] = 0;  // left sample black, right white
  const double m[6] = {0, 4, -4, 0, 8, 0};
  ASSERT_EQ(splashRasterDrawImage(cv.c(), Source::read, &s, splashModeMono8, 0, 2, 1, m), splashOk);
  // The image covers x 4..7 and y 0..3: the left sample on y 0..1.
  EXPECT_EQ(cv.grey(5, 1), 0);
  EXPECT_EQ(cv.grey(5, 3), 255);
  EXPECT_EQ(cv.grey(5, 4), 128);
  EXPECT_EQ(cv.grey(3, 1), 128);
  EXPECT_EQ(cv.grey(8, 1), 128);
}

TEST(Image, SourceModeMustFitTarget) {
  struct Case {
    int target, src, code;
  } cases[] = {
      {splashModeMono8, splashModeRGB8, splashErrModeMismatch}, {splashModeMono1, splashModeMono8, splashOk},
      {splashModeRGB8, splashModeBGR8, splashErrModeMismatch},  {splashModeBGR8, splashModeBGR8, splashOk},
      {splashModeRGB8, splashModeMono8, splashErrModeMismatch},
  };
  for (const Case& c : cases) {
    Canvas cv(4, 4, c.target, false);
    Source s = solid(2, 2, c.src == splashModeMono8 ? 1 : 3, 0);
    const double m[6] = {4, 0, 0, 4, 0, 0};
    EXPECT_EQ(splashRasterDrawImage(cv.c(), Source::read, &s, c.src, 0, 2, 2, m), c.code)
        << c.target << " " << c.src;
  }
}

TEST(Image, AlphaShapesAndZeroAlphaLeavesTarget) {
  Canvas cv(4, 1, splashModeRGB8, false);
  Source s = solid(2, 1, 3, 0);
  s.pixels[3] = 200;  // right pixel (200, 0, 0)
  s.alpha = {0, 128};
  const double m[6] = {4, 0, 0, 1, 0, 0};
  ASSERT_EQ(splashRasterDrawImage(cv.c(), Source::read, &s, splashModeRGB8, 1, 2, 1, m), splashOk);
  uint8_t p[3];
  cv.rgb(0, 0, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 255) << "alpha 0 leaves the target untouched";
  cv.rgb(3, 0, p);
  EXPECT_EQ(p[0], 227);  // (127 * 255 + 128 * 200) / 255
  EXPECT_EQ(p[1], 127);
}

TEST(Image, TinyImageDrawnHugeCostsOnlyTheVisiblePixels) {
  // A 2x2 image stretched to ten million pixels a side with the bitmap at its
  // centre. Walking the whole output grid would not finish; only the visible
  // part is visited, and it shows the lower-right sample.
  Canvas cv(16, 16, splashModeMono8, false);
  Source s = solid(2, 2, 1, 0);
  s.pixels[3] = 200;
  const double m[6] = {1e7, 0, 0, 1e7, -5e6, -5e6};
  ASSERT_EQ(splashRasterDrawImage(cv.c(), Source::read, &s, splashModeMono8, 0, 2, 2, m), splashOk);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(cv.grey(x, y), 200) << x << "," << y;
  // The same with a shear and through the image-mask path.
  Canvas mask(16, 16, splashModeMono8, true);
  mask.setFill(0, 0, 0);
  Source ms = solid(2, 2, 1, 1);
  const double sheared[6] = {1e7, 3e6, 2e6, 1e7, -6e6, -6e6};
  ASSERT_EQ(splashRasterFillImageMask(mask.c(), Source::read, &ms, 2, 2, sheared, 0), splashOk);
  EXPECT_EQ(mask.countDark(), 256);
}

TEST(Image, ShearedImageNeverWritesOutsideTheBitmap) {
  // Pad bytes after each row act as canaries: a pixel written past the right
  // edge of a row lands in them.
  struct Case {
    double m[6];
  } cases[] = {
      {{12, 5, -4, 12, -2, -3}}, {{12, -5, 4, -12, 3, 12}}, {{-12, 5, 4, 12, 11, -2}},
      {{3, 12, -12, 3, 11, -1}}, {{-3, -12, 12, -3, -1, 12}}, {{1e9, 1e9, -1e9, 1e9, 5, 5}},
  };
  for (const Case& c : cases) {
    for (int aa = 0; aa < 2; ++aa) {
      Canvas cv(10, 10, splashModeMono8, aa != 0, false, 16);
      for (int y = 0; y < 10; ++y) std::memset(cv.b()->data + y * 16 + 10, 0x5A, 6);
      Source s = solid(3, 3, 1, 0);
      ASSERT_EQ(splashRasterDrawImage(cv.c(), Source::read, &s, splashModeMono8, 0, 3, 3, c.m), splashOk);
      for (int y = 0; y < 10; ++y)
        for (int k = 10; k < 16; ++k) ASSERT_EQ(cv.b()->data[y * 16 + k], 0x5A) << "row " << y << " aa " << aa;
      cv.setFill(0, 0, 0);
      Source ms = solid(3, 3, 1, 1);
      ASSERT_EQ(splashRasterFillImageMask(cv.c(), Source::read, &ms, 3, 3, c.m, 1), splashOk);
      for (int y = 0; y < 10; ++y)
        for (int k = 10; k < 16; ++k) ASSERT_EQ(cv.b()->data[y * 16 + k], 0x5A) << "row " << y << " aa " << aa;
    }
  }
}

TEST(Image, ClippedRowsStillReadTheirSource) {
  // Rows wholly outside a partial clip are skipped but their source rows are
  // consumed, so the rows below come from the right place.
  Canvas cv(8, 8, splashModeMono8, false);
  splashClipRegionClipToRect(splashRasterCurrentState(cv.c())->clip, 0, 4, 7.999, 7.999);
  Source s = solid(1, 8, 1, 255);
  for (int r = 0; r < 8; ++r) s.pixels[r] = (uint8_t)(r * 10);
  const double m[6] = {8, 0, 0, 8, 0.5, 0.5};
  ASSERT_EQ(splashRasterDrawImage(cv.c(), Source::read, &s, splashModeMono8, 0, 1, 8, m), splashOk);
  EXPECT_EQ(cv.grey(3, 3), 255);
  EXPECT_EQ(cv.grey(3, 4), 30);  // output row 4 shows source row floor(4 * 8 / 9)
  EXPECT_EQ(cv.grey(3, 7), 60);
  EXPECT_EQ(s.rowsRead, 8);
}

TEST(Image, HiddenRowsAreReadToTheEnd) {
  // Whatever the clip hides, a mask reads all its rows; so does an image
  // that is not wholly outside (that one returns before reading).
  struct Case {
    double clip[4];
    double m[6];
    bool mask;
    int rows;
  } cases[] = {
      {{0, 0, 7.999, 1.999}, {8, 0, 0, 8, 0, 0}, false, 16},    // visible on top only
      {{0, 0, 7.999, 1.999}, {8, 0, 0, 8, 0, 0}, true, 16},
      {{0, 6, 7.999, 7.999}, {8, 0, 0, -8, 0, 8}, true, 16},    // flipped: the visible rows come last
      {{0, 0, 7.999, 7.999}, {4, 0, 0, 40, 0, -20}, false, 16}, // enlarged, cut top and bottom
      {{0, 0, 0.999, 0.999}, {4, 0, 0, 4, 3, 3}, true, 16},     // mask wholly outside
      {{0, 0, 0.999, 0.999}, {4, 0, 0, 4, 3, 3}, false, 0},     // image wholly outside
  };
  for (const Case& c : cases) {
    for (int aa = 0; aa < 2; ++aa) {
      Canvas cv(8, 8, splashModeMono8, aa != 0);
      cv.setFill(0, 0, 0);
      splashClipRegionClipToRect(splashRasterCurrentState(cv.c())->clip, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
      Source s = solid(3, 16, 1, 1);
      int code = c.mask ? splashRasterFillImageMask(cv.c(), Source::read, &s, 3, 16, c.m, 0)
                        : splashRasterDrawImage(cv.c(), Source::read, &s, splashModeMono8, 0, 3, 16, c.m);
      ASSERT_EQ(code, splashOk);
      EXPECT_EQ(s.rowsRead, c.rows) << "mask " << c.mask << " m " << c.m[0] << "," << c.m[3] << " aa " << aa;
    }
  }
}

TEST(Image, DirectStoresMatchThePixelPipe) {
  // Pixels wholly inside the clip rectangle skip the pipe; a soft mask of
  // all 255 sends every pixel through it with the same alpha. The bytes
  // must agree, at clip edges (fractional bounds, anti-aliased) included.
  for (int mode : {splashModeMono8, splashModeBGR8}) {
    for (int aa = 0; aa < 2; ++aa) {
      Canvas direct(30, 20, mode, aa != 0, true), piped(30, 20, mode, aa != 0, true);
      for (Canvas* cv : {&direct, &piped})
        splashClipRegionClipToRect(splashRasterCurrentState(cv->c())->clip, 2.3, 1.6, 26.7, 17.2);
      SplashRasterBitmap* mask = splashRasterBitmapCreate(30, 20, 1, splashModeMono8, 0, 1);
      std::memset(mask->data, 255, 600);
      ASSERT_EQ(splashRasterSetSoftMask(piped.c(), mask), splashOk);
      const int comps = mode == splashModeMono8 ? 1 : 3;
      for (const double* m : {(const double[6]){31, 0, 0, 22, -0.4, -0.7}, (const double[6]){25, 0, 0, -15, 3, 18}}) {
        for (Canvas* cv : {&direct, &piped}) {
          Source s = solid(5, 4, comps, 0);
          for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = (uint8_t)(i * 41 + 7);
          ASSERT_EQ(splashRasterDrawImage(cv->c(), Source::read, &s, mode, 0, 5, 4, m), splashOk);
        }
      }
      const int rowLen = splashRasterBitmapRowLength(direct.b());
      EXPECT_EQ(std::memcmp(direct.b()->data, piped.b()->data, (size_t)rowLen * 20), 0) << "mode " << mode << " aa " << aa;
      EXPECT_EQ(std::memcmp(direct.b()->alpha, piped.b()->alpha, 600), 0) << "mode " << mode << " aa " << aa;
    }
  }
}
