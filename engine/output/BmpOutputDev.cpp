#include "engine/output/BmpOutputDev.h"

#include <cstdio>
#include <cstring>

#include "engine/core/base/EngineError.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "platform/Files.h"

namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

}  // namespace

BmpOutputDev::BmpOutputDev(const char* path, const uint8_t* paperColor)
    : SplashOutputDev(splashModeBGR8, 4, false, paperColor, true, true, outputPurposeExport),
      base(baseNameOf(path ? path : "")) {
  result = 0;
}

std::string BmpOutputDev::baseNameOf(const char* path) {
  std::string p(path);
  // Only a dot of the file part cuts: a dot in a folder name must not send
  // the pages out of the export folder.
  const size_t sep = p.find_last_of("/\\");
  const size_t dot = p.rfind('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) p.resize(dot);
  return p;
}

std::string BmpOutputDev::pageFileName(int n) const { return base + "_" + std::to_string(n) + ".bmp"; }

void BmpOutputDev::beginPage(int pageNum, GfxGraphicsState* state) {
  page = pageNum;
  SplashOutputDev::beginPage(pageNum, state);
}

void BmpOutputDev::finishPage() {
  SplashOutputDev::finishPage();
  // The page is drawn again; the file is written then.
  if (wantsPageAgain()) return;
  const std::string name = pageFileName(page);
  if (!writePage(name)) {
    reportEngineError(-1, "Couldn't write bitmap file '%s'", name.c_str());
    result = -2;
  }
}

bool BmpOutputDev::writePage(const std::string& name) {
  const SplashRasterBitmap* b = bitmap();
  if (!b || b->width <= 0 || b->height <= 0 || !b->data) return false;
  const uint64_t row = ((uint64_t)24 * (uint64_t)b->width + 31) / 32 * 4;
  const uint64_t imageSize = row * (uint64_t)b->height;
  if (imageSize + 54 > 0xFFFFFFFFu || (uint64_t)splashRasterBitmapRowLength(b) < (uint64_t)b->width * 3) return false;
  uint8_t head[54] = {'B', 'M'};
  put32(head + 2, (uint32_t)(54 + imageSize));
  put32(head + 10, 54);
  put32(head + 14, 40);
  put32(head + 18, (uint32_t)b->width);
  put32(head + 22, (uint32_t)b->height);
  put16(head + 26, 1);
  put16(head + 28, 24);
  put32(head + 34, (uint32_t)imageSize);
  // A fresh file each time: an older, longer file must not leave its tail,
  // and a link planted at the name is replaced, not written through.
  FILE* f = platform::replaceFile(name);
  if (!f) return false;
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  std::string padded((size_t)row, '\0');
  // Rows bottom first, as a positive height says.
  for (int y = b->height - 1; ok && y >= 0; --y) {
    std::memcpy(&padded[0], b->data + (int64_t)y * b->rowSize, (size_t)b->width * 3);
    ok = std::fwrite(padded.data(), 1, padded.size(), f) == padded.size();
  }
  if (std::fclose(f) != 0) ok = false;
  // No partial file is left behind a failure.
  if (!ok) std::remove(name.c_str());
  return ok;
}
