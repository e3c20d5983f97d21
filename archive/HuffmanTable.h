// Canonical Huffman code tables of the LZ decoders: the limit and start form
// that decodes any code, and a direct lookup of the first kQuickBits bits that
// decodes the short (frequent) codes in one step.
#pragma once

#include <cstdint>

namespace arc {

struct HuffmanTable {
  int symbolCount = 0;
  uint32_t limit[16] = {};
  uint32_t start[16] = {};
  uint16_t symbols[404] = {};
  // Quick lookup of codes up to kQuickBits long: length << 12 | symbol, or
  // 0 when the code is longer.
  static constexpr int kQuickBits = 10;
  uint16_t quick[1 << kQuickBits] = {};
};

// Builds the table from one 4-bit code length per symbol (0: unused). Any set
// of lengths gives a table; an over-full or incomplete code decodes some
// inputs to the first listed symbol.
void buildHuffmanTable(const uint8_t* lengths, int count, HuffmanTable& t);

// Decodes a code longer than kQuickBits from the next 16 bits (first bit in
// bit 15); sets length to the bits it takes.
inline int decodeLongCode(const HuffmanTable& t, uint32_t next16, int& length) {
  uint32_t v = next16 & 0xFFFE;
  int l = HuffmanTable::kQuickBits + 1;
  while (l < 15 && v >= t.limit[l]) ++l;
  length = l;
  uint32_t idx = t.start[l] + ((v - t.limit[l - 1]) >> (16 - l));
  if (idx >= uint32_t(t.symbolCount)) idx = 0;
  return t.symbols[idx];
}

}  // namespace arc
