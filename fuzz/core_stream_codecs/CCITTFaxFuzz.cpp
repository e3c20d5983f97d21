// Fax data behind a 3-byte parameter header: K and the flags, then the
// column count (1 to 4096). Decoded twice, by blocks and byte by byte.
#include <cstddef>
#include <cstdint>

#include "engine/core/stream/CCITTFaxStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int k = int(data[0] & 3) - 1;  // -1, 0, 1, 2
  bool endOfLine = data[0] & 0x04;
  bool byteAlign = data[0] & 0x08;
  bool endOfBlock = data[0] & 0x10;
  bool blackIs1 = data[0] & 0x20;
  int rows = (data[0] & 0x40) ? (data[1] & 0x1F) : 0;
  int columns = (((data[1] & 0x0F) << 8) | data[2]) + 1;
  CCITTFaxStream s(new MemStream(data + 3, 0, int64_t(size - 3), nullptr), k, endOfLine, byteAlign,
                   columns, rows, endOfBlock, blackIs1);
  uint8_t buf[4096];
  for (int pass = 0; pass < 2; ++pass) {
    s.rewind();
    // Enough for any row count the data can make, bounded for speed.
    int64_t total = 0;
    if (pass == 0) {
      for (int n; total < (int64_t(1) << 24) && (n = s.readBlock(buf, sizeof buf)) > 0;) total += n;
    } else {
      for (; total < (int64_t(1) << 22) && s.readByte() >= 0; ++total) {
      }
    }
    s.finish();
  }
  return 0;
}
