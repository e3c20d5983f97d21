// The page writers: rows of every bitmap layout come out as red, green,
// blue (or grey) bytes, whole and in order, and an existing file is
// replaced.
#include "tools/render/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

std::string readAll(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

std::string scratchPath(const std::string& name) { return std::string(PG_BINARY_DIR) + "/" + name; }

struct Bitmap {
  SplashRasterBitmap* b;
  Bitmap(int w, int h, int mode, int pad) : b(splashRasterBitmapCreate(w, h, pad, mode, 0, 1)) {}
  ~Bitmap() { splashRasterBitmapFree(b); }
};

// Pixel (x, y) of the test pattern in red, green, blue.
void pattern(int x, int y, uint8_t* p) {
  p[0] = (uint8_t)(x * 40 + y);
  p[1] = (uint8_t)(y * 50 + 7);
  p[2] = (uint8_t)(x * y + 100);
}

void fill(SplashRasterBitmap* b) {
  for (int y = 0; y < b->height; ++y) {
    uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
    for (int x = 0; x < b->width; ++x) {
      uint8_t p[3];
      pattern(x, y, p);
      switch (b->mode) {
        case splashModeRGB8: row[3 * x] = p[0], row[3 * x + 1] = p[1], row[3 * x + 2] = p[2]; break;
        case splashModeBGR8: row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0]; break;
        case splashModeMono8: row[x] = p[0]; break;
        default:
          if (p[0] & 1)
            row[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
          else
            row[x >> 3] &= (uint8_t)~(0x80 >> (x & 7));
      }
    }
  }
}

std::string expectedPixels(int w, int h, int mode) {
  std::string s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t p[3];
      pattern(x, y, p);
      if (mode == splashModeMono8)
        s += (char)p[0];
      else if (mode == splashModeMono1)
        s += (char)((p[0] & 1) ? 255 : 0);
      else
        s.append(reinterpret_cast<char*>(p), 3);
    }
  return s;
}

TEST(ImageWriter, PnmRowsOfEveryLayout) {
  const struct {
    int mode;
    const char* magic;
  } cases[] = {{splashModeRGB8, "P6"}, {splashModeBGR8, "P6"}, {splashModeMono8, "P5"}, {splashModeMono1, "P5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Padded rows (pad 4) of an odd width, so that rows and pixels differ.
    Bitmap bm(13, 5, c.mode, 4);
    ASSERT_NE(bm.b, nullptr);
    fill(bm.b);
    std::string path = scratchPath("image-writer.pnm");
    // A longer file of the same name is replaced, not written over.
    {
      FILE* f = fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::string junk(5000, 'j');
      fwrite(junk.data(), 1, junk.size(), f);
      fclose(f);
    }
    ASSERT_TRUE(writePnm(bm.b, path));
    std::string want = std::string(c.magic) + "\n13 5\n255\n" + expectedPixels(13, 5, c.mode);
    EXPECT_EQ(readAll(path), want);
  }
}

}  // namespace
