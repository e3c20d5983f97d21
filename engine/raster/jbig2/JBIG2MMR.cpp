#include "engine/raster/jbig2/JBIG2MMR.h"

#include <array>
#include <memory>
#include <vector>

#include "engine/raster/jbig2/JBIG2Bitmap.h"

namespace {

// The fax code tables (same codes as the CCITT fax filter), expanded at
// compile time into lookups by the next 7, 12 or 13 bits.
struct FaxCode {
  uint8_t len;
  uint16_t bits;
  int16_t value;
};
struct FaxEntry {
  uint8_t len;  // 0: no code starts with these bits
  int16_t value;
};

constexpr FaxCode modeCodes[] = {
    {4, 0x1, 0}, {3, 0x1, 1}, {1, 0x1, 2}, {3, 0x3, 3}, {3, 0x2, 4},
    {6, 0x3, 5}, {6, 0x2, 6}, {7, 0x3, 7}, {7, 0x2, 8},
};

#define FAX_EXTENDED_MAKEUP                                                                          \
  {11, 0x08, 1792}, {11, 0x0C, 1856}, {11, 0x0D, 1920}, {12, 0x12, 1984}, {12, 0x13, 2048},          \
      {12, 0x14, 2112}, {12, 0x15, 2176}, {12, 0x16, 2240}, {12, 0x17, 2304}, {12, 0x1C, 2368},      \
      {12, 0x1D, 2432}, {12, 0x1E, 2496}, {12, 0x1F, 2560}

constexpr FaxCode whiteCodes[] = {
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
    {5, 0x1B, 64}, {5, 0x12, 128}, {6, 0x17, 192}, {7, 0x37, 256}, {8, 0x36, 320}, {8, 0x37, 384},
    {8, 0x64, 448}, {8, 0x65, 512}, {8, 0x68, 576}, {8, 0x67, 640}, {9, 0xCC, 704}, {9, 0xCD, 768},
    {9, 0xD2, 832}, {9, 0xD3, 896}, {9, 0xD4, 960}, {9, 0xD5, 1024}, {9, 0xD6, 1088},
    {9, 0xD7, 1152}, {9, 0xD8, 1216}, {9, 0xD9, 1280}, {9, 0xDA, 1344}, {9, 0xDB, 1408},
    {9, 0x98, 1472}, {9, 0x99, 1536}, {9, 0x9A, 1600}, {6, 0x18, 1664}, {9, 0x9B, 1728},
    FAX_EXTENDED_MAKEUP,
};

constexpr FaxCode blackCodes[] = {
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
    {10, 0x0F, 64}, {12, 0xC8, 128}, {12, 0xC9, 192}, {12, 0x5B, 256}, {12, 0x33, 320},
    {12, 0x34, 384}, {12, 0x35, 448}, {13, 0x6C, 512}, {13, 0x6D, 576}, {13, 0x4A, 640},
    {13, 0x4B, 704}, {13, 0x4C, 768}, {13, 0x4D, 832}, {13, 0x72, 896}, {13, 0x73, 960},
    {13, 0x74, 1024}, {13, 0x75, 1088}, {13, 0x76, 1152}, {13, 0x77, 1216}, {13, 0x52, 1280},
    {13, 0x53, 1344}, {13, 0x54, 1408}, {13, 0x55, 1472}, {13, 0x5A, 1536}, {13, 0x5B, 1600},
    {13, 0x64, 1664}, {13, 0x65, 1728},
    FAX_EXTENDED_MAKEUP,
};
#undef FAX_EXTENDED_MAKEUP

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

constexpr auto modeTable = buildTable<7>(modeCodes);
constexpr auto whiteTable = buildTable<12>(whiteCodes);
constexpr auto blackTable = buildTable<13>(blackCodes);

}  // namespace

int JBIG2MMRReader::twoDimCode() {
  const FaxEntry& e = modeTable[look(7)];
  if (e.len == 0) return -1;
  drop(e.len);
  return e.value;
}

int JBIG2MMRReader::whiteRunCode() {
  const FaxEntry& e = whiteTable[look(12)];
  if (e.len == 0) {
    drop(1);
    return 1;
  }
  drop(e.len);
  return e.value;
}

int JBIG2MMRReader::blackRunCode() {
  const FaxEntry& e = blackTable[look(13)];
  if (e.len == 0) {
    drop(1);
    return 1;
  }
  drop(e.len);
  return e.value;
}

uint32_t JBIG2MMRReader::peek24() { return look(24); }

namespace {

// A run: make-up codes add up until a terminating code; kept within w + 1.
int readRun(JBIG2MMRReader& r, bool black, int w) {
  int64_t run = 0;
  for (;;) {
    int c = black ? r.blackRunCode() : r.whiteRunCode();
    run += c;
    if (run > int64_t(w)) run = int64_t(w) + 1;
    if (c < 64) return int(run);
  }
}

}  // namespace

JBIG2Bitmap* jbig2DecodeMMR(JBIG2MMRReader& r, int w, int h, int64_t dataLen, JBIG2Budget* budget) {
  std::unique_ptr<JBIG2Bitmap> bmp(new JBIG2Bitmap(0, w, h, budget));
  if (budget) budget->spend(int64_t(w) * h);
  if (w > 0x7FFFFFFD) throw JBIG2Abandon();
  // Changing elements: coding line (at most w + 1 used) and reference line
  // (ends with two entries of w). Every index below is checked against these
  // sizes, so runs of zero length cannot push past the row.
  std::vector<int> coding(size_t(w) + 2, w), ref(size_t(w) + 3, w);
  int nCoding = 0;  // elements of the previous coding line
  for (int y = 0; y < h; ++y) {
    // Reference: the previous row's elements up to the first >= w, then w, w.
    int nRef = 0;
    for (int i = 0; i < nCoding && coding[i] < w; ++i) ref[nRef++] = coding[i];
    ref[nRef] = w;
    ref[nRef + 1] = w;
    int n = 0;  // elements of this row
    int a0 = 0;
    int color = 0;  // 0 white, 1 black: colour of the run starting at a0
    int refPos = 0;        // first reference element right of a0
    bool started = false;  // a0 is the imaginary -1 before the first code
    int lastA0 = 0;
    auto addChange = [&](int x) {
      if (x < 0) x = 0;
      if (x > w) x = w;
      // Left moves back over elements they pass instead of making runs of
      // negative length.
      while (n > 0 && coding[n - 1] > x) --n;
      if (n < w + 1) coding[n++] = x;
    };
    while (a0 < w) {
      // A left move can put a0 back a little: step the reference back too.
      if (a0 < lastA0)
        while (refPos > 0 && ref[refPos - 1] > a0) --refPos;
      lastA0 = a0;
      if (started)
        while (refPos < nRef && ref[refPos] <= a0) ++refPos;
      // b1 has the colour opposite to a0's: its index parity equals color.
      int b1i = refPos + (((refPos & 1) != color) ? 1 : 0);
      int b1 = b1i < nRef + 2 ? ref[b1i] : w;
      int b2 = b1i + 1 < nRef + 2 ? ref[b1i + 1] : w;
      int code = r.twoDimCode();
      switch (code) {
        case 0:  // pass
          a0 = b2;
          started = true;
          break;
        case 1: {  // horizontal
          int r1 = readRun(r, color == 1, w);
          int r2 = readRun(r, color == 0, w);
          int start = started ? a0 : 0;
          int64_t e1 = int64_t(start) + r1;
          if (e1 > w) e1 = w;
          int64_t e2 = e1 + r2;
          if (e2 > w) e2 = w;
          addChange(int(e1));
          addChange(int(e2));
          a0 = int(e2);
          started = true;
          break;
        }
        case 2: case 3: case 4: case 5: case 6: case 7: case 8: {
          static const int delta[9] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
          int x = b1 + delta[code];
          if (x > w) x = w;
          if (x < 0) x = 0;
          addChange(x);
          a0 = x;
          started = true;
          color ^= 1;
          break;
        }
        default:
          // Unknown code or end of block: the rest of the row is white.
          if (color == 1) addChange(started ? a0 : 0);
          a0 = w;
          color = 0;
          break;
      }
      // Parity of the run at a0 follows the number of elements so far.
      color = n & 1;
    }
    // Draw black runs: from element 2k to 2k+1.
    uint8_t* row = bmp->row(y);
    for (int i = 0; i + 1 <= n; i += 2) {
      int x0 = coding[i];
      int x1 = i + 1 < n ? coding[i + 1] : w;
      for (int x = x0; x < x1 && x < w; ++x) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    // Keep an element of w so the reference copy stops there.
    nCoding = n;
  }
  if (dataLen >= 0)
    r.skipToLength(size_t(dataLen));
  else
    r.peek24();
  return bmp.release();
}
