// Two bytes give the length of a globals part (the rest is the page's
// segments); both are decoded under small budgets and the page is read.
#include <cstddef>
#include <cstdint>

#include "engine/raster/jbig2/JBIG2Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t glen = (size_t(data[0]) << 8) | data[1];
  data += 2;
  size -= 2;
  if (glen > size) glen = size;
  JBIG2Budget limits;
  limits.maxWork = int64_t(1) << 21;
  limits.maxLiveBytes = int64_t(1) << 22;
  limits.maxBitmapBytes = int64_t(1) << 20;
  limits.maxSymbols = 1 << 14;
  auto page = JBIG2Stream::decodeSegments(data, glen, data + glen, size - glen, &limits);
  if (page) {
    volatile uint8_t sink = 0;
    for (int i = 0; i < page->lineSize() * page->height(); ++i) sink = uint8_t(sink ^ page->rows()[i]);
  }
  return 0;
}
