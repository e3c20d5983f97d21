/*
 * Pure geometry and bookkeeping for the navigation panes, with no window calls: page lists become
 * range texts, the thumbnail grid maps indexes, points and scroll positions to cells, the view
 * frame on a thumbnail is hit-tested and dragged within its bitmap, and small state classes track
 * outline parents, marked entries and which thumbnail bitmaps to keep. The grid functions share
 * one layout, with cell i at column i % columns and row i / columns, so gridCellRect, gridExtent,
 * gridHitTest and keptGridScrollPos agree as long as callers pass the same columns and cell size.
 */
#include "viewer/app/PaneLogic.h"

#include <algorithm>

namespace pgapp {

namespace {

// A null label function and an empty label both fall back to the decimal page number.
std::string pageText(int page, const std::function<std::string(int)>& label) {
  std::string t = label ? label(page) : std::string();
  return t.empty() ? std::to_string(page) : t;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Works on its own copy: sorting and unique make runs consecutive, so {7,1,2,3,3} becomes
// {1,2,3,7} and then the text 1-3;7. Each pass of the outer loop extends j over one run of
// consecutive numbers and emits either a single page or first-last, joined to earlier runs by ';'.
std::string buildPageRangeText(std::vector<int> pages, const std::function<std::string(int)>& label) {
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  std::string out;
  size_t i = 0;
  while (i < pages.size()) {
    size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    if (!out.empty()) out += ';';
    std::string first = pageText(pages[i], label);
    if (i == j) {
      // A lone label holding a hyphen, such as A-1, is written as "A-1" so it cannot be read as a
      // range.
      out += first.find('-') != std::string::npos ? quoted(first) : first;
    } else {
      std::string last = pageText(pages[j], label);
      bool q = first.find('-') != std::string::npos || last.find('-') != std::string::npos;
      out += q ? quoted(first) + "-" + quoted(last) : first + "-" + last;
    }
    i = j + 1;
  }
  return out;
}

int gridColumns(int clientWidth, int cellWidth) {
  if (cellWidth <= 0) return 1;
  // Integer division drops the partial column, and a window narrower than one cell still gets one
  // column: 250 / 100 gives 2, 50 / 100 gives 1.
  return std::max(1, clientWidth / cellWidth);
}

PaneRect gridCellRect(int index, int columns, int cellWidth, int cellHeight) {
  if (columns < 1) columns = 1;
  PaneRect r;
  r.left = (index % columns) * cellWidth;
  r.top = (index / columns) * cellHeight;
  r.right = r.left + cellWidth;
  r.bottom = r.top + cellHeight;
  return r;
}

void gridExtent(int count, int columns, int cellWidth, int cellHeight, int* width, int* height) {
  if (columns < 1) columns = 1;
  int n = std::max(1, count);
  int usedColumns = std::min(n, columns);
  // Rounded-up division: 5 cells in 3 columns need 2 rows, so with 100 x 120 cells the extent is
  // 3*100+12 = 312 by 2*120+12 = 252.
  int rows = (n + columns - 1) / columns;
  *width = usedColumns * cellWidth + kThumbExtentPad;
  *height = rows * cellHeight + kThumbExtentPad;
}

int keptGridScrollPos(int pos, int oldColumns, int oldCellHeight, int newColumns, int newCellHeight, int count) {
  // A grid with no columns, no cell height or no cells leaves the position as it was.
  if (oldColumns < 1 || newColumns < 1 || oldCellHeight <= 0 || newCellHeight <= 0 || count < 1) return pos;
  // Grid row at the client's top: the grid starts kThumbMargin down.
  int y = pos - kThumbMargin;
  int row = std::max(0, y) / oldCellHeight;
  int index = row * oldColumns;
  double share = double(y - row * oldCellHeight) / oldCellHeight;
  // A top row past the last cell, after the cells shrank, falls back to the last cell's row with
  // none of it scrolled off.
  if (index > count - 1) index = count - 1, share = 0;
  // Example: pos 200, old 3 columns of height 120, new 4 columns of height 150. y 194 gives row 1,
  // index 3 and share (194-120)/120 ≈ 0.62. Index 3 is on new row 0, so the result is 0 + 92 + 6 =
  // 98.
  int newTop = index / newColumns * newCellHeight;
  return std::max(0, newTop + int(share * newCellHeight) + kThumbMargin);
}

int gridHitTest(int count, int columns, int cellWidth, int cellHeight, int x, int y) {
  if (columns < 1 || cellWidth <= 0 || cellHeight <= 0 || x < 0 || y < 0) return -1;
  int col = x / cellWidth;
  // Points right of the last column miss even when that row exists.
  if (col >= columns) return -1;
  int row = y / cellHeight;
  // The product is formed in 64 bits so a huge y cannot overflow before it is compared with count.
  int64_t index = int64_t(row) * columns + col;
  return index < count ? int(index) : -1;
}

void gridScrollNeeds(int extentW, int extentH, int w, int h, int vbarWidth, int hbarHeight, bool* horizontal,
                     bool* vertical) {
  // Each bar takes room from the other axis, so adding one can make the other necessary. For
  // example, an extent of 300 x 500 in a 310 x 480 window with 17-pixel bars needs the vertical
  // bar, which leaves 293 wide, so the horizontal bar is needed too.
  bool hn = extentW > w;
  bool vn = extentH > h;
  if (vn) {
    w -= vbarWidth;
    hn = extentW > w;
  }
  if (hn) {
    h -= hbarHeight;
    vn = extentH > h;
  }
  *horizontal = hn;
  *vertical = vn;
}

bool canReduceCells(int cellWidth) { return cellWidth > 40; }
bool canEnlargeCells(int cellWidth) { return cellWidth < 200; }

void rescaleCell(int* cellWidth, int* cellHeight, double factor) {
  *cellWidth = int(*cellWidth * factor);
  *cellHeight = int(*cellHeight * factor);
}

int moveFocusIndex(int focus, int delta, int count) {
  if (count <= 0) return -1;
  // Summed in 64 bits so focus plus a large delta cannot overflow, then clamped to 0..count-1, so
  // a left arrow at index 0 stays at 0.
  int64_t f = int64_t(focus) + delta;
  if (f < 0) f = 0;
  if (f > count - 1) f = count - 1;
  return int(f);
}

float thumbnailDpi(int pageW72, int pageH72, int rotation, int pictureW, int pictureH) {
  // A quarter turn swaps the page's axes before the size checks and the fit.
  if (rotation == 90 || rotation == 270) std::swap(pageW72, pageH72);
  if (pageW72 <= 0 || pageH72 <= 0 || pictureW <= 0 || pictureH <= 0) return 0;
  float a = float(pictureW) * 72.0f / float(pageW72);
  float b = float(pictureH) * 72.0f / float(pageH72);
  // The smaller of the two scales fits both axes: a 612 x 792 page in a 90 x 110 picture gives
  // about 10.59 and 10.0, so 10 dpi.
  return std::min(a, b);
}

PaneRect frameOutline(int bitmapLeft, int bitmapTop, const PaneRect& frame) {
  PaneRect r;
  // Left and top move in by one pixel while right and bottom stay at the frame's own edges, since
  // width and height are each cut by one.
  r.left = bitmapLeft + frame.left + 1;
  r.top = bitmapTop + frame.top + 1;
  r.right = r.left + frame.width() - 1;
  r.bottom = r.top + frame.height() - 1;
  return r;
}

int hitTestFrame(int bitmapW, int bitmapH, int bitmapLeft, int bitmapTop, const PaneRect& frame, int x, int y) {
  if (bitmapW <= 0 || bitmapH <= 0 || frame.empty()) return zoneNone;
  PaneRect o = frameOutline(bitmapLeft, bitmapTop, frame);
  const int X0 = o.left, Y0 = o.top, X1 = o.right, Y1 = o.bottom;
  // Each handle is a band six pixels across, centred on the outline. The corners are 6 x 6
  // squares, the edges fill the gaps between them, and the move strip lies just inside the top
  // edge, from 3 to 9 pixels below it. The first zone that contains the point wins.
  const struct {
    int zone;
    PaneRect r;
  } zones[] = {
      {zoneTopLeft, {X0 - 3, Y0 - 3, X0 + 3, Y0 + 3}},    {zoneTop, {X0 + 3, Y0 - 3, X1 - 3, Y0 + 3}},
      {zoneTopRight, {X1 - 3, Y0 - 3, X1 + 3, Y0 + 3}},   {zoneRight, {X1 - 3, Y0 + 3, X1 + 3, Y1 - 3}},
      {zoneBottomRight, {X1 - 3, Y1 - 3, X1 + 3, Y1 + 3}}, {zoneBottom, {X0 + 3, Y1 - 3, X1 - 3, Y1 + 3}},
      {zoneBottomLeft, {X0 - 3, Y1 - 3, X0 + 3, Y1 + 3}}, {zoneLeft, {X0 - 3, Y0 + 3, X0 + 3, Y1 - 3}},
      {zoneMove, {X0 + 3, Y0 + 3, X1 - 3, Y0 + 9}},
  };
  for (const auto& z : zones)
    if (z.r.contains(x, y)) return z.zone;
  return zoneNone;
}

PaneRect dragFrame(int zone, const PaneRect& start, const PaneRect& current, int dx, int dy, int bitmapW,
                   int bitmapH) {
  if (zone == zoneMove) {
    // A move past an edge stops the frame at that edge (a refused move
    // would leave it short of the edge by the pointer's last step).
    PaneRect r = current;
    // Clamping the offset rather than the result lets the frame land exactly on an edge: with left
    // at 5 and dx -10, dx becomes -5 and the frame stops at 0.
    dx = std::max(dx, -r.left);
    dx = std::min(dx, bitmapW - r.right);
    dy = std::max(dy, -r.top);
    dy = std::min(dy, bitmapH - r.bottom);
    // A frame larger than the bitmap on an axis is not moved along that axis.
    if (r.width() <= bitmapW) {
      r.left += dx;
      r.right += dx;
    }
    if (r.height() <= bitmapH) {
      r.top += dy;
      r.bottom += dy;
    }
    return r;
  }
  bool left = zone == zoneLeft || zone == zoneTopLeft || zone == zoneBottomLeft;
  bool right = zone == zoneRight || zone == zoneTopRight || zone == zoneBottomRight;
  bool top = zone == zoneTop || zone == zoneTopLeft || zone == zoneTopRight;
  bool bottom = zone == zoneBottom || zone == zoneBottomLeft || zone == zoneBottomRight;
  PaneRect r = current;
  // The minimum frame size is a tenth of the bitmap, so a 100-wide bitmap keeps the frame about 10
  // wide or more.
  const int minW = bitmapW / 10, minH = bitmapH / 10;
  if (left) {
    // Edges are set from the drag's start rectangle plus the total offset, so repeated calls do
    // not accumulate. Left and top are clamped first, against the current opposite edge.
    r.left = start.left + dx;
    if (r.left < 0) r.left = 0;
    if (r.left > r.right - minW) r.left = r.right - minW;
  }
  if (top) {
    r.top = start.top + dy;
    if (r.top < 0) r.top = 0;
    if (r.top > r.bottom - minH) r.top = r.bottom - minH;
  }
  if (right) {
    r.right = start.right + dx;
    if (r.right > bitmapW) r.right = bitmapW;
    // Example with bitmapW 100: dragging the right edge to left + 4 sets it to left + 9.
    if (r.right - r.left < minW) r.right = r.left + minW - 1;
  }
  if (bottom) {
    r.bottom = start.bottom + dy;
    if (r.bottom > bitmapH) r.bottom = bitmapH;
    if (r.bottom - r.top < minH) r.bottom = r.top + minH - 1;
  }
  return r;
}

PaneRect scaleRect(const PaneRect& r, double factor) {
  PaneRect s;
  // Each coordinate truncates toward zero, so 7 * 1.25 = 8.75 gives 8.
  s.left = int(r.left * factor);
  s.top = int(r.top * factor);
  s.right = int(r.right * factor);
  s.bottom = int(r.bottom * factor);
  return s;
}

intptr_t OutlineNesting::parentFor(int depth) const {
  // Depth 0 and an empty history both mean no parent. A depth beyond the recorded levels uses the
  // deepest entry: with entries at depths 0 and 1, an item at depth 3 hangs under the depth-1
  // entry.
  if (depth <= 0 || last_.empty()) return 0;
  size_t want = size_t(depth) - 1;
  if (want >= last_.size()) want = last_.size() - 1;
  return last_[want];
}

void OutlineNesting::inserted(int depth, intptr_t item) {
  if (depth < 0) depth = 0;
  // The item sits one below its parent; deeper slots from an earlier branch end here.
  size_t d = std::min(size_t(depth), last_.size());
  // Resizing drops every deeper slot, so [a, b, c] becomes [a, d] after inserting d at depth 1. An
  // item at depth 5 with only two levels recorded is stored at depth 2.
  last_.resize(d + 1);
  last_[d] = item;
}

bool MarkList::marked(intptr_t item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }

void MarkList::selectionChanged(intptr_t oldItem, intptr_t newItem, bool ctrl, const Highlight& highlight) {
  // Erases every copy of the item from the marking order.
  auto remove = [this](intptr_t item) { items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end()); };
  // With Ctrl the new item's mark toggles. The old item's highlight is then set again to match its
  // mark state.
  if (ctrl) {
    if (newItem) {
      if (marked(newItem)) {
        highlight(newItem, false);
        remove(newItem);
      } else {
        highlight(newItem, true);
        items_.push_back(newItem);
      }
    }
    if (oldItem && oldItem != newItem) {
      if (marked(oldItem)) {
        highlight(oldItem, true);
      } else {
        highlight(oldItem, false);
        remove(oldItem);
      }
    }
    return;
  }
  // Without Ctrl a null new item changes nothing; otherwise every mark is dropped and
  // unhighlighted, and the new item becomes the only mark.
  if (!newItem) return;
  for (intptr_t item : items_) highlight(item, false);
  items_.clear();
  items_.push_back(newItem);
  highlight(newItem, true);
}

// Targets are read in ascending order. The result is the entry whose target is at or before the
// current page while the next entry's target is after it. Targets {1,5,9} with page 6 give entry
// 1. Page 9 or later gives -1, as does a first target past the page or a zero target reached
// first.
int entryForPage(size_t count, const std::function<int(size_t)>& target, int currentPage) {
  int previous = 0;
  for (size_t i = 0; i < count; ++i) {
    int t = target(i);
    if (i > 0 && previous <= currentPage && currentPage < t) return int(i - 1);
    if (t > currentPage || t == 0) return -1;
    previous = t;
  }
  return -1;
}

std::vector<int> ThumbnailLru::touch(int index, size_t bytes) {
  std::vector<int> gone;
  auto it = where_.find(index);
  if (it != where_.end()) {
    // A known cell moves to the front without changing its recorded size; splice keeps its stored
    // list iterator valid.
    order_.splice(order_.begin(), order_, it->second.at);
  } else {
    order_.push_front(index);
    where_[index] = Kept{order_.begin(), bytes};
    bytes_ += bytes;
  }
  // Evicts from the back, oldest first, until the total fits or only minKept_ entries remain. With
  // minKept_ of at least 1, the cell just touched stays, since it is at the front.
  while (bytes_ > cap_ && order_.size() > minKept_) {
    int victim = order_.back();
    order_.pop_back();
    auto v = where_.find(victim);
    bytes_ -= v->second.bytes;
    where_.erase(v);
    gone.push_back(victim);
  }
  return gone;
}

void ThumbnailLru::forget(int index) {
  auto it = where_.find(index);
  // An index never touched, or already evicted, is ignored.
  if (it == where_.end()) return;
  order_.erase(it->second.at);
  bytes_ -= it->second.bytes;
  where_.erase(it);
}

}  // namespace pgapp
