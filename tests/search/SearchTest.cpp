#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/output/UnicodeFold.h"

namespace {

const std::string searchPdf = std::string(PG_TEST_DATA_DIR) + "/search/search.pdf";

// search.pdf page 1 (CropBox 20 10 380 290; hits count from its corner):
// baselines at 240, 190, 140, 90 and 40, text from x = 20, DejaVu Sans 12.
int lineOf(int y1, int y2) {
  for (int i = 0; i < 5; ++i) {
    const int base = 240 - 50 * i;
    if (y2 < base && base < y1 && y1 - y2 < 20) return i + 1;
  }
  return 0;
}

std::vector<uint32_t> query(const std::u32string& s) {
  std::vector<uint32_t> q(s.begin(), s.end());
  q.push_back(0);
  return q;
}

struct Hit {
  int line, x1;
};

// All hits on the page, continuing from each hit in the given direction.
std::vector<Hit> allHits(PDFFile& f, int page, const std::u32string& s, bool cs, bool ww, bool forward) {
  std::vector<uint32_t> q = query(s);
  std::vector<Hit> hits;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  while (hits.size() < 20 && f.searchText(page, 72, 0, q.data(), &x1, &y1, &x2, &y2, cs, ww, forward)) {
    EXPECT_LT(x1, x2);
    EXPECT_GT(y1, y2);
    hits.push_back({lineOf(y1, y2), x1});
  }
  return hits;
}

class SearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(f.open(searchPdf.c_str(), nullptr, nullptr));
    ASSERT_TRUE(f.startRendering(255, 255, 255));
  }
  PDFFile f;
};

TEST(FoldCaseTest, SimpleFoldingWithItsSpecialLetters) {
  const struct {
    uint32_t from, to;
  } cases[] = {
      {0x41, 0x61},     {0x61, 0x61},     {0x410, 0x430},   {0xFF21, 0xFF41}, {0xB5, 0x3BC},
      {0x17F, 0x73},    {0x3C2, 0x3C3},   {0x1F88, 0x1F80}, {0x2126, 0x3C9},  {0x212A, 0x6B},
      {0x2160, 0x2170}, {0x24B6, 0x24D0}, {0xDF, 0xDF},     {0x130, 0x130},   {0x10A0, 0x10A0},
      {0x1E9E, 0x1E9E}, {0x10400, 0x10400}, {0x2C00, 0x2C00}, {0x3A3, 0x3C3}, {0x1E00, 0x1E01},
  };
  for (const auto& c : cases) EXPECT_EQ(c.to, unicodeFoldCase(c.from)) << std::hex << c.from;
}

TEST_F(SearchTest, CaseAndWholeWordTable) {
  const struct {
    std::u32string q;
    bool caseSensitive, wholeWord;
    std::vector<int> lines;
  } cases[] = {
      {U"cat", true, true, {1, 1}},
      {U"cat", false, true, {1, 1, 2, 2}},
      {U"cat", true, false, {1, 1, 2, 2}},
      {U"cat", false, false, {1, 1, 2, 2, 2, 2}},
      {U"STRASSE", false, false, {3, 3}},
      {U"\u00df", true, false, {3}},
      {U"\u03c9", false, true, {4, 4}},
      {U"\u03c9", true, true, {4}},
      {U"k", false, true, {4}},
      {U"song", false, false, {5}},
      {U"song", true, false, {}},
      {U"\u03bcm", false, true, {5}},
      {U"istanbul", false, false, {}},
      {U"at on", true, false, {1}},
      {U"nowhere", false, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<Hit> hits = allHits(f, 1, c.q, c.caseSensitive, c.wholeWord, true);
    std::vector<int> lines;
    for (const Hit& h : hits) lines.push_back(h.line);
    EXPECT_EQ(c.lines, lines) << "query " << std::string(c.q.begin(), c.q.end()) << " cs " << c.caseSensitive
                              << " ww " << c.wholeWord;
  }
}

TEST_F(SearchTest, HitBoxAndOrderBothWays) {
  std::vector<Hit> fwd = allHits(f, 1, U"cat", false, false, true);
  ASSERT_EQ(6u, fwd.size());
  // "the cat": the hit starts after "the " (23.5 units) from x = 20.
  EXPECT_NEAR(43, fwd[0].x1, 1);
  for (size_t i = 1; i < fwd.size(); ++i) {
    const bool sameLine = fwd[i].line == fwd[i - 1].line;
    EXPECT_TRUE(fwd[i].line > fwd[i - 1].line || (sameLine && fwd[i].x1 > fwd[i - 1].x1)) << i;
  }
  // Backwards from the top of the page: the last hit first, then the rest
  // in reverse order.
  std::vector<Hit> back = allHits(f, 1, U"cat", false, false, false);
  ASSERT_EQ(fwd.size(), back.size());
  for (size_t i = 0; i < fwd.size(); ++i) {
    EXPECT_EQ(fwd[i].line, back[back.size() - 1 - i].line);
    EXPECT_EQ(fwd[i].x1, back[back.size() - 1 - i].x1);
  }
}

TEST_F(SearchTest, AcrossAPageBreak) {
  std::vector<uint32_t> q = query(U"cat");
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Page 1's hits: "the cat." then "(cat)"; then nothing more on page 1.
  ASSERT_TRUE(f.searchText(1, 72, 0, q.data(), &x1, &y1, &x2, &y2, true, true, true));
  ASSERT_TRUE(f.searchText(1, 72, 0, q.data(), &x1, &y1, &x2, &y2, true, true, true));
  EXPECT_NEAR(115, x1, 1);
  EXPECT_FALSE(f.searchText(1, 72, 0, q.data(), &x1, &y1, &x2, &y2, true, true, true));
  // Continued on page 2, the search starts from the last hit's place on
  // page 1: "last cat" lies left of it on the same line, so it is passed.
  EXPECT_FALSE(f.searchText(2, 72, 0, q.data(), &x1, &y1, &x2, &y2, true, true, true));
  // From the top of page 2 it is found.
  x1 = y1 = x2 = y2 = 0;
  ASSERT_TRUE(f.searchText(2, 72, 0, q.data(), &x1, &y1, &x2, &y2, true, true, true));
  EXPECT_EQ(1, lineOf(y1, y2));
  EXPECT_NEAR(45, x1, 1);
}

TEST_F(SearchTest, RefusedRequests) {
  std::vector<uint32_t> q = query(U"cat");
  std::vector<uint32_t> empty = query(U"");
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  EXPECT_FALSE(f.searchText(1, 72, 0, empty.data(), &x1, &y1, &x2, &y2, true, false, true));
  EXPECT_FALSE(f.searchText(1, 72, 0, nullptr, &x1, &y1, &x2, &y2, true, false, true));
  EXPECT_FALSE(f.searchText(3, 72, 0, q.data(), &x1, &y1, &x2, &y2, true, false, true));
  EXPECT_FALSE(f.searchText(0, 72, 0, q.data(), &x1, &y1, &x2, &y2, true, false, true));
  EXPECT_FALSE(f.searchText(1, 0, 0, q.data(), &x1, &y1, &x2, &y2, true, false, true));
  // An unterminated query longer than the limit is refused, not overread.
  std::vector<uint32_t> longQuery(5000, 'a');
  longQuery.back() = 0;
  EXPECT_FALSE(f.searchText(1, 72, 0, longQuery.data(), &x1, &y1, &x2, &y2, true, false, true));
  PDFFile none;
  EXPECT_FALSE(none.searchText(1, 72, 0, q.data(), &x1, &y1, &x2, &y2, true, false, true));
}

}  // namespace

namespace {

struct Box {
  double x1, y1, x2, y2;
};

TEST_F(SearchTest, LineRectanglesInUserSpace) {
  // Device space at 72 dpi: x = user x - 20, y = 290 - user y.
  const struct {
    int x1, y1, x2, y2;
    size_t lines;
    double right;  // the first rectangle's right edge at most
  } cases[] = {
      {0, 30, 360, 95, 2, 400},  // lines 1 and 2 whole
      {21, 35, 25, 45, 1, 62},   // only "the" of line 1
      {19, 40, 20, 40, 1, 62},   // touching its edge counts
      {350, 270, 355, 275, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<Box> boxes;
    int n = f.enumTextRects(
        1, 72, 0, c.x1, c.y1, c.x2, c.y2,
        [](int index, int x1, int y1, int x2, int y2, void* ud) {
          auto* v = static_cast<std::vector<Box>*>(ud);
          EXPECT_EQ((int)v->size(), index);
          v->push_back({(double)x1, (double)y1, (double)x2, (double)y2});
        },
        &boxes);
    ASSERT_EQ(c.lines, (size_t)n) << c.x1;
    ASSERT_EQ(c.lines, boxes.size());
    if (!n) continue;
    // From the CropBox corner, like the word rectangles and the conversions.
    EXPECT_NEAR(20, boxes[0].x1, 1);
    EXPECT_LE(boxes[0].x2, c.right - 20);
    EXPECT_LT(boxes[0].y1, 240);
    EXPECT_GT(boxes[0].y2, 240);
    if (n > 1) {
      EXPECT_LT(boxes[1].y2, boxes[0].y1);
    }
    // Back in device pixels the first line meets the area it was asked for.
    int a, b, cc, d;
    ASSERT_TRUE(f.userRectToDevice(1, 72, 0, boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[0].y2, &a, &b, &cc, &d));
    EXPECT_LE(a, c.x2);
    EXPECT_GE(cc, c.x1);
    EXPECT_LE(std::min(b, d), c.y2);
    EXPECT_GE(std::max(b, d), c.y1);
  }
}

TEST_F(SearchTest, WordRectanglesFromTheAnchor) {
  auto collect = [](int index, double x1, double y1, double x2, double y2, void* ud) {
    auto* v = static_cast<std::vector<Box>*>(ud);
    EXPECT_EQ((int)v->size(), index);
    EXPECT_LE(x1, x2);
    EXPECT_LE(y1, y2);
    v->push_back({x1, y1, x2, y2});
  };
  std::vector<Box> boxes;
  // Anchor "the": the two words after it, "cat." first (from the CropBox
  // corner: x 63 - 20, baseline 250 - 10).
  EXPECT_EQ(2, f.enumWordRects(1, 72, 0, 21, 35, 25, 45, 2, false, collect, &boxes));
  ASSERT_EQ(2u, boxes.size());
  EXPECT_NEAR(43, boxes[0].x1, 1);
  EXPECT_LT(boxes[0].y1, 240);
  EXPECT_GT(boxes[0].y2, 240);
  EXPECT_GT(boxes[1].x1, boxes[0].x2);
  boxes.clear();
  // Nothing before the page's first word.
  EXPECT_EQ(0, f.enumWordRects(1, 72, 0, 21, 35, 25, 45, 3, true, collect, &boxes));
  // Anchor "cats" (line 2): backwards, the last word of line 1 first.
  EXPECT_EQ(1, f.enumWordRects(1, 72, 0, 21, 85, 25, 95, 1, true, collect, &boxes));
  ASSERT_EQ(1u, boxes.size());
  EXPECT_LT(boxes[0].y1, 240);
  EXPECT_GT(boxes[0].y2, 240);
  EXPECT_GT(boxes[0].x1, 100);
  // No word in the area, or no count: nothing.
  EXPECT_EQ(0, f.enumWordRects(1, 72, 0, 350, 270, 355, 275, 2, false, collect, &boxes));
  EXPECT_EQ(0, f.enumWordRects(1, 72, 0, 21, 35, 25, 45, 0, false, collect, &boxes));
}

}  // namespace

namespace {

std::u16string textIn(PDFFile& f, int x1, int y1, int x2, int y2, bool contentOrder) {
  int bytes = f.getTextInRect(1, 72, 0, x1, y1, x2, y2, contentOrder, false, nullptr, 0);
  if (bytes < 2) return u"<error>";
  // One character more than needed: the text and its terminator still fit.
  std::vector<char16_t> buf((size_t)bytes / 2 + 1);
  EXPECT_EQ(bytes - 2, f.getTextInRect(1, 72, 0, x1, y1, x2, y2, contentOrder, false, buf.data(), (int)buf.size()));
  return std::u16string(buf.data());
}

TEST_F(SearchTest, TextInRectangles) {
  // Reading order: whole words touching the area, each followed by a
  // space, each line by an end of line.
  EXPECT_EQ(u"the cat. \r\n", textIn(f, 21, 35, 50, 45, false));
  EXPECT_EQ(u"the cat. sat on (cat) mats \r\ncats concat Cat CAT \r\n", textIn(f, 0, 30, 360, 95, false));
  EXPECT_EQ(u"", textIn(f, 350, 270, 355, 275, false));
  // Content order: the separator follows from the next word in the chain,
  // taken or not (here "sat" on the same line: a space).
  EXPECT_EQ(u"the cat. ", textIn(f, 21, 35, 50, 45, true));
  EXPECT_EQ(u"cats concat Cat CAT\r\n", textIn(f, 0, 85, 360, 95, true));
  // A buffer of two characters takes one and the terminator; smaller
  // buffers are refused.
  char16_t two[2] = {1, 1};
  EXPECT_EQ(2, f.getTextInRect(1, 72, 0, 21, 35, 50, 45, false, false, two, 2));
  EXPECT_EQ(u't', two[0]);
  EXPECT_EQ(0, two[1]);
  EXPECT_EQ(-1, f.getTextInRect(1, 72, 0, 21, 35, 50, 45, false, false, two, 1));
  EXPECT_EQ(-1, f.getTextInRect(9, 72, 0, 21, 35, 50, 45, false, false, nullptr, 0));
  PDFFile none;
  EXPECT_EQ(-1, none.getTextInRect(1, 72, 0, 0, 0, 10, 10, false, false, nullptr, 0));
}

// layout.pdf: a 400 x 300 page, DejaVu Sans Mono 10 (6.02 points a
// character); at x 40 "alpha beta" (baseline 250) and "gamma" (235), at
// x 240 "one two" and "three" on the same baselines. Device y = 300 - y;
// the first line's box runs from y 39.2 to 52.4, the second's from 54.2.
std::u16string physicalText(PDFFile& f, int rotation, int x1, int y1, int x2, int y2, int page = 1) {
  const int bytes = f.getTextInRect(page, 72, rotation, x1, y1, x2, y2, false, true, nullptr, 0);
  if (bytes < 2) return u"<error>";
  // Buffers under two characters are refused: room for one more.
  std::vector<char16_t> buf((size_t)bytes / 2 + 1);
  EXPECT_EQ(bytes - 2,
            f.getTextInRect(page, 72, rotation, x1, y1, x2, y2, false, true, buf.data(), (int)buf.size()));
  return std::u16string(buf.data());
}

TEST(PhysicalLayoutTest, CharactersByTheirMiddlesPlacedByColumns) {
  // Columns count through the settings' text encoding.
  EngineSettings settings;
  EngineSettings* previous = theEngineSettings;
  theEngineSettings = &settings;
  struct Restore {
    EngineSettings* p;
    ~Restore() { theEngineSettings = p; }
  } restore{previous};
  PDFFile f;

  ASSERT_TRUE(f.open((std::string(PG_TEST_DATA_DIR) + "/search/layout.pdf").c_str(), nullptr, nullptr));
  // Cutting "alpha" inside its first and third characters: a (middle 43.0)
  // and l (49.0) are in, p (55.1) is not. One line: no end of line.
  EXPECT_EQ(u"al", physicalText(f, 0, 43, 40, 52, 50));
  // Without physical layout the whole word that the area touches.
  int bytes = f.getTextInRect(1, 72, 0, 43, 40, 52, 50, false, false, nullptr, 0);
  std::vector<char16_t> buf((size_t)bytes / 2);
  f.getTextInRect(1, 72, 0, 43, 40, 52, 50, false, false, buf.data(), (int)buf.size());
  EXPECT_EQ(u"alpha \r\n", std::u16string(buf.data()));
  // Both columns side by side, padded to the right one's column; several
  // lines end with an end of line.
  const std::u16string page = u"alpha beta one two\r\ngamma      three\r\n";
  EXPECT_EQ(page, physicalText(f, 0, 0, 0, 400, 300));
  // Turned pages give the same text for the same area.
  EXPECT_EQ(page, physicalText(f, 90, 0, 0, 300, 400));
  EXPECT_EQ(page, physicalText(f, 180, 0, 0, 400, 300));
  // Only the right column: its columns count from the selection's start.
  EXPECT_EQ(u"one two\r\nthree\r\n", physicalText(f, 0, 200, 0, 400, 300));
  // An area that ends above the first line's middle (45.8) leaves it out,
  // though it touches the line.
  EXPECT_EQ(u"", physicalText(f, 0, 0, 0, 400, 45));
  // Page 2 mixes rotations: the turned line is placed through its block's
  // box and keeps its own column.
  EXPECT_EQ(u"upright one\r\nupright two\r\n              turned\r\n", physicalText(f, 0, 0, 0, 400, 300, 2));
  EXPECT_EQ(u"turned", physicalText(f, 0, 250, 0, 400, 300, 2));
}

// paragraphs.pdf: a 400 x 400 page, one column at x 40: a heading, then
// paragraphs of 3 "north", 4 "south", 2 "west" and 3 "east" lines (10
// points, 12 apart). Device y = 400 - y: north from 59 to 97, south 119 to
// 169, west 189 to 215, east 236 to 273. The east lines are the widest: the
// others end by x 261, they at 384, their words "far N" starting at 312.
// The reading order holds them in one flow of several blocks.
TEST(ParagraphSelectionTest, EveryParagraphOfAFlowIsFoundAndItsLinesAreTheText) {
  PDFFile f;
  ASSERT_TRUE(f.open((std::string(PG_TEST_DATA_DIR) + "/search/paragraphs.pdf").c_str(), nullptr, nullptr));
  ASSERT_TRUE(f.startRendering(255, 255, 255));
  const struct {
    int x1, y1, x2, y2;
    std::vector<std::u16string> lines;  // each line's first two words
  } cases[] = {
      {30, 10, 300, 50, {u"Selecting text"}},
      {30, 125, 300, 165, {u"south one", u"south two", u"south three", u"south four"}},
      {30, 195, 300, 210, {u"west one", u"west two"}},
      // Across two paragraphs: the last north line and the first south one.
      {30, 90, 300, 122, {u"north three", u"south one"}},
      // The right half of the wide paragraph: the flow's box must have
      // grown to the right past every block before it.
      {314, 230, 395, 280, {u"far 1 right end", u"far 2 right end", u"far 3 right end"}},
      {30, 5, 350, 395, {u"Selecting text", u"north one", u"north two", u"north three", u"south one",
                         u"south two", u"south three", u"south four", u"west one", u"west two", u"east 1",
                         u"east 2", u"east 3"}},
  };
  for (const auto& c : cases) {
    std::vector<Box> boxes;
    int n = f.enumTextRects(
        1, 72, 0, c.x1, c.y1, c.x2, c.y2,
        [](int, int x1, int y1, int x2, int y2, void* ud) {
          static_cast<std::vector<Box>*>(ud)->push_back({(double)x1, (double)y1, (double)x2, (double)y2});
        },
        &boxes);
    ASSERT_EQ(c.lines.size(), (size_t)n) << c.y1;
    // The text of the same area in reading order: the same lines, in the
    // order of their rectangles, top down.
    std::u16string text = textIn(f, c.x1, c.y1, c.x2, c.y2, false);
    std::vector<std::u16string> got;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find(u"\r\n", at);
      if (end == std::u16string::npos) end = text.size();
      got.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    ASSERT_EQ(c.lines.size(), got.size()) << c.y1;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(0u, got[i].find(c.lines[i])) << c.y1;
      if (i > 0) {
        EXPECT_LT(boxes[i].y2, boxes[i - 1].y2) << c.y1;
      }
    }
  }
}

}  // namespace
