#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "engine/core/textmap/GlyphNameData.h"
#include "engine/core/textmap/GlyphNameHash.h"
#include "engine/core/textmap/StandardFontWidths.h"

namespace {

TEST(GlyphNameHash, GrowsAtHalfFullAndKeepsEntries) {
  GlyphNameHash h;
  EXPECT_EQ(31, h.slotCount());
  for (int i = 0; i < 15; ++i) h.add(("g" + std::to_string(i)).c_str(), 100 + i);
  EXPECT_EQ(31, h.slotCount());
  h.add("g15", 115);
  EXPECT_EQ(63, h.slotCount());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(100 + i, h.lookup(("g" + std::to_string(i)).c_str()));
  EXPECT_EQ(0, h.lookup("g16"));
  h.add("g3", 7);  // a name already present takes the new value
  EXPECT_EQ(7, h.lookup("g3"));
  EXPECT_EQ(0, h.lookup(""));
}

TEST(GlyphNameHash, StaticNamesAreKeptAndMixWithCopies) {
  static const char* const names[] = {"alpha", "beta", "gamma"};
  GlyphNameHash h;
  for (int i = 0; i < 20; ++i) h.add(("c" + std::to_string(i)).c_str(), i + 1);  // grows over both kinds
  for (int i = 0; i < 3; ++i) h.addStatic(names[i], 50 + i);
  std::string transient = "beta";
  h.add(transient.c_str(), 9);  // replacing keeps the static name
  transient = "zzzz";
  EXPECT_EQ(50, h.lookup("alpha"));
  EXPECT_EQ(9, h.lookup("beta"));
  EXPECT_EQ(52, h.lookup("gamma"));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(i + 1, h.lookup(("c" + std::to_string(i)).c_str()));
}

TEST(GlyphNameHash, HashFunction) {
  EXPECT_EQ(0u, GlyphNameHash::hashName(""));
  EXPECT_EQ(uint32_t('a'), GlyphNameHash::hashName("a"));
  EXPECT_EQ(uint32_t(17 * 'a' + 'b'), GlyphNameHash::hashName("ab"));
  EXPECT_EQ(uint32_t(17 * 255 + 128), GlyphNameHash::hashName("\xFF\x80"));
}

// The tables laid out at build time: every slot names an entry once, every
// entry is found with its value, and names added to a hash over a table
// come first.
TEST(GlyphNameHash, BuiltInTablesFindEveryNameAndAddedNamesComeFirst) {
  for (const StaticNameTable* t : {&glyphListTable, &macRomanTable}) {
    std::vector<int> seen(t->count, 0);
    int used = 0;
    for (int i = 0; i < t->slotCount; ++i) {
      if (!t->slots[i]) continue;
      ++used;
      ASSERT_LE(t->slots[i], t->count);
      ++seen[t->slots[i] - 1];
    }
    EXPECT_EQ(t->count, used);
    GlyphNameHash h(t);
    for (int i = 0; i < t->count; ++i) {
      EXPECT_EQ(1, seen[i]);
      const char* name = t->text + t->starts[i];
      EXPECT_EQ(t->values[i], h.lookup(name)) << name;
      // The same name in other memory (names compare by content).
      EXPECT_EQ(t->values[i], h.lookup(std::string(name).c_str())) << name;
    }
    EXPECT_EQ(0, h.lookup(""));
    EXPECT_EQ(0, h.lookup("uni0041"));
    EXPECT_EQ(0, h.lookup("Aacutex"));
  }
  // The glyph list's 4,200 names, then 248 names of TeX's fonts it lacks.
  EXPECT_EQ(4448, glyphListTable.count);
  GlyphNameHash h(&glyphListTable);
  EXPECT_EQ(0x41, h.lookup("A"));
  EXPECT_EQ(0x20AC, h.lookup("Euro"));
  EXPECT_EQ(0xFB01, h.lookup("fi"));
  EXPECT_EQ(0x27E8, h.lookup("angbracketleft"));
  EXPECT_EQ(0x2666, h.lookup("diamond")) << "the glyph list's meaning wins over TeX's (U+22C4)";
  h.add("A", 7);
  h.add("uni0041", 0x41);
  EXPECT_EQ(7, h.lookup("A"));
  EXPECT_EQ(0x41, h.lookup("uni0041"));
  EXPECT_EQ(0xC1, h.lookup("Aacute"));
  GlyphNameHash mac(&macRomanTable);
  // A name at two codes keeps the lower one.
  EXPECT_EQ(32, mac.lookup("space"));
  EXPECT_EQ(240, mac.lookup("apple"));
  EXPECT_EQ(219, mac.lookup("currency"));
}

TEST(NameCodeHash, FindsEveryEntry) {
  NameCodeEntry entries[] = {{"a", 1, nullptr}, {"b", 2, nullptr}, {"ab", 3, nullptr}, {"ba", 4, nullptr}};
  NameCodeHash h(entries, 4);
  uint16_t v = 0;
  const char* names[] = {"a", "b", "ab", "ba"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(h.lookup(names[i], &v));
    EXPECT_EQ(i + 1, v);
  }
  EXPECT_FALSE(h.lookup("c", &v));
}

TEST(StandardFontWidths, MetricsOfTheStandardFonts) {
  ScopedSettings s;  // builds the tables
  struct {
    const char* font;
    const char* glyph;
    int width;  // -1: absent
  } cases[] = {
      {"Courier", "a", 600}, {"Courier-BoldOblique", "Euro", 600}, {"Helvetica", "a", 556},
      {"Helvetica", "space", 278}, {"Helvetica-Bold", "a", 556}, {"Times-Roman", "a", 444},
      {"Times-Bold", "A", 722}, {"Times-Italic", "f", 278}, {"Symbol", "alpha", 631},
      {"ZapfDingbats", "a1", 974}, {"Helvetica", "nosuchglyph", -1},
      // Helvetica-Bold alone has "dbldaggerumlaut".
      {"Helvetica-Bold", "dbldaggerumlaut", 556}, {"Helvetica-BoldOblique", "dbldaggerumlaut", -1},
      {"Helvetica", "dbldaggerumlaut", -1},
      // The fonts' own metrics, where the metric-compatible files differ.
      {"Helvetica", "fraction", 167}, {"Helvetica-Bold", "fraction", 167},
      // Central European names, the spacing comma accent among them.
      {"Times-Roman", "Tcommaaccent", 611}, {"Helvetica", "commaaccent", 250}, {"Courier", "commaaccent", 600},
      {"Times-Roman", "Abreve", 722},
      // Names outside the fonts' character sets have no width.
      {"Helvetica", "afii10017", -1}, {"Times-Roman", "Alpha", -1}, {"Courier", "uni0400", -1},
  };
  for (const auto& c : cases) {
    const NameCodeHash* h = standardFontWidthTableFor(c.font);
    ASSERT_NE(nullptr, h) << c.font;
    uint16_t w = 0;
    bool found = h->lookup(c.glyph, &w);
    EXPECT_EQ(c.width >= 0, found) << c.font << " " << c.glyph;
    if (found) {
      EXPECT_EQ(c.width, w) << c.font << " " << c.glyph;
    }
  }
  // The names each font's metrics list.
  const struct {
    const char* font;
    int names;
  } counts[] = {
      {"Courier", 315},      {"Courier-Bold", 315},        {"Courier-BoldOblique", 315}, {"Courier-Oblique", 315},
      {"Helvetica", 315},    {"Helvetica-Bold", 316},      {"Helvetica-BoldOblique", 315},
      {"Helvetica-Oblique", 315}, {"Symbol", 190},         {"Times-Bold", 315},
      {"Times-BoldItalic", 315},  {"Times-Italic", 315},   {"Times-Roman", 315},
      {"ZapfDingbats", 202},
  };
  ASSERT_EQ(standardFontCount, (int)(sizeof counts / sizeof counts[0]));
  for (int i = 0; i < standardFontCount; ++i) {
    EXPECT_STREQ(counts[i].font, standardFontWidthSources[i].fontName);
    EXPECT_EQ(counts[i].names, standardFontWidthSources[i].count) << counts[i].font;
  }
  for (int i = 0; i < standardFontCount; ++i) {
    const NameCodeHash* first = standardFontWidthTable(i);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(first, standardFontWidthTable(i));  // built once
  }
  EXPECT_EQ(nullptr, standardFontWidthTable(standardFontCount));
}

}  // namespace
