// The bars' docking layout without windows: rows, offsets, squeezing and
// wrapping on a side, moving bars between rows and sides, where a dragged
// bar lands, the lines of a floating bar, and the saved placement read back
// against bad values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "viewer/framework/BarDock.h"
#include "viewer/framework/Profile.h"

using fw::BarDockLayout;
using fw::BarExtent;
using fw::BarSide;

namespace {

// The sizes of the bars by id, along a horizontal and a vertical side.
struct Sizes {
  std::map<uint32_t, BarExtent> horizontal, vertical;
  BarDockLayout::ExtentOf fn() const {
    return [this](uint32_t id, bool v) {
      const auto& m = v ? vertical : horizontal;
      auto it = m.find(id);
      return it == m.end() ? BarExtent{} : it->second;
    };
  }
};

std::string placed(const BarDockLayout::SideLayout& l) {
  std::string s;
  for (const auto& p : l.bars)
    s += std::to_string(p.id) + "@" + std::to_string(p.along) + "," + std::to_string(p.across) + " ";
  return s;
}

std::string rowsOf(const BarDockLayout& l, BarSide side) {
  std::string s;
  for (const auto& row : l.rows(side)) {
    s += "[";
    for (const auto& e : row) s += std::to_string(e.id) + " ";
    s += "]";
  }
  return s;
}

}  // namespace

TEST(BarDockLayoutTest, RowsOffsetsSqueezeAndWrap) {
  Sizes sz;
  sz.horizontal = {{1, {100, 26}}, {2, {80, 26}}, {3, {60, 30}}, {4, {50, 26}}};
  BarDockLayout l;
  for (uint32_t id : {1u, 2u, 3u}) l.append(id);
  l.dock(4, BarSide::top, 1, true, 200);  // a second row
  // Wide enough: one after the other from the start; row 1 at its offset.
  auto a = l.layoutSide(BarSide::top, 600, sz.fn());
  EXPECT_EQ("1@0,0 2@100,0 3@180,0 4@200,30 ", placed(a));
  EXPECT_EQ(56, a.thickness);
  EXPECT_EQ((std::vector<int>{0, 30}), a.rowStarts);
  EXPECT_EQ((std::vector<int>{30, 26}), a.rowDepths);
  // A bar put further along keeps its place while there is room, and is
  // pushed back from the end when the side gets shorter.
  l.dock(3, BarSide::top, 0, false, 400);
  EXPECT_EQ("1@0,0 2@100,0 3@400,0 4@200,30 ", placed(l.layoutSide(BarSide::top, 600, sz.fn())));
  EXPECT_EQ("1@0,0 2@100,0 3@190,0 4@200,30 ", placed(l.layoutSide(BarSide::top, 250, sz.fn())));
  // Too short for the row: it wraps onto a second line, and the side
  // grows by it; the second row follows below.
  auto w = l.layoutSide(BarSide::top, 200, sz.fn());
  EXPECT_EQ("1@0,0 2@100,0 3@140,26 4@150,56 ", placed(w));
  EXPECT_EQ((std::vector<int>{56, 26}), w.rowDepths);
  EXPECT_EQ(82, w.thickness);
  // A bar longer than the side starts at 0.
  EXPECT_EQ("1@0,0 2@0,26 3@0,52 4@0,82 ", placed(l.layoutSide(BarSide::top, 50, sz.fn())));
  // Hidden bars take no room; a row of hidden bars no depth.
  sz.horizontal[4].length = 0;
  sz.horizontal[2].length = 0;
  auto h = l.layoutSide(BarSide::top, 600, sz.fn());
  EXPECT_EQ("1@0,0 3@400,0 ", placed(h));
  EXPECT_EQ((std::vector<int>{30, 0}), h.rowDepths);
  EXPECT_EQ(30, h.thickness);
  // Other sides are empty.
  EXPECT_EQ(0, l.layoutSide(BarSide::left, 400, sz.fn()).thickness);
}

TEST(BarDockLayoutTest, DockMovesBetweenRowsAndSides) {
  Sizes sz;
  sz.horizontal = {{1, {100, 26}}, {2, {80, 26}}, {3, {60, 26}}};
  sz.vertical = {{1, {150, 30}}, {2, {90, 24}}, {3, {60, 24}}};
  BarDockLayout l;
  for (uint32_t id : {1u, 2u, 3u}) l.append(id);
  EXPECT_EQ("[1 2 3 ]", rowsOf(l, BarSide::top));
  // Onto the left side; then another below it in the same column.
  l.dock(2, BarSide::left, 0, true, 10);
  l.dock(3, BarSide::left, 0, false, 0);
  EXPECT_EQ("[1 ]", rowsOf(l, BarSide::top));
  EXPECT_EQ("[3 2 ]", rowsOf(l, BarSide::left));
  auto v = l.layoutSide(BarSide::left, 500, sz.fn());
  EXPECT_EQ("3@0,0 2@60,0 ", placed(v));
  EXPECT_EQ(24, v.thickness);
  BarSide side;
  int row, offset;
  ASSERT_TRUE(l.find(2, &side, &row, &offset));
  EXPECT_EQ(BarSide::left, side);
  EXPECT_EQ(0, row);
  EXPECT_EQ(10, offset);
  // A bar alone in its row moved to a new row further in: the row numbers
  // it was given count its own row, which goes.
  l.dock(1, BarSide::bottom, 0, true, 0);
  l.dock(2, BarSide::bottom, 0, true, 0);  // new outermost row
  EXPECT_EQ("[2 ][1 ]", rowsOf(l, BarSide::bottom));
  l.dock(2, BarSide::bottom, 2, true, 0);  // past the last row, as shown
  EXPECT_EQ("[1 ][2 ]", rowsOf(l, BarSide::bottom));
  l.dock(2, BarSide::bottom, 1, false, 30);  // its own row: stays
  EXPECT_EQ("[1 ][2 ]", rowsOf(l, BarSide::bottom));
  l.dock(2, BarSide::bottom, 0, false, 300);  // joins the outer row
  EXPECT_EQ("[1 2 ]", rowsOf(l, BarSide::bottom));
  // A row number past the rows makes a new innermost row; a negative
  // offset is 0.
  l.dock(3, BarSide::bottom, 9, false, -40);
  EXPECT_EQ("[1 2 ][3 ]", rowsOf(l, BarSide::bottom));
  ASSERT_TRUE(l.find(3, nullptr, nullptr, &offset));
  EXPECT_EQ(0, offset);
  EXPECT_TRUE(l.remove(3));
  EXPECT_FALSE(l.remove(3));
  EXPECT_FALSE(l.contains(3));
  EXPECT_EQ("[1 2 ]", rowsOf(l, BarSide::bottom));
  EXPECT_TRUE(l.rows(BarSide::top).empty());
  // Three rows; the outer bar dropped between the other two.
  l.dock(2, BarSide::bottom, 0, true, 0);
  l.dock(3, BarSide::bottom, 2, true, 0);
  EXPECT_EQ("[2 ][1 ][3 ]", rowsOf(l, BarSide::bottom));
  l.dock(2, BarSide::bottom, 2, true, 0);
  EXPECT_EQ("[1 ][2 ][3 ]", rowsOf(l, BarSide::bottom));
}

TEST(BarDockLayoutTest, DroppedBetweenBarsAfterSettling) {
  Sizes sz;
  sz.horizontal = {{1, {100, 26}}, {2, {100, 26}}, {3, {100, 26}}, {4, {50, 26}}};
  BarDockLayout l;
  for (uint32_t id : {1u, 2u, 3u}) l.append(id);
  l.settle(sz.fn());
  ASSERT_EQ(3u, l.rows(BarSide::top)[0].size());
  EXPECT_EQ(200, l.rows(BarSide::top)[0][2].offset);
  // Dropped at 150: between 2 (at 100) and 3 (at 200).
  l.dock(4, BarSide::top, 0, false, 150);
  EXPECT_EQ("[1 2 4 3 ]", rowsOf(l, BarSide::top));
  EXPECT_EQ("1@0,0 2@100,0 4@200,0 3@250,0 ", placed(l.layoutSide(BarSide::top, 800, sz.fn())));
  // Without settling, appended bars would all claim offset 0 and a drop
  // at 150 would go after all of them.
  BarDockLayout raw;
  for (uint32_t id : {1u, 2u, 3u}) raw.append(id);
  raw.dock(4, BarSide::top, 0, false, 150);
  EXPECT_EQ("[1 2 3 4 ]", rowsOf(raw, BarSide::top));
}

TEST(BarDockLayoutTest, DropTargets) {
  // A frame's docking area 100..700 x 50..450; the top has two rows (26,
  // 26), the left one row 30 deep, bottom and right none.
  fw::DockGeometry g;
  g.left = 100;
  g.top = 50;
  g.right = 700;
  g.bottom = 450;
  g.rowDepths[(int)BarSide::top] = {26, 26};
  g.rowDepths[(int)BarSide::left] = {30};
  struct Case {
    int x, y;
    bool floating;
    BarSide side;
    int row;
    bool newRow;
    int offset;
  };
  const Case cases[] = {
      {300, 60, false, BarSide::top, 0, false, 190},     // in the first row (grab 10)
      {300, 80, false, BarSide::top, 1, false, 190},     // in the second
      {300, 110, false, BarSide::top, 2, true, 190},     // just below: a new row
      {300, 113, false, BarSide::top, 2, true, 190},     // the last pixel of the snap distance
      {300, 114, true, BarSide::top, 0, false, 0},       // past it: floating
      {300, 40, false, BarSide::top, 0, true, 190},      // above the frame: a new outermost row
      {300, 20, true, BarSide::top, 0, false, 0},        // too far above
      {105, 60, false, BarSide::top, 0, false, 0},       // offset held at 0
      {400, 445, false, BarSide::bottom, 0, true, 290},  // empty bottom: a first row
      {400, 460, false, BarSide::bottom, 0, true, 290},  // below the frame as well
      {400, 439, false, BarSide::bottom, 0, true, 290},  // within the snap distance
      {400, 438, true, BarSide::top, 0, false, 0},
      {110, 300, false, BarSide::left, 0, false, 192},   // in the left column (grab 6)
      {135, 300, false, BarSide::left, 1, true, 192},    // beside it
      {695, 300, false, BarSide::right, 0, true, 192},
      {110, 445, false, BarSide::bottom, 0, true, 0},    // a corner: the nearer edge wins
      {106, 440, false, BarSide::left, 0, false, 332},   // nearer the left edge; along the left column
      {400, 300, true, BarSide::top, 0, false, 0},       // the middle of the frame
  };
  for (const Case& c : cases) {
    fw::DropTarget t = fw::dropTarget(g, {c.x, c.y}, 10, 6, false);
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(c.floating, t.floating);
    if (c.floating || t.floating) continue;
    EXPECT_EQ(c.side, t.side);
    EXPECT_EQ(c.row, t.row);
    EXPECT_EQ(c.newRow, t.newRow);
    EXPECT_EQ(c.offset, t.offset);
  }
  // Ctrl held: floating even over a row.
  EXPECT_TRUE(fw::dropTarget(g, {300, 60}, 10, 6, true).floating);
  // An empty side above the frame makes the first row of that side.
  fw::DockGeometry empty = g;
  empty.rowDepths[(int)BarSide::top] = {0};  // one row, every bar hidden
  fw::DropTarget t = fw::dropTarget(empty, {300, 40}, 0, 0, false);
  EXPECT_FALSE(t.floating);
  EXPECT_TRUE(t.newRow);
}

// On every side: outside the edge and on a row's outer edge a new row
// before it, in a row's middle the row itself, on its inner edge (or the
// next row's outer edge) a new row between them, past the rows a new
// innermost row.
TEST(BarDockLayoutTest, DropTargetsMakeNewRowsOnEverySide) {
  fw::DockGeometry g;
  g.left = 100;
  g.top = 50;
  g.right = 900;
  g.bottom = 650;
  for (auto& depths : g.rowDepths) depths = {26, 26};  // edges 4 deep
  struct Case {
    int inward;  // from the side's outer edge
    int row;
    bool newRow;
  };
  const Case cases[] = {{-5, 0, true},  {1, 0, true},  {3, 0, true},  {4, 0, false}, {13, 0, false},
                        {21, 0, false}, {22, 1, true}, {27, 1, true}, {30, 1, false}, {47, 1, false},
                        {48, 2, true},  {51, 2, true}, {60, 2, true}};
  for (int s = 0; s < 4; ++s) {
    BarSide side = (BarSide)s;
    for (const Case& c : cases) {
      fw::DockPoint p;
      switch (side) {
        case BarSide::top: p = {500, g.top + c.inward}; break;
        case BarSide::bottom: p = {500, g.bottom - c.inward}; break;
        case BarSide::left: p = {g.left + c.inward, 350}; break;
        case BarSide::right: p = {g.right - c.inward, 350}; break;
      }
      fw::DropTarget t = fw::dropTarget(g, p, 10, 6, false);
      SCOPED_TRACE("side " + std::to_string(s) + ", " + std::to_string(c.inward) + " in");
      ASSERT_FALSE(t.floating);
      EXPECT_EQ(side, t.side);
      EXPECT_EQ(c.row, t.row);
      EXPECT_EQ(c.newRow, t.newRow);
    }
  }
}

// A dropped bar lands where it was dropped, on every side: first in an
// occupied row (before the bar that started it), in a row of its own
// above the rows, between two rows or first again in its own row, and
// before a bar whose first half it is dropped on.
TEST(BarDockLayoutTest, DropsLandFirstInRowsAndInNewRowsOnEverySide) {
  Sizes sz;
  sz.horizontal = {{1, {200, 26}}, {2, {100, 26}}, {3, {100, 26}}, {4, {100, 26}}};
  sz.vertical = {{1, {150, 30}}, {2, {60, 30}}, {3, {60, 30}}, {4, {60, 30}}};
  for (int s = 0; s < 4; ++s) {
    BarSide side = (BarSide)s;
    SCOPED_TRACE("side " + std::to_string(s));
    const int menu = fw::isVerticalSide(side) ? 150 : 200, bar = fw::isVerticalSide(side) ? 60 : 100;
    BarDockLayout l;
    l.append(1, side, 0);  // the menu bar in a row of its own
    for (uint32_t id : {2u, 3u, 4u}) l.append(id, side, 1);
    ASSERT_EQ("[1 ][2 3 4 ]", rowsOf(l, side));
    // Into the toolbars' row at its start: first there, the others after it.
    l.drop(1, side, 1, false, 0, sz.fn());
    EXPECT_EQ("[1 2 3 4 ]", rowsOf(l, side));
    auto one = l.layoutSide(side, 2000, sz.fn());
    ASSERT_EQ(4u, one.bars.size());
    EXPECT_EQ(1u, one.bars[0].id);
    EXPECT_EQ(0, one.bars[0].along);
    EXPECT_EQ(menu, one.bars[1].along);
    // Back into a row of its own above the others.
    l.drop(1, side, 0, true, 0, sz.fn());
    EXPECT_EQ("[1 ][2 3 4 ]", rowsOf(l, side));
    // The last toolbar first in its own row.
    l.drop(4, side, 1, false, 0, sz.fn());
    EXPECT_EQ("[1 ][4 2 3 ]", rowsOf(l, side));
    auto first = l.layoutSide(side, 2000, sz.fn());
    EXPECT_EQ(4u, first.bars[1].id);
    EXPECT_EQ(0, first.bars[1].along);
    // Into a new row between the two.
    l.drop(3, side, 1, true, 0, sz.fn());
    EXPECT_EQ("[1 ][3 ][4 2 ]", rowsOf(l, side));
    // On the first half of bar 2: before it. On its second half: after it.
    l.drop(3, side, 2, false, bar + bar / 4, sz.fn());
    EXPECT_EQ("[1 ][4 3 2 ]", rowsOf(l, side));
    auto where = l.layoutSide(side, 2000, sz.fn());
    EXPECT_EQ(bar, where.bars[2].along);
    EXPECT_EQ(2 * bar, where.bars[3].along);
    l.drop(3, side, 1, false, 2 * bar + bar * 3 / 4, sz.fn());
    EXPECT_EQ("[1 ][4 2 3 ]", rowsOf(l, side));
    // The menu bar from its own row into a new innermost row: rows are
    // numbered as shown before the drop.
    l.drop(1, side, 2, true, 0, sz.fn());
    EXPECT_EQ("[4 2 3 ][1 ]", rowsOf(l, side));
  }
}

TEST(BarDockLayoutTest, FloatingLines) {
  struct Case {
    std::vector<int> widths;
    int max;
    std::vector<bool> wrap;
  };
  const Case cases[] = {
      {{23, 23, 8, 23}, 100, {false, false, false, true}},
      {{23, 23, 8, 23}, 50, {false, true, false, true}},
      {{23, 23, 8, 23}, 46, {false, true, false, true}},
      {{23, 23, 8, 23}, 10, {true, true, true, true}},  // each its own line
      {{80}, 20, {true}},
      {{}, 100, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.wrap, fw::wrapButtons(c.widths, c.max));
  // Separators and edit boxes (false) end no line: the line ends before
  // them, or after them when nothing before them may end it.
  struct Kinds {
    std::vector<int> widths;
    std::vector<bool> breakable;
    int max;
    std::vector<bool> wrap;
  };
  const Kinds kinds[] = {
      {{23, 8, 23}, {true, false, true}, 40, {true, false, true}},              // not after the separator
      {{23, 50, 23, 23}, {true, false, true, true}, 60, {true, false, true, true}},  // the edit box starts a line
      {{50, 23, 23}, {false, true, true}, 40, {false, true, true}},             // a box alone: on with the next
      {{23, 23, 8}, {true, true, false}, 100, {false, false, false}},           // no line end on a separator
      {{50, 8}, {false, false}, 10, {false, false}},
  };
  for (const Kinds& k : kinds) EXPECT_EQ(k.wrap, fw::wrapButtons(k.widths, k.max, k.breakable));
}

TEST(BarPlacementTest, KeptAndCheckedWhenReadBack) {
  fw::Profile profile(std::make_unique<fw::MemoryProfileStore>());
  fw::BarPlacement p;
  p.side = BarSide::right;
  p.row = 2;
  p.offset = 140;
  p.floating = true;
  p.floatX = -300;
  p.floatY = 200;
  p.floatWidth = 120;
  p.visible = false;
  p.save(profile, 59394);
  fw::BarPlacement q;
  ASSERT_TRUE(fw::BarPlacement::load(profile, 59394, &q));
  EXPECT_EQ(BarSide::right, q.side);
  EXPECT_EQ(2, q.row);
  EXPECT_EQ(140, q.offset);
  EXPECT_TRUE(q.floating);
  EXPECT_EQ(-300, q.floatX);
  EXPECT_EQ(200, q.floatY);
  EXPECT_EQ(120, q.floatWidth);
  EXPECT_FALSE(q.visible);
  EXPECT_FALSE(fw::BarPlacement::load(profile, 59395, &q));  // nothing saved

  // Bad "Dock" values: no placement at all.
  for (const char* dock : {"", "4,0,0", "-1,0,0", "0,32,0", "0,-1,0", "0,0,30001", "0,0,-5", "0,0", "0,0,0,0", "a,b,c",
                           "0,0,99999999", "0, 0,0", "0,0,0,", "1,0,0x"}) {
    profile.writeString("Toolbar-1", "Dock", dock);
    SCOPED_TRACE(dock);
    EXPECT_FALSE(fw::BarPlacement::load(profile, 1, &q));
  }
  profile.writeString("Toolbar-1", "Dock", "3,31,30000");
  EXPECT_TRUE(fw::BarPlacement::load(profile, 1, &q));
  // Bad "Float" values: the bar docks where "Dock" says.
  profile.writeInt("Toolbar-1", "Floating", 1);
  for (const char* f : {"", "0,0,7", "0,0,4001", "100001,0,50", "0,-100001,50", "0,0", "x"}) {
    profile.writeString("Toolbar-1", "Float", f);
    SCOPED_TRACE(f);
    ASSERT_TRUE(fw::BarPlacement::load(profile, 1, &q));
    EXPECT_FALSE(q.floating);
    EXPECT_EQ(BarSide::right, q.side);
  }
  profile.writeString("Toolbar-1", "Float", "-100000,100000,4000");
  ASSERT_TRUE(fw::BarPlacement::load(profile, 1, &q));
  EXPECT_TRUE(q.floating);
  profile.writeInt("Toolbar-1", "Floating", 2);  // only 1 floats
  ASSERT_TRUE(fw::BarPlacement::load(profile, 1, &q));
  EXPECT_FALSE(q.floating);
  profile.writeString("Toolbar-1", "Visible", "yes");  // not a number: shown
  ASSERT_TRUE(fw::BarPlacement::load(profile, 1, &q));
  EXPECT_TRUE(q.visible);
}

TEST(BarPlacementTest, IntegerLists) {
  int v[3];
  EXPECT_TRUE(fw::parseIntList("1,-2,3", 3, v));
  EXPECT_EQ(-2, v[1]);
  EXPECT_TRUE(fw::parseIntList("9999999,0,-9999999", 3, v));
  for (const char* bad : {"", "1,2", "1,2,3,", "1,,3", "--1,2,3", "1,2,3 ", "12345678,0,0", "+1,2,3", "1;2;3"})
    EXPECT_FALSE(fw::parseIntList(bad, 3, v)) << bad;
}
