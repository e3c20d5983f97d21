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
  // Quick table: the prefixes of the codes of each length up to kQuickBits
  // form one run, since the limits never decrease; a code of length l
  // covers 2^(kQuickBits - l) prefixes. A limit below 0x10000 that applies
  // to a length up to kQuickBits is a multiple of 2^(16 - kQuickBits); one
  // capped at 0xFFFF takes in all remaining prefixes. Prefixes of longer
  // codes stay 0.
  constexpr int kQ = HuffmanTable::kQuickBits;
  std::memset(t.quick, 0, sizeof t.quick);
  for (int l = 1; l <= kQ; ++l) {
    uint32_t lo = t.limit[l - 1], hi = t.limit[l];
    if (lo >= hi) continue;
    uint32_t qlo = lo >> (16 - kQ);
    uint32_t qhi = (hi + (1u << (16 - kQ)) - 1) >> (16 - kQ);
    uint32_t run = 1u << (kQ - l);
    uint32_t idx = t.start[l];
    for (uint32_t q = qlo; q < qhi; q += run, ++idx) {
      uint16_t e = uint16_t(l << 12 | (idx < uint32_t(count) ? t.symbols[idx] : t.symbols[0]));
      uint32_t end = q + run < qhi ? q + run : qhi;
      for (uint32_t k = q; k < end; ++k) t.quick[k] = e;
    }
  }
}

}  // namespace arc
