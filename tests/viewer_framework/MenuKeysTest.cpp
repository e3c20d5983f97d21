// The menu bar's and the key tips' portable logic: mnemonics, the item
// layout along a horizontal or vertical bar, key-tip assignment and lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/framework/KeyTips.h"
#include "viewer/framework/MenuBarLayout.h"

using namespace fw;

TEST(MenuBarLogicTest, MnemonicsAndDrawnText) {
  struct Case {
    const char* text;
    char mnemonic;
    const char* drawn;
  } cases[] = {
      {"&File", 'f', "File"},           {"Save &As...", 'a', "Save As..."}, {"Fish && Chips", 0, "Fish & Chips"},
      {"&&Tom &Jerry", 'j', "&Tom Jerry"}, {"End&", 0, "End"},            {"", 0, ""},
      {"&1 report.pdf", '1', "1 report.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.mnemonic, menuMnemonic(c.text)) << c.text;
    EXPECT_EQ(c.drawn, menuTextWithoutPrefix(c.text)) << c.text;
  }
}

TEST(MenuBarLogicTest, KeysFindItemsByMnemonicThenFirstLetterAndCycle) {
  std::vector<std::string> bar{"&File", "&Edit", "&View", "&Window", "&Help"};
  EXPECT_EQ(2, findMenuMnemonic(bar, 'v'));
  EXPECT_EQ(2, findMenuMnemonic(bar, 'V'));
  EXPECT_EQ(-1, findMenuMnemonic(bar, 'x'));
  EXPECT_EQ(-1, findMenuMnemonic({}, 'f'));
  // Two items share a letter: each press goes on to the next one.
  std::vector<std::string> shared{"&Save", "&Send", "Print", "Pages &x"};
  EXPECT_EQ(0, findMenuMnemonic(shared, 's'));
  EXPECT_EQ(1, findMenuMnemonic(shared, 's', 0));
  EXPECT_EQ(0, findMenuMnemonic(shared, 's', 1));
  // Without a mnemonic the first letter counts, but only for such items.
  EXPECT_EQ(2, findMenuMnemonic(shared, 'p'));
  EXPECT_EQ(2, findMenuMnemonic(shared, 'p', 2));
  EXPECT_EQ(0, findMenuMnemonic(shared, 's', 99));  // a start out of range starts over
}

TEST(MenuBarLogicTest, HorizontalRowsWrapAndVerticalColumnsRunDown) {
  MenuBarMetrics m;
  m.itemLengths = {40, 40, 60};
  m.itemThickness = 20;
  m.lead = 8;
  m.length = 0;  // unlimited: one row
  MenuBarPlacement p = layoutMenuBar(m);
  ASSERT_EQ(3u, p.items.size());
  EXPECT_EQ(1, p.rows);
  EXPECT_EQ(20, p.thickness);
  EXPECT_EQ(148, p.extent);
  EXPECT_EQ(8, p.items[0].left);
  EXPECT_EQ(88, p.items[2].left);
  EXPECT_EQ(148, p.items[2].right);

  m.length = 100;  // the third item goes to a second row
  p = layoutMenuBar(m);
  EXPECT_EQ(2, p.rows);
  EXPECT_EQ(40, p.thickness);
  EXPECT_EQ(8, p.items[2].left);
  EXPECT_EQ(20, p.items[2].top);
  EXPECT_EQ(40, p.items[2].bottom);

  m.length = 140;
  m.trail = 50;  // the maximized child's buttons end the first row
  p = layoutMenuBar(m);
  EXPECT_EQ(0, p.items[1].top);  // 8 + 40 + 40 fits in 140 - 50
  EXPECT_EQ(20, p.items[2].top);

  m.orientation = BarOrientation::vertical;
  m.trail = 0;
  m.length = 0;
  p = layoutMenuBar(m);
  EXPECT_EQ(20, p.thickness);
  EXPECT_EQ(0, p.items[1].left);
  EXPECT_EQ(20, p.items[1].right);
  EXPECT_EQ(48, p.items[1].top);
  EXPECT_EQ(88, p.items[1].bottom);
  EXPECT_EQ(1, menuBarItemAt(p, 5, 50));
  EXPECT_EQ(-1, menuBarItemAt(p, 25, 50));
  EXPECT_EQ(-1, menuBarItemAt(p, 5, 2));  // the gripper

  // An item longer than the room stays alone in its row; bad values do no harm.
  m.orientation = BarOrientation::horizontal;
  m.itemLengths = {300, -5, 10};
  m.length = 100;
  m.itemThickness = 0;
  p = layoutMenuBar(m);
  EXPECT_EQ(8, p.items[0].left);
  EXPECT_EQ(308, p.items[0].right);
  EXPECT_EQ(p.items[1].left, p.items[1].right);
  EXPECT_EQ(2, p.rows);
  EXPECT_EQ(2, p.thickness);
}

TEST(KeyTipsTest, FixedTipsMarkedLettersThenOthers) {
  // The application button's own "f", a tab with a marked letter, elements
  // that all start with F.
  std::vector<std::string> tips =
      assignKeyTips({{"File", "f"}, {"&Home", ""}, {"Find", ""}, {"Fit", ""}, {"Format", ""}, {"Status &Bar", ""}});
  EXPECT_EQ((std::vector<std::string>{"F", "H", "I", "T", "O", "B"}), tips);
  // A fixed tip that an earlier one took is assigned like any other.
  tips = assignKeyTips({{"One", "A"}, {"Apple", "a"}});
  EXPECT_EQ("A", tips[0]);
  EXPECT_EQ("P", tips[1]);
  // No tip may start another: a two-letter fixed tip keeps its first
  // letter from others, and one that a single letter starts is not kept.
  EXPECT_EQ((std::vector<std::string>{"ZO", "E"}), assignKeyTips({{"Zoom", "zo"}, {"Zebra", ""}}));
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), assignKeyTips({{"All", "A"}, {"Ab", "AB"}}));
}

TEST(KeyTipsTest, ManyElementsGetUniqueTipsNoneStartingAnother) {
  std::vector<KeyTipRequest> requests;
  for (int i = 0; i < 60; ++i) requests.push_back({"Aa", ""});
  requests.push_back({"Zoom", "Z"});
  requests.push_back({"", ""});
  std::vector<std::string> tips = assignKeyTips(requests);
  ASSERT_EQ(requests.size(), tips.size());
  EXPECT_EQ("A", tips[0]);
  EXPECT_EQ("Z", tips[60]);
  for (size_t i = 0; i < tips.size(); ++i) {
    EXPECT_FALSE(tips[i].empty()) << i;
    for (size_t k = 0; k < tips.size(); ++k) {
      if (i == k) continue;
      EXPECT_NE(0u, tips[k].rfind(tips[i], 0)) << tips[i] << " starts " << tips[k];
    }
  }
}

TEST(KeyTipsTest, TypedLettersPickOneTipOrWait) {
  std::vector<std::string> tips{"F", "H", "YA", "YB", ""};
  EXPECT_EQ(KeyTipMatch::exact, matchKeyTip(tips, "h").kind);
  EXPECT_EQ(1, matchKeyTip(tips, "h").index);
  EXPECT_EQ(KeyTipMatch::partial, matchKeyTip(tips, "y").kind);
  EXPECT_EQ(3, matchKeyTip(tips, "Yb").index);
  EXPECT_EQ(KeyTipMatch::none, matchKeyTip(tips, "q").kind);
  EXPECT_EQ(KeyTipMatch::none, matchKeyTip(tips, "").kind);
  EXPECT_EQ(KeyTipMatch::none, matchKeyTip(tips, "FA").kind);
}
