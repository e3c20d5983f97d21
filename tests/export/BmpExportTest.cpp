#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "engine/output/BmpOutputDev.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

const std::string linksPdf = std::string(PG_TEST_DATA_DIR) + "/search/links.pdf";

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

std::string scratchDir() { return std::filesystem::temp_directory_path().string(); }

TEST(BmpExportTest, BaseNames) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"out/doc.pdf", "out/doc"},
      {"out/doc", "out/doc"},
      {"my.dir/doc", "my.dir/doc"},  // a dot in a folder name does not cut
      {"my.dir\\doc", "my.dir\\doc"},
      {"a.b.c", "a.b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.base, BmpOutputDev::baseNameOf(c.path)) << c.path;
}

TEST(BmpExportTest, OneFilePerPageEqualToTheRaster) {
  PDFFile f;
  ASSERT_TRUE(f.open(linksPdf.c_str(), nullptr, nullptr));
  const std::string base = scratchDir() + "/pg-bmp-export-" + std::to_string((long)::testing::UnitTest::GetInstance()->random_seed());
  ASSERT_EQ(0, f.exportPages((base + ".pdf").c_str(), PDFFile::exportKindBmp, 2, 1, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(f.startRendering(255, 255, 255));
  // Page 1: CropBox 330 x 260 points; page 2: 300 x 300.
  const int sizes[2][2] = {{330, 260}, {300, 300}};
  for (int page = 1; page <= 2; ++page) {
    const std::string name = base + "_" + std::to_string(page) + ".bmp";
    std::vector<uint8_t> b = readFile(name);
    const uint32_t w = sizes[page - 1][0], h = sizes[page - 1][1];
    const uint32_t row = (24 * w + 31) / 32 * 4;
    ASSERT_EQ(54 + row * h, b.size()) << page;
    EXPECT_EQ('B', b[0]);
    EXPECT_EQ('M', b[1]);
    EXPECT_EQ(b.size(), le32(b, 2));
    EXPECT_EQ(54u, le32(b, 10));
    EXPECT_EQ(40u, le32(b, 14));
    EXPECT_EQ(w, le32(b, 18));
    EXPECT_EQ(h, le32(b, 22));
    EXPECT_EQ(1, b[26] | b[27] << 8);   // planes
    EXPECT_EQ(24, b[28] | b[29] << 8);  // bits a pixel
    EXPECT_EQ(row * h, le32(b, 34));
    // The pixels are the raster device's page, bottom row first.
    ASSERT_TRUE(f.renderPageSlice(page, -1, -1, -1, -1, 0, 72, 72, outputPurposeExport, nullptr, nullptr));
    SplashRasterBitmap* r = f.rasterBitmap(false);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ((int)w, r->width);
    ASSERT_EQ((int)h, r->height);
    int differing = 0;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* want = r->data + (int64_t)y * r->rowSize;
      const uint8_t* got = b.data() + 54 + (size_t)(h - 1 - y) * row;
      differing += std::memcmp(want, got, (size_t)w * 3) != 0;
    }
    EXPECT_EQ(0, differing) << page;
#if !defined(_WIN32)
    // An independent reader sees the same picture.
    const std::string raw = base + ".rgb";
    {
      std::ofstream out(raw, std::ios::binary);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* p = r->data + (int64_t)y * r->rowSize + x * 3;
          const char rgb[3] = {(char)p[2], (char)p[1], (char)p[0]};
          out.write(rgb, 3);
        }
    }
    const std::string command = "/usr/bin/python3 '" + std::string(PG_TEST_DATA_DIR) + "/export/pillow_check.py' bmp '" +
                                name + "' '" + raw + "' " + std::to_string(w) + " " + std::to_string(h);
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::remove(raw.c_str());
#endif
    std::remove(name.c_str());
    if (page == 1) {
      const uint8_t* px = b.data() + 54 + (size_t)(h - 1 - 60) * row + 20 * 3;
      EXPECT_EQ(255, px[0]);  // blue, green, red
      EXPECT_EQ(0, px[1]);
      EXPECT_EQ(0, px[2]);
    }
  }
  // Page 1's blue box at user (20, 200)-(50, 230) lies at device (10, 50)-(40, 80).
}

TEST(BmpExportTest, AnUnwritablePathFailsWithoutFiles) {
  PDFFile f;
  ASSERT_TRUE(f.open(linksPdf.c_str(), nullptr, nullptr));
  const std::string base = scratchDir() + "/pg-no-such-folder-bmp/doc";
  EXPECT_EQ(-2, f.exportPages((base + ".pdf").c_str(), PDFFile::exportKindBmp, 1, 2, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(readFile(base + "_1.bmp").empty());
}

}  // namespace
