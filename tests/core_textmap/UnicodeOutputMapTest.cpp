/*
 * Checks the maps that turn a Unicode value into output bytes: the built-in range maps and
 * encoders fetched by name from the settings, and maps read from a registered map file. Each map
 * comes from ScopedSettings through unicodeMapFor, is encoded into a fixed buffer by the encode
 * helper, and is released once per request. A second request for the same name returns the same
 * object, so every request is paired with its own release.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "engine/core/textmap/UnicodeOutputMap.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes u into a zeroed 16-byte buffer with room for size bytes and keeps only the n bytes the
// map reports. A result of 0 means the value is unmapped or its bytes do not fit. For example,
// Latin1 U+FB03 needs three bytes, so a room of 2 gives nothing. size must not exceed 16, the
// buffer's length.
Bytes encode(const UnicodeOutputMap* m, uint32_t u, int size = 16) {
  uint8_t buf[16] = {};
  int n = m->encode(u, buf, size);
  return Bytes(buf, buf + n);
}

// The caller holds one reference to the returned map and must release it; null means the name is
// unknown.
UnicodeOutputMap* builtin(ScopedSettings& s, const char* name) {
  GString n(name);
  return s->unicodeMapFor(&n);
}

// Each case gives the map name, the code point, the room in bytes and the expected bytes. An empty
// expectation covers both unmapped values and values that do not fit: UTF-8 U+1F600 needs four
// bytes, so a room of 3 gives nothing.
TEST(BuiltinUnicodeMaps, Encode) {
  ScopedSettings s;
  struct Case {
    const char* map;
    uint32_t u;
    int size;
    Bytes expected;
  } cases[] = {
      {"Latin1", 0x00E9, 16, {0xE9}},
      {"Latin1", 0x2014, 16, {0x2D, 0x2D}},
      {"Latin1", 0xFB03, 16, {0x66, 0x66, 0x69}},
      {"Latin1", 0xFB03, 2, {}},  // does not fit
      {"Latin1", 0x00AD, 16, {}},
      {"Latin1", 0x0009, 16, {}},
      {"Latin1", 0x000A, 16, {0x0A}},
      {"Latin1", 0x00A0, 16, {0x20}},
      {"Latin1", 0xF761, 16, {0x41}},
      {"Latin1", 0xF77A, 16, {0x5A}},
      {"Latin1", 0x10000, 16, {}},
      {"ASCII7", 0x0060, 16, {}},
      {"ASCII7", 0x2018, 16, {0x60}},
      {"ASCII7", 0x00C6, 16, {0x41, 0x45}},
      {"ASCII7", 0x00A9, 16, {0x28, 0x63, 0x29}},
      {"ASCII7", 0x00D2, 16, {0x4F}},
      {"Symbol", 0x03B1, 16, {0x61}},
      {"Symbol", 0x2200, 16, {0x22}},
      {"Symbol", 0xF8FE, 16, {0xFE}},
      {"Symbol", 0x0041, 16, {}},
      {"ZapfDingbats", 0x2701, 16, {0x21}},
      {"ZapfDingbats", 0x27BE, 16, {0xFE}},
      {"ZapfDingbats", 0x2705, 16, {}},
      {"UTF-8", 0x0041, 16, {0x41}},
      {"UTF-8", 0x00E9, 1, {}},
      {"UTF-8", 0x00E9, 2, {0xC3, 0xA9}},
      {"UTF-8", 0x20AC, 16, {0xE2, 0x82, 0xAC}},
      {"UTF-8", 0x1F600, 16, {0xF0, 0x9F, 0x98, 0x80}},
      {"UTF-8", 0x1F600, 3, {}},
      {"UTF-8", 0x110000, 16, {}},
      // A lone surrogate has no UTF-8 form: the replacement character.
      {"UTF-8", 0xD800, 16, {0xEF, 0xBF, 0xBD}},
      {"UTF-8", 0xDFFF, 16, {0xEF, 0xBF, 0xBD}},
      {"UCS-2", 0x20AC, 16, {0x20, 0xAC}},
      {"UCS-2", 0x20AC, 1, {}},
      {"UCS-2", 0x10000, 16, {}},
  };
  // ASSERT stops the test on an unknown map name before encode would use a null map.
  for (const Case& c : cases) {
    UnicodeOutputMap* m = builtin(s, c.map);
    ASSERT_NE(nullptr, m) << c.map;
    EXPECT_EQ(c.expected, encode(m, c.u, c.size)) << c.map << " U+" << std::hex << c.u;
    m->release();
  }
}

// The four 8-bit maps are range maps that are not Unicode; UTF-8 and UCS-2 are encoders whose
// isUnicode is true.
TEST(BuiltinUnicodeMaps, Forms) {
  ScopedSettings s;
  struct {
    const char* name;
    UnicodeOutputMap::Form form;
    bool unicode;
  } cases[] = {{"Latin1", UnicodeOutputMap::formRanges, false},
               {"ASCII7", UnicodeOutputMap::formRanges, false},
               {"Symbol", UnicodeOutputMap::formRanges, false},
               {"ZapfDingbats", UnicodeOutputMap::formRanges, false},
               {"UTF-8", UnicodeOutputMap::formEncoder, true},
               {"UCS-2", UnicodeOutputMap::formEncoder, true}};
  for (const auto& c : cases) {
    UnicodeOutputMap* m = builtin(s, c.name);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(c.form, m->form()) << c.name;
    EXPECT_EQ(c.unicode, m->isUnicode()) << c.name;
    // The built-in map is shared: the same object each time.
    UnicodeOutputMap* again = builtin(s, c.name);
    EXPECT_EQ(m, again);
    again->release();
    m->release();
  }
  EXPECT_EQ(nullptr, builtin(s, "latin1"));  // names are case-sensitive
}

// Registering the fixture file under the name Test makes unicodeMapFor read it as a formFile map.
// The cases cover single bytes, a two-byte code, an eight-byte sequence and a line the loader
// skips.
TEST(UnicodeOutputMapFile, LoadsLinesOfTheMapFile) {
  ScopedSettings s;
  GString name("Test"), file(mapFixture("other/TestMap").c_str());
  s->setUnicodeMapFile(&name, &file);
  UnicodeOutputMap* m = s->unicodeMapFor(&name);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(UnicodeOutputMap::formFile, m->form());
  EXPECT_FALSE(m->isUnicode());
  EXPECT_EQ(Bytes{0xE9}, encode(m, 0xE9));
  EXPECT_EQ((Bytes{0x81, 0x40}), encode(m, 0x3000));
  EXPECT_EQ(Bytes{0x41}, encode(m, 0x41));
  EXPECT_EQ(Bytes{0x7E}, encode(m, 0x7E));
  EXPECT_EQ(Bytes{}, encode(m, 0x7F));
  EXPECT_EQ((Bytes{0x1B, 0x24, 0x42, 0x21, 0x4B, 0x1B, 0x28, 0x42}), encode(m, 0x20AC));
  // U+20AC needs eight bytes here, so a room of 7 yields nothing rather than a cut-off sequence.
  EXPECT_EQ(Bytes{}, encode(m, 0x20AC, 7));
  EXPECT_EQ(Bytes{}, encode(m, 0x2022));  // three tokens with a long code: skipped
  UnicodeOutputMap* again = s->unicodeMapFor(&name);
  EXPECT_EQ(m, again);  // from the cache
  again->release();
  m->release();
  // A name with neither a built-in map nor a registered file yields null.
  GString unknown("Nothing");
  EXPECT_EQ(nullptr, s->unicodeMapFor(&unknown));
}

// The data comes from PG_LANGDATA_DIR and, unlike the collection test, there is no skip, so the
// ASSERT fails when the file is absent.
TEST(UnicodeOutputMapFile, GeneratedShiftJis) {
  ScopedSettings s;
  std::string path = std::string(PG_LANGDATA_DIR) + "/UnicodeMap/Shift-JIS";
  GString name("Shift-JIS"), file(path.c_str());
  s->setUnicodeMapFile(&name, &file);
  UnicodeOutputMap* m = s->unicodeMapFor(&name);
  ASSERT_NE(nullptr, m) << path;
  EXPECT_EQ(Bytes{0x41}, encode(m, 0x41));
  EXPECT_EQ((Bytes{0x82, 0xA0}), encode(m, 0x3042));  // hiragana a
  EXPECT_EQ((Bytes{0x88, 0x9F}), encode(m, 0x4E9C));
  EXPECT_EQ(Bytes{0xB1}, encode(m, 0xFF71));           // half-width katakana a
  EXPECT_EQ(Bytes{}, encode(m, 0x0E01));
  m->release();
}

}  // namespace
