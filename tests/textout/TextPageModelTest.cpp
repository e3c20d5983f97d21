// The text page model driven glyph by glyph: word breaks, pools, lines,
// blocks, flows, direction and the content-order dump.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/Annot.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/output/TextOutputDev.h"
#include "engine/output/TextPageModel.h"
#include "engine/output/UnicodeDirection.h"
#include "tests/graphics/ObjectText.h"

namespace {

// A US-letter page at 72 dpi, y growing downward, a 10-unit font and no
// font object (the model then uses the default ascent and descent).
class TextModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = theEngineSettings;
    settings.reset(new EngineSettings());
    theEngineSettings = settings.get();
    // 72 dpi on a 612 by 792 page; the CTM flips y, so a point at user y 700 lands on device y 92.
    state.reset(new GfxGraphicsState(72, 72, PageBox{0, 0, 612, 792}, 0, true));
    state->setCTM(1, 0, 0, -1, 0, 792);
    // The comments below write F for this size: a gap of 0.1F is 1 unit.
    state->fontSize = 10;
  }
  void TearDown() override {
    state.reset();
    theEngineSettings = previous;
    settings.reset();
  }

  // setFont is called after startPage here and in the font test; the page has to be started before
  // a font is recorded.
  void begin(TextPageModel& m) {
    m.startPage(state.get());
    m.setFont(state.get());
  }
  // Draws the code points from (x, y) in user space, each advancing adv.
  double put(TextPageModel& m, double x, double y, const std::u32string& s, double adv = 6) {
    for (char32_t c : s) {
      uint32_t u = (uint32_t)c;
      // Glyphs above 255 are passed with code 0; the 1 after the code is the byte count, which
      // adds up into a word's byteCount.
      m.placeCharacter(state.get(), x, y, adv, 0, c < 256 ? (int)c : 0, 1, &u, 1);
      x += adv;
    }
    // Returns the x after the last glyph so calls can continue a run.
    return x;
  }
  // Words as drawn, each followed by a space, in list order.
  static std::string words(TextModelWordList* list) {
    std::string out;
    for (int i = 0; i < list->count(); ++i) {
      for (uint32_t u : list->at(i)->text) out += u < 128 ? (char)u : '?';
      out += ' ';
    }
    delete list;
    return out;
  }
  static std::string lineText(const TextModelLine* l) {
    std::string out;
    for (uint32_t u : l->text) out += u < 128 ? (char)u : '?';
    return out;
  }

  EngineSettings* previousSettings() { return previous; }
  std::unique_ptr<EngineSettings> settings;
  std::unique_ptr<GfxGraphicsState> state;

private:
  EngineSettings* previous = nullptr;
};

// A gap of 0.11F or more splits the word and 0.09F or less does not; an overlap joins at 0.15F but
// splits at 0.25F; a shift across of 0.6 units splits in either direction while 0.4 does not. E.g.
// gap 0.11 puts "b" at 107.1, 1.1 units after "a" ends at 106.
TEST_F(TextModelTest, WordBreaks) {
  // Second glyph of "ab" placed after the first's end by gap (in F = 10)
  // and shifted across by shift device units.
  struct Case {
    double gap, shift;
    int words;
  } cases[] = {
      {0.05, 0, 1},   {0.09, 0, 1},   {0.11, 0, 2},  {0.15, 0, 2}, {-0.15, 0, 1},
      {-0.25, 0, 2},  {0, 0.4, 1},    {0, 0.6, 2},   {0, -0.6, 2},
  };
  for (const Case& c : cases) {
    TextPageModel m(true);
    begin(m);
    put(m, 100, 700, U"a");
    put(m, 106 + c.gap * 10, 700 + c.shift, U"b");
    m.finishPage();
    TextModelWordList* list = m.collectWords(false);
    EXPECT_EQ(c.words, list->count()) << "gap " << c.gap << " shift " << c.shift;
    delete list;
  }
}

TEST_F(TextModelTest, SpacesOverlapsAndBackwardGlyphs) {
  TextPageModel m(true);
  begin(m);
  // "ab cd": the space ends the word and counts one byte in it.
  double x = put(m, 100, 700, U"ab");
  uint32_t sp = 0x20;
  // The space follows "ab" at x 112; content positions count glyphs, so a, b and the space take 0
  // to 2 and "c" starts at 3.
  m.placeCharacter(state.get(), x, 700, 6, 0, 32, 1, &sp, 1);
  put(m, x + 6, 700, U"cd");
  // Fake bold: "x" twice at one spot, then "y" right after.
  put(m, 100, 600, U"x");
  put(m, 100, 600, U"x");
  put(m, 106, 600, U"y");
  // A glyph advancing backward starts a word running forward from its end.
  uint32_t q = 'q';
  m.placeCharacter(state.get(), 300, 500, -6, 0, 'q', 1, &q, 1);
  m.finishPage();
  TextModelWordList* list = m.collectWords(false);
  ASSERT_EQ(6, list->count());
  EXPECT_EQ(3, list->at(0)->byteCount);
  EXPECT_EQ(3, list->at(1)->contentPos);
  // The backward "q" spans 300 - 6 = 294 to 300.
  const TextModelWord* back = list->at(5);
  EXPECT_EQ(0, back->rotation);
  EXPECT_DOUBLE_EQ(294, back->xMin);
  EXPECT_DOUBLE_EQ(300, back->xMax);
  delete list;
  // A second collection yields the same words again, so collecting does not use up the page.
  list = m.collectWords(false);
  EXPECT_EQ("ab cd x x y q ", words(list));
}

TEST_F(TextModelTest, WordBoxAddsAscentToSizeUnscaled) {
  TextPageModel m(true);
  begin(m);
  put(m, 100, 700, U"a");
  m.finishPage();
  std::unique_ptr<TextModelWordList> list(m.collectWords(false));
  const TextModelWord* w = list->at(0);
  ASSERT_NE(nullptr, w);
  // Baseline 792 - 700 = 92 in device space.
  EXPECT_DOUBLE_EQ(92, w->baseline);
  // With the default ascent 0.95 and descent -0.35, yMin is 92 - 10 - 0.95, the ascent taken as it
  // is, while yMax is 92 + 0.35 x 10 = 95.5.
  EXPECT_DOUBLE_EQ(92 - 10 - 0.95, w->yMin);
  EXPECT_DOUBLE_EQ(92 + 3.5, w->yMax);
  double x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  w->glyphBox(0, &x0, &y0, &x1, &y1);
  EXPECT_DOUBLE_EQ(100, x0);
  EXPECT_DOUBLE_EQ(106, x1);
  w->glyphBox(1, &x0, &y0, &x1, &y1);  // outside: nothing written
  EXPECT_DOUBLE_EQ(106, x1);
}

TEST_F(TextModelTest, GlyphsOffThePageOrNotNumbersAreDropped) {
  TextPageModel m(true);
  begin(m);
  // Dropped in turn: x left of the page, x past 612, y 900 (device y -108), a NaN x, and an
  // infinite advance; only "f" is kept.
  put(m, -20, 700, U"a");
  put(m, 700, 700, U"b");
  put(m, 100, 900, U"c");
  put(m, NAN, 700, U"d");
  put(m, 100, 700, U"e", INFINITY);
  put(m, 100, 700, U"f");
  m.finishPage();
  EXPECT_EQ("f ", words(m.collectWords(false)));
  // contentPos counts every placed glyph, the dropped ones too.
  EXPECT_EQ(6, m.contentPos);
}

TEST_F(TextModelTest, SmallGlyphsBeyondTheLimitAreDropped) {
  state->fontSize = 1;
  {
    TextPageModel m(true);
    begin(m);
    // 60000 glyphs 0.5 units wide in rows: few words, many code points.
    const int total = 60000;
    int placed = 0;
    // Rows at 0.5-unit steps from x 1 to 599.5 hold 1198 glyphs, each row 2 units below the last.
    for (double y = 780; placed < total; y -= 2)
      for (double x = 1; x < 600 && placed < total; x += 0.5, ++placed) {
        uint32_t u = 'i';
        m.placeCharacter(state.get(), x, y, 0.5, 0, 'i', 1, &u, 1);
      }
    m.finishPage();
    std::unique_ptr<TextModelWordList> list(m.collectWords(false));
    int codePoints = 0;
    for (int i = 0; i < list->count(); ++i) codePoints += list->at(i)->length();
    // Only maxSmallGlyphs code points survive, while contentPos still counts all 60000.
    EXPECT_EQ(TextPageModel::maxSmallGlyphs, codePoints);
    EXPECT_EQ(total, m.contentPos);
  }
}

TEST_F(TextModelTest, WordCountIsBoundedAndGroupingEnds) {
  // A million 4-unit glyphs, each a word of its own, stacked in a few
  // buckets: kept words stop at the limit and grouping finishes.
  state->fontSize = 4;
  TextPageModel m(false);
  begin(m);
  for (int i = 0; i < 1000000; ++i) {
    uint32_t u = 'a' + i % 26;
    // Only 7 x offsets (0 to 1.8) and 3 y values repeat, so the glyphs pile up on a few spots.
    m.placeCharacter(state.get(), 100 + (i % 7) * 0.3, 500 + (i % 3), 4, 0, (int)u, 1, &u, 1);
  }
  m.finishPage();
  m.buildReadingOrder();
  std::unique_ptr<TextModelWordList> list(m.collectWords(false));
  EXPECT_GT(list->count(), 0);
  // Kept words stay within maxWords, and buildReadingOrder has to return for the test to reach
  // this check.
  EXPECT_LE(list->count(), TextPageModel::maxWords);
  EXPECT_EQ(1000000, m.contentPos);
}

TEST_F(TextModelTest, PoolPutsEqualPositionsFirst) {
  TextModelPool pool;
  // The last three arguments are the size 10 and the default ascent and descent.
  TextModelWord* a = new TextModelWord(0, 50, 100, 0, nullptr, 10, 0.95, -0.35);
  a->appendGlyph(50, 100, 5, 0, 'a');
  TextModelWord* b = new TextModelWord(0, 10, 101, 1, nullptr, 10, 0.95, -0.35);
  b->appendGlyph(10, 101, 5, 0, 'b');
  TextModelWord* c = new TextModelWord(0, 50, 102, 2, nullptr, 10, 0.95, -0.35);
  c->appendGlyph(50, 102, 5, 0, 'c');
  ASSERT_TRUE(pool.insertWord(a));
  ASSERT_TRUE(pool.insertWord(b));
  ASSERT_TRUE(pool.insertWord(c));
  // The pool spans 128 buckets either side of bucket 25, where all three words (y 100 to 102) are
  // filed.
  EXPECT_EQ(25 - 128, pool.lowest);
  EXPECT_EQ(25 + 128, pool.highest);
  TextModelWord* h = pool.head(25);
  ASSERT_NE(nullptr, h);
  // The bucket is ordered by x: "b" at 10 comes first, and "c", inserted after "a" at the same x
  // 50, lands ahead of it.
  EXPECT_EQ('b', h->text[0]);
  EXPECT_EQ('c', h->next->text[0]);
  EXPECT_EQ('a', h->next->next->text[0]);
  // Coordinates past the range are clamped to the end buckets.
  EXPECT_EQ(pool.lowest, pool.bucketOf(-1e300));
  EXPECT_EQ(pool.highest, pool.bucketOf(1e300));
  // A word far outside the widest range is refused, not filed.
  TextModelWord* far = new TextModelWord(0, 0, 1e9, 3, nullptr, 10, 0.95, -0.35);
  far->appendGlyph(0, 1e9, 5, 0, 'f');
  // A word the pool refuses stays the caller's to delete; the three accepted ones are not deleted
  // here.
  EXPECT_FALSE(pool.insertWord(far));
  delete far;
}

TEST_F(TextModelTest, LinesSpacesAndSuperscripts) {
  TextPageModel m(false);
  begin(m);
  // Single-glyph words spaced 0.2F: no spaces; one gap of 0.5F: a space.
  double x = 100;
  // Each put returns x + 6 and 2 is added, giving gaps of 0.2F; "d" ends at 130, so "e" at 135
  // lies 0.5F beyond it.
  for (char32_t c : std::u32string(U"abcd")) x = put(m, x, 700, std::u32string(1, c)) + 2;
  put(m, x - 2 + 5, 700, U"e");
  // A second line with a superscript "2" raised 3 units, then words.
  x = put(m, 100, 688, U"E=mc");
  // User y 691 is 3 units above the line at 688; "is" then starts 3.8 units after the "2" ends.
  put(m, x + 0.2, 691, U"2");
  put(m, x + 10, 688, U"is");
  m.finishPage();
  m.buildReadingOrder();
  ASSERT_EQ(1u, m.blocks.size());
  const TextModelBlock* b = m.blocks[0];
  ASSERT_EQ(2, b->lineCount);
  EXPECT_EQ("abcd e", lineText(b->lines));
  EXPECT_EQ("E=mc2 is", lineText(b->lines->next));
  EXPECT_EQ(0, m.primaryRotation);
  EXPECT_TRUE(m.primaryLR);
}

TEST_F(TextModelTest, FarWordStartsAnotherBlockAndColumnsFollow) {
  TextPageModel m(false);
  begin(m);
  put(m, 100, 700, U"left");
  // "left" ends at 124 and "far" starts at 140.
  put(m, 100 + 24 + 16, 700, U"far");  // 1.6F after "left"
  m.finishPage();
  m.buildReadingOrder();
  ASSERT_EQ(2u, m.blocks.size());
  const TextModelBlock* left = m.blocks[0]->xMin < m.blocks[1]->xMin ? m.blocks[0] : m.blocks[1];
  const TextModelBlock* right = left == m.blocks[0] ? m.blocks[1] : m.blocks[0];
  EXPECT_EQ(0, left->firstColumn);
  EXPECT_EQ(4, left->columnCount);
  // The left block fills columns 0 to 3 and the right one starts 3 columns later.
  EXPECT_EQ(4 + 3, right->firstColumn);
  EXPECT_EQ(7, right->lines->columns[0]);
  // A line's columns hold one entry per glyph plus one for its end: 7 to 10 for the three glyphs
  // of "far".
  EXPECT_EQ(10, right->lines->columns[3]);
}

TEST_F(TextModelTest, DuplicatesWithinATenthOfTheSizeAreRemoved) {
  struct Case {
    double offset;
    int words;
  } cases[] = {{0.5, 1}, {1.5, 2}};
  for (const Case& c : cases) {
    TextPageModel m(false);
    begin(m);
    put(m, 100, 700, U"bold");
    put(m, 100 + c.offset, 700, U"bold");
    m.finishPage();
    m.buildReadingOrder();
    std::unique_ptr<TextModelWordList> list(m.collectWords(false));
    EXPECT_EQ(c.words, list->count()) << c.offset;
  }
}

TEST_F(TextModelTest, TwoColumnsReadColumnByColumn) {
  TextPageModel m(false);
  begin(m);
  // Drawn row by row across both columns, as some producers do.
  const char32_t* left[] = {U"one", U"two", U"three", U"four"};
  const char32_t* right[] = {U"five", U"six", U"seven", U"eight"};
  for (int i = 0; i < 4; ++i) {
    put(m, 72, 700 - 12 * i, left[i]);
    put(m, 320, 700 - 12 * i, right[i]);
  }
  m.finishPage();
  m.buildReadingOrder();
  // After buildReadingOrder, false gives the reading order, column by column, and true the order
  // of drawing.
  EXPECT_EQ("one two three four five six seven eight ", words(m.collectWords(false)));
  EXPECT_EQ("one five two six three seven four eight ", words(m.collectWords(true)));
}

TEST_F(TextModelTest, RotatedTextSetsThePrimaryRotation) {
  struct Case {
    double tm[4];
    int rotation;
  } cases[] = {
      {{1, 0, 0, 1}, 0},
      {{0, 1, -1, 0}, 3},   // running up the page
      {{0, -1, 1, 0}, 1},   // running down
      {{-1, 0, 0, -1}, 2},  // upside down
  };
  for (const Case& c : cases) {
    TextPageModel m(false);
    state->textMatrix[0] = c.tm[0];
    state->textMatrix[1] = c.tm[1];
    state->textMatrix[2] = c.tm[2];
    state->textMatrix[3] = c.tm[3];
    begin(m);
    const char32_t* words[] = {U"alpha", U"beta", U"gamma"};
    double x = 300, y = 400;
    for (const char32_t* w : words) {
      for (const char32_t* p = w; *p; ++p) {
        uint32_t u = *p;
        // Glyphs advance 6 along the text matrix's first column, and words are 4 units (0.4F)
        // apart along it.
        m.placeCharacter(state.get(), x, y, 6 * c.tm[0], 6 * c.tm[1], (int)u, 1, &u, 1);
        x += 6 * c.tm[0];
        y += 6 * c.tm[1];
      }
      x += 4 * c.tm[0];
      y += 4 * c.tm[1];
    }
    m.finishPage();
    m.buildReadingOrder();
    EXPECT_EQ(c.rotation, m.primaryRotation);
    ASSERT_EQ(1u, m.blocks.size());
    // Whatever the turn, the words read in their drawn order.
    EXPECT_EQ("alpha beta gamma", lineText(m.blocks[0]->lines)) << c.rotation;
  }
  state->textMatrix[0] = 1, state->textMatrix[1] = 0, state->textMatrix[2] = 0, state->textMatrix[3] = 1;
}

TEST_F(TextModelTest, DirectionClasses) {
  struct Case {
    uint32_t u;
    char cls;
  } cases[] = {{0x41, 'L'},   {0x30, 'N'},   {0x20, 'N'},   {0x5d0, 'R'},  {0x627, 'R'},
               {0x660, 'N'},  {0x200e, 'L'}, {0x200f, 'R'}, {0x202a, 'L'}, {0x202b, 'R'},
               {0x202c, 'N'}, {0xe000, 'L'}, {0x10000, 'N'}, {0x4e00, 'L'}};
  // Only 'L', 'R' and 'N' occur; e.g. the Arabic-Indic digit 0x660 and the code point 0x10000 are
  // 'N', while private use 0xE000 is 'L'.
  for (const Case& c : cases) EXPECT_EQ(c.cls, unicodeDirectionClass(c.u)) << std::hex << c.u;
}

std::u16string utf16(const GString* s) {
  // The cast assumes the caller passes a GString16; the length is in UTF-16 units.
  const GString16* w = static_cast<const GString16*>(s);
  return std::u16string(reinterpret_cast<const char16_t*>(w->units()), w->length());
}

TEST_F(TextModelTest, WriteFragmentInDisplayOrder) {
  // Hebrew alef, bet drawn left to right as stored (visual order).
  struct Case {
    bool leftToRight;
    std::u32string in;
    std::u16string out;
  } cases[] = {
      {true, U"abc", u"abc"},
      {true, U"ab\u05d0\u05d1 c", u"ab\u202b \u05d1\u05d0\u202cc"},
      {false, U"\u05d0\u05d1", u"\u202b\u05d1\u05d0\u202c"},
      {false, U"\u05d0 xy \u05d1", u"\u202b\u05d1 \u202a xy\u202c\u05d0\u202c"},
  };
  TextPageModel m(false);
  for (const Case& c : cases) {
    m.primaryLR = c.leftToRight;
    GString16 s;
    std::vector<uint32_t> cp(c.in.begin(), c.in.end());
    int n = m.writeFragment(cp.data(), (int)cp.size(), nullptr, &s);
    EXPECT_EQ(c.out, utf16(&s));
    // The return value counts the UTF-16 units written, marks included.
    EXPECT_EQ((int)c.out.size(), n);
  }
}

TEST_F(TextModelTest, RightToLeftPage) {
  TextPageModel m(false);
  begin(m);
  // The Hebrew words lie at 100 and 132 and "ab" at 116 between them.
  put(m, 100, 700, U"\u05d1\u05d0");  // drawn in visual order
  put(m, 100 + 12 + 4, 700, U"ab");
  put(m, 100 + 24 + 8, 700, U"\u05d3\u05d2");
  m.finishPage();
  m.buildReadingOrder();
  // Two right-to-left words against one make the page right to left.
  EXPECT_FALSE(m.primaryLR);
  ASSERT_EQ(1u, m.blocks.size());
  const TextModelLine* l = m.blocks[0]->lines;
  GString16 s;
  m.writeFragment(l->text.data(), l->length, nullptr, &s);
  // The line is written from the right: the word at 132 first, then "ab" wrapped in U+202A, then
  // the word at 100.
  EXPECT_EQ(u"\u202b\u05d2\u05d3 \u202a ab\u202c\u05d0\u05d1\u202c", utf16(&s));
}

TEST_F(TextModelTest, FontRecordsAndType3Size) {
  ObjectTextXref xref;
  PdfObject dict;
  ASSERT_TRUE(parseObjectText("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
                              "0.002 0 0] /Resources << >> /CharProcs << >> /Encoding << /Differences [97 /a 109 /m] "
                              ">> /FirstChar 97 /LastChar 109 /Widths [500 0 0 0 0 0 0 0 0 0 0 0 300] >>",
                              &dict, &xref));
  std::unique_ptr<GfxFont> font(GfxFont::createFromDict(&xref, "F1", 12, 0, dict.dictValue()));
  dict.release();
  ASSERT_TRUE(font);
  TextPageModel m(false);
  m.startPage(state.get());
  state->font = font.get();
  m.setFont(state.get());
  m.setFont(state.get());
  // The second setFont with the same font adds no second record.
  ASSERT_EQ(1u, m.fonts.size());
  ASSERT_NE(nullptr, m.fonts[0]->name);
  EXPECT_STREQ("T-12-0", m.fonts[0]->name->cString());
  // The last "m" is 300 units of a 0.001 matrix: 10 x 0.3 / 0.6, then x |0.002 / 0.001|.
  EXPECT_DOUBLE_EQ(10.0, m.curFontSize);
  // Cleared before the font is freed at the end of the test, so the state never holds a dangling
  // font.
  state->font = nullptr;
}

// Appends by length, so the zero bytes of UTF-16 output are kept.
void collect(void* out, const char* bytes, int length) { static_cast<std::string*>(out)->append(bytes, length); }

TEST_F(TextModelTest, DumpSpacesAndLineEnds) {
  // "ab" then "cd" placed gap x F after it and shift units lower.
  struct Case {
    double gap, shift;
    const char* between;
  } cases[] = {
      {0.10, 0, ""}, {0.12, 0, " "}, {2.0, 0, " "}, {0.12, 4.9, " "}, {0.12, 5.0, "\r\n"}, {0.12, -6, "\r\n"},
  };
  settings->setTextUnicode(0);
  settings->setTextEncoding("Latin1");
  for (const Case& c : cases) {
    TextPageModel m(true);
    begin(m);
    put(m, 100, 700, U"ab");
    // "ab" ends at 112; a gap of 0.10F gives no space and 0.12F one; a drop of 4.9 units stays on
    // the line, 5.0 or a rise of 6 starts a new one.
    put(m, 112 + c.gap * 10, 700 - c.shift, U"cd");
    m.finishPage();
    std::string out;
    m.dumpText(&out, collect);
    EXPECT_EQ(std::string("ab") + c.between + "cd\r\n\f", out) << c.gap << " " << c.shift;
  }
}

TEST_F(TextModelTest, DumpOfAnEmptyPage) {
  TextPageModel m(true);
  begin(m);
  m.finishPage();
  std::string out;
  m.dumpText(&out, collect);
  // The empty page in UTF-16 is the mark FF FE and the form feed 0C 00.
  EXPECT_EQ(std::string("\xff\xfe\x0c\x00", 4), out);
  settings->setTextUnicode(0);
  out.clear();
  // The same finished page, dumped again after Unicode output is turned off, gives a bare form
  // feed, so the encoding is read when dumping.
  m.dumpText(&out, collect);
  EXPECT_EQ("\f", out);
}

TEST_F(TextModelTest, DeviceAppendsOrReplacesItsFile) {
  settings->setTextUnicode(0);
  std::string path = ::testing::TempDir() + "pagora-textout-append.txt";
  for (int run = 0; run < 3; ++run) {
    // Runs 0 and 1 replace the file, run 2 appends to it.
    TextOutputDev dev(path.c_str(), false, true, run == 2);
    ASSERT_TRUE(dev.isOk());
    EXPECT_EQ(outputPurposeExport, dev.purpose());
    EXPECT_EQ(0, dev.annotationKindMask());
    dev.beginPage(1, state.get());
    dev.onFontChange(state.get());
    uint32_t u = 'a' + run;
    dev.drawCharacter(state.get(), 100, 700, 6, 0, 0, 0, (int)u, 1, &u, 1);
    dev.finishPage();
    EXPECT_EQ(0, dev.resultCode());
  }
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  char buf[32] = {0};
  size_t n = fread(buf, 1, sizeof buf, f);
  fclose(f);
  std::remove(path.c_str());
  // Each page ends with CR LF and a form feed.
  EXPECT_EQ(std::string("b\r\n\fc\r\n\f"), std::string(buf, n));

  testing::internal::CaptureStderr();
  TextOutputDev bad((::testing::TempDir() + "no-such-dir/x.txt").c_str(), false, true, false);
  EXPECT_FALSE(bad.isOk());
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Couldn't open text file"));
  // A device whose file failed to open still takes pages, and collectWords gives an empty list
  // rather than null.
  bad.beginPage(1, state.get());
  bad.finishPage();
  std::unique_ptr<TextModelWordList> none(bad.collectWords());
  EXPECT_EQ(0, none->count());
}

TEST_F(TextModelTest, LigatureSplitsItsAdvanceAndWordTextEncodes) {
  TextPageModel m(true);
  begin(m);
  uint32_t fi[2] = {'f', 'i'};
  // The ligature's advance of 10 is split evenly between its two code points: 100, 105, 110.
  m.placeCharacter(state.get(), 100, 700, 10, 0, 0xfb01, 1, fi, 2);
  put(m, 110, 700, U"\u00e9\u4e00");
  m.finishPage();
  std::unique_ptr<TextModelWordList> list(m.collectWords(false));
  ASSERT_EQ(1, list->count());
  const TextModelWord* w = list->at(0);
  ASSERT_EQ(4, w->length());
  // After the ligature, é spans 110 to 116 and the CJK character 116 to 122.
  EXPECT_EQ((std::vector<double>{100, 105, 110, 116, 122}), w->edges);
  // One byte per placeCharacter call: the ligature, é and the CJK character.
  EXPECT_EQ(3, w->byteCount);
  settings->setTextEncoding("Latin1");
  std::unique_ptr<GString> latin(w->encodedText());
  // The CJK character has no Latin1 byte and is left out.
  EXPECT_EQ(std::string("fi\xe9"), std::string(latin->cString(), latin->length()));
  std::unique_ptr<GString16> wide(w->unicodeText());
  EXPECT_EQ(u"fi\u00e9\u4e00", utf16(wide.get()));
  settings->setTextEncoding("No-Such-Encoding");
  latin.reset(w->encodedText());
  // An unknown encoding gives an empty string, not null.
  EXPECT_EQ(0, latin->length());
}

TEST_F(TextModelTest, CodePointsPerPageAreBounded) {
  // 6,000 rows of 200 glyphs drawn over each other: 6,000 long words.
  TextPageModel m(true);
  begin(m);
  std::u32string row(200, U'w');
  // 6000 rows of 200 glyphs advancing 3, all drawn from x 10: 1,200,000 code points placed.
  for (int r = 0; r < 6000; ++r) put(m, 10, 700, row, 3);
  m.finishPage();
  std::unique_ptr<TextModelWordList> list(m.collectWords(false));
  int64_t codePoints = 0;
  for (int i = 0; i < list->count(); ++i) codePoints += list->at(i)->length();
  // The code points kept equal maxCodePoints, while contentPos counts every glyph placed.
  EXPECT_EQ(TextPageModel::maxCodePoints, codePoints);
  EXPECT_EQ(1200000, m.contentPos);
}

// An annotation's area: its rectangle's four corners through the device's
// default matrix, their bounding box kept with the annotation while the
// page collects link areas; a new page starts without areas.
TEST(TextAnnotationAreas, RectangleMappedToTheDeviceWhenCollected) {
  ObjectTextXref xref;
  PdfObject arr;
  ASSERT_TRUE(parseObjectText("[ << /Subtype /Link /Rect [10 20 110 70] >> << /Subtype /Link /Rect [0.2 0 0 0.3] >>"
                              " << /Subtype /Text /Rect [-0.7 0 0 -0.7] >> ]",
                              &arr, &xref));
  AnnotList list(&xref, nullptr, &arr);
  arr.release();
  ASSERT_EQ(3, list.count());
  TextOutputDev dev(nullptr, false, false, false);
  TextPageModel* page = dev.pageModel();
  // Device x = 2x and device y = 400 - 2y, so [10 20 110 70] maps to 20..220 by 260..360.
  const double upright[6] = {2, 0, 0, -2, 0, 400};  // 144 dpi, a page 200 points high
  dev.setDefaultMatrix(upright);
  dev.addAnnotationArea(list.at(0));
  // While collectsLinkAreas is false an area is dropped, not queued.
  EXPECT_TRUE(page->linkAreas.empty()) << "kept only when the page collects them";
  page->collectsLinkAreas = true;
  dev.addAnnotationArea(list.at(0));
  // A null annotation adds nothing.
  dev.addAnnotationArea(nullptr);
  // A quarter turn: device x from user y, device y from user x.
  const double turned[6] = {0, 2, 2, 0, 5, 5};
  dev.setDefaultMatrix(turned);
  dev.addAnnotationArea(list.at(0));
  dev.addAnnotationArea(list.at(1));
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  dev.setDefaultMatrix(identity);
  dev.addAnnotationArea(list.at(2));
  const struct {
    int xMin, yMin, xMax, yMax;
    Annotation* annotation;
  } expected[] = {
      {20, 260, 220, 360, list.at(0)},
      {45, 25, 145, 225, list.at(0)},
      // Corners at 5.0 to 5.6 and 5.0 to 5.4: each rounded to the nearest.
      {5, 5, 6, 5, list.at(1)},
      // -0.7 + 0.5 is cut toward zero: 0, not -1.
      {0, 0, 0, 0, list.at(2)},
  };
  ASSERT_EQ(sizeof expected / sizeof expected[0], page->linkAreas.size());
  for (size_t i = 0; i < page->linkAreas.size(); ++i) {
    SCOPED_TRACE(i);
    const TextLinkArea& a = page->linkAreas[i];
    EXPECT_EQ(expected[i].xMin, a.xMin);
    EXPECT_EQ(expected[i].yMin, a.yMin);
    EXPECT_EQ(expected[i].xMax, a.xMax);
    EXPECT_EQ(expected[i].yMax, a.yMax);
    EXPECT_EQ(expected[i].annotation, a.annotation);
  }
  GfxGraphicsState state(72, 72, PageBox{0, 0, 200, 200}, 0, true);
  // A new page clears the areas but leaves collectsLinkAreas set.
  dev.beginPage(2, &state);
  EXPECT_TRUE(page->linkAreas.empty());
  EXPECT_TRUE(page->collectsLinkAreas);
}

TEST_F(TextModelTest, ReadingOrderIsBuiltOncePerPage) {
  TextPageModel m(false);
  begin(m);
  put(m, 100, 700, U"once");
  m.finishPage();
  m.buildReadingOrder();
  // The second call adds nothing: the word list below still holds "once" a single time.
  m.buildReadingOrder();
  EXPECT_EQ("once ", words(m.collectWords(false)));
}

}  // namespace
