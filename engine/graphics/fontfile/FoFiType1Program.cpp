// A Type 1 program read into its parts and written again as our own text.
#include "engine/graphics/fontfile/FoFiType1Program.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiPSFontValues.h"
#include "engine/graphics/fontfile/FoFiPSText.h"

namespace {

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharStringKey = 4330;
// Subroutines nest at most this deep (the format's limit), and a glyph or
// a whole program runs at most so many operators while it is rebuilt (a
// glyph is a few hundred; subroutines that call each other many times
// would take without end): a program kMinProgramOps and kProgramOpsPerByte
// for each byte it takes in the document, at most kMaxProgramOps.
constexpr int kMaxSubrDepth = 10;
constexpr int64_t kMaxGlyphOps = 100000;
constexpr int64_t kMinProgramOps = 1000000;
constexpr int64_t kProgramOpsPerByte = 64;
constexpr int64_t kMaxProgramOps = 20000000;
// The rebuilt glyphs of a program take at most kRoomPerByte bytes for each
// byte of the program in the document and kRoomAdded more (real programs
// take less than one: 0.98 at most over the fixtures, the urw-base35 fonts
// and the 3,500 programs of the corpus's documents; a program whose
// subroutines multiply, or one padded out by its filters, takes more).
constexpr uint64_t kRoomPerByte = 4;
constexpr uint64_t kRoomAdded = 65536;
constexpr int kMaxSubrs = 65536;
// The charstring interpreter's operand stack (24 in the format; a little
// room for programs that exceed it harmlessly).
constexpr size_t kMaxOperands = 48;

bool isHexDigit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool isWhite(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool isDelimiter(uint8_t c) { return c && std::strchr("()<>[]{}/%", c); }

// ------------------------------------------------------------ the two parts

// A program split into its clear text (up to and including "eexec") and
// its encrypted part as binary bytes.
struct Parts {
  std::string clear;
  std::string encrypted;
};

// PFB segments (0x80, type, 32-bit little-endian length): the text before
// the first binary segment is the clear text, the binary segments make the
// encrypted part; text after them (the zeros) is not needed.
bool splitPfb(const uint8_t* p, int len, Parts* out) {
  int pos = 0;
  bool sawBinary = false;
  while (pos + 2 <= len && p[pos] == 0x80) {
    const int type = p[pos + 1];
    if (type == 3) break;
    if (pos + 6 > len) return false;
    const uint32_t n = p[pos + 2] | (p[pos + 3] << 8) | (p[pos + 4] << 16) | ((uint32_t)p[pos + 5] << 24);
    pos += 6;
    if (n > (uint32_t)(len - pos)) return false;
    if (type == 1) {
      if (!sawBinary) out->clear.append((const char*)p + pos, n);
    } else if (type == 2) {
      out->encrypted.append((const char*)p + pos, n);
      sawBinary = true;
    } else {
      return false;
    }
    pos += (int)n;
  }
  return sawBinary;
}

// A PFA (or an embedded stream with lengths): the clear text ends after
// "eexec" and one line end; the encrypted part is binary or hexadecimal,
// up to the zeros that end it.
bool splitPfa(const uint8_t* p, int len, int length1, int length2, Parts* out) {
  const std::string all((const char*)p, (size_t)len);
  size_t clearEnd = 0;
  const size_t lastEexec = length1 > 5 && length1 <= len ? all.rfind("eexec", (size_t)length1) : std::string::npos;
  if (lastEexec != std::string::npos && lastEexec + 5 + 2 >= (size_t)length1) {
    clearEnd = (size_t)length1;
  } else {
    const size_t e = all.find("eexec");
    if (e == std::string::npos) return false;
    clearEnd = e + 5;
    if (clearEnd < all.size() && all[clearEnd] == '\r') ++clearEnd;
    if (clearEnd < all.size() && (all[clearEnd] == '\n' || all[clearEnd] == ' ')) ++clearEnd;
  }
  out->clear = all.substr(0, clearEnd);
  size_t end = all.size();
  if (length2 > 0 && (size_t)length2 <= all.size() - clearEnd) end = clearEnd + (size_t)length2;
  const size_t zeros = all.find("0000000000000000000000000000000000000000000000000000000000000000", clearEnd);
  if (zeros != std::string::npos && zeros < end) end = zeros;
  const uint8_t* e = p + clearEnd;
  const size_t n = end - clearEnd;
  bool hex = n >= 4;
  for (size_t i = 0; i < 4 && i < n; ++i) hex = hex && isHexDigit(e[i]);
  if (!hex) {
    out->encrypted.assign((const char*)e, n);
    return true;
  }
  int hi = -1;
  for (size_t i = 0; i < n; ++i) {
    if (isWhite(e[i])) continue;
    if (!isHexDigit(e[i])) break;
    if (hi < 0) {
      hi = hexValue(e[i]);
    } else {
      out->encrypted += (char)((hi << 4) | hexValue(e[i]));
      hi = -1;
    }
  }
  return true;
}

// ------------------------------------------------------------ tokens

// A PostScript number: integer, radix or real, as an interpreter reads it.
bool psNumber(const std::string& s, double* value, bool* integer) {
  size_t i = 0;
  const size_t n = s.size();
  const bool negative = i < n && s[i] == '-';
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t digitsStart = i;
  double mantissa = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') mantissa = mantissa * 10 + (s[i++] - '0');
  const size_t intDigits = i - digitsStart;
  if (i < n && s[i] == '#' && intDigits > 0 && intDigits <= 2 && digitsStart == 0) {
    // base#digits
    const int base = (int)mantissa;
    if (base < 2 || base > 36 || i + 1 >= n) return false;
    double v = 0;
    for (++i; i < n; ++i) {
      const char c = s[i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
      if (d >= base) return false;
      v = v * base + d;
    }
    if (v > 4294967295.0) return false;
    *value = v > 2147483647.0 ? v - 4294967296.0 : v;
    *integer = true;
    return true;
  }
  size_t fracDigits = 0;
  bool isReal = false;
  if (i < n && s[i] == '.') {
    isReal = true;
    double scale = 0.1;
    for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++fracDigits) {
      mantissa += (s[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (intDigits + fracDigits == 0) return false;
  int exponent = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    isReal = true;
    ++i;
    const bool expNegative = i < n && s[i] == '-';
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n) return false;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) exponent = exponent > 9999 ? exponent : exponent * 10 + (s[i] - '0');
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return false;
  double v = mantissa * std::pow(10.0, exponent);
  if (negative) v = -v;
  *value = v;
  *integer = !isReal && std::fabs(v) <= 2147483647.0;
  return true;
}

struct Token {
  enum Kind { none, number, literal, executable, string, procOpen, procClose, arrayOpen, arrayClose, dictOpen, dictClose };
  Kind kind = none;
  std::string name;  // a name's characters
  double value = 0;
  bool integer = false;
};

// Reads tokens as an interpreter's scanner does; stops (next() false) at
// the end and where an interpreter would stop on the text.
class Scanner {
 public:
  Scanner(const std::string& text, size_t from) : t_(text), i_(from) {}
  bool next(Token* tok);
  size_t pos() const { return i_; }
  void seek(size_t p) { i_ = p; }

 private:
  bool skipString();
  const std::string& t_;
  size_t i_;
};

bool Scanner::skipString() {
  const size_t n = t_.size();
  if (t_[i_] == '(') {
    int nesting = 1;
    for (++i_; i_ < n && nesting > 0;) {
      const char s = t_[i_++];
      if (s == '\\') ++i_;
      else if (s == '(') ++nesting;
      else if (s == ')') --nesting;
    }
    return nesting == 0 && i_ <= n;
  }
  if (i_ + 1 < n && t_[i_ + 1] == '~') {
    for (i_ += 2; i_ + 1 < n; ++i_) {
      if (t_[i_] == '~' && t_[i_ + 1] == '>') {
        i_ += 2;
        return true;
      }
      const uint8_t a = (uint8_t)t_[i_];
      if (!(a >= '!' && a <= 'u') && a != 'z' && !isWhite(a)) return false;
    }
    return false;
  }
  for (++i_; i_ < n && t_[i_] != '>'; ++i_)
    if (!isHexDigit((uint8_t)t_[i_]) && !isWhite((uint8_t)t_[i_])) return false;
  if (i_ >= n) return false;
  ++i_;
  return true;
}

bool Scanner::next(Token* tok) {
  const size_t n = t_.size();
  *tok = Token();
  for (;;) {
    while (i_ < n && isWhite((uint8_t)t_[i_])) ++i_;
    if (i_ >= n) return false;
    if (t_[i_] != '%') break;
    while (i_ < n && t_[i_] != '\r' && t_[i_] != '\n' && t_[i_] != '\f') ++i_;
  }
  const char c = t_[i_];
  switch (c) {
    case '(':
      tok->kind = Token::string;
      return skipString();
    case '<':
      if (i_ + 1 < n && t_[i_ + 1] == '<') {
        i_ += 2;
        tok->kind = Token::dictOpen;
        return true;
      }
      tok->kind = Token::string;
      return skipString();
    case '>':
      if (i_ + 1 < n && t_[i_ + 1] == '>') {
        i_ += 2;
        tok->kind = Token::dictClose;
        return true;
      }
      return false;
    case ')':
      return false;
    case '[': ++i_; tok->kind = Token::arrayOpen; return true;
    case ']': ++i_; tok->kind = Token::arrayClose; return true;
    case '{': ++i_; tok->kind = Token::procOpen; return true;
    case '}': ++i_; tok->kind = Token::procClose; return true;
    default: break;
  }
  bool literal = false;
  if (c == '/') {
    ++i_;
    // "//name" is looked up at once: a value, no literal.
    if (i_ < n && t_[i_] == '/') ++i_;
    else literal = true;
  }
  const size_t start = i_;
  while (i_ < n && !isWhite((uint8_t)t_[i_]) && !isDelimiter((uint8_t)t_[i_])) ++i_;
  tok->name = t_.substr(start, i_ - start);
  if (!literal && c != '/' && psNumber(tok->name, &tok->value, &tok->integer)) {
    tok->kind = Token::number;
    tok->name.clear();
  } else {
    tok->kind = literal ? Token::literal : Token::executable;
  }
  return true;
}

// The numbers of an array or procedure that the scanner stands before
// ("[1 2 3]", "{1 2}"); false when it holds anything else.
bool readNumbers(Scanner s, std::vector<double>* out) {
  Token t;
  if (!s.next(&t) || (t.kind != Token::arrayOpen && t.kind != Token::procOpen)) return false;
  const Token::Kind close = t.kind == Token::arrayOpen ? Token::arrayClose : Token::procClose;
  out->clear();
  while (s.next(&t)) {
    if (t.kind == close) return true;
    if (t.kind != Token::number || out->size() >= 64) return false;
    out->push_back(t.value);
  }
  return false;
}

// Whether the scanner stands before "{ string currentfile exch readstring
// pop }": the procedure that reads a count of binary bytes after it.
bool readerProcedure(Scanner s) {
  static const char* const kBody[] = {"string", "currentfile", "exch", "readstring", "pop"};
  Token t;
  if (!s.next(&t) || t.kind != Token::procOpen) return false;
  for (const char* word : kBody)
    if (!s.next(&t) || t.kind != Token::executable || t.name != word) return false;
  return s.next(&t) && t.kind == Token::procClose;
}

// ------------------------------------------------------------ charstrings

std::atomic<uint64_t> charStringBytes{0};

std::string decryptCharString(const std::string& s, int lenIV) {
  charStringBytes.fetch_add(s.size(), std::memory_order_relaxed);
  if (lenIV < 0) return s;
  const std::string plain = type1Decrypt(s, kCharStringKey);
  return (size_t)lenIV >= plain.size() ? std::string() : plain.substr((size_t)lenIV);
}

// A charstring operand and how it is written again: an integer, a quotient
// of two integers (as "div" made it) or another real.
struct Operand {
  double v = 0;
  enum Form { integer, quotient, real } form = integer;
  int32_t num = 0, den = 1;
  static Operand of(double v) {
    Operand o;
    o.v = v;
    if (v == std::floor(v) && std::fabs(v) <= 2147483647.0) {
      o.num = (int32_t)v;
    } else {
      o.form = real;
    }
    return o;
  }
};

void encodeInt(int32_t y, std::string* out) {
  if (y >= -107 && y <= 107) {
    *out += (char)(y + 139);
  } else if (y >= 108 && y <= 1131) {
    *out += (char)(247 + (y - 108) / 256);
    *out += (char)((y - 108) % 256);
  } else if (y >= -1131 && y <= -108) {
    *out += (char)(251 + (-y - 108) / 256);
    *out += (char)((-y - 108) % 256);
  } else {
    const uint32_t u = (uint32_t)y;
    *out += (char)255;
    *out += (char)(u >> 24);
    *out += (char)(u >> 16);
    *out += (char)(u >> 8);
    *out += (char)u;
  }
}

void encodeOperand(const Operand& o, std::string* out) {
  if (o.form == Operand::integer) {
    encodeInt(o.num, out);
    return;
  }
  if (o.form == Operand::quotient) {
    encodeInt(o.num, out);
    encodeInt(o.den, out);
  } else {
    // In 1/65536 of a unit; rounded to a whole number, written as one.
    const double scaled = std::round(o.v * 65536);
    if (!(std::fabs(scaled) < 2147483647.0) || std::fmod(scaled, 65536) == 0) {
      encodeInt(psInt(std::round(o.v)), out);
      return;
    }
    encodeInt((int32_t)scaled, out);
    encodeInt(65536, out);
  }
  *out += (char)12;
  *out += (char)12;
}

// Runs a glyph's charstring as a Type 1 interpreter would and writes it
// again without subroutine calls: subroutines are expanded in place, flex
// (other subroutines 0 to 2) becomes its two curves, hint replacement
// (other subroutine 3) drops the glyph's hints (its parts would fight),
// dotsection goes. Other subroutines of other numbers give back their
// arguments, as an empty procedure does.
class GlyphRebuild {
 public:
  // subrs: the subroutines decrypted (each once for the whole program, so
  // a call costs what it runs, not the subroutine's length).
  GlyphRebuild(const std::vector<std::string>& subrs, int lenIV, int64_t* programOps, int64_t programBudget)
      : subrs_(subrs), lenIV_(lenIV), programOps_(programOps), programBudget_(programBudget) {}
  // The rebuilt charstring (without lenIV bytes or encryption), or empty
  // when the glyph cannot be rebuilt. Sets *outOfOps when the program's
  // budget ran out.
  std::string rebuild(const std::string& charString, bool* outOfOps);
  // Whether the glyph ends in a seac, and its base and accent codes (-1
  // where not an integer).
  bool seac() const { return seac_; }
  int seacBase() const { return seacCodes_[0]; }
  int seacAccent() const { return seacCodes_[1]; }

 private:
  enum class Run { more, returned, ended, failed };
  Run run(const std::string& cs, int depth);
  bool take(size_t n) { return stack_.size() >= n; }
  // The top n operands written before the operator's bytes into *to, then
  // taken off the stack.
  void emit(std::string* to, size_t n, std::initializer_list<int> op);
  Operand at(size_t fromTop) const { return stack_[stack_.size() - 1 - fromTop]; }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);

  const std::vector<std::string>& subrs_;
  const int lenIV_;
  int64_t* programOps_;
  const int64_t programBudget_;
  int64_t ops_ = 0;
  std::vector<Operand> stack_;
  std::vector<Operand> others_;  // what other subroutines leave for "pop"
  std::string head_, stems_, path_, end_;
  double x_ = 0, y_ = 0;  // the current point
  bool hintReplaced_ = false;
  bool seac_ = false;
  int seacCodes_[2] = {-1, -1};
  bool inFlex_ = false;
  double flexX_ = 0, flexY_ = 0;
  std::vector<std::pair<double, double>> flex_;
};

void GlyphRebuild::emit(std::string* to, size_t n, std::initializer_list<int> op) {
  for (size_t i = stack_.size() - n; i < stack_.size(); ++i) encodeOperand(stack_[i], to);
  for (int b : op) *to += (char)b;
  stack_.clear();
}

void GlyphRebuild::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double pts[] = {x1 - x_, y1 - y_, x2 - x1, y2 - y1, x3 - x2, y3 - y2};
  for (double d : pts) encodeOperand(Operand::of(d), &path_);
  path_ += (char)8;
  x_ = x3;
  y_ = y3;
}

std::string GlyphRebuild::rebuild(const std::string& charString, bool* outOfOps) {
  const Run r = run(decryptCharString(charString, lenIV_), 0);
  *outOfOps = *programOps_ > programBudget_;
  if (r == Run::failed || head_.empty()) return std::string();
  // A charstring that runs out without endchar ends where it stops.
  if (r != Run::ended) end_ = std::string(1, (char)14);
  std::string out = head_;
  if (!hintReplaced_) out += stems_;
  out += path_;
  out += end_;
  return out;
}

GlyphRebuild::Run GlyphRebuild::run(const std::string& cs, int depth) {
  if (depth > kMaxSubrDepth) return Run::failed;
  const size_t n = cs.size();
  for (size_t i = 0; i < n;) {
    if (++ops_ > kMaxGlyphOps || ++*programOps_ > programBudget_) return Run::failed;
    const uint8_t b = (uint8_t)cs[i++];
    if (b >= 32) {
      int32_t v;
      if (b <= 246) {
        v = (int32_t)b - 139;
      } else if (b <= 254) {
        if (i >= n) return Run::failed;
        const int w = (uint8_t)cs[i++];
        v = b <= 250 ? (b - 247) * 256 + w + 108 : -(b - 251) * 256 - w - 108;
      } else {
        if (i + 4 > n) return Run::failed;
        v = (int32_t)((uint32_t)(uint8_t)cs[i] << 24 | (uint32_t)(uint8_t)cs[i + 1] << 16 |
                      (uint32_t)(uint8_t)cs[i + 2] << 8 | (uint32_t)(uint8_t)cs[i + 3]);
        i += 4;
      }
      if (stack_.size() >= kMaxOperands) return Run::failed;
      stack_.push_back(Operand::of(v));
      continue;
    }
    int op = b;
    if (op == 12) {
      if (i >= n) return Run::failed;
      op = 100 + (uint8_t)cs[i++];
    }
    switch (op) {
      case 13:  // hsbw: sbx wx
        if (!take(2)) return Run::failed;
        x_ = at(1).v, y_ = 0;
        head_.clear();
        emit(&head_, 2, {13});
        break;
      case 107:  // sbw: sbx sby wx wy
        if (!take(4)) return Run::failed;
        x_ = at(3).v, y_ = at(2).v;
        head_.clear();
        emit(&head_, 4, {12, 7});
        break;
      case 1:  // hstem, vstem
      case 3:
        if (!take(2)) return Run::failed;
        emit(&stems_, 2, {op});
        break;
      case 101:  // vstem3, hstem3
      case 102:
        if (!take(6)) return Run::failed;
        emit(&stems_, 6, {12, op - 100});
        break;
      case 100:  // dotsection
        stack_.clear();
        break;
      case 21:  // rmoveto
      case 22:  // hmoveto
      case 4: {  // vmoveto
        const size_t k = op == 21 ? 2 : 1;
        if (!take(k)) return Run::failed;
        const double dx = op == 21 ? at(1).v : op == 22 ? at(0).v : 0;
        const double dy = op == 21 ? at(0).v : op == 4 ? at(0).v : 0;
        x_ += dx, y_ += dy;
        // Inside flex a move only names the next point.
        if (inFlex_) stack_.clear();
        else emit(&path_, k, {op});
        break;
      }
      case 5:  // rlineto
        if (!take(2)) return Run::failed;
        x_ += at(1).v, y_ += at(0).v;
        emit(&path_, 2, {5});
        break;
      case 6:  // hlineto, vlineto
      case 7:
        if (!take(1)) return Run::failed;
        (op == 6 ? x_ : y_) += at(0).v;
        emit(&path_, 1, {op});
        break;
      case 8:  // rrcurveto
        if (!take(6)) return Run::failed;
        x_ += at(5).v + at(3).v + at(1).v, y_ += at(4).v + at(2).v + at(0).v;
        emit(&path_, 6, {8});
        break;
      case 30:  // vhcurveto: dy1 dx2 dy2 dx3
        if (!take(4)) return Run::failed;
        x_ += at(2).v + at(0).v, y_ += at(3).v + at(1).v;
        emit(&path_, 4, {30});
        break;
      case 31:  // hvcurveto: dx1 dx2 dy2 dy3
        if (!take(4)) return Run::failed;
        x_ += at(3).v + at(2).v, y_ += at(1).v + at(0).v;
        emit(&path_, 4, {31});
        break;
      case 9:  // closepath (the current point stays)
        emit(&path_, 0, {9});
        break;
      case 14:  // endchar
        stack_.clear();
        end_ = std::string(1, (char)14);
        return Run::ended;
      case 106:  // seac: asb adx ady bchar achar
        if (!take(5)) return Run::failed;
        seac_ = true;
        seacCodes_[0] = at(1).form == Operand::integer ? at(1).num : -1;
        seacCodes_[1] = at(0).form == Operand::integer ? at(0).num : -1;
        emit(&end_, 5, {12, 6});
        return Run::ended;
      case 10: {  // callsubr
        if (!take(1)) return Run::failed;
        const Operand s = at(0);
        stack_.pop_back();
        if (s.form != Operand::integer || s.num < 0 || (size_t)s.num >= subrs_.size()) return Run::failed;
        const Run r = run(subrs_[(size_t)s.num], depth + 1);
        if (r != Run::returned && r != Run::more) return r;
        break;
      }
      case 11:  // return
        return Run::returned;
      case 112: {  // div
        if (!take(2)) return Run::failed;
        const Operand a = at(1), d = at(0);
        if (d.v == 0) return Run::failed;
        stack_.resize(stack_.size() - 2);
        Operand q = Operand::of(a.v / d.v);
        if (q.form == Operand::real && a.form == Operand::integer && d.form == Operand::integer)
          q.form = Operand::quotient, q.num = a.num, q.den = d.num;
        stack_.push_back(q);
        break;
      }
      case 116: {  // callothersubr: args... n othersubr#
        if (!take(2)) return Run::failed;
        const Operand which = at(0), count = at(1);
        stack_.resize(stack_.size() - 2);
        if (which.form != Operand::integer || count.form != Operand::integer || count.num < 0 ||
            !take((size_t)count.num))
          return Run::failed;
        std::vector<Operand> args(stack_.end() - count.num, stack_.end());
        stack_.resize(stack_.size() - (size_t)count.num);
        others_.clear();
        if (which.num == 0 && args.size() == 3) {
          // Flex ends: the seven points give two curves from where it began.
          if (!inFlex_ || flex_.size() != 7) return Run::failed;
          inFlex_ = false;
          x_ = flexX_, y_ = flexY_;
          curveTo(flex_[1].first, flex_[1].second, flex_[2].first, flex_[2].second, flex_[3].first, flex_[3].second);
          curveTo(flex_[4].first, flex_[4].second, flex_[5].first, flex_[5].second, flex_[6].first, flex_[6].second);
          // "pop pop setcurrentpoint" takes the end point back: x first.
          others_.push_back(args[2]);
          others_.push_back(args[1]);
        } else if (which.num == 1) {
          inFlex_ = true;
          flexX_ = x_, flexY_ = y_;
          flex_.clear();
        } else if (which.num == 2) {
          if (!inFlex_ || flex_.size() >= 7) return Run::failed;
          flex_.emplace_back(x_, y_);
        } else if (which.num == 3 && args.size() == 1) {
          hintReplaced_ = true;
          others_.push_back(args[0]);
        } else {
          others_ = args;
        }
        break;
      }
      case 117:  // pop: what the other subroutine left
        if (others_.empty() || stack_.size() >= kMaxOperands) return Run::failed;
        stack_.push_back(others_.back());
        others_.pop_back();
        break;
      case 133:  // setcurrentpoint
        if (!take(2)) return Run::failed;
        x_ = at(1).v, y_ = at(0).v;
        stack_.clear();
        break;
      default:
        stack_.clear();
        break;
    }
  }
  return Run::more;
}

// ------------------------------------------------------------ writing

struct Eexec {
  FoFiWriteCallback cb;
  void* data;
  uint16_t r = kEexecKey;
  int line = 0;
  void write(const char* p, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    char out[160];
    int k = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = (uint8_t)(p[i] ^ (r >> 8));
      r = (uint16_t)((c + (uint32_t)r) * 52845u + 22719u);
      out[k++] = kHex[c >> 4];
      out[k++] = kHex[c & 15];
      if ((line += 2) == 64) {
        out[k++] = '\n';
        line = 0;
      }
      if (k > 140) {
        cb(data, out, k);
        k = 0;
      }
    }
    if (k) cb(data, out, k);
  }
  void write(const std::string& s) { write(s.data(), s.size()); }
  void write(const GString& s) { write(s.cString(), (size_t)s.length()); }
};

}  // namespace

std::string type1Decrypt(const std::string& encrypted, uint16_t key) {
  std::string plain;
  plain.reserve(encrypted.size());
  uint16_t r = key;
  for (unsigned char c : encrypted) {
    plain += (char)(c ^ (r >> 8));
    r = (uint16_t)((c + r) * 52845u + 22719u);
  }
  return plain;
}

std::string type1Encrypt(const std::string& plain, uint16_t key) {
  std::string encrypted;
  encrypted.reserve(plain.size());
  uint16_t r = key;
  for (unsigned char p : plain) {
    const unsigned char c = (unsigned char)(p ^ (r >> 8));
    encrypted += (char)c;
    r = (uint16_t)((c + r) * 52845u + 22719u);
  }
  return encrypted;
}

uint64_t FoFiType1Program::charStringBytesDecrypted() { return charStringBytes.load(std::memory_order_relaxed); }

std::unique_ptr<FoFiType1Program> FoFiType1Program::parse(const char* bytes, int length, int length1, int length2,
                                                           int64_t storedLength) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  if (!p || length <= 0) return nullptr;
  Parts parts;
  if (!(p[0] == 0x80 ? splitPfb(p, length, &parts) : splitPfa(p, length, length1, length2, &parts))) return nullptr;
  if (parts.clear.find("eexec") == std::string::npos || parts.encrypted.size() < 4) return nullptr;
  std::unique_ptr<FoFiType1Program> prog(new FoFiType1Program());

  // The font dictionary's entries, in either part: the later definition
  // counts, as it would when the program runs.
  auto topEntry = [&](const std::string& key, const Scanner& s) {
    std::vector<double> v;
    Scanner after = s;
    Token t;
    if (key == "FontMatrix" && readNumbers(s, &v) && v.size() == 6) {
      std::copy(v.begin(), v.end(), prog->fontMatrix_);
    } else if (key == "FontBBox" && readNumbers(s, &v) && v.size() == 4) {
      std::copy(v.begin(), v.end(), prog->fontBBox_);
    } else if (key == "PaintType" && after.next(&t) && t.kind == Token::number && t.integer) {
      prog->paintType_ = psPaintType(t.value);
    } else if (key == "StrokeWidth" && after.next(&t) && t.kind == Token::number && std::isfinite(t.value)) {
      prog->strokeWidth_ = t.value;
    }
  };

  Scanner clear(parts.clear, 0);
  for (Token t; clear.next(&t);)
    if (t.kind == Token::literal) topEntry(t.name, clear);

  // The encrypted part after its four random bytes.
  const std::string text = type1Decrypt(parts.encrypted);
  PSPrivateValues& pv = prog->private_;
  const std::map<std::string, std::vector<double>*> arrays = {
      {"BlueValues", &pv.blueValues}, {"OtherBlues", &pv.otherBlues}, {"FamilyBlues", &pv.familyBlues},
      {"FamilyOtherBlues", &pv.familyOtherBlues}, {"StemSnapH", &pv.stemSnapH}, {"StemSnapV", &pv.stemSnapV}};
  const std::map<std::string, std::optional<double>*> numbers = {
      {"BlueScale", &pv.blueScale}, {"BlueShift", &pv.blueShift}, {"BlueFuzz", &pv.blueFuzz},
      {"ExpansionFactor", &pv.expansionFactor}, {"LanguageGroup", &pv.languageGroup}};
  const std::map<std::string, std::optional<double>*> stdWidths = {{"StdHW", &pv.stdHW}, {"StdVW", &pv.stdVW}};
  std::set<std::string> readers;
  std::vector<std::string> subrs;
  std::map<std::string, size_t> glyphIndex;
  std::vector<std::pair<std::string, std::string>> raw;
  int lenIV = 4;
  bool inCharStrings = false, charStringsEnded = false;
  // The three tokens before, the latest first.
  Token before[3];
  auto shift = [&](const Token& t) {
    before[2] = before[1];
    before[1] = before[0];
    before[0] = t;
  };
  Scanner s(text, 4);
  for (Token t; !charStringsEnded && s.next(&t);) {
    if (t.kind == Token::executable && readers.count(t.name) && before[0].kind == Token::number) {
      // "count RD " and that many bytes, which the reader takes past the
      // scanner: a glyph ("/name count RD") or a subroutine ("dup index
      // count RD").
      const double count = before[0].value;
      const size_t at = s.pos();
      if (!before[0].integer || count < 0 || at >= text.size() || (text[at] != ' ' && text[at] != '\t') ||
          (size_t)count > text.size() - at - 1)
        return nullptr;
      std::string data = text.substr(at + 1, (size_t)count);
      s.seek(at + 1 + (size_t)count);
      if (before[1].kind == Token::literal && inCharStrings) {
        auto it = glyphIndex.find(before[1].name);
        if (it != glyphIndex.end()) {
          raw[it->second].second.swap(data);
        } else if ((int)raw.size() < maxGlyphs) {
          glyphIndex[before[1].name] = raw.size();
          raw.emplace_back(before[1].name, std::move(data));
        }
      } else if (before[1].kind == Token::number && before[1].integer && before[2].kind == Token::executable &&
                 before[2].name == "dup" && before[1].value >= 0 && before[1].value < kMaxSubrs) {
        const size_t index = (size_t)before[1].value;
        if (subrs.size() <= index) subrs.resize(index + 1);
        subrs[index].swap(data);
      }
      before[0] = before[1] = before[2] = Token();
      continue;
    }
    // A literal before the CharStrings dictionary may be an entry; inside
    // it one names a glyph ("/lenIV 12 RD" too).
    if (t.kind == Token::literal && !inCharStrings) {
      Token v;
      Scanner after = s;
      if (t.name == "CharStrings") {
        inCharStrings = true;
      } else if (t.name == "lenIV" && after.next(&v) && v.kind == Token::number && v.integer) {
        lenIV = v.value < 0 ? -1 : v.value > 65535 ? 65535 : (int)v.value;
      } else if (arrays.count(t.name)) {
        std::vector<double> values;
        if (readNumbers(s, &values)) *arrays.at(t.name) = values;
      } else if (stdWidths.count(t.name)) {
        std::vector<double> values;
        if (readNumbers(s, &values) && !values.empty()) *stdWidths.at(t.name) = values[0];
      } else if (numbers.count(t.name) && after.next(&v) && v.kind == Token::number) {
        *numbers.at(t.name) = v.value;
      } else if (t.name == "ForceBold" && after.next(&v) && v.kind == Token::executable &&
                 (v.name == "true" || v.name == "false")) {
        pv.forceBold = v.name == "true";
      } else {
        topEntry(t.name, s);
      }
      if (readerProcedure(s)) readers.insert(t.name);
      else readers.erase(t.name);
    } else if (t.kind == Token::executable && t.name == "end" && inCharStrings && !raw.empty()) {
      charStringsEnded = true;
    }
    shift(t);
  }
  // A matrix no interpreter takes: the font is substituted.
  if (!charStringsEnded || !psFontMatrixUsable(prog->fontMatrix_)) return nullptr;

  // Each glyph rebuilt; the program's rebuilt glyphs take at most a few
  // times its bytes in the document (a program whose subroutines multiply,
  // or whose filters pad it out, is refused), and the rebuild at most a
  // few operators for each of those bytes.
  const uint64_t stored = (uint64_t)(storedLength >= 0 ? storedLength : length);
  const uint64_t room = kRoomPerByte * std::min<uint64_t>(stored, 1ull << 40) + kRoomAdded;
  const int64_t budget = (int64_t)std::min<uint64_t>(
      (uint64_t)kMaxProgramOps, (uint64_t)kMinProgramOps + kProgramOpsPerByte * std::min<uint64_t>(stored, 1ull << 40));
  for (std::string& subr : subrs) subr = decryptCharString(subr, lenIV);
  uint64_t total = 0;
  int64_t ops = 0;
  bool haveNotdef = false;
  const std::string nothing = "\x8b\x8b\x0d\x0e";  // 0 0 hsbw endchar: drawn as nothing
  // The glyphs that end in a seac: index, base and accent codes.
  std::vector<PSSeacGlyph> seacs;
  for (auto& g : raw) {
    GlyphRebuild rebuild(subrs, lenIV, &ops, budget);
    bool outOfOps = false;
    std::string cs = rebuild.rebuild(g.second, &outOfOps);
    if (outOfOps) return nullptr;
    if (cs.empty() || cs.size() + 4 > maxCharStringBytes) cs = nothing;
    else if (rebuild.seac()) seacs.push_back({prog->glyphs_.size(), rebuild.seacBase(), rebuild.seacAccent()});
    total += cs.size() + g.first.size() + 16;
    if (total > room) return nullptr;
    haveNotdef = haveNotdef || g.first == ".notdef";
    prog->glyphs_.emplace_back(g.first, std::move(cs));
  }
  // A seac an interpreter stops on: such a glyph draws nothing, as the
  // raster device draws it.
  std::vector<std::string> names;
  for (const auto& g : prog->glyphs_) names.push_back(g.first);
  for (size_t k : psSeacsNoInterpreterRuns(names, seacs)) prog->glyphs_[k].second = nothing;
  if (!haveNotdef) prog->glyphs_.emplace_back(".notdef", nothing);
  return prog;
}

void FoFiType1Program::writeType1(const char* psName, FoFiWriteCallback cb, void* data) const {
  const GString name = psNameString(psName);
  GString line("%!FontType1-1.0: ");
  line.appendString(&name);
  line.appendCStr("\n12 dict begin\n");
  psPut(cb, data, line);
  psPutNameDef(cb, data, "/FontName", name);
  psPutf(cb, data, "/PaintType {0:d} def\n/FontType 1 def\n", paintType_);
  const double* m = fontMatrix_;
  psPutf(cb, data, "/FontMatrix [{0:.8g} {1:.8g} {2:.8g} {3:.8g} {4:.8g} {5:.8g}] readonly def\n", m[0], m[1], m[2],
         m[3], m[4], m[5]);
  double b[4];
  psFontBBox(fontBBox_, b);
  psPutf(cb, data, "/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] readonly def\n", b[0], b[1], b[2], b[3]);
  if (paintType_ == 2) psPutf(cb, data, "/StrokeWidth {0:.4g} def\n", psStrokeWidth(strokeWidth_));
  psPut(cb, data, "/Encoding StandardEncoding def\ncurrentdict end\ncurrentfile eexec\n");

  Eexec e{cb, data};
  e.write("\x83\xca\x73\xd5", 4);
  e.write("dup /Private 32 dict dup begin\n"
          "/RD {string currentfile exch readstring pop} executeonly def\n"
          "/ND {noaccess def} executeonly def\n"
          "/NP {noaccess put} executeonly def\n"
          "/MinFeature {16 16} def\n"
          "/password 5839 def\n");
  GString priv;
  appendPSPrivateValues(&priv, private_);
  e.write(priv);

  GString head;
  head.appendFormat("2 index /CharStrings {0:d} dict dup begin\n", (int)glyphs_.size());
  e.write(head);
  for (const auto& g : glyphs_) {
    const std::string cs = type1Encrypt(std::string(4, '\0') + g.second, kCharStringKey);
    GString entry("/");
    appendPSName(&entry, g.first.c_str());
    entry.appendFormat(" {0:d} RD ", (int)cs.size());
    e.write(entry);
    e.write(cs);
    e.write(" ND\n", 4);
  }
  e.write("end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
          "mark currentfile closefile\n");
  if (e.line > 0) cb(data, "\n", 1);
  for (int i = 0; i < 8; ++i) psPut(cb, data, "0000000000000000000000000000000000000000000000000000000000000000\n");
  psPut(cb, data, "cleartomark\n");
}
