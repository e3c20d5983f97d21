// Hash chains over everything an entry stream has coded so far, for the
// packers of the older codings: the longest earlier copy of the bytes at a
// position, within a distance limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arcpack {

class MatchFinder {
public:
  explicit MatchFinder(int chainDepth = 32) : depth_(chainDepth) { reset(); }
  void reset();
  // Appends the bytes of the next entry; positions count from the stream's start.
  void append(const uint8_t* data, size_t size);
  const std::vector<uint8_t>& history() const { return history_; }
  // Makes the position findable by later ones.
  void insert(size_t pos);
  // The longest copy of at least 3 bytes ending before end, or length 0.
  void longest(size_t pos, size_t end, uint32_t maxDistance, uint32_t maxLength, uint32_t& length,
               uint32_t& distance) const;
  // How many bytes at pos equal those distance back (at most maxLength).
  uint32_t lengthAt(size_t pos, uint32_t distance, size_t end, uint32_t maxLength) const;

private:
  int depth_;
  std::vector<uint8_t> history_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

}  // namespace arcpack
