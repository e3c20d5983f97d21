// Reads a bit stream most significant bit first through a 64-bit register
// that is refilled eight bytes at a time without branches. After refill()
// at least 56 bits are ready. The reader loads 8 bytes at up to 8 bytes past
// the bit position, so the buffer needs 16 readable bytes after every
// position it reaches (the decoder's input has zeroed slack for this).
#pragma once

#include <cstdint>
#include <cstring>

namespace arc {

class BitRegister {
public:
  BitRegister(const uint8_t* base, int bytePos, int bitOffset) : base_(base), next_(base + bytePos) {
    refill();
    consume(bitOffset);
  }

  void refill() {
    // Bits below count_ already hold the stream's bits (or zeros), so OR-ing
    // the same bytes in again is harmless.
    bits_ |= load64(next_) >> count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  // The next n bits (1 to 32) as a number; nothing is consumed.
  uint32_t peek(int n) const { return uint32_t(bits_ >> (64 - n)); }
  // The same for n from 0 to 32 (0 gives 0).
  uint32_t peekUpTo(int n) const { return uint32_t((bits_ >> 1) >> (63 - n)); }
  uint32_t peek16() const { return uint32_t(bits_ >> 48); }
  void consume(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  // Never below the byte position of the next unread bit, at most 8 above.
  const uint8_t* loadedUpTo() const { return next_; }
  int64_t bitPosition() const { return int64_t(next_ - base_) * 8 - count_; }

private:
  static uint64_t load64(const uint8_t* p) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
#else
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
#endif
  }

  uint64_t bits_ = 0;
  int count_ = 0;
  const uint8_t* base_;
  const uint8_t* next_;
};

}  // namespace arc
