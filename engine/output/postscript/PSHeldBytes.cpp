/*
 * Keeps bytes in blocks of blockBytes. append fills the last block and adds a new one only at a
 * block boundary. cut slides the kept bytes down with moveDown and leaves the blocks past the new
 * size allocated for reuse.
 */
#include "engine/output/postscript/PSHeldBytes.h"

#include <algorithm>
#include <cstring>

void PSHeldBytes::append(const char* p, size_t n) {
  while (n > 0) {
    const size_t block = size_ / blockBytes, at = size_ % blockBytes;
    if (block == blocks_.size()) blocks_.emplace_back(new char[blockBytes]);
    const size_t k = std::min(n, blockBytes - at);
    std::memcpy(blocks_[block].get() + at, p, k);
    p += k;
    n -= k;
    size_ += k;
  }
}

void PSHeldBytes::moveDown(size_t to, size_t from, size_t n) {
  while (n > 0) {
    // Each step ends where either offset reaches its block's end, so one memmove stays within a
    // block; to and from may share a block, hence memmove.
    const size_t k = std::min({n, blockBytes - to % blockBytes, blockBytes - from % blockBytes});
    std::memmove(blocks_[to / blockBytes].get() + to % blockBytes, blocks_[from / blockBytes].get() + from % blockBytes,
                 k);
    to += k;
    from += k;
    n -= k;
  }
}

void PSHeldBytes::cut(const std::vector<std::pair<size_t, size_t>>& ranges) {
  size_t to = 0, from = 0;
  for (const auto& r : ranges) {
    const size_t first = std::min(r.first, size_), second = std::min(std::max(r.second, first), size_);
    if (first < from) continue;
    if (to != from) moveDown(to, from, first - from);
    to += first - from;
    from = second;
  }
  if (to != from) moveDown(to, from, size_ - from);
  size_ = to + (size_ - from);
}
