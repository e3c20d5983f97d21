/*
 * Splits a character stream, fed one character at a time by a caller-supplied callback, into
 * PostScript-like tokens. lookChar and getChar keep a one-character look-ahead, so a run of
 * regular characters stops at the first character that does not belong without losing it.
 * nextToken skips whitespace and % comments, then reads one token.
 */
#include "engine/core/textmap/PSTokenReader.h"

#include <initializer_list>

namespace {

// 0 regular, 1 whitespace, 2 delimiter.
enum CharClass : unsigned char { regular = 0, space = 1, delimiter = 2 };

struct CharClassTable {
  unsigned char cls[256];
};

// Unlisted bytes stay regular (0), including every byte above 127.
constexpr CharClassTable makeCharClasses() {
  CharClassTable t{};
  for (int c : {0, 9, 10, 12, 13, 32}) t.cls[c] = space;
  for (int c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t.cls[c] = delimiter;
  return t;
}

// Built at compile time, so that readers used during static initialisation
// see it complete.
constexpr CharClassTable charClasses = makeCharClasses();

}  // namespace

PSTokenReader::PSTokenReader(CharReader reader, void* data) : reader_(reader), data_(data), peeked_(-1) {}

int PSTokenReader::lookChar() {
  if (peeked_ < 0) peeked_ = reader_(data_);
  return peeked_;
}

int PSTokenReader::getChar() {
  int c = lookChar();
  peeked_ = -1;
  return c;
}

// Copies at most size - 1 characters and zero-terminates them. A longer token is still consumed in
// full, and length reports only the stored part. Returns false only when input ends before a token
// starts.
bool PSTokenReader::nextToken(char* buf, int size, int* length) {
  int n = 0;
  auto put = [&](int c) {
    if (n < size - 1) buf[n++] = static_cast<char>(c);
  };
  auto finish = [&](bool ok) {
    if (size > 0) buf[n] = '\0';
    *length = n;
    return ok;
  };

  // Whitespace and comments.
  bool comment = false;
  int c;
  for (;;) {
    c = getChar();
    if (c < 0) return finish(false);
    if (comment) {
      if (c == '\n' || c == '\r') comment = false;
    } else if (c == '%') {
      comment = true;
    } else if (charClasses.cls[c] != space) {
      break;
    }
  }

  put(c);
  if (c == '(') {
    bool backslash = false;
    while ((c = getChar()) >= 0) {
      put(c);
      // Only the character right before ")" counts: a doubled backslash
      // still marks the parenthesis.
      if (c == ')' && !backslash) break;
      backslash = c == '\\';
    }
  } else if (c == '<') {
    while ((c = getChar()) >= 0) {
      if (charClasses.cls[c] == space) continue;
      put(c);
      if (c == '>') break;
    }
  } else if (c != '[' && c != ']') {
    // Any other start, delimiters such as / or { included, takes the following regular characters:
    // "/Name" is one token, and the stopping character stays peeked for the next call.
    while ((c = lookChar()) >= 0 && charClasses.cls[c] == regular) {
      getChar();
      put(c);
    }
  }
  return finish(true);
}
