// PPMd variant H: the context model behind the PPMd blocks of version-29
// streams, with its carry-less range decoder. The model lives across blocks
// and entries; only a block with the restart flag starts it afresh. The
// model's update steps are public so that our packer's encoder drives the
// very same model (tools/arcpack/PpmdEncoder).
#pragma once

#include <cstdint>

#include "archive/PpmdHeap.h"

namespace arc {

// Where the range decoder takes its bytes from.
class PpmdByteReader {
public:
  virtual ~PpmdByteReader() = default;
  virtual uint8_t nextByte() = 0;
};

// Carry-less range decoder (top 2^24, bottom 2^15).
struct PpmdRangeDecoder {
  static constexpr uint32_t kTop = 1u << 24, kBottom = 1u << 15;
  uint32_t low = 0, code = 0, range = 0;

  void init(PpmdByteReader& in) {
    low = code = 0;
    range = 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) code = (code << 8) | in.nextByte();
  }
  uint32_t count(uint32_t scale) { return (code - low) / (range /= scale); }
  uint32_t countShift(int bits) { return (code - low) / (range >>= bits); }
  void decode(uint32_t lowCount, uint32_t highCount) {
    low += range * lowCount;
    range *= highCount - lowCount;
  }
  void normalize(PpmdByteReader& in) {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) return;
        range = (0u - low) & (kBottom - 1);
      }
      code = (code << 8) | in.nextByte();
      range <<= 8;
      low <<= 8;
    }
  }
};

class PpmdModel {
public:
  static constexpr int kMaxOrder = 64;
  static constexpr uint32_t kMaxFreq = 124;
  static constexpr int kIntBits = 7, kPeriodBits = 7;
  static constexpr uint32_t kBinScale = 1u << (kIntBits + kPeriodBits);
  static constexpr uint32_t kStateSize = 6;

  PpmdModel();

  // Block start at the reader: flags, memory size and escape character when
  // the flags ask for them, range decoder start, model restart. False when
  // no model is ready (a block without restart before any model, order 1,
  // which also frees the memory). Throws nothing; a heap that cannot be
  // allocated is reported through memoryFailed().
  bool startBlock(PpmdByteReader& in, int& escape);
  bool memoryFailed() const { return memoryFailed_; }
  // Starts a fresh model of the given order (2-64) in megabytes (1-256) of
  // memory; false when the memory cannot be had.
  bool start(int maxOrder, uint32_t megabytes);
  void release() { heap_.release(); ready_ = false; }
  bool ready() const { return ready_ && heap_.allocated(); }
  void startDecoder(PpmdByteReader& in) { rc_.init(in); }
  int maxOrder() const { return maxOrder_; }
  uint32_t memorySize() const { return heap_.size(); }

  // One symbol 0-255, or -1 when the data is found to be damaged.
  int decodeSymbol(PpmdByteReader& in);

  // How often the model restarted because its memory was full.
  uint64_t restartCount() const { return restarts_; }

  // ---- Model steps shared by the decoder and our encoder ----
  struct See {
    uint16_t summ = 0;
    uint8_t shift = 0;
    uint8_t count = 0;
    uint32_t mean() {
      uint32_t r = uint32_t(summ) >> shift;
      summ = uint16_t(summ - r);
      return r + (r == 0);
    }
    void update() {
      if (shift < kPeriodBits && --count == 0) {
        summ = uint16_t(summ + summ);
        count = uint8_t(3 << shift++);
      }
    }
  };

  // Context record fields (one 12-byte unit).
  uint32_t numStats(uint32_t c) const { return heap_.u16(c); }
  uint32_t summFreq(uint32_t c) const { return heap_.u16(c + 2); }
  uint32_t stats(uint32_t c) const { return heap_.u32(c + 4); }
  uint32_t suffix(uint32_t c) const { return heap_.u32(c + 8); }
  static uint32_t oneState(uint32_t c) { return c + 2; }
  // State record fields (6 bytes).
  uint32_t symbol(uint32_t s) const { return heap_.base()[s]; }
  uint32_t freq(uint32_t s) const { return heap_.base()[s + 1]; }
  uint32_t successor(uint32_t s) const { return heap_.u32(s + 2); }
  void setFreq(uint32_t s, uint32_t f) { heap_.base()[s + 1] = uint8_t(f); }

  // A context record lies inside the heap, above the text; with more than
  // one state its state list too.
  bool contextValid(uint32_t c) const {
    if (c <= heap_.text || c > heap_.end() - PpmdHeap::kUnitSize) return false;
    uint32_t ns = numStats(c);
    if (ns == 1) return true;
    if (ns == 0 || ns > 256) return false;
    uint32_t st = stats(c);
    return st > heap_.text && st <= heap_.end() && heap_.end() - st >= ns * kStateSize;
  }

  // Binary context: the probability slot of its one state; sets the
  // high-bits flag from the previous symbol. Null when no previous symbol.
  uint16_t* binProbability(uint32_t c);
  void binFound(uint32_t c, uint16_t* prob);
  void binEscape(uint32_t c, uint16_t* prob);
  // Multi-state context: the first state was coded against scale.
  void firstFound(uint32_t c, uint32_t scale);
  // A later state was coded.
  void laterFound(uint32_t c, uint32_t s);
  // Every state of c was escaped from (after a first-pass escape).
  void maskAll(uint32_t c);
  // Masked context: the escape estimate for diff unmasked states.
  See* escapeEstimate(uint32_t c, uint32_t diff, uint32_t& escFreq);
  void maskedFound(uint32_t c, uint32_t s, See* see);
  void maskedEscape(uint32_t c, uint32_t scale, See* see);
  // After the found state is known: moves to the next context, updating
  // the model.
  void afterSymbol();

  uint32_t minContext = 0, maxContext = 0, foundState = 0;
  uint32_t orderFall = 0, numMasked = 0, initEsc = 0, prevSuccess = 0;
  int32_t runLength = 0, initRunLength = 0;
  uint8_t escCount = 0, hiBitsFlag = 0;
  uint8_t charMask[256] = {};
  PpmdHeap heap_;

private:
  void restartModel();
  void clearMask();
  void updateModel();
  uint32_t createSuccessors(bool skip);
  void rescale();
  uint32_t findState(uint32_t c, uint32_t sym) const;
  void swapStates(uint32_t a, uint32_t b);
  void outOfMemory();

  PpmdRangeDecoder rc_;
  int maxOrder_ = 0;
  bool ready_ = false;
  bool memoryFailed_ = false;
  uint64_t restarts_ = 0;
  uint8_t ns2Index_[256], ns2BsIndex_[256], hb2Flag_[256];
  See see_[25][16];
  See dummySee_;
  uint16_t binSumm_[128][64];
};

}  // namespace arc
