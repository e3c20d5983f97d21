/*
 * Holds one state byte per context. Construction zeroes every byte, which is state index 0 with
 * MPS 0. Copies move raw bytes, so a copied table goes on adapting from where its source stood.
 */
#include "engine/raster/mq/MQContextStats.h"

#include <cstring>

#include "engine/core/base/GMem.h"

MQContextStats::MQContextStats(int sizeA) {
  size = sizeA < 0 ? 0 : sizeA;
  // One spare byte so that a zero-size table still has a valid pointer.
  cxTab = static_cast<uint8_t*>(checkedAlloc(size + 1));
  std::memset(cxTab, 0, size + 1);
}

MQContextStats::~MQContextStats() { checkedFree(cxTab); }

void MQContextStats::reset() { std::memset(cxTab, 0, size); }

void MQContextStats::copyFrom(const MQContextStats& other) {
  std::memcpy(cxTab, other.cxTab, size < other.size ? size : other.size);
}

void MQContextStats::setEntry(uint32_t cx, int index, int mps) {
  // A context at or past size is ignored.
  if (cx < uint32_t(size)) cxTab[cx] = uint8_t((index << 1) | (mps & 1));
}

MQContextStats* MQContextStats::copy() const {
  MQContextStats* t = new MQContextStats(size);
  std::memcpy(t->cxTab, cxTab, size);
  return t;
}
