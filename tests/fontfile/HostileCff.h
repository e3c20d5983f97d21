// CFF fonts whose glyphs expand, through their subroutines, beyond what a
// Type 1 charstring or a print job holds: trees of subroutine calls, a
// glyph of an exact converted length, fonts past the conversion's budget.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/fontfile/CffBuilder.h"

namespace fontfile_test {

// A charstring number from -107 to 107 (one byte).
inline std::string csNum(int v) { return std::string(1, char(v + 139)); }
// Calls local subroutine i (bias 107: fewer than 1240 subroutines).
inline std::string csCallLocal(int i) { return csNum(i - 107) + char(10); }
inline const std::string kCsReturn(1, char(11));
inline const std::string kCsEndchar(1, char(14));
// 0 0 rmoveto: the glyph's width is defaultWidthX.
inline const std::string kCsStart = csNum(0) + csNum(0) + char(21);
// A closed 100-unit square, drawn from the current point (12 bytes once
// converted).
inline const std::string kCsSquare = csNum(100) + csNum(0) + char(5) + csNum(0) + csNum(100) + char(5) +
                                      csNum(-100) + csNum(0) + char(5) + csNum(0) + csNum(-100) + char(5);

// Glyph names by standard SID: A is 34, B 35 and so on.
inline std::string cffCharsetFormat0(int glyphs, bool cid) {
  std::string s(1, char(0));
  for (int g = 1; g < glyphs; ++g) {
    const int v = cid ? g : 33 + g;
    s += char(v >> 8);
    s += char(v & 0xff);
  }
  return s;
}

// A font whose glyphs 1 to n (A, B, ...; CIDs 1 to n when cid) each start
// a path and then run the given body, glyph n + 1 draws one square and
// glyph 0 is an empty .notdef. Its local subroutines are the caller's.
inline CffBuilder bodyFont(const std::vector<std::string>& bodies, const std::vector<std::string>& subrs, bool cid) {
  CffBuilder b;
  b.charStrings = {kCsEndchar};
  for (const std::string& body : bodies) b.charStrings.push_back(kCsStart + body + kCsEndchar);
  b.charStrings.push_back(kCsStart + kCsSquare + kCsEndchar);
  b.charset = cffCharsetFormat0(int(b.charStrings.size()), cid);
  b.privateDict = cffInt(0) + cffOp(20);  // defaultWidthX 0
  b.localSubrs = subrs;
  if (cid) {
    b.topOps = cffInt(0) + cffInt(1) + cffInt(0) + cffOp(3072 + 30);  // ROS
    b.fontDicts = {""};
  }
  return b;
}

// Subroutine i (i + 1 < depth) calls subroutine i + 1 fanOut times;
// subroutine depth - 1 runs leaf.
inline std::vector<std::string> fanOutSubrs(int fanOut, int depth, const std::string& leaf) {
  std::vector<std::string> subrs;
  for (int i = 0; i + 1 < depth; ++i) {
    std::string s;
    for (int k = 0; k < fanOut; ++k) s += csCallLocal(i + 1);
    subrs.push_back(s + kCsReturn);
  }
  subrs.push_back(leaf + kCsReturn);
  return subrs;
}
inline std::string fanOutCalls(int fanOut) {
  std::string s;
  for (int k = 0; k < fanOut; ++k) s += csCallLocal(0);
  return s;
}

// One glyph (A) that calls subroutines depth deep, each fanOut times:
// leaf runs fanOut^depth times. And a square (B).
inline CffBuilder fanOutFont(int fanOut, int depth, const std::string& leaf, bool cid = false) {
  return bodyFont({fanOutCalls(fanOut)}, fanOutSubrs(fanOut, depth, leaf), cid);
}

// Path of exactly n converted bytes (n >= 2) that fills a 100-unit square:
// lines of 3 bytes each round the square, 100 at a time from subroutine 0,
// ended by one of "1 hlineto" (2 bytes) or "108 1 rlineto" (4).
// Subroutines: bytesSubrs().
inline std::string squareLine(int i) {
  static const int d[4][2] = {{100, 0}, {0, 100}, {-100, 0}, {0, -100}};
  return csNum(d[i % 4][0]) + csNum(d[i % 4][1]) + char(5);
}
inline std::string exactPathBytes(int n) {
  int units = n / 3, rest = n % 3;
  std::string tail;
  if (rest == 1) units -= 1, tail = std::string{char(28), 0, 108} + csNum(1) + char(5);
  if (rest == 2) tail = csNum(1) + char(6);
  std::string s;
  for (; units >= 100; units -= 100) s += csCallLocal(0);
  for (int i = 0; i < units; ++i) s += squareLine(i);
  return s + tail;
}
inline std::vector<std::string> bytesSubrs() {
  std::string s;
  for (int i = 0; i < 100; ++i) s += squareLine(i);
  return {s + kCsReturn};
}
// A glyph (A) that converts to exactly total bytes (four leading bytes,
// 0 0 hsbw, 0 0 rmoveto, the path, closepath and endchar: 12 besides the
// path), and a square (B).
inline CffBuilder exactLengthFont(int total, bool cid = false) {
  return bodyFont({exactPathBytes(total - 12)}, bytesSubrs(), cid);
}

// count glyphs that each convert to about 60 kB (within a glyph's limit):
// 40 of them pass the whole font's budget of converted bytes.
inline CffBuilder manyLargeGlyphsFont(int count, bool cid = false) {
  return bodyFont(std::vector<std::string>(count, exactPathBytes(60000)), bytesSubrs(), cid);
}

// count glyphs that each read more tokens than a glyph may (calls that
// write nothing): 50 of them pass the whole font's budget of tokens.
inline CffBuilder manyBusyGlyphsFont(int count, bool cid = false) {
  return bodyFont(std::vector<std::string>(count, fanOutCalls(8)), fanOutSubrs(8, 10, ""), cid);
}

// The CFF data as the "CFF " table of an OpenType font (with the least
// head, hhea, maxp and hmtx tables a parser needs).
inline std::string openTypeOf(const std::vector<char>& cff, int glyphs) {
  const std::vector<std::pair<std::string, std::string>> tables = {
      {"CFF ", std::string(cff.begin(), cff.end())},
      {"head", std::string(54, char(0))},
      {"hhea", std::string(36, char(0))},
      {"maxp", std::string{0, 0, 80, 0, char(glyphs >> 8), char(glyphs & 0xff)}},
      {"hmtx", std::string(4, char(0))},
  };
  auto u16 = [](int v) { return std::string{char(v >> 8), char(v & 0xff)}; };
  auto u32 = [&](size_t v) { return u16(int(v >> 16)) + u16(int(v & 0xffff)); };
  std::string dir = "OTTO" + u16(int(tables.size())) + u16(64) + u16(2) + u16(16), data;
  size_t offset = 12 + 16 * tables.size();
  for (const auto& t : tables) {
    dir += t.first + u32(0) + u32(offset + data.size()) + u32(t.second.size());
    data += t.second;
    while (data.size() % 4) data += char(0);
  }
  return dir + data;
}

}  // namespace fontfile_test
