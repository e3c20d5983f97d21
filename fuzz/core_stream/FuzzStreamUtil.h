// Shared body of the decoder fuzz targets: decodes the input twice (bytes,
// then blocks after a rewind) and insists that both passes agree.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/stream/Stream.h"

// Output beyond this is not looked at (Flate can expand a thousandfold).
const size_t kFuzzOutputLimit = 1 << 20;

inline void fuzzDecodeTwice(Stream* s) {
  std::vector<uint8_t> first, second;
  s->rewind();
  int c;
  while (first.size() < kFuzzOutputLimit) {
    int peeked = s->peekByte();
    c = s->readByte();
    if (peeked != c) std::abort();
    if (c < 0) break;
    first.push_back(uint8_t(c));
  }
  s->rewind();
  uint8_t buf[777];
  while (second.size() < first.size()) {
    int got = s->readBlock(buf, sizeof buf);
    if (got <= 0) break;
    second.insert(second.end(), buf, buf + got);
  }
  second.resize(second.size() < first.size() ? second.size() : first.size());
  if (first != second) std::abort();
  s->finish();
}
