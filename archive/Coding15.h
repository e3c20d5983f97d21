// The 1.5 coding's fixed step tables, short-match codes and adaptive order
// lists, shared by the decoder and our packer so that both speak one coding.
#pragma once

#include <cstdint>
#include <cstring>

namespace arc {
namespace c15 {

struct FixedStepTable {
  int start;
  uint32_t steps[12];
  uint8_t positions[13];
};

inline constexpr FixedStepTable kFixed[7] = {
    {2, {0x8000, 0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00, 0xF000, 0xF200, 0xF200, 0xFFFF},
     {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}},  // L1
    {3, {0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00, 0xF000, 0xF200, 0xF240, 0xFFFF},
     {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}},  // L2
    {4, {0x8000, 0xC000, 0xE000, 0xF200, 0xF200, 0xF200, 0xF200, 0xF200, 0xFFFF},
     {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}},  // HF0
    {5, {0x2000, 0xC000, 0xE000, 0xF000, 0xF200, 0xF200, 0xF7E0, 0xFFFF},
     {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}},  // HF1
    {5, {0x1000, 0x2400, 0x8000, 0xC000, 0xFA00, 0xFFFF, 0xFFFF, 0xFFFF},
     {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}},  // HF2
    {6, {0x0800, 0x2400, 0xEE00, 0xFE80, 0xFFFF, 0xFFFF, 0xFFFF},
     {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}},  // HF3
    {8, {0xFF00, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}},  // HF4
};
enum { kL1, kL2, kHF0, kHF1, kHF2, kHF3, kHF4 };

// The value the 16 look-ahead bits v give with table t, and the bits it takes.
inline uint32_t fixedDecode(uint32_t v, const FixedStepTable& t, int& bits) {
  v &= 0xFFF0;
  int start = t.start;
  int i = 0;
  // Steps end with 0xFFFF, which no v reaches; the bound guards the tables.
  while (i < 12 && t.steps[i] != 0 && t.steps[i] <= v) {
    ++i;
    ++start;
  }
  if (start > 12) start = 12;
  bits = start;
  uint32_t base = i > 0 ? t.steps[i - 1] : 0;
  return ((v - base) >> (16 - start)) + t.positions[start];
}

// Short-match length codes: the code of n is the top len[n] bits of pat[n];
// the first table serves while the short length average is below 37. The
// switch changes the length of code 1 (first table) or 3 (second).
inline constexpr uint8_t kShortLen1[15] = {1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4};
inline constexpr uint8_t kShortPat1[15] = {0x00, 0xA0, 0xD0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE,
                                           0xFF, 0xC0, 0x80, 0x90, 0x98, 0x9C, 0xB0};
inline constexpr uint8_t kShortLen2[15] = {2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4};
inline constexpr uint8_t kShortPat2[15] = {0x00, 0x40, 0x60, 0xA0, 0xD0, 0xE0, 0xF0, 0xF8,
                                           0xFC, 0xC0, 0x80, 0x90, 0x98, 0x9C, 0xB0};

struct ShortCodes {
  uint8_t len[15];
  const uint8_t* pat;
};
inline ShortCodes shortCodes(uint32_t shortAverage, uint32_t switchBit) {
  ShortCodes c;
  bool first = shortAverage < 37;
  std::memcpy(c.len, first ? kShortLen1 : kShortLen2, 15);
  c.len[first ? 1 : 3] = uint8_t(switchBit + 3);
  c.pat = first ? kShortPat1 : kShortPat2;
  return c;
}
// The length code that the 8 look-ahead bits v select.
inline int shortCodeOf(const ShortCodes& c, uint32_t v) {
  int n = 0;
  while (n < 14 && ((v ^ c.pat[n]) & ~(0xFFu >> c.len[n]) & 0xFF) != 0) ++n;
  return n;
}

// A literal or a match raises its own weight; past 0xFF it drops to 0x90
// and the other weight halves.
inline void raiseWeight(uint32_t& weight, uint32_t& other) {
  weight += 16;
  if (weight > 0xFF) {
    weight = 0x90;
    other >>= 1;
  }
}

// After a literal at place: the literal place average and the weights.
inline void afterLiteral(uint32_t place, uint32_t& literalAverage, uint32_t& literalWeight, uint32_t& matchWeight) {
  literalAverage += place;
  literalAverage -= literalAverage >> 8;
  raiseWeight(literalWeight, matchWeight);
}

// After a long match of coded length raw: the zero-length average and the
// distance threshold (whose old value gave the match its length bonus).
inline void afterLongMatch(uint32_t raw, uint32_t distance, uint32_t oldLongAverage, uint32_t literalAverage,
                           uint32_t& zeroAverage, uint32_t& threshold) {
  uint32_t old = zeroAverage;
  if (raw != 1 && raw != 4) {
    if (raw == 0 && distance <= threshold) {
      ++zeroAverage;
      zeroAverage -= zeroAverage >> 8;
    } else if (zeroAverage > 0) {
      --zeroAverage;
    }
  }
  threshold = (old > 0xB0 || (literalAverage >= 0x2A00 && oldLongAverage < 0x40)) ? 0x7F00 : 0x2001;
}

// Order lists: each word holds a value in bits 8-15 and a counter in bits
// 0-7; counters[] gives the next place for each counter value.
inline void reorderList(uint16_t* list, uint16_t* counters) {
  for (int i = 7, k = 0; i >= 0; --i)
    for (int j = 0; j < 32; ++j, ++k) list[k] = uint16_t((list[k] & ~0xFFu) | unsigned(i));
  std::memset(counters, 0, 256 * sizeof(uint16_t));
  for (int i = 6; i >= 0; --i) counters[i] = uint16_t((7 - i) * 32);
}

// The lists at a non-solid start: literals and distance high bytes in
// order, short distances 0 to 255, flag bytes backwards from 0; the
// distance list reordered.
struct OrderLists {
  uint16_t literals[256], distances[256], shortDistances[256], flags[256];
  uint16_t literalPlaces[256], distancePlaces[256], flagPlaces[256];
};
inline void startLists(OrderLists& l) {
  for (int i = 0; i < 256; ++i) {
    l.literals[i] = l.distances[i] = uint16_t(i << 8);
    l.shortDistances[i] = uint16_t(i);
    l.flags[i] = uint16_t(((256 - i) & 0xFF) << 8);
  }
  std::memset(l.literalPlaces, 0, sizeof l.literalPlaces);
  std::memset(l.distancePlaces, 0, sizeof l.distancePlaces);
  std::memset(l.flagPlaces, 0, sizeof l.flagPlaces);
  reorderList(l.distances, l.distancePlaces);
}

// Moves the entry at place forward; returns the promoted word.
inline uint16_t promoteList(uint16_t* list, uint16_t* counters, uint32_t place, bool literalList) {
  place &= 0xFF;
  for (;;) {
    uint16_t w = list[place];
    uint32_t n = counters[w & 0xFF]++ & 0xFF;
    w = uint16_t(w + 1);
    bool overflow = literalList ? (w & 0xFF) > 0xA1 : (w & 0xFF) == 0;
    if (overflow) {
      reorderList(list, counters);
      continue;
    }
    list[place] = list[n];
    list[n] = w;
    return w;
  }
}

}  // namespace c15
}  // namespace arc
