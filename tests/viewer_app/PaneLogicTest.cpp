// Range texts, thumbnail grid, frame zones and clamps, outline nesting,
// marks, following the page and the bitmap bound of the navigation panes.
#include <gtest/gtest.h>

#include <map>

#include "viewer/app/PaneLogic.h"

using namespace pgapp;

namespace {

TEST(PaneLogicTest, PageRangeTexts) {
  std::map<int, std::string> labels = {{1, "A-1"}, {2, "A-2"}, {3, "iii"}, {4, "1"}};
  auto none = [](int) { return std::string(); };
  auto labelled = [&](int p) { return labels.count(p) ? labels[p] : std::string(); };
  struct Case {
    std::vector<int> pages;
    bool useLabels;
    const char* expected;
  } cases[] = {
      {{3, 4, 5}, false, "3-5"},
      {{9, 2}, false, "2;9"},              // marked in any order
      {{2, 3, 5}, false, "2-3;5"},
      {{1, 2, 3, 7}, false, "1-3;7"},
      {{4}, false, "4"},
      {{3, 3, 4}, false, "3-4"},           // two marks on one page
      {{1}, true, "\"A-1\""},
      {{1, 2}, true, "\"A-1\"-\"A-2\""},
      {{2, 3, 4}, true, "\"A-2\"-\"1\""},  // one end holds '-': both quoted
      {{3, 4}, true, "iii-1"},
      {{3, 5, 6}, true, "iii;5-6"},        // pages without label: numbers
  };
  for (const Case& c : cases) {
    std::function<std::string(int)> f = c.useLabels ? std::function<std::string(int)>(labelled) : none;
    EXPECT_EQ(c.expected, buildPageRangeText(c.pages, f));
  }
  // Longer than the old 8 KB buffer: nothing is cut.
  std::vector<int> every2;
  for (int p = 1; p < 20000; p += 2) every2.push_back(p);
  std::string t = buildPageRangeText(every2, none);
  EXPECT_GT(t.size(), 8192u);
  EXPECT_EQ("19999", t.substr(t.rfind(';') + 1));
}

TEST(PaneLogicTest, GridColumnsCellsAndExtent) {
  struct Case {
    int width, cellW, columns;
  } cases[] = {{300, 100, 3}, {299, 100, 2}, {200, 100, 2}, {99, 100, 1}, {0, 100, 1}, {-5, 100, 1}, {500, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(c.columns, gridColumns(c.width, c.cellW)) << c.width;

  EXPECT_EQ((PaneRect{100, 120, 200, 240}), gridCellRect(4, 3, 100, 120));
  EXPECT_EQ((PaneRect{0, 240, 100, 360}), gridCellRect(4, 2, 100, 120));
  int w, h;
  gridExtent(5, 3, 100, 120, &w, &h);
  EXPECT_EQ(312, w);
  EXPECT_EQ(252, h);
  gridExtent(2, 3, 100, 120, &w, &h);  // fewer pages than columns
  EXPECT_EQ(212, w);
  gridExtent(0, 3, 100, 120, &w, &h);  // no pages: one cell
  EXPECT_EQ(112, w);
  EXPECT_EQ(132, h);

  EXPECT_EQ(4, gridHitTest(5, 3, 100, 120, 150, 130));
  EXPECT_EQ(-1, gridHitTest(5, 3, 100, 120, 250, 130));  // beside the last cell
  EXPECT_EQ(-1, gridHitTest(5, 3, 100, 120, 310, 10));   // right of the grid
  EXPECT_EQ(-1, gridHitTest(5, 3, 100, 120, -1, 10));
  EXPECT_EQ(0, gridHitTest(5, 3, 100, 120, 0, 0));
}

TEST(PaneLogicTest, ScrollBarNeeds) {
  struct Case {
    int ew, eh, w, h;
    bool hn, vn;
  } cases[] = {
      {112, 132, 200, 300, false, false},
      {112, 1332, 200, 300, false, true},
      {112, 1332, 120, 300, true, true},   // the vertical bar takes the width the cell needed
      {112, 132, 90, 300, true, false},    // narrower than a cell: horizontal bar
      {112, 290, 90, 300, true, true},     // the horizontal bar takes the height
  };
  for (const Case& c : cases) {
    bool hn, vn;
    gridScrollNeeds(c.ew, c.eh, c.w, c.h, 17, 17, &hn, &vn);
    EXPECT_EQ(c.hn, hn) << c.w << "x" << c.h;
    EXPECT_EQ(c.vn, vn) << c.w << "x" << c.h;
  }
}

TEST(PaneLogicTest, ReduceAndEnlargeSequences) {
  int w = 100, h = 120;
  std::vector<std::pair<int, int>> seen;
  while (canReduceCells(w)) {
    rescaleCell(&w, &h, 0.8);
    seen.push_back({w, h});
  }
  EXPECT_EQ((std::vector<std::pair<int, int>>{{80, 96}, {64, 76}, {51, 60}, {40, 48}}), seen);
  w = 100, h = 120;
  seen.clear();
  while (canEnlargeCells(w)) {
    rescaleCell(&w, &h, 1.25);
    seen.push_back({w, h});
  }
  EXPECT_EQ((std::vector<std::pair<int, int>>{{125, 150}, {156, 187}, {195, 233}, {243, 291}}), seen);
}

// Reduce and Enlarge keep the thumbnail at the top (and the part of it
// above the window's top) where it was.
TEST(PaneLogicTest, RescaleKeepsTheTopThumbnail) {
  struct Case {
    int pos, oldColumns, oldCellH, newColumns, newCellH, count, want;
  } cases[] = {
      {558 * 120 + 6, 1, 120, 1, 150, 573, 558 * 150 + 6},       // page 559 on top, enlarged
      {558 * 120 + 6 + 60, 1, 120, 1, 150, 573, 558 * 150 + 75 + 6},  // half of it above the top
      {100 * 150 + 6, 1, 150, 1, 120, 573, 100 * 120 + 6},       // reduced
      {50 * 120 + 6, 2, 120, 1, 150, 573, 100 * 150 + 6},        // row 50 of two columns: page 101
      {0, 1, 120, 1, 150, 573, 0},                               // the top stays the top
      {999999, 1, 120, 1, 150, 10, 9 * 150 + 6},                 // past the last row: the last page
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, keptGridScrollPos(c.pos, c.oldColumns, c.oldCellH, c.newColumns, c.newCellH, c.count))
        << c.pos << " " << c.oldColumns << " " << c.newColumns;
}

TEST(PaneLogicTest, FocusMovesAndThumbnailResolution) {
  EXPECT_EQ(0, moveFocusIndex(1, -3, 10));
  EXPECT_EQ(9, moveFocusIndex(8, 3, 10));
  EXPECT_EQ(5, moveFocusIndex(4, 1, 10));
  EXPECT_EQ(-1, moveFocusIndex(0, 1, 0));
  // Landscape page 792x612 in a 94x94 picture: by its width; rotated: by its height.
  EXPECT_FLOAT_EQ(94.0f * 72 / 792, thumbnailDpi(792, 612, 0, 94, 94));
  EXPECT_FLOAT_EQ(94.0f * 72 / 792, thumbnailDpi(792, 612, 90, 94, 94));
  EXPECT_FLOAT_EQ(94.0f * 72 / 792, thumbnailDpi(612, 792, 0, 94, 94));
  EXPECT_FLOAT_EQ(80.0f * 72 / 792, thumbnailDpi(792, 612, 270, 94, 80));
  EXPECT_EQ(0.0f, thumbnailDpi(0, 612, 0, 94, 94));
  EXPECT_EQ(0.0f, thumbnailDpi(612, 792, 0, 94, -3));
}

TEST(PaneLogicTest, FrameZones) {
  // Bitmap at (10, 20), frame (10, 10)-(60, 50): X0 = 21, Y0 = 31, X1 = 70, Y1 = 70.
  PaneRect f{10, 10, 60, 50};
  EXPECT_EQ((PaneRect{21, 31, 70, 70}), frameOutline(10, 20, f));
  struct Case {
    int x, y, zone;
  } cases[] = {
      {21, 31, zoneTopLeft}, {18, 28, zoneTopLeft}, {40, 29, zoneTop},      {70, 31, zoneTopRight},
      {72, 50, zoneRight},   {70, 70, zoneBottomRight}, {40, 72, zoneBottom}, {19, 70, zoneBottomLeft},
      {19, 50, zoneLeft},    {40, 35, zoneMove},     {40, 39, zoneMove},
      {40, 40, zoneNone},    // below the 6-pixel move strip
      {17, 50, zoneNone},    {74, 50, zoneNone},     {24, 34, zoneMove},   // x 24 is X0+3: the left band ends before it
  };
  for (const Case& c : cases) EXPECT_EQ(c.zone, hitTestFrame(80, 90, 10, 20, f, c.x, c.y)) << c.x << "," << c.y;
  EXPECT_EQ(zoneNone, hitTestFrame(0, 0, 10, 20, f, 21, 31));
  EXPECT_EQ(zoneNone, hitTestFrame(80, 90, 10, 20, PaneRect{}, 11, 21));
}

TEST(PaneLogicTest, FrameDragClamps) {
  const int bw = 80, bh = 100;  // min size 8 x 10
  PaneRect start{10, 10, 60, 50};
  struct Case {
    int zone, dx, dy;
    PaneRect expected;
  } cases[] = {
      {zoneMove, 5, 5, {15, 15, 65, 55}},
      {zoneMove, 30, 0, {30, 10, 80, 50}},     // right past the bitmap: stops at its edge
      {zoneMove, -20, 40, {0, 50, 50, 90}},    // left stops at 0, down taken
      {zoneMove, 0, 51, {10, 60, 60, 100}},
      {zoneLeft, -30, 0, {0, 10, 60, 50}},     // raised to 0
      {zoneLeft, 100, 0, {52, 10, 60, 50}},    // stops a tenth short of the right
      {zoneRight, 50, 0, {10, 10, 80, 50}},    // lowered to the bitmap width
      {zoneRight, -100, 0, {10, 10, 17, 50}},  // left + min width - 1
      {zoneTopLeft, 100, 100, {52, 40, 60, 50}},
      {zoneBottomRight, -100, -100, {10, 10, 17, 19}},
      {zoneBottomRight, 100, 100, {10, 10, 80, 100}},
      {zoneTop, 0, -15, {10, 0, 60, 50}},
      {zoneBottom, 0, 3, {10, 10, 60, 53}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, dragFrame(c.zone, start, start, c.dx, c.dy, bw, bh)) << c.zone << " " << c.dx << "," << c.dy;
  // A frame as large as the bitmap (the whole page in view) cannot move.
  PaneRect whole{0, 0, bw, bh};
  EXPECT_EQ(whole, dragFrame(zoneMove, whole, whole, 7, -7, bw, bh));
  EXPECT_EQ((PaneRect{3, 7, 24, 31}), scaleRect(PaneRect{10, 20, 70, 90}, 0.35));
}

TEST(PaneLogicTest, OutlineNestingAnyDepth) {
  OutlineNesting n;
  intptr_t next = 1;
  // A chain of depth 40: each item hangs under the one before.
  for (int d = 0; d < 40; ++d) {
    EXPECT_EQ(d == 0 ? 0 : next - 1, n.parentFor(d)) << d;
    n.inserted(d, next++);
  }
  // Back to depth 1: its parent is the top-level item; deeper slots end.
  EXPECT_EQ(1, n.parentFor(1));
  n.inserted(1, 100);
  EXPECT_EQ(100, n.parentFor(2));
  EXPECT_EQ(100, n.parentFor(35));  // a skipped level hangs under the deepest there is
  EXPECT_EQ(0, n.parentFor(0));
  n.clear();
  EXPECT_EQ(0, n.parentFor(3));
}

TEST(PaneLogicTest, MarksWithAndWithoutCtrl) {
  MarkList m;
  std::map<intptr_t, bool> lit;
  auto hl = [&](intptr_t i, bool on) { lit[i] = on; };
  m.selectionChanged(0, 3, true, hl);
  m.selectionChanged(3, 4, true, hl);
  m.selectionChanged(4, 5, true, hl);
  EXPECT_EQ((std::vector<intptr_t>{3, 4, 5}), m.items());
  EXPECT_TRUE(lit[3] && lit[4] && lit[5]);
  m.selectionChanged(5, 4, true, hl);  // Ctrl on a marked entry unmarks it
  EXPECT_EQ((std::vector<intptr_t>{3, 5}), m.items());
  EXPECT_FALSE(lit[4]);
  EXPECT_TRUE(lit[5]);  // the old one stays lit while marked
  m.selectionChanged(4, 7, false, hl);  // plain selection: the new entry alone
  EXPECT_EQ((std::vector<intptr_t>{7}), m.items());
  EXPECT_FALSE(lit[3] || lit[5]);
  EXPECT_TRUE(lit[7]);
  m.selectionChanged(7, 0, false, hl);  // no new entry: marks stay
  EXPECT_EQ((std::vector<intptr_t>{7}), m.items());
  m.selectionChanged(0, 8, true, hl);
  m.selectionChanged(8, 9, true, hl);
  m.selectionChanged(9, 10, false, hl);
  EXPECT_EQ((std::vector<intptr_t>{10}), m.items());
}

TEST(PaneLogicTest, EntryFollowsCurrentPage) {
  std::vector<int> targets = {3, 7, 7, 12};
  int resolved = 0;
  auto t = [&](size_t i) { ++resolved; return targets[i]; };
  struct Case {
    int page, entry;
  } cases[] = {{1, -1}, {2, -1}, {3, 0}, {6, 0}, {7, 2}, {11, 2}, {12, -1}, {40, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.entry, entryForPage(targets.size(), t, c.page)) << c.page;
  std::vector<int> withNone = {2, 0, 9};
  auto t2 = [&](size_t i) { return withNone[i]; };
  EXPECT_EQ(-1, entryForPage(3, t2, 5));  // an entry leading nowhere stops the walk
  resolved = 0;
  EXPECT_EQ(-1, entryForPage(targets.size(), t, 1));
  EXPECT_EQ(1, resolved);  // targets resolve only as far as the walk goes
  EXPECT_EQ(-1, entryForPage(0, t, 1));
}

TEST(PaneLogicTest, ThumbnailBitmapBound) {
  // Cap of 300 bytes, bitmaps of 100 bytes unless said.
  ThumbnailLru lru(300);
  EXPECT_TRUE(lru.touch(0, 100).empty());
  EXPECT_TRUE(lru.touch(1, 100).empty());
  EXPECT_TRUE(lru.touch(2, 100).empty());
  EXPECT_TRUE(lru.touch(0, 100).empty());                 // 0 used again
  EXPECT_EQ(std::vector<int>{1}, lru.touch(3, 100));      // the least recent goes
  EXPECT_EQ((std::vector<int>{2, 0}), lru.touch(4, 200)); // a larger one takes two
  EXPECT_EQ(300u, lru.bytes());
  lru.forget(3);
  EXPECT_EQ(1u, lru.size());
  EXPECT_EQ(200u, lru.bytes());
  lru.forget(3);  // twice: nothing
  EXPECT_EQ(200u, lru.bytes());
  // One bitmap over the cap on its own stays: what is drawn is kept.
  EXPECT_EQ(std::vector<int>{4}, lru.touch(5, 1000));
  EXPECT_EQ(1u, lru.size());
  // A screenful kept whatever the cap.
  lru.setMinKept(3);
  EXPECT_TRUE(lru.touch(6, 1000).empty());
  EXPECT_TRUE(lru.touch(7, 1000).empty());
  EXPECT_EQ(std::vector<int>{5}, lru.touch(8, 10));
  // Scrolling through 2,000 pages keeps the bytes under the cap.
  ThumbnailLru big(64 * 48000, 18);
  size_t freed = 0;
  for (int p = 0; p < 2000; ++p) {
    freed += big.touch(p, 48000).size();
    ASSERT_LE(big.bytes(), 64u * 48000u);
  }
  EXPECT_EQ(64u, big.size());
  EXPECT_EQ(2000u - 64u, freed);
  big.clear();
  EXPECT_EQ(0u, big.size());
  EXPECT_EQ(0u, big.bytes());
}

}  // namespace
