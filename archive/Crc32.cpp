#include "archive/Crc32.h"

#include <array>

namespace arc {

namespace {

// Eight tables allow the slicing-by-8 update; table 0 is the classic one.
struct CrcTables {
  std::array<std::array<uint32_t, 256>, 8> t;
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

// Built once in a thread-safe way (function-local static).
const CrcTables& tables() {
  static const CrcTables tab;
  return tab;
}

}  // namespace

uint32_t crc32TableEntry(uint8_t i) { return tables().t[0][i]; }

uint32_t crc32Update(uint32_t crc, const void* data, size_t size) {
  const auto& t = tables().t;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size >= 8) {
    uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    size -= 8;
  }
  while (size--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint16_t oldChecksum16(uint16_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    crc = uint16_t(crc + p[i]);
    crc = uint16_t((crc << 1) | (crc >> 15));
  }
  return crc;
}

}  // namespace arc
