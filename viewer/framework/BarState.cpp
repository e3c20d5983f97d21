/*
 * Implements the saved state of toolbars, docking panes and the main frame. Toolbar button lists
 * are edited in memory, turned into comma text and back, and stored under a section per bar. Pane
 * and frame values are read back with range checks that keep the defaults or fail. buttonDropIndex
 * turns a drop point into an index of the kind moveBefore takes, and onScreen and cascaded adjust
 * a restored frame rectangle against the work areas and the program's other frames.
 */
#include "viewer/framework/BarState.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/framework/Profile.h"

namespace fw {

bool parseIntList(const std::string& text, int count, int* out) {
  size_t i = 0;
  for (int k = 0; k < count; ++k) {
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    size_t digits = 0;
    long n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 7) n = n * 10 + (text[i++] - '0'), ++digits;
    if (!digits) return false;
    out[k] = (int)(negative ? -n : n);
    // Each number but the last must be followed by a comma, which is consumed. For example,
    // "12,-3" with count 2 gives {12, -3} and ends with i equal to the size.
    if (k < count - 1 && (i >= text.size() || text[i++] != ',')) return false;
  }
  // Text left after the last number makes the whole parse fail.
  return i == text.size();
}

void ToolbarLayout::insert(size_t index, uint32_t id) {
  // A past-the-end index is clamped so the insert appends.
  if (index > buttons_.size()) index = buttons_.size();
  buttons_.insert(buttons_.begin() + (std::ptrdiff_t)index, id);
}

bool ToolbarLayout::remove(size_t index) {
  if (index >= buttons_.size()) return false;
  buttons_.erase(buttons_.begin() + (std::ptrdiff_t)index);
  return true;
}

bool ToolbarLayout::move(size_t from, size_t to) {
  if (from >= buttons_.size() || to >= buttons_.size()) return false;
  uint32_t id = buttons_[from];
  buttons_.erase(buttons_.begin() + (std::ptrdiff_t)from);
  // The range check happens before the erase, so to is at most size-1 and stays valid afterwards.
  // For example, [a,b,c] with move(0,2) becomes [b,c] and then [b,c,a].
  buttons_.insert(buttons_.begin() + (std::ptrdiff_t)to, id);
  return true;
}

bool ToolbarLayout::moveBefore(size_t from, size_t before) {
  // Dropping before itself or before its right neighbour would leave the order unchanged, so both
  // are refused.
  if (from >= buttons_.size() || before > buttons_.size() || before == from || before == from + 1) return false;
  // before counts positions with the button still in place, so a later target drops by one once it
  // is removed. For example, [a,b,c] with from 0 and before 3 becomes move(0,2), giving [b,c,a].
  return move(from, before > from ? before - 1 : before);
}

size_t buttonDropIndex(const std::vector<ButtonBox>& boxes, int x, int y, bool column) {
  size_t nearest = boxes.size();
  long best = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const ButtonBox& b = boxes[i];
    if (b.empty()) continue;
    // The right and bottom edges are exclusive, so x equal to right is one pixel away. Inside the
    // box the distance is 0.
    long dx = x < b.left ? (long)b.left - x : x >= b.right ? (long)x - b.right + 1 : 0;
    long dy = y < b.top ? (long)b.top - y : y >= b.bottom ? (long)y - b.bottom + 1 : 0;
    long d = dx * dx + dy * dy;
    // Squared distances are compared. With strict less-than, a tie keeps the earlier box.
    if (nearest == boxes.size() || d < best) {
      nearest = i;
      best = d;
    }
  }
  if (nearest == boxes.size()) return 0;
  const ButtonBox& b = boxes[nearest];
  // Comparing twice the coordinate with the sum of the edges avoids halving. For example, left 10,
  // right 30 and x 19 gives 38 < 40, so the button goes before.
  bool firstHalf = column ? 2 * (long)y < (long)b.top + b.bottom : 2 * (long)x < (long)b.left + b.right;
  return firstHalf ? nearest : nearest + 1;
}

std::string ToolbarLayout::toText() const {
  std::string s;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(buttons_[i]);
  }
  return s;
}

bool ToolbarLayout::fromText(const std::string& text) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    uint32_t v = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + (uint32_t)(text[i] - '0');
      // The bound is checked after every digit, so v cannot wrap.
      if (v > 65535) return false;
      ++i;
      ++digits;
    }
    if (!digits) return false;
    out.push_back(v);
    if (out.size() > 256) return false;
    if (i < text.size()) {
      if (text[i] != ',') return false;
      ++i;
      // Empty text never enters the loop and yields an empty list, which matches what toText
      // writes for no buttons.
      if (i == text.size()) return false;  // a trailing comma
    }
  }
  buttons_ = std::move(out);
  return true;
}

void ToolbarLayout::save(Profile& profile, uint32_t barId) const {
  profile.writeString("Toolbar-" + std::to_string(barId), "Buttons", toText());
}

bool ToolbarLayout::load(Profile& profile, uint32_t barId) {
  const std::string section = "Toolbar-" + std::to_string(barId);
  // The default is a value toText never produces, which tells a missing entry apart from a saved
  // empty toolbar.
  std::string text = profile.getString(section, "Buttons", "\x01");
  if (text == "\x01") return false;
  return fromText(text);
}

void PaneState::save(Profile& profile, uint32_t paneId) const {
  const std::string section = "Pane-" + std::to_string(paneId);
  profile.writeInt(section, "Side", (int)side);
  profile.writeInt(section, "Size", size);
  profile.writeInt(section, "Visible", visible ? 1 : 0);
}

PaneState PaneState::load(Profile& profile, uint32_t paneId, const PaneState& defaults) {
  const std::string section = "Pane-" + std::to_string(paneId);
  // Each field starts at its default and is replaced only when the stored value is in range.
  PaneState s = defaults;
  int side = profile.getInt(section, "Side", (int)defaults.side);
  if (side == 0 || side == 1) s.side = (PaneSide)side;
  int size = profile.getInt(section, "Size", defaults.size);
  if (size >= minSize && size <= maxSize) s.size = size;
  int visible = profile.getInt(section, "Visible", defaults.visible ? 1 : 0);
  if (visible == 0 || visible == 1) s.visible = visible == 1;
  return s;
}

void FramePlacement::save(Profile& profile) const {
  profile.writeString("Workspace", "MainWindowRect",
                      std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) +
                          "," + std::to_string(rect.bottom));
  profile.writeInt("Workspace", "MainWindowMaximized", maximized ? 1 : 0);
}

bool FramePlacement::load(Profile& profile, FramePlacement* out) {
  int v[4];
  if (!parseIntList(profile.getString("Workspace", "MainWindowRect"), 4, v)) return false;
  // This also rejects inverted rectangles. A missing maximized entry reads as 0, meaning not
  // maximized.
  if (v[2] - v[0] < minSize || v[3] - v[1] < minSize) return false;
  out->rect = {v[0], v[1], v[2], v[3]};
  out->maximized = profile.getInt("Workspace", "MainWindowMaximized", 0) == 1;
  return true;
}

FramePlacement::Box FramePlacement::onScreen(const Box& r, const std::vector<Box>& workAreas) {
  if (workAreas.empty()) return r;
  // The area overlapping most; with no overlap, the one nearest by the
  // gap between the rectangles.
  const Box* best = nullptr;
  long bestOverlap = -1, bestGap = 0;
  for (const Box& a : workAreas) {
    long w = (long)std::min(r.right, a.right) - std::max(r.left, a.left);
    long h = (long)std::min(r.bottom, a.bottom) - std::max(r.top, a.top);
    long overlap = w > 0 && h > 0 ? w * h : 0;
    // A negative w or h is the separation on that axis. For example, r spanning 0..100 against an
    // area at 150 gives w of -50 and a gap of 50.
    long gap = std::max(0L, -w) + std::max(0L, -h);
    // The first area is always taken. After that, any overlap beats a gap, and a smaller gap wins
    // only when nothing overlaps.
    if (!best || overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && gap < bestGap)) {
      best = &a;
      bestOverlap = overlap;
      bestGap = gap;
    }
  }
  const Box& a = *best;
  // Shrinking first keeps a.right - w at or above a.left, so the clamp range is valid. For
  // example, an area of 0..1000 with r at 900 and width 300 puts x at 700.
  int w = std::min(r.right - r.left, a.right - a.left);
  int h = std::min(r.bottom - r.top, a.bottom - a.top);
  int x = std::clamp(r.left, a.left, a.right - w);
  int y = std::clamp(r.top, a.top, a.bottom - h);
  return {x, y, x + w, y + h};
}

FramePlacement::Box FramePlacement::cascaded(const Box& r, const std::vector<Box>& others, const Box& workArea,
                                             int step) {
  if (step <= 0) return r;
  auto taken = [&](const Box& b) {
    for (const Box& o : others)
      if (std::abs(o.left - b.left) < step && std::abs(o.top - b.top) < step) return true;
    return false;
  };
  bool area = workArea.right > workArea.left && workArea.bottom > workArea.top;
  Box b = r;
  // Each restart at the corner begins a step further in, so frames that
  // fill the area still find a free corner; the bound ends the search.
  int restarts = 0;
  for (size_t tries = 0; tries <= others.size() * 2 + 2 && taken(b); ++tries) {
    int w = b.right - b.left, h = b.bottom - b.top;
    Box next{b.left + step, b.top + step, b.right + step, b.bottom + step};
    if (area && (next.right > workArea.right || next.bottom > workArea.bottom)) {
      ++restarts;
      // Each restart moves one more step right along the area's top edge.
      int x = workArea.left + (restarts - 1) * step, y = workArea.top;
      next = {x, y, x + w, y + h};
    }
    b = next;
  }
  return b;
}

}  // namespace fw
