// JPEG data as it comes, decoded twice (the second rewind must start over
// cleanly). The first byte picks the ColorTransform parameter.
#include <cstddef>
#include <cstdint>

#include "engine/core/stream/DCTStream.h"

namespace {

// Frames of more than a quarter megapixel are legal but make each run slow and
// memory-hungry without reaching new code; they are left out.
bool tooLarge(const uint8_t* d, size_t n) {
  for (size_t i = 0; i + 8 < n; ++i) {
    if (d[i] == 0xFF && (d[i + 1] == 0xC0 || d[i + 1] == 0xC1 || d[i + 1] == 0xC2)) {
      int64_t h = (d[i + 5] << 8) | d[i + 6], w = (d[i + 7] << 8) | d[i + 8];
      if (w * h > (int64_t(1) << 18)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || tooLarge(data, size)) return 0;
  int transform = int(data[0] % 3) - 1;
  DCTStream s(new MemStream(data + 1, 0, int64_t(size - 1), nullptr), transform);
  uint8_t buf[4096];
  for (int pass = 0; pass < 2; ++pass) {
    s.rewind();
    if (pass == 0) {
      while (s.readBlock(buf, sizeof buf) > 0) {
      }
    } else {
      for (int i = 0; i < 100000 && s.peekByte() >= 0; ++i) s.readByte();
    }
    s.finish();
  }
  return 0;
}
