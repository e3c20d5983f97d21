// Fuzzes the PPMd side of the version-29 decoder: the input is a 4-byte
// little-endian unpacked size (capped at 1 MB) followed by the packed bytes
// of one entry, which must start with a PPMd block. The first block header
// is forced to restart the model with the smallest heap (1 MB), so that the
// model fills its memory and restarts often; later block headers in the
// stream (escape + 0) are decoded as they come. The entry is wrapped in an
// archive and tested through the handle interface.
#include <cstdint>
#include <vector>

#include "fuzz/archive/PackedEntryFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  uint32_t unpSize = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  if (unpSize > (1u << 20)) unpSize = 1u << 20;
  std::vector<uint8_t> packed(data + 4, data + size);
  packed[0] |= 0xA0;  // PPMd block, restart
  packed[1] = 0;      // 1 MB
  testPackedEntry("ppmdfuzz", packed, unpSize, 29);
  return 0;
}
