// Helpers shared by the stream tests: fixtures, memory chains, read-all.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"

using Bytes = std::vector<uint8_t>;

inline Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(PG_TEST_DATA_DIR) + "/streams/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n < b.size() ? n : b.size())); }

// Reads a stream to its end byte by byte (rewinding first).
inline Bytes readAll(Stream* s, size_t limit = 1 << 24) {
  s->rewind();
  Bytes out;
  int c;
  while (out.size() < limit && (c = s->readByte()) >= 0) out.push_back(uint8_t(c));
  return out;
}

// Reads a stream to its end in blocks of n bytes (rewinding first).
inline Bytes readAllBlocks(Stream* s, int n) {
  s->rewind();
  Bytes out;
  std::vector<uint8_t> buf(static_cast<size_t>(n));
  for (;;) {
    int got = s->readBlock(buf.data(), n);
    out.insert(out.end(), buf.begin(), buf.begin() + got);
    if (got < n) break;
  }
  return out;
}
