#include "viewer/framework/BarState.h"

#include <algorithm>

#include "viewer/framework/Profile.h"

namespace fw {

void ToolbarLayout::insert(size_t index, uint32_t id) {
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
  buttons_.insert(buttons_.begin() + (std::ptrdiff_t)to, id);
  return true;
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
  PaneState s = defaults;
  int side = profile.getInt(section, "Side", (int)defaults.side);
  if (side == 0 || side == 1) s.side = (PaneSide)side;
  int size = profile.getInt(section, "Size", defaults.size);
  if (size >= minSize && size <= maxSize) s.size = size;
  int visible = profile.getInt(section, "Visible", defaults.visible ? 1 : 0);
  if (visible == 0 || visible == 1) s.visible = visible == 1;
  return s;
}

}  // namespace fw
