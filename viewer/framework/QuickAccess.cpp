/*
 * Keeps the quick-access commands as an ordered list of non-zero ids in which add and load allow
 * no repeats and at most maxCommands entries. Lookups are linear searches of the vector, and save
 * and load carry the list through a ToolbarLayout text in the profile.
 */
#include "viewer/framework/QuickAccess.h"

#include <algorithm>

#include "viewer/framework/BarState.h"
#include "viewer/framework/Profile.h"

namespace fw {

bool QuickAccessList::contains(uint32_t id) const {
  return std::find(commands_.begin(), commands_.end(), id) != commands_.end();
}

bool QuickAccessList::add(uint32_t id) {
  if (id == 0 || contains(id) || commands_.size() >= maxCommands) return false;
  commands_.push_back(id);
  return true;
}

bool QuickAccessList::remove(uint32_t id) {
  auto at = std::find(commands_.begin(), commands_.end(), id);
  if (at == commands_.end()) return false;
  commands_.erase(at);
  return true;
}

void QuickAccessList::save(Profile& profile) const {
  ToolbarLayout list(commands_);
  profile.writeString("Ribbon", "QuickAccess", list.toText());
}

bool QuickAccessList::load(Profile& profile, const std::vector<uint32_t>& known) {
  std::string text = profile.getString("Ribbon", "QuickAccess", "\x01");
  ToolbarLayout list;
  // The sentinel default tells a missing value apart from a stored list with no commands, so only
  // a missing or unparsable value leaves commands_ untouched.
  if (text == "\x01" || !list.fromText(text)) return false;
  std::vector<uint32_t> kept;
  for (uint32_t id : list.buttons()) {
    if (id == 0 || std::find(known.begin(), known.end(), id) == known.end() ||
        std::find(kept.begin(), kept.end(), id) != kept.end())
      continue;
    // Unknown ids and repeats are skipped before this check, so they never take a slot; with 40
    // distinct known ids stored, the first 32 are kept.
    if (kept.size() == maxCommands) break;
    kept.push_back(id);
  }
  commands_ = std::move(kept);
  return true;
}

}  // namespace fw
