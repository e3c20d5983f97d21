/*
 * Keeps every byte of the stream in history_ and, per 3-byte hash, a chain of earlier positions:
 * head_ holds the newest position for each hash and prev_ links each position to the one inserted
 * before it. Callers append an entry's bytes, insert positions as they pass them, and ask longest
 * for the best earlier copy, which walks at most depth_ links.
 */
#include "tools/arcpack/MatchFinder.h"

#include <algorithm>

namespace arcpack {

namespace {

constexpr int kHashBits = 16;

inline uint32_t hash3(const uint8_t* p) {
  return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

void MatchFinder::reset() {
  history_.clear();
  prev_.clear();
  head_.assign(size_t(1) << kHashBits, -1);
}

void MatchFinder::append(const uint8_t* data, size_t size) {
  history_.insert(history_.end(), data, data + size);
  prev_.resize(history_.size(), -1);
}

void MatchFinder::insert(size_t pos) {
  // A position needs three bytes to hash: with 10 bytes held, position 7 is entered and position 8
  // is not.
  if (pos + 2 >= history_.size()) return;
  uint32_t h = hash3(history_.data() + pos);
  prev_[pos] = head_[h];
  head_[h] = int32_t(pos);
}

uint32_t MatchFinder::lengthAt(size_t pos, uint32_t distance, size_t end, uint32_t maxLength) const {
  // A distance reaching before the stream's start gives 0. A distance smaller than the length
  // compares overlapping bytes, so distance 1 measures a run.
  if (distance == 0 || distance > pos) return 0;
  uint32_t limit = uint32_t(std::min<size_t>(maxLength, end - pos));
  const uint8_t* d = history_.data();
  uint32_t l = 0;
  while (l < limit && d[pos - distance + l] == d[pos + l]) ++l;
  return l;
}

void MatchFinder::longest(size_t pos, size_t end, uint32_t maxDistance, uint32_t maxLength, uint32_t& length,
                          uint32_t& distance) const {
  length = distance = 0;
  if (pos + 3 > end) return;
  int32_t cand = head_[hash3(history_.data() + pos)];
  for (int i = 0; cand >= 0 && i < depth_; ++i, cand = prev_[size_t(cand)]) {
    if (size_t(cand) >= pos) continue;
    uint32_t dist = uint32_t(pos - size_t(cand));
    if (dist > maxDistance) break;
    uint32_t l = lengthAt(pos, dist, end, maxLength);
    if (l >= 3 && l > length) {
      length = l;
      distance = dist;
      if (l == maxLength) break;
    }
  }
}

}  // namespace arcpack
