// Small scanning helpers shared by the tokenizer, the hex decoder and the
// line-based map readers.
#pragma once

#include <cstdint>

// 0..15 for a hexadecimal digit, -1 for anything else.
inline int hexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly n hexadecimal digits (1 to 8) into *out; false leaves *out alone.
inline bool parseHexDigits(const char* s, int n, uint32_t* out) {
  if (n <= 0 || n > 8) return false;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int d = hexDigitValue(static_cast<unsigned char>(s[i]));
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

// Splits a line in place at blanks, tabs, CR and LF into at most max tokens.
inline int splitBlankSeparated(char* line, char** tokens, int max) {
  int n = 0;
  char* p = line;
  while (n < max) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (!*p) break;
    tokens[n++] = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    if (*p) *p++ = '\0';
  }
  return n;
}
