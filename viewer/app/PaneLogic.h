// Rules of the navigation panes that need no window: page range texts for
// the print message, the thumbnail grid, the view frame's hit zones and
// drag clamps, outline nesting, marks, following the current page, and the
// bound on kept thumbnail bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace pgapp {

// Page list → range text ("1-3;7"). Pages are 1-based; they are sorted and
// repeats dropped first (two marks on one page print it once). label(page)
// gives the page label or "" for none (then the number stands in). A text
// holding '-' is quoted; in a run, both ends are quoted when either holds one.
std::string buildPageRangeText(std::vector<int> pages, const std::function<std::string(int)>& label);

struct PaneRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PaneRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const PaneRect& o) const { return !(*this == o); }
};

// Thumbnail grid.
constexpr int kThumbMargin = 6;        // grid origin inside the window
constexpr int kThumbExtentPad = 12;    // extent beyond the last cell
constexpr int kThumbCellWidth = 100;
constexpr int kThumbCellHeight = 120;

int gridColumns(int clientWidth, int cellWidth);
PaneRect gridCellRect(int index, int columns, int cellWidth, int cellHeight);
// Extent of the grid with padding; a grid without pages is laid out as one cell.
void gridExtent(int count, int columns, int cellWidth, int cellHeight, int* width, int* height);
// Index of the cell at grid point (x, y), or -1.
int gridHitTest(int count, int columns, int cellWidth, int cellHeight, int x, int y);
// Which scroll bars an extent needs in a window of outer size w x h.
void gridScrollNeeds(int extentW, int extentH, int w, int h, int vbarWidth, int hbarHeight, bool* horizontal,
                     bool* vertical);
// Reduce (0.8) / Enlarge (1.25): the new cell size, or false when the step is not allowed.
bool canReduceCells(int cellWidth);
bool canEnlargeCells(int cellWidth);
void rescaleCell(int* cellWidth, int* cellHeight, double factor);
// The vertical scroll position after the cells or columns changed: the
// cell that stood at the window's top-left (and the share of it above the
// top) stays there. pos is the bar's position before.
int keptGridScrollPos(int pos, int oldColumns, int oldCellHeight, int newColumns, int newCellHeight, int count);
// Focus move by arrow key (-1 left, +1 right, -columns up, +columns down), clamped.
int moveFocusIndex(int focus, int delta, int count);

// The render resolution that fits a page (its size at 72 dpi) into the
// picture area, rotation in degrees; 0 when the page or area has no size.
float thumbnailDpi(int pageW72, int pageH72, int rotation, int pictureW, int pictureH);

// View frame on a thumbnail. Zones are the hit-test codes: 0 none, 2 move
// strip, 10 left, 11 right, 12 top, 13 top-left, 14 top-right, 15 bottom,
// 16 bottom-left, 17 bottom-right.
enum FrameZone : int {
  zoneNone = 0, zoneMove = 2, zoneLeft = 10, zoneRight = 11, zoneTop = 12, zoneTopLeft = 13,
  zoneTopRight = 14, zoneBottom = 15, zoneBottomLeft = 16, zoneBottomRight = 17
};
// The frame as drawn: (X0, Y0, X1, Y1) in grid coordinates.
PaneRect frameOutline(int bitmapLeft, int bitmapTop, const PaneRect& frame);
int hitTestFrame(int bitmapW, int bitmapH, int bitmapLeft, int bitmapTop, const PaneRect& frame, int x, int y);
// One pointer move of a drag. For the move strip, `current` moves by (dx, dy)
// and stops at the bitmap's edges (the caller then moves its anchor); the
// other zones move their edges from `start` by the offset, then clamp to
// the bitmap and to a tenth of its size.
PaneRect dragFrame(int zone, const PaneRect& start, const PaneRect& current, int dx, int dy, int bitmapW,
                   int bitmapH);
// Rectangle scaled by a factor, each coordinate truncated.
PaneRect scaleRect(const PaneRect& r, double factor);

// Outline nesting: the last entry inserted at each depth, any depth.
// An item deeper than the previous one plus one hangs under the deepest
// entry there is.
class OutlineNesting {
 public:
  // Parent for an item at depth (0 = root, returned as 0).
  intptr_t parentFor(int depth) const;
  void inserted(int depth, intptr_t item);
  void clear() { last_.clear(); }

 private:
  std::vector<intptr_t> last_;
};

// Marked outline entries in marking order, with the highlight changes of a
// selection change (ctrl: the Ctrl key at the time).
class MarkList {
 public:
  using Highlight = std::function<void(intptr_t item, bool on)>;
  void selectionChanged(intptr_t oldItem, intptr_t newItem, bool ctrl, const Highlight& highlight);
  bool marked(intptr_t item) const;
  const std::vector<intptr_t>& items() const { return items_; }
  void clear() { items_.clear(); }

 private:
  std::vector<intptr_t> items_;
};

// The shown entry that holds the current page: entries in shown order,
// target(i) their 1-based target page (0: none in this document).
int entryForPage(size_t count, const std::function<int(size_t)>& target, int currentPage);

// Least-recently-used bound on the bytes of kept thumbnail bitmaps. The
// least recent go while the total is over the cap, but never below
// `minKept` entries (what a screenful shows must stay while it is drawn).
class ThumbnailLru {
 public:
  explicit ThumbnailLru(size_t capBytes, size_t minKept = 1) : cap_(capBytes), minKept_(minKept) {}
  // Cell drawn with its bitmap of `bytes` (the size is taken when the cell
  // is new); returns the cells whose bitmaps go.
  std::vector<int> touch(int index, size_t bytes);
  void forget(int index);
  void clear() {
    order_.clear();
    where_.clear();
    bytes_ = 0;
  }
  size_t size() const { return order_.size(); }
  size_t bytes() const { return bytes_; }
  size_t cap() const { return cap_; }
  // Take effect at the next touch.
  void setCap(size_t capBytes) { cap_ = capBytes; }
  void setMinKept(size_t n) { minKept_ = n < 1 ? 1 : n; }

 private:
  struct Kept {
    std::list<int>::iterator at;
    size_t bytes;
  };
  size_t cap_;
  size_t minKept_;
  size_t bytes_ = 0;
  std::list<int> order_;  // most recent first
  std::unordered_map<int, Kept> where_;
};

}  // namespace pgapp
