// The elements of the ribbon status bar without windows: each named by a
// label in the bar's customise menu (its right-click menu), where the user
// shows or hides it; an element that is always shown stays. The hidden
// ones are kept in the profile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class Profile;

enum class StatusShown { always, byChoice };

struct StatusElement {
  uint32_t id = 0;
  std::string label;  // empty: not in the customise menu
  StatusShown shown = StatusShown::byChoice;
  bool visible = true;
};

class StatusElementList {
 public:
  // Shown at first; false for 0 or an id already there.
  bool add(uint32_t id, const std::string& label, StatusShown shown);
  const std::vector<StatusElement>& elements() const { return elements_; }
  const StatusElement* find(uint32_t id) const;
  // False for an element that is not there.
  bool visible(uint32_t id) const;
  // False (nothing changes) for an element that is not there, one always
  // shown asked to hide, or one already so.
  bool setVisible(uint32_t id, bool visible);
  // What the customise menu lists: the labelled elements in bar order.
  std::vector<StatusElement> menuEntries() const;
  // Section "Ribbon", value "StatusHidden" ("id,id,..."; empty for none).
  // Read back, the elements named there that may be hidden are hidden
  // and the others shown; ids of elements not there are left out; a
  // missing or broken value leaves every element as it is (false).
  void save(Profile& profile) const;
  bool load(Profile& profile);

 private:
  StatusElement* at(uint32_t id);
  std::vector<StatusElement> elements_;
};

}  // namespace fw
