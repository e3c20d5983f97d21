/*
 * Checks GString, a byte string that keeps its length and a terminating NUL, and GString16, which
 * holds UTF-16 units behind the same base interface. Cases cover size classes, clamped substrings,
 * growth, self-append, the bounds that insert and delete accept, case mapping, compare results and
 * the encoding of code points.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"

namespace {

std::string str(const GString& s) { return std::string(s.cString(), static_cast<size_t>(s.length())); }

TEST(GString, SizeClasses) {
  // Below 1 MiB the class is the next power of two strictly above the byte count, at least 8, so 8
  // gives 16. From 1 MiB it is the next multiple of 1 MiB above, so 3000000 gives 3145728.
  const struct {
    int bytes;
    int expected;
  } cases[] = {{0, 8},        {7, 8},         {8, 16},         {15, 16},       {100, 128},
               {1048575, 1048576}, {1048576, 2097152}, {3000000, 3145728}};
  for (const auto& c : cases) EXPECT_EQ(GString::sizeClass(c.bytes), c.expected) << c.bytes;
}

TEST(GString, Construction) {
  EXPECT_EQ(str(GString()), "");
  EXPECT_EQ(str(GString("abc")), "abc");
  EXPECT_EQ(str(GString("a\0b", 3)), std::string("a\0b", 3));
  GString base("hello world");
  EXPECT_EQ(str(GString(base, 6, 5)), "world");
  // Out-of-range substrings are clamped to the source.
  EXPECT_EQ(str(GString(base, 6, 50)), "world");
  EXPECT_EQ(str(GString(base, 40, 2)), "");
  // A negative start is clamped to 0 without shortening the count, so (-3, 2) gives "he".
  EXPECT_EQ(str(GString(base, -3, 2)), "he");
  std::unique_ptr<GString> c(GString::clone(&base));
  EXPECT_EQ(str(*c), "hello world");
  EXPECT_NE(c->cString(), base.cString());
  EXPECT_EQ(c->cString()[c->length()], 0);
}

// Growth through several size classes keeps content and terminator.
TEST(GString, AppendGrowsAndStaysTerminated) {
  GString s;
  std::string expect;
  for (int i = 0; i < 5000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    s.appendChar(c);
    expect += c;
    ASSERT_EQ(s.cString()[s.length()], 0);
  }
  EXPECT_EQ(str(s), expect);
  // The literal is split so the NUL is not read as the octal escape \03. appendCStr stops at a
  // NUL, while appendBytes takes its count and keeps the NUL.
  s.appendCStr("xyz")->appendBytes("12\0" "3", 4);
  expect += std::string("xyz12\0" "3", 7);
  EXPECT_EQ(str(s), expect);
  EXPECT_EQ(s.byteLength(), s.length());
  s.reset();
  EXPECT_EQ(str(s), "");
}

TEST(GString, AppendOwnText) {
  GString s("abcdefg");
  // The source is the string's own buffer, which growth may move, yet the content must still come
  // out doubled.
  s.appendBytes(s.cString(), s.length());
  EXPECT_EQ(str(s), "abcdefgabcdefg");
  s.appendString(&s);
  EXPECT_EQ(str(s), "abcdefgabcdefgabcdefgabcdefg");
}

TEST(GString, InsertAndDelete) {
  GString s("abcd");
  // A position equal to the length appends: "abcd" becomes "Xabcd", then "XabcdY", then "Xa-bcdY".
  s.insertChar(0, 'X')->insertChar(5, 'Y')->insertChar(2, '-');
  EXPECT_EQ(str(s), "Xa-bcdY");
  // Positions outside the string change nothing.
  s.insertChar(-1, '!')->insertChar(8, '!')->insertChar(1000000, '!');
  EXPECT_EQ(str(s), "Xa-bcdY");

  s.deleteRange(2, 1);
  EXPECT_EQ(str(s), "XabcdY");
  s.deleteRange(4, 100);  // past the end: only to the end
  EXPECT_EQ(str(s), "Xabc");
  // A zero or negative count, a negative start, and a start at or past the length all leave the
  // string as it is.
  s.deleteRange(1, 0)->deleteRange(1, -5)->deleteRange(-1, 2)->deleteRange(4, 1)->deleteRange(99, 1);
  EXPECT_EQ(str(s), "Xabc");
  s.deleteRange(0, 4);
  EXPECT_EQ(str(s), "");
  EXPECT_EQ(s.cString()[0], 0);
}

TEST(GString, DeleteShrinksBuffer) {
  GString s;
  for (int i = 0; i < 300; ++i) s.appendChar('q');
  s.deleteRange(3, 290);
  EXPECT_EQ(str(s), std::string(10, 'q'));
  s.appendCStr("end");
  EXPECT_EQ(str(s), std::string(10, 'q') + "end");
}

// resize only makes room: asking for less than the length keeps every character.
TEST(GString, ResizeNeverDropsCharacters) {
  GString s;
  for (int i = 0; i < 100; ++i) s.appendChar('r');
  s.resize(0);
  EXPECT_EQ(str(s), std::string(100, 'r'));
  s.resize(5000);
  s.appendCStr("!");
  EXPECT_EQ(str(s), std::string(100, 'r') + "!");
  GString16 w;
  for (int i = 0; i < 100; ++i) w.appendCodePoint(0x3042);
  w.resize(1);
  w.deleteRange(0, 50);  // an 8-bit operation: leaves the UTF-16 string alone
  ASSERT_EQ(w.length(), 100);
  EXPECT_EQ(w.unitAt(99), 0x3042);
  EXPECT_EQ(w.units()[100], 0);
}

TEST(GString, CaseMapping) {
  // Both return the string itself, changed in place. Only ASCII letters change, so 0xE9 stays.
  GString s("Hello, World 123 \xe9");
  EXPECT_EQ(str(*s.toUpper()), "HELLO, WORLD 123 \xe9");
  EXPECT_EQ(str(*s.toLower()), "hello, world 123 \xe9");
}

TEST(GString, Compare) {
  GString abc("abc"), abd("abd"), ab("ab"), hi("\xff");
  EXPECT_EQ(abc.compare(&abc), 0);
  // The result is the difference of the first differing characters. Otherwise it is 1 or -1 for
  // the longer side, not the length difference.
  EXPECT_EQ(abc.compare(&abd), 'c' - 'd');
  EXPECT_EQ(abc.compare(&ab), 1);
  EXPECT_EQ(ab.compare(&abc), -1);
  EXPECT_LT(hi.compare(&abc), 0);  // signed characters

  const struct {
    const char* s;
    int expected;
  } cstr[] = {{"abc", 0}, {"ab", 1}, {"abcd", -1}, {"abz", 'c' - 'z'}, {"", 1}};
  for (const auto& c : cstr) EXPECT_EQ(abc.compareCStr(c.s), c.expected) << c.s;

  const struct {
    const char* s;
    int n;
    int expected;
  } cn[] = {{"abx", 2, 0}, {"abx", 3, 'c' - 'x'}, {"ab", 3, 1}, {"abcd", 4, -1}, {"abc", 10, 0}, {"zzz", 0, 0}};
  // compareN looks at n characters at most. An n past both ends, or n = 0, gives 0, while one side
  // ending first gives 1 or -1.
  for (const auto& c : cn) EXPECT_EQ(abc.compareN(c.s, c.n), c.expected) << c.s << " " << c.n;
}

TEST(GString, VirtualInterface) {
  GString s("ab");
  // The 8-bit base refuses a code point: it returns null and leaves the text unchanged.
  EXPECT_EQ(s.appendCodePoint(0x41), nullptr);
  EXPECT_EQ(str(s), "ab");
  EXPECT_EQ(s.charSize(), 1);
}

TEST(GString16, SurrogatesAndReplacement) {
  // Above 0xFFFF, the value less 0x10000 splits into ten-bit halves. For 0x1F600 that is 0xF600,
  // giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00. Lone surrogates and values
  // past 0x10FFFF become 0xFFFD, and 0 is stored as a unit.
  const struct {
    uint32_t cp;
    std::vector<uint16_t> units;
  } cases[] = {
      {0x41, {0x41}},           {0xFFFF, {0xFFFF}},        {0x10000, {0xD800, 0xDC00}},
      {0x1F600, {0xD83D, 0xDE00}}, {0x10FFFF, {0xDBFF, 0xDFFF}}, {0xD800, {0xFFFD}},
      {0xDFFF, {0xFFFD}},       {0x110000, {0xFFFD}},      {0xFFFFFFFF, {0xFFFD}},
      {0, {0}},
  };
  for (const auto& c : cases) {
    GString16 s;
    s.appendCodePoint('x');
    GString* r = s.appendCodePoint(c.cp);
    EXPECT_EQ(r, &s);
    ASSERT_EQ(s.length(), 1 + static_cast<int>(c.units.size())) << std::hex << c.cp;
    for (size_t i = 0; i < c.units.size(); ++i) EXPECT_EQ(s.unitAt(static_cast<int>(i + 1)), c.units[i]) << c.cp;
    EXPECT_EQ(s.units()[s.length()], 0);
    EXPECT_EQ(s.byteLength(), 2 * s.length());
  }
}

TEST(GString16, GrowthAndAppendString) {
  GString16 a;
  EXPECT_EQ(a.charSize(), 2);
  EXPECT_EQ(a.units()[0], 0);
  for (uint32_t cp = 0x100; cp < 0x100 + 3000; ++cp) a.appendCodePoint(cp);
  ASSERT_EQ(a.length(), 3000);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(a.unitAt(i), 0x100 + i);
  EXPECT_EQ(a.units()[3000], 0);

  GString16 b;
  b.appendCodePoint(0x1F600);
  // Units are copied as they stand: the pair for 0x1F600 plus 3000 units gives 3002.
  b.appendString(&a);
  EXPECT_EQ(b.length(), 3002);
  EXPECT_EQ(b.unitAt(2), 0x100);
  EXPECT_EQ(b.unitAt(3001), 0x100 + 2999);

  // An 8-bit string is widened, never read as 16-bit units.
  GString narrow("hi\xe9");
  GString16 c;
  c.appendString(&narrow);
  ASSERT_EQ(c.length(), 3);
  EXPECT_EQ(c.unitAt(2), 0xE9);

  GString16 copy(b);
  EXPECT_EQ(copy.length(), b.length());
  EXPECT_EQ(copy.unitAt(0), 0xD83D);

  // Used through the base interface, as the text device does.
  GString* base = &c;
  EXPECT_EQ(base->appendCodePoint(0x20AC), base);
  EXPECT_EQ(c.unitAt(3), 0x20AC);
}

}  // namespace
