// Personalised menus without windows: a menu first shows its short form,
// the commands always shown, the entries the framework makes itself
// (recent files, document windows, system commands) and the commands the
// user chose from a menu lately; an expand entry at its end (or a pause on
// it) shows the whole menu. What was chosen lately is kept in the profile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class Profile;

class MenuUsage {
 public:
  // How many distinct commands count as chosen lately: choosing one more
  // drops the one chosen longest ago.
  static constexpr size_t recentLimit = 20;

  // The commands every short menu shows. Menus are personalised while
  // this list is not empty and full menus are not asked for.
  void setAlwaysShown(std::vector<uint32_t> ids) { always_ = std::move(ids); }
  const std::vector<uint32_t>& alwaysShown() const { return always_; }
  bool personalised() const { return !always_.empty() && !fullMenus_; }
  // The user's choices: whole menus at once; a pause on the expand entry
  // expands the menu (else only choosing it does).
  bool fullMenus() const { return fullMenus_; }
  void setFullMenus(bool on) { fullMenus_ = on; }
  bool expandAfterPause() const { return expandAfterPause_; }
  void setExpandAfterPause(bool on) { expandAfterPause_ = on; }

  // A command chosen from a menu: it becomes the most recent. Entries the
  // framework makes are not kept.
  void recordUse(uint32_t id);
  // Most recent first.
  const std::vector<uint32_t>& recent() const { return recent_; }
  void resetUsage() { recent_.clear(); }
  // Whether a short menu shows the command.
  bool shows(uint32_t id) const;
  // Recent files, document windows and system commands: menus fill them
  // in themselves; they always show.
  static bool isGenerated(uint32_t id);

  // "id,id,..." most recent first.
  std::string recentText() const;
  // False (and no change) unless text is such a list; ids the framework
  // makes, 0, repeats and those past the limit are left out.
  bool setRecentText(const std::string& text);
  // Section "PersonalMenus": "Recent", "FullMenus", "ExpandAfterPause".
  // A missing or broken value leaves what is there.
  void save(Profile& profile) const;
  void load(Profile& profile);

 private:
  std::vector<uint32_t> always_;
  std::vector<uint32_t> recent_;
  bool fullMenus_ = false;
  bool expandAfterPause_ = true;
};

// One item of a menu as its short form sees it.
struct MenuItemInfo {
  enum class Kind { command, separator, submenu };
  Kind kind = Kind::command;
  uint32_t id = 0;
  std::vector<MenuItemInfo> children;  // a submenu's items
};

// Which items of a menu its short form shows: commands the usage shows;
// a submenu while something in it shows (an empty one always); a
// separator only between shown items, never two in a row. *hidden tells
// whether an item of this menu (not of its submenus) was left out.
std::vector<bool> shortMenuItems(const std::vector<MenuItemInfo>& items, const MenuUsage& usage, bool* hidden);

}  // namespace fw
