/*
 * Exercises the brace formatter behind GString::newFormattedArgs and appendFormat. A field
 * "{index:spec}" picks an argument by index. The spec's last letters give the type: integer bases
 * d, x, o and b with u and l prefixes, fixed point f and g, text s and t, character c, and spaces
 * w. Digits before the type give width and precision. A malformed field ends the output, and the
 * text before it is kept.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/base/GString.h"

namespace {

// Copied by length rather than to the first NUL, so NULs written by t fields survive.
std::string fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::unique_ptr<GString> s(GString::newFormattedArgs(format, args));
  va_end(args);
  return std::string(s->cString(), static_cast<size_t>(s->length()));
}

struct IntCase {
  const char* format;
  int value;
  const char* expected;
};

TEST(Formatter, IntegerFields) {
  // Integers are right-aligned, and a '-' before the width left-aligns them; c and s align the
  // other way round. Signed types print a minus sign and the magnitude even in hex, so -1 is "-1",
  // while the u prefix reads the 32-bit pattern as ffffffff. A w field prints as many spaces as
  // its argument whatever the width, and none for a negative count. A c field keeps only the low
  // byte, so 0x141 prints 'A'.
  const IntCase cases[] = {
      {"{0:d}", 0, "0"},
      {"{0:5d}", -42, "  -42"},
      {"{0:05d}", -42, "-0042"},
      {"{0:-5d}", -42, "-42  "},
      {"{0:05d}", 42, "00042"},
      {"{0:2d}", 12345, "12345"},
      {"{0:x}", 255, "ff"},
      {"{0:x}", -1, "-1"},
      {"{0:ux}", -1, "ffffffff"},
      {"{0:02x}", 5, "05"},
      {"{0:o}", 8, "10"},
      {"{0:o}", -8, "-10"},
      {"{0:b}", 5, "101"},
      {"{0:ub}", -1, "11111111111111111111111111111111"},
      {"{0:ud}", -1, "4294967295"},
      {"{0:uo}", 64, "100"},
      {"{0:ld}", -7, "-7"},
      {"{0:lx}", 171, "ab"},
      {"{0:uld}", 3, "3"},
      {"{0:ulx}", -16, "fffffff0"},
      {"{0:lb}", 2, "10"},
      {"{0:d}", INT_MIN, "-2147483648"},
      {"{0:x}", INT_MIN, "-80000000"},
      {"{0:w}", 3, "   "},
      {"{0:9w}", 3, "   "},
      {"{0:w}", -4, ""},
      {"{0:c}", 'A', "A"},
      {"{0:3c}", 'A', "A  "},
      {"{0:-3c}", 'A', "  A"},
      {"{0:c}", 0x141, "A"},
      {"<{0:d}>{0:x}", 26, "<26>1a"},
  };
  for (const IntCase& c : cases) EXPECT_EQ(fmt(c.format, c.value), c.expected) << c.format << " " << c.value;
}

struct DoubleCase {
  const char* format;
  double value;
  const char* expected;
};

TEST(Formatter, FixedPointFields) {
  // Precision counts digits after the point, not significant digits, so 1234567 under .4g keeps
  // all seven. The g type then drops trailing zeros and a bare point. An f field without precision
  // rounds to a whole number, turning 2.5 into "3". A value that rounds to zero keeps its sign, as
  // in "-0".
  const DoubleCase cases[] = {
      {"{0:.2f}", 2.5, "2.50"},
      {"{0:.4g}", 2.5, "2.5"},
      {"{0:.4g}", 3.0, "3"},
      {"{0:.4g}", 0.00001, "0"},
      {"{0:.4g}", -0.00001, "-0"},
      {"{0:.2f}", -0.001, "-0.00"},
      {"{0:f}", 2.5, "3"},
      {"{0:g}", 0.0, "0"},
      {"{0:.8g}", 1.0 / 3.0, "0.33333333"},
      {"{0:.8g}", 100.0, "100"},
      {"{0:.8g}", -12.125, "-12.125"},
      {"{0:8.2f}", 3.14159, "    3.14"},
      {"{0:-8.2f}", 3.14159, "3.14    "},
      {"{0:.10f}", 0.5, "0.5000000000"},
      {"{0:.4g}", 1234567.0, "1234567"},
  };
  for (const DoubleCase& c : cases) EXPECT_EQ(fmt(c.format, c.value), c.expected) << c.format << " " << c.value;
}

// Infinity and NaN never reach zero by repeated division: they print as 0.
TEST(Formatter, InfinityAndNaNPrintAsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DoubleCase cases[] = {
      {"{0:.4g}", inf, "0"},   {"{0:.4g}", -inf, "0"}, {"{0:.4g}", nan, "0"},
      {"{0:.2f}", inf, "0.00"}, {"{0:f}", -inf, "0"},  {"{0:.2f}", nan, "0.00"},
      {"[{0:5g}]", inf, "[    0]"},
  };
  for (const DoubleCase& c : cases) EXPECT_EQ(fmt(c.format, c.value), c.expected) << c.format << " " << c.value;
}

// Values and precisions beyond what the 65-character work area holds still
// terminate and stay within it.
TEST(Formatter, OversizedNumbersStayInWorkArea) {
  std::string huge = fmt("{0:.2f}", 1e300);
  EXPECT_LE(huge.size(), 65u);
  EXPECT_FALSE(huge.empty());
  for (const char* f : {"{0:.200f}", "{0:.40f}", "{0:.64g}"}) {
    std::string manyDigits = fmt(f, 1.5);
    EXPECT_LE(manyDigits.size(), 65u) << f;
    EXPECT_FALSE(manyDigits.empty()) << f;
  }
  // Zero padding is not held to the work area: width 100 gives 100 characters.
  std::string wide = fmt("{0:0100d}", 7);
  EXPECT_EQ(wide.size(), 100u);
  EXPECT_EQ(wide.back(), '7');
}

TEST(Formatter, TextFields) {
  EXPECT_EQ(fmt("{0:6s}", "ab"), "ab    ");
  EXPECT_EQ(fmt("{0:-6s}", "ab"), "    ab");
  EXPECT_EQ(fmt("{0:1s}", "abc"), "abc");
  // The t type takes a GString pointer and copies by its length, so the inner NUL reaches the
  // output.
  GString g("x\0y", 3);
  std::string out = fmt("[{0:t}]", &g);
  EXPECT_EQ(out, std::string("[x\0y]", 5));
  EXPECT_EQ(fmt("{0:5t}|", &g), std::string("x\0y  |", 6));
}

// Pointer arguments take a full pointer slot: the integer after a text
// argument must come out intact on 64-bit builds.
TEST(Formatter, PointerArgumentsArePointerSized) {
  GString g("gs");
  EXPECT_EQ(fmt("{0:s}-{1:d}-{2:t}-{3:x}-{4:s}", "first", -5, &g, 0xbeef, "last"), "first--5-gs-beef-last");
  EXPECT_EQ(fmt("{0:.1f}{1:s}{2:c}", 1.25, "mid", 'z'), "1.3midz");
}

TEST(Formatter, BracesAndMalformedFields) {
  EXPECT_EQ(fmt("a{{b}}c}"), "a{b}c}");
  EXPECT_EQ(fmt("{0:d}/{0:d} {1:s}", 7, "z"), "7/7 z");
  // An argument's first use must come in index order. Naming 1 before 0, or 2 while 1 is unused,
  // stops output at that field.
  EXPECT_EQ(fmt("{1:d} {0:d}", 1, 2), "");
  EXPECT_EQ(fmt("x{0:q}y", 1), "x");
  EXPECT_EQ(fmt("a{b"), "a");
  EXPECT_EQ(fmt("a{0}b", 1), "a");
  EXPECT_EQ(fmt("a{0:d b", 1), "a");
  EXPECT_EQ(fmt("a{0:d"), "a");
  EXPECT_EQ(fmt("plain text"), "plain text");
  EXPECT_EQ(fmt("{0:d}{2:d}", 1, 2, 3), "1");
}

TEST(Formatter, AppendsToExistingText) {
  GString s("n=");
  s.appendFormat("{0:d};{1:s}", 10, "ok")->appendFormat("{0:-3d}|", 1);
  EXPECT_STREQ(s.cString(), "n=10;ok1  |");
}

// Many arguments: the slot array grows past its first size.
TEST(Formatter, ManyArguments) {
  std::string out = fmt("{0:d}{1:d}{2:d}{3:d}{4:d}{5:d}{6:d}{7:d}{8:d}{9:d}{10:d}{11:d}{0:d}",
                        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  EXPECT_EQ(out, "012345678910110");
}

}  // namespace
