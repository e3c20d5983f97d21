// Symbol counts and the length and distance code tables of the archive's
// LZ methods (2.9, and the 2.0 distance slots), shared by the decoder and
// our packer so that both speak one table.
#pragma once

#include <cstdint>

namespace arc {
namespace lz {

constexpr int kMainCount = 299, kDistCount = 60, kLowDistCount = 17, kRepCount = 28, kPreCount = 20;
constexpr int kTableSize = kMainCount + kDistCount + kLowDistCount + kRepCount;  // 404

inline constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                            24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slot s covers distances base[s] + 1 .. base[s] + 2^bits[s].
struct DistanceSlots {
  uint32_t base[kDistCount];
  uint8_t bits[kDistCount];
  constexpr DistanceSlots() : base(), bits() {
    constexpr uint8_t counts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    int slot = 0;
    uint32_t b = 0;
    for (int bitCount = 0; bitCount < 19; ++bitCount)
      for (int k = 0; k < counts[bitCount]; ++k) {
        base[slot] = b;
        bits[slot] = uint8_t(bitCount);
        b += 1u << bitCount;
        ++slot;
      }
  }
};

inline constexpr DistanceSlots kDistanceSlots{};

// The 2.0 coding's 48 distance slots.
constexpr int kDist20Count = 48;
inline constexpr uint32_t kDist20Base[kDist20Count] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t kDist20Bits[kDist20Count] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                      7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                      15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

}  // namespace lz
}  // namespace arc
