// Type 1 charstrings for tests, written from a listing.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fontfile_test {

// A charstring from its listing, as t1disasm writes one ("0 500 hsbw 10 20
// rlineto endchar"), without encryption.
inline std::string cs(const std::string& listing) {
  // Each operator name maps to its Type 1 byte code; the two-byte operators begin with the escape
  // byte 12.
  static const std::map<std::string, std::vector<int>> kOps = {
      {"hstem", {1}},      {"vstem", {3}},      {"vmoveto", {4}},    {"rlineto", {5}},
      {"hlineto", {6}},    {"vlineto", {7}},    {"rrcurveto", {8}},  {"closepath", {9}},
      {"callsubr", {10}},  {"return", {11}},    {"hsbw", {13}},      {"endchar", {14}},
      {"rmoveto", {21}},   {"hmoveto", {22}},   {"vhcurveto", {30}}, {"hvcurveto", {31}},
      {"dotsection", {12, 0}}, {"vstem3", {12, 1}}, {"hstem3", {12, 2}}, {"seac", {12, 6}},
      {"sbw", {12, 7}},    {"div", {12, 12}},   {"callothersubr", {12, 16}}, {"pop", {12, 17}},
      {"setcurrentpoint", {12, 33}}};
  std::string out;
  std::istringstream in(listing);
  for (std::string w; in >> w;) {
    auto op = kOps.find(w);
    if (op != kOps.end()) {
      for (int b : op->second) out += (char)b;
      continue;
    }
    // Any word that is not an operator is read as an integer, so std::stol throws on any other
    // text.
    const long y = std::stol(w);
    // Small numbers take one byte, the value plus 139: 0 becomes 139.
    if (y >= -107 && y <= 107) {
      out += (char)(y + 139);
    } else if (y >= 108 && y <= 1131) {
      out += (char)(247 + (y - 108) / 256);
      out += (char)((y - 108) % 256);
    } else if (y >= -1131 && y <= -108) {
      out += (char)(251 + (-y - 108) / 256);
      out += (char)((-y - 108) % 256);
    } else {
      // Otherwise 255 and the value's four bytes, high byte first, in two's complement.
      out += (char)255;
      for (int s = 24; s >= 0; s -= 8) out += (char)((uint32_t)y >> s);
    }
  }
  return out;
}

}  // namespace fontfile_test
