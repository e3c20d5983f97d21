/*
 * Decides which commands a personalised short menu shows and keeps the list of commands chosen
 * lately. recordUse keeps recent_ most recent first, with no repeats and at most recentLimit ids.
 * shows combines that list with the always-shown list, and shortMenuItems calls shows over a menu
 * tree to pick the commands, submenus and separators that remain. The recent list goes to the
 * profile as comma-separated text and is read back through ToolbarLayout's text reader; load keeps
 * the current values when stored ones are missing or out of range.
 */
#include "viewer/framework/PersonalMenus.h"

#include <algorithm>

#include "viewer/framework/BarState.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/Profile.h"

namespace fw {

namespace {
constexpr const char* section = "PersonalMenus";
// System commands and the document windows' entries lie above this.
constexpr uint32_t systemCommandsFirst = 0xF000;
}  // namespace

// Id 0, the recent-file range (inclusive at both ends) and every id from systemCommandsFirst up
// count as generated.
bool MenuUsage::isGenerated(uint32_t id) {
  return id == 0 || (id >= cmd::recentFileFirst && id <= cmd::recentFileLast) || id >= systemCommandsFirst;
}

void MenuUsage::recordUse(uint32_t id) {
  if (isGenerated(id)) return;
  // Removing the id before inserting it keeps the list free of repeats: choosing 7 when the list
  // is 3,7,5 gives 7,3,5.
  recent_.erase(std::remove(recent_.begin(), recent_.end(), id), recent_.end());
  recent_.insert(recent_.begin(), id);
  // Each call adds at most one id, so at most one id, the oldest, falls off the end.
  if (recent_.size() > recentLimit) recent_.resize(recentLimit);
}

bool MenuUsage::shows(uint32_t id) const {
  // While menus are not personalised every command shows, so recent_ only matters when always_ has
  // entries and full menus are off.
  if (!personalised() || isGenerated(id)) return true;
  return std::find(always_.begin(), always_.end(), id) != always_.end() ||
         std::find(recent_.begin(), recent_.end(), id) != recent_.end();
}

std::string MenuUsage::recentText() const {
  std::string s;
  for (uint32_t id : recent_) {
    if (!s.empty()) s += ',';
    s += std::to_string(id);
  }
  return s;
}

bool MenuUsage::setRecentText(const std::string& text) {
  ToolbarLayout list;
  if (!list.fromText(text)) return false;
  std::vector<uint32_t> kept;
  for (uint32_t id : list.buttons()) {
    // The text is most recent first, so the first occurrence of a repeated id is the one kept.
    if (isGenerated(id) || std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    if (kept.size() == recentLimit) break;
    kept.push_back(id);
  }
  recent_ = std::move(kept);
  return true;
}

void MenuUsage::save(Profile& profile) const {
  profile.writeString(section, "Recent", recentText());
  profile.writeInt(section, "FullMenus", fullMenus_ ? 1 : 0);
  profile.writeInt(section, "ExpandAfterPause", expandAfterPause_ ? 1 : 0);
}

void MenuUsage::load(Profile& profile) {
  // A missing value falls back to the current list's text. A text that setRecentText rejects
  // leaves recent_ untouched, because the assignment comes after the parse.
  setRecentText(profile.getString(section, "Recent", recentText()));
  int full = profile.getInt(section, "FullMenus", fullMenus_ ? 1 : 0);
  // Only 0 or 1 is taken; any other stored number keeps the current setting.
  if (full == 0 || full == 1) fullMenus_ = full == 1;
  int pause = profile.getInt(section, "ExpandAfterPause", expandAfterPause_ ? 1 : 0);
  if (pause == 0 || pause == 1) expandAfterPause_ = pause == 1;
}

std::vector<bool> shortMenuItems(const std::vector<MenuItemInfo>& items, const MenuUsage& usage, bool* hidden) {
  std::vector<bool> shown(items.size(), false);
  bool left = false;
  bool before = false;     // a shown item since the last shown separator
  int separator = -1;      // a separator waiting for a shown item after it
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItemInfo& it = items[i];
    if (it.kind == MenuItemInfo::Kind::separator) {
      // Only the first separator after a shown item is remembered, so leading separators and runs
      // of them never show. For A shown, separator, B hidden, separator, C shown, index 1 is
      // remembered, index 3 is ignored, and C then marks index 1: the result is A, separator, C.
      if (before && separator < 0) separator = (int)i;
      continue;
    }
    bool show;
    if (it.kind == MenuItemInfo::Kind::submenu) {
      show = it.children.empty();
      if (!show) {
        bool inner = false;
        // inner is dropped, so items hidden inside a submenu do not set this menu's *hidden.
        std::vector<bool> sub = shortMenuItems(it.children, usage, &inner);
        for (size_t k = 0; k < sub.size(); ++k)
          if (sub[k] && it.children[k].kind != MenuItemInfo::Kind::separator) show = true;
      }
    } else {
      show = usage.shows(it.id);
    }
    if (!show) {
      left = true;
      continue;
    }
    if (separator >= 0) shown[(size_t)separator] = true;
    separator = -1;
    shown[i] = true;
    before = true;
  }
  // hidden may be null when the caller does not need it.
  if (hidden) *hidden = left;
  return shown;
}

}  // namespace fw
