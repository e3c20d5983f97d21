// Flate data for tests: megabytes of decoded bytes in a few kilobytes of
// document (decoding bombs, padded programs), written without a
// compression library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace testsupport {

// head, total bytes of piece repeated, then tail, as a zlib stream of
// fixed-code deflate (the piece at most 32768 bytes; about 160 decoded
// bytes a stored byte).
inline std::string repeatingFlate(const std::string& head, const std::string& piece, size_t total,
                                  const std::string& tail = "") {
  std::string out = "\x78\x01";
  uint32_t acc = 0;
  int used = 0;
  auto bits = [&](uint32_t v, int n) {  // least significant bit first
    for (int i = 0; i < n; ++i) {
      acc |= ((v >> i) & 1) << used;
      if (++used == 8) out += (char)acc, acc = 0, used = 0;
    }
  };
  auto code = [&](uint32_t v, int n) {  // Huffman codes: most significant bit first
    for (int i = n - 1; i >= 0; --i) bits((v >> i) & 1, 1);
  };
  auto literal = [&](unsigned char c) { c < 144 ? code(0x30 + c, 8) : code(0x190 + (c - 144), 9); };
  bits(1, 1);  // the last block
  bits(1, 2);  // fixed codes
  for (unsigned char c : head) literal(c);
  for (size_t i = 0; i < piece.size() && i < total; ++i) literal((unsigned char)piece[i]);
  static const int base[30] = {1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  int sym = 29;
  while (base[sym] > (int)piece.size()) --sym;
  const int extra = sym < 4 ? 0 : sym / 2 - 1;
  size_t done = std::min(piece.size(), total);
  for (; total - done >= 258; done += 258) {
    code(0xC5, 8);  // length 258 (symbol 285)
    code((uint32_t)sym, 5);
    bits((uint32_t)(piece.size() - base[sym]), extra);
  }
  for (; done < total; ++done) literal((unsigned char)piece[done % piece.size()]);
  for (unsigned char c : tail) literal(c);
  code(0, 7);  // end of block
  if (used) out += (char)acc;
  uint32_t a = 1, b = 0;
  auto sum = [&](unsigned char c) { a = (a + c) % 65521, b = (b + a) % 65521; };
  for (unsigned char c : head) sum(c);
  for (size_t i = 0; i < total; ++i) sum((unsigned char)piece[i % piece.size()]);
  for (unsigned char c : tail) sum(c);
  const uint32_t adler = (b << 16) | a;
  for (int k = 3; k >= 0; --k) out += (char)((adler >> (8 * k)) & 0xff);
  return out;
}

}  // namespace testsupport
