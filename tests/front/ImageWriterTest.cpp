// The page writers: rows of every bitmap layout come out as red, green,
// blue (or grey) bytes, whole and in order, and an existing file is
// replaced.
#include "tools/render/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/FlateStream.h"
#include "engine/core/stream/Stream.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

#ifdef PG_HAVE_ZLIB
#include <zlib.h>
#endif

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
    int pad;
  } cases[] = {{splashModeRGB8, "P6", 4}, {splashModeBGR8, "P6", 4}, {splashModeMono8, "P5", 4},
               {splashModeMono1, "P5", 4},
               // Unpadded rows, written as one block.
               {splashModeRGB8, "P6", 1}, {splashModeMono8, "P5", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.pad);
    // Padded rows (pad 4) of an odd width, so that rows and pixels differ.
    Bitmap bm(13, 5, c.mode, c.pad);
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

uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
         (uint8_t)s[at + 3];
}

uint32_t crc32(const std::string& s, size_t at, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = at; i < at + n; ++i) {
    c ^= (uint8_t)s[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

// The pixels of a PNG we wrote, through the engine's inflater with the PNG
// row filters; the chunk CRCs are checked on the way. Empty on any fault.
std::string readPng(const std::string& file, int* width, int* height, int* colors) {
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return "";
  std::string idat;
  size_t pos = 8;
  while (pos + 12 <= file.size()) {
    uint32_t len = be32(file, pos);
    if (len > file.size() - pos - 12) return "";
    std::string type = file.substr(pos + 4, 4);
    if (crc32(file, pos + 4, len + 4) != be32(file, pos + 8 + len)) return "";
    if (type == "IHDR") {
      *width = (int)be32(file, pos + 8);
      *height = (int)be32(file, pos + 12);
      *colors = file[pos + 17] == 2 ? 3 : 1;
    } else if (type == "IDAT") {
      idat += file.substr(pos + 8, len);
    }
    pos += 12 + len;
  }
  std::vector<uint8_t> z(idat.begin(), idat.end());
  size_t want = (size_t)*width * *height * *colors;
  std::vector<uint8_t> px(want + 1);
  FlateStream s(new MemStream(z.data(), 0, (int64_t)z.size(), nullptr), 15, *width, *colors, 8);
  s.rewind();
  int n = s.readBlock(px.data(), (int)px.size());
  if (n != (int)want) return "";
  return std::string(px.begin(), px.begin() + (long)want);
}

// The same files through readers we had no part in: zlib (which checks
// the Adler-32 our inflater skips) and Pillow (the whole PNG, its pixels
// against want; one Python run for all). Native builds only: the Windows
// test programs have neither.
struct OtherReaders {
  std::string args;  // per file: path, raw pixels path, width, height, mode
  std::vector<std::string> raws;

  void add(const std::string& path, const std::string& want, int width, int height, int colors) {
#ifdef PG_HAVE_ZLIB
    const std::string file = readAll(path);
    std::string idat;
    for (size_t pos = 8; pos + 12 <= file.size();) {
      const uint32_t len = be32(file, pos);
      if (len > file.size() - pos - 12) break;
      if (file.compare(pos + 4, 4, "IDAT") == 0) idat += file.substr(pos + 8, len);
      pos += 12 + len;
    }
    const uLongf size = (uLongf)height * (1 + (uLongf)width * colors);
    std::vector<Bytef> rows(size + 1);
    uLongf got = rows.size();
    EXPECT_EQ(uncompress(rows.data(), &got, reinterpret_cast<const Bytef*>(idat.data()), (uLong)idat.size()), Z_OK)
        << path;
    EXPECT_EQ(got, size) << path;
    const std::string raw = path + "." + std::to_string(raws.size()) + ".raw";
    FILE* f = fopen(raw.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(want.data(), 1, want.size(), f);
    fclose(f);
    raws.push_back(raw);
    // Pillow opens the file when it is checked: keep a copy of this one.
    const std::string copy = raw + ".png";
    FILE* c = fopen(copy.c_str(), "wb");
    ASSERT_NE(c, nullptr);
    fwrite(file.data(), 1, file.size(), c);
    fclose(c);
    raws.push_back(copy);
    args += " " + copy + " " + raw + " " + std::to_string(width) + " " + std::to_string(height) + " " +
            (colors == 3 ? "RGB" : "L");
#else
    (void)path, (void)want, (void)width, (void)height, (void)colors;
#endif
  }

  void check() {
#ifdef PG_HAVE_ZLIB
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\na = sys.argv[1:]\nbad = 0\n"
        "for i in range(0, len(a), 5):\n"
        "    im = Image.open(a[i]); im.load()\n"
        "    ok = im.size == (int(a[i + 2]), int(a[i + 3])) and im.mode == a[i + 4] and "
        "im.tobytes() == open(a[i + 1], 'rb').read()\n"
        "    bad += not ok\n"
        "    print(a[i], 'read alike' if ok else 'read differently')\n"
        "sys.exit(bad)\n\"" + args;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "Pillow read a PNG differently";
    for (const std::string& r : raws) std::remove(r.c_str());
#endif
  }
};

TEST(ImageWriter, PngRowsOfEveryLayoutDeflated) {
  OtherReaders others;
  for (int mode : {splashModeRGB8, splashModeBGR8, splashModeMono8, splashModeMono1}) {
    SCOPED_TRACE(mode);
    Bitmap bm(37, 23, mode, 4);
    ASSERT_NE(bm.b, nullptr);
    fill(bm.b);
    std::string path = scratchPath("image-writer.png");
    ASSERT_TRUE(writePng(bm.b, path));
    int w = 0, h = 0, colors = 0;
    std::string got = readPng(readAll(path), &w, &h, &colors);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(got, expectedPixels(37, 23, mode));
    others.add(path, expectedPixels(37, 23, mode), 37, 23, colors);
  }
  // A page of paper with a few marks: long runs and repeated rows compress
  // to a small part of the pixels, and still come back exactly.
  Bitmap page(600, 400, splashModeBGR8, 4);
  ASSERT_NE(page.b, nullptr);
  for (int y = 0; y < 400; ++y) {
    uint8_t* row = page.b->data + (std::ptrdiff_t)y * page.b->rowSize;
    std::memset(row, 255, 600 * 3);
    if (y % 50 < 3)
      for (int x = 100; x < 500; ++x) row[3 * x] = (uint8_t)(x * 7), row[3 * x + 1] = 0;
  }
  std::string path = scratchPath("image-writer-page.png");
  ASSERT_TRUE(writePng(page.b, path));
  std::string file = readAll(path);
  EXPECT_LT(file.size(), (size_t)600 * 400 * 3 / 50);
  int w = 0, h = 0, colors = 0;
  std::string got = readPng(file, &w, &h, &colors);
  ASSERT_EQ(got.size(), (size_t)600 * 400 * 3);
  for (int y = 0; y < 400; ++y) {
    const uint8_t* row = page.b->data + (std::ptrdiff_t)y * page.b->rowSize;
    for (int x = 0; x < 600; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ((uint8_t)got[((size_t)y * 600 + x) * 3 + k], row[3 * x + 2 - k]) << x << "," << y;
  }
  others.add(path, got, 600, 400, 3);
  others.check();
}

}  // namespace
