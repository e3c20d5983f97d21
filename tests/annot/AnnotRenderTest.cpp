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

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/stream/FlateStream.h"
#include "engine/core/stream/Stream.h"
#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/annot/";

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int x, int y) const { return &px[((size_t)y * width + x) * 3]; }
};

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// An 8-bit RGB PNG through our flate decoder with the PNG predictors.
bool readPng(const std::string& path, Rgb* img) {
  std::vector<uint8_t> f = readFile(path);
  if (f.size() < 8) return false;
  std::vector<uint8_t> idat;
  size_t pos = 8;
  while (pos + 12 <= f.size()) {
    uint32_t len = be32(&f[pos]);
    if (len > f.size() - pos - 12) return false;
    std::string type(reinterpret_cast<const char*>(&f[pos + 4]), 4);
    const uint8_t* d = &f[pos + 8];
    if (type == "IHDR") {
      img->width = (int)be32(d);
      img->height = (int)be32(d + 4);
      if (d[8] != 8 || d[9] != 2 || d[12] != 0) return false;
    } else if (type == "IDAT") {
      idat.insert(idat.end(), d, d + len);
    }
    pos += 12 + len;
  }
  img->px.assign((size_t)img->width * img->height * 3, 0);
  FlateStream s(new MemStream(idat.data(), 0, (int64_t)idat.size(), nullptr), 15, img->width, 3, 8);
  s.rewind();
  int n = s.readBlock(img->px.data(), (int)img->px.size());
  return n == (int)img->px.size();
}

bool render(const std::string& pdf, double dpi, Rgb* img) {
  PDFFile file;
  if (!file.open(pdf.c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255)) return false;
  if (!file.renderPageSlice(1, -1, -1, -1, -1, 0, dpi, dpi, outputPurposeView, nullptr, nullptr)) return false;
  SplashRasterBitmap* b = file.rasterBitmap(false);
  img->width = b->width;
  img->height = b->height;
  img->px.resize((size_t)b->width * b->height * 3);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) splashRasterBitmapPixel(b, x, y, &img->px[((size_t)y * b->width + x) * 3]);
  return true;
}

bool close(const uint8_t* a, const uint8_t* b) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > 64) return false;
  return true;
}

// Share of pixels without a close match within radius pixels of the same
// place, and the mean absolute difference.
void compare(const Rgb& ours, const Rgb& ref, int radius, double* mismatchShare, double* meanDiff) {
  int w = std::min(ours.width, ref.width), h = std::min(ours.height, ref.height);
  int64_t mismatched = 0, sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* o = ours.at(x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(o[c] - ref.at(x, y)[c]);
      bool ok = false;
      for (int dy = -radius; dy <= radius && !ok; ++dy)
        for (int dx = -radius; dx <= radius && !ok; ++dx) {
          int xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < w && yy < h) ok = close(o, ref.at(xx, yy));
        }
      if (!ok) ++mismatched;
    }
  }
  const double n = double(w) * h;
  *mismatchShare = mismatched / n;
  *meanDiff = sum / (n * 3);
}

class AnnotRender : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(AnnotRender, MatchesReferenceWithinTolerance) {
  const std::string name = std::get<0>(GetParam());
  const int dpi = std::get<1>(GetParam());
  Rgb ours, ref;
  ASSERT_TRUE(render(dataDir + name + ".pdf", dpi, &ours));
  ASSERT_TRUE(readPng(dataDir + name + "-" + std::to_string(dpi) + ".png", &ref));
  ASSERT_LE(std::abs(ours.width - ref.width), 1);
  ASSERT_LE(std::abs(ours.height - ref.height), 1);
  double share, mean;
  compare(ours, ref, name == "filled" ? 3 : 1, &share, &mean);
  EXPECT_LE(share, 0.005);
  EXPECT_LT(mean, 8.0);
}

INSTANTIATE_TEST_SUITE_P(Pages, AnnotRender,
                         ::testing::Combine(::testing::Values("annots", "fields", "filled", "reportlab"),
                                            ::testing::Values(72, 150)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
                           return std::string(std::get<0>(i.param)) + "_" + std::to_string(std::get<1>(i.param));
                         });

// Without its annotations a page is far from the reference: the
// comparison sees them.
TEST(AnnotRenderSelfCheck, AnnotationsMakeTheDifference) {
  Rgb ours, ref;
  ASSERT_TRUE(render(dataDir + "fields.pdf", 72, &ours));
  ASSERT_TRUE(readPng(dataDir + "fields-72.png", &ref));
  for (uint8_t& v : ours.px) v = 255;
  double share, mean;
  compare(ours, ref, 1, &share, &mean);
  EXPECT_GT(share, 0.05);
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
  ASSERT_TRUE(render(dataDir + "filled.pdf", dpi, &ours));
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
