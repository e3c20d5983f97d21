// The Type 1 header scan: font name, standard and own encodings, the limits
// of the array reader.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/fontfile/FoFiTables.h"
#include "engine/graphics/fontfile/FoFiType1.h"

namespace {

struct Scan {
  std::string text;
  FoFiType1* ff;
  explicit Scan(std::string t) : text(std::move(t)), ff(FoFiType1::loadFromBuffer(text.data(), (int)text.size())) {}
  ~Scan() { delete ff; }
};

const char kHeader[] =
    "%!PS-AdobeFont-1.0: Times-Roman 001.007\r\n"
    "/FontName /Times-Roman def\r\n"
    "/Encoding 256 array\r\n"
    "0 1 255 {1 index exch /.notdef put} for\r\n"
    "dup 32 /space put\r\n"
    "  dup\t8#101 /A put\r\n"
    "dup 300 /X put\r\n"
    "dup 66 /B put\r\n"
    "dup 66 /Beta put\r\n"
    "dup 67\r\n"
    "readonly def\r\n"
    "dup 68 /D put\r\n"
    "currentdict end\r\n";

TEST(FoFiType1, NameAndOwnEncoding) {
  Scan s(kHeader);
  ASSERT_STREQ(s.ff->fontName(), "Times-Roman");
  const char* const* enc = s.ff->encodingNames();
  ASSERT_NE(enc, nullptr);
  EXPECT_STREQ(enc[32], "space");
  EXPECT_STREQ(enc[65], "A");   // radix notation 8#101
  EXPECT_STREQ(enc[66], "Beta");  // a later line replaces the entry
  EXPECT_EQ(enc[67], nullptr);    // digits at the end of the text give nothing
  EXPECT_EQ(enc[68], nullptr);    // after "readonly def"
  EXPECT_EQ(enc[0], nullptr);
  int named = 0;
  for (int i = 0; i < 256; ++i) named += enc[i] != nullptr;
  EXPECT_EQ(named, 3);  // 300 is ignored
}

TEST(FoFiType1, StandardEncodingIsShared) {
  {
    Scan s("%!FontType1\n/FontName /Courier def\n/Encoding StandardEncoding def\nrest\n");
    EXPECT_STREQ(s.ff->fontName(), "Courier");
    EXPECT_EQ(s.ff->encodingNames(), StandardEncodingNames);
  }
  // Destroying the font left the shared table alone.
  EXPECT_STREQ(StandardEncodingNames[65], "A");
}

TEST(FoFiType1, DegenerateHeaders) {
  struct Case {
    const char* text;
    const char* name;
    bool encoding;
  } cases[] = {
      // One line without a line end: nothing is examined past it.
      {"/Encoding StandardEncoding def", nullptr, true},
      {"/FontName /OnlyLine def", "OnlyLine", false},
      {"", nullptr, false},
      // A /FontName without a name token.
      {"/FontName      \n/\n", nullptr, false},
      // CR alone and LF alone end lines too.
      {"x\r/FontName /CrFont def\n/Encoding 256 array\ndup 33 /exclam put\nreadonly def\n", "CrFont", true},
      // The array's last line is never examined.
      {"/Encoding 256 array\ndup 33 /exclam put", nullptr, true},
  };
  for (const Case& c : cases) {
    Scan s(c.text);
    if (c.name)
      EXPECT_STREQ(s.ff->fontName(), c.name) << c.text;
    else
      EXPECT_EQ(s.ff->fontName(), nullptr) << c.text;
    EXPECT_EQ(s.ff->encodingNames() != nullptr, c.encoding) << c.text;
  }
  Scan last("/Encoding 256 array\ndup 33 /exclam put");
  EXPECT_EQ(last.ff->encodingNames()[33], nullptr);
}

TEST(FoFiType1, HugeCodeSaturates) {
  Scan s("/Encoding 256 array\ndup 99999999999999999999999 /X put\ndup 4294967361 /Y put\nreadonly def\n");
  const char* const* enc = s.ff->encodingNames();
  ASSERT_NE(enc, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(enc[i], nullptr) << i;
}

TEST(FoFiType1, ScanStopsAfterHundredLines) {
  std::string t;
  for (int i = 0; i < 100; ++i) t += "% filler\n";
  t += "/FontName /Late def\n";
  Scan s(t);
  EXPECT_EQ(s.ff->fontName(), nullptr);
  Scan s2(t.substr(9));
  EXPECT_STREQ(s2.ff->fontName(), "Late");
}

}  // namespace
