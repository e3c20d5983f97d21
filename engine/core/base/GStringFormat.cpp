// The positional formatter of GString.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/base/GString.h"

namespace {

// The conversions a field can name. Width consumes an int as the field width and prints nothing.
enum class Conv {
  SignedDec, SignedHex, SignedOct, SignedBin,
  UnsignedDec, UnsignedHex, UnsignedOct, UnsignedBin,
  Fixed, General, Char, CStr, GStr, Width
};

struct ConvName {
  const char* name;
  Conv conv;
};

// Matched in this order, each over its own length: the first match wins.
const ConvName kConversions[] = {
    {"d", Conv::SignedDec},     {"x", Conv::SignedHex},     {"o", Conv::SignedOct},
    {"b", Conv::SignedBin},     {"ud", Conv::UnsignedDec},  {"ux", Conv::UnsignedHex},
    {"uo", Conv::UnsignedOct},  {"ub", Conv::UnsignedBin},  {"ld", Conv::SignedDec},
    {"lx", Conv::SignedHex},    {"lo", Conv::SignedOct},    {"lb", Conv::SignedBin},
    {"uld", Conv::UnsignedDec}, {"ulx", Conv::UnsignedHex}, {"ulo", Conv::UnsignedOct},
    {"ulb", Conv::UnsignedBin}, {"f", Conv::Fixed},         {"g", Conv::General},
    {"c", Conv::Char},          {"s", Conv::CStr},          {"t", Conv::GStr},
    {"w", Conv::Width},
};

// One taken argument. Pointers keep their full width on 64-bit builds.
union ArgSlot {
  int32_t i;
  uint32_t u;
  double f;
  const void* p;
};

// Every formatter writes right to left into a buffer of this many characters and stops once it is
// full.
constexpr int kWorkSize = 65;
const char kDigits[] = "0123456789abcdef";

int baseOf(Conv c) {
  switch (c) {
    case Conv::SignedHex:
    case Conv::UnsignedHex:
      return 16;
    case Conv::SignedOct:
    case Conv::UnsignedOct:
      return 8;
    case Conv::SignedBin:
    case Conv::UnsignedBin:
      return 2;
    default:
      return 10;
  }
}

// Writes digits right to left into buf[0..kWorkSize); returns the start index.
int formatUnsignedInt(uint32_t v, bool negative, int base, bool zeroFill, int width, char* buf) {
  int i = kWorkSize;
  if (v == 0) {
    // Zero still gets one digit.
    buf[--i] = '0';
  } else {
    while (v && i > 0) {
      buf[--i] = kDigits[v % static_cast<uint32_t>(base)];
      v /= static_cast<uint32_t>(base);
    }
  }
  if (zeroFill) {
    // Zero fill counts the sign toward the width, and the i bound leaves room for the sign.
    // Example: -5 with width 4 and zero fill gives "-005".
    int target = negative ? width - 1 : width;
    while (kWorkSize - i < target && i > (negative ? 1 : 0)) buf[--i] = '0';
  }
  if (negative && i > 0) buf[--i] = '-';
  return i;
}

int formatSignedInt(int32_t v, int base, bool zeroFill, int width, char* buf) {
  // The magnitude in unsigned arithmetic also covers the most negative value.
  uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return formatUnsignedInt(mag, v < 0, base, zeroFill, width, buf);
}

// 10^n in single precision by repeated squaring.
float floatPowInt(float x, int n) {
  float r = 1.0f;
  while (n > 0) {
    if (n & 1) r *= x;
    x *= x;
    n >>= 1;
  }
  return r;
}

int formatDouble(double x, int prec, bool trim, char* buf) {
  // Infinity and NaN would never reach zero below: they print as 0.
  if (!std::isfinite(x)) x = 0.0;
  bool neg = x < 0;
  double mag = std::fabs(x);
  // More fraction digits than the work area holds are never produced.
  if (prec > kWorkSize) prec = kWorkSize;
  // Single precision overflows to infinity above about 10^38, where the double pow takes over;
  // 10^65 is still finite as a double.
  double scale = floatPowInt(10.0f, prec);
  if (!std::isfinite(scale)) scale = std::pow(10.0, prec);
  // Rounds the scaled magnitude to a whole number. Example: 3.14159 with prec 2 gives 314.
  double v = std::floor(mag * scale + 0.5);
  if (!std::isfinite(v)) v = 0.0;
  int i = kWorkSize;
  bool started = !trim;
  bool wroteFraction = false;
  for (int k = 0; k < prec && i > 0; ++k) {
    // Takes off the lowest decimal digit: t is v / 10 rounded down and d the remainder, worked in
    // doubles because v can exceed any integer type. Example: v = 314 gives t = 31 and d = 4.
    double t = std::floor((v + 0.5) * 0.1);
    double d = std::floor(v - 10.0 * t + 0.5);
    v = t;
    // Beyond double precision the digit arithmetic can stray.
    int digit = d < 0 ? 0 : (d > 9 ? 9 : static_cast<int>(d));
    // In trim mode ("g"), fraction zeros are skipped until the first nonzero digit. Example: 2.50
    // with prec 2 gives "2.5" and 2.00 gives "2".
    if (!started && digit == 0) continue;
    started = true;
    buf[--i] = kDigits[digit];
    wroteFraction = true;
  }
  // Digits of a huge scale factor are dropped once the area is full.
  if (wroteFraction && i > 0) buf[--i] = '.';
  // The do loop writes at least one integer digit. Example: 0.04 under "f" with prec 1 gives
  // "0.0".
  do {
    if (i <= 0) break;
    double t = std::floor((v + 0.5) * 0.1);
    double d = std::floor(v - 10.0 * t + 0.5);
    v = t;
    int digit = d < 0 ? 0 : (d > 9 ? 9 : static_cast<int>(d));
    buf[--i] = kDigits[digit];
  } while (v > 0);
  if (neg && i > 0) buf[--i] = '-';
  return i;
}

void appendPadding(GString* out, int n) {
  for (int k = 0; k < n; ++k) out->appendChar(' ');
}

}  // namespace

// Fields take arguments in order. A field whose index equals the number of slots taken so far
// reads the next argument with the type its conversion needs, and a smaller index reuses a slot.
// Example: "{0:d} {1:s} {0:x}" takes an int and a pointer and prints the int twice. Reading from a
// copy leaves argsIn as the caller passed it.
GString* GString::appendFormatArgs(const char* format, va_list argsIn) {
  va_list args;
  va_copy(args, argsIn);
  std::vector<ArgSlot> slots;
  slots.reserve(8);
  std::vector<Conv> slotKinds;
  char buf[kWorkSize];

  const char* p = format;
  while (*p) {
    if (*p == '{') {
      ++p;
      // "{{" writes one literal brace.
      if (*p == '{') {
        appendChar('{');
        ++p;
        continue;
      }
      // Any malformed field ends formatting. The output keeps what was appended before the field,
      // and the rest of the format is dropped.
      if (*p < '0' || *p > '9') break;
      long idx = 0;
      while (*p >= '0' && *p <= '9') {
        // The index stops growing once it reaches a million, so a huge index stays bounded and
        // later fails the slot check.
        if (idx < 1000000) idx = idx * 10 + (*p - '0');
        ++p;
      }
      if (*p != ':') break;
      ++p;
      bool leftAlign = false;
      if (*p == '-') {
        leftAlign = true;
        ++p;
      }
      // A width that starts with 0 turns on zero fill, which only the integer conversions use.
      bool zeroFill = (*p == '0');
      int width = 0;
      while (*p >= '0' && *p <= '9') {
        if (width < 1000000) width = width * 10 + (*p - '0');
        ++p;
      }
      // Only f and g use prec; without ".", f prints no fraction and no point.
      int prec = 0;
      if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
          if (prec < 1000000) prec = prec * 10 + (*p - '0');
          ++p;
        }
      }
      const ConvName* match = nullptr;
      // Names are tried in table order, so "ld" and "uld" map to the same kinds as "d" and "ud".
      for (const ConvName& c : kConversions) {
        size_t n = std::strlen(c.name);
        if (std::strncmp(p, c.name, n) == 0) {
          match = &c;
          break;
        }
      }
      if (!match) break;
      p += std::strlen(match->name);
      if (*p != '}') break;
      ++p;
      // An index can move ahead by at most one. Example: "{1:d}" before any field with index 0
      // ends formatting.
      if (idx > static_cast<long>(slots.size())) break;
      if (idx == static_cast<long>(slots.size())) {
        ArgSlot s;
        s.p = nullptr;
        switch (match->conv) {
          case Conv::Fixed:
          case Conv::General:
            s.f = va_arg(args, double);
            break;
          case Conv::CStr:
          case Conv::GStr:
            s.p = va_arg(args, const void*);
            break;
          default:
            // Char, Width and the integer kinds take an int, the type a char is promoted to in a
            // variadic call.
            s.i = va_arg(args, int);
            break;
        }
        slots.push_back(s);
        slotKinds.push_back(match->conv);
      }
      ArgSlot arg = slots[static_cast<size_t>(idx)];
      // A later field may read a slot taken by another kind; keep the read
      // to what the slot holds.
      Conv firstKind = slotKinds[static_cast<size_t>(idx)];
      bool slotIsPointer = firstKind == Conv::CStr || firstKind == Conv::GStr;
      bool slotIsDouble = firstKind == Conv::Fixed || firstKind == Conv::General;

      const char* text = nullptr;
      int textLen = 0;
      bool isNumber = true;
      switch (match->conv) {
        case Conv::SignedDec:
        case Conv::SignedHex:
        case Conv::SignedOct:
        case Conv::SignedBin: {
          // A slot that was first taken as a pointer or a double prints as 0 under an integer
          // conversion.
          int32_t v = slotIsPointer || slotIsDouble ? 0 : arg.i;
          int s = formatSignedInt(v, baseOf(match->conv), zeroFill, width, buf);
          text = buf + s;
          textLen = kWorkSize - s;
          break;
        }
        case Conv::UnsignedDec:
        case Conv::UnsignedHex:
        case Conv::UnsignedOct:
        case Conv::UnsignedBin: {
          uint32_t v = slotIsPointer || slotIsDouble ? 0 : arg.u;
          int s = formatUnsignedInt(v, false, baseOf(match->conv), zeroFill, width, buf);
          text = buf + s;
          textLen = kWorkSize - s;
          break;
        }
        case Conv::Fixed:
        case Conv::General: {
          double v = slotIsDouble ? arg.f : 0.0;
          int s = formatDouble(v, prec, match->conv == Conv::General, buf);
          text = buf + s;
          textLen = kWorkSize - s;
          break;
        }
        case Conv::Char:
          // Char prints the low byte of the int.
          buf[0] = static_cast<char>(slotIsPointer || slotIsDouble ? 0 : (arg.u & 0xff));
          text = buf;
          textLen = 1;
          isNumber = false;
          break;
        case Conv::CStr: {
          const char* s = slotIsPointer ? static_cast<const char*>(arg.p) : nullptr;
          text = s ? s : "";
          textLen = static_cast<int>(std::strlen(text));
          isNumber = false;
          break;
        }
        case Conv::GStr: {
          const GString* g = slotIsPointer ? static_cast<const GString*>(arg.p) : nullptr;
          text = g ? g->cString() : "";
          textLen = g ? g->length() : 0;
          isNumber = false;
          break;
        }
        case Conv::Width:
          // The width applies to this field only. Because nothing is printed, the padding below
          // emits that many spaces. Example: "{0:w}" with 3 appends three spaces.
          width = slotIsPointer || slotIsDouble ? 0 : arg.i;
          if (width < 0) width = 0;
          text = "";
          textLen = 0;
          break;
      }
      // Example: 42 under "{0:5d}" gives "   42" and under "{0:-5d}" gives "42   ", while "ab"
      // under "{0:5s}" gives "ab   ".
      int pad = width > textLen ? width - textLen : 0;
      // Numbers are right-aligned unless "-"; texts the other way round.
      bool padAfter = isNumber ? leftAlign : !leftAlign;
      if (!padAfter) appendPadding(this, pad);
      appendBytes(text, textLen);
      if (padAfter) appendPadding(this, pad);
    } else if (*p == '}') {
      appendChar('}');
      ++p;
      // A lone "}" and a doubled "}}" each print one brace.
      if (*p == '}') ++p;
    } else {
      const char* q = p;
      while (*q && *q != '{' && *q != '}') ++q;
      appendBytes(p, static_cast<int>(q - p));
      p = q;
    }
  }
  va_end(args);
  return this;
}

GString* GString::appendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  appendFormatArgs(format, args);
  va_end(args);
  return this;
}

GString* GString::newFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  GString* s = newFormattedArgs(format, args);
  va_end(args);
  return s;
}

// The caller owns the returned string.
GString* GString::newFormattedArgs(const char* format, va_list args) {
  GString* s = new GString();
  s->appendFormatArgs(format, args);
  return s;
}
