// Personalised menus: which commands a short menu shows, the short form
// of menus with separators and submenus, and the usage kept in the
// profile.
#include <gtest/gtest.h>

#include "viewer/framework/PersonalMenus.h"
#include "viewer/framework/Profile.h"

using namespace fw;

namespace {

using Kind = MenuItemInfo::Kind;

MenuItemInfo item(uint32_t id) { return {Kind::command, id, {}}; }
MenuItemInfo sep() { return {Kind::separator, 0, {}}; }
MenuItemInfo sub(std::vector<MenuItemInfo> children) { return {Kind::submenu, 0, std::move(children)}; }

// The seven commands the viewer keeps in every short menu.
MenuUsage viewerUsage() {
  MenuUsage u;
  u.setAlwaysShown({57601, 57607, 57665, 57664, 59393, 59392, 59394});
  return u;
}

// The shown items' ids, separators as 0 ("|" would hide which one).
std::vector<uint32_t> shownIds(const std::vector<MenuItemInfo>& items, const MenuUsage& u, bool* hidden) {
  std::vector<bool> shown = shortMenuItems(items, u, hidden);
  std::vector<uint32_t> out;
  for (size_t i = 0; i < items.size(); ++i)
    if (shown[i]) out.push_back(items[i].kind == Kind::separator ? 0 : items[i].id ? items[i].id : 1);
  return out;
}

// The document window's File menu: Open, Close, Save As | Print, Quick
// Print, Print Setup, E-mail | Properties | recent files | Exit.
std::vector<MenuItemInfo> fileMenu() {
  return {item(57601), item(57602), item(57604), sep(),       item(57607), item(32776), item(57606),
          item(57612), sep(),       item(32775), sep(),       item(57616), sep(),       item(57665)};
}

TEST(PersonalMenusTest, ShortFileMenuGrowsWithWhatWasChosen) {
  MenuUsage u = viewerUsage();
  bool hidden = false;
  // Nothing chosen yet: the commands always shown and the recent-file
  // entries, one separator between groups that are left.
  EXPECT_EQ((std::vector<uint32_t>{57601, 0, 57607, 0, 57616, 0, 57665}), shownIds(fileMenu(), u, &hidden));
  EXPECT_TRUE(hidden);
  // Properties chosen (from the whole menu) comes into the short one with
  // its separators.
  u.recordUse(32775);
  EXPECT_EQ((std::vector<uint32_t>{57601, 0, 57607, 0, 32775, 0, 57616, 0, 57665}), shownIds(fileMenu(), u, &hidden));
  EXPECT_TRUE(hidden);
  // Everything chosen: the whole menu, nothing hidden (no expand entry).
  for (uint32_t id : {57602, 57604, 32776, 57606, 57612}) u.recordUse(id);
  EXPECT_EQ(fileMenu().size(), shownIds(fileMenu(), u, &hidden).size());
  EXPECT_FALSE(hidden);
  // Full menus asked for, or no commands always shown (not personalised):
  // everything shows.
  MenuUsage full = viewerUsage();
  full.setFullMenus(true);
  EXPECT_EQ(fileMenu().size(), shownIds(fileMenu(), full, &hidden).size());
  EXPECT_FALSE(hidden);
  EXPECT_EQ(fileMenu().size(), shownIds(fileMenu(), MenuUsage(), &hidden).size());
  EXPECT_FALSE(hidden);
}

TEST(PersonalMenusTest, SeparatorsOnlyBetweenShownItems) {
  MenuUsage u = viewerUsage();
  struct Case {
    const char* what;
    std::vector<MenuItemInfo> items;
    std::vector<uint32_t> want;
    bool hidden;
  } cases[] = {
      {"leading and trailing", {sep(), item(57601), sep()}, {57601}, false},
      {"two in a row", {item(57601), sep(), sep(), item(57607)}, {57601, 0, 57607}, false},
      {"a hidden group between", {item(57601), sep(), item(2), sep(), item(57607)}, {57601, 0, 57607}, true},
      {"hidden at the end", {item(57601), sep(), item(2), item(3)}, {57601}, true},
      {"hidden at the start", {item(2), sep(), item(57607)}, {57607}, true},
      {"nothing left", {item(2), sep(), item(3)}, {}, true},
      {"empty", {}, {}, false},
      // Entries the framework makes show: a label without a command, a
      // document window's entry, a system command.
      {"made by the framework", {item(0), sep(), item(0xFF00), item(0xF060)}, {1, 0, 0xFF00, 0xF060}, false},
  };
  for (const Case& c : cases) {
    bool hidden = !c.hidden;
    EXPECT_EQ(c.want, shownIds(c.items, u, &hidden)) << c.what;
    EXPECT_EQ(c.hidden, hidden) << c.what;
  }
}

TEST(PersonalMenusTest, SubmenusShowWhileSomethingInThemShows) {
  MenuUsage u = viewerUsage();
  // View: Go To (none always shown) | Toolbars (Standard and Zoom always
  // shown) | Status Bar; and an empty submenu (filled when it opens).
  std::vector<MenuItemInfo> view = {sub({item(32777), item(32778), sep(), item(32781)}), sep(),
                                    sub({item(59392), item(32843), item(59394), sep(), item(320)}), item(59393),
                                    sep(), sub({})};
  bool hidden = false;
  std::vector<bool> shown = shortMenuItems(view, u, &hidden);
  EXPECT_EQ((std::vector<bool>{false, false, true, true, true, true}), shown);
  EXPECT_TRUE(hidden);  // Go To
  // The Toolbars submenu's own short form.
  std::vector<bool> inner = shortMenuItems(view[2].children, u, &hidden);
  EXPECT_EQ((std::vector<bool>{true, false, true, false, false}), inner);
  EXPECT_TRUE(hidden);
  // One command of Go To chosen brings the submenu back; the menu itself
  // hides nothing then (what Go To hides is Go To's).
  u.recordUse(32781);
  shown = shortMenuItems(view, u, &hidden);
  EXPECT_EQ((std::vector<bool>{true, true, true, true, true, true}), shown);
  EXPECT_FALSE(hidden);
}

TEST(PersonalMenusTest, RecentCommandsInOrderWithALimit) {
  MenuUsage u = viewerUsage();
  u.recordUse(1);
  u.recordUse(2);
  u.recordUse(1);  // again: first, not twice
  u.recordUse(0xFF01);  // a document window's entry: not kept
  u.recordUse(57617);   // a recent file: not kept
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), u.recent());
  for (uint32_t id = 100; id < 100 + MenuUsage::recentLimit - 2; ++id) u.recordUse(id);
  EXPECT_EQ(MenuUsage::recentLimit, u.recent().size());
  EXPECT_TRUE(u.shows(1));
  EXPECT_TRUE(u.shows(2));
  // One more drops the one chosen longest ago (2), not 1.
  u.recordUse(7);
  EXPECT_EQ(MenuUsage::recentLimit, u.recent().size());
  EXPECT_FALSE(u.shows(2));
  EXPECT_TRUE(u.shows(1));
  EXPECT_TRUE(u.shows(57665));  // always shown
  u.resetUsage();
  EXPECT_FALSE(u.shows(1));
  EXPECT_TRUE(u.shows(57601));
}

TEST(PersonalMenusTest, UsageKeptInTheProfileAndBadValuesIgnored) {
  Profile p{std::make_unique<MemoryProfileStore>()};
  MenuUsage u = viewerUsage();
  u.recordUse(32775);
  u.recordUse(57602);
  u.setFullMenus(true);
  u.setExpandAfterPause(false);
  u.save(p);
  EXPECT_EQ("57602,32775", p.getString("PersonalMenus", "Recent"));
  MenuUsage back = viewerUsage();
  back.load(p);
  EXPECT_EQ(u.recent(), back.recent());
  EXPECT_TRUE(back.fullMenus());
  EXPECT_FALSE(back.expandAfterPause());

  // Broken lists change nothing; a list with ids the framework makes,
  // repeats and more than the limit keeps the rest, in order.
  for (const char* bad : {"1,,2", "1,2,", "a", "70000", "-5", "1 2"}) {
    MenuUsage t;
    t.recordUse(9);
    EXPECT_FALSE(t.setRecentText(bad)) << bad;
    EXPECT_EQ((std::vector<uint32_t>{9}), t.recent()) << bad;
  }
  MenuUsage t;
  std::string many = "0,57616,5,5,65280,61536,7";
  for (int i = 0; i < 30; ++i) many += "," + std::to_string(200 + i);
  EXPECT_TRUE(t.setRecentText(many));
  ASSERT_EQ(MenuUsage::recentLimit, t.recent().size());
  EXPECT_EQ(5u, t.recent()[0]);
  EXPECT_EQ(7u, t.recent()[1]);
  EXPECT_EQ(200u + MenuUsage::recentLimit - 3, t.recent().back());
  // Switches other than 0 and 1 are not read.
  p.writeInt("PersonalMenus", "FullMenus", 7);
  p.writeInt("PersonalMenus", "ExpandAfterPause", -1);
  p.writeString("PersonalMenus", "Recent", "oops");
  MenuUsage kept = viewerUsage();
  kept.recordUse(4);
  kept.load(p);
  EXPECT_FALSE(kept.fullMenus());
  EXPECT_TRUE(kept.expandAfterPause());
  EXPECT_EQ((std::vector<uint32_t>{4}), kept.recent());
}

}  // namespace
