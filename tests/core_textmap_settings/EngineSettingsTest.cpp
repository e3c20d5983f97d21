/*
 * Exercises EngineSettings: the default of each setting, setters and their side effects, yes/no
 * parsing, glyph-name tables, numeric glyph names, display-font registration, and lookups of
 * language files and cached maps. Each test builds its own settings object. Unicode output maps
 * and ToUnicode tables handed out by it are released by the test, while DisplayFontParam objects
 * passed to addDisplayFont are not deleted by the test afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/core/base/EngineError.h"
#include "engine/core/base/GString.h"

namespace {

// Builds a path under PG_TEST_DATA_DIR/maps for the map fixtures.
std::string fixture(const std::string& rel) { return std::string(PG_TEST_DATA_DIR) + "/maps/" + rel; }

// Each getter is read once into a row of name, value and expected default, so a failing row is
// reported by its name. Some rows read public fields directly instead of calling a getter.
TEST(EngineSettings, Defaults) {
  EngineSettings s;
  struct {
    const char* name;
    int value;
    int expected;
  } ints[] = {
      {"psLevel", s.getPsLevel(), 2},
      {"paperWidth", s.getPrintPaperWidth(), 595},
      {"paperHeight", s.getPrintPaperHeight(), 842},
      {"enlarge", s.getPrintEnlargeToFit(), 0},
      {"shrink", s.getPrintShrinkToFit(), 1},
      {"center", s.getPrintCenter(), 1},
      {"duplex", s.getPrintDuplex(), 0},
      {"embedType1", s.getPrintEmbedType1(), 1},
      {"embedTrueType", s.getPrintEmbedTrueType(), 1},
      {"embedCIDCff", s.getPrintEmbedCIDCff(), 1},
      {"embedCIDTrueType", s.getPrintEmbedCIDTrueType(), 1},
      {"imagesAsResources", s.getPrintImagesAsResources(), 0},
      {"opi", s.getPrintOpi(), 0},
      {"hex", s.getPrintHexEncoding(), 0},
      {"eol", s.getTextEolKind(), 1},
      {"pageBreaks", s.getTextPageBreaks(), 1},
      {"keepSmall", s.getTextKeepSmallChars(), 0},
      {"fontEngine", s.getFontEngineEnabled(), 1},
      {"smoothText", s.smoothText(), 1},
      {"smoothLineArt", s.smoothLineArt(), 1},
      {"strokeAdjust", s.getStrokeAdjust(), 1},
      {"screenKind", s.getScreenKind(), 0},
      {"screenSize", s.getScreenSize(), -1},
      {"screenDotRadius", s.getScreenDotRadius(), -1},
      {"numericNames", s.getMapNumericGlyphNames(), 1},
      {"unnamedToSelf", s.getMapUnnamedCodesToSelf(), 0},
      {"trace", s.getTraceOperators(), 0},
      {"silenced", s.getErrorsSilenced(), 0},
      {"processLinearized", s.processLinearized, 1},
      {"exportResolution", s.exportResolution, 72},
      {"xmlOptions", s.xmlOptions, 1},
      {"textUnicode", s.textUnicode, 1},
  };
  for (const auto& c : ints) EXPECT_EQ(c.expected, c.value) << c.name;
  EXPECT_EQ(1.0, s.getScreenGamma());
  EXPECT_EQ(0.0, s.getScreenBlackThreshold());
  EXPECT_EQ(1.0, s.getScreenWhiteThreshold());
  // The imageable area defaults to the whole default paper, from 0,0 to 595,842.
  int x1, y1, x2, y2;
  s.getPrintImageableArea(&x1, &y1, &x2, &y2);
  EXPECT_EQ(0, x1);
  EXPECT_EQ(0, y1);
  EXPECT_EQ(595, x2);
  EXPECT_EQ(842, y2);
  // The default text encoding map is Latin1, and it comes with a reference that the test releases.
  UnicodeOutputMap* m = s.getTextEncodingMap();
  ASSERT_NE(nullptr, m);
  GString latin1("Latin1");
  EXPECT_TRUE(m->matches(&latin1));
  m->release();
}

// Setting one paper dimension resets the imageable area to the full new paper, while the other
// dimension keeps its value. For example, width 612 gives x2 612 and leaves y2 at 842.
TEST(EngineSettings, PaperSizeResetsTheImageableArea) {
  EngineSettings s;
  s.setPrintPaperWidth(612);
  int x1, y1, x2, y2;
  s.getPrintImageableArea(&x1, &y1, &x2, &y2);
  EXPECT_EQ(0, x1);
  EXPECT_EQ(612, x2);
  EXPECT_EQ(0, y1);
  EXPECT_EQ(842, y2);
  s.setPrintPaperHeight(792);
  s.getPrintImageableArea(&x1, &y1, &x2, &y2);
  EXPECT_EQ(792, y2);
  EXPECT_EQ(612, s.getPrintPaperWidth());
  EXPECT_EQ(792, s.getPrintPaperHeight());
}

// Values such as PostScript level 5 and duplex 7 come back exactly as set. The four embed flags
// are checked together by a sum that is zero only when each flag is zero.
TEST(EngineSettings, SettersStoreValues) {
  EngineSettings s;
  s.setPsLevel(5);
  s.setPrintDuplex(7);
  s.setPrintEmbedType1(0);
  s.setPrintEmbedTrueType(0);
  s.setPrintEmbedCIDCff(0);
  s.setPrintEmbedCIDTrueType(0);
  s.setPrintOpi(1);
  s.setPrintHexEncoding(1);
  s.setExportResolution(150);
  s.setXmlOptions(63);
  s.setTextUnicode(0);
  s.setProcessLinearized(0);
  EXPECT_EQ(5, s.getPsLevel());
  EXPECT_EQ(7, s.getPrintDuplex());
  EXPECT_EQ(0, s.getPrintEmbedType1() + s.getPrintEmbedTrueType() + s.getPrintEmbedCIDCff() +
                   s.getPrintEmbedCIDTrueType());
  EXPECT_EQ(1, s.getPrintOpi());
  EXPECT_EQ(1, s.getPrintHexEncoding());
  EXPECT_EQ(150, s.exportResolution);
  EXPECT_EQ(63, s.xmlOptions);
  EXPECT_EQ(0, s.textUnicode);
  EXPECT_EQ(0, s.processLinearized);
}

// setGlyphAntialiasText returns 1 only for the exact lower-case words yes and no, and then sets
// smoothText. Other text, such as Yes, NO, an empty string or a trailing space, returns 0 and
// leaves the earlier value; for example, NO after no keeps 0.
TEST(EngineSettings, YesNoSwitches) {
  EngineSettings s;
  struct {
    const char* text;
    int result;
    int after;
  } cases[] = {{"Yes", 0, 1}, {"no", 1, 0}, {"NO", 0, 0}, {"", 0, 0}, {"yes ", 0, 0}, {"yes", 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, s.setGlyphAntialiasText(c.text)) << c.text;
    EXPECT_EQ(c.after, s.smoothText()) << c.text;
  }
  // The line-art switch is separate: turning it off leaves smoothText as the last case set it,
  // which is 1.
  EXPECT_EQ(1, s.setVectorAntialiasText("no"));
  EXPECT_EQ(0, s.smoothLineArt());
  EXPECT_EQ(1, s.smoothText());
}

// Both tables return 0 for a name they do not know.
TEST(EngineSettings, GlyphNameTables) {
  EngineSettings s;
  EXPECT_EQ(32, s.macRomanCodeForName("space"));
  EXPECT_EQ(240, s.macRomanCodeForName("apple"));
  EXPECT_EQ(219, s.macRomanCodeForName("currency"));
  EXPECT_EQ(0x41, s.macRomanCodeForName("A"));
  EXPECT_EQ(0x8A, s.macRomanCodeForName("adieresis"));
  EXPECT_EQ(0, s.macRomanCodeForName("nosuchname"));
  EXPECT_EQ(0x41, s.unicodeForGlyphName("A"));
  EXPECT_EQ(0xC1, s.unicodeForGlyphName("Aacute"));
  EXPECT_EQ(0x20AC, s.unicodeForGlyphName("Euro"));
  EXPECT_EQ(0xFB01, s.unicodeForGlyphName("fi"));
  EXPECT_EQ(0x3042, s.unicodeForGlyphName("ahiragana"));
  EXPECT_EQ(0, s.unicodeForGlyphName("nosuchname"));
}

// Names outside the glyph list in the forms "uniXXXX[XXXX...]" and
// "uXXXX[XX]" (upper-case hexadecimal) read as their Unicode values.
TEST(EngineSettings, NumericFormGlyphNames) {
  EngineSettings s;
  // An empty list means unicodesForGlyphName gives 0 values and unicodeForGlyphName gives 0.
  // Otherwise the single-value call must return the first value of the list.
  const struct {
    const char* name;
    std::vector<uint32_t> values;
  } cases[] = {
      {"uni0041", {0x41}},
      {"uni00410042", {0x41, 0x42}},
      {"uni00660066006C", {0x66, 0x66, 0x6C}},
      {"uniE000", {0xE000}},
      {"uniFFFF", {0xFFFF}},
      {"u0041", {0x41}},
      {"u1F600", {0x1F600}},
      {"u10FFFF", {0x10FFFF}},
      {"uacute", {0xFA}},  // the glyph list's own "u" name
      {"Euro", {0x20AC}},
      {"uniD800", {}},  // surrogates give nothing
      {"uDFFF", {}},
      {"uni0041DC00", {}},  // one bad group spoils the name
      {"u110000", {}},
      {"uni004", {}},
      {"uni004100", {}},
      {"uni", {}},
      {"Uni0041", {}},
      {"uni00e9", {}},  // lower-case digits
      {"u00e9", {}},
      {"u041", {}},
      {"u12345678", {}},
      // The glyph list's reading of other names: a variant's suffix after
      // the first period dropped, ligature components joined by underscores
      // (every one with a value); one printable character is itself.
      {"uni0041.sc", {0x41}},
      {"one.superior", {0x31}},
      {"f_f_i.alt", {0x66, 0x66, 0x69}},
      {"T_uni00E9", {0x54, 0xE9}},
      {"f_zz", {}},
      {"_f", {}},
      {".notdef", {}},
      {".", {0x2E}},
      {"7", {0x37}},
      {"#28", {0x28}},
      {"#5b", {0x5B}},
      {"#0B", {}},
      {"#41A", {}},
      {"#20", {}},
      {"\x7f", {}},
      {"uni 0041", {}},
      {"", {}},
  };
  // The trace labels both expectations with the name. The eight slots of out are enough for every
  // case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t out[8] = {};
    const int n = s.unicodesForGlyphName(c.name, out, 8);
    EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.values);
    EXPECT_EQ(s.unicodeForGlyphName(c.name), c.values.empty() ? 0 : static_cast<int>(c.values[0]));
  }
  // Only as many values as there is room for; the first alone when one.
  uint32_t two[2];
  // With room for two, the three-group name returns 2 and fills the first two values, 0x41 and
  // 0x42.
  EXPECT_EQ(2, s.unicodesForGlyphName("uni004100420043", two, 2));
  EXPECT_EQ(0x42u, two[1]);
  // A room of 0 returns 0 even for a valid name.
  EXPECT_EQ(0, s.unicodesForGlyphName("uni0041", two, 0));
  // Builds uni followed by forty four-digit groups, with the last group replaced by D800. With
  // room for only 2 values the call still returns 0, because groups beyond the room are validated
  // too.
  const std::string many = "uni" + std::string(4 * 40, '0').replace(4 * 39, 4, "D800");
  EXPECT_EQ(0, s.unicodesForGlyphName(many.c_str(), two, 2)) << "groups past the room are checked too";
}

// addDisplayFont keeps one entry per name, so after the second add only second is found under Foo,
// and an unregistered name finds nothing.
TEST(EngineSettings, DisplayFontsReplaceByName) {
  EngineSettings s;
  auto* first = new DisplayFontParam(new GString("Foo"), DisplayFontParam::type1);
  first->path = new GString("a.pfb");
  s.addDisplayFont(first);
  auto* second = new DisplayFontParam(new GString("Foo"), DisplayFontParam::trueType);
  second->path = new GString("b.ttf");
  s.addDisplayFont(second);  // deletes first (ASan would report a leak or a double free)
  GString foo("Foo");
  EXPECT_EQ(second, s.findDisplayFont(&foo));
  GString bar("Bar");
  EXPECT_EQ(nullptr, s.findDisplayFont(&bar));

  // findDisplayCIDFont matches on the collection: a null font name still finds the entry, but a
  // null collection finds nothing.
  auto* cid = new DisplayFontParam(new GString("Adobe-Japan1"), DisplayFontParam::trueType);
  s.addDisplayCIDFont(cid);
  GString coll("Adobe-Japan1"), name("MS-Mincho");
  EXPECT_EQ(cid, s.findDisplayCIDFont(&name, &coll));
  EXPECT_EQ(cid, s.findDisplayCIDFont(nullptr, &coll));
  EXPECT_EQ(nullptr, s.findDisplayCIDFont(&name, nullptr));
}

// With no folders or files registered, every lookup and open returns null.
TEST(EngineSettings, LanguageFilesNeedRegistration) {
  EngineSettings s;
  GString coll("Adobe-Japan1"), name("90ms-RKSJ-H");
  EXPECT_EQ(nullptr, s.openCMapFile(&coll, &name));  // no folders: nothing is opened
  EXPECT_EQ(nullptr, s.openToUnicodeFile("Foo"));
  GString enc("Latin2");
  EXPECT_EQ(nullptr, s.openUnicodeMapFile(&enc));
  EXPECT_EQ(nullptr, s.getCIDToUnicode(&coll));
  EXPECT_EQ(nullptr, s.getUnicodeToUnicode(&name));
  EXPECT_EQ(nullptr, s.findPrintResidentFont(&name));
  EXPECT_EQ(nullptr, s.findPrint16BitFont(&name, &coll, 0));
}

// A second setCIDToUnicodeFile under the same collection name replaces the file, so Missing ends
// up pointing at a file that does not exist and loads nothing. For the good file, the second
// getCIDToUnicode returns the cached object, and each returned pointer carries its own reference,
// hence the two releases.
TEST(EngineSettings, CidToUnicodeThroughTheCache) {
  EngineSettings s;
  GString coll("Test-Coll"), bad("Missing"), file(fixture("other/Test-Coll-cid2uni").c_str()),
      none(fixture("other/none").c_str());
  s.setCIDToUnicodeFile(&bad, &file);
  s.setCIDToUnicodeFile(&bad, &none);  // replaces the earlier name
  EXPECT_EQ(nullptr, s.getCIDToUnicode(&bad));
  s.setCIDToUnicodeFile(&coll, &file);
  ToUnicodeTable* t = s.getCIDToUnicode(&coll);
  ASSERT_NE(nullptr, t);
  ToUnicodeTable* again = s.getCIDToUnicode(&coll);
  EXPECT_EQ(t, again);
  uint32_t u = 0;
  EXPECT_EQ(1, t->lookup(3, &u, 1));
  EXPECT_EQ(0x3042u, u);
  again->release();
  t->release();
}

// The encoding is chosen by name. Shift-JIS has no built-in map, so getTextEncodingMap returns
// null until a map file is registered under that name. After that, the same setting resolves to
// the file map, and U+3042 encodes to two bytes.
TEST(EngineSettings, TextEncodingChoosesTheMap) {
  EngineSettings s;
  s.setTextEncoding("UTF-8");
  UnicodeOutputMap* m = s.getTextEncodingMap();
  ASSERT_NE(nullptr, m);
  EXPECT_TRUE(m->isUnicode());
  m->release();
  s.setTextEncoding("Shift-JIS");
  EXPECT_EQ(nullptr, s.getTextEncodingMap());
  GString name("Shift-JIS"), file((std::string(PG_LANGDATA_DIR) + "/UnicodeMap/Shift-JIS").c_str());
  s.setUnicodeMapFile(&name, &file);
  m = s.getTextEncodingMap();
  ASSERT_NE(nullptr, m);
  uint8_t buf[4];
  EXPECT_EQ(2, m->encode(0x3042, buf, 4));
  m->release();
}

// engineErrorsSilenced stays false before, during and after the lifetime of a settings object.
TEST(EngineSettings, ErrorReporterAsksTheLiveSettings) {
  EXPECT_FALSE(engineErrorsSilenced());
  {
    EngineSettings s;
    EXPECT_FALSE(engineErrorsSilenced());  // the flag is off and fixed
  }
  EXPECT_FALSE(engineErrorsSilenced());
}

}  // namespace
