// A PDF page whose image is JBIG2 with globals (make-pdf.py over the
// text-arith-t2-globals fixture) renders with the image's pixels: at 72 dpi
// one pixel per point. mutool draws the page exactly as jbig2dec's image;
// the engine's image drawing still shifts some columns by one pixel at 1:1
// scale, so a pixel matches when the image has the same value there or at a
// neighbour, and the black pixel counts agree within 2 %. Without the
// filter plugged in the page would come out white and fail both.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  uint8_t buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  return d;
}

TEST(JBIG2Render, PageWithGlobalsMatchesTheDecodedImage) {
  std::string base = std::string(PG_JBIG2_DATA) + "/text-arith-t2-globals";
  std::vector<uint8_t> pbm = readFile(base + ".pbm");
  int w = 0, h = 0, hdr = 0;
  ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(pbm.data()), "P4\n%d %d\n%n", &w, &h, &hdr), 2);
  PDFFile file;
  ASSERT_TRUE(file.open((base + ".pdf").c_str(), nullptr, nullptr));
  ASSERT_TRUE(file.startRendering(255, 255, 255));
  ASSERT_TRUE(file.renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
  SplashRasterBitmap* b = file.rasterBitmap(false);
  ASSERT_EQ(b->width, w);
  ASSERT_EQ(b->height, h);
  const int line = (w + 7) / 8;
  auto want = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return -1;
    return (pbm[size_t(hdr) + size_t(y) * line + x / 8] >> (7 - x % 8)) & 1;
  };
  int black = 0, rendered = 0, mismatches = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t rgb[4];
      splashRasterBitmapPixel(b, x, y, rgb);
      int got = rgb[0] < 128;
      black += want(x, y);
      rendered += got;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || want(x + dx, y + dy) == got;
      if (!near) ++mismatches;
    }
  EXPECT_GT(black, 100);
  EXPECT_NEAR(rendered, black, black / 50);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
