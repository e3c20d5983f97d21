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

TEST(BmpExportTest, APageWithBlendModesIsWrittenAsDrawnAgain) {
  // The raster device draws this page a second time with an alpha plane
  // (its blend modes blend with the page's transparent backdrop, not with
  // the paper); the file holds that second drawing: the Screen cell over
  // the bare paper keeps its red, blended with the paper it would be white.
  PDFFile f;
  ASSERT_TRUE(f.open((std::string(PG_TEST_DATA_DIR) + "/scenes/blend_paper.pdf").c_str(), nullptr, nullptr));
  const std::string base = scratchDir() + "/pg-bmp-blend-" + std::to_string((long)::testing::UnitTest::GetInstance()->random_seed());
  ASSERT_EQ(0, f.exportPages((base + ".pdf").c_str(), PDFFile::exportKindBmp, 1, 1, nullptr, nullptr, nullptr, nullptr));
  const std::vector<uint8_t> b = readFile(base + "_1.bmp");
  std::remove((base + "_1.bmp").c_str());
  const uint32_t w = 400, h = 270, row = (24 * w + 31) / 32 * 4;
  ASSERT_EQ(54 + row * h, b.size());
  // User (45, 240): the Screen cell of the top row.
  const uint8_t* px = b.data() + 54 + (size_t)(240 - 1) * row + 45 * 3;
  EXPECT_EQ(25, px[0]);  // blue, green, red
  EXPECT_EQ(76, px[1]);
  EXPECT_EQ(229, px[2]);
}

TEST(BmpExportTest, AnUnwritablePathFailsWithoutFiles) {
  PDFFile f;
  ASSERT_TRUE(f.open(linksPdf.c_str(), nullptr, nullptr));
  const std::string base = scratchDir() + "/pg-no-such-folder-bmp/doc";
  EXPECT_EQ(-2, f.exportPages((base + ".pdf").c_str(), PDFFile::exportKindBmp, 1, 2, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(readFile(base + "_1.bmp").empty());
}

#if !defined(_WIN32)
// A link planted at an export's file name is replaced by the export's own
// file; what it points to stays as it was (bitmap and text exports).
TEST(BmpExportTest, PlantedLinksAreReplacedNotWrittenThrough) {
  namespace fs = std::filesystem;
  PDFFile f;
  ASSERT_TRUE(f.open(linksPdf.c_str(), nullptr, nullptr));
  const fs::path dir = scratchDir() + "/pg-bmp-links-" + std::to_string((long)::testing::UnitTest::GetInstance()->random_seed());
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir / "doc_1.bmp");
  fs::create_symlink(dir / "not-there", dir / "doc_2.bmp");  // dangling: must not be created through
  fs::create_symlink(victim, dir / "doc.txt");
  EXPECT_EQ(0, f.exportPages((dir / "doc.pdf").string().c_str(), PDFFile::exportKindBmp, 1, 2, nullptr, nullptr, nullptr,
                             nullptr));
  EXPECT_EQ(0, f.exportPages((dir / "doc.txt").string().c_str(), PDFFile::exportKindText, 1, 2, nullptr, nullptr, nullptr,
                             nullptr));
  for (const char* name : {"doc_1.bmp", "doc_2.bmp", "doc.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
    EXPECT_GT(fs::file_size(dir / name), 0u) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "not-there"));
  const std::vector<uint8_t> kept = readFile(victim.string());
  EXPECT_EQ("keep", std::string(kept.begin(), kept.end()));
  // A folder at the name is never replaced: that page fails, the others not.
  fs::remove(dir / "doc_1.bmp");
  fs::create_directory(dir / "doc_1.bmp");
  EXPECT_EQ(-2, f.exportPages((dir / "doc.pdf").string().c_str(), PDFFile::exportKindBmp, 1, 2, nullptr, nullptr, nullptr,
                              nullptr));
  EXPECT_TRUE(fs::is_directory(dir / "doc_1.bmp"));
  fs::remove_all(dir);
}
#endif

}  // namespace
