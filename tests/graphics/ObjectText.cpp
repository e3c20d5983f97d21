/*
 * Parses a textual form of PDF objects into PdfObjects for tests, using a recursive-descent Reader
 * over names, literal and hex strings, arrays, dictionaries, numbers, references, booleans and
 * null. A dictionary followed by stream or rawstream becomes a stream over an OwnedMemStream that
 * holds the body bytes. ObjectTextXref stores objects defined from text and serves them to fetch
 * by number, counting every fetch. parseObjectText and parseContentStream wrap parseObjectBytes,
 * which leaves a null object on failure.
 */
#include "tests/graphics/ObjectText.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"

namespace {

// Holds the stream bytes in a base class so they exist before MemStream is built.
struct ByteHolder {
  std::string bytes;
};

// A memory stream that owns its bytes.
class OwnedMemStream : private ByteHolder, public MemStream {
public:
  // Bases are built in declaration order, so ByteHolder's string is filled before MemStream takes
  // a pointer into it; swapping the two bases would hand MemStream a pointer into an empty string.
  OwnedMemStream(std::string data, PdfObject* dict)
      : ByteHolder{std::move(data)},
        MemStream(reinterpret_cast<const uint8_t*>(bytes.data()), 0, (int64_t)bytes.size(), dict) {}
};

// Cursor over the text: p advances as tokens are consumed and end bounds every read.
class Reader {
public:
  Reader(const char* p, size_t n, XrefTable* xref) : p(p), end(p + n), xref(xref) {}

  // Nesting past 64 fails so deep arrays or dictionaries cannot exhaust the stack; dispatch is on
  // the first character after whitespace and comments.
  bool value(PdfObject* out, int depth) {
    if (depth > 64) return false;
    skipSpace();
    if (p >= end) return false;
    char c = *p;
    if (c == '/') {
      ++p;
      std::string name;
      while (p < end && !isDelim(*p)) name += *p++;
      // Names end at any delimiter and keep their characters as written.
      out->makeName(name.c_str());
      return true;
    }
    if (c == '(') return literalString(out);
    // "<<" is checked before "<" so a dictionary is not read as a hex string.
    if (c == '<' && p + 1 < end && p[1] == '<') return dictOrStream(out, depth);
    if (c == '<') {
      std::string bytes;
      if (!hexBytes(bytes)) return false;
      out->makeString(new GString(bytes.data(), (int)bytes.size()));
      return true;
    }
    if (c == '[') {
      ++p;
      out->makeArray(xref);
      for (;;) {
        skipSpace();
        if (p >= end) {
          // On a missing "]" or a bad item the partial array is released before failing.
          out->release();
          return false;
        }
        if (*p == ']') {
          ++p;
          return true;
        }
        PdfObject item;
        if (!value(&item, depth + 1)) {
          out->release();
          return false;
        }
        out->arrayAppend(&item);
      }
    }
    if (isdigitc(c) || c == '-' || c == '+' || c == '.') return number(out);
    std::string word;
    while (p < end && !isDelim(*p)) word += *p++;
    // Any other bare word fails.
    if (word == "true") out->makeBool(true);
    else if (word == "false") out->makeBool(false);
    else if (word == "null") out->makeNull();
    else return false;
    return true;
  }

  bool atEnd() {
    skipSpace();
    return p >= end;
  }

private:
  static bool isdigitc(char c) { return c >= '0' && c <= '9'; }
  static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }
  static bool isDelim(char c) { return isSpace(c) || strchr("()<>[]{}/%", c) != nullptr; }

  void skipSpace() {
    while (p < end && (isSpace(*p) || *p == '%')) {
      if (*p == '%') {
        while (p < end && *p != '\n' && *p != '\r') ++p;
      } else {
        ++p;
      }
    }
  }

  bool number(PdfObject* out) {
    std::string tok;
    while (p < end && !isDelim(*p)) tok += *p++;
    // A dot makes a real; values outside int32 also become reals instead of being truncated.
    if (tok.find('.') != std::string::npos) {
      out->makeReal(strtod(tok.c_str(), nullptr));
      return true;
    }
    long long v = strtoll(tok.c_str(), nullptr, 10);
    if (v > 2147483647LL || v < -2147483647LL - 1) {
      out->makeReal((double)v);
      return true;
    }
    // "N G R" is a reference.
    const char* save = p;
    // Looks ahead for a generation and R, as in "12 0 R"; without both, the cursor goes back to
    // save so the following digits stay for the caller.
    skipSpace();
    std::string gen;
    while (p < end && isdigitc(*p)) gen += *p++;
    skipSpace();
    if (!gen.empty() && p < end && *p == 'R' && (p + 1 >= end || isDelim(p[1]))) {
      ++p;
      out->makeRef((int32_t)v, atoi(gen.c_str()));
      return true;
    }
    p = save;
    out->makeInt((int32_t)v);
    return true;
  }

  bool literalString(PdfObject* out) {
    ++p;
    std::string s;
    int nest = 1;
    while (p < end) {
      char c = *p++;
      // A backslash copies the next character as is, with no escape translation; unescaped
      // parentheses nest, so "(a(b)c)" gives a(b)c.
      if (c == '\\' && p < end) {
        s += *p++;
        continue;
      }
      if (c == '(') ++nest;
      if (c == ')' && --nest == 0) {
        out->makeString(new GString(s.data(), (int)s.size()));
        return true;
      }
      s += c;
    }
    return false;
  }

  bool hexBytes(std::string& bytes) {
    ++p;
    int hi = -1;
    // Non-hex characters, spaces included, are skipped; an odd last digit is padded with zero, so
    // "<A>" gives the one byte 0xA0.
    while (p < end && *p != '>') {
      char c = *p++;
      int v;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      else continue;
      if (hi < 0) {
        hi = v;
      } else {
        bytes += (char)(hi * 16 + v);
        hi = -1;
      }
    }
    // A missing ">" fails.
    if (p >= end) return false;
    ++p;
    if (hi >= 0) bytes += (char)(hi * 16);
    return true;
  }

  bool dictOrStream(PdfObject* out, int depth) {
    p += 2;
    out->makeDict(xref);
    for (;;) {
      skipSpace();
      if (p + 1 < end && p[0] == '>' && p[1] == '>') {
        p += 2;
        break;
      }
      // Keys must be names.
      if (p >= end || *p != '/') {
        out->release();
        return false;
      }
      ++p;
      std::string key;
      while (p < end && !isDelim(*p)) key += *p++;
      PdfObject v;
      if (!value(&v, depth + 1)) {
        out->release();
        return false;
      }
      out->dictAppend(key.c_str(), &v);
    }
    const char* save = p;
    skipSpace();
    std::string word;
    while (p < end && !isDelim(*p)) word += *p++;
    // stream takes a hex body and rawstream a literal string body; any other word is left unread
    // by rewinding to save.
    if (word == "stream" || word == "rawstream") {
      skipSpace();
      std::string bytes;
      bool ok;
      if (word == "stream") {
        ok = p < end && *p == '<' && hexBytes(bytes);
      } else {
        PdfObject s;
        ok = p < end && *p == '(' && literalString(&s);
        if (ok) bytes.assign(s.stringValue()->cString(), (size_t)s.stringValue()->length());
        s.release();
      }
      if (!ok) {
        out->release();
        return false;
      }
      // The stream takes the dictionary over.
      PdfObject dict;
      // The dictionary is moved out so the stream owns it; the local is released afterwards.
      out->moveTo(&dict);
      out->makeStream(new OwnedMemStream(std::move(bytes), &dict));
      dict.release();
      return true;
    }
    p = save;
    return true;
  }

  const char* p;
  const char* end;
  XrefTable* xref;
};

}  // namespace

ObjectTextXref::~ObjectTextXref() {
  for (auto& kv : objects) kv.second.release();
}

bool ObjectTextXref::define(int num, const std::string& text) {
  PdfObject obj;
  // Parsed with this table so references inside resolve here; a redefinition releases the old
  // object first.
  if (!parseObjectText(text, &obj, this)) return false;
  auto it = objects.find(num);
  if (it != objects.end()) it->second.release();
  obj.moveTo(&objects[num]);
  return true;
}

PdfObject* ObjectTextXref::fetch(int num, int gen, PdfObject* out) {
  // Counted before the lookup, so misses count too; only generation 0 is ever found.
  ++fetches[num];
  auto it = objects.find(num);
  if (it == objects.end() || gen != 0) return out->makeNull();
  return it->second.copyTo(out);
}

bool parseObjectBytes(const uint8_t* data, size_t size, PdfObject* out, XrefTable* xref) {
  Reader r(reinterpret_cast<const char*>(data), size, xref);
  // On failure the partial object is replaced by null, so callers get a null object.
  if (!r.value(out, 0)) {
    out->release();
    out->makeNull();
    return false;
  }
  return true;
}

bool parseObjectText(const std::string& text, PdfObject* out, XrefTable* xref) {
  return parseObjectBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out, xref);
}

bool parseContentStream(const std::string& bytes, PdfObject* out) {
  // Hex-encoding the bytes lets any byte, parentheses and backslashes included, pass unchanged
  // into the body of a stream with an empty dictionary.
  static const char* hex = "0123456789abcdef";
  std::string text = "<< >> stream <";
  text.reserve(bytes.size() * 2 + 20);
  for (unsigned char c : bytes) {
    text += hex[c >> 4];
    text += hex[c & 15];
  }
  text += ">";
  return parseObjectText(text, out);
}
