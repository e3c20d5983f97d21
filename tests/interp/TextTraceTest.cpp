// Text operators run into the recording device: golden traces of spacing,
// scaling, rise, render modes, TJ adjustments, CID and vertical text and
// Type 3 glyph runs. Set PG_UPDATE_GOLDEN=1 to rewrite the traces (then
// read the diff).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/font/FontCache.h"
#include "tests/graphics/ObjectText.h"
#include "tests/interp/RecordingOutputDev.h"

namespace {

const PdfRect kBox{0, 0, 200, 200};

// Fonts of every case: Helvetica (WinAnsi), an Identity-H CID font with a
// ToUnicode CMap, an Identity-V CID font and a Type 3 font whose glyph "s"
// shows itself.
const struct {
  int num;
  const char* text;
} kObjects[] = {
    {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
    {11, "<< /Subtype /Type0 /BaseFont /CidH /Encoding /Identity-H /ToUnicode 14 0 R /DescendantFonts [ << "
         "/Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /DW 1000 "
         "/W [ 32 [250] 288 [500] ] >> ] >>"},
    {12, "<< /Subtype /Type0 /BaseFont /CidV /Encoding /Identity-V /DescendantFonts [ << /Subtype /CIDFontType0 "
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /DW 900 /W2 [ 1 [ -1000 500 880 ] ] >> ] >>"},
    {13, "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /FirstChar 97 "
         "/LastChar 101 /Widths [600 700 800 900 500] /Encoding << /Differences [97 /a /b /c /s /f] >> "
         "/CharProcs << /a 15 0 R /b 16 0 R /s 17 0 R /c 18 0 R /f 19 0 R >> /Resources << /Font << /T3 13 0 R >> >> >>"},
    {14, "<< >> rawstream (1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0020> <0020> "
         "<0120> <0041> endbfchar)"},
    {15, "<< >> rawstream (600 0 d0 0 0 m 100 100 l S)"},
    {16, "<< >> rawstream (700 0 0 0 500 500 d1 q 5 w q 0 0 100 100 re f Q Q Q Q 9 w)"},
    {17, "<< >> rawstream (900 0 d0 BT /T3 1 Tf (d) Tj ET)"},
    {18, "(not a stream)"},
    {19, "<< >> rawstream (500 0 d0 BT /T3 1 Tf (ee) Tj ET)"},
};
const char* kResources = "<< /Font << /H 10 0 R /C 11 0 R /V 12 0 R /T3 13 0 R >> >>";

struct Device {
  bool charByChar = true;
  bool type3Glyphs = true;
  bool type3Cached = false;
};

class TextTrace : public ::testing::Test {
protected:
  void SetUp() override {
    previous = theEngineSettings;
    settings.reset(new EngineSettings());
    theEngineSettings = settings.get();
    for (const auto& o : kObjects) ASSERT_TRUE(xref->define(o.num, o.text)) << o.text;
  }
  void TearDown() override {
    xref.reset();
    theEngineSettings = previous;
    settings.reset();
  }

  std::string run(const std::string& content, Device d = Device(), int* counter = nullptr) {
    RecordingOutputDev dev;
    dev.setCharByChar(d.charByChar);
    dev.setRunsType3Glyphs(d.type3Glyphs);
    dev.setType3GlyphCached(d.type3Cached);
    PdfObject res, stream;
    EXPECT_TRUE(parseObjectText(kResources, &res, xref.get()));
    EXPECT_TRUE(parseContentStream(content, &stream));
    {
      ContentInterpreter ci(xref.get(), &dev, 1, res.dictValue(), 72, 72, &kBox, nullptr, 0, 7, nullptr, nullptr);
      dev.clear();
      ci.runContents(&stream, false);
      if (counter) *counter = ci.operatorCounter();
    }
    res.release();
    stream.release();
    return dev.trace();
  }

  void checkGolden(const std::string& name, const std::string& got) {
    std::string path = std::string(PG_TEST_DATA_DIR) + "/interp/text/" + name + ".trace";
    if (getenv("PG_UPDATE_GOLDEN")) {
      std::ofstream(path, std::ios::binary) << got;
      return;
    }
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(got, ss.str()) << name;
  }

  static int count(const std::string& trace, const std::string& prefix) {
    int n = 0;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line))
      if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }

  std::unique_ptr<EngineSettings> settings;
  EngineSettings* previous = nullptr;
  std::unique_ptr<ObjectTextXref> xref{new ObjectTextXref()};
};

const char* kSpacing =
    // A font name the resources lack shows z in the standard fallback font.
    "(x) Tj BT (y) Tj /Nope 9 Tf (z) Tj "
    "/H 10 Tf 50 Tz 2 Tc 3 Tw 5 Ts 1 Tr 100 150 Td [(A B) -1000 (C) /x (D)] TJ "
    "14 TL T* 0 Tz 7 Tr (E) ' 1 2 (F G) \" 3 Ts 0 -10 TD (H) Tj ET";

TEST_F(TextTrace, GoldenRuns) {
  const struct {
    const char* name;
    const char* content;
    Device device;
  } cases[] = {
      {"spacing", kSpacing, {}},
      {"whole-strings", kSpacing, {false, true, false}},
      {"matrix", "BT /H 12 Tf 2 0 0.5 1 10 20 Tm 4 Tw (a b) Tj 1 0 0 1 0 0 cm (c) Tj ET", {}},
      {"cid-horizontal", "BT /C 10 Tf 4 Tw 1 Tc <00200120> Tj <012000> Tj ET", {}},
      {"cid-vertical", "BT /V 10 Tf 4 Tw 2 Tc 50 Tz 5 Ts <00010002> Tj [<0001> 500 <0002>] TJ ET", {}},
      {"cid-vertical-whole", "BT /V 10 Tf 2 Tc <00010002> Tj ET", {false, true, false}},
      {"type3", "2 0 0 2 0 0 cm BT /T3 10 Tf 3 Ts 10 20 Td (abc) Tj ( ) Tj ET 4 w", {}},
      {"type3-cached", "BT /T3 10 Tf 10 20 Td (ab) Tj ET", {true, true, true}},
      {"type3-as-text", "BT /T3 10 Tf 10 20 Td (ab) Tj ET", {true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    checkGolden(c.name, run(c.content, c.device));
  }
}

// Facts the golden traces rest on, checked on their own.
TEST_F(TextTrace, ShowingFacts) {
  // No font: nothing reaches the device, not even begin/end calls.
  std::string none = run("(x) Tj BT (y) Tj [(z)] TJ (w) ' 1 2 (v) \" ET");
  EXPECT_EQ(count(none, "beginTextOp"), 0);
  EXPECT_EQ(count(none, "char"), 0);
  EXPECT_EQ(count(none, "wordSpacing"), 0) << "\" without a font changes nothing";

  // Tz 50: a TJ number of -1000 at size 10 moves 5 units right.
  std::string tz = run("BT /H 10 Tf 50 Tz [-1000] TJ ET");
  EXPECT_NE(tz.find("textShift -1000 at 5 0\n"), std::string::npos) << tz;

  // Word spacing goes to the one-byte code 32 only.
  std::string ws = run("BT /H 10 Tf 7 Tw ( ) Tj /C 10 Tf <0020> Tj ET");
  EXPECT_NE(ws.find("char 32 bytes 1 at 0 0 adv 9.78 0"), std::string::npos) << ws;
  EXPECT_NE(ws.find("char 32 bytes 2 at 9.78 0 adv 2.5 0"), std::string::npos) << ws;

  // The counter: 10 per shown byte, on top of one per operator.
  int counter = 0;
  run("BT /H 10 Tf (123456789012) Tj ET", Device(), &counter);
  EXPECT_EQ(counter, 4 + 120);
}

TEST_F(TextTrace, Type3GlyphThatShowsItselfStopsAtTheNestingLimit) {
  std::string t = run("BT /T3 10 Tf (d) Tj (a) Tj ET 3 w");
  int begins = count(t, "beginType3Glyph 100 ");
  EXPECT_EQ(begins, ContentInterpreter::maxFormDepth + 1) << "each level runs once, the last is skipped";
  EXPECT_EQ(count(t, "endType3Glyph"), begins + 1) << "the levels of d and the one a";
  // The skipped innermost glyph still advanced: after the outer "d" the
  // next glyph starts 9 units on (900 / 1000 * 10).
  EXPECT_NE(t.find("beginType3Glyph 97 at 9 0 "), std::string::npos) << t;
  // Saves and restores pair up, and the run goes on after it.
  EXPECT_EQ(count(t, "saveState"), count(t, "restoreState"));
  EXPECT_NE(t.find("lineWidth 3\n"), std::string::npos);
}

TEST_F(TextTrace, Type3GlyphsThatFanOutShareOneBudget) {
  // Each "e" shows two more: without a budget 2^20 glyphs would run.
  std::string t = run("BT /T3 10 Tf (e) Tj (a) Tj ET");
  int begins = count(t, "beginType3Glyph 101 ");
  EXPECT_GT(begins, ContentInterpreter::maxNestedGlyphRuns);
  EXPECT_LE(begins, 1 + 2 * (ContentInterpreter::maxNestedGlyphRuns + 1));
  EXPECT_NE(t.find("beginType3Glyph 97 at 5 0 "), std::string::npos) << "the outer text goes on";
  // The budget is per outermost glyph: the next one runs in full again.
  std::string twice = run("BT /T3 10 Tf (ee) Tj ET");
  EXPECT_EQ(count(twice, "beginType3Glyph 101 "), 2 * begins);
}

TEST_F(TextTrace, DocumentFontsAreBuiltOnce) {
  run("BT /H 10 Tf (a) Tj /C 10 Tf <0001> Tj ET");
  FontCache* cache = FontCache::forDocument(xref.get());
  EXPECT_EQ(cache->size(), 4) << "the fonts of the one Font dictionary";
  GfxFont* h = cache->find(10, 0, "H");
  ASSERT_NE(h, nullptr);
  run("BT /H 10 Tf (a) Tj /C 10 Tf <0001> Tj ET");
  EXPECT_EQ(cache->size(), 4);
  EXPECT_EQ(cache->find(10, 0, "H"), h) << "a second run reuses the document's fonts";
}

}  // namespace
