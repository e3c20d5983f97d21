/*
 * Keeps the status bar's elements in a vector in the order they were added and finds them by a
 * linear search on id. add rejects id 0 and duplicates, so each id appears at most once.
 * setVisible refuses to hide an always-shown element. save and load round-trip the hidden ids
 * through the profile as a ToolbarLayout's text.
 */
#include "viewer/framework/StatusElements.h"

#include <algorithm>

#include "viewer/framework/BarState.h"
#include "viewer/framework/Profile.h"

namespace fw {

StatusElement* StatusElementList::at(uint32_t id) {
  for (StatusElement& e : elements_)
    if (e.id == id) return &e;
  return nullptr;
}

const StatusElement* StatusElementList::find(uint32_t id) const {
  for (const StatusElement& e : elements_)
    if (e.id == id) return &e;
  return nullptr;
}

bool StatusElementList::add(uint32_t id, const std::string& label, StatusShown shown) {
  if (id == 0 || find(id)) return false;
  elements_.push_back({id, label, shown, true});
  return true;
}

bool StatusElementList::visible(uint32_t id) const {
  const StatusElement* e = find(id);
  return e && e->visible;
}

bool StatusElementList::setVisible(uint32_t id, bool visible) {
  StatusElement* e = at(id);
  if (!e || e->visible == visible || (!visible && e->shown == StatusShown::always)) return false;
  e->visible = visible;
  return true;
}

std::vector<StatusElement> StatusElementList::menuEntries() const {
  std::vector<StatusElement> entries;
  for (const StatusElement& e : elements_)
    if (!e.label.empty()) entries.push_back(e);
  return entries;
}

void StatusElementList::save(Profile& profile) const {
  std::vector<uint32_t> hidden;
  for (const StatusElement& e : elements_)
    if (!e.visible) hidden.push_back(e.id);
  profile.writeString("Ribbon", "StatusHidden", ToolbarLayout(hidden).toText());
}

bool StatusElementList::load(Profile& profile) {
  // The default "\x01" marks a missing value, so a stored empty list is not mistaken for one.
  std::string text = profile.getString("Ribbon", "StatusHidden", "\x01");
  ToolbarLayout list;
  if (text == "\x01" || !list.fromText(text)) return false;
  const std::vector<uint32_t>& hidden = list.buttons();
  for (StatusElement& e : elements_)
    e.visible = e.shown == StatusShown::always || std::find(hidden.begin(), hidden.end(), e.id) == hidden.end();
  return true;
}

}  // namespace fw
