#include "tests/support/ImageCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/stream/FlateStream.h"
#include "engine/core/stream/Stream.h"
#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace imagetest {

namespace {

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

}  // namespace

bool pixelsClose(const uint8_t* a, const uint8_t* b, int levels) {
  return std::abs(a[0] - b[0]) <= levels && std::abs(a[1] - b[1]) <= levels && std::abs(a[2] - b[2]) <= levels;
}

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

bool renderPage(const std::string& pdf, double dpi, Rgb* img, int page) {
  PDFFile file;
  if (!file.open(pdf.c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255)) return false;
  if (!file.renderPageSlice(page, -1, -1, -1, -1, 0, dpi, dpi, outputPurposeView, nullptr, nullptr)) return false;
  SplashRasterBitmap* b = file.rasterBitmap(false);
  img->width = b->width;
  img->height = b->height;
  img->px.resize((size_t)b->width * b->height * 3);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) splashRasterBitmapPixel(b, x, y, &img->px[((size_t)y * b->width + x) * 3]);
  return true;
}

bool compare(const Rgb& ours, const Rgb& ref, Comparison* result, int levels, int radius) {
  if (std::abs(ours.width - ref.width) > 1 || std::abs(ours.height - ref.height) > 1) return false;
  const int w = std::min(ours.width, ref.width), h = std::min(ours.height, ref.height);
  int64_t mismatched = 0, sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* o = ours.at(x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(o[c] - ref.at(x, y)[c]);
      bool ok = false;
      for (int dy = -radius; dy <= radius && !ok; ++dy)
        for (int dx = -radius; dx <= radius && !ok; ++dx) {
          int xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < w && yy < h) ok = pixelsClose(o, ref.at(xx, yy), levels);
        }
      if (!ok) ++mismatched;
    }
  }
  const double n = double(w) * h;
  result->mismatchedShare = mismatched / n;
  result->meanDifference = sum / (n * 3);
  return true;
}

}  // namespace imagetest
