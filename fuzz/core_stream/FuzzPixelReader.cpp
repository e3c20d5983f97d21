// The image pixel reader over arbitrary sample data; the first bytes pick
// width, components and bits per sample.
#include <cstdlib>

#include "engine/core/stream/ImagePixelReader.h"
#include "engine/core/stream/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const int bitChoices[8] = {1, 2, 4, 8, 3, 5, 16, 0};
  int width = (data[0] | (data[1] & 0x0f) << 8) - 8;  // a few invalid ones too
  int comps = (data[1] >> 4) + 1;
  int bits = bitChoices[data[2] & 7];
  MemStream s(data, 3, int64_t(size) - 3, nullptr);
  ImagePixelReader r(&s, width, comps, bits);
  r.reset();
  if (!r.isOk()) {
    uint8_t px[32];
    if (r.readLine() != nullptr || r.nextPixel(px) != 0) std::abort();
    return 0;
  }
  uint8_t px[16];
  const int maxSample = (1 << bits) - 1;
  for (int i = 0; i < 64; ++i) {
    if (r.nextPixel(px) != 1) std::abort();
    for (int k = 0; k < comps; ++k)
      if (px[k] > maxSample) std::abort();
  }
  for (int row = 0; row < 4; ++row)
    if (!r.readLine()) std::abort();
  return 0;
}
