#pragma once
#include <cstdint>

// Adaptive context states of the MQ coder: one byte per context, holding the
// probability state index (0..46) shifted left by one, ORed with the MPS bit.
class MQContextStats {
 public:
  // A zeroed table of `size` contexts (size < 0 counts as 0). Throws
  // GMemException when the bytes cannot be allocated.
  explicit MQContextStats(int size);
  ~MQContextStats();
  MQContextStats(const MQContextStats&) = delete;
  MQContextStats& operator=(const MQContextStats&) = delete;

  int getSize() const { return size; }
  void reset();
  // Copies min(size, other.size) bytes of `other`.
  void copyFrom(const MQContextStats& other);
  void setEntry(uint32_t cx, int index, int mps);
  // A new table with the same size and bytes; the caller owns it.
  MQContextStats* copy() const;

  uint8_t* cxTab;
  int size;
};
