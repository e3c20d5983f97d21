/*
 * Hands out the PPMd model's memory in 12-byte units from size-classed free lists. Multi-unit
 * blocks are bumped upward from loUnit_ and single context units downward from hiUnit_, so the
 * never-used gap stays between them. When the gap cannot serve, free blocks are glued, larger ones
 * split, or units carved from the top of the text area. Free blocks are linked by offset through
 * their u32 at offset 4. start() must succeed before any allocation, and it calls reset().
 */
#include "archive/PpmdHeap.h"

#include <cstdlib>

namespace arc {

namespace {

// Free blocks being glued: stamp, unit count, list links.
constexpr uint32_t kStampOff = 0, kUnitsOff = 2, kNextOff = 4, kPrevOff = 8;
// glueFreeBlocks merges a block with the one physically after it only when that one carries this
// stamp.
constexpr uint32_t kFreeStamp = 0xFFFF;

}  // namespace

// Class sizes are 1, 2, 3, 4, 6, 8, 10, 12, 15 ... 24, 28, 32 ... 128: twelve classes cover 24
// units and 26 steps of 4 cover the other 104. unitsToIndex maps each size from 1 to 128 to the
// smallest class that fits, so 11 units map to the 12-unit class.
PpmdHeap::Tables::Tables() {
  // Classes of 1-4 units in steps of 1, then steps of 2, 3 and 4.
  int k = 0;
  for (int i = 0; i < kIndexCount; ++i) {
    int step = i >= 12 ? 4 : (i >> 2) + 1;
    for (; step > 0; --step) unitsToIndex[k++] = uint8_t(i);
    indexToUnits[i] = uint8_t(k);
  }
}

// Built on first use; the constructor calls it, so the static index helpers have their tables
// before any allocation.
const PpmdHeap::Tables& PpmdHeap::tables() {
  static const Tables t;
  return t;
}

PpmdHeap::PpmdHeap() { tables(); }

PpmdHeap::~PpmdHeap() { release(); }

bool PpmdHeap::start(uint32_t megabytes) {
  if (megabytes < 1 || megabytes > 256) return false;
  // 256 MB is 2^28 bytes, so the shift stays within 32 bits.
  uint32_t bytes = megabytes << 20;
  if (base_ && size_ == bytes) return true;
  release();
  // One spare unit after the units area holds the list head while gluing.
  base_ = static_cast<uint8_t*>(std::calloc(size_t(kOrigin) + bytes + kUnitSize, 1));
  if (!base_) return false;
  size_ = bytes;
  reset();
  return true;
}

void PpmdHeap::release() {
  std::free(base_);
  base_ = nullptr;
  size_ = 0;
}

void PpmdHeap::reset() {
  std::memset(freeList_, 0, sizeof freeList_);
  text = kOrigin;
  hiUnit_ = kOrigin + size_;
  // About seven eighths of the memory, rounded down to whole units, goes to units. For 1 MB that
  // is 1048576/8/12*7 = 76454 units (917448 bytes); the text area gets the rest below unitsStart.
  uint32_t unitsArea = kUnitSize * (size_ / 8 / kUnitSize * 7);
  loUnit_ = unitsStart = hiUnit_ - unitsArea;
  glueCount_ = 0;
}

void PpmdHeap::insertNode(uint32_t block, int index) {
  setU32(block + kNextOff, freeList_[index]);
  freeList_[index] = block;
}

uint32_t PpmdHeap::removeNode(int index) {
  uint32_t block = freeList_[index];
  freeList_[index] = u32(block + kNextOff);
  return block;
}

// Frees the tail left after keeping the newIndex class. A remainder that is no class size is split
// into the next smaller class plus the rest: a 12-unit block kept as 1 frees a 10-unit block and a
// 1-unit block.
void PpmdHeap::splitBlock(uint32_t block, int oldIndex, int newIndex) {
  unsigned diff = unitsOfIndex(oldIndex) - unitsOfIndex(newIndex);
  uint32_t p = block + unitsOfIndex(newIndex) * kUnitSize;
  int i = indexOfUnits(diff);
  if (unitsOfIndex(i) != diff) {
    insertNode(p, --i);
    p += unitsOfIndex(i) * kUnitSize;
    diff -= unitsOfIndex(i);
  }
  insertNode(p, indexOfUnits(diff));
}

// Puts every free block into one doubly linked ring headed by the spare unit at end(), stamping
// each with its unit count. Each block is merged with the free blocks directly behind it, and the
// merged blocks go back to the size-class lists.
void PpmdHeap::glueFreeBlocks() {
  const uint32_t head = end();
  auto next = [&](uint32_t n) { return u32(n + kNextOff); };
  auto unlink = [&](uint32_t n) {
    uint32_t nx = u32(n + kNextOff), pv = u32(n + kPrevOff);
    setU32(pv + kNextOff, nx);
    setU32(nx + kPrevOff, pv);
  };
  // The never-used gap must not look free to its lower neighbour.
  if (loUnit_ != hiUnit_) setU16(loUnit_ + kStampOff, 0);
  // The head's zero stamp stops the last free block before end() from merging into it.
  setU16(head + kStampOff, 0);
  setU32(head + kNextOff, head);
  setU32(head + kPrevOff, head);
  for (int i = 0; i < kIndexCount; ++i)
    while (freeList_[i]) {
      uint32_t n = removeNode(i);
      uint32_t first = next(head);
      setU32(n + kNextOff, first);
      setU32(n + kPrevOff, head);
      setU32(first + kPrevOff, n);
      setU32(head + kNextOff, n);
      setU16(n + kStampOff, kFreeStamp);
      setU16(n + kUnitsOff, unitsOfIndex(i));
    }
  for (uint32_t n = next(head); n != head; n = next(n)) {
    for (;;) {
      uint32_t units = u16(n + kUnitsOff);
      uint32_t after = n + units * kUnitSize;
      if (u16(after + kStampOff) != kFreeStamp) break;
      uint32_t merged = units + u16(after + kUnitsOff);
      // Unit counts are kept in 16 bits, so a merge stops before reaching 0x10000.
      if (merged >= 0x10000) break;
      unlink(after);
      setU16(n + kUnitsOff, merged);
    }
  }
  for (uint32_t n; (n = next(head)) != head;) {
    unlink(n);
    unsigned units = u16(n + kUnitsOff);
    // Pieces above 128 units go to the largest class 128 at a time. A remainder that is no class
    // size is split into the next smaller class plus 1-3 units, which index rest-1 holds exactly:
    // 7 units become 6 at index 4 and 1 at index 0.
    for (; units > 128; units -= 128, n += 128 * kUnitSize) insertNode(n, kIndexCount - 1);
    int i = indexOfUnits(units);
    if (unitsOfIndex(i) != units) {
      unsigned rest = units - unitsOfIndex(--i);
      insertNode(n + (units - rest) * kUnitSize, int(rest) - 1);
    }
    insertNode(n, i);
  }
}

// Runs when neither the exact list nor the gap can serve. Gluing happens on the first call and
// again after 255 failed searches for a larger block; otherwise the smallest larger free block is
// split.
uint32_t PpmdHeap::allocUnitsRare(int index) {
  if (glueCount_ == 0) {
    glueCount_ = 255;
    glueFreeBlocks();
    if (freeList_[index]) return removeNode(index);
  }
  int i = index;
  do {
    if (++i == kIndexCount) {
      // Take the room from the top of the text area.
      --glueCount_;
      uint32_t bytes = unitsOfIndex(index) * kUnitSize;
      // Strictly greater leaves at least one byte between the text and the units.
      if (unitsStart - text > bytes) {
        unitsStart -= bytes;
        return unitsStart;
      }
      return 0;
    }
  } while (!freeList_[i]);
  uint32_t block = removeNode(i);
  splitBlock(block, i, index);
  return block;
}

uint32_t PpmdHeap::allocUnits(unsigned units) {
  int index = indexOfUnits(units);
  if (freeList_[index]) return removeNode(index);
  uint32_t bytes = unitsOfIndex(index) * kUnitSize;
  if (hiUnit_ - loUnit_ >= bytes) {
    uint32_t block = loUnit_;
    loUnit_ += bytes;
    return block;
  }
  return allocUnitsRare(index);
}

uint32_t PpmdHeap::allocContext() {
  if (hiUnit_ != loUnit_) return hiUnit_ -= kUnitSize;
  if (freeList_[0]) return removeNode(0);
  return allocUnitsRare(0);
}

// Within one class the block already has room. Otherwise the old block is freed only when a new
// one was had; a result of 0 leaves it in place for the caller.
uint32_t PpmdHeap::expandUnits(uint32_t block, unsigned oldUnits) {
  int i0 = indexOfUnits(oldUnits), i1 = indexOfUnits(oldUnits + 1);
  if (i0 == i1) return block;
  uint32_t moved = allocUnits(oldUnits + 1);
  if (moved) {
    std::memcpy(base_ + moved, base_ + block, oldUnits * kUnitSize);
    insertNode(block, i0);
  }
  return moved;
}

// Prefers a free block of the smaller class, moving the data and freeing the whole old block.
// Failing that, the block stays and its tail is freed.
uint32_t PpmdHeap::shrinkUnits(uint32_t block, unsigned oldUnits, unsigned newUnits) {
  int i0 = indexOfUnits(oldUnits), i1 = indexOfUnits(newUnits);
  if (i0 == i1) return block;
  if (freeList_[i1]) {
    uint32_t moved = removeNode(i1);
    std::memcpy(base_ + moved, base_ + block, newUnits * kUnitSize);
    insertNode(block, i0);
    return moved;
  }
  splitBlock(block, i0, i1);
  return block;
}

void PpmdHeap::freeUnits(uint32_t block, unsigned units) { insertNode(block, indexOfUnits(units)); }

}  // namespace arc
