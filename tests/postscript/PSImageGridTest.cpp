// The grid an image is written at: the part the clip shows, no more
// samples than the resolution needs at the placed size; the reduced rows
// (box averages, or the middle sample for colour indexes and keys; data
// that ends early padded with 255s); level-1 rows written as runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/output/postscript/PSImageGrid.h"

namespace {

const double kPerPoint = 300.0 / 72;

TEST(PSImageGrid, ThePartTheClipShowsAtThePrintersResolution) {
  const double page[4] = {0, 0, 612, 792};
  // 100 points wide: 417 samples of 32768 are enough.
  const double small[6] = {100, 0, 0, 100, 50, 50};
  PSImageGrid g = psImageGridFor(32768, 32768, small, page, kPerPoint, 5000);
  EXPECT_EQ(0, g.x0);
  EXPECT_EQ(32768, g.x1);
  EXPECT_EQ(417, g.width);
  EXPECT_EQ(417, g.height);
  // An image with fewer samples than that stays whole.
  EXPECT_TRUE(psImageGridFor(200, 300, small, page, kPerPoint, 5000).isWhole(200, 300));
  // Magnified a million times: only the samples over the page, a sample
  // more on each side, the top rows of the image at the page's bottom.
  const double huge[6] = {1e6, 0, 0, 1e6, 0, 0};
  g = psImageGridFor(32768, 32768, huge, page, kPerPoint, 5000);
  EXPECT_EQ(0, g.x0);
  EXPECT_EQ((int64_t)std::ceil(612e-6 * 32768) + 1, g.x1);
  EXPECT_EQ(32768, g.y1);
  EXPECT_EQ((int64_t)std::floor((1 - 792e-6) * 32768) - 1, g.y0);
  EXPECT_EQ(g.x1 - g.x0, g.width);
  EXPECT_EQ(g.y1 - g.y0, g.height);
  double u[6];
  g.unitMatrix(32768, 32768, u);
  EXPECT_DOUBLE_EQ((double)g.x1 / 32768, u[0]);
  EXPECT_DOUBLE_EQ(0, u[5]);
  // Wholly outside the clip: one sample at the nearest edge.
  const double away[6] = {100, 0, 0, 100, 5000, 5000};
  g = psImageGridFor(1000, 1000, away, page, kPerPoint, 5000);
  EXPECT_EQ(1, g.width);
  EXPECT_EQ(1, g.height);
  // A turned and sheared image: its sides as placed.
  const double turned[6] = {0, 200, -100, 50, 300, 100};
  g = psImageGridFor(32768, 32768, turned, page, kPerPoint, 5000);
  EXPECT_EQ((int)std::ceil(200 * kPerPoint), g.width);
  EXPECT_EQ((int)std::ceil(std::hypot(100, 50) * kPerPoint), g.height);
  // No placement, a singular or non-finite matrix: the whole image, no
  // side longer than the limit.
  const double flat[6] = {100, 100, 100, 100, 0, 0};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double bad[6] = {nan, 0, 0, 100, 0, 0};
  for (const double* m : {(const double*)nullptr, flat, bad}) {
    g = psImageGridFor(32768, 20, m, page, kPerPoint, 5000);
    EXPECT_EQ(0, g.x0);
    EXPECT_EQ(32768, g.x1);
    EXPECT_EQ(5000, g.width);
    EXPECT_EQ(20, g.height);
  }
}

// The grid's bytes of a source of w x h samples.
std::string reduce(const std::string& data, int w, int h, int comps, int bits, const PSImageGrid& g,
                   PSGridSampling sampling, int tie = 1, int64_t* sourceLeft = nullptr) {
  MemStream source(reinterpret_cast<const uint8_t*>(data.data()), 0, (int64_t)data.size(), nullptr);
  PSGridImageStream grid(&source, w, h, comps, bits, g, sampling, tie, sourceLeft != nullptr);
  grid.rewind();
  std::string out;
  for (int c; (c = grid.readByte()) >= 0;) out += (char)c;
  EXPECT_EQ(grid.length(), (int64_t)out.size());
  if (sourceLeft) {
    *sourceLeft = 0;
    while (source.readByte() >= 0) ++*sourceLeft;
  }
  return out;
}

TEST(PSImageGrid, RowsOfTheGrid) {
  // 4 x 4 grey to 2 x 2: box averages, rounded.
  const std::string grey = {0, 2, 10, 10, 4, 5, 20, 21, 100, 100, 7, 7, 100, 101, 8, 8};
  PSImageGrid g{0, 0, 4, 4, 2, 2};
  EXPECT_EQ(std::string({3, 15, 100, 8}), reduce(grey, 4, 4, 1, 8, g, PSGridSampling::average));
  // The middle sample of each box (its top-left of the middle two).
  EXPECT_EQ(std::string({0, 10, 100, 7}), reduce(grey, 4, 4, 1, 8, g, PSGridSampling::pick));
  // A part: columns 1-2 of rows 2-3.
  PSImageGrid part{1, 2, 3, 4, 2, 2};
  EXPECT_EQ(std::string({100, 7, 101, 8}), reduce(grey, 4, 4, 1, 8, part, PSGridSampling::average));
  // RGB keeps its components apart.
  const std::string rgb = {10, 20, 30, 30, 40, 50};
  PSImageGrid one{0, 0, 2, 1, 1, 1};
  EXPECT_EQ(std::string({20, 30, 40}), reduce(rgb, 2, 1, 3, 8, one, PSGridSampling::average));
  // Data that ends early: the missing samples are 255.
  EXPECT_EQ(std::string({(char)192, (char)255}), reduce(std::string({0, 8}), 4, 4, 1, 8, PSImageGrid{0, 0, 4, 4, 2, 1},
                                                       PSGridSampling::average));
  // 16 bits: the averages of the whole values.
  const std::string wide = {0x01, 0x00, 0x03, 0x00};
  EXPECT_EQ(std::string({0x02, 0x00}), reduce(wide, 2, 1, 1, 16, one, PSGridSampling::average));
  // One-bit rows: a 4 x 2 mask to 2 x 1; a tie goes to the tie value.
  const std::string mask = {(char)0xC0, (char)0x40};  // rows 1100 and 0100
  EXPECT_EQ(std::string(1, (char)0x80), reduce(mask, 4, 2, 1, 1, PSImageGrid{0, 0, 4, 2, 2, 1},
                                               PSGridSampling::average, 1));
  EXPECT_EQ(std::string(1, (char)0x80), reduce(mask, 4, 2, 1, 1, PSImageGrid{0, 0, 4, 2, 2, 1},
                                               PSGridSampling::average, 0));
  // Rows 1000 and 1000: the left box is half set.
  EXPECT_EQ(std::string(1, (char)0x00), reduce(std::string({(char)0x80, (char)0x80}), 4, 2, 1, 1,
                                               PSImageGrid{0, 0, 4, 2, 2, 1}, PSGridSampling::average, 0));
  EXPECT_EQ(std::string(1, (char)0x80), reduce(std::string({(char)0x80, (char)0x80}), 4, 2, 1, 1,
                                               PSImageGrid{0, 0, 4, 2, 2, 1}, PSGridSampling::average, 1));
  // Four-bit samples packed as they came.
  EXPECT_EQ(std::string(1, (char)0x3C), reduce(std::string({0x24, (char)0xCC}), 4, 1, 1, 4,
                                               PSImageGrid{0, 0, 4, 1, 2, 1}, PSGridSampling::average));
  // Rows the grid does not need are still read when the source is to be
  // used up (inline data), never past the image.
  int64_t left = -1;
  reduce(std::string(16, 'x') + "after", 4, 4, 1, 8, PSImageGrid{0, 0, 4, 1, 1, 1}, PSGridSampling::average, 1,
         &left);
  EXPECT_EQ(5, left);
}

// A hostile picture: 32768 x 32768 samples of which the stream holds
// 16; the rest is padding, as the raster device reads it.
TEST(PSImageGrid, AHugeImageOfLittleData) {
  const std::string data(16, '\x30');
  PSImageGrid g{0, 0, 32768, 32768, 1000, 1000};
  const std::string out = reduce(data, 32768, 32768, 1, 8, g, PSGridSampling::average);
  ASSERT_EQ(1000000u, out.size());
  EXPECT_EQ((char)252, out[0]);  // 16 samples of 0x30 among 32 x 32
  EXPECT_EQ(std::string(999999, '\xff'), out.substr(1));
}

TEST(PSImageGrid, LevelOneRowsAsRuns) {
  std::string text;
  auto write = [&text](const char* p, size_t n) { text.append(p, n); };
  {
    PSRowRunWriter rows(write, false, 1, 2);
    const uint8_t a[2] = {0x12, 0xab}, b[2] = {0xff, 0xff};
    rows.row(a);
    rows.row(b);
    rows.row(b);
    rows.row(b);
    rows.row(a);
    rows.finish();
  }
  EXPECT_EQ("1\n12ab\n3\nffff\n1\n12ab\n", text);
  text.clear();
  {
    // Four planes a row; in an array the repeats are copies on the stack.
    PSRowRunWriter rows(write, true, 4, 1);
    const uint8_t a[4] = {1, 2, 3, 4};
    rows.row(a);
    rows.row(a);
    rows.row(a);
    rows.finish();
  }
  EXPECT_EQ("<01>\n<02>\n<03>\n<04>\n2 { 4 copy } repeat\n", text);
  text.clear();
  {
    // 33 bytes: 32 a line.
    PSRowRunWriter rows(write, false, 1, 33);
    const std::vector<uint8_t> a(33, 0x5a);
    rows.row(a.data());
    rows.finish();
  }
  std::string line;
  for (int i = 0; i < 32; ++i) line += "5a";
  EXPECT_EQ("1\n" + line + "\n5a\n", text);
}

}  // namespace
