/*
 * Runs the token reader over in-memory strings and checks how it splits, keeps and cuts tokens. A
 * callback hands out one byte per call from a Text cursor and returns -1 at the end. tokens()
 * collects every token and checks each reported length against the terminated text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/textmap/PSTokenReader.h"

namespace {

struct Text {
  std::string s;
  size_t pos = 0;
};

int readText(void* data) {
  Text* t = static_cast<Text*>(data);
  // Bytes pass through unsigned char, so 0x80 and above stay positive and never match the -1 end
  // marker.
  return t->pos < t->s.size() ? static_cast<unsigned char>(t->s[t->pos++]) : -1;
}

std::vector<std::string> tokens(const std::string& input, int size = 256) {
  Text text{input};
  PSTokenReader reader(readText, &text);
  std::vector<std::string> out;
  std::vector<char> buf(size);
  int len;
  while (reader.nextToken(buf.data(), size, &len)) {
    EXPECT_EQ(static_cast<size_t>(len), std::string(buf.data()).size());
    out.push_back(buf.data());
  }
  // The final, failing call must still report a zero length and leave an empty buffer.
  EXPECT_EQ(0, len);
  EXPECT_EQ('\0', buf[0]);
  return out;
}

using V = std::vector<std::string>;

TEST(PSTokenReader, SplitsTokens) {
  struct Case {
    const char* input;
    V expected;
  } cases[] = {
      {"", {}},
      {"  \t\r\n\f", {}},
      {"/WMode 1 def", {"/WMode", "1", "def"}},
      {"% comment only", {}},
      {"a % comment\rb %c\nc", {"a", "b", "c"}},
      {"<00 41>", {"<0041>"}},
      {"<8140><9FFC>", {"<8140>", "<9FFC>"}},
      {"[<0041> <0042>]", {"[", "<0041>", "<0042>", "]"}},
      {"/Name/Other(x)", {"/Name", "/Other", "(x)"}},
      {"(a) b", {"(a)", "b"}},
      {"(a\\)b) c", {"(a\\)b)", "c"}},
      // A doubled backslash still marks the parenthesis.
      {"(a\\\\) b) c", {"(a\\\\) b)", "c"}},
      {"{x}", {"{x", "}"}},
      {"<unterminated", {"<unterminated"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, tokens(c.input)) << c.input;
}

TEST(PSTokenReader, CutsLongTokensAndConsumesTheRest) {
  std::string longName(300, 'x');
  // 300 characters into a 256-byte buffer: 255 are kept plus the terminator, and the rest is
  // consumed so "next" comes out whole.
  V got = tokens(longName + " next");
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(std::string(255, 'x'), got[0]);
  EXPECT_EQ("next", got[1]);
  // A tiny buffer still terminates.
  EXPECT_EQ((V{"a", "c"}), tokens("abc cd", 2));
}

}  // namespace
