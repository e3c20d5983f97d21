/*
 * Builds and reads the decoder's Huffman tables. jbig2AssignCodes sorts a list of lines with
 * prefix lengths into canonical codes and appends an end line. jbig2ReadCodeTable builds such a
 * list from a code table segment's header and bit fields. jbig2StandardTable builds the fifteen
 * fixed tables once, from constant line lists. JBIG2HuffDecoder reads bits most significant first,
 * and decodeValue walks a table in order, pulling one more bit whenever the next line's prefix is
 * longer, so every table it is given must have passed through jbig2AssignCodes.
 */
#include "engine/raster/jbig2/JBIG2Huffman.h"

#include <climits>

// Lines with a prefix length of 0 or above 32 never reach the sorted list, so they can never be
// decoded. Existing end lines are dropped too, since one is appended at the end.
void jbig2AssignCodes(JBIG2HuffTable& lines) {
  JBIG2HuffTable sorted;
  sorted.reserve(lines.size() + 1);
  // Stable order by prefix length; lines of length 0 (and the end line)
  // take no code.
  uint32_t maxLen = 0;
  for (const JBIG2HuffLine& l : lines)
    if (l.rangeLen != jbig2HuffEOT && l.prefixLen > maxLen && l.prefixLen <= 32) maxLen = l.prefixLen;
  for (uint32_t len = 1; len <= maxLen; ++len)
    for (const JBIG2HuffLine& l : lines)
      if (l.rangeLen != jbig2HuffEOT && l.prefixLen == len) sorted.push_back(l);
  // Canonical codes: each code is the previous one plus one, shifted left by the growth in length.
  // For lengths 1, 2, 3, 3 this gives 0, 10, 110 and 111 (values 0, 2, 6 and 7).
  uint32_t prefix = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0) {
      prefix = 0;
    } else {
      uint32_t d = sorted[i].prefixLen - sorted[i - 1].prefixLen;
      // A length step of 32 or more would be an undefined shift, so the code restarts at 0
      // instead.
      prefix = d >= 32 ? 0 : (prefix + 1) << d;
    }
    sorted[i].prefix = prefix;
  }
  // The end line has prefix length 0, so decodeValue reaches it only after every real line has
  // failed to match.
  sorted.push_back({0, 0, jbig2HuffEOT, 0});
  lines.swap(sorted);
}

uint32_t JBIG2HuffDecoder::takeBits(int n) {
  uint32_t v = 0;
  // Whole bytes when the buffer is empty, bits otherwise.
  while (n > 0) {
    // Whole bytes are taken only when no bits are buffered, so the bit order stays the same as
    // reading bit by bit.
    if (bufLen == 0 && n >= 8) {
      v = (v << 8) | nextByte();
      n -= 8;
    } else {
      v = (v << 1) | uint32_t(takeBit());
      --n;
    }
  }
  return v;
}

// The table is sorted by prefix length, so the accumulated code only ever grows. Each line
// compares the first prefixLen bits read so far against its own code.
bool JBIG2HuffDecoder::decodeValue(int* value, const JBIG2HuffTable& table) {
  uint32_t code = 0, len = 0;
  for (const JBIG2HuffLine& l : table) {
    if (l.rangeLen == jbig2HuffEOT) return false;
    while (len < l.prefixLen) {
      code = (code << 1) | uint32_t(takeBit());
      ++len;
    }
    if (code != l.prefix) continue;
    int64_t v;
    // An out-of-band match reports false, just like a failed match, so callers cannot tell the two
    // apart from the result alone.
    if (l.rangeLen == jbig2HuffOOB) return false;
    // Lower-range lines subtract a 32-bit offset from their value. Upper lines (rangeLen 32) add
    // one. Lines with rangeLen 0 stand for a single value.
    if (l.rangeLen == jbig2HuffLow)
      v = int64_t(l.value) - int64_t(takeBits(32));
    else if (l.rangeLen == 0)
      v = l.value;
    else
      v = int64_t(l.value) + int64_t(takeBits(l.rangeLen > 32 ? 32 : int(l.rangeLen)));
    // Values past the int range would wrap; they act like a failed read.
    if (v < INT_MIN || v > INT_MAX) return false;
    *value = int(v);
    return true;
  }
  return false;
}

// Flag bit 0 adds an out-of-band line. Bits 1 to 3 and 4 to 6 give the prefix and range field
// widths minus one. For example, flags 0x22 gives prefixBits 2 and rangeBits 3.
bool jbig2ReadCodeTable(const uint8_t* data, size_t len, JBIG2HuffTable* table, size_t* used) {
  *used = 0;
  if (len < 9) return false;
  uint32_t flags = data[0];
  int32_t low = int32_t((uint32_t(data[1]) << 24) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 8) | data[4]);
  int32_t high = int32_t((uint32_t(data[5]) << 24) | (uint32_t(data[6]) << 16) | (uint32_t(data[7]) << 8) | data[8]);
  bool oob = flags & 1;
  int prefixBits = int((flags >> 1) & 7) + 1;
  int rangeBits = int((flags >> 4) & 7) + 1;
  // The header is followed by lines covering [low, high). Each line covers 2^rl values, so the
  // loop stops once the running value reaches high.
  if (low > high) return false;
  JBIG2HuffDecoder bits;
  bits.setData(data + 9, len - 9);
  JBIG2HuffTable lines;
  // Every line takes prefixBits + rangeBits bits: no more lines than the
  // data can describe.
  const int64_t maxLines = int64_t(len - 9) * 8 / (prefixBits + rangeBits);
  int64_t v = low;
  while (v < high) {
    if (int64_t(lines.size()) >= maxLines) return false;
    uint32_t pl = bits.takeBits(prefixBits);
    uint32_t rl = bits.takeBits(rangeBits);
    // The check also keeps the shift on the next line within 32 bits. Range fields can be up to 8
    // bits wide, so values up to 255 could otherwise appear.
    if (rl > 32) return false;
    lines.push_back({int32_t(v), pl, rl, 0});
    v += int64_t(1) << rl;
  }
  // The lower, upper and out-of-band lines' prefix lengths.
  if (int64_t(len - 9) * 8 < int64_t(lines.size()) * (prefixBits + rangeBits) + prefixBits * (oob ? 3 : 2))
    return false;
  // The lower line's value is low - 1, computed in 64 bits so that low = INT_MIN cannot overflow
  // before the cast.
  lines.push_back({int32_t(int64_t(low) - 1), bits.takeBits(prefixBits), jbig2HuffLow, 0});
  lines.push_back({high, bits.takeBits(prefixBits), 32, 0});
  if (oob) lines.push_back({0, bits.takeBits(prefixBits), jbig2HuffOOB, 0});
  jbig2AssignCodes(lines);
  table->swap(lines);
  *used = 9 + bits.position();
  return true;
}

namespace {

struct StdLine {
  int32_t value;
  uint32_t prefixLen, rangeLen;
};
// These are short aliases for the table lists: L marks a lower-range line, O an out-of-band line,
// and U an upper line that reads a 32-bit offset.
const uint32_t L = jbig2HuffLow, O = jbig2HuffOOB, U = 32;

// Lines in the standard's order: ordinary lines, the lower and upper range
// lines, the out-of-band line.
const StdLine b1[] = {{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, U}};
const StdLine b2[] = {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {75, 6, U}, {0, 6, O}};
const StdLine b3[] = {{-256, 8, 8}, {0, 1, 0},   {1, 2, 0},  {2, 3, 0}, {3, 4, 3},
                      {11, 5, 6},   {-257, 8, L}, {75, 7, U}, {0, 6, O}};
const StdLine b4[] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, U}};
const StdLine b5[] = {{-255, 7, 8}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {-256, 7, L}, {76, 6, U}};
const StdLine b6[] = {{-2048, 5, 10}, {-1024, 4, 9}, {-512, 4, 8}, {-256, 4, 7}, {-128, 5, 6},
                      {-64, 5, 5},    {-32, 4, 5},   {0, 2, 7},    {128, 3, 7},  {256, 3, 8},
                      {512, 4, 9},    {1024, 4, 10}, {-2049, 6, L}, {2048, 6, U}};
const StdLine b7[] = {{-1024, 4, 9}, {-512, 3, 8}, {-256, 4, 7}, {-128, 5, 6},  {-64, 5, 5},
                      {-32, 4, 5},   {0, 4, 5},    {32, 5, 5},   {64, 5, 6},    {128, 4, 7},
                      {256, 3, 8},   {512, 3, 9},  {1024, 3, 10}, {-1025, 5, L}, {2048, 5, U}};
const StdLine b8[] = {{-15, 8, 3}, {-7, 9, 1},   {-5, 8, 1},   {-3, 9, 0},   {-2, 7, 0},   {-1, 4, 0},
                      {0, 2, 1},   {2, 5, 0},    {3, 6, 0},    {4, 3, 4},    {20, 6, 1},   {22, 4, 4},
                      {38, 4, 5},  {70, 5, 6},   {134, 5, 7},  {262, 6, 7},  {390, 7, 8},  {646, 6, 10},
                      {-16, 9, L}, {1670, 9, U}, {0, 2, O}};
const StdLine b9[] = {{-31, 8, 4},  {-15, 9, 2},  {-11, 8, 2},   {-7, 9, 1},   {-5, 7, 1},   {-3, 4, 1},
                      {-1, 3, 1},   {1, 3, 1},    {3, 5, 1},    {5, 6, 1},     {7, 3, 5},    {39, 6, 2},   {43, 4, 5},
                      {75, 4, 6},   {139, 5, 7},  {267, 5, 8},   {523, 6, 8},  {779, 7, 9},  {1291, 6, 11},
                      {-32, 9, L},  {3339, 9, U}, {0, 2, O}};
const StdLine b10[] = {{-21, 7, 4},  {-5, 8, 0},    {-4, 7, 0},   {-3, 5, 0},   {-2, 2, 2},   {2, 5, 0},
                       {3, 6, 0},    {4, 7, 0},     {5, 8, 0},    {6, 2, 6},    {70, 5, 5},   {102, 6, 5},
                       {134, 6, 6},  {198, 6, 7},   {326, 6, 8},  {582, 6, 9},  {1094, 6, 10}, {2118, 7, 11},
                       {-22, 8, L},  {4166, 8, U},  {0, 2, O}};
const StdLine b11[] = {{1, 1, 0},  {2, 2, 1},  {4, 4, 0},  {5, 4, 1},  {7, 5, 1},  {9, 5, 2},  {13, 6, 2},
                       {17, 7, 2}, {21, 7, 3}, {29, 7, 4}, {45, 7, 5}, {77, 7, 6}, {141, 7, U}};
const StdLine b12[] = {{1, 1, 0},  {2, 2, 0},  {3, 3, 1},  {5, 5, 0},  {6, 5, 1},  {8, 6, 1},  {10, 7, 0},
                       {11, 7, 1}, {13, 7, 2}, {17, 7, 3}, {25, 7, 4}, {41, 8, 5}, {73, 8, U}};
const StdLine b13[] = {{1, 1, 0},  {2, 3, 0},  {3, 4, 0},  {4, 5, 0},  {5, 4, 1},  {7, 3, 3},  {15, 6, 1},
                       {17, 6, 2}, {21, 6, 3}, {29, 6, 4}, {45, 6, 5}, {77, 7, 6}, {141, 7, U}};
const StdLine b14[] = {{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}};
const StdLine b15[] = {{-24, 7, 4}, {-8, 6, 2}, {-4, 5, 1}, {-2, 4, 0}, {-1, 3, 0},   {0, 1, 0},  {1, 3, 0},
                       {2, 4, 0},   {3, 5, 1},  {5, 6, 2},  {9, 7, 4},  {-25, 7, L}, {25, 7, U}};

// Copies a constant list into table lines with an empty prefix, then lets jbig2AssignCodes sort
// them and give them codes.
template <size_t N>
JBIG2HuffTable build(const StdLine (&lines)[N]) {
  JBIG2HuffTable t;
  for (const StdLine& l : lines) t.push_back({l.value, l.prefixLen, l.rangeLen, 0});
  jbig2AssignCodes(t);
  return t;
}

}  // namespace

const JBIG2HuffTable& jbig2StandardTable(int n) {
  // Built once; C++ guarantees thread-safe initialisation of statics.
  static const JBIG2HuffTable tables[15] = {build(b1),  build(b2),  build(b3),  build(b4),  build(b5),
                                            build(b6),  build(b7),  build(b8),  build(b9),  build(b10),
                                            build(b11), build(b12), build(b13), build(b14), build(b15)};
  // A number outside 1 to 15 falls back to table B.1 rather than indexing outside the array.
  if (n < 1 || n > 15) n = 1;
  return tables[n - 1];
}
