// Our packer for the 2.0 coding (unpack versions 20 and 26), LZ blocks only:
// literals, long matches, matches at the last four distances, short
// matches and repeats of the last match, with one set of code tables per
// entry. A solid entry brings its own tables through the new-tables symbol,
// which every table set therefore codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/arcpack/MatchFinder.h"

namespace arcpack {

struct Encoder20Stats {
  uint64_t literals = 0, repeats = 0, storeMatches = 0, shortMatches = 0, longMatches = 0, tableSets = 0;
};

class Encoder20 {
public:
  Encoder20();
  std::vector<uint8_t> encodeEntry(const uint8_t* data, size_t size, bool solid);
  const Encoder20Stats& stats() const { return stats_; }

private:
  struct Sym {
    uint8_t table;  // 0 main, 1 distance, 2 repeat length
    uint16_t symbol;
    uint32_t extra;
    uint8_t extraBits;
  };
  void store(uint32_t length, uint32_t distance);
  void symbolise(size_t begin, size_t end, std::vector<Sym>& out);

  MatchFinder finder_;
  uint32_t oldDist_[4] = {};
  uint32_t ringPos_ = 0, lastDist_ = 0, lastLength_ = 0;
  std::vector<uint8_t> lengths_;  // the code lengths the decoder holds, empty before the first set
  Encoder20Stats stats_;
};

}  // namespace arcpack
