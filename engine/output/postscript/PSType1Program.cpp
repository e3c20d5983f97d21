// The end of a Type 1 program's encrypted part, as the interpreter reads it.
#include "engine/output/postscript/PSType1Program.h"

#include <cstring>
#include <set>
#include <vector>

#include "engine/graphics/fontfile/FoFiPSText.h"

namespace {

constexpr uint16_t kEexecKey = 55665;

bool t1White(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool t1Delimiter(unsigned char c) { return c && std::strchr("()<>[]{}/%", c); }
// Bytes that begin binary tokens where the interpreter reads tokens (level
// 2 and later); a level-1 interpreter reads them as letters.
bool t1BinaryToken(unsigned char c) { return c >= 128 && c <= 159; }
bool t1HexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A decimal integer token, within what a count of bytes can be.
bool t1Integer(const std::string& s, int64_t* value) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i >= s.size() || s.size() - i > 12) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = s[0] == '-' ? -v : v;
  return true;
}

// The index after the string literal, hexadecimal or base-85 string that
// starts at i ('(' or '<' not followed by '<'), or npos when the
// interpreter would stop on it (no end, a bad character).
size_t t1SkipString(const std::string& t, size_t i) {
  const size_t n = t.size();
  if (t[i] == '(') {
    int nesting = 1;
    for (++i; i < n && nesting > 0;) {
      const char s = t[i++];
      if (s == '\\') {
        if (i < n && t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') ++i;
        ++i;
      } else if (s == '(') {
        ++nesting;
      } else if (s == ')') {
        --nesting;
      }
    }
    return nesting > 0 ? std::string::npos : i;
  }
  if (i + 1 < n && t[i + 1] == '~') {
    for (i += 2;; ++i) {
      if (i + 1 >= n) return std::string::npos;
      if (t[i] == '~' && t[i + 1] == '>') return i + 2;
      const unsigned char a = (unsigned char)t[i];
      if (!(a >= '!' && a <= 'u') && a != 'z' && !t1White(a)) return std::string::npos;
    }
  }
  for (++i; i < n && t[i] != '>'; ++i)
    if (!t1HexDigit((unsigned char)t[i]) && !t1White((unsigned char)t[i])) return std::string::npos;
  return i >= n ? std::string::npos : i + 1;
}

}  // namespace

bool type1ClearTextReadable(const std::string& clear) {
  const size_t n = clear.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = (unsigned char)clear[i];
    if (t1White(c) || c == '[' || c == ']' || c == '{' || c == '}' || c == ')' || c == '>') {
      ++i;
    } else if (c == '%') {
      while (i < n && clear[i] != '\r' && clear[i] != '\n' && clear[i] != '\f') ++i;
    } else if (c == '(' || (c == '<' && !(i + 1 < n && clear[i + 1] == '<'))) {
      i = t1SkipString(clear, i);
      if (i == std::string::npos) return false;
    } else if (c == '<') {
      i += 2;
    } else {
      // A name or a number, "/" or "//" before a literal one.
      if (c == '/') ++i;
      if (i < n && clear[i] == '/') ++i;
      const size_t start = i;
      while (i < n && !t1White((unsigned char)clear[i]) && !t1Delimiter((unsigned char)clear[i])) ++i;
      if (!psTokenReadable(clear.data() + start, i - start)) return false;
    }
  }
  return true;
}

std::string type1Decrypt(const std::string& encrypted) {
  std::string plain;
  plain.reserve(encrypted.size());
  uint16_t r = kEexecKey;
  for (unsigned char c : encrypted) {
    plain += (char)(c ^ (r >> 8));
    r = (uint16_t)((c + r) * 52845u + 22719u);
  }
  return plain;
}

std::string type1Encrypt(const std::string& plain) {
  std::string encrypted;
  encrypted.reserve(plain.size());
  uint16_t r = kEexecKey;
  for (unsigned char p : plain) {
    const unsigned char c = (unsigned char)(p ^ (r >> 8));
    encrypted += (char)c;
    r = (uint16_t)((c + r) * 52845u + 22719u);
  }
  return encrypted;
}

int64_t type1EncryptedPartEnd(const std::string& encrypted) {
  const std::string t = type1Decrypt(encrypted);
  const size_t n = t.size();
  // The names the end relies on: a program that defines one of them may
  // make "currentfile closefile" do something else.
  static const char* const kKept[] = {"closefile", "currentfile", "readstring", "string", "exch", "pop"};
  static const std::vector<std::string> kReader = {"string", "currentfile", "exch", "readstring", "pop"};
  int depth = 0;
  // Names defined as the standard procedure that reads a count of binary
  // bytes ("/RD { string currentfile exch readstring pop } ... def").
  std::set<std::string> readers;
  // The literal name just read, whose value may be the procedure that
  // follows it; the procedure being read for it and its tokens.
  std::string literal;
  bool literalPending = false;
  std::string defining;
  int definingDepth = -1;
  bool definingPlain = true;
  std::vector<std::string> body;
  // The token before: an executable name at the top level, or an integer.
  std::string previousName;
  bool previousInteger = false;
  int64_t count = 0;

  // Every token but a procedure's opening ends the pending literal: a
  // reader's name given another value is a reader no more.
  auto endLiteral = [&]() {
    if (literalPending) readers.erase(literal);
    literalPending = false;
  };
  auto other = [&]() {
    endLiteral();
    previousName.clear();
    previousInteger = false;
  };

  size_t i = 4;  // the four random bytes the decryption discards
  while (i < n) {
    const unsigned char c = (unsigned char)t[i];
    if (t1White(c)) {
      ++i;
      continue;
    }
    if (t1BinaryToken(c)) return -1;
    switch (c) {
      case '%':
        while (i < n && t[i] != '\r' && t[i] != '\n' && t[i] != '\f') ++i;
        continue;
      case '(':
        i = t1SkipString(t, i);
        if (i == std::string::npos) return -1;
        other();
        continue;
      case ')':
      case '>':
        if (c == '>' && i + 1 < n && t[i + 1] == '>') {
          i += 2;
          other();
          continue;
        }
        return -1;
      case '<':
        if (i + 1 < n && t[i + 1] == '<') {
          i += 2;
        } else {
          i = t1SkipString(t, i);
          if (i == std::string::npos) return -1;
        }
        other();
        continue;
      case '[':
      case ']':
        ++i;
        other();
        continue;
      case '{':
        if (definingDepth >= 0) {
          definingPlain = false;
        } else if (literalPending) {
          defining = literal;
          definingDepth = depth;
          definingPlain = true;
          body.clear();
        }
        literalPending = false;
        ++depth;
        ++i;
        other();
        continue;
      case '}':
        if (--depth < 0) return -1;
        if (definingDepth == depth) {
          if (definingPlain && body == kReader) readers.insert(defining);
          else readers.erase(defining);
          definingDepth = -1;
        }
        ++i;
        other();
        continue;
      default:
        break;
    }
    // A name or a number: regular characters up to white space or a
    // delimiter.
    const bool isLiteral = c == '/';
    bool immediate = false;  // "//name": a value looked up, never a definition or the end
    if (isLiteral) {
      ++i;
      if (i < n && t[i] == '/') ++i, immediate = true;
    }
    const size_t start = i;
    while (i < n && !t1White((unsigned char)t[i]) && !t1Delimiter((unsigned char)t[i])) {
      if (t1BinaryToken((unsigned char)t[i])) return -1;
      ++i;
    }
    const std::string word = t.substr(start, i - start);
    // A name or number the interpreter cannot take stops the program.
    if (!psTokenReadable(word.data(), word.size())) return -1;
    if (isLiteral) {
      for (const char* kept : kKept)
        if (!immediate && word == kept) return -1;
      endLiteral();
      literal = word;
      literalPending = !immediate;
      previousName.clear();
      previousInteger = false;
      continue;
    }
    endLiteral();
    if (definingDepth >= 0 && depth == definingDepth + 1) body.push_back(word);
    int64_t value = 0;
    if (t1Integer(word, &value)) {
      previousName.clear();
      previousInteger = true;
      count = value;
      continue;
    }
    if (depth == 0) {
      if (word == "closefile" && previousName == "currentfile") return (int64_t)i;
      // "count RD " and that many bytes of binary data, which the
      // procedure reads past the interpreter's token reader.
      if (previousInteger && readers.count(word)) {
        if (i >= n || (t[i] != ' ' && t[i] != '\t') || count < 0 || (uint64_t)count > n - i - 1) return -1;
        i += 1 + (size_t)count;
        previousName.clear();
        previousInteger = false;
        continue;
      }
    }
    previousName = depth == 0 ? word : std::string();
    previousInteger = false;
  }
  return -1;
}
