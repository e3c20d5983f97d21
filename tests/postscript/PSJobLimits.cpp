#include "tests/postscript/PSJobLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pstest {

namespace {

// A word that reads as a decimal number must be one an interpreter takes:
// an integer within 32 bits, a real within single precision's range.
bool numberReadable(const std::string& w) {
  size_t i = w[0] == '-' || w[0] == '+' ? 1 : 0;
  const size_t digitsFrom = i;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
  if (i == w.size() && i > digitsFrom) {
    const double v = std::strtod(w.c_str(), nullptr);
    return v <= 2147483647.0 && v >= -2147483648.0;
  }
  char* end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  const bool real = end == w.c_str() + w.size() && w.find_first_of("0123456789") != std::string::npos &&
                    w.find_first_of("xXnNiIpP") == std::string::npos;
  return !real || std::fabs(v) <= 1e38;
}

}  // namespace

std::vector<std::string> checkJobLimits(const std::string& ps) {
  std::vector<std::string> problems;
  auto lineAt = [&](size_t at) { return (int)std::count(ps.begin(), ps.begin() + (long)at, '\n') + 1; };
  auto lineEnd = [&](size_t at) {
    const size_t e = ps.find_first_of("\r\n", at);
    return e == std::string::npos ? ps.size() : e;
  };
  auto regular = [](char c) {
    return !std::strchr(" \t\r\n\f()<>[]{}/%", c) && c != 0;
  };
  // Data the interpreter reads as data: from the line after an image
  // operator's to "%-EOD-", from "eexec" to "cleartomark".
  auto skipTo = [&](size_t at, const char* marker) {
    const size_t m = ps.find(marker, at);
    return m == std::string::npos ? ps.size() : m;
  };
  size_t i = 0;
  while (i < ps.size()) {
    const char c = ps[i];
    if (c == '%') {
      const size_t e = lineEnd(i);
      const bool lineStart = i == 0 || ps[i - 1] == '\n' || ps[i - 1] == '\r';
      if (lineStart && (ps.compare(i, 2, "%%") == 0 || ps.compare(i, 4, "%ALD") == 0 || i == 0) && e - i > 255)
        problems.push_back("line " + std::to_string(lineAt(i)) + ": a comment line of " + std::to_string(e - i) +
                           " characters: " + ps.substr(i, 40));
      i = e;
    } else if (c == '(') {
      int depth = 0;
      for (; i < ps.size(); ++i) {
        if (ps[i] == '\\') ++i;
        else if (ps[i] == '(') ++depth;
        else if (ps[i] == ')' && --depth == 0) break;
      }
      ++i;
    } else if (ps.compare(i, 2, "<<") == 0 || ps.compare(i, 2, ">>") == 0) {
      i += 2;
    } else if (c == '<' && i + 1 < ps.size() && ps[i + 1] == '~') {
      i = skipTo(i, "~>") + 2;
    } else if (c == '<') {
      i = skipTo(i, ">") + 1;
    } else if (c == '/') {
      size_t e = i + 1;
      if (e < ps.size() && ps[e] == '/') ++e;
      const size_t from = e;
      while (e < ps.size() && regular(ps[e])) ++e;
      if (e - from > 127)
        problems.push_back("line " + std::to_string(lineAt(i)) + ": a name of " + std::to_string(e - from) +
                           " characters: " + ps.substr(i, 40));
      i = e;
    } else if (regular(c)) {
      size_t e = i;
      while (e < ps.size() && regular(ps[e])) ++e;
      const std::string word = ps.substr(i, e - i);
      if (!numberReadable(word))
        problems.push_back("line " + std::to_string(lineAt(i)) + ": a number no interpreter reads: " +
                           word.substr(0, 40));
      i = e;
      if (word == "_im" || word == "_imm" || word == "_ims") {
        i = skipTo(i, "\n%-EOD-");
      } else if (word == "eexec") {
        i = skipTo(i, "cleartomark");
      } else if (word == "_im1" || word == "_im1s" || word == "pdfImM1" || word == "StartData") {
        // Level 1 image data and a CID font's binary part: lines of
        // hexadecimal digits.
        i = lineEnd(i);
        while (i < ps.size()) {
          const size_t next = i + 1, end = lineEnd(next);
          if (next >= end || ps.find_first_not_of("0123456789abcdefABCDEF", next) < end) break;
          i = end;
        }
      }
    } else {
      ++i;
    }
  }
  return problems;
}

}  // namespace pstest
