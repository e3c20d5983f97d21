#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/object/PdfParser.h"
#include "engine/core/stream/FlateStream.h"
#include "engine/core/stream/Stream.h"
#include "tests/core_object/ObjectTestSupport.h"

namespace {

// Every token up to the end, described and joined with " | ".
std::string tokens(PdfTokenizer& t) {
  std::string out;
  for (int guard = 0; guard < 10000; ++guard) {
    PdfObject o;
    t.nextToken(&o);
    if (o.isEOF()) break;
    if (!out.empty()) out += " | ";
    out += describe(o);
    o.release();
  }
  return out;
}

std::string tokens(const std::string& text) {
  PdfTokenizer t(nullptr, memStream(text));
  return tokens(t);
}

struct TokenCase {
  std::string input;
  std::string expected;
};

TEST(Tokenizer, Numbers) {
  const TokenCase cases[] = {
      {"1 0 R", "int:1 | int:0 | cmd:R"},
      {"-.5", "real:-0.5"},
      {"5.", "real:5"},
      {"--5", "int:0 | int:-5"},
      {"-", "int:0"},
      {".", "real:0"},
      {"0.-5", "real:0.5"},
      {"3.25 -17 +5", "real:3.25 | int:-17 | cmd:+5"},
      {"12abc", "int:12 | cmd:abc"},
      {"1.5.5", "real:1.5 | real:0.5"},
      // Overflowing integers wrap modulo 2^32 without trapping.
      {"4294967297", "int:1"},
      {"2147483648", "int:-2147483648"},
      {"-2147483648", "int:-2147483648"},
      {"99999999999999999999", "int:1661992959"},
      {"3000000000.5", "real:3e+09"},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << c.input;
}

TEST(Tokenizer, LiteralStrings) {
  const TokenCase cases[] = {
      {"(a(b)c)", "str:a(b)c"},
      {"(a\\", "str:a"},  // cut off right after a backslash
      {"(open", "str:open"},
      {"(\\n\\r\\t\\b\\f)", "str:\n\r\t\b\f"},
      {"(\\101\\60\\7x)", "str:A0\x07x"},
      {"(\\0053)", std::string("str:\x05") + "3"},
      {"(\\777)", "str:\xff"},
      {"(a\\\nb\\\r\nc\\\rd)", "str:abcd"},
      {"(line\r\nend)", "str:line\r\nend"},
      {"(\\q\\()", "str:q("},
      {"() x", "str: | cmd:x"},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << c.input;

  // Strings longer than the token buffer come out whole.
  std::string big(1000, 'z');
  EXPECT_EQ(tokens("(" + big + ")"), "str:" + big);
}

TEST(Tokenizer, Names) {
  const TokenCase cases[] = {
      {"/A#42", "name:AB"},
      {"/A#4G", "name:A@"},
      {"/A#G", "name:A#G"},
      {"/A#", "name:A#"},
      {"/", "name:"},
      {"/a/b", "name:a | name:b"},
      {"/x[", "name:x | cmd:["},
      {"/#20#2f", "name: /"},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << c.input;

  // Names are kept whole past the token buffer (a cut name's rest once
  // became a keyword of its own), escapes included.
  std::string longName(200, 'n');
  EXPECT_EQ(tokens("/" + longName + " 1"), "name:" + longName + " | int:1");
  std::string escaped;
  for (int i = 0; i < 100; ++i) escaped += "a#20";
  EXPECT_EQ(tokens("/" + escaped), "name:" + [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "a ";
    return s;
  }());
}

TEST(Tokenizer, HexStringsAndDelimiters) {
  const TokenCase cases[] = {
      {"<41 4>", "str:A@"},
      {"<>", "str:"},
      {"<4x41>", std::string("str:") + "\x40" + "A"},
      {"<616", "str:a`"},
      {"<< >>", "cmd:<< | cmd:>>"},
      {"> ) { } [ ]", "error | error | error | error | cmd:[ | cmd:]"},
      {"true false null nullx", "bool:true | bool:false | null | cmd:nullx"},
      {"% comment\n1%x\r2", "int:1 | int:2"},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << c.input;
  EXPECT_EQ(tokens(std::string("\0\t 7", 4)), "int:7");
}

TEST(Tokenizer, LongKeyword) {
  std::string kw;
  for (int i = 0; i < 200; ++i) kw += static_cast<char>('a' + i % 26);
  // The first 127 bytes form the keyword; byte 128 is lost; 129 starts anew.
  EXPECT_EQ(tokens(kw), "cmd:" + kw.substr(0, 127) + " | cmd:" + kw.substr(128));
}

TEST(Tokenizer, CharClasses) {
  for (int c : {0, 9, 10, 12, 13, 32}) EXPECT_TRUE(pdfCharIsWhitespace(c)) << c;
  for (int c : {-1, 8, 11, 97, 256, 0x120, 0xA0}) EXPECT_FALSE(pdfCharIsWhitespace(c)) << c;
}

// Several streams read as one run of bytes: tokens that end by looking ahead
// stop at a boundary, strings read across it.
TEST(Tokenizer, ArrayOfStreams) {
  PdfObject arr;
  arr.makeArray(nullptr);
  PdfObject s;
  for (const char* part : {"12", "34 (ab", "", "cd) /N", "ame"}) arr.arrayAppend(s.makeStream(memStream(part)));
  PdfObject notStream;
  arr.arrayAppend(notStream.makeInt(5));
  arr.arrayAppend(s.makeStream(memStream(" 9")));
  {
    PdfTokenizer t(nullptr, &arr);
    EXPECT_EQ(tokens(t), "int:12 | int:34 | str:abcd | name:N | cmd:ame | int:9");
    EXPECT_EQ(t.readChar(), -1);
    EXPECT_EQ(t.peekChar(), -1);
    EXPECT_EQ(t.currentStream(), nullptr);
  }
  // The tokenizer borrowed the array: it is still whole.
  EXPECT_EQ(arr.arrayValue()->refCount(), 1);
  EXPECT_EQ(arr.arrayCount(), 7);
  // The streams rewind for a second reading.
  PdfTokenizer again(nullptr, &arr);
  EXPECT_EQ(tokens(again), "int:12 | int:34 | str:abcd | name:N | cmd:ame | int:9");
  arr.release();
}

TEST(Tokenizer, OverStreamObjectAndPeekAtBoundary) {
  PdfObject so;
  so.makeStream(memStream("ab"));
  {
    PdfTokenizer t(nullptr, &so);
    EXPECT_EQ(t.peekChar(), 'a');
    EXPECT_EQ(t.readChar(), 'a');
    EXPECT_EQ(t.readChar(), 'b');
    EXPECT_EQ(t.peekChar(), -1);
  }
  EXPECT_EQ(so.streamValue()->refCount(), 1);
  so.release();

  PdfObject i;
  i.makeInt(3);
  PdfTokenizer none(nullptr, &i);
  EXPECT_EQ(tokens(none), "");
}

TEST(Tokenizer, SkipLine) {
  const struct {
    std::string input;
    std::string rest;
  } cases[] = {{"abc\ndef", "def"}, {"abc\r\ndef", "def"}, {"abc\rdef", "def"}, {"abc\n\ndef", "\ndef"}, {"abc", ""}};
  for (const auto& c : cases) {
    PdfTokenizer t(nullptr, memStream(c.input));
    t.skipLine();
    std::string rest;
    int ch;
    while ((ch = t.readChar()) != -1) rest += static_cast<char>(ch);
    EXPECT_EQ(rest, c.rest) << c.input;
  }
}

// Text as a zlib stream of stored blocks, read through the Flate decoder:
// the tokenizer then takes its bytes from the decoder's window in runs.
Stream* flateOf(const std::string& text) {
  std::string z("\x78\x01", 2);
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(text.size() - at, 65535);
    z += static_cast<char>(at + n == text.size() ? 1 : 0);
    z += static_cast<char>(n & 255);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 255);
    z += static_cast<char>((~n >> 8) & 255);
    z.append(text, at, n);
    at += n;
  } while (at < text.size());
  uint32_t a = 1, b = 0;
  for (unsigned char c : text) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) z += static_cast<char>((adler >> shift) & 255);
  return new FlateStream(memStream(z), 1, 1, 1, 8);
}

TEST(Tokenizer, FlateRunsGiveTheSameTokens) {
  // Long enough that tokens straddle the decoder's 32 KB window.
  std::string longText;
  for (int i = 0; longText.size() < 70000; ++i)
    longText += std::to_string(i * 7919 % 100003) + (i % 3 ? " 0.25 -.5 rg " : " /Name#41 (s\\)t) <4142> true null %c\r\n");
  const std::string inputs[] = {"1 0 R -.5 5. 3.25 +7 --4", "(a(b)c\\n\\053) <41 4 2> <<[]>>{}", "/A#42 /  %x\n q Q BT",
                                std::string(200, 'k') + " 12", "12", "", longText};
  for (const std::string& in : inputs) {
    PdfTokenizer plain(nullptr, memStream(in));
    PdfTokenizer flate(nullptr, flateOf(in));
    EXPECT_EQ(tokens(flate), tokens(plain)) << in.substr(0, 40);
  }
}

TEST(Tokenizer, FlateRunsStopAtTheTokenForOtherReaders) {
  // Inline image data and single bytes read past the last token, never past
  // what the decoder handed the tokenizer in its run.
  std::unique_ptr<PdfParser> p(new PdfParser(nullptr, new PdfTokenizer(nullptr, flateOf("BI /W 1 ID x)y\x01 EI Q 5")), true));
  std::string seen;
  PdfObject o;
  for (int i = 0; i < 4; ++i) {
    p->readObject(&o);
    seen += describe(o) + " ";
    o.release();
  }
  EXPECT_EQ(seen, "cmd:BI name:W int:1 cmd:ID ");
  Stream* s = p->currentStream();
  ASSERT_NE(s, nullptr);
  std::string data;
  for (int i = 0; i < 4; ++i) data += static_cast<char>(s->readByte());
  EXPECT_EQ(data, "x)y\x01");
  for (const char* want : {"cmd:EI", "cmd:Q", "int:5", "eof"}) {
    p->readObject(&o);
    EXPECT_EQ(describe(o), want);
    o.release();
  }

  PdfTokenizer t(nullptr, flateOf("ab cd\nef"));
  PdfObject tok;
  EXPECT_EQ(describe(*t.nextToken(&tok)), "cmd:ab");
  tok.release();
  EXPECT_EQ(t.peekChar(), ' ');
  t.skipLine();
  EXPECT_EQ(t.readChar(), 'e');
  EXPECT_EQ(describe(*t.nextToken(&tok)), "cmd:f");
  tok.release();
}

}  // namespace
