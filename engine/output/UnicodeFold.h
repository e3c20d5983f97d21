#pragma once
// Simple case folding for case-insensitive text search.

#include <cstdint>

// By high byte of a BMP code point: null when the page folds to itself,
// else the 256 folded code points of the page.
extern const uint32_t* const unicodeFoldPages[256];

inline uint32_t unicodeFoldCase(uint32_t u) {
  if (u > 0xFFFF) return u;
  const uint32_t* page = unicodeFoldPages[u >> 8];
  return page ? page[u & 0xFF] : u;
}
