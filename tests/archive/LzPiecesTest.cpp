// The LZ decoder's fast pieces against plain references: the Huffman quick
// table and long-code decode, the 64-bit bit register near the end of its
// input, and match copies in the circular window.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/BitRegister.h"
#include "archive/HuffmanTable.h"
#include "archive/WindowCopy.h"

using namespace arc;

namespace {

// Decodes the 16-bit value v (first bit in bit 15) with the table: the quick
// lookup first, then the long way, as the decoder does.
int decodeWithTable(const HuffmanTable& t, uint32_t v, int& length) {
  if (uint16_t e = t.quick[v >> (16 - HuffmanTable::kQuickBits)]) {
    length = e >> 12;
    return e & 0xFFF;
  }
  return decodeLongCode(t, v, length);
}

std::vector<uint8_t> lengthsOf(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint8_t> out;
  for (auto r : runs) out.insert(out.end(), size_t(r.first), uint8_t(r.second));
  return out;
}

}  // namespace

TEST(HuffmanTable, CanonicalCodesDecodeToTheirSymbols) {
  // Complete and incomplete prefix codes: each used symbol gets the next
  // canonical code (shorter codes first, equal lengths in symbol order) and
  // every 16-bit input starting with it decodes to it.
  const struct {
    const char* name;
    std::vector<uint8_t> lengths;
  } cases[] = {
      {"one symbol", lengthsOf({{5, 0}, {1, 1}, {3, 0}})},
      {"flat 8 bits", lengthsOf({{256, 8}})},
      {"up to the lookup bits", lengthsOf({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {2, 10}})},
      {"beyond the lookup bits", lengthsOf({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9},
                                            {1, 10}, {1, 11}, {1, 12}, {1, 13}, {1, 14}, {2, 15}})},
      {"long codes only", lengthsOf({{2, 0}, {1024 / 64, 11}, {40, 0}, {64, 12}})},
      {"incomplete", lengthsOf({{3, 2}, {4, 0}, {1, 12}, {1, 15}})},
      {"gaps", lengthsOf({{20, 0}, {1, 3}, {7, 0}, {3, 3}, {100, 0}, {2, 4}, {4, 5}})},
  };
  for (const auto& c : cases) {
    int count = int(c.lengths.size());
    HuffmanTable t;
    buildHuffmanTable(c.lengths.data(), count, t);
    uint32_t code = 0;
    int prevLen = 0;
    for (int len = 1; len <= 15; ++len)
      for (int sym = 0; sym < count; ++sym) {
        if (c.lengths[size_t(sym)] != len) continue;
        code <<= (len - prevLen);
        prevLen = len;
        for (uint32_t tail : {0u, 1u, 0x5555u, 0xFFFFu}) {
          uint32_t v = (code << (16 - len) | (tail & ((1u << (16 - len)) - 1))) & 0xFFFF;
          int gotLen = 0;
          EXPECT_EQ(decodeWithTable(t, v, gotLen), sym) << c.name << " symbol " << sym;
          EXPECT_EQ(gotLen, len) << c.name << " symbol " << sym;
        }
        ++code;
      }
  }
}

TEST(HuffmanTable, QuickTableAgreesWithTheLimitSearchOnAnyLengths) {
  // Over-full and incomplete codes from random lengths: the quick entries
  // give what the search over the limits gives for the same bits.
  std::mt19937 rng(14);
  for (int trial = 0; trial < 3000; ++trial) {
    int count = 1 + int(rng() % 404);
    std::vector<uint8_t> lengths(static_cast<size_t>(count));
    int mode = trial % 3;
    for (auto& l : lengths)
      l = uint8_t(mode == 0 ? rng() % 16 : mode == 1 ? (rng() % 3 ? 0 : 1 + rng() % 15) : (rng() % 2 ? 0 : 8 + rng() % 8));
    HuffmanTable t;
    buildHuffmanTable(lengths.data(), count, t);
    for (uint32_t v = 0; v < 0x10000; v += 61) {
      uint32_t w = v & 0xFFFE;
      int l = 1;
      while (l < 15 && w >= t.limit[l]) ++l;
      uint32_t idx = t.start[l] + ((w - t.limit[l - 1]) >> (16 - l));
      int want = idx < uint32_t(count) ? t.symbols[idx] : t.symbols[0];
      int gotLen = 0;
      ASSERT_EQ(decodeWithTable(t, v, gotLen), want) << "trial " << trial << " v " << v;
      ASSERT_EQ(gotLen, l) << "trial " << trial << " v " << v;
    }
  }
}

TEST(BitRegister, ReadsLikeABitByBitReaderUpToTheEndOfItsInput) {
  // 40 valid bytes then the 16 zero bytes of slack the register may load.
  std::mt19937 rng(3);
  std::vector<uint8_t> buf(40 + 16, 0);
  for (size_t i = 0; i < 40; ++i) buf[i] = uint8_t(rng());
  auto bitAt = [&](int64_t pos) { return (buf[size_t(pos >> 3)] >> (7 - (pos & 7))) & 1; };
  const struct {
    int startByte, startBit;
    std::vector<int> widths;
  } cases[] = {
      {0, 0, {1, 15, 16, 5, 3, 8, 13}},
      {0, 7, {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}},
      {13, 3, {2, 9, 11, 14, 4, 7, 1, 1, 1, 12, 16, 10, 3, 6}},
      {30, 5, {10, 12, 14, 16, 8, 7, 6, 5}},  // runs to the last valid bit and past it into the slack
  };
  for (const auto& c : cases) {
    BitRegister br(buf.data(), c.startByte, c.startBit);
    int64_t pos = int64_t(c.startByte) * 8 + c.startBit;
    EXPECT_EQ(br.bitPosition(), pos);
    for (int w : c.widths) {
      br.refill();
      ASSERT_LE(br.loadedUpTo() + 8, buf.data() + buf.size());
      EXPECT_LE(br.loadedUpTo() - buf.data(), (pos >> 3) + 8);
      uint32_t want = 0;
      for (int k = 0; k < w; ++k) want = want << 1 | uint32_t(pos + k < 40 * 8 ? bitAt(pos + k) : 0);
      EXPECT_EQ(br.peek(w), want) << "from " << c.startByte << "." << c.startBit << " at bit " << pos;
      EXPECT_EQ(br.peek16() >> (16 - w), want);
      br.consume(w);
      pos += w;
      EXPECT_EQ(br.bitPosition(), pos);
    }
  }
}

TEST(WindowCopy, MatchesGiveTheBytesOfAByteByByteCopy) {
  const uint32_t size = 256;
  const struct {
    uint32_t pos, length, distance;
  } cases[] = {
      {100, 2, 1},   {100, 260, 1}, {100, 40, 2},  {100, 40, 3},   {100, 41, 5},  {100, 43, 6},
      {100, 45, 7},  {100, 9, 8},   {100, 40, 9},  {100, 7, 20},   {100, 30, 20}, {60, 100, 50},
      {10, 20, 30},  // source wraps
      {240, 20, 3},  // destination wraps
      {200, 48, 9},  // ends exactly 8 bytes before the window end
      {200, 49, 9},  // one byte later: no room for whole pieces
      {50, 10, 256}, {50, 10, 0},  // distance of the whole window: copies onto itself
      {50, 10, 256 + 3},  // longer than the window: the distance modulo its size
  };
  std::mt19937 rng(8);
  for (const auto& c : cases) {
    std::vector<uint8_t> win(size);
    for (auto& b : win) b = uint8_t(rng());
    std::vector<uint8_t> want = win;
    for (uint32_t i = 0; i < c.length; ++i)
      want[(c.pos + i) % size] = want[(c.pos - c.distance + i + 4 * size) % size];
    uint32_t end = copyMatch(win.data(), size, c.pos, c.length, c.distance);
    EXPECT_EQ(end, c.pos + c.length);
    EXPECT_TRUE(win == want) << "pos " << c.pos << " length " << c.length << " distance " << c.distance;
  }
}
