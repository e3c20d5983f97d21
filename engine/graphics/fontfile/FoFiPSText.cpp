/*
 * Turns names, strings, numbers and formatted lines into PostScript text that an interpreter reads
 * as the tokens meant, and writes the Type 0 wrapper that sits over a font's pieces. Names pass
 * through escapedName. A name that comes out too long is cut by escapedPrefix at an escape
 * boundary and tagged with an MD5 digest of the raw name, so two long names stay apart. Numbers go
 * through formatPSNumber, which appendPSFormatArgs also uses for its g and f fields. psPut and
 * psPutf hand each finished piece of text to the writer's callback in a single call.
 */
#include "engine/graphics/fontfile/FoFiPSText.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/security/Crypto.h"

namespace {

// Lowercase hex digits, shared by the #xx name escapes and by the digest text.
const char kHex[] = "0123456789abcdef";

// Escapes no further than past max characters: a longer name is written
// shortened, from its start.
std::string escapedName(const char* name, size_t max) {
  std::string out;
  // The test runs before each byte is added, so the output can pass max by up to three characters
  // (one escape). With max as std::string::npos the whole name is escaped.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p && out.size() <= max; ++p) {
    const unsigned char c = *p;
    // Control bytes, space, DEL and above, the delimiters, '%' and '#' all become #xx, so every
    // '#' in an escaped name starts a three-character escape.
    if (c <= 0x20 || c >= 0x7f || strchr("()<>[]{}/%#", c)) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The longest start of an escaped name of at most n characters that ends
// between two of its characters' escapes.
std::string escapedPrefix(const std::string& escaped, size_t n) {
  size_t end = 0;
  // Steps over one plain character or one whole #xx escape at a time and never splits an escape:
  // "a#20b" with n = 3 gives "a".
  for (size_t i = 0; i < escaped.size();) {
    const size_t step = escaped[i] == '#' ? 3 : 1;
    if (i + step > n) break;
    i += step;
    end = i;
  }
  return escaped.substr(0, end);
}

}  // namespace

std::string psNameDigest(const std::string& bytes, int count) {
  uint8_t digest[16];
  md5Digest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
  std::string out;
  // count is capped at 16, the MD5 size, so the result is 2 * count hex digits.
  for (int i = 0; i < count && i < 16; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

void appendPSName(GString* out, const char* name) {
  std::string escaped = escapedName(name, psNameLimit);
  // Budget for a long name: at most 93 escaped characters (fewer if an escape would straddle the
  // cut), then "#~", then 32 hex digits, for at most 127 in all. The digest covers the raw, uncut
  // name, so equal names give equal output.
  if (escaped.size() > static_cast<size_t>(psNameLimit))
    escaped = escapedPrefix(escaped, psNameLimit - 34) + "#~" + psNameDigest(name, 16);
  out->appendBytes(escaped.data(), static_cast<int>(escaped.size()));
}

std::string psShortName(const char* name, size_t limit) {
  // Below 18 there is no room for the 17-character "-" and digest suffix, so the name is escaped
  // whole and returned even when longer than limit. With limit 40, a long name becomes 23
  // characters, "-" and 16 hex digits.
  const std::string escaped = escapedName(name, limit < 18 ? std::string::npos : limit);
  if (escaped.size() <= limit || limit < 18) return escaped;
  return escapedPrefix(escaped, limit - 17) + "-" + psNameDigest(name, 8);
}

int formatPSNumber(double v, int prec, bool trim, char* buf) {
  // NaN becomes 0, and both infinities clamp to the limit.
  if (std::isnan(v)) v = 0;
  if (v > psNumberLimit) v = psNumberLimit;
  if (v < -psNumberLimit) v = -psNumberLimit;
  // Clamping prec keeps every output within the 48-byte buffer: the widest is
  // "-1000000000.00000000", 20 characters.
  if (prec > 8) prec = 8;
  if (prec < 1) prec = 1;
  int n = std::snprintf(buf, 48, "%.*f", prec, v);
  const double mag = std::fabs(v);
  // Falls back to %g when fixed digits lose more than 10^(1-prec) of the value, relative to its
  // size. With 0.012345 and prec 4, "0.0123" is off by 4.5e-5, which exceeds 1.2e-5, so the output
  // is "0.01235".
  if (mag > 0 && mag < 1 && std::fabs(std::strtod(buf, nullptr) - v) > mag * std::pow(10.0, 1 - prec)) {
    // Fraction digits alone would lose a small value (a scale of 0.00001
    // written as 0 makes a matrix the interpreter cannot invert): prec
    // significant digits.
    if (mag < psSmallestNumber) v = v < 0 ? -psSmallestNumber : psSmallestNumber;
    char t[48];
    std::snprintf(t, sizeof t, "%.*g", prec, v);
    // "1e-05" as "1e-5": no sign or leading zeros in the exponent.
    n = 0;
    // The value is below 1 here, so the exponent is always negative. "1e-05" becomes "1e-5",
    // keeping one digit.
    for (const char* p = t; *p; ++p) {
      buf[n++] = *p;
      if (*p != 'e') continue;
      if (p[1] == '-') buf[n++] = *++p;
      else if (p[1] == '+') ++p;
      while (p[1] == '0' && p[2]) ++p;
    }
    buf[n] = 0;
    return n;
  }
  // Since prec is at least 1, the %f text always holds a point. Trimming zeros therefore stops
  // there and never eats integer zeros: "100.0000" becomes "100".
  if (trim) {
    while (n > 0 && buf[n - 1] == '0') --n;
    if (n > 0 && buf[n - 1] == '.') --n;
    buf[n] = 0;
  }
  // Only a negative zero reaches here as "-0", after trimming.
  if (strcmp(buf, "-0") == 0) {
    buf[0] = '0', buf[1] = 0;
    n = 1;
  }
  return n;
}

bool psTokenReadable(const char* token, size_t n) {
  const std::string t(token, n);
  auto digits = [&](size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
      if (t[i] < '0' || t[i] > '9') return false;
    return true;
  };
  // A radix number: base#digits, base 2 to 36, the value within 32 bits.
  const size_t hash = t.find('#');
  if (hash != std::string::npos && hash > 0 && hash <= 2 && digits(0, hash)) {
    const int base = std::atoi(t.substr(0, hash).c_str());
    bool number = base >= 2 && base <= 36 && hash + 1 < n;
    uint64_t v = 0;
    for (size_t i = hash + 1; number && i < n; ++i) {
      const char c = t[i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10
                  : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
      number = d < base;
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      // A radix value beyond 32 bits rejects the whole token; it is not taken as a name.
      if (v > 0xffffffffu) return false;
    }
    if (number) return true;
  }
  // A decimal number: sign, digits with at most one point, an exponent.
  size_t i = (n > 0 && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  const size_t mantissa = i;
  bool point = false, digit = false;
  for (; i < n && ((t[i] >= '0' && t[i] <= '9') || (t[i] == '.' && !point)); ++i) {
    if (t[i] == '.') point = true;
    else digit = true;
  }
  // At least one digit is needed, so "." or "-" alone is no number.
  bool number = digit && i > mantissa;
  if (number && i < n && (t[i] == 'e' || t[i] == 'E')) {
    size_t e = i + 1;
    if (e < n && (t[e] == '+' || t[e] == '-')) ++e;
    // An exponent needs digits: "1e" is no number and is judged as a name.
    number = digits(e, n);
    i = n;
  }
  // A token shaped as a number beyond 1e38 is refused outright, because an interpreter would read
  // it as a number and not as a name.
  if (number && i == n) return std::fabs(std::strtod(t.c_str(), nullptr)) <= 1e38;
  return n <= static_cast<size_t>(psNameLimit);
}

void appendPSFormatArgs(GString* out, const char* fmt, va_list argsIn) {
  // Two passes: the fields' kinds by index, then the arguments in index
  // order, so a field may name an argument more than once.
  enum Kind { kNone, kInt, kDouble, kCStr, kGStr };
  struct Field {
    Kind kind = kNone;
    union {
      int i;
      double d;
      const char* s;
      const GString* g;
    } v{};
  };
  Field fields[16];
  // First pass: each field's kind comes from the character just before its '}'. 'g' and 'f' mean
  // double, 's' a C string, 't' a GString, and anything else int. "{{" is skipped.
  for (const char* p = fmt; *p; ++p) {
    if (*p != '{') continue;
    if (p[1] == '{') {
      ++p;
      continue;
    }
    int idx = 0;
    const char* q = p + 1;
    while (*q >= '0' && *q <= '9') idx = idx * 10 + (*q++ - '0');
    if (*q != ':' || idx >= 16) continue;
    const char* end = strchr(q, '}');
    if (!end) break;
    const char conv = end[-1];
    fields[idx].kind = (conv == 'g' || conv == 'f') ? kDouble : conv == 's' ? kCStr : conv == 't' ? kGStr : kInt;
  }
  va_list args;
  va_copy(args, argsIn);
  // Arguments are read in index order and reading stops at the first index no field uses. Indices
  // must therefore run 0, 1, 2 without gaps, and each argument is read with the type its last
  // field gives.
  for (Field& f : fields) {
    if (f.kind == kNone) break;
    switch (f.kind) {
      case kInt: f.v.i = va_arg(args, int); break;
      case kDouble: f.v.d = va_arg(args, double); break;
      case kCStr: f.v.s = va_arg(args, const char*); break;
      case kGStr: f.v.g = va_arg(args, const GString*); break;
      default: break;
    }
  }
  va_end(args);

  char buf[64];
  for (const char* p = fmt; *p; ++p) {
    // "{{" and "}}" each write one brace.
    if ((*p == '}' && p[1] == '}') || (*p == '{' && p[1] == '{')) {
      out->appendChar(*p++);
      continue;
    }
    if (*p != '{') {
      out->appendChar(*p);
      continue;
    }
    int idx = 0;
    const char* q = p + 1;
    while (*q >= '0' && *q <= '9') idx = idx * 10 + (*q++ - '0');
    const char* end = strchr(q, '}');
    // A '{' that does not open a well-formed field ends the output here, so literal braces must be
    // doubled.
    if (*q != ':' || idx >= 16 || !end) break;
    ++q;
    // A width that starts with '0' pads with zeros: "{0:02x}" of 10 gives "0a".
    const bool zeroFill = *q == '0';
    int width = 0, prec = -1;
    while (*q >= '0' && *q <= '9') width = width * 10 + (*q++ - '0');
    if (*q == '.') {
      prec = 0;
      ++q;
      while (*q >= '0' && *q <= '9') prec = prec * 10 + (*q++ - '0');
    }
    const Field& f = fields[idx];
    int n = 0;
    switch (*q) {
      case 'd': n = std::snprintf(buf, sizeof buf, zeroFill ? "%0*d" : "%*d", width, f.v.i); break;
      case 'x': n = std::snprintf(buf, sizeof buf, zeroFill ? "%0*x" : "%*x", width, static_cast<unsigned>(f.v.i)); break;
      case 'o': n = std::snprintf(buf, sizeof buf, zeroFill ? "%0*o" : "%*o", width, static_cast<unsigned>(f.v.i)); break;
      // With no precision, 4 is used: "{0:g}" of 0.5 writes "0.5".
      case 'g': n = formatPSNumber(f.v.d, prec < 0 ? 4 : prec, true, buf); break;
      case 'f': n = formatPSNumber(f.v.d, prec < 0 ? 4 : prec, false, buf); break;
      case 'w':
        // Spaces for 'w' are capped at 4096.
        for (int k = 0; k < f.v.i && k < 4096; ++k) out->appendChar(' ');
        break;
      case 's':
        if (f.v.s) out->appendCStr(f.v.s);
        break;
      case 't':
        if (f.v.g) out->appendString(f.v.g);
        break;
      default: break;
    }
    // snprintf returns the untruncated length, so only what buf holds, at most 63 bytes, is
    // appended.
    if (n > 0) out->appendBytes(buf, n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1);
    // Resumes after the field's closing brace.
    p = end;
  }
}

void appendPSFormat(GString* out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  appendPSFormatArgs(out, fmt, args);
  va_end(args);
}

void appendPSString(GString* out, const char* s) {
  // strnlen stops at psStringLimit; bytes past it are not written.
  const unsigned char* end = reinterpret_cast<const unsigned char*>(s) + strnlen(s, psStringLimit);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); p < end; ++p) {
    unsigned char c = *p;
    if (c == '(' || c == ')' || c == '\\') {
      out->appendChar('\\');
      out->appendChar(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      out->appendChar('\\');
      out->appendChar(static_cast<char>('0' + (c >> 6)));
      out->appendChar(static_cast<char>('0' + ((c >> 3) & 7)));
      out->appendChar(static_cast<char>('0' + (c & 7)));
    } else {
      out->appendChar(static_cast<char>(c));
    }
  }
}

GString psNameString(const char* name) {
  GString s;
  appendPSName(&s, name ? name : "");
  return s;
}

void psPut(FoFiWriteCallback cb, void* data, const char* s) { cb(data, s, static_cast<int>(strlen(s))); }

void psPut(FoFiWriteCallback cb, void* data, const GString& s) { cb(data, s.cString(), s.length()); }

// The whole text is formatted first, so the callback gets it in a single call.
void psPutf(FoFiWriteCallback cb, void* data, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GString s;
  appendPSFormatArgs(&s, fmt, args);
  va_end(args);
  psPut(cb, data, s);
}

void psPutNameDef(FoFiWriteCallback cb, void* data, const char* key, const GString& name, int part) {
  GString line(key);
  line.appendCStr(" /");
  line.appendString(&name);
  // The part is written as two lowercase hex digits: 255 gives "_ff".
  if (part >= 0) line.appendFormat("_{0:02x}", part);
  line.appendCStr(" def\n");
  psPut(cb, data, line);
}

void psPutType0(FoFiWriteCallback cb, void* data, const GString& name, int cidCount, const double* fontMatrix,
                const char* emptyPieceEntries) {
  // The first byte of a code selects a piece: those past the pieces select
  // a piece that draws nothing (a code past the font's CIDs would stop the
  // job in show with a rangecheck).
  const int pieces = std::min(256, (std::max(0, cidCount) + 255) / 256);
  // The empty piece name_ff exists only while some first byte is unused. With 256 pieces, name_ff
  // is the real last piece.
  if (pieces < 256) {
    psPut(cb, data, "9 dict begin\n");
    psPutNameDef(cb, data, "/FontName", name, 255);
    psPut(cb, data, "/FontType 3 def\n");
    psPut(cb, data, "/FontMatrix [0.001 0 0 0.001 0 0] def\n");
    psPut(cb, data, "/FontBBox [0 0 0 0] def\n");
    psPut(cb, data, "/Encoding 256 array def\n0 1 255 { Encoding exch /.notdef put } for\n");
    if (emptyPieceEntries) {
      // It advances by the default width of the metrics its CDevProc holds
      // (the caller's entries; a further font's copy holds its own).
      const double scale = fontMatrix && fontMatrix[0] != 0 && std::isfinite(1000 / fontMatrix[0])
                               ? 1000 / fontMatrix[0]
                               : 1000;
      // scale = 1000 / a undoes both the 0.001 of this Type 3 matrix and the Type 0 matrix's a.
      // With a = 0.001, scale is 1e6, and a width w at element 4 of CDevProc advances w * 1e6 *
      // 0.001 * 0.001 = w.
      psPutf(cb, data, "/BuildChar {{ pop /CDevProc get 4 get {0:.8g} mul 0 setcharwidth }} bind def\n", scale);
      psPut(cb, data, emptyPieceEntries);
    } else {
      // Without entries, BuildChar drops the dictionary and the code and advances by nothing.
      psPut(cb, data, "/BuildChar { pop pop 0 0 setcharwidth } bind def\n");
    }
    psPut(cb, data, "FontName currentdict end definefont pop\n");
  }
  psPut(cb, data, "16 dict begin\n");
  psPutNameDef(cb, data, "/FontName", name);
  psPut(cb, data, "/FontType 0 def\n");
  if (fontMatrix) {
    const double* m = fontMatrix;
    psPutf(cb, data, "/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] def\n", m[0], m[1], m[2], m[3],
           m[4], m[5]);
  } else {
    psPut(cb, data, "/FontMatrix [1 0 0 1 0 0] def\n");
  }
  // FMapType 2: the first byte of a code picks the FDepVector entry and the second byte is the
  // code within that piece.
  psPut(cb, data, "/FMapType 2 def\n");
  psPut(cb, data, "/Encoding [\n");
  for (int i = 0; i < pieces; ++i) psPutf(cb, data, "{0:d}\n", i);
  // Every first byte past the pieces maps to index pieces, which is name_ff. For 300 CIDs this
  // writes "0 1 254 { 2 } repeat".
  if (pieces < 256) psPutf(cb, data, "{0:d} {{ {1:d} }} repeat\n", 256 - pieces, pieces);
  psPut(cb, data, "] def\n");
  psPut(cb, data, "/FDepVector [\n");
  // Writes the pieces in order, then name_ff at index pieces when there are fewer than 256. For
  // 300 CIDs the list is name_00, name_01, name_ff.
  for (int i = 0; i < pieces || (i == pieces && i < 256); ++i) {
    GString l("/");
    l.appendString(&name);
    l.appendFormat("_{0:02x} findfont\n", i < pieces ? i : 255);
    psPut(cb, data, l);
  }
  psPut(cb, data, "] def\n");
  psPut(cb, data, "FontName currentdict end definefont pop\n");
}
