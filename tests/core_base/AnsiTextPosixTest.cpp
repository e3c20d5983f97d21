// Text for 8-bit callers outside Windows: UTF-8, every character kept.
#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(AnsiTextTest, Utf8OutsideWindows) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"A-1", "A-1"},
      {u"\u00e9", "\xc3\xa9"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"\u4e2d", "\xe4\xb8\xad"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},                 // a surrogate pair is one character
      {std::u16string(1, u'\xd83d') + u"1", "\xef\xbf\xbd" "1"},  // unpaired: U+FFFD
      {u"a" + std::u16string(1, u'\xde00'), "a\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, platform::ansiFromUtf16(c.in)) << c.out;
}
