#pragma once
// The bytes of a PostScript job not yet sent: a page is held whole until it
// ends, so they grow in blocks that are never moved (a contiguous buffer
// would copy the page at every doubling) and are kept for the next page.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class PSHeldBytes {
public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void append(const char* p, size_t n);
  // Drops the bytes from offset n on (the blocks stay for reuse).
  void truncate(size_t n) {
    if (n < size_) size_ = n;
  }
  void clear() { size_ = 0; }
  // Removes the ranges [first, second), ascending and not overlapping; the
  // bytes after each move up.
  void cut(const std::vector<std::pair<size_t, size_t>>& ranges);
  // Hands the bytes over in order, in runs of at most blockBytes; stops
  // once write answers false.
  template <class Write>
  void forEachRun(Write write) const {
    for (size_t at = 0; at < size_;) {
      const size_t n = std::min(blockBytes - at % blockBytes, size_ - at);
      if (!write(blocks_[at / blockBytes].get() + at % blockBytes, n)) return;
      at += n;
    }
  }

  static constexpr size_t blockBytes = size_t(1) << 20;

private:
  // Copies n bytes from offset from to offset to (to below from).
  void moveDown(size_t to, size_t from, size_t n);

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t size_ = 0;
};
