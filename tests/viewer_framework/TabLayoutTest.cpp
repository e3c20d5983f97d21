// The document tabs without windows: notebook tabs overlap with slanted
// sides, the active one in front of its neighbours for drawing and for
// clicks; flat tabs stand apart; each document keeps its own colour.
#include <gtest/gtest.h>

#include <set>

#include "viewer/framework/TabLayout.h"

using namespace fw;

namespace {

TEST(TabLayoutTest, NotebookTabsOverlapWithSlantedSidesAndTheActiveInFront) {
  const int top = 3, bottom = 21;
  const int s = TabLayout::slant(top, bottom);
  std::vector<TabShape> t = TabLayout::arrange(TabLayout::notebookStyle, {40, 50, 60}, 1, true, 2, top, bottom);
  ASSERT_EQ(3u, t.size());
  // Title room, the slant, and the close button's room on the active tab.
  EXPECT_EQ(40 + s + 4 + TabLayout::padding, t[0].right - t[0].left);
  EXPECT_EQ(50 + s + 4 + TabLayout::padding + TabLayout::closeSize + 4, t[1].right - t[1].left);
  EXPECT_EQ(t[0].left + s + 4, t[0].textLeft);
  // Each slant starts under the tab before it.
  EXPECT_LT(t[1].left, t[0].right);
  EXPECT_LT(t[2].left, t[1].right);
  EXPECT_GT(t[2].left + s, t[1].right);
  // The left side is slanted: the top corner is outside, the foot inside;
  // the right side is upright.
  EXPECT_FALSE(TabLayout::inside(t[0], t[0].left + 1, top + 2));
  EXPECT_TRUE(TabLayout::inside(t[0], t[0].left + 2, bottom - 2));
  EXPECT_TRUE(TabLayout::inside(t[0], t[0].left + s + 3, top + 1));
  EXPECT_TRUE(TabLayout::inside(t[0], t[0].right - 1, bottom - 1));
  EXPECT_FALSE(TabLayout::inside(t[0], t[0].right, bottom - 1));
  // Drawn back to front: the row in order, the active tab last.
  EXPECT_EQ((std::vector<int>{0, 2, 1}), TabLayout::drawOrder(TabLayout::notebookStyle, 3, 1));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), TabLayout::drawOrder(TabLayout::notebookStyle, 3, -1));
  // Where two tabs overlap, the one in front takes the click: the active
  // tab over the next one's foot, the later tab over an earlier one's.
  int y = bottom - 2;
  EXPECT_TRUE(TabLayout::inside(t[2], t[1].right - 2, y));
  EXPECT_EQ(1, TabLayout::hit(TabLayout::notebookStyle, t, 1, t[1].right - 2, y));
  EXPECT_EQ(2, TabLayout::hit(TabLayout::notebookStyle, t, 0, t[1].right - 2, y));
  EXPECT_EQ(1, TabLayout::hit(TabLayout::notebookStyle, t, -1, t[0].right - 2, y));
  EXPECT_EQ(0, TabLayout::hit(TabLayout::notebookStyle, t, 0, t[0].right - 2, y));
  EXPECT_EQ(-1, TabLayout::hit(TabLayout::notebookStyle, t, 1, t[2].right + 3, y));
  EXPECT_EQ(-1, TabLayout::hit(TabLayout::notebookStyle, t, 1, t[0].left + 1, top));
}

TEST(TabLayoutTest, FlatTabsStandApart) {
  std::vector<TabShape> t = TabLayout::arrange(TabLayout::flatStyle, {40, 50}, 0, true, 2, 3, 24);
  ASSERT_EQ(2u, t.size());
  EXPECT_EQ(40 + 2 * TabLayout::padding + TabLayout::closeSize + 4, t[0].right - t[0].left);
  EXPECT_EQ(t[0].right + 1, t[1].left);
  EXPECT_TRUE(TabLayout::inside(t[0], t[0].left, 3));  // square corners
  EXPECT_EQ(1, TabLayout::hit(TabLayout::flatStyle, t, 0, t[1].left + 1, 10));
  EXPECT_EQ(-1, TabLayout::hit(TabLayout::flatStyle, t, 0, t[0].right, 10));  // the gap
  // No close room without the option.
  EXPECT_EQ(40 + 2 * TabLayout::padding, TabLayout::arrange(TabLayout::flatStyle, {40}, 0, false, 0, 0, 20)[0].right);
}

TEST(TabLayoutTest, EachDocumentKeepsItsOwnColour) {
  const std::vector<uint32_t>& palette = TabColorAssigner::palette();
  ASSERT_GE(palette.size(), 6u);
  EXPECT_EQ(palette.size(), std::set<uint32_t>(palette.begin(), palette.end()).size());
  TabColorAssigner colors;
  int a, b, c, d;
  std::vector<const void*> open{&a, &b, &c};
  EXPECT_EQ(0, colors.indexOf(&a, open));
  EXPECT_EQ(1, colors.indexOf(&b, open));
  EXPECT_EQ(2, colors.indexOf(&c, open));
  EXPECT_EQ(1, colors.indexOf(&b, open));  // kept
  // b closes: the colours of the others stay, a new document takes b's.
  open = {&a, &c, &d};
  EXPECT_EQ(2, colors.indexOf(&c, open));
  EXPECT_EQ(1, colors.indexOf(&d, open));
  EXPECT_EQ(0, colors.indexOf(&a, open));
  // With every colour taken the palette comes round again.
  std::vector<int> keys(palette.size() + 1);
  open.clear();
  for (int& k : keys) open.push_back(&k);
  std::vector<int> got;
  for (int& k : keys) got.push_back(colors.indexOf(&k, open));
  for (size_t i = 0; i < palette.size(); ++i) EXPECT_EQ((int)i, got[i]);
  EXPECT_EQ(0, got.back());
}

}  // namespace
