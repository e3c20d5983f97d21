#pragma once
// Direction classes of code points for text output: 'L' strong
// left-to-right, 'R' strong right-to-left, 'N' neither.

#include <cstdint>

extern const char* const unicodeDirectionPages[256];

inline char unicodeDirectionClass(uint32_t u) {
  if (u > 0xffff) return 'N';
  const char* page = unicodeDirectionPages[u >> 8];
  return page[0] == 'X' ? page[1 + (u & 0xff)] : page[0];
}
inline bool unicodeIsLTR(uint32_t u) { return unicodeDirectionClass(u) == 'L'; }
inline bool unicodeIsRTL(uint32_t u) { return unicodeDirectionClass(u) == 'R'; }
