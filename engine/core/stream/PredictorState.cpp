#include "engine/core/stream/PredictorState.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/core/base/GMem.h"

PredictorState::PredictorState(Stream* source, int predictor, int width, int components, int bits)
    : source_(source), predictor_(predictor), width_(width), components_(components), bits_(bits) {
  if (width <= 0 || components <= 0 || bits <= 0 || components > 32 || bits > 16 ||
      width >= INT_MAX / components || width * components >= 2147483640 / bits)
    return;
  bytesPerPixel_ = (components * bits + 7) / 8;
  rowLength_ = (width * components * bits + 7) / 8 + bytesPerPixel_;
  row_ = static_cast<uint8_t*>(checkedAlloc(rowLength_));
  reset();
  ok_ = true;
}

PredictorState::~PredictorState() { checkedFree(row_); }

void PredictorState::reset() {
  if (!row_) return;
  std::memset(row_, 0, size_t(rowLength_));
  index_ = rowLength_;
  ended_ = false;
}

bool PredictorState::nextRow() {
  if (ended_ || !row_) return false;
  int rule = 0;  // 0: copy; 1..4 Sub, Up, Average, Paeth
  if (predictor_ >= 10) {
    int type = source_->readRawByte();
    if (type < 0) {
      ended_ = true;
      return false;
    }
    rule = (type >= 1 && type <= 4) ? type : 0;
  }

  // The upper-left neighbour of byte i is the old value of row_[i - bpp],
  // overwritten by then: keep the last bpp old values.
  uint8_t history[64];
  std::memset(history, 0, sizeof history);
  const int bpp = bytesPerPixel_;
  for (int i = bpp; i < rowLength_; ++i) {
    int c = source_->readRawByte();
    if (c < 0) {
      if (i == bpp) {
        ended_ = true;
        return false;
      }
      break;
    }
    int slot = i % bpp;
    int up = row_[i];
    int left = row_[i - bpp];
    int upLeft = history[slot];
    history[slot] = uint8_t(up);
    switch (rule) {
      case 1: c += left; break;
      case 2: c += up; break;
      case 3: c += (left + up) >> 1; break;
      case 4: {
        int p = left + up - upLeft;
        int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
        c += (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
        break;
      }
      default: break;
    }
    row_[i] = uint8_t(c);
  }

  if (predictor_ == 2) undoTiff();
  index_ = bpp;
  return true;
}

void PredictorState::undoTiff() {
  uint8_t* data = row_ + bytesPerPixel_;
  const int dataLength = rowLength_ - bytesPerPixel_;
  if (bits_ == 8) {
    for (int i = components_; i < dataLength; ++i) data[i] = uint8_t(data[i] + data[i - components_]);
    return;
  }
  if (bits_ == 1) {
    // Samples are single bits: each one is xor-ed with the undone bit one
    // pixel (components bits) before it.
    const int64_t samples = int64_t(width_) * components_;
    for (int64_t s = components_; s < samples; ++s) {
      int64_t prev = s - components_;
      int bit = (data[prev >> 3] >> (7 - (prev & 7))) & 1;
      if (bit) data[s >> 3] ^= uint8_t(0x80 >> (s & 7));
    }
    return;
  }
  // Any other sample size (2..7, and 9..16 as big-endian multi-byte values):
  // unpack most significant bit first, add, repack. Bits past the last
  // sample keep their input values.
  const int64_t samples = int64_t(width_) * components_;
  const uint32_t mask = (1u << bits_) - 1;
  auto get = [&](int64_t s) {
    int64_t bit = s * bits_;
    uint32_t v = 0;
    for (int k = 0; k < bits_; ++k, ++bit) v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
  };
  auto put = [&](int64_t s, uint32_t v) {
    int64_t bit = s * bits_ + bits_ - 1;
    for (int k = 0; k < bits_; ++k, --bit, v >>= 1) {
      uint8_t m = uint8_t(0x80 >> (bit & 7));
      if (v & 1) data[bit >> 3] |= m;
      else data[bit >> 3] &= uint8_t(~m);
    }
  };
  for (int64_t s = components_; s < samples; ++s) put(s, (get(s) + get(s - components_)) & mask);
}
