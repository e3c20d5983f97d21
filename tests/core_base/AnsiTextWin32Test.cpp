// Text for 8-bit callers on Windows: the ANSI code page, a character it
// cannot hold as "?" (never a look-alike letter).
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(AnsiTextTest, AnsiCodePageWithoutLookAlikes) {
  EXPECT_EQ("", platform::ansiFromUtf16(u""));
  EXPECT_EQ("A-1", platform::ansiFromUtf16(u"A-1"));
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are those of code page 1252, this system has " << GetACP();
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"\u00e9t\u00e9", "\xe9t\xe9"},
      {u"\u20ac\u2022", "\x80\x95"},
      {u"\u0101", "?"},  // a with macron: best fit would give "a"
      {u"\u4e2d1", "?1"},
      {u"\U0001F600", "??"},  // each half of a surrogate pair
      {std::u16string(1, u'\xd83d') + u"1", "?1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, platform::ansiFromUtf16(c.in)) << c.out;
}
