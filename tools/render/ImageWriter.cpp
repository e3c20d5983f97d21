#include "tools/render/ImageWriter.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

bool isGrey(const SplashRasterBitmap* b) { return b->mode == splashModeMono1 || b->mode == splashModeMono8; }

// One row as red, green, blue (or grey) bytes, a row at a time: the bitmap
// row itself when it is stored that way already, else converted into row.
const uint8_t* rowPixels(const SplashRasterBitmap* b, int y, std::vector<uint8_t>& row) {
  const uint8_t* src = b->data + (std::ptrdiff_t)y * b->rowSize;
  const size_t w = (size_t)b->width;
  switch (b->mode) {
    case splashModeRGB8:
    case splashModeMono8:
      return src;
    case splashModeBGR8: {
      row.resize(w * 3);
      const uint8_t* __restrict s = src;
      uint8_t* __restrict d = row.data();
      for (size_t x = 0; x < w; ++x, s += 3, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
      return row.data();
    }
    default:  // 1-bit, set = white
      row.resize(w);
      for (size_t x = 0; x < w; ++x) row[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      return row.data();
  }
}

// A new file in place of any old one: a file cut to nothing and written
// again is flushed to disk at close by some file systems (ext4), which
// stalls every page.
FILE* createFresh(const std::string& path) {
  std::remove(path.c_str());
  return std::fopen(path.c_str(), "wb");
}

size_t rowBytes(const SplashRasterBitmap* b) { return (size_t)b->width * (isGrey(b) ? 1 : 3); }

uint32_t crcTable[256];
void initCrc() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
}
uint32_t crc(uint32_t c, const uint8_t* p, size_t n) {
  c ^= 0xffffffffu;
  for (size_t i = 0; i < n; ++i) c = crcTable[(c ^ p[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x >> 24));
  v.push_back(uint8_t(x >> 16));
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}

bool writeChunk(FILE* f, const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> buf;
  put32(buf, (uint32_t)data.size());
  buf.insert(buf.end(), type, type + 4);
  buf.insert(buf.end(), data.begin(), data.end());
  put32(buf, crc(0, buf.data() + 4, buf.size() - 4));
  return fwrite(buf.data(), 1, buf.size(), f) == buf.size();
}

}  // namespace

bool writePnm(const SplashRasterBitmap* b, const std::string& path) {
  FILE* f = createFresh(path);
  if (!f) return false;
  // Rows go out whole, through a buffer of many rows.
  std::vector<char> buffer((size_t)1 << 20);
  setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  fprintf(f, "%s\n%d %d\n255\n", isGrey(b) ? "P5" : "P6", b->width, b->height);
  std::vector<uint8_t> row;
  const size_t n = rowBytes(b);
  bool ok = true;
  for (int y = 0; y < b->height && ok; ++y) ok = fwrite(rowPixels(b, y, row), 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

bool writePng(const SplashRasterBitmap* b, const std::string& path) {
  initCrc();
  FILE* f = createFresh(path);
  if (!f) return false;
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  bool ok = fwrite(sig, 1, 8, f) == 8;
  std::vector<uint8_t> ihdr;
  put32(ihdr, (uint32_t)b->width);
  put32(ihdr, (uint32_t)b->height);
  ihdr.push_back(8);
  ihdr.push_back(isGrey(b) ? 0 : 2);
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  ok = ok && writeChunk(f, "IHDR", ihdr);
  // Filtered rows (filter 0) in stored deflate blocks of at most 65535 bytes.
  std::vector<uint8_t> raw, row;
  const size_t n = rowBytes(b);
  raw.reserve((n + 1) * (size_t)b->height);
  for (int y = 0; y < b->height; ++y) {
    const uint8_t* px = rowPixels(b, y, row);
    raw.push_back(0);
    raw.insert(raw.end(), px, px + n);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  do {
    size_t n = raw.size() - pos;
    if (n > 65535) n = 65535;
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, s = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    s = (s + a) % 65521;
  }
  put32(z, (s << 16) | a);
  ok = ok && writeChunk(f, "IDAT", z);
  ok = ok && writeChunk(f, "IEND", {});
  return fclose(f) == 0 && ok;
}
