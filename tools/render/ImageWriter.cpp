#include "tools/render/ImageWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// Deflate with the fixed Huffman codes and greedy matches found through a
// hash of three bytes: far from the best ratio, but rendered pages are
// mostly long runs and repeated rows, which this catches at little cost.
class Deflater {
public:
  explicit Deflater(std::vector<uint8_t>& out) : out_(out) {}

  void compress(const uint8_t* data, size_t n) {
    putBits(1, 1);  // final block
    putBits(1, 2);  // fixed codes
    std::vector<int32_t> head(kHashSize, -1);
    std::vector<int32_t> prev(kWindow, -1);
    size_t i = 0;
    while (i < n) {
      size_t bestLen = 0, bestDist = 0;
      if (i + 3 <= n) {
        uint32_t h = hash(data + i);
        int32_t cand = head[h];
        for (int chain = 0; chain < kMaxChain && cand >= 0 && i - (size_t)cand <= kWindow; ++chain) {
          size_t limit = std::min<size_t>(kMaxMatch, n - i), len = 0;
          const uint8_t* a = data + cand;
          const uint8_t* b = data + i;
          while (len < limit && a[len] == b[len]) ++len;
          if (len > bestLen) {
            bestLen = len;
            bestDist = i - (size_t)cand;
            if (len == limit) break;
          }
          cand = prev[(size_t)cand % kWindow];
        }
      }
      size_t step = 1;
      if (bestLen >= 3) {
        putLength((int)bestLen);
        putDistance((int)bestDist);
        step = bestLen;
      } else {
        putLiteral(data[i]);
      }
      for (size_t k = 0; k < step; ++k, ++i) {
        if (i + 3 > n) continue;  // the last two bytes start no match
        uint32_t h = hash(data + i);
        prev[i % kWindow] = head[h];
        head[h] = (int32_t)i;
      }
    }
    putLiteralCode(256);
    if (bitCount_ > 0) out_.push_back((uint8_t)bitBuf_);
  }

private:
  static constexpr size_t kWindow = 32768;
  static constexpr size_t kMaxMatch = 258;
  static constexpr int kMaxChain = 8;
  static constexpr size_t kHashSize = 1 << 15;

  static uint32_t hash(const uint8_t* p) {
    return ((uint32_t)p[0] << 10 ^ (uint32_t)p[1] << 5 ^ p[2]) & (kHashSize - 1);
  }

  void putBits(uint32_t value, int count) {
    bitBuf_ |= value << bitCount_;
    bitCount_ += count;
    while (bitCount_ >= 8) {
      out_.push_back((uint8_t)bitBuf_);
      bitBuf_ >>= 8;
      bitCount_ -= 8;
    }
  }
  // Huffman codes go out most significant bit first.
  void putCode(uint32_t code, int length) {
    uint32_t r = 0;
    for (int k = 0; k < length; ++k) r |= ((code >> k) & 1) << (length - 1 - k);
    putBits(r, length);
  }
  void putLiteralCode(int v) {
    if (v < 144)
      putCode(0x30 + v, 8);
    else if (v < 256)
      putCode(0x190 + (v - 144), 9);
    else if (v < 280)
      putCode(v - 256, 7);
    else
      putCode(0xc0 + (v - 280), 8);
  }
  void putLiteral(uint8_t v) { putLiteralCode(v); }
  void putLength(int len) {
    static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int k = 28;
    while (base[k] > len) --k;
    putLiteralCode(257 + k);
    if (extra[k]) putBits((uint32_t)(len - base[k]), extra[k]);
  }
  void putDistance(int dist) {
    static const int base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int k = 29;
    while (base[k] > dist) --k;
    int extra = k < 4 ? 0 : k / 2 - 1;
    putCode((uint32_t)k, 5);
    if (extra) putBits((uint32_t)(dist - base[k]), extra);
  }

  std::vector<uint8_t>& out_;
  uint32_t bitBuf_ = 0;
  int bitCount_ = 0;
};

// The PNG filter of a row that leaves the smallest residuals: none, the
// pixel to the left, or the pixel above.
void filterRow(const uint8_t* row, const uint8_t* above, size_t n, size_t bpp, std::vector<uint8_t>& out) {
  uint64_t cost[3] = {0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    int left = i >= bpp ? row[i - bpp] : 0, up = above ? above[i] : 0;
    cost[0] += (uint64_t)std::abs((int)(int8_t)row[i]);
    cost[1] += (uint64_t)std::abs((int)(int8_t)(uint8_t)(row[i] - left));
    cost[2] += (uint64_t)std::abs((int)(int8_t)(uint8_t)(row[i] - up));
  }
  int f = cost[1] < cost[0] ? 1 : 0;
  if (cost[2] < cost[f]) f = 2;
  out.push_back((uint8_t)f);
  for (size_t i = 0; i < n; ++i) {
    int left = i >= bpp ? row[i - bpp] : 0, up = above ? above[i] : 0;
    out.push_back((uint8_t)(row[i] - (f == 1 ? left : f == 2 ? up : 0)));
  }
}

}  // namespace

bool writePnm(const SplashRasterBitmap* b, const std::string& path) {
  FILE* f = createFresh(path);
  if (!f) return false;
  // A buffer of some rows, kept for every page (a fresh one a page costs its
  // page faults each time) and small: it adds to the page's peak memory.
  static std::vector<char> buffer((size_t)64 << 10);
  setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  fprintf(f, "%s\n%d %d\n255\n", isGrey(b) ? "P5" : "P6", b->width, b->height);
  std::vector<uint8_t> row;
  const size_t n = rowBytes(b);
  bool ok = true;
  if (b->rowSize == (int)n && (b->mode == splashModeRGB8 || b->mode == splashModeMono8)) {
    // Rows stored as the file wants them, top-down and unpadded: the pixels
    // go out straight from the bitmap, in pieces of the buffer's size (one
    // write of a whole page is at times many times slower in the kernel).
    const size_t all = n * (size_t)b->height;
    for (size_t at = 0; at < all && ok; at += buffer.size()) {
      const size_t k = std::min(buffer.size(), all - at);
      ok = fwrite(b->data + at, 1, k, f) == k;
    }
  } else {
    for (int y = 0; y < b->height && ok; ++y) ok = fwrite(rowPixels(b, y, row), 1, n, f) == n;
  }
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
  // Rows filtered one by one, then deflated.
  std::vector<uint8_t> raw, row, above;
  const size_t n = rowBytes(b), bpp = isGrey(b) ? 1 : 3;
  raw.reserve((n + 1) * (size_t)b->height);
  for (int y = 0; y < b->height; ++y) {
    const uint8_t* px = rowPixels(b, y, row);
    filterRow(px, y > 0 ? above.data() : nullptr, n, bpp, raw);
    above.assign(px, px + n);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  Deflater(z).compress(raw.data(), raw.size());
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
