// The PPMd model's memory: one block handed out in 12-byte units from 38 size
// classes, with a text area at the start that grows upward and a units area
// at the end. Records are addressed by 32-bit offsets from the block start
// (0 means none), so the points at which memory runs out, and the model
// restarts, are the same on every platform and match the encoder's.
#pragma once

#include <cstdint>
#include <cstring>

namespace arc {

class PpmdHeap {
public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kIndexCount = 38;
  // Offset of the text area's first byte; offset 0 stays "no record".
  static constexpr uint32_t kOrigin = 4;

  PpmdHeap();
  ~PpmdHeap();
  PpmdHeap(const PpmdHeap&) = delete;
  PpmdHeap& operator=(const PpmdHeap&) = delete;

  // Allocates megabytes (1-256) of model memory, keeping the present block
  // when its size is unchanged; false when the memory cannot be had.
  bool start(uint32_t megabytes);
  void release();
  bool allocated() const { return base_ != nullptr; }
  uint32_t size() const { return size_; }

  // All memory free: empty text area, empty units area.
  void reset();

  // Each returns the offset of the units, or 0 when memory has run out.
  uint32_t allocContext();
  uint32_t allocUnits(unsigned units);
  // Grows a block of oldUnits by one unit, moving it when its size class changes.
  uint32_t expandUnits(uint32_t block, unsigned oldUnits);
  uint32_t shrinkUnits(uint32_t block, unsigned oldUnits, unsigned newUnits);
  void freeUnits(uint32_t block, unsigned units);

  // Text area: bytes written upward from kOrigin until it meets the units.
  uint32_t text = 0;
  uint32_t unitsStart = 0;
  // First byte past the units area.
  uint32_t end() const { return kOrigin + size_; }

  uint8_t* base() const { return base_; }
  uint8_t& byteAt(uint32_t off) { return base_[off]; }
  uint16_t u16(uint32_t off) const {
    uint16_t v;
    std::memcpy(&v, base_ + off, 2);
    return v;
  }
  uint32_t u32(uint32_t off) const {
    uint32_t v;
    std::memcpy(&v, base_ + off, 4);
    return v;
  }
  void setU16(uint32_t off, uint32_t v) {
    uint16_t x = uint16_t(v);
    std::memcpy(base_ + off, &x, 2);
  }
  void setU32(uint32_t off, uint32_t v) { std::memcpy(base_ + off, &v, 4); }

  static unsigned unitsOfIndex(int index) { return tables().indexToUnits[index]; }
  static int indexOfUnits(unsigned units) { return tables().unitsToIndex[units - 1]; }

private:
  struct Tables {
    uint8_t indexToUnits[kIndexCount];
    uint8_t unitsToIndex[128];
    Tables();
  };
  static const Tables& tables();

  void insertNode(uint32_t block, int index);
  uint32_t removeNode(int index);
  void splitBlock(uint32_t block, int oldIndex, int newIndex);
  void glueFreeBlocks();
  uint32_t allocUnitsRare(int index);

  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  uint32_t loUnit_ = 0, hiUnit_ = 0;
  uint32_t glueCount_ = 0;
  uint32_t freeList_[kIndexCount] = {};
};

}  // namespace arc
