#pragma once
// The pipe's mix of a paint colour over an opaque pixel, for the drawing
// routines that store pixels themselves: the same bytes as the pipe.
#include <cstdint>
#include <cstring>

// floor(x / 255) for 0 <= x <= 65025, in 16-bit steps.
inline int splashExactDiv255(int x) {
  ++x;
  return (x + (x >> 8)) >> 8;
}

// One three-byte pixel d mixed toward the colour c (storage order) at
// source alpha aSrc.
inline void splashMixPixel3(uint8_t* d, int aSrc, const uint8_t* c) {
  const int inv = 255 - aSrc;
  d[0] = (uint8_t)splashExactDiv255(inv * d[0] + aSrc * c[0]);
  d[1] = (uint8_t)splashExactDiv255(inv * d[1] + aSrc * c[1]);
  d[2] = (uint8_t)splashExactDiv255(inv * d[2] + aSrc * c[2]);
}

// n (1..16) pixels of three bytes from the sixteen-pixel pattern, in a few
// overlapping stores instead of a library copy of a variable size.
inline void splashStoreFew3(uint8_t* d, int n, const uint8_t* pattern) {
  const int bytes = 3 * n;
  if (bytes >= 16) {
    std::memcpy(d, pattern, 16);
    if (bytes > 32) std::memcpy(d + 16, pattern + 16, 16);
    std::memcpy(d + bytes - 16, pattern + bytes - 16, 16);
  } else if (bytes >= 8) {
    std::memcpy(d, pattern, 8);
    std::memcpy(d + bytes - 8, pattern + bytes - 8, 8);
  } else if (bytes >= 4) {
    std::memcpy(d, pattern, 4);
    std::memcpy(d + bytes - 4, pattern + bytes - 4, 4);
  } else {
    std::memcpy(d, pattern, 3);
  }
}

// n pixels of the paint colour: bpp 1 stores the grey c[0]; bpp 3 copies
// the pattern, which holds sixteen pixels of the colour.
inline void splashStoreColorRun(uint8_t* d, int n, int bpp, const uint8_t* c, const uint8_t* pattern) {
  if (bpp == 1) {
    std::memset(d, c[0], (size_t)n);
    return;
  }
  for (; n > 16; n -= 16, d += 48) std::memcpy(d, pattern, 48);
  if (n > 0) splashStoreFew3(d, n, pattern);
}
