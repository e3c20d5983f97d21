// Page ranges by label, sheet lists, n-up and booklet cells and the
// placement of a page in its cell, over a scripted page source.
#include "viewer/control/PrintLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace viewctl;

namespace {

// Pages of given sizes in points (before their rotation) and rotations.
class FakePages : public PrintPageSource {
 public:
  // One fake page: width and height in points as stored, before the page's own rotation is
  // applied, plus that rotation in degrees.
  struct Page {
    double w, h;
    int32_t rotation;
  };
  std::map<int32_t, Page> pages;
  Page fallback{612, 792, 0};
  // A rotation that is not a multiple of 180 swaps width and height before the points-to-device
  // conversion by dpi/72. For example, a 612 x 792 page at rotation 90 and 300 dpi reports 3300 x
  // 2550. The casts truncate, and the call always succeeds.
  bool pageSize(int32_t page, double dpi, int32_t* width, int32_t* height) override {
    Page p = find(page);
    double w = p.w, h = p.h;
    if (p.rotation % 180) std::swap(w, h);
    *width = (int32_t)(w * dpi / 72);
    *height = (int32_t)(h * dpi / 72);
    return true;
  }
  int32_t pageRotation(int32_t page) override { return find(page).rotation; }

 private:
  // Page numbers missing from the map get the 612 x 792 fallback at rotation 0, so any page number
  // has a size.
  Page find(int32_t page) {
    auto it = pages.find(page);
    return it == pages.end() ? fallback : it->second;
  }
};

// Builds settings with only the labels, range text and option bits set; every other field keeps
// its default.
PrintJobSettings withLabels(std::vector<std::string> labels, const std::string& range, uint32_t options) {
  PrintJobSettings s;
  s.labels = std::move(labels);
  s.rangeText = range;
  s.printOptions = options;
  return s;
}

// Labels "1" to "n", so label text and page number match. A zero or negative n gives no labels.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(std::to_string(i));
  return v;
}

using List = std::vector<int32_t>;

}  // namespace

// Ranges name pages by their label text, not by position, and items are separated by ";". A label
// containing "-" matches only inside quotes. The odd/even subset picks list positions after
// reversal: "1-3;5" reversed is 5,3,2,1, and its odd positions give 5,2.
TEST(PrintRangeTest, RangesByLabel) {
  const std::vector<std::string> roman{"i", "ii", "1", "2", "A-1", "A-2", "A-3", "3"};
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    const char* range;
    uint32_t options;
    List expected;
  } cases[] = {
      {"plain", numbered(10), "1-3;5", printSubsetAll, {1, 2, 3, 5}},
      {"reverse", numbered(10), "1-3;5", printSubsetAll | printReverse, {5, 3, 2, 1}},
      {"reverse odd", numbered(10), "1-3;5", printSubsetOdd | printReverse, {5, 2}},
      {"even", numbered(10), "1-5", printSubsetEven, {2, 4}},
      {"no subset keeps nothing", numbered(10), "1-5", 0, {}},
      {"backwards range", numbered(10), "7-3", printSubsetAll, {}},
      {"unknown label", numbered(10), "12", printSubsetAll, {}},
      {"numbers among roman labels", {"i", "ii", "iii"}, "1-3", printSubsetAll, {}},
      {"roman to number", roman, "i-2", printSubsetAll, {1, 2, 3, 4}},
      {"empty items skipped", numbered(4), ";;2;;4;", printSubsetAll, {2, 4}},
      {"four quotes", roman, "\"A-1\"-\"A-3\"", printSubsetAll, {5, 6, 7}},
      {"quoted label alone", roman, "\"A-2\"", printSubsetAll, {6}},
      {"unquoted dash label", roman, "A-1", printSubsetAll, {}},
      {"start unquoted, end quoted", roman, "2-\"A-2\"", printSubsetAll, {4, 5, 6}},
      {"open quote skipped", roman, "\"A-1-3", printSubsetAll, {}},
      {"three quotes skipped", roman, "\"A-1\"-\"A", printSubsetAll, {}},
      {"capped at the page count", numbered(3), "1-3;1-3;2", printSubsetAll, {1, 2, 3}},
      {"label equality is exact", {"a", "A"}, "A", printSubsetAll, {2}},
      {"first of equal labels", {"x", "x", "y"}, "x-y", printSubsetAll, {1, 2, 3}},
  };
  // Each case builds fresh settings, so nothing carries over between cases.
  for (const Case& c : cases) {
    PrintJobSettings s = withLabels(c.labels, c.range, c.options);
    EXPECT_EQ(c.expected, parsePageRange(s)) << c.name;
  }
}

// The output list stops growing once it holds as many entries as there are labels. So 69,999 pages
// from the first item plus the long label make exactly 70,000 entries.
TEST(PrintRangeTest, LongLabelsAndRangesGrow) {
  // Far past the old fixed buffers: 70,000 labels, a 200-byte label and a
  // range text of 100,000 bytes.
  PrintJobSettings s;
  s.labels = numbered(70000);
  s.labels[69999] = std::string(200, 'z');
  s.printOptions = printSubsetAll;
  // The 200-byte label has no "-", so it matches unquoted after the run of empty items.
  s.rangeText = "1-69999;" + std::string(100000, ';') + s.labels[69999];
  List pages = parsePageRange(s);
  ASSERT_EQ(70000u, pages.size());
  EXPECT_EQ(70000, pages.back());
  // `rangeLabel` quotes a label holding "-" and leaves other labels bare.
  EXPECT_EQ("\"A-1\"", rangeLabel(withLabels({"A-1"}, "", 0), 1));
  EXPECT_EQ("iv", rangeLabel(withLabels({"iv"}, "", 0), 1));
}

// All: the range text of every page reads back as every page, whichever
// of its ends holds "-" (a quoted start before an unquoted end was read as
// no page, and the print dialog offered nothing to print).
TEST(PrintRangeTest, AllPagesReadBackAsEveryPage) {
  // Each case pairs a label list with the range text expected to cover all of its pages.
  const struct {
    std::vector<std::string> labels;
    const char* text;
  } cases[] = {
      {{"i", "ii", "1", "2"}, "i-2"},
      {{"T-1", "T-2", "1", "191"}, "\"T-1\"-\"191\""},
      {{"1", "2", "A-1", "A-2"}, "\"1\"-\"A-2\""},
      {{"A-1", "B-1"}, "\"A-1\"-\"B-1\""},
      {{"7"}, "7-7"},
  };
  // The all-pages text joins the first and last labels with "-". Both ends are quoted when either
  // one holds "-", as in "\"1\"-\"A-2\"". A single page repeats its label, as in "7-7".
  for (const auto& c : cases) {
    PrintJobSettings s = withLabels(c.labels, "", printSubsetAll);
    s.rangeText = allRangeText(s);
    EXPECT_EQ(c.text, s.rangeText);
    List every;
    // The expected result is every page from 1 to the label count, in order.
    for (int32_t p = 1; p <= (int32_t)c.labels.size(); ++p) every.push_back(p);
    EXPECT_EQ(every, parsePageRange(s)) << c.text;
  }
  // No labels give empty text.
  EXPECT_EQ("", allRangeText(withLabels({}, "", 0)));
}

// Sheet text uses plain numbers, not labels. A range reaching past the sheet count is dropped
// whole, while an out-of-count single item drops only itself. For 2x2 n-up, 9 pages make ceil(9/4)
// = 3 sheets. A booklet of 5 makes 3 sheets, one for each pair in its 6-slot sequence. The front
// and back filters keep odd and even sheet numbers, and only for booklets.
TEST(PrintSheetTest, CountsAndSheetLists) {
  struct Case {
    const char* name;
    uint32_t options;
    int32_t rows, columns, pages;
    const char* text;
    int32_t count;
    List expected;
  } cases[] = {
      {"one up", 0, 1, 1, 6, "1-6", 6, {1, 2, 3, 4, 5, 6}},
      {"outside the count dropped whole", 0, 1, 1, 6, "2-9", 6, {}},
      {"single outside dropped", 0, 1, 1, 6, "2;9", 6, {2}},
      {"zero and junk", 0, 1, 1, 6, "0;x;3x;-;4", 6, {4}},
      {"capped at the count", 0, 1, 1, 3, "1-3;1-3", 3, {1, 2, 3}},
      {"2x2 of 9 pages", printScaleNUp, 2, 2, 9, "1-3", 3, {1, 2, 3}},
      {"booklet of 5", printScaleBooklet | printBookletBoth, 1, 2, 5, "1-3", 3, {1, 2, 3}},
      {"booklet front", printScaleBooklet | printBookletFront, 1, 2, 8, "1-4", 4, {1, 3}},
      {"booklet back", printScaleBooklet | printBookletBack, 1, 2, 8, "1-4", 4, {2, 4}},
      {"side filter only for booklets", printScaleFit | printBookletBack, 1, 1, 4, "1-4", 4, {1, 2, 3, 4}},
      {"huge range stops at the count", 0, 1, 1, 5, "1-2147483647", 5, {}},
      {"overflowing number", 0, 1, 1, 5, "99999999999999999999", 5, {}},
  };
  // The count and the sheet list are both checked against the same settings.
  for (const Case& c : cases) {
    PrintJobSettings s;
    s.printOptions = c.options;
    s.rows = c.rows;
    s.columns = c.columns;
    s.sheetsText = c.text;
    EXPECT_EQ(c.count, countSheets(s, c.pages)) << c.name;
    EXPECT_EQ(c.expected, parseBookletSheets(s, c.pages)) << c.name;
  }
}

// The sequence is padded to an even length with 0 as a blank slot and read in pairs per sheet
// side. For 8 pages it pairs outer pages inward: (1,8), (2,7), (3,6), (4,5). Zero pages give an
// empty sequence.
TEST(PrintSheetTest, BookletSequences) {
  EXPECT_EQ((List{1, 0}), bookletSequence(1));
  EXPECT_EQ((List{1, 0, 2, 3}), bookletSequence(3));
  EXPECT_EQ((List{1, 4, 2, 3}), bookletSequence(4));
  EXPECT_EQ((List{1, 0, 2, 5, 3, 4}), bookletSequence(5));
  EXPECT_EQ((List{1, 8, 2, 7, 3, 6, 4, 5}), bookletSequence(8));
  EXPECT_TRUE(bookletSequence(0).empty());
}

namespace {

// Which page sits in which quarter/half of a 1000 x 1000 sheet, as
// "page@column,row" (row 0 at the top of the paper).
std::vector<std::string> cellsOf(const std::vector<PlacedPage>& placed, const SheetTarget& t, int32_t rows,
                                 int32_t cols) {
  // Column and row come from the cell's top-left offset from the origin, divided by the cell size.
  // With origin (50, 20) and 2 columns of 500, a left edge of 550 gives column (550-50)/500 = 1.
  // In y-up targets the row is flipped, so row 0 stays the paper's top.
  std::vector<std::string> v;
  for (const PlacedPage& p : placed) {
    int32_t c = (p.cell.left - t.originX) / (t.width / cols);
    int32_t r = (p.cell.top - t.originY) / (t.height / rows);
    if (t.yUp) r = rows - 1 - r;
    v.push_back(std::to_string(p.page) + "@" + std::to_string(c) + "," + std::to_string(r));
  }
  return v;
}

}  // namespace

// Sheets are 1-based. Sheet 2 of a 2x2 layout takes list entries 5 to 8, so a 6-entry list places
// only 5 and 6. In a booklet, blank slots (0 in the sequence) place nothing, so sheet 1 of a
// 3-page booklet holds page 1 alone. The expected cells are the same with y up, so orders are
// given in paper terms.
TEST(PrintSheetTest, CellOrders) {
  FakePages pages;
  struct Case {
    const char* name;
    uint32_t options;
    int32_t rows, cols;
    bool yUp;
    int32_t sheet, listSize;
    std::vector<std::string> expected;
  } cases[] = {
      {"2x2 horizontal", printScaleNUp | printOrderHorizontal, 2, 2, false, 1, 4, {"1@0,0", "2@1,0", "3@0,1", "4@1,1"}},
      {"2x2 horizontal, y up", printScaleNUp | printOrderHorizontal, 2, 2, true, 1, 4,
       {"1@0,0", "2@1,0", "3@0,1", "4@1,1"}},
      {"2x2 vertical", printScaleNUp | printOrderVertical, 2, 2, false, 1, 4, {"1@0,0", "2@0,1", "3@1,0", "4@1,1"}},
      {"2x2 vertical, y up", printScaleNUp | printOrderVertical, 2, 2, true, 1, 4,
       {"1@0,0", "2@0,1", "3@1,0", "4@1,1"}},
      {"2x2 horizontal reversed", printScaleNUp | printOrderHorizontalReversed, 2, 2, false, 1, 4,
       {"1@1,0", "2@0,0", "3@1,1", "4@0,1"}},
      {"2x2 vertical reversed", printScaleNUp | printOrderVerticalReversed, 2, 2, false, 1, 4,
       {"1@1,0", "2@1,1", "3@0,0", "4@0,1"}},
      {"2x2 second sheet partly filled", printScaleNUp | printOrderHorizontal, 2, 2, false, 2, 6, {"5@0,0", "6@1,0"}},
      {"3x2 last sheet", printScaleNUp | printOrderHorizontal, 2, 3, false, 2, 7, {"7@0,0"}},
      {"booklet of 3, sheet 1", printScaleBooklet | printBindLeft, 1, 2, false, 1, 3, {"1@0,0"}},
      {"booklet of 3, sheet 2", printScaleBooklet | printBindLeft, 1, 2, false, 2, 3, {"2@0,0", "3@1,0"}},
      {"booklet of 4", printScaleBooklet | printBindLeft, 1, 2, false, 1, 4, {"1@0,0", "4@1,0"}},
      {"booklet of 5, sheet 3", printScaleBooklet | printBindLeft, 1, 2, false, 3, 5, {"3@0,0", "4@1,0"}},
      {"booklet of 8, sheet 2", printScaleBooklet | printBindLeft, 1, 2, false, 2, 8, {"2@0,0", "7@1,0"}},
      {"booklet right binding", printScaleBooklet | printBindRight, 1, 2, false, 1, 4, {"1@1,0", "4@0,0"}},
      {"booklet top binding", printScaleBooklet | printBindTop, 2, 1, false, 1, 4, {"1@0,0", "4@0,1"}},
      {"booklet bottom binding", printScaleBooklet | printBindBottom, 2, 1, false, 1, 4, {"1@0,1", "4@0,0"}},
      {"booklet bottom binding, y up", printScaleBooklet | printBindBottom, 2, 1, true, 1, 4, {"1@0,1", "4@0,0"}},
      {"one up", printScaleFit, 1, 1, false, 3, 4, {"3@0,0"}},
  };
  for (const Case& c : cases) {
    PrintJobSettings s;
    s.labels = numbered(10);
    s.printOptions = c.options;
    s.rows = c.rows;
    s.columns = c.cols;
    SheetTarget t;
    t.originX = 50;
    t.originY = 20;
    t.width = t.height = 1000;
    t.yUp = c.yUp;
    List list;
    for (int32_t i = 1; i <= c.listSize; ++i) list.push_back(i);
    // With the last argument false, the last placed page of the sheet carries `endOfSheet`.
    std::vector<PlacedPage> placed = layoutSheet(s, pages, c.sheet, t, list, false);
    EXPECT_EQ(c.expected, cellsOf(placed, t, c.rows, c.cols)) << c.name;
    // The emptiness check follows the cell comparison so a failing case still reports its cells
    // first.
    ASSERT_FALSE(placed.empty()) << c.name;
    EXPECT_TRUE(placed.back().endOfSheet) << c.name;
    for (size_t i = 0; i + 1 < placed.size(); ++i) EXPECT_FALSE(placed[i].endOfSheet) << c.name;
    // Passing true leaves `endOfSheet` clear even on the sheet's last page.
    EXPECT_FALSE(layoutSheet(s, pages, c.sheet, t, list, true).back().endOfSheet) << c.name;
  }
}

// `hScale` is the fit factor times `unitsPerInch`. Page 6 (144 x 216) fit into 612 x 792 takes
// min(612/144, 792/216) = 3.667, giving 528 x 792 and a scale of 72*792/216. Cells read as left,
// top, right, bottom: the n-up cell is 612 x 396, so page 3 halves to 306 x 396 and centres at
// offsetX (612-306)/2 = 153. Auto-rotate centres the square page at offsetY (792-612)/2 = 90. Fit
// and shrink leave offsets at 0.
TEST(PrintPlacementTest, RotationScaleAndCentring) {
  FakePages pages;
  pages.pages[1] = {792, 612, 0};   // landscape
  pages.pages[2] = {612, 792, 90};  // landscape through its rotation
  pages.pages[3] = {612, 792, 0};   // portrait
  pages.pages[4] = {792, 612, 180};
  pages.pages[5] = {500, 500, 0};   // square
  pages.pages[6] = {144, 216, 0};   // a small portrait page: 2 x 3 inches
  const ControlRect portrait{0, 0, 612, 792}, landscape{0, 0, 792, 612};
  struct Case {
    const char* name;
    uint32_t options;
    int32_t page;
    ControlRect cell;
    double unitsPerInch;
    int32_t extra;
    double scale;
    int32_t width, height, offsetX, offsetY;
  } cases[] = {
      {"landscape R0 turns 90", printAutoRotate | printScaleFit, 1, portrait, 72, 90, 72, 612, 792, 0, 0},
      {"landscape R90 turns 270", printAutoRotate | printScaleFit, 2, portrait, 72, 270, 72, 612, 792, 0, 0},
      {"R180 turns 270", printAutoRotate | printScaleFit, 4, portrait, 72, 270, 72, 612, 792, 0, 0},
      {"portrait R0 in landscape turns 270", printAutoRotate | printScaleFit, 3, landscape, 72, 270, 72, 792, 612, 0, 0},
      {"same orientation stays", printAutoRotate | printScaleFit, 3, portrait, 72, 0, 72, 612, 792, 0, 0},
      {"square never rotates", printAutoRotate | printScaleFit, 5, portrait, 72, 0, 72 * 612.0 / 500, 612, 612, 0, 90},
      {"fit without rotation", printScaleFit, 1, portrait, 72, 0, 72 * 612.0 / 792, 612, 472, 0, 0},
      {"fit grows a small page", printScaleFit, 6, portrait, 72, 0, 72 * 792.0 / 216, 528, 792, 0, 0},
      {"shrink keeps a small page", printScaleShrink, 6, portrait, 72, 0, 72, 144, 216, 0, 0},
      {"shrink in bitmap units", printScaleShrink, 6, ControlRect{0, 0, 2550, 3300}, 300, 0, 300, 600, 900, 0, 0},
      {"shrink shrinks a big page", printScaleShrink, 3, ControlRect{0, 0, 306, 396}, 72, 0, 36, 306, 396, 0, 0},
      {"none, landscape in portrait", 0, 1, portrait, 72, 0, 72 * 612.0 / 612, 792, 612, 0, 0},
      {"n-up centres", printScaleNUp, 3, ControlRect{100, 100, 712, 496}, 72, 0, 36, 306, 396, 153, 0},
      {"auto-rotate centres", printAutoRotate, 5, portrait, 72, 0, 72 * 612.0 / 500, 612, 612, 0, 90},
  };
  // The horizontal and vertical scales must be equal, so the aspect ratio is kept. Sizes and
  // offsets are allowed 1 unit of rounding.
  for (const Case& c : cases) {
    PrintJobSettings s;
    s.labels = numbered(6);
    s.printOptions = c.options;
    PlacedPage p;
    ASSERT_TRUE(placePage(s, pages, c.page, c.cell, c.unitsPerInch, &p)) << c.name;
    EXPECT_EQ(c.extra, p.extraRotation) << c.name;
    EXPECT_NEAR(c.scale, p.hScale, 1e-9) << c.name;
    EXPECT_EQ(p.hScale, p.vScale) << c.name;
    EXPECT_NEAR(c.width, p.width, 1) << c.name;
    EXPECT_NEAR(c.height, p.height, 1) << c.name;
    EXPECT_NEAR(c.offsetX, p.offsetX, 1) << c.name;
    EXPECT_NEAR(c.offsetY, p.offsetY, 1) << c.name;
  }
  // A cell of zero width makes `placePage` report failure.
  PrintJobSettings s;
  s.labels = numbered(6);
  PlacedPage p;
  EXPECT_FALSE(placePage(s, pages, 1, ControlRect{0, 0, 0, 10}, 72, &p));
}

// Text lists the labels of the sheet's list entries in list order. N-up sheet 1 covers entries 1
// to 4, "i-2", and sheet 2 covers only entry 5 as "3-3". A booklet sheet with one entry gives a
// bare label. One-up sheet 3 gives page 3's label, "1".
TEST(PrintSheetTest, PageTextOfSheets) {
  PrintJobSettings s;
  s.labels = {"i", "ii", "1", "2", "3"};
  List list{1, 2, 3, 4, 5};
  s.printOptions = printScaleNUp;
  s.rows = s.columns = 2;
  EXPECT_EQ("i-2", sheetPageText(s, list, 1));
  EXPECT_EQ("3-3", sheetPageText(s, list, 2));
  s.printOptions = printScaleBooklet;
  s.rows = 1;
  EXPECT_EQ("i-ii", sheetPageText(s, list, 1));
  EXPECT_EQ("3", sheetPageText(s, list, 3));
  s.printOptions = printScaleFit;
  s.rows = s.columns = 1;
  EXPECT_EQ("1", sheetPageText(s, list, 3));
}
