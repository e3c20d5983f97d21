// Fuzzes the LZ decoders: the input is a 4-byte little-endian unpacked size
// (capped at 1 MB; its top bit selects the 2.0 decoder and the next bit the
// 1.5 decoder instead of the version-29 one) followed by the packed bytes of one entry, which is
// wrapped in an archive and tested through the handle interface.
#include <cstdint>
#include <vector>

#include "fuzz/archive/PackedEntryFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t unpSize = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  uint8_t version = (unpSize & 0x80000000u) ? 20 : (unpSize & 0x40000000u) ? 15 : 29;
  unpSize &= 0x3FFFFFFF;
  if (unpSize > (1u << 20)) unpSize = 1u << 20;
  testPackedEntry("lzfuzz", std::vector<uint8_t>(data + 4, data + size), unpSize, version);
  return 0;
}
