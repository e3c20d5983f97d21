#pragma once
// The fax code tables of the CCITT Group 3 and 4 coding: the two-dimensional
// mode codes and the white and black run-length codes (terminating,
// make-up and extended make-up). Shared by the fax filter and the JBIG2
// MMR reader. Each code is (length in bits, bit pattern, value); the lists
// are expanded at compile time into lookup tables indexed by the next 7, 12
// or 13 bits, so there is nothing to initialise at run time and nothing
// shared to race on.
#include <array>
#include <cstddef>
#include <cstdint>

namespace faxcodes {

struct FaxCode {
  uint8_t len;
  uint16_t bits;
  int16_t value;
};

struct FaxEntry {
  uint8_t len;  // 0: no code starts with these bits
  int16_t value;
};

enum FaxMode : int16_t { modePass, modeHoriz, modeV0, modeVR1, modeVR2, modeVR3, modeVL1, modeVL2, modeVL3 };

inline constexpr FaxCode modeCodes[] = {
    {4, 0x1, modePass},   {3, 0x1, modeHoriz}, {1, 0x1, modeV0},  {3, 0x3, modeVR1}, {6, 0x3, modeVR2},
    {7, 0x3, modeVR3},    {3, 0x2, modeVL1},   {6, 0x2, modeVL2}, {7, 0x2, modeVL3},
};

// Make-up codes from 1792 to 2560 are the same for both colours.
#define FAX_EXTENDED_MAKEUP                                                                          \
  {11, 0x08, 1792}, {11, 0x0C, 1856}, {11, 0x0D, 1920}, {12, 0x12, 1984}, {12, 0x13, 2048},          \
      {12, 0x14, 2112}, {12, 0x15, 2176}, {12, 0x16, 2240}, {12, 0x17, 2304}, {12, 0x1C, 2368},      \
      {12, 0x1D, 2432}, {12, 0x1E, 2496}, {12, 0x1F, 2560}

inline constexpr FaxCode whiteCodes[] = {
    // terminating codes 0..63
    {8, 0x35, 0}, {6, 0x07, 1}, {4, 0x07, 2}, {4, 0x08, 3}, {4, 0x0B, 4}, {4, 0x0C, 5}, {4, 0x0E, 6},
    {4, 0x0F, 7}, {5, 0x13, 8}, {5, 0x14, 9}, {5, 0x07, 10}, {5, 0x08, 11}, {6, 0x08, 12},
    {6, 0x03, 13}, {6, 0x34, 14}, {6, 0x35, 15}, {6, 0x2A, 16}, {6, 0x2B, 17}, {7, 0x27, 18},
    {7, 0x0C, 19}, {7, 0x08, 20}, {7, 0x17, 21}, {7, 0x03, 22}, {7, 0x04, 23}, {7, 0x28, 24},
    {7, 0x2B, 25}, {7, 0x13, 26}, {7, 0x24, 27}, {7, 0x18, 28}, {8, 0x02, 29}, {8, 0x03, 30},
    {8, 0x1A, 31}, {8, 0x1B, 32}, {8, 0x12, 33}, {8, 0x13, 34}, {8, 0x14, 35}, {8, 0x15, 36},
    {8, 0x16, 37}, {8, 0x17, 38}, {8, 0x28, 39}, {8, 0x29, 40}, {8, 0x2A, 41}, {8, 0x2B, 42},
    {8, 0x2C, 43}, {8, 0x2D, 44}, {8, 0x04, 45}, {8, 0x05, 46}, {8, 0x0A, 47}, {8, 0x0B, 48},
    {8, 0x52, 49}, {8, 0x53, 50}, {8, 0x54, 51}, {8, 0x55, 52}, {8, 0x24, 53}, {8, 0x25, 54},
    {8, 0x58, 55}, {8, 0x59, 56}, {8, 0x5A, 57}, {8, 0x5B, 58}, {8, 0x4A, 59}, {8, 0x4B, 60},
    {8, 0x32, 61}, {8, 0x33, 62}, {8, 0x34, 63},
    // make-up codes 64..1728
    {5, 0x1B, 64}, {5, 0x12, 128}, {6, 0x17, 192}, {7, 0x37, 256}, {8, 0x36, 320}, {8, 0x37, 384},
    {8, 0x64, 448}, {8, 0x65, 512}, {8, 0x68, 576}, {8, 0x67, 640}, {9, 0xCC, 704}, {9, 0xCD, 768},
    {9, 0xD2, 832}, {9, 0xD3, 896}, {9, 0xD4, 960}, {9, 0xD5, 1024}, {9, 0xD6, 1088},
    {9, 0xD7, 1152}, {9, 0xD8, 1216}, {9, 0xD9, 1280}, {9, 0xDA, 1344}, {9, 0xDB, 1408},
    {9, 0x98, 1472}, {9, 0x99, 1536}, {9, 0x9A, 1600}, {6, 0x18, 1664}, {9, 0x9B, 1728},
    FAX_EXTENDED_MAKEUP,
};

inline constexpr FaxCode blackCodes[] = {
    // terminating codes 0..63
    {10, 0x37, 0}, {3, 0x2, 1}, {2, 0x3, 2}, {2, 0x2, 3}, {3, 0x3, 4}, {4, 0x3, 5}, {4, 0x2, 6},
    {5, 0x3, 7}, {6, 0x5, 8}, {6, 0x4, 9}, {7, 0x4, 10}, {7, 0x5, 11}, {7, 0x7, 12}, {8, 0x04, 13},
    {8, 0x07, 14}, {9, 0x18, 15}, {10, 0x17, 16}, {10, 0x18, 17}, {10, 0x08, 18}, {11, 0x67, 19},
    {11, 0x68, 20}, {11, 0x6C, 21}, {11, 0x37, 22}, {11, 0x28, 23}, {11, 0x17, 24}, {11, 0x18, 25},
    {12, 0xCA, 26}, {12, 0xCB, 27}, {12, 0xCC, 28}, {12, 0xCD, 29}, {12, 0x68, 30}, {12, 0x69, 31},
    {12, 0x6A, 32}, {12, 0x6B, 33}, {12, 0xD2, 34}, {12, 0xD3, 35}, {12, 0xD4, 36}, {12, 0xD5, 37},
    {12, 0xD6, 38}, {12, 0xD7, 39}, {12, 0x6C, 40}, {12, 0x6D, 41}, {12, 0xDA, 42}, {12, 0xDB, 43},
    {12, 0x54, 44}, {12, 0x55, 45}, {12, 0x56, 46}, {12, 0x57, 47}, {12, 0x64, 48}, {12, 0x65, 49},
    {12, 0x52, 50}, {12, 0x53, 51}, {12, 0x24, 52}, {12, 0x37, 53}, {12, 0x38, 54}, {12, 0x27, 55},
    {12, 0x28, 56}, {12, 0x58, 57}, {12, 0x59, 58}, {12, 0x2B, 59}, {12, 0x2C, 60}, {12, 0x5A, 61},
    {12, 0x66, 62}, {12, 0x67, 63},
    // make-up codes 64..1728
    {10, 0x0F, 64}, {12, 0xC8, 128}, {12, 0xC9, 192}, {12, 0x5B, 256}, {12, 0x33, 320},
    {12, 0x34, 384}, {12, 0x35, 448}, {13, 0x6C, 512}, {13, 0x6D, 576}, {13, 0x4A, 640},
    {13, 0x4B, 704}, {13, 0x4C, 768}, {13, 0x4D, 832}, {13, 0x72, 896}, {13, 0x73, 960},
    {13, 0x74, 1024}, {13, 0x75, 1088}, {13, 0x76, 1152}, {13, 0x77, 1216}, {13, 0x52, 1280},
    {13, 0x53, 1344}, {13, 0x54, 1408}, {13, 0x55, 1472}, {13, 0x5A, 1536}, {13, 0x5B, 1600},
    {13, 0x64, 1664}, {13, 0x65, 1728},
    FAX_EXTENDED_MAKEUP,
};

#undef FAX_EXTENDED_MAKEUP

// Fails to compile when two codes overlap, so a typo in the lists above
// cannot go unnoticed.
template <int Bits, size_t N>
constexpr std::array<FaxEntry, (1 << Bits)> buildTable(const FaxCode (&codes)[N]) {
  std::array<FaxEntry, (1 << Bits)> table{};
  for (size_t i = 0; i < N; ++i) {
    int shift = Bits - codes[i].len;
    int base = codes[i].bits << shift;
    for (int j = 0; j < (1 << shift); ++j) {
      if (table[base + j].len != 0) throw "overlapping fax codes";
      table[base + j] = FaxEntry{codes[i].len, codes[i].value};
    }
  }
  return table;
}

inline constexpr auto modeTable = buildTable<7>(modeCodes);
inline constexpr auto whiteTable = buildTable<12>(whiteCodes);
inline constexpr auto blackTable = buildTable<13>(blackCodes);

}  // namespace faxcodes
