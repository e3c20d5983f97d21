#include "archive/HuffmanTable.h"

#include <cstring>

namespace arc {

void buildHuffmanTable(const uint8_t* lengths, int count, HuffmanTable& t) {
  int lenCount[16] = {};
  t.symbolCount = count;
  for (int i = 0; i < count; ++i) lenCount[lengths[i] & 0xF]++;
  lenCount[0] = 0;
  uint32_t n = 0;
  t.limit[0] = 0;
  t.start[0] = 0;
  uint32_t nextPos[16];
  nextPos[0] = 0;
  for (int l = 1; l < 16; ++l) {
    n = 2 * (n + uint32_t(lenCount[l]));
    uint32_t lim = n << (15 - l);
    t.limit[l] = lim > 0xFFFF ? 0xFFFF : lim;
    t.start[l] = t.start[l - 1] + uint32_t(lenCount[l - 1]);
    nextPos[l] = t.start[l];
  }
  std::memset(t.symbols, 0, sizeof t.symbols);
  for (int i = 0; i < count; ++i) {
    int l = lengths[i] & 0xF;
    if (l) t.symbols[nextPos[l]++] = uint16_t(i);
  }
  // Quick table: each prefix decoded the long way once. The limits never
  // decrease, so the length found grows with the prefix and one pass
  // suffices; prefixes of longer codes stay 0.
  constexpr int kQ = HuffmanTable::kQuickBits;
  std::memset(t.quick, 0, sizeof t.quick);
  int l = 1;
  for (uint32_t code = 0; code < (1u << kQ); ++code) {
    uint32_t v = (code << (16 - kQ)) & 0xFFFE;
    while (l < 15 && v >= t.limit[l]) ++l;
    if (l > kQ) break;
    uint32_t idx = t.start[l] + ((v - t.limit[l - 1]) >> (16 - l));
    t.quick[code] = uint16_t(l << 12 | (idx < uint32_t(count) ? t.symbols[idx] : t.symbols[0]));
  }
}

}  // namespace arc
