/*
 * Computes document-tab geometry without any windows. arrange walks the titles left to right and
 * gives each tab a box, an outline polygon and a text start. drawOrder puts the active tab last.
 * hit tests the tabs front to back with inside's polygon test, so overlapping notebook tabs
 * resolve to the one drawn on top. TabColorAssigner keeps key and palette-index pairs and drops
 * closed keys before each lookup.
 */
#include "viewer/framework/TabLayout.h"

#include <algorithm>

namespace fw {

namespace {
// Red goes in the low byte: paletteRgb(1, 2, 3) is 0x030201.
constexpr uint32_t paletteRgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
}  // namespace

std::vector<TabShape> TabLayout::arrange(int style, const std::vector<int>& textWidths, int active, bool closeOnActive,
                                         int start, int top, int bottom) {
  std::vector<TabShape> out;
  int x = start;
  const bool notebook = style == notebookStyle;
  // With top 0 and bottom 21, the slant is 14. A notebook tab with text width 50 is then 50 + 14 +
  // 4 + 10 = 78 wide, and the next tab starts 7 back from its right edge.
  const int s = notebook ? slant(top, bottom) : 0;
  for (size_t i = 0; i < textWidths.size(); ++i) {
    TabShape t;
    // Only the active tab widens for its close button, by closeSize plus 4, which is 18 pixels.
    int close = closeOnActive && (int)i == active ? closeSize + 4 : 0;
    int w = std::max(0, textWidths[i]) + close;
    t.left = x;
    t.top = top;
    t.bottom = bottom;
    if (notebook) {
      // A slanted left side rounding into the top; the right side upright.
      w += s + 4 + padding;
      t.right = x + w;
      t.outline = {{t.left, bottom}, {t.left + s - 2, top + 2}, {t.left + s + 2, top}, {t.right - 3, top},
                   {t.right, top + 3}, {t.right, bottom}};
      t.textLeft = t.left + s + 4;
      // The next tab's slant starts under this one's right end.
      x = t.right - s / 2;
    } else {
      w += 2 * padding;
      t.right = x + w;
      t.outline = {{t.left, bottom}, {t.left, top}, {t.right, top}, {t.right, bottom}};
      t.textLeft = t.left + padding;
      // Flat tabs leave a one-pixel gap instead of overlapping.
      x = t.right + 1;
    }
    out.push_back(t);
  }
  return out;
}

std::vector<int> TabLayout::drawOrder(int, int count, int active) {
  std::vector<int> order;
  for (int i = 0; i < count; ++i)
    if (i != active) order.push_back(i);
  // An active index out of range, such as -1, leaves every tab in plain row order.
  if (active >= 0 && active < count) order.push_back(active);
  return order;
}

bool TabLayout::inside(const TabShape& shape, int x, int y) {
  if (x < shape.left || x >= shape.right || y < shape.top || y >= shape.bottom) return false;
  // Even-odd crossing test at the pixel's centre.
  const double px = x + 0.5, py = y + 0.5;
  bool in = false;
  const std::vector<TabPoint>& p = shape.outline;
  // j trails i by one and wraps to the last point, so each (j, i) pair is one edge of the closed
  // outline.
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    // Edges that do not straddle the pixel centre's height are skipped, which also keeps
    // horizontal edges from dividing by zero below.
    if ((p[i].y > py) == (p[j].y > py)) continue;
    double cx = p[j].x + (py - p[j].y) * (double)(p[i].x - p[j].x) / (double)(p[i].y - p[j].y);
    if (px < cx) in = !in;
  }
  return in;
}

int TabLayout::hit(int style, const std::vector<TabShape>& shapes, int active, int x, int y) {
  std::vector<int> order = drawOrder(style, (int)shapes.size(), active);
  // Walking the draw order backwards tests the front-most tab first, so the active tab wins where
  // tabs overlap.
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (inside(shapes[(size_t)*it], x, y)) return *it;
  return -1;
}

const std::vector<uint32_t>& TabColorAssigner::palette() {
  static const std::vector<uint32_t> colors = {paletteRgb(150, 182, 232), paletteRgb(250, 216, 122), paletteRgb(190, 212, 156),
                                               paletteRgb(240, 162, 160), paletteRgb(190, 172, 226), paletteRgb(150, 202, 190),
                                               paletteRgb(246, 186, 134), paletteRgb(216, 166, 192)};
  return colors;
}

int TabColorAssigner::indexOf(const void* key, const std::vector<const void*>& open) {
  // Keys no longer open are dropped first, which frees their indexes for reuse.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return std::find(open.begin(), open.end(), e.key) == open.end(); }),
                 entries_.end());
  for (const Entry& e : entries_)
    if (e.key == key) return e.index;
  const int n = (int)palette().size();
  // This index is used only when every palette index is taken. With eight colours and a ninth key,
  // it is 8 % 8 = 0.
  int index = (int)entries_.size() % n;
  for (int i = 0; i < n; ++i)
    if (std::none_of(entries_.begin(), entries_.end(), [i](const Entry& e) { return e.index == i; })) {
      index = i;
      break;
    }
  entries_.push_back({key, index});
  return index;
}

}  // namespace fw
