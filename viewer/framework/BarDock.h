// Where the bars of a frame sit, without windows: rows of bars on each of
// the four sides (the order and offset of each bar in its row, rows that
// wrap when the side is too short), the thickness each side takes, where a
// bar dragged to a pointer would go (a side, a row, an offset, or
// floating), the wrapping of a floating bar's buttons, and each bar's
// placement kept in the profile and checked when read back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/framework/BarState.h"

namespace fw {

class Profile;

enum class BarSide : int { top = 0, bottom = 1, left = 2, right = 3 };
inline bool isVerticalSide(BarSide s) { return s == BarSide::left || s == BarSide::right; }

// A bar's size on a side: along it and across it. A length of 0: the bar
// is not shown and takes no room.
struct BarExtent {
  int length = 0;
  int depth = 0;
};

class BarDockLayout {
 public:
  // A bar in a row: offset is where the user put it along the side; the
  // layout moves it only as far as the row needs.
  struct Entry {
    uint32_t id = 0;
    int offset = 0;
  };
  using Row = std::vector<Entry>;
  // Rows of a side, outermost (nearest the frame's edge) first.
  const std::vector<Row>& rows(BarSide side) const { return sides_[(int)side]; }

  // Puts the bar (taken from where it was) into row `row` of side, or,
  // with newRow, into a new row inserted before row `row` (rows.size():
  // innermost). Rows are numbered as they were before the bar left its
  // own, so a target computed on the layout as shown holds.
  void dock(uint32_t id, BarSide side, int row, bool newRow, int offset);
  // A bar dropped by the user: as dock, but in a row it goes before the
  // first shown bar whose middle lies past the offset (so an offset at the
  // row's start puts it first), and the bars after it make room; the
  // other bars' offsets are settled first.
  void drop(uint32_t id, BarSide side, int row, bool newRow, int offset,
            const std::function<BarExtent(uint32_t id, bool vertical)>& extent);
  // A new bar at the end of a row of a side (past the rows: a new row).
  void append(uint32_t id, BarSide side = BarSide::top, int row = 0);
  bool remove(uint32_t id);
  // Offsets of shown bars become where they lie when each row is laid out
  // without a length limit, so that a bar dropped at an offset lands
  // between the bars it is dropped between.
  void settle(const std::function<BarExtent(uint32_t id, bool vertical)>& extent);
  bool contains(uint32_t id) const;
  bool find(uint32_t id, BarSide* side, int* row, int* offset) const;

  struct Placed {
    uint32_t id = 0;
    int along = 0, across = 0;  // from the side's start and from its outer edge
    int length = 0, depth = 0;
  };
  struct SideLayout {
    int thickness = 0;
    std::vector<Placed> bars;
    // Per row: where it starts across the side and how deep it is (0 for
    // a row with nothing shown). A row whose bars do not fit in the
    // side's length wraps onto more lines and is as deep as they are.
    std::vector<int> rowStarts, rowDepths;
  };
  using ExtentOf = std::function<BarExtent(uint32_t id, bool vertical)>;
  SideLayout layoutSide(BarSide side, int length, const ExtentOf& extent) const;

 private:
  std::array<std::vector<Row>, 4> sides_;
};

struct DockPoint {
  int x = 0, y = 0;
};

// The docking area of a frame in screen coordinates (its outer edges: the
// sides' bars lie inside it), and the depths of each side's rows as laid
// out. Top and bottom span the whole width; left and right lie between.
struct DockGeometry {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::array<std::vector<int>, 4> rowDepths;
  int thickness(BarSide side) const;
};

struct DropTarget {
  bool floating = true;
  BarSide side = BarSide::top;
  int row = 0;
  bool newRow = false;
  int offset = 0;
};

// Where a bar dragged by its gripper lands: near a side (within its rows,
// up to snapDistance inside them or outsideDistance outside the frame's
// edge) it docks there, the nearest side winning at a corner. A point in
// the middle of a row joins it; one on a row's outer or inner edge (a
// sixth of its depth, rowEdgeDivisor) starts a new row before or after
// it, one past the rows a new innermost row and one outside the frame's
// edge a new outermost row. grabAlong: where the pointer holds the bar
// along its length in a horizontal and in a vertical layout. forceFloat
// (Ctrl held): floating wherever it is.
struct DropRules {
  int snapDistance = 12;
  int outsideDistance = 24;
  int rowEdgeDivisor = 6;
};
DropTarget dropTarget(const DockGeometry& g, DockPoint pointer, int grabAlongHorizontal, int grabAlongVertical,
                      bool forceFloat, const DropRules& rules = DropRules());

// The lines of a floating bar of buttons `widths` wide at most maxWidth
// wide: true after each button that ends a line (the last one too). A
// line ends only after a button that may end one (breakable; all when
// empty: separators and edit boxes may not, a toolbar would draw them as
// a line across), so a line is wider than maxWidth when it must be.
std::vector<bool> wrapButtons(const std::vector<int>& widths, int maxWidth, const std::vector<bool>& breakable = {});

// A bar's place between runs, in the profile's section "Toolbar-<id>":
// "Dock" ("side,row,offset": where it docks, also while it floats, so a
// double-click on its caption docks it back there), "Floating" (0 or 1),
// "Float" ("x,y,width": the floating content's top left on the screen and
// its width) and "Visible".
struct BarPlacement {
  BarSide side = BarSide::top;
  int row = 0;
  int offset = 0;
  bool floating = false;
  int floatX = 0, floatY = 0, floatWidth = 0;
  bool visible = true;

  static constexpr int maxRow = 31;
  static constexpr int maxOffset = 30000;
  static constexpr int maxCoordinate = 100000;
  static constexpr int minFloatWidth = 8;
  static constexpr int maxFloatWidth = 4000;

  void save(Profile& profile, uint32_t barId) const;
  // What can be read: a "Dock" value out of range or not three numbers
  // gives false (the bar keeps the place the program gives it); a broken
  // "Float" value makes the bar docked; a broken "Visible" keeps it shown.
  static bool load(Profile& profile, uint32_t barId, BarPlacement* out);
};

}  // namespace fw
