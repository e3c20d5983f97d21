#pragma once
// The pipe's mix of a paint colour over an opaque pixel, for the drawing
// routines that store pixels themselves: the same bytes as the pipe.
#include <cstdint>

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
