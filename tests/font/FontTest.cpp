// Fonts built from font dictionaries written as text: names, metrics,
// encodings, widths, Unicode, CID decoding and the document font cache.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/font/FontCache.h"
#include "engine/graphics/font/FontEncodings.h"
#include "engine/graphics/font/FontProgramCache.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/graphics/font/StandardFonts.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "tests/graphics/ObjectText.h"

namespace {

// Each test object installs its own EngineSettings as the global theEngineSettings for the test's
// span. It also gets its own ObjectTextXref from the member initializer, so objects defined with
// define() in one test do not reach another.
class FontTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The global pointer is saved before it is replaced so TearDown can put it back; settings owns
    // the new object and the global only borrows it.
    previous = theEngineSettings;
    settings.reset(new EngineSettings());
    theEngineSettings = settings.get();
  }
  void TearDown() override {
    // The xref is dropped first, while the test's settings are still the global ones; only then is
    // the saved pointer restored and the test's settings freed.
    xref.reset();
    theEngineSettings = previous;
    settings.reset();
  }

  // A font from dictionary text; objects referenced by it are defined
  // first with define().
  std::unique_ptr<GfxFont> font(const std::string& dictText, const char* tag = "F1") {
    PdfObject dict;
    // A parse failure is recorded but not fatal: dict is then no dictionary and font() returns
    // null, which the tests' ASSERT_TRUE(f ...) checks catch.
    EXPECT_TRUE(parseObjectText(dictText, &dict, xref.get())) << dictText;
    // Every font is made as object 7, generation 0, under the given tag; tests that make two fonts
    // of one dictionary pass different tags.
    GfxFont* f = dict.isDict() ? GfxFont::createFromDict(xref.get(), tag, 7, 0, dict.dictValue()) : nullptr;
    // The parsed dictionary is released once createFromDict returns; the caller alone owns the
    // font through the unique_ptr.
    dict.release();
    return std::unique_ptr<GfxFont>(f);
  }
  Gfx8BitFont* simple(const std::unique_ptr<GfxFont>& f) {
    // A null or CID font is flagged here, but the cast still happens: the result is null when f is
    // null and must not be used when f is a CID font.
    EXPECT_TRUE(f && !f->isCIDFont());
    return static_cast<Gfx8BitFont*>(f.get());
  }
  // ASSERT_TRUE in a void helper returns from the helper only, so a failed define leaves the test
  // running with the object undefined.
  void define(int num, const std::string& text) { ASSERT_TRUE(xref->define(num, text)) << text; }

  // Unicode values of code (first only), 0 for none.
  static uint32_t unicodeOf(const GfxFont* f, const uint8_t* bytes, int len, int* used = nullptr) {
    int code, uLen;
    uint32_t u[8];
    double dx, dy, ox, oy;
    // nextChar decodes one character from at most len bytes and returns how many bytes it used;
    // the advance and origin it also gives are dropped here.
    int n = f->nextChar(bytes, len, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
    if (used) *used = n;
    // Only the first of up to 8 values is returned, with 0 standing for none, so a code that maps
    // to U+0000 cannot be told apart from one with no value.
    return uLen > 0 ? u[0] : 0;
  }
  // The advance of one byte code (dx; dy in *dy).
  static double advanceOf(const GfxFont* f, uint8_t byte, double* dy) {
    int code, uLen;
    uint32_t u[8];
    // dx starts at -1, so a call that leaves it unset shows as -1 rather than as an uninitialised
    // value.
    double dx = -1, ox, oy;
    f->nextChar(&byte, 1, &code, u, 8, &uLen, &dx, dy, &ox, &oy);
    return dx;
  }
  // Every value one byte code gives.
  static std::vector<uint32_t> unicodesOf(const GfxFont* f, uint8_t byte) {
    int code, uLen;
    uint32_t u[8];
    double dx, dy, ox, oy;
    f->nextChar(&byte, 1, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
    // Copies uLen values; an empty vector means the code has no Unicode value.
    return std::vector<uint32_t>(u, u + uLen);
  }

  // Owns the settings that SetUp installs; it is reset in TearDown after the global pointer has
  // been restored.
  std::unique_ptr<EngineSettings> settings;
  // The global settings pointer in force before the test, put back by TearDown.
  EngineSettings* previous = nullptr;
  // Holds the objects of define() and resolves references in parsed text; the document's font
  // cache and program cache are looked up by this pointer.
  std::unique_ptr<ObjectTextXref> xref{new ObjectTextXref()};
};

TEST_F(FontTest, AliasOfStandardFontTakesItsNameMetricsAndWidths) {
  auto f = font("<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold >>");
  ASSERT_TRUE(f && f->isOk());
  EXPECT_STREQ(f->name()->cString(), "Helvetica-Bold");
  EXPECT_STREQ(f->baseFontName()->cString(), "Arial,Bold");
  // Arial,Bold is not a standard name, so the alias table maps it to Helvetica-Bold, whose
  // built-in metrics of 718 and -207 thousandths read as 0.718 and -0.207.
  EXPECT_DOUBLE_EQ(f->ascent(), 0.718);
  EXPECT_DOUBLE_EQ(f->descent(), -0.207);
  EXPECT_DOUBLE_EQ(f->fontBBox()[2], 1.003);
  Gfx8BitFont* s = simple(f);
  // Widths come from the standard font in thousandths: 722 for 'A' reads as 0.722.
  EXPECT_DOUBLE_EQ(s->width('A'), 0.722);
  EXPECT_DOUBLE_EQ(s->width(' '), 0.278);
  EXPECT_DOUBLE_EQ(s->width('b'), 0.611);
  EXPECT_TRUE(s->hasEncoding()) << "a standard font's default encoding counts as one";
  // The dictionary has no /Encoding entry, yet the kind is fontEncodingFromDict, the same as for a
  // named encoding.
  EXPECT_EQ(f->encodingKind(), fontEncodingFromDict);
  // Spaces are removed before the alias is looked up.
  PdfObject dict, name;
  ASSERT_TRUE(parseObjectText("<< /Subtype /Type1 >>", &dict, xref.get()));
  // In object text a space ends a name, so the name with spaces is appended with makeName after
  // parsing; this font is made as object 3.
  dict.dictAppend("BaseFont", name.makeName("Times New Roman"));
  std::unique_ptr<GfxFont> spaced(GfxFont::createFromDict(xref.get(), "F2", 3, 0, dict.dictValue()));
  dict.release();
  EXPECT_STREQ(spaced->name()->cString(), "Times-Roman");
  EXPECT_STREQ(spaced->baseFontName()->cString(), "Times New Roman");
  EXPECT_DOUBLE_EQ(simple(spaced)->width('a'), 0.444);
}

TEST_F(FontTest, AliasTableIsSortedAndEveryTargetIsStandard) {
  for (int i = 0; i < standardFontAliasCount; ++i) {
    if (i > 0) {
      // Each alias must compare strictly greater than the one before it, so the table keeps strcmp
      // order and holds no duplicate.
      EXPECT_LT(strcmp(standardFontAliases[i - 1].alias, standardFontAliases[i].alias), 0) << i;
    }
    // Each target must be one of the standard fonts, and looking up the alias must give that
    // target back.
    EXPECT_GE(standardFontIndex(standardFontAliases[i].name), 0) << standardFontAliases[i].name;
    EXPECT_STREQ(standardFontAliasTarget(standardFontAliases[i].alias), standardFontAliases[i].name);
  }
  // The empty name, the near misses "Aria" and "Arial,Black", and a standard name given as itself
  // all give no target.
  for (const char* miss : {"", "Arial,Black", "Aria", "Zzz", "Times-Roman"})
    EXPECT_EQ(standardFontAliasTarget(miss), nullptr) << miss;
}

TEST_F(FontTest, SymbolicStandardFontsUseTheirOwnEncodings) {
  auto sym = font("<< /Subtype /Type1 /BaseFont /Symbol >>");
  Gfx8BitFont* s = simple(sym);
  // Symbol's own encoding names 'a' "alpha", which reads as U+03B1.
  EXPECT_STREQ(s->encodingNames()['a'], "alpha");
  uint8_t a = 'a';
  EXPECT_EQ(unicodeOf(sym.get(), &a, 1), 0x03B1u);
  auto zapf = font("<< /Subtype /Type1 /BaseFont /ZapfDingbats >>");
  EXPECT_STREQ(simple(zapf)->encodingNames()[0x21], "a1");
  // The width 974 thousandths comes from the metrics of the glyph "a1" that code 0x21 names.
  EXPECT_DOUBLE_EQ(simple(zapf)->width(0x21), 0.974);
}

TEST_F(FontTest, EncodingTablesHoldTheFixedEntries) {
  // WinAnsi codes left unassigned (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D) are filled with "bullet",
  // and 0xA0 and 0xAD repeat space and hyphen.
  for (int code : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_STREQ(winAnsiEncodingNames[code], "bullet") << code;
  EXPECT_STREQ(winAnsiEncodingNames[0xA0], "space");
  EXPECT_STREQ(winAnsiEncodingNames[0xAD], "hyphen");
  EXPECT_STREQ(winAnsiEncodingNames[0x80], "Euro");
  EXPECT_STREQ(winAnsiEncodingNames[0x27], "quotesingle");
  EXPECT_STREQ(macRomanEncodingNames[0xCA], "space");
  EXPECT_STREQ(macRomanEncodingNames[0xDB], "currency");
  EXPECT_STREQ(macRomanEncodingNames[0xF0], "apple");
  EXPECT_STREQ(standardEncodingNames[0x27], "quoteright");
  EXPECT_STREQ(standardEncodingNames[0xE1], "AE");
  EXPECT_STREQ(macExpertEncodingNames[0x20], "space");
  EXPECT_STREQ(macExpertEncodingNames[0xFA], "Dotaccentsmall");
  EXPECT_EQ(macExpertEncodingNames[0x3C], nullptr);
  int expertNames = 0;
  // Exactly 165 of MacExpert's 256 codes carry a name, so a table with an entry lost or added
  // changes the count.
  for (int code = 0; code < 256; ++code) expertNames += macExpertEncodingNames[code] ? 1 : 0;
  EXPECT_EQ(expertNames, 165);
  for (const char* const* table : {standardEncodingNames, macRomanEncodingNames, winAnsiEncodingNames,
                                   macExpertEncodingNames, symbolEncodingNames, zapfDingbatsEncodingNames})
    for (int code = 0; code < 32; ++code) EXPECT_EQ(table[code], nullptr) << code;
}

TEST_F(FontTest, DifferencesNameCodesAndSkipOutOfRange) {
  auto f = font(
      "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 32 /space /a 300 /b -5 /c 1.5 /d ] "
      ">> >>");
  // Traced: 32 names space, and /a takes the running code 33; 300 and -5 lie outside 0..255, so /b
  // and /c are dropped.
  Gfx8BitFont* s = simple(f);
  EXPECT_STREQ(s->encodingNames()[32], "space");
  EXPECT_STREQ(s->encodingNames()[33], "a");
  EXPECT_STREQ(s->encodingNames()['b'], "b") << "the base encoding stays where no difference names a code";
  // A real is no code: the running code after -5 goes on to -4.
  EXPECT_EQ(s->encodingNames()[0], nullptr);
  // Widths are looked up by glyph name, so code 33 takes the width of Helvetica's "a", 556.
  EXPECT_DOUBLE_EQ(s->width(33), 0.556) << "widths follow the names of the differences";
  uint8_t c = 33;
  EXPECT_EQ(unicodeOf(f.get(), &c, 1), (uint32_t)'a');
}

TEST_F(FontTest, BaseEncodingsAndEncodingKinds) {
  // One row per dictionary: the name expected at 0x80, whether the font counts as having an
  // encoding, whether it uses Mac Roman, and its encoding kind.
  const struct {
    const char* dict;
    const char* nameAt0x80;
    bool hasEncoding;
    bool macRoman;
    int kind;
  } cases[] = {
      {"<< /Subtype /TrueType /BaseFont /Foo >>", "Euro", false, false, fontEncodingNone},
      {"<< /Subtype /Type1 /BaseFont /Foo >>", nullptr, false, false, fontEncodingNone},
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding /WinAnsiEncoding >>", "Euro", true, false, fontEncodingFromDict},
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding /MacRomanEncoding >>", "Adieresis", true, true,
       fontEncodingFromDict},
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /MacRomanEncoding >> >>", "Adieresis", true,
       true, fontEncodingFromDict},
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding /Nonsense >>", nullptr, false, false, fontEncodingNone},
      {"<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [128 /x] >> >>", "x", true, false,
       fontEncodingFromDict},
  };
  // A TrueType font without an encoding still reads WinAnsi names, so 0x80 is Euro, but
  // hasEncoding() stays false. An unknown encoding name counts as none. Differences alone make the
  // encoding the dictionary's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    auto f = font(c.dict);
    Gfx8BitFont* s = simple(f);
    if (c.nameAt0x80) {
      EXPECT_STREQ(s->encodingNames()[0x80], c.nameAt0x80);
    } else {
      EXPECT_EQ(s->encodingNames()[0x80], nullptr);
    }
    EXPECT_EQ(s->hasEncoding(), c.hasEncoding);
    EXPECT_EQ(s->usesMacRomanEncoding(), c.macRoman);
    EXPECT_EQ(f->encodingKind(), c.kind);
  }
}

// The expert set by name: small capitals, old-style figures, fractions and
// ligatures, with their glyph names' Unicode values; Differences over it
// rename single codes.
TEST_F(FontTest, MacExpertEncodingNamedAndAsBaseEncoding) {
  // Rows of code, expected name and Unicode value; 0x3C is the code the expert set leaves unnamed,
  // so its row expects no name.
  const struct {
    uint8_t code;
    const char* name;
    uint32_t unicode;
  } expert[] = {
      {'a', "Asmall", 0xF761},     {'z', "Zsmall", 0xF77A},     {'1', "oneoldstyle", 0xF731},
      {'9', "nineoldstyle", 0xF739}, {'H', "onehalf", 0xBD},   {'N', "onethird", 0x2153},
      {'V', "ff", 0xFB00},         {0x20, "space", 0x20},       {0x3C, nullptr, 0},
  };
  for (const char* dict : {"<< /Subtype /Type1 /BaseFont /Foo /Encoding /MacExpertEncoding >>",
                           "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /MacExpertEncoding "
                           "/Differences [60 /onequarter] >> >>"}) {
    SCOPED_TRACE(dict);
    auto f = font(dict);
    Gfx8BitFont* s = simple(f);
    ASSERT_NE(s, nullptr);
    // The second dictionary puts onequarter at 60, which is 0x3C, so that code is the only one
    // that differs between the two passes.
    const bool differences = strstr(dict, "Differences") != nullptr;
    for (const auto& c : expert) {
      SCOPED_TRACE(c.code);
      if (c.code == 0x3C && differences) {
        EXPECT_STREQ(s->encodingNames()[c.code], "onequarter");
        // onequarter reads as U+00BC; without the Differences the code stays unnamed.
        EXPECT_EQ(unicodeOf(f.get(), &c.code, 1), 0xBCu);
      } else if (c.name) {
        EXPECT_STREQ(s->encodingNames()[c.code], c.name);
        EXPECT_EQ(unicodeOf(f.get(), &c.code, 1), c.unicode);
      } else {
        EXPECT_EQ(s->encodingNames()[c.code], nullptr);
      }
    }
    EXPECT_TRUE(s->hasEncoding());
    // A MacExpert base counts as an encoding from the dictionary, but not as Mac Roman.
    EXPECT_FALSE(s->usesMacRomanEncoding());
    EXPECT_EQ(f->encodingKind(), fontEncodingFromDict);
  }
}

TEST_F(FontTest, DescriptorMetricsAndFlags) {
  auto f = font(
      "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /Descent 200 /Ascent 800 /Flags 6 "
      "/FontBBox [-10 -20 /x 1000] /MissingWidth 250 /FontName /ABCDEF+Foo >> >>");
  // A positive Descent is taken as negative, so 200 reads as -0.2; Ascent 800 reads as 0.8.
  EXPECT_DOUBLE_EQ(f->descent(), -0.2);
  EXPECT_DOUBLE_EQ(f->ascent(), 0.8);
  EXPECT_EQ(f->flags(), 6);
  // Flags 6 includes the bit of value 4, the symbolic flag.
  EXPECT_TRUE(f->isSymbolic());
  // Bounding box values are thousandths: -10 gives -0.01 and 1000 gives 1.0.
  EXPECT_DOUBLE_EQ(f->fontBBox()[0], -0.01);
  EXPECT_DOUBLE_EQ(f->fontBBox()[2], 0) << "a non-number leaves its entry";
  EXPECT_DOUBLE_EQ(f->fontBBox()[3], 1.0);
  // MissingWidth is kept as written, 250, and is not divided by 1000 as the other metrics are.
  EXPECT_DOUBLE_EQ(f->missingWidth(), 250);
  // With no program embedded, the descriptor's FontName, subset prefix included, is the embedded
  // name.
  EXPECT_STREQ(f->embeddedFontName()->cString(), "ABCDEF+Foo");
  auto zero = font("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /Descent 0 /Ascent 0 >> >>");
  // An Ascent and a Descent of 0 are replaced by the defaults 0.95 and -0.35.
  EXPECT_DOUBLE_EQ(zero->descent(), -0.35);
  EXPECT_DOUBLE_EQ(zero->ascent(), 0.95);
  // A standard font without a program keeps its own metrics.
  auto std14 = font("<< /Subtype /Type1 /BaseFont /Courier /FontDescriptor << /Descent -400 /Ascent 900 >> >>");
  // Courier's own ascent 629 and descent -157 win over the descriptor's 900 and -400.
  EXPECT_DOUBLE_EQ(std14->ascent(), 0.629);
  EXPECT_DOUBLE_EQ(std14->descent(), -0.157);
}

TEST_F(FontTest, FontFileEntriesSetTheProgramKind) {
  // Objects 20 to 22 are streams whose Subtype selects the FontFile3 kind; 23 is a five-byte
  // stream 00..04 with no Subtype; 24 is a string, not a stream.
  define(20, "<< /Subtype /Type1C >> stream <00>");
  define(21, "<< /Subtype /OpenType >> stream <00>");
  define(22, "<< /Subtype /Nonsense >> stream <00>");
  define(23, "<< >> stream <0001020304>");
  define(24, "(not a stream)");
  const struct {
    const char* dict;
    int type;
    int embeddedNum;
  } cases[] = {
      {"<< /Subtype /TrueType /FontDescriptor << /FontFile 23 0 R >> >>", fontProgramType1, 23},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile2 23 0 R >> >>", fontProgramTrueType, 23},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile3 20 0 R >> >>", fontProgramType1C, 20},
      {"<< /Subtype /TrueType /FontDescriptor << /FontFile3 21 0 R >> >>", fontProgramTrueTypeOT, 21},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile3 21 0 R >> >>", fontProgramType1COT, 21},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile3 22 0 R >> >>", fontProgramType1, -1},
      {"<< /Subtype /Type1 /FontDescriptor << /FontFile << >> >> >>", fontProgramType1, -1},
  };
  // The entry, not the font's Subtype, picks the kind: FontFile is Type 1 and FontFile2 is
  // TrueType under either subtype. FontFile3 is decided by its stream's Subtype and, for OpenType,
  // also by the font's. An unknown FontFile3 Subtype or a direct dictionary leaves no embedded
  // reference (num -1) and the Type 1 default.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    auto f = font(c.dict);
    EXPECT_EQ(f->type(), c.type);
    EXPECT_EQ(f->embeddedFontRef().num, c.embeddedNum);
  }
  auto f = font("<< /Subtype /Type1 /FontDescriptor << /FontFile 23 0 R >> >>");
  int len = 0;
  // The caller owns the returned buffer; len receives its length, 5, and the last byte is 4.
  std::unique_ptr<uint8_t[]> bytes(f->readEmbeddedFontFile(xref.get(), &len));
  ASSERT_EQ(len, 5);
  EXPECT_EQ(bytes[4], 4);
  auto bad = font("<< /Subtype /TrueType /FontDescriptor << /FontFile2 24 0 R >> >>");
  // Until a read is tried, the reference alone makes the font count as embedded.
  EXPECT_TRUE(bad->hasEmbeddedFont());
  EXPECT_EQ(bad->readEmbeddedFontFile(xref.get(), &len), nullptr);
  EXPECT_FALSE(bad->hasEmbeddedFont()) << "a font file that is not a stream counts as not embedded";
  // A Type 1 program is read for its encoding while the font is made.
  auto badType1 = font("<< /Subtype /Type1 /FontDescriptor << /FontFile 24 0 R >> >>");
  // The failed read of object 24 at creation has already cleared the flag.
  EXPECT_FALSE(badType1->hasEmbeddedFont());
}

// Programs of no bytes and of several buffer growths come back whole,
// whatever size their dictionary announces (the buffer starts there).
TEST_F(FontTest, EmbeddedProgramsAreReadWhole) {
  const struct {
    int size;
    const char* dict;
  } cases[] = {
      {0, "<< >>"},
      {65536, "<< >>"},
      {65537, "<< >>"},
      {300001, "<< >>"},
      {5000, "<< /Length1 3000 /Length2 2000 /Length3 0 >>"},  // exact: full before the end
      {5000, "<< /Length1 4999 >>"},
      {5000, "<< /Length1 1 >>"},
      {5000, "<< /Length1 900000 >>"},
      {5000, "<< /Length1 -4 /Length2 9000 >>"},
      {5000, "<< /Length1 (5000) >>"},
      {70000, "<< /Length1 2000000000 /Length2 2000000000 >>"},
  };
  // Sizes 0, 65536, 65537 and 300001 sit at and around buffer steps. The Length entries are exact,
  // too small, too large, negative, a string, or sum past the int range (two times 2000000000);
  // none of them may change how many bytes come back.
  for (const auto& c : cases) {
    const int size = c.size;
    SCOPED_TRACE(std::to_string(size) + " " + c.dict);
    std::string hex;
    for (int i = 0; i < size; ++i) {
      char b[3];
      // The byte at i is (i*31 + i/256) & 255. Since 31 is odd, the bytes of one 256-byte block
      // all differ, and the same offset in another block is shifted by the block number, so a
      // chunk copied to the wrong place or read twice shows up.
      snprintf(b, sizeof b, "%02X", (i * 31 + i / 256) & 255);
      hex += b;
    }
    // Object 25 is redefined on each pass, and the font made after it reads the new stream.
    define(25, std::string(c.dict) + " stream <" + hex + ">");
    auto big = font("<< /Subtype /TrueType /FontDescriptor << /FontFile2 25 0 R >> >>");
    // len starts at -1, so a call that leaves it unset fails the size check, even for size 0.
    int len = -1;
    std::unique_ptr<uint8_t[]> got(big->readEmbeddedFontFile(xref.get(), &len));
    ASSERT_EQ(len, size);
    int wrong = 0;
    // Mismatches are counted rather than checked byte by byte, so a bad read gives one failure
    // instead of thousands.
    for (int i = 0; i < size; ++i) wrong += got[(size_t)i] != ((i * 31 + i / 256) & 255);
    EXPECT_EQ(wrong, 0);
  }
}

// Read within a bound: a program of more bytes than the bound gives none,
// flagged, whatever size its dictionary announces; one of the bound's size
// or less comes back whole.
TEST_F(FontTest, EmbeddedProgramsAreReadWithinABound) {
  const int size = 300001;
  std::string hex;
  // Every seventh byte is 0x5A and the rest are 0, so the first byte and the last 0x5A can be
  // checked without keeping another copy.
  for (int i = 0; i < size; ++i) hex += i % 7 ? "00" : "5A";
  const struct {
    int64_t bound;
    const char* dict;
    bool whole;
  } cases[] = {
      {size, "<< >>", true},         {size - 1, "<< >>", false},       {size + 1, "<< >>", true},
      {1000, "<< >>", false},        {65536, "<< >>", false},          {1, "<< >>", false},
      {size, "<< /Length1 300001 >>", true}, {size - 1, "<< /Length1 300001 >>", false},
      {1000, "<< /Length1 900000 >>", false}, {size, "<< /Length1 10 >>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bound) + " " + c.dict);
    define(25, std::string(c.dict) + " stream <" + hex + ">");
    auto f = font("<< /Subtype /TrueType /FontDescriptor << /FontFile2 25 0 R >> >>");
    int len = -1;
    // tooLarge starts at the opposite of the expected answer, so the check passes only if the call
    // writes it.
    bool tooLarge = !c.whole;
    // A program larger than the bound comes back null with len 0 and the flag set; one whose size
    // is the bound or less comes back whole, whatever Length1 announces.
    std::unique_ptr<uint8_t[]> got(f->readEmbeddedFontFile(xref.get(), &len, c.bound, &tooLarge));
    EXPECT_EQ(!c.whole, tooLarge);
    if (!c.whole) {
      EXPECT_EQ(nullptr, got.get());
      EXPECT_EQ(0, len);
      continue;
    }
    ASSERT_NE(nullptr, got.get());
    ASSERT_EQ(size, len);
    EXPECT_EQ(0x5A, got[0]);
    // The last multiple of 7 below size: 300000 % 7 is 1, so index 300000 - 1 = 299999 holds 0x5A.
    EXPECT_EQ(0x5A, got[(size_t)size - 1 - (size - 1) % 7]);
  }
}

TEST_F(FontTest, EmbeddedType1ProgramGivesTheBuiltInEncoding) {
  // The program's cleartext Encoding swaps the names at 65 and 66 and puts Euro at 67.
  define(25,
         "<< /Length1 200 >> rawstream (%!PS-AdobeFont-1.0: Prog\n/FontName /RealName def\n/Encoding 256 array\n"
         "0 1 255 {1 index exch /.notdef put} for\ndup 65 /B put\ndup 66 /A put\ndup 67 /Euro put\nreadonly def\n"
         "currentfile eexec\n)");
  auto f = font("<< /Subtype /Type1 /BaseFont /Prog /FontDescriptor << /FontFile 25 0 R /FontName /Other >> >>");
  ASSERT_TRUE(f && f->isOk());
  Gfx8BitFont* s = simple(f);
  // The program's FontName wins over the descriptor's /Other.
  EXPECT_STREQ(f->embeddedFontName()->cString(), "RealName");
  EXPECT_EQ(f->encodingKind(), fontEncodingBuiltin);
  // A built-in encoding does not count as the font having an encoding.
  EXPECT_FALSE(s->hasEncoding());
  EXPECT_STREQ(s->encodingNames()[65], "B");
  EXPECT_STREQ(s->encodingNames()[67], "Euro");
  uint8_t b[] = {65, 66};
  // Code 65 reads as 'B', the name the program gives it, not as its ASCII letter.
  EXPECT_EQ(unicodeOf(f.get(), b, 1), (uint32_t)'B');
  auto diff = font(
      "<< /Subtype /Type1 /BaseFont /Prog /Encoding << /Differences [66 /C] >> /FontDescriptor << /FontFile 25 0 R "
      ">> >>");
  EXPECT_EQ(diff->encodingKind(), fontEncodingBuiltinWithDifferences);
  // Differences over a built-in encoding keep the program's names elsewhere, such as B at 65, and
  // change only 66.
  EXPECT_STREQ(simple(diff)->encodingNames()[65], "B");
  EXPECT_STREQ(simple(diff)->encodingNames()[66], "C");
  // A named encoding wins over the program's.
  auto named = font(
      "<< /Subtype /Type1 /BaseFont /Prog /Encoding /WinAnsiEncoding /FontDescriptor << /FontFile 25 0 R >> >>");
  EXPECT_EQ(named->encodingKind(), fontEncodingFromDict);
  // With WinAnsi named, 65 is "A" again and the program's swap is not used.
  EXPECT_STREQ(simple(named)->encodingNames()[65], "A");
}

// An embedded program is decoded once per document: fonts of one stream
// share the bytes the first of them read, until the raster device takes
// them; a program no longer kept is read from its stream again.
TEST_F(FontTest, EmbeddedProgramIsDecodedOncePerDocument) {
  const std::string program =
      "%!PS-AdobeFont-1.0: Prog\n/FontName /RealName def\n/Encoding 256 array\n"
      "0 1 255 {1 index exch /.notdef put} for\ndup 65 /B put\nreadonly def\ncurrentfile eexec\n";
  define(25, "<< >> rawstream (" + program + ")");
  define(26, "<< >> stream <0001000000>");
  const std::string dict = "<< /Subtype /Type1 /BaseFont /Prog /FontDescriptor << /FontFile 25 0 R >> >>";
  auto a = font(dict, "F1");
  auto b = font(dict, "F2");
  // The two fonts of one dictionary fetch object 25 once; the second takes the decoded bytes from
  // the document's program cache and still gets the program's encoding and name.
  EXPECT_EQ(xref->fetchCount(25), 1);
  EXPECT_STREQ(simple(a)->encodingNames()[65], "B");
  EXPECT_STREQ(simple(b)->encodingNames()[65], "B");
  EXPECT_STREQ(b->embeddedFontName()->cString(), "RealName");
  // TrueType programs are not read while the font is made.
  auto tt = font("<< /Subtype /TrueType /BaseFont /T /FontDescriptor << /FontFile2 26 0 R >> >>");
  EXPECT_EQ(xref->fetchCount(26), 0);

  FontProgramCache* programs = FontProgramCache::ofDocument(xref.get());
  ASSERT_NE(programs, nullptr);
  // Only the Type 1 program is held, so there is one entry.
  EXPECT_EQ(programs->count(), 1);
  int len = 0;
  // take hands over the bytes and their ownership and leaves the cache empty; a second take of the
  // same reference gives null.
  std::unique_ptr<uint8_t[]> taken(programs->take(PdfRef{25, 0}, &len));
  ASSERT_TRUE(taken);
  // The bytes taken are exactly the stream's contents, the program text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken.get()), (size_t)len), program);
  EXPECT_EQ(programs->count(), 0);
  EXPECT_EQ(programs->bytes(), 0);
  EXPECT_EQ(programs->take(PdfRef{25, 0}, &len), nullptr);

  auto c = font(dict, "F3");
  // With the entry taken, a third font fetches the stream a second time and decodes the same
  // encoding.
  EXPECT_EQ(xref->fetchCount(25), 2);
  EXPECT_STREQ(simple(c)->encodingNames()[65], "B");
}

TEST(FontProgramCache, KeepsTheNewestProgramsWithinItsByteLimit) {
  const int limit = (int)FontProgramCache::byteLimit;
  const struct {
    std::vector<int> sizes;  // put in turn as objects 1, 2, ...
    std::vector<int> kept;   // objects kept at the end
  } cases[] = {
      {{100, 200, 0}, {1, 2, 3}},
      {{limit / 2, limit / 2, 1}, {2, 3}},
      {{limit / 2, 10, limit / 2}, {2, 3}},
      {{limit}, {1}},
      {{10, limit + 1}, {1}},  // too big to keep; pushes nothing out
  };
  // Expected outcomes: three small programs all stay; with two halves of the limit, the one-byte
  // or middle third put drops object 1, the oldest; a program of exactly the limit is kept alone;
  // one of limit+1 is not kept and object 1 stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sizes.size());
    FontProgramCache cache;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // A size of 0 still gets a one-byte allocation, so put always receives a real pointer; byte
      // 0 holds the index so find can tell the programs apart.
      uint8_t* bytes = new uint8_t[c.sizes[i] > 0 ? c.sizes[i] : 1];
      if (c.sizes[i] > 0) bytes[0] = (uint8_t)i;
      cache.put(PdfRef{(int)i + 1, 0}, bytes, c.sizes[i]);
    }
    int64_t total = 0;
    // The expected byte total is the sum of the kept programs' sizes.
    for (int num : c.kept) total += c.sizes[(size_t)num - 1];
    EXPECT_EQ(cache.count(), (int)c.kept.size());
    EXPECT_EQ(cache.bytes(), total);
    for (int num : c.kept) {
      int len = -1;
      const uint8_t* got = cache.find(PdfRef{num, 0}, &len);
      ASSERT_NE(got, nullptr) << num;
      EXPECT_EQ(len, c.sizes[(size_t)num - 1]);
      if (len > 0) {
        // got[0] was set to num - 1 when the program was put.
        EXPECT_EQ(got[0], num - 1);
      }
    }
  }
  // A program put again replaces the one kept; another generation is
  // another stream.
  FontProgramCache cache;
  cache.put(PdfRef{5, 0}, new uint8_t[10], 10);
  cache.put(PdfRef{5, 0}, new uint8_t[30], 30);
  cache.put(PdfRef{5, 1}, new uint8_t[7], 7);
  EXPECT_EQ(cache.count(), 2);
  // Putting (5,0) twice keeps only the second, 30 bytes, and (5,1) is a separate entry of 7, so 37
  // bytes in all.
  EXPECT_EQ(cache.bytes(), 37);
  cache.clear();
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.bytes(), 0);
}

TEST_F(FontTest, EmbeddedCffProgramEncodingIsFilledFromTheStandardOne) {
  // The CFF program is read whole in binary and written into the stream text as hexadecimal, two
  // digits per byte, high nibble first.
  std::ifstream in(std::string(PG_TEST_DATA_DIR) + "/font/cff-custom.cff", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  static const char* hex = "0123456789abcdef";
  std::string text = "<< /Subtype /Type1C >> stream <";
  for (unsigned char c : bytes) text += std::string(1, hex[c >> 4]) + hex[c & 15];
  define(26, text + ">");
  auto f = font("<< /Subtype /Type1C /BaseFont /X /FontDescriptor << /FontFile3 26 0 R >> >>");
  ASSERT_TRUE(f && f->isOk());
  Gfx8BitFont* s = simple(f);
  EXPECT_EQ(f->type(), fontProgramType1C);
  EXPECT_STREQ(f->embeddedFontName()->cString(), "CffProg");
  EXPECT_EQ(f->encodingKind(), fontEncodingBuiltin);
  // Codes 65 and 66 take the names from the program's own encoding, swapped.
  EXPECT_STREQ(s->encodingNames()[65], "B");
  EXPECT_STREQ(s->encodingNames()[66], "A");
  EXPECT_STREQ(s->encodingNames()[67], "C") << "unnamed codes take the standard encoding's names";
  EXPECT_STREQ(s->encodingNames()[0x27], "quoteright");
}

TEST_F(FontTest, Type3FontMatrixScalesWidths) {
  auto f = font(
      "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 750 750] /FirstChar 65 /LastChar 65 "
      "/Widths [500] /Encoding << /Differences [65 /A] >> /CharProcs << /A << >> stream <> >> >>");
  Gfx8BitFont* s = simple(f);
  EXPECT_EQ(f->type(), fontProgramType3);
  EXPECT_DOUBLE_EQ(s->width(65), 5.0);
  EXPECT_DOUBLE_EQ(f->fontBBox()[2], 750) << "a Type 3 bounding box is not scaled";
  PdfObject proc;
  // charProc fills proc with the glyph's stream; a code absent from CharProcs gives a null object.
  // proc is released at the end.
  EXPECT_TRUE(s->charProc(65, &proc)->isStream());
  EXPECT_TRUE(s->charProc(66, &proc)->isNull());
  proc.release();
}

TEST_F(FontTest, WidthsArrayRangeAndFixedPitch) {
  // FirstChar 32 and LastChar 40 announce nine widths, but the array holds four: 32, 33 and 35 get
  // 500, /x leaves 34 at the missing width 0, and 36 to 40 have no entry.
  auto f = font("<< /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 40 /Widths [500 500 /x 500] >>");
  Gfx8BitFont* s = simple(f);
  EXPECT_DOUBLE_EQ(s->width(32), 0.5);
  EXPECT_DOUBLE_EQ(s->width(35), 0.5);
  EXPECT_DOUBLE_EQ(s->width(34), 0) << "a non-number leaves the missing width";
  EXPECT_DOUBLE_EQ(s->width(36), 0) << "the range is cut to the array";
  EXPECT_FALSE(f->isFixedPitch()) << "the skipped entry differs from the first";
  // FirstChar 300 is read as 0, so codes 0 and 1 get 600; with both widths equal the font is fixed
  // pitch.
  auto fixed = font("<< /Subtype /Type1 /BaseFont /Foo /FirstChar 300 /Widths [600 600] >>");
  EXPECT_TRUE(fixed->isFixedPitch());
  EXPECT_DOUBLE_EQ(simple(fixed)->width(0), 0.6) << "FirstChar out of range reads as 0";
  auto varied = font("<< /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /Widths [600 500] >>");
  // Widths 600 and 500 differ, so the font is not fixed pitch.
  EXPECT_FALSE(varied->isFixedPitch());
}

TEST_F(FontTest, NoWidthsUsesTheSubstituteByFlags) {
  const struct {
    int flags;
    int code;
    double width;
  } cases[] = {
      {0, 'A', 0.667},                          // Helvetica
      {fontFlagSerif, 'A', 0.722},              // Times-Roman
      {fontFlagFixedPitch, 'A', 0.6},           // Courier
      {fontFlagBold, 'A', 0.722},               // Helvetica-Bold
      {fontFlagSerif | fontFlagItalic, 'a', 0.5},  // Times-Italic
  };
  // With no Widths and an unknown BaseFont, the descriptor flags choose the substitute: fixed
  // pitch gives Courier, serif gives Times, otherwise Helvetica, and bold and italic choose the
  // face; each row expects that face's width for the code.
  for (const auto& c : cases) {
    std::string dict = "<< /Subtype /Type1 /BaseFont /Unknown /FontDescriptor << /Flags " + std::to_string(c.flags) +
                       " >> >>";
    SCOPED_TRACE(dict);
    auto f = font(dict);
    EXPECT_DOUBLE_EQ(simple(f)->width(c.code), c.width);
  }
}

// A standard font without Widths advances each glyph by its metrics, by
// the glyph's name: Helvetica-Bold's "dbldaggerumlaut" by 556, a name the
// other faces lack by nothing.
TEST_F(FontTest, StandardFontAdvancesByTheGlyphsMetrics) {
  const struct {
    const char* baseFont;
    const char* glyph;
    double advance;
  } cases[] = {
      {"Helvetica-Bold", "dbldaggerumlaut", 0.556}, {"Arial,Bold", "dbldaggerumlaut", 0.556},
      {"Helvetica", "dbldaggerumlaut", 0},          {"Helvetica-BoldOblique", "dbldaggerumlaut", 0},
      {"Helvetica", "fraction", 0.167},             {"Times-Roman", "commaaccent", 0.25},
      {"Helvetica", "afii10017", 0},
  };
  for (const auto& c : cases) {
    // Differences name code 65 by the glyph, so the advance comes from the standard metrics under
    // that name; a name the face lacks gives an advance of 0.
    std::string dict = std::string("<< /Subtype /Type1 /BaseFont /") + c.baseFont +
                       " /Encoding << /Differences [65 /" + c.glyph + "] >> >>";
    SCOPED_TRACE(dict);
    auto f = font(dict);
    ASSERT_TRUE(f && f->isOk());
    // dy starts at -1, so the check of 0 shows it was written.
    double dy = -1;
    EXPECT_DOUBLE_EQ(advanceOf(f.get(), 'A', &dy), c.advance);
    EXPECT_DOUBLE_EQ(dy, 0);
  }
}

TEST_F(FontTest, NumericGlyphNames) {
  // G4F holds the hexadecimal letter F, so the font reads its numeric names as hexadecimal;
  // G123456 has seven characters and gives nothing.
  auto hex = font("<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /G41 /G4F /g33 /G123456] >> >>");
  uint8_t b[] = {65, 66, 67, 68};
  EXPECT_EQ(unicodeOf(hex.get(), b, 1), 0x41u);
  EXPECT_EQ(unicodeOf(hex.get(), b + 1, 1), 0x4Fu);
  EXPECT_EQ(unicodeOf(hex.get(), b + 2, 1), 0x33u) << "g33 is hexadecimal in a font of hexadecimal names";
  EXPECT_EQ(unicodeOf(hex.get(), b + 3, 1), 0u) << "seven characters are too many for a number";
  auto dec = font("<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /G41 /g33 /abcdefg] >> >>");
  // In this font, G41 and g33 read as decimal 41 and 33, and abcdefg gives no number.
  EXPECT_EQ(unicodeOf(dec.get(), b, 1), 41u);
  EXPECT_EQ(unicodeOf(dec.get(), b + 1, 1), 33u);
  EXPECT_EQ(unicodeOf(dec.get(), b + 2, 1), 0u);
  const struct {
    const char* name;
    bool hexNames;
    int value;
  } rule[] = {{"G41", true, 0x41}, {"4F", true, 0x4F}, {"12", false, 12},   {"1234", false, 1234},
              {"x12", false, 12},  {"ab12", false, 12}, {"ab123", false, 123}, {"abc12", false, -1},
              {"x", false, -1},    {"cid0012", false, -1}};
  // Rows give the name, whether the font reads hexadecimal, and the expected value. A prefix of
  // one or two letters is allowed (x12, ab12); three letters (abc12, cid0012) or a bare letter
  // give -1.
  for (const auto& r : rule) EXPECT_EQ(numericGlyphNameValue(r.name, r.hexNames), r.value) << r.name;
}

// A TeX symbol font's built-in encoding names its glyphs with TeX's names,
// outside the Adobe Glyph List (cmsy10's math angle brackets are
// "angbracketleft" and "angbracketright"); they read as their characters, by
// the program's encoding as by Differences, while the glyph list's names keep
// the list's meaning.
TEST_F(FontTest, TeXGlyphNamesOutsideTheGlyphListReadAsTheirCharacters) {
  define(26,
         "<< /Length1 200 >> rawstream (%!PS-AdobeFont-1.0: CMSY10\n/FontName /CMSY10 def\n/Encoding 256 array\n"
         "0 1 255 {1 index exch /.notdef put} for\ndup 104 /angbracketleft put\ndup 105 /angbracketright put\n"
         "dup 48 /prime put\ndup 13 /circlecopyrt put\nreadonly def\ncurrentfile eexec\n)");
  auto cmsy = font("<< /Subtype /Type1 /BaseFont /ABCDEF+CMSY10 /FontDescriptor << /FontFile 26 0 R /Flags 4 >> >>");
  ASSERT_TRUE(cmsy && cmsy->isOk());
  // The program's built-in encoding uses TeX names: 104 and 105 for the angle brackets, 48 for
  // prime, 13 for circlecopyrt.
  EXPECT_EQ(cmsy->encodingKind(), fontEncodingBuiltin);
  const struct {
    uint8_t code;
    uint32_t unicode;
  } builtin[] = {{104, 0x27E8}, {105, 0x27E9}, {48, 0x2032}, {13, 0x20DD}};
  // These read as U+27E8 and U+27E9, U+2032 and U+20DD.
  for (const auto& c : builtin) EXPECT_EQ(unicodeOf(cmsy.get(), &c.code, 1), c.unicode) << int(c.code);
  auto diffs = font(
      "<< /Subtype /Type1 /BaseFont /CMMI10 /Encoding << /Differences [65 /epsilon1 /vector /lscript /visiblespace "
      "/bardbl /diamond /angbracketleftbig] >> >>");
  const struct {
    uint8_t code;
    uint32_t unicode;
  } named[] = {{65, 0x03F5}, {66, 0x20D7}, {67, 0x2113}, {68, 0x2423}, {69, 0x2225}, {70, 0x2666}, {71, 0}};
  // epsilon1 gives U+03F5, vector U+20D7, lscript U+2113, visiblespace U+2423, bardbl U+2225 and
  // diamond U+2666; angbracketleftbig gives nothing.
  for (const auto& c : named) EXPECT_EQ(unicodeOf(diffs.get(), &c.code, 1), c.unicode) << int(c.code);
}

// Names outside the glyph list read as the list reads them: the suffix of a
// variant after its first period dropped ("one.superior", TS1's
// "acute.ts1"), components joined by underscores one by one ("f_f_i"); a
// name with a component of no value has none.
TEST_F(FontTest, VariantAndLigatureNamesReadAsTheirComponents) {
  auto f = font(
      "<< /Subtype /Type1 /BaseFont /TeXGyreHeros-Regular /Encoding << /Differences [65 /one.superior /hyphen.alt "
      "/f_f_i /uni0041.sc /acute.ts1 /.notdef /foo.bar /a_zz /T_uni0068 /zero.alt4] >> >>");
  const struct {
    uint8_t code;
    std::vector<uint32_t> values;
  } cases[] = {{65, {'1'}},     {66, {'-'}}, {67, {'f', 'f', 'i'}}, {68, {'A'}},      {69, {0xB4}},
               {70, {}},        {71, {}},    {72, {}},              {73, {'T', 'h'}}, {74, {'0'}}};
  // one.superior, hyphen.alt and zero.alt4 lose their suffix; uni0041.sc reads 'A'; .notdef and
  // foo.bar give nothing; a_zz has no value for zz, so the whole name gives none; T_uni0068 mixes
  // a plain name and a uni form and gives 'T', 'h'.
  for (const auto& c : cases) EXPECT_EQ(unicodesOf(f.get(), c.code), c.values) << "code " << int(c.code);
}

// Names that are the character itself (graphviz's Type 3 bitmap fonts name
// their glyphs ".", ",", "0"), and dvips's numbered glyphs "a0" to "a255":
// "a1" looks like two hexadecimal digits, but names of one letter and one
// digit beside names of two or three digits count in decimal.
TEST_F(FontTest, CharacterNamesAndDvipsNumberedNames) {
  auto chars = font(
      "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> /Encoding << /Differences [33 /! /* /+ "
      "/, /- /. /0 /1 /9 /~ /zz] >> >>");
  const struct {
    uint8_t code;
    uint32_t unicode;
  } single[] = {{33, '!'}, {34, '*'}, {36, ','}, {38, '.'}, {39, '0'}, {40, '1'}, {41, '9'}, {42, '~'}, {43, 0}};
  for (const auto& c : single) EXPECT_EQ(unicodeOf(chars.get(), &c.code, 1), c.unicode) << int(c.code);

  auto dvips = font(
      "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> /Encoding << /Differences [0 /a0 /a1 "
      "/a2 10 /a10 /a11 /a12 48 /a48 /a49 65 /a65 97 /a97 127 /a127 200 /a200] >> >>");
  // Numbers below 32, and 127, name codes without a character: no line feed
  // or form feed in mid-line.
  for (uint8_t code : {10, 11, 12, 127}) EXPECT_EQ(unicodeOf(dvips.get(), &code, 1), 0u) << int(code);
  const struct {
    uint8_t code;
    uint32_t unicode;
  } numbered[] = {{48, '0'}, {49, '1'}, {65, 'A'}, {97, 'a'}, {200, 200}, {1, 0}, {2, 0}};
  for (const auto& c : numbered) EXPECT_EQ(unicodeOf(dvips.get(), &c.code, 1), c.unicode) << int(c.code);
  // Three digits alone are decimal too; two hexadecimal digits with a letter
  // among them still make a font of hexadecimal names.
  auto three = font("<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /a65 /a1f /a100] >> >>");
  uint8_t b[] = {65, 66, 67};
  EXPECT_EQ(unicodeOf(three.get(), b, 1), 65u);
  // a65 reads as 65 and a100 as 100, both decimal.
  EXPECT_EQ(unicodeOf(three.get(), b + 2, 1), 100u);
  auto hex = font("<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /a41 /a4f] >> >>");
  // a4f holds the letter f, so the names read as hexadecimal: a41 gives 0x41 rather than 41.
  EXPECT_EQ(unicodeOf(hex.get(), b, 1), 0x41u);
  EXPECT_EQ(unicodeOf(hex.get(), b + 1, 1), 0x4Fu);
}

// FontForge's names: "uniXXXX" (a ligature in groups of four) and
// "uXXXX[XX]" read as Unicode, before the numeric-name rule would read
// "u0041" as decimal 41; names of neither form keep that rule.
TEST_F(FontTest, UniAndUGlyphNamesReadAsUnicode) {
  // uni00660069 splits into groups of four and gives 'f', 'i'; u1F600 takes five digits; u0041
  // gives 'A', not 41. uniD800 is a surrogate and gives nothing, and uni00e9's lowercase digits do
  // not count. x65 is neither form and reads by the numeric rule as 65.
  auto f = font(
      "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /uni00E9 /uni00660069 /u1F600 /u0041 "
      "/uniD800 /uni00e9 /x65] >> >>");
  const struct {
    uint8_t code;
    std::vector<uint32_t> values;
  } cases[] = {{65, {0xE9}}, {66, {'f', 'i'}}, {67, {0x1F600}}, {68, {'A'}}, {69, {}}, {70, {}}, {71, {65}}};
  for (const auto& c : cases) EXPECT_EQ(unicodesOf(f.get(), c.code), c.values) << "code " << int(c.code);

  // The ToUnicode map still wins, for ligature names as for the others.
  define(31,
         "<< >> rawstream (1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <0062> <42> "
         "<0066> endbfchar)");
  // The map sends 41 to 'b' and 42 to 'f'. Code 66's name uni00660069 would give "fi", but the
  // map's single 'f' wins; 67 is absent from the map, so its name uni00660066 gives "ff".
  auto g = font(
      "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 31 0 R /Encoding << /Differences [65 /uni0041 /uni00660069 "
      "/uni00660066] >> >>");
  const struct {
    uint8_t code;
    std::vector<uint32_t> values;
  } mapped[] = {{65, {'b'}}, {66, {'f'}}, {67, {'f', 'f'}}};
  for (const auto& c : mapped) EXPECT_EQ(unicodesOf(g.get(), c.code), c.values) << "code " << int(c.code);
}

TEST_F(FontTest, ToUnicodeWinsOverGlyphNames) {
  // The bfchar entries map 41 to 'b' and 42 to the two values 'f', 'i'; 43 is left out.
  define(30,
         "<< >> rawstream (1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <0062> <42> "
         "<00660069> endbfchar)");
  auto f = font("<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 30 0 R >>");
  int code, uLen;
  uint32_t u[8];
  double dx, dy, ox, oy;
  uint8_t b[] = {'A', 'B', 'C'};
  f->nextChar(b, 1, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
  EXPECT_EQ(uLen, 1);
  EXPECT_EQ(u[0], (uint32_t)'b');
  f->nextChar(b + 1, 1, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
  ASSERT_EQ(uLen, 2);
  EXPECT_EQ(u[1], (uint32_t)'i');
  f->nextChar(b + 2, 1, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
  EXPECT_EQ(u[0], (uint32_t)'C') << "codes the CMap leaves alone keep their glyph name's value";
  // C's advance is Helvetica's 722 thousandths, read through its glyph name.
  EXPECT_DOUBLE_EQ(dx, 0.722);
}

TEST_F(FontTest, UnknownSubtypeStillGivesASimpleFont) {
  // Subtype 5 is a number, not a name, so the program type is unknown, but the BaseFont still
  // supplies Helvetica's widths.
  auto f = font("<< /Subtype 5 /BaseFont /Helvetica >>");
  ASSERT_TRUE(f && f->isOk());
  EXPECT_EQ(f->type(), fontProgramUnknown);
  EXPECT_DOUBLE_EQ(simple(f)->width('A'), 0.667);
}

// ------------------------------------------------------------ CID fonts

const char* kIdentityCid =
    "<< /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [ << /Subtype /CIDFontType2 "
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000.5 "
    "/W [ 1 [500 /x 600] 10 20 700 30 ] /CIDToGIDMap 40 0 R >> ] >>";

TEST_F(FontTest, IdentityCidFontDecodesTwoBytesAndReadsWidths) {
  // The CIDToGIDMap stream has five bytes, 00 01 00 02 00: two big-endian entries, CID 0 to 1 and
  // CID 1 to 2, plus a leftover byte.
  define(40, "<< >> stream <0001000200>");
  auto f = font(kIdentityCid);
  ASSERT_TRUE(f && f->isOk());
  GfxCIDFont* cid = static_cast<GfxCIDFont*>(f.get());
  EXPECT_TRUE(f->isCIDFont());
  EXPECT_EQ(f->type(), fontProgramCIDType2);
  EXPECT_EQ(f->encodingKind(), fontEncodingIdentityH);
  EXPECT_EQ(f->writingMode(), 0);
  EXPECT_STREQ(cid->collectionName()->cString(), "Adobe-Identity");
  EXPECT_DOUBLE_EQ(cid->defaultWidth(), 1.0) << "a real DW is ignored";
  ASSERT_EQ(cid->cidToGidLength(), 2) << "a trailing odd byte is dropped";
  EXPECT_EQ(cid->cidToGid()[1], 2);
  // Without a ToUnicode entry no table is referenced.
  EXPECT_EQ(f->toUnicodeTableRef(), nullptr);

  const struct {
    uint8_t hi, lo;
    int cid;
    double width;
  } cases[] = {{0, 1, 1, 0.5}, {0, 2, 2, 0.6}, {0, 3, 3, 1.0}, {0, 10, 10, 0.7},
               {0, 20, 20, 0.7}, {0, 21, 21, 1.0}, {1, 0, 256, 1.0}, {0, 0, 0, 1.0}};
  // In W, "1 [500 /x 600]" gives CID 1 500 and CID 2 600, because /x is skipped without using a
  // CID. "10 20 700" covers 10 through 20, and the lone trailing 30 adds nothing. Other CIDs take
  // DW as 1000, and the bytes 01 00 are CID 256.
  for (const auto& c : cases) {
    uint8_t b[] = {c.hi, c.lo};
    int code, uLen;
    uint32_t u[8];
    double dx, dy, ox, oy;
    EXPECT_EQ(f->nextChar(b, 2, &code, u, 8, &uLen, &dx, &dy, &ox, &oy), 2);
    EXPECT_EQ(code, c.cid);
    EXPECT_DOUBLE_EQ(dx, c.width) << c.cid;
    // The Identity ordering carries no Unicode, so no values are given.
    EXPECT_EQ(uLen, 0);
  }
  // A lone trailing byte is no character.
  uint8_t odd[] = {0x00};
  int used = -1;
  // With only one byte left nothing is decoded and 0 bytes are used.
  unicodeOf(f.get(), odd, 1, &used);
  EXPECT_EQ(used, 0);
}

TEST_F(FontTest, CidToGidMapEndsAtTheLastCid) {
  // One entry a CID, 0 to 65535: a longer stream (a Flate bomb decodes to
  // many megabytes) is read no further.
  const struct {
    int entries;
    int kept;
  } cases[] = {{65535, 65535}, {65536, 65536}, {65537, 65536}, {200000, 65536}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    std::string hex;
    // Entry i holds (i*7) & 0xffff, written as four hexadecimal digits, so every kept entry's
    // value follows from its index.
    for (int i = 0; i < c.entries; ++i) {
      char e[5];
      std::snprintf(e, sizeof e, "%04x", (i * 7) & 0xffff);
      hex += e;
    }
    define(40, "<< >> stream <" + hex + ">");
    auto f = font(kIdentityCid);
    ASSERT_TRUE(f && f->isOk());
    GfxCIDFont* cid = static_cast<GfxCIDFont*>(f.get());
    ASSERT_EQ(c.kept, cid->cidToGidLength());
    // CID 65534 and the last kept entry are checked on every pass; 65535 entries keep indices up
    // to 65534, longer streams up to 65535.
    EXPECT_EQ((65534 * 7) & 0xffff, cid->cidToGid()[65534]);
    EXPECT_EQ(((c.kept - 1) * 7) & 0xffff, cid->cidToGid()[c.kept - 1]);
  }
}

TEST_F(FontTest, WidthsOfManyRangesInBothForms) {
  // 60,000 items of each form: CID 3k alone in an array (width 500 + k % 7),
  // CIDs 3k+1 to 3k+2 as a range (700 + k % 5); a W array this long was
  // read in time that grew with its square.
  const int items = 60000;
  std::string w = "[";
  for (int k = 0; k < items; ++k) {
    w += " " + std::to_string(3 * k) + " [" + std::to_string(500 + k % 7) + "] " + std::to_string(3 * k + 1) + " " +
         std::to_string(3 * k + 2) + " " + std::to_string(700 + k % 5);
  }
  define(41, w + " ]");
  auto f = font(
      "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /W 41 0 R >> ] >>");
  ASSERT_TRUE(f && f->isOk());
  GfxCIDFont* cid = static_cast<GfxCIDFont*>(f.get());
  // Each k adds two width ranges, one from the array form and one from the range form, 120000 in
  // all.
  ASSERT_EQ(2 * items, cid->widthRangeCount());
  // k = 21845 gives 3k = 65535, the highest two-byte CID; items/2 and items-1 lie above 0xffff and
  // are skipped. Traced: CID 65535 stands alone in an array with width 500 + 21845 % 7 = 505, read
  // as 0.505.
  for (int k : {0, 1, 21845, items / 2, items - 1}) {
    for (int j = 0; j < 3; ++j) {
      const int c = 3 * k + j;
      if (c > 0xffff) continue;
      uint8_t b[] = {(uint8_t)(c >> 8), (uint8_t)c};
      int code, uLen;
      uint32_t u[8];
      double dx, dy, ox, oy;
      f->nextChar(b, 2, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
      EXPECT_DOUBLE_EQ(dx, (j == 0 ? 500 + k % 7 : 700 + k % 5) * 0.001) << c;
    }
  }
}

TEST_F(FontTest, IdentityMapNeverTakesMoreBytesThanRemain) {
  GString coll("Adobe-Identity"), name("Identity-H");
  // getCodeToCidMap returns a counted map, released at the end.
  CodeToCidMap* map = theEngineSettings->getCodeToCidMap(&coll, &name);
  ASSERT_NE(map, nullptr);
  uint8_t b[] = {0x12, 0x34};
  int used = -1;
  EXPECT_EQ(map->lookup(b, 2, &used), 0x1234u);
  EXPECT_EQ(used, 2);
  // With one byte left, the two-byte Identity map uses that byte alone, gives CID 0 and reads no
  // further.
  EXPECT_EQ(map->lookup(b, 1, &used), 0u);
  EXPECT_EQ(used, 1);
  map->release();
}

TEST_F(FontTest, VerticalCidFontUsesW2AndDefaults) {
  // In W2, "100 200 -900 400 880" gives CIDs 100 to 200 the vertical advance -900 and origin (400,
  // 880); "300 [-1000 500 880]" sets CID 300 alone; the trailing 500 adds nothing.
  auto f = font(
      "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [ << /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /DW 800 "
      "/W2 [ 100 200 -900 400 880 300 [ -1000 500 880 ] 500 ] >> ] >>");
  ASSERT_TRUE(f && f->isOk());
  EXPECT_EQ(f->writingMode(), 1);
  EXPECT_EQ(f->encodingKind(), fontEncodingIdentityV);
  const struct {
    int cid;
    double dy, ox, oy;
  } cases[] = {{150, -0.9, 0.4, 0.88}, {300, -1.0, 0.5, 0.88}, {400, -1.0, 0.4, 0.88}, {99, -1.0, 0.4, 0.88}};
  // CIDs 400 and 99 are outside both entries: the defaults give advance -1.0 and origin y 0.88,
  // and origin x is half the DW of 800, so 0.4.
  for (const auto& c : cases) {
    uint8_t b[] = {(uint8_t)(c.cid >> 8), (uint8_t)c.cid};
    int code, uLen;
    uint32_t u[8];
    double dx, dy, ox, oy;
    f->nextChar(b, 2, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
    // In vertical writing there is no horizontal advance.
    EXPECT_EQ(dx, 0);
    EXPECT_DOUBLE_EQ(dy, c.dy) << c.cid;
    EXPECT_DOUBLE_EQ(ox, c.ox) << c.cid;
    EXPECT_DOUBLE_EQ(oy, c.oy) << c.cid;
  }
  auto dw2 = font(
      "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [ << /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /DW2 [900 -800] >> ] >>");
  uint8_t b[] = {0, 5};
  int code, uLen;
  uint32_t u[8];
  double dx, dy, ox, oy;
  dw2->nextChar(b, 2, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
  EXPECT_DOUBLE_EQ(dy, -0.8);
  EXPECT_DOUBLE_EQ(ox, 0.5);
  EXPECT_DOUBLE_EQ(oy, 0.9);
}

TEST_F(FontTest, IncompleteCidFontsAreNotOk) {
  // The cases are: no DescendantFonts, a descendant whose Subtype is not a CID font, no
  // CIDSystemInfo, a Registry given as a name where a string is needed, and an Encoding that is a
  // number.
  const char* cases[] = {
      "<< /Subtype /Type0 /Encoding /Identity-H >>",
      "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /Subtype /Type1 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >> ] >>",
      "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /Subtype /CIDFontType0 >> ] >>",
      "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry /Adobe /Ordering (Identity) >> >> ] >>",
      "<< /Subtype /Type0 /Encoding 5 /DescendantFonts [ << /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >> ] >>",
      // A CMap that cannot be found.
      "<< /Subtype /Type0 /Encoding /NoSuchCMap /DescendantFonts [ << /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >> ] >>",
  };
  for (const char* c : cases) {
    auto f = font(c);
    // A font object is still made, and isOk() is what reports it unusable.
    ASSERT_TRUE(f) << c;
    EXPECT_FALSE(f->isOk()) << c;
  }
}

TEST_F(FontTest, CidFontWithToUnicodeStreamAndCMapStream) {
  define(31,
         "<< >> rawstream (1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0010> <0012> "
         "<0041> endbfrange)");
  define(32, "<< /CMapName /Identity-H >> stream <00>");
  auto f = font(
      "<< /Subtype /Type0 /Encoding 32 0 R /ToUnicode 31 0 R /DescendantFonts [ << /Subtype /CIDFontType0 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >> ] >>");
  ASSERT_TRUE(f && f->isOk());
  uint8_t b[] = {0x00, 0x12};
  EXPECT_EQ(unicodeOf(f.get(), b, 2), (uint32_t)'C');
  // toUnicodeTableRef gives a counted reference that the caller releases.
  ToUnicodeTable* t = f->toUnicodeTableRef();
  ASSERT_NE(t, nullptr);
  t->release();
}

// --------------------------------------------- font dictionary and cache

TEST_F(FontTest, FontDictionaryIdsSlotsAndCache) {
  define(50, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
  // Object 51's descendant has the Subtype Nonsense, so it yields no font.
  define(51, "<< /Subtype /Type0 /DescendantFonts [ << /Subtype /Nonsense >> ] /Encoding /Identity-H >>");
  PdfObject dict;
  // Four entries: a good reference, a bad one, a direct font dictionary and a number.
  ASSERT_TRUE(parseObjectText("<< /F1 50 0 R /Bad 51 0 R /F2 << /Subtype /Type1 /BaseFont /Courier >> /N 7 >>",
                              &dict, xref.get()));
  {
    FontDictionary fd(xref.get(), nullptr, dict.dictValue());
    // count covers every entry, font or not; entries that give no font are null both by name and
    // by index, and index 1 is Bad.
    ASSERT_EQ(fd.count(), 4);
    // A referenced font takes its reference as id. F2, direct, gets number 2, its place among the
    // entries; its generation is 999999 without a dictionary reference and 100009 with reference
    // 9.
    EXPECT_TRUE(fd.find("F1")->sameId(50, 0));
    EXPECT_EQ(fd.find("Bad"), nullptr);
    EXPECT_EQ(fd.font(1), nullptr);
    EXPECT_TRUE(fd.find("F2")->sameId(2, 999999));
    EXPECT_EQ(fd.find("N"), nullptr);
    PdfRef ref{9, 0};
    FontDictionary byRef(xref.get(), &ref, dict.dictValue());
    EXPECT_TRUE(byRef.find("F2")->sameId(2, 100009));
  }
  // With the document's cache, the same font dictionary gives the same
  // font object to every page that names it.
  FontCache* cache = FontCache::forDocument(xref.get());
  // One cache exists per xref, so both calls give the same pointer.
  EXPECT_EQ(cache, FontCache::forDocument(xref.get()));
  PdfRef ref{9, 0};
  GfxFont* first;
  {
    // Two dictionaries over the same entries that share the cache give the very same font objects.
    FontDictionary a(xref.get(), &ref, dict.dictValue(), cache);
    first = a.find("F1");
    FontDictionary b(xref.get(), &ref, dict.dictValue(), cache);
    EXPECT_EQ(b.find("F1"), first);
    EXPECT_EQ(b.find("F2"), a.find("F2"));
    EXPECT_EQ(b.find("Bad"), nullptr);
  }
  EXPECT_STREQ(first->name()->cString(), "Helvetica") << "cached fonts outlive the dictionaries";
  // This dictionary has no reference, but F1 is found by its own reference (50, 0), so the cached
  // font is returned.
  FontDictionary direct(xref.get(), nullptr, dict.dictValue(), cache);
  EXPECT_EQ(direct.find("F1"), first);
  // The dictionary is released last, after every FontDictionary that read it is gone.
  dict.release();
}

// --------------------------------------------------- TrueType glyph map

// A font program of given subtables, each a code-to-glyph table.
class FakeTrueType : public TrueTypeCmapReader {
public:
  // One subtable: its platform and encoding ids and its code-to-glyph pairs.
  struct Cmap {
    int platform, encoding;
    std::map<uint32_t, int> glyphs;
  };
  std::vector<Cmap> cmaps;
  // Glyph names to glyph ids, standing for the post table's names.
  std::map<std::string, int> post;
  int cmapCount() const override { return (int)cmaps.size(); }
  int cmapPlatform(int i) const override { return cmaps[i].platform; }
  int cmapEncoding(int i) const override { return cmaps[i].encoding; }
  // Codes absent from a subtable map to glyph 0.
  int mapCodeToGlyph(int i, uint32_t code) const override {
    auto it = cmaps[i].glyphs.find(code);
    return it == cmaps[i].glyphs.end() ? 0 : it->second;
  }
  // Unknown names give glyph 0 as well.
  int glyphForName(const char* name) const override {
    auto it = post.find(name);
    return it == post.end() ? 0 : it->second;
  }
};

TEST_F(FontTest, TrueTypeCodeToGlyphCases) {
  FakeTrueType unicode;  // (3,1) with a glyph for U+00E9 and A
  unicode.cmaps.push_back({3, 1, {{0xE9, 5}, {'A', 6}}});
  FakeTrueType symbol;  // (1,0), then a closing (3,0) in the F0xx range
  symbol.cmaps.push_back({1, 0, {{'A', 9}}});
  symbol.cmaps.push_back({3, 0, {{0xF041, 7}, {0x42, 8}}});
  FakeTrueType symbolLastMac;  // (3,0) listed before a closing (1,0)
  symbolLastMac.cmaps.push_back({3, 0, {{0xF041, 7}}});
  symbolLastMac.cmaps.push_back({1, 0, {{'A', 9}}});
  FakeTrueType mac;  // (1,0) only: by Mac Roman code
  mac.cmaps.push_back({1, 0, {{0x8E, 11}, {'A', 12}}});
  // mac's post names B as glyph 13, for the code its subtable leaves at 0; unicode's post names
  // A.sc as glyph 14.
  mac.post = {{"B", 13}};
  unicode.post = {{"A.sc", 14}};

  const struct {
    const char* dict;
    const FakeTrueType* ff;
    int code;
    int glyph;
  } cases[] = {
      // Non-symbolic with an encoding: by Unicode through (3,1).
      {"<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding >>", &unicode, 0xE9, 5},
      {"<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding >>", &unicode, 'A', 6},
      // No encoding: direct codes through (3,0), F0xx fallback.
      {"<< /Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 4 >> >>", &symbol, 'A', 7},
      {"<< /Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 4 >> >>", &symbol, 'B', 8},
      // A symbol subtable but the last subtable is Mac: no direct mapping.
      {"<< /Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 4 >> >>", &symbolLastMac, 'A', 0},
      // Symbolic with an encoding and only (1,0): direct through it.
      {"<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding /FontDescriptor << /Flags 4 >> >>", &mac,
       'A', 12},
      // Non-symbolic, Mac Roman named: by names through (1,0), Mac code of eacute is 0x8E.
      {"<< /Subtype /TrueType /BaseFont /X /Encoding /MacRomanEncoding /FontDescriptor << /Flags 32 >> >>", &mac,
       0x8E, 11},
      {"<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding /FontDescriptor << /Flags 32 >> >>", &mac,
       0xE9, 11},
      // By Unicode through a FontForge name: its value, or a ligature's first.
      {"<< /Subtype /TrueType /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /uni00E9 "
       "/uni00410042 /u00E9] >> >>",
       &unicode, 'B', 5},
      {"<< /Subtype /TrueType /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /uni00E9 "
       "/uni00410042 /u00E9] >> >>",
       &unicode, 'C', 6},
      {"<< /Subtype /TrueType /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /uni00E9 "
       "/uni00410042 /u00E9] >> >>",
       &unicode, 'D', 5},
      // A variant reads as its base's text, but draws its own glyph; without
      // one of its name, the base's.
      {"<< /Subtype /TrueType /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /A.sc "
       "/A.alt] >> >>",
       &unicode, 'B', 14},
      {"<< /Subtype /TrueType /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /A.sc "
       "/A.alt] >> >>",
       &unicode, 'C', 6},
      // Left at 0 by the subtable: the post name.
      {"<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding /FontDescriptor << /Flags 32 >> >>", &mac,
       'B', 13},
  };
  // Traced: eacute at 0xE9 under WinAnsi reaches glyph 5 through (3,1) by U+00E9. In the symbolic
  // font without an encoding, 'A' is found as 0xF041 in (3,0), giving 7, and 'B' as 0x42 directly.
  // With only a Mac subtable, eacute is found at its Mac Roman code 0x8E, giving 11.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    auto f = font(c.dict);
    // buildCodeToGlyphMap returns a table of 256 glyph ids that the caller owns.
    std::unique_ptr<uint16_t[]> map(simple(f)->buildCodeToGlyphMap(*c.ff));
    EXPECT_EQ(map[c.code], c.glyph) << "code " << c.code;
  }
  FakeTrueType none;
  auto f = font("<< /Subtype /TrueType /BaseFont /X >>");
  std::unique_ptr<uint16_t[]> map(simple(f)->buildCodeToGlyphMap(none));
  // With no subtable, every code maps to glyph 0.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(map[i], 0);
}

// Real TrueType programs made with fontTools, one per kind of "cmap";
// cmap-cases.txt holds the glyph ids their maker placed for each code.
TEST_F(FontTest, TrueTypeCodeToGlyphOfMadeFonts) {
  // Each line that is not empty and does not start with '#' reads "name fontFile | font dictionary
  // | code:gid ...".
  std::string dir = std::string(PG_TEST_DATA_DIR) + "/font/";
  std::ifstream in(dir + "cmap-cases.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t bar1 = line.find(" | "), bar2 = line.rfind(" | ");
    // The first and last " | " must differ, so the line holds both separators.
    ASSERT_NE(bar1, bar2) << line;
    std::istringstream head(line.substr(0, bar1));
    std::string name, fontFile;
    head >> name >> fontFile;
    SCOPED_TRACE(name);
    // The font file named on the line is loaded from the data directory with ".ttf" appended.
    std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::loadFromFile((dir + fontFile + ".ttf").c_str()));
    ASSERT_TRUE(ff);
    auto f = font(line.substr(bar1 + 3, bar2 - bar1 - 3));
    // The map is built from the real program rather than from FakeTrueType.
    std::unique_ptr<uint16_t[]> map(simple(f)->buildCodeToGlyphMap(ff.get()));
    std::istringstream pairs(line.substr(bar2 + 3));
    std::string pair;
    while (pairs >> pair) {
      // Each pair is split at its colon into a code and the glyph id its maker placed there.
      int code = std::stoi(pair.substr(0, pair.find(':')));
      int gid = std::stoi(pair.substr(pair.find(':') + 1));
      EXPECT_EQ(map[code], gid) << "code " << code;
    }
    ++cases;
  }
  EXPECT_EQ(cases, 8) << "every case of the file was read";
}

}  // namespace
