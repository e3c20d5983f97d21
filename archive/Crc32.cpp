/*
 * Computes the CRC-32 register update and the old 16-bit checksum. crc32Update uses the
 * processor's folding path for runs of 256 bytes or more where it is available. It then takes the
 * rest 16 bytes at a time with sixteen lookup tables and ends byte by byte with the classic table.
 * The tables are built once on first use.
 */
#include "archive/Crc32.h"

#include <array>
#include <cstring>

#include "archive/Crc32Fold.h"

namespace arc {

namespace {

// Sixteen tables allow the slicing-by-16 update; table 0 is the classic one,
// table s advances a byte that lies s places before the end of a piece.
struct CrcTables {
  std::array<std::array<uint32_t, 256>, 16> t;
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Bitwise reflected CRC of one byte, eight shifts, giving the classic table.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    // Table s gives the effect of a byte followed by s zero bytes: the previous table's entry
    // shifted one more byte through table 0.
    for (uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 16; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

// Built once in a thread-safe way (function-local static).
const CrcTables& tables() {
  static const CrcTables tab;
  return tab;
}

uint32_t load32le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t crc32TableEntry(uint8_t i) { return tables().t[0][i]; }

uint32_t crc32Update(uint32_t crc, const void* data, size_t size) {
  const auto& t = tables().t;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size >= 256 && crc32FoldAvailable()) {
    // Folding takes the largest multiple of 16: 300 bytes fold 288 and leave 12 for the byte loop.
    size_t whole = size & ~size_t(15);
    crc = crc32Fold(crc, p, whole);
    p += whole;
    size -= whole;
  }
  while (size >= 16) {
    // The register is XORed into the first four bytes; the first byte lies farthest from the end
    // of the piece, so it uses table 15 and the last byte table 0.
    uint32_t a = crc ^ load32le(p), b = load32le(p + 4), c = load32le(p + 8), d = load32le(p + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    p += 16;
    size -= 16;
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
