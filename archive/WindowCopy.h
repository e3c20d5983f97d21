// Copies an LZ match inside the circular window with the result of a byte-by-
// byte copy: where source and destination overlap, the pattern repeats.
#pragma once

#include <cstdint>
#include <cstring>

namespace arc {

// Copies length bytes from (pos - distance) to pos, both modulo the window
// size (a power of two). Returns pos + length, not reduced modulo the size.
inline uint32_t copyMatch(uint8_t* win, uint32_t size, uint32_t pos, uint32_t length, uint32_t distance) {
  const uint32_t mask = size - 1;
  uint32_t src = (pos - distance) & mask;
  uint32_t dist = (pos - src) & mask;  // distance within the window
  if (dist != 0 && pos + length + 8 <= size && src + length + 8 <= size) {
    uint8_t* d = win + pos;
    const uint8_t* s = win + src;
    // Whole 8-byte pieces; the up to seven bytes written past the match
    // are put back, since a match at nearly the window size may read them.
    uint8_t saved[8];
    std::memcpy(saved, d + length, 8);
    uint32_t i = 0;
    if (dist < 8) {
      // A short period: lay down one whole multiple of it byte by byte,
      // then copy pieces from that far back, which already hold the pattern.
      static const uint8_t kPeriod[8] = {8, 8, 8, 9, 8, 10, 12, 14};
      uint32_t period = kPeriod[dist];
      for (; i < period && i < length; ++i) d[i] = s[i];
      s = d - period;
    }
    for (; i < length; i += 8) std::memcpy(d + i, s + i, 8);
    std::memcpy(d + length, saved, 8);
    return pos + length;
  }
  for (uint32_t i = 0; i < length; ++i) win[(pos + i) & mask] = win[(src + i) & mask];
  return pos + length;
}

}  // namespace arc
