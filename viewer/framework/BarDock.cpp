/*
 * Keeps rows of bar ids with offsets for each of four sides and turns them into positions. dock,
 * drop and append move a bar into a row, settle raises offsets past the bars before them, and
 * layoutSide packs each row into lines of a given length. dropTarget reads a pointer against the
 * row depths that layoutSide reports and gives a side, row and offset for dock or drop to use.
 * wrapButtons splits a floating bar's buttons into lines, and BarPlacement writes one bar's place
 * to a profile section and reads it back with range checks. Bar sizes come only from the caller's
 * extent function, and a length of 0 leaves a bar out of settling, dropping and layout.
 */
#include "viewer/framework/BarDock.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/framework/Profile.h"

namespace fw {

namespace {
// The section name that save and load share, so a bar's keys are found again under the same id.
std::string sectionOf(uint32_t barId) { return "Toolbar-" + std::to_string(barId); }

// A stable sort keeps bars with equal offsets in the order they were added, so a bar pushed onto a
// row with the same offset as another stays after it.
void sortRow(BarDockLayout::Row& row) {
  std::stable_sort(row.begin(), row.end(),
                   [](const BarDockLayout::Entry& a, const BarDockLayout::Entry& b) { return a.offset < b.offset; });
}
}  // namespace

// Searches the sides in enum order and each side's rows outermost first, and returns the first
// match; any null out-pointer is simply not written.
bool BarDockLayout::find(uint32_t id, BarSide* side, int* row, int* offset) const {
  for (int s = 0; s < 4; ++s)
    for (size_t r = 0; r < sides_[s].size(); ++r)
      for (const Entry& e : sides_[s][r])
        if (e.id == id) {
          if (side) *side = (BarSide)s;
          if (row) *row = (int)r;
          if (offset) *offset = e.offset;
          return true;
        }
  return false;
}

bool BarDockLayout::contains(uint32_t id) const { return find(id, nullptr, nullptr, nullptr); }

// A row emptied by the removal is erased as well, so every row inward of it moves one number down;
// takeOut detects this by the side's row count shrinking.
bool BarDockLayout::remove(uint32_t id) {
  for (auto& rows : sides_)
    for (size_t r = 0; r < rows.size(); ++r) {
      Row& row = rows[r];
      auto it = std::find_if(row.begin(), row.end(), [id](const Entry& e) { return e.id == id; });
      if (it == row.end()) continue;
      row.erase(it);
      if (row.empty()) rows.erase(rows.begin() + (std::ptrdiff_t)r);
      return true;
    }
  return false;
}

namespace {
// Takes the bar out of where it is, keeping the target row numbered as it
// was before the bar left a row it alone held.
void takeOut(BarDockLayout& l, uint32_t id, BarSide side, int* row, bool* newRow) {
  BarSide was = BarSide::top;
  int wasRow = 0;
  if (!l.find(id, &was, &wasRow, nullptr)) return;
  size_t before = l.rows(was).size();
  l.remove(id);
  bool rowGone = l.rows(was).size() < before;
  // Only a vanished row on the target side changes numbering. Example: the bar alone held top row
  // 1; a target of row 3 becomes 2, and a target of row 1 without newRow becomes a new row at 1,
  // which is where it was.
  if (rowGone && was == side) {
    if (*row > wasRow) {
      --*row;
    } else if (*row == wasRow && !*newRow) {
      *newRow = true;  // its own row, which it alone held: the same place
    }
  }
}
}  // namespace

// takeOut runs first so that the row number, computed on the layout before the move, is corrected
// for a row the bar vacates.
void BarDockLayout::dock(uint32_t id, BarSide side, int row, bool newRow, int offset) {
  takeOut(*this, id, side, &row, &newRow);
  std::vector<Row>& rows = sides_[(int)side];
  offset = std::max(0, offset);
  if (row < 0) row = 0;
  // A row past the last one becomes a new innermost row. Example: 2 rows and row 5 without newRow
  // sets newRow, then row is clamped to 2 and the row is appended.
  if (!newRow && row >= (int)rows.size()) newRow = true;
  if (newRow) {
    row = std::min(row, (int)rows.size());
    rows.insert(rows.begin() + row, Row{{id, offset}});
    return;
  }
  rows[(size_t)row].push_back({id, offset});
  sortRow(rows[(size_t)row]);
}

// Offsets are settled before the search, so that they match where bars actually lie and the
// insertion point follows what the user sees.
void BarDockLayout::drop(uint32_t id, BarSide side, int row, bool newRow, int offset, const ExtentOf& extent) {
  takeOut(*this, id, side, &row, &newRow);
  settle(extent);
  std::vector<Row>& rows = sides_[(int)side];
  offset = std::max(0, offset);
  if (row < 0) row = 0;
  // Delegates to dock; its own takeOut finds nothing because the bar was already taken out.
  if (newRow || row >= (int)rows.size()) {
    dock(id, side, row, true, offset);
    return;
  }
  Row& r = rows[(size_t)row];
  const bool vertical = isVerticalSide(side);
  size_t at = r.size();
  for (size_t i = 0; i < r.size(); ++i) {
    BarExtent x = extent(r[i].id, vertical);
    // Example: bars at offsets 0 (length 40) and 40 (length 60), dropped offset 50: the first
    // middle is 20, which is not past 50, and the second is 70, which is, so at is 1. The clamps
    // below then give offset 40.
    if (x.length > 0 && r[i].offset + x.length / 2 > offset) {
      at = i;
      break;
    }
  }
  // Offsets stay in the row's order: no further than the bar it goes
  // before, no nearer than those it follows.
  if (at < r.size()) offset = std::min(offset, r[at].offset);
  for (size_t i = 0; i < at; ++i) offset = std::max(offset, r[i].offset);
  r.insert(r.begin() + (std::ptrdiff_t)at, Entry{id, offset});
}

// Unlike dock, a row past the end becomes a new row at the end, whatever number was asked for, and
// no renumbering is done for a row the bar leaves.
void BarDockLayout::append(uint32_t id, BarSide side, int row) {
  remove(id);
  std::vector<Row>& rows = sides_[(int)side];
  row = std::max(0, row);
  if (row >= (int)rows.size()) {
    row = (int)rows.size();
    rows.emplace_back();
  }
  // The largest offset there: the layout puts it after the others.
  int last = 0;
  for (const Entry& e : rows[(size_t)row]) last = std::max(last, e.offset);
  rows[(size_t)row].push_back({id, last});
}

// Offsets are only raised, never lowered. Example: offsets 0 and 10 with lengths 40 and 30 become
// 0 and 40. Hidden bars keep their offset and do not push the bars after them.
void BarDockLayout::settle(const ExtentOf& extent) {
  for (int s = 0; s < 4; ++s) {
    bool vertical = isVerticalSide((BarSide)s);
    for (Row& row : sides_[s]) {
      int end = 0;
      for (Entry& e : row) {
        BarExtent x = extent(e.id, vertical);
        if (x.length <= 0) continue;
        e.offset = std::max(e.offset, end);
        end = e.offset + x.length;
      }
    }
  }
}

// For each row, only shown bars are placed. They are split into lines, and each line is as deep as
// its deepest bar and is stacked after the previous line across the side. A row with no shown bar
// still records its start, with depth 0.
BarDockLayout::SideLayout BarDockLayout::layoutSide(BarSide side, int length, const ExtentOf& extent) const {
  SideLayout out;
  bool vertical = isVerticalSide(side);
  int across = 0;
  for (const Row& row : sides_[(int)side]) {
    struct Shown {
      const Entry* entry;
      BarExtent size;
    };
    std::vector<Shown> shown;
    for (const Entry& e : row) {
      BarExtent x = extent(e.id, vertical);
      if (x.length > 0) shown.push_back({&e, x});
    }
    out.rowStarts.push_back(across);
    int rowStart = across;
    // Lines: as many bars as fit in the length, at least one.
    size_t i = 0;
    // A line is filled greedily and always takes its first bar, even one longer than the side.
    while (i < shown.size()) {
      size_t first = i;
      int sum = shown[i].size.length;
      ++i;
      while (i < shown.size() && sum + shown[i].size.length <= length) sum += shown[i++].size.length;
      // Each bar at its offset, pushed on by the one before it, then back
      // from the end of the side as far as the line needs.
      std::vector<int> x(i - first);
      int end = 0;
      for (size_t k = first; k < i; ++k) {
        x[k - first] = std::max(shown[k].entry->offset, end);
        end = x[k - first] + shown[k].size.length;
      }
      // Example: length 100, lengths 30 and 30, offsets 80 and 0. The forward pass gives 80 and
      // 110; going back, the second bar is set to min(110, 70) = 70 and the first to min(80, 40) =
      // 40. A line longer than the side is clamped at 0.
      int limit = length;
      int depth = 0;
      for (size_t k = i; k-- > first;) {
        int& at = x[k - first];
        at = std::max(0, std::min(at, limit - shown[k].size.length));
        limit = at;
        depth = std::max(depth, shown[k].size.depth);
      }
      for (size_t k = first; k < i; ++k)
        out.bars.push_back({shown[k].entry->id, x[k - first], across, shown[k].size.length, shown[k].size.depth});
      across += depth;
    }
    // A row's depth is the sum of its lines' depths.
    out.rowDepths.push_back(across - rowStart);
  }
  out.thickness = across;
  return out;
}

int DockGeometry::thickness(BarSide side) const {
  int t = 0;
  for (int d : rowDepths[(int)side]) t += d;
  return t;
}

// forceFloat or a point near no side leaves the default target, which floats. Among the sides in
// reach, the smallest inward distance wins; on a tie, the side earlier in enum order keeps it.
DropTarget dropTarget(const DockGeometry& g, DockPoint p, int grabAlongHorizontal, int grabAlongVertical, bool forceFloat,
                      const DropRules& rules) {
  DropTarget t;
  if (forceFloat) return t;
  const int out = rules.outsideDistance, snap = rules.snapDistance;
  int top = g.thickness(BarSide::top), bottom = g.thickness(BarSide::bottom);
  // The pointer's distance inward from each side's outer edge.
  int distance[4] = {p.y - g.top, g.bottom - p.y, p.x - g.left, g.right - p.x};
  // Along each side, where the side runs.
  bool alongOk[4] = {p.x >= g.left - out && p.x < g.right + out, p.x >= g.left - out && p.x < g.right + out,
                     p.y >= g.top + top && p.y < g.bottom - bottom, p.y >= g.top + top && p.y < g.bottom - bottom};
  int best = -1;
  for (int s = 0; s < 4; ++s) {
    int d = distance[s];
    // A side is in reach from outsideDistance outside its edge to snapDistance past its innermost
    // row.
    if (!alongOk[s] || d < -out || d >= g.thickness((BarSide)s) + snap) continue;
    if (best < 0 || d < distance[best]) best = s;
  }
  if (best < 0) return t;
  BarSide side = (BarSide)best;
  const std::vector<int>& depths = g.rowDepths[best];
  int d = distance[best];
  t.floating = false;
  t.side = side;
  if (d < 0) {
    // Outside the edge: a new outermost row.
    t.row = 0;
    t.newRow = true;
  } else {
    // A distance past every row but within the snap distance keeps these defaults: a new innermost
    // row.
    int start = 0;
    t.row = (int)depths.size();
    t.newRow = true;
    for (size_t r = 0; r < depths.size(); ++r) {
      if (d >= start && d < start + depths[r]) {
        // The row's outer and inner edges start a new row beside it.
        int edge = rules.rowEdgeDivisor > 0 ? depths[r] / rules.rowEdgeDivisor : 0;
        t.row = (int)r;
        t.newRow = false;
        if (d < start + edge) {
          t.newRow = true;
        } else if (d >= start + depths[r] - edge) {
          t.row = (int)r + 1;
          t.newRow = true;
        }
        break;
      }
      start += depths[r];
    }
  }
  // Left and right are measured from below the top side's rows, because they lie between top and
  // bottom. Subtracting the grab makes the offset where the bar's start goes.
  int along = isVerticalSide(side) ? p.y - (g.top + top) - grabAlongVertical : p.x - g.left - grabAlongHorizontal;
  t.offset = std::max(0, along);
  return t;
}

// Lines are filled greedily. When the last button of a line may not end it, the line is shortened
// back to a button that may. If there is none, the line is lengthened to the next one, and with
// none there either, the rest stays on one line.
std::vector<bool> wrapButtons(const std::vector<int>& widths, int maxWidth, const std::vector<bool>& breakable) {
  const size_t n = widths.size();
  std::vector<bool> wrap(n, false);
  // A breakable list of another size than widths counts every button as breakable.
  auto canBreak = [&](size_t i) { return breakable.size() != n || breakable[i]; };
  size_t start = 0;
  while (start < n) {
    // As many as fit (at least one), then back to the last place a line
    // may end, or on to the next one.
    int x = 0;
    size_t end = start;
    while (end < n && (end == start || x + widths[end] <= maxWidth)) x += widths[end++];
    if (end == n) break;
    size_t cut = end;
    while (cut > start && !canBreak(cut - 1)) --cut;
    if (cut == start) {
      cut = end;
      while (cut < n && !canBreak(cut - 1)) ++cut;
      if (cut >= n) break;
    }
    wrap[cut - 1] = true;
    start = cut;
  }
  // The last button is marked only when it may end a line.
  if (n && canBreak(n - 1)) wrap[n - 1] = true;
  return wrap;
}

void BarPlacement::save(Profile& profile, uint32_t barId) const {
  const std::string s = sectionOf(barId);
  // The side is written as its enum number, which is the form load checks against 0 to 3.
  profile.writeString(s, "Dock", std::to_string((int)side) + "," + std::to_string(row) + "," + std::to_string(offset));
  profile.writeInt(s, "Floating", floating ? 1 : 0);
  profile.writeString(s, "Float", std::to_string(floatX) + "," + std::to_string(floatY) + "," + std::to_string(floatWidth));
  profile.writeInt(s, "Visible", visible ? 1 : 0);
}

// Nothing is written to out unless "Dock" parses and lies in range. Floating position is taken
// only when "Floating" is 1 and every "Float" number is in range; otherwise the bar stays docked
// with zeros. A missing "Visible" reads as shown.
bool BarPlacement::load(Profile& profile, uint32_t barId, BarPlacement* out) {
  const std::string s = sectionOf(barId);
  int dock[3];
  if (!parseIntList(profile.getString(s, "Dock"), 3, dock)) return false;
  if (dock[0] < 0 || dock[0] > 3 || dock[1] < 0 || dock[1] > maxRow || dock[2] < 0 || dock[2] > maxOffset) return false;
  BarPlacement p;
  p.side = (BarSide)dock[0];
  p.row = dock[1];
  p.offset = dock[2];
  int f[3];
  if (profile.getInt(s, "Floating", 0) == 1 && parseIntList(profile.getString(s, "Float"), 3, f) &&
      std::abs(f[0]) <= maxCoordinate && std::abs(f[1]) <= maxCoordinate && f[2] >= minFloatWidth && f[2] <= maxFloatWidth) {
    p.floating = true;
    p.floatX = f[0];
    p.floatY = f[1];
    p.floatWidth = f[2];
  }
  p.visible = profile.getInt(s, "Visible", 1) != 0;
  *out = p;
  return true;
}

}  // namespace fw
