// The docking layout of panes without windows: bands on the four sides
// and their splitters, groups sharing a band, tab groups, auto-hide strips,
// floating and docking back, the smart-docking markers and the plain
// outline's targets, and the kept text read back against bad values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/framework/PaneDock.h"

namespace fw {
void PrintTo(const DockBox& b, std::ostream* os) {
  *os << "{" << b.left << "," << b.top << "," << b.right << "," << b.bottom << "}";
}
}  // namespace fw

using namespace fw;

namespace {

constexpr uint32_t kBookmarks = 32825, kPages = 32827, kThird = 32900;
const DockBox kClient{0, 0, 800, 600};
int tab(uint32_t) { return 70; }

DockTarget to(DockTarget::Kind k, DockEdge e = DockEdge::left, int g = 0) {
  DockTarget t;
  t.kind = k;
  t.edge = e;
  t.group = g;
  return t;
}

// A pointer position and the target it should give.
struct TargetCase {
  int x, y;
  DockTarget::Kind kind;
  DockEdge edge;
  int group;
};

// The viewer's first layout: Bookmarks and Pages as one group on the left.
PaneDockLayout viewerLayout(int* group) {
  PaneDockLayout l;
  *group = l.addGroup({kBookmarks, kPages}, DockEdge::left, 160);
  return l;
}

TEST(PaneDockTest, OneGroupOnTheLeftWithItsSplitter) {
  int g;
  PaneDockLayout l = viewerLayout(&g);
  PaneDockLayout::Arrangement a = l.arrange(kClient, tab);
  ASSERT_EQ(1u, a.docked.size());
  EXPECT_EQ((DockBox{0, 0, 160, 600}), a.docked[0].rect);
  EXPECT_EQ((DockBox{156, 0, 160, 600}), a.docked[0].bandSplitter);
  EXPECT_TRUE(a.docked[0].lengthSplitter.empty());
  EXPECT_EQ((DockBox{160, 0, 800, 600}), a.view);
  EXPECT_EQ(kBookmarks, l.shownPane(g));
  // Hiding both panes gives the view everything; the group stays.
  l.setPaneVisible(kBookmarks, false);
  EXPECT_EQ(kPages, l.shownPane(g));
  l.setPaneVisible(kPages, false);
  EXPECT_EQ(kClient, l.arrange(kClient, tab).view);
  l.setPaneVisible(kPages, true);
  EXPECT_EQ(160, l.arrange(kClient, tab).view.left);
}

TEST(PaneDockTest, BandsOnEverySideRowsAndShares) {
  int g;
  PaneDockLayout l = viewerLayout(&g);
  int third = l.addGroup({kThird}, DockEdge::left, 100);
  // A second band on the left sits next to the view.
  PaneDockLayout::Arrangement a = l.arrange(kClient, tab);
  EXPECT_EQ((DockBox{160, 0, 260, 600}), a.find(third)->rect);
  EXPECT_EQ(260, a.view.left);
  // At the frame's edge it goes outside the first.
  l.move(third, to(DockTarget::frameEdge, DockEdge::left));
  a = l.arrange(kClient, tab);
  EXPECT_EQ((DockBox{0, 0, 100, 600}), a.find(third)->rect);
  EXPECT_EQ((DockBox{100, 0, 260, 600}), a.find(g)->rect);
  // On the right, then the bottom: the bottom band lies between the sides.
  l.move(third, to(DockTarget::frameEdge, DockEdge::right));
  a = l.arrange(kClient, tab);
  EXPECT_EQ((DockBox{700, 0, 800, 600}), a.find(third)->rect);
  EXPECT_EQ((DockBox{700, 0, 704, 600}), a.find(third)->bandSplitter);
  l.move(third, to(DockTarget::frameEdge, DockEdge::bottom));
  a = l.arrange(kClient, tab);
  EXPECT_EQ((DockBox{160, 500, 800, 600}), a.find(third)->rect);
  EXPECT_EQ((DockBox{160, 500, 800, 504}), a.find(third)->bandSplitter);
  EXPECT_EQ((DockBox{160, 0, 800, 500}), a.view);
  // Below the left group, in its band: the two share the height.
  l.move(third, to(DockTarget::groupSide, DockEdge::bottom, g));
  a = l.arrange(kClient, tab);
  EXPECT_EQ((DockBox{0, 0, 160, 300}), a.find(g)->rect);
  EXPECT_EQ((DockBox{0, 296, 160, 300}), a.find(g)->lengthSplitter);
  EXPECT_EQ((DockBox{0, 300, 160, 600}), a.find(third)->rect);
  EXPECT_TRUE(a.find(third)->lengthSplitter.empty());
  // Its splitter dragged 60 down; the band 40 wider for both.
  l.resizeAlong(g, 60, 600);
  l.setBandThickness(DockEdge::left, l.group(g)->band, 200);
  a = l.arrange(kClient, tab);
  EXPECT_EQ((DockBox{0, 0, 200, 360}), a.find(g)->rect);
  EXPECT_EQ((DockBox{0, 360, 200, 600}), a.find(third)->rect);
  // A splitter cannot squeeze a neighbour away.
  l.resizeAlong(g, 5000, 600);
  EXPECT_EQ(560, l.arrange(kClient, tab).find(g)->rect.bottom);
  // Left of the group: a band of its own at the frame's edge.
  l.move(third, to(DockTarget::groupSide, DockEdge::left, g));
  a = l.arrange(kClient, tab);
  EXPECT_EQ(0, a.find(third)->rect.left);
  EXPECT_EQ(a.find(third)->rect.right, a.find(g)->rect.left);
  // A band never takes the view's last pixels.
  l.setBandThickness(DockEdge::left, l.group(g)->band, 2000);
  a = l.arrange({0, 0, 400, 300}, tab);
  EXPECT_EQ(PaneDockLayout::minView, a.view.width());
}

TEST(PaneDockTest, TabGroupsFloatingAndDockingBack) {
  int g;
  PaneDockLayout l = viewerLayout(&g);
  // Pages dragged out by its tab floats alone.
  int pages = l.detach(kPages, {300, 200, 500, 500});
  ASSERT_NE(g, pages);
  EXPECT_EQ(GroupMode::floating, l.group(pages)->mode);
  EXPECT_EQ((std::vector<uint32_t>{kBookmarks}), l.group(g)->panes);
  EXPECT_EQ(nullptr, l.arrange(kClient, tab).find(pages));
  // Back into Bookmarks' group as its front tab.
  EXPECT_EQ(g, l.move(pages, to(DockTarget::groupTabs, DockEdge::left, g)));
  EXPECT_EQ(nullptr, l.group(pages));
  EXPECT_EQ((std::vector<uint32_t>{kBookmarks, kPages}), l.group(g)->panes);
  EXPECT_EQ(kPages, l.shownPane(g));
  // The whole group floats, then docks back on the side it came from.
  l.move(g, to(DockTarget::frameEdge, DockEdge::right));
  l.setBandThickness(DockEdge::right, 0, 220);
  DockTarget f = to(DockTarget::floatAt);
  f.rect = {10, 10, 250, 400};
  l.move(g, f);
  EXPECT_EQ(GroupMode::floating, l.group(g)->mode);
  EXPECT_EQ(kClient, l.arrange(kClient, tab).view);
  l.dockBack(g);
  PaneDockLayout::Arrangement a = l.arrange(kClient, tab);
  EXPECT_EQ((DockBox{580, 0, 800, 600}), a.find(g)->rect);
  // A group is not its own target; an empty float rectangle moves nothing.
  EXPECT_EQ(0, l.move(g, to(DockTarget::groupTabs, DockEdge::left, g)));
  EXPECT_EQ(0, l.move(g, to(DockTarget::floatAt)));
}

TEST(PaneDockTest, AutoHideStripsAndSliding) {
  int g;
  PaneDockLayout l = viewerLayout(&g);
  l.setAutoHide(g, true);
  PaneDockLayout::Arrangement a = l.arrange(kClient, tab);
  EXPECT_TRUE(a.docked.empty());
  ASSERT_EQ(1u, a.strips.size());
  const PaneDockLayout::Strip& s = a.strips[0];
  EXPECT_EQ(DockEdge::left, s.edge);
  EXPECT_EQ((DockBox{0, 0, PaneDockLayout::stripThickness, 600}), s.rect);
  ASSERT_EQ(2u, s.tabs.size());  // one tab a pane
  EXPECT_EQ(kBookmarks, s.tabs[0].pane);
  EXPECT_EQ((DockBox{1, 2, 23, 72}), s.tabs[0].rect);
  EXPECT_EQ(74, s.tabs[1].rect.top);
  EXPECT_EQ(PaneDockLayout::stripThickness, a.view.left);
  // It slides out over the view at its width, from the strip's edge.
  EXPECT_EQ((DockBox{24, 0, 184, 600}), l.slideRect(g, a));
  // A hidden pane loses its tab; a group without a shown pane its strip.
  l.setPaneVisible(kPages, false);
  EXPECT_EQ(1u, l.arrange(kClient, tab).strips[0].tabs.size());
  l.setPaneVisible(kBookmarks, false);
  EXPECT_TRUE(l.arrange(kClient, tab).strips.empty());
  l.setPaneVisible(kBookmarks, true);
  l.setPaneVisible(kPages, true);
  // The pin again: docked at the same side.
  l.setAutoHide(g, false);
  a = l.arrange(kClient, tab);
  EXPECT_TRUE(a.strips.empty());
  EXPECT_EQ((DockBox{0, 0, 160, 600}), a.find(g)->rect);
}

TEST(PaneDockTest, MarkersAndWhereTheyDock) {
  int g;
  PaneDockLayout l = viewerLayout(&g);
  int third = l.addGroup({kThird}, DockEdge::right, 150);
  PaneDockLayout::Arrangement a = l.arrange(kClient, tab);
  // Dragging the right group over the left one: four edge markers and a
  // diamond of five over the left group.
  std::vector<DockMarker> m = l.markers(a, 80, 300, third);
  ASSERT_EQ(9u, m.size());
  const TargetCase cases[] = {
      {8 + 16, 300, DockTarget::frameEdge, DockEdge::left, 0},
      {800 - 8 - 16, 300, DockTarget::frameEdge, DockEdge::right, 0},
      {400, 8 + 5, DockTarget::frameEdge, DockEdge::top, 0},
      {400, 600 - 8 - 5, DockTarget::frameEdge, DockEdge::bottom, 0},
      {80, 300, DockTarget::groupTabs, DockEdge::left, g},
      {80, 300 + 16 + 2 + 16, DockTarget::groupSide, DockEdge::bottom, g},
      {80, 300 - 16 - 2 - 16, DockTarget::groupSide, DockEdge::top, g},
      {80 + 16 + 2 + 1, 300, DockTarget::groupSide, DockEdge::right, g},
  };
  for (const TargetCase& c : cases) {
    const DockMarker* hit = PaneDockLayout::hitMarker(m, c.x, c.y);
    ASSERT_NE(nullptr, hit) << c.x << "," << c.y;
    EXPECT_EQ(to(c.kind, c.edge, c.group), hit->target) << c.x << "," << c.y;
  }
  EXPECT_EQ(nullptr, PaneDockLayout::hitMarker(m, 400, 300));
  // Over the view the diamond docks next to the view and has no middle.
  m = l.markers(a, 400, 300, third);
  const DockMarker* hit = PaneDockLayout::hitMarker(m, 400 - 16 - 2 - 5, 300);
  ASSERT_NE(nullptr, hit);
  EXPECT_EQ(to(DockTarget::viewEdge, DockEdge::left), hit->target);
  EXPECT_EQ(nullptr, PaneDockLayout::hitMarker(m, 400, 300));
  // Over the dragged group itself: the edge markers only.
  EXPECT_EQ(4u, l.markers(a, 700, 300, third).size());
  // A frame too small for markers shows none.
  EXPECT_TRUE(l.markers(l.arrange({0, 0, 90, 90}, tab), 45, 45, third).empty());
  // Where it would land.
  EXPECT_EQ((DockBox{0, 0, 150, 600}), l.previewRect(third, to(DockTarget::frameEdge, DockEdge::left), kClient, tab));
  EXPECT_EQ((DockBox{0, 300, 160, 600}), l.previewRect(third, to(DockTarget::groupSide, DockEdge::bottom, g), kClient, tab));
  EXPECT_EQ((DockBox{0, 0, 160, 600}), l.previewRect(third, to(DockTarget::groupTabs, DockEdge::left, g), kClient, tab));
  EXPECT_EQ((DockBox{160, 450, 800, 600}), l.previewRect(third, to(DockTarget::viewEdge, DockEdge::bottom), kClient, tab));
  // The preview changes nothing.
  EXPECT_EQ(GroupMode::docked, l.group(third)->mode);
  EXPECT_EQ(DockEdge::right, l.group(third)->edge);
}

TEST(PaneDockTest, PlainOutlineTargets) {
  int g;
  PaneDockLayout l = viewerLayout(&g);
  int third = l.addGroup({kThird}, DockEdge::right, 150);
  PaneDockLayout::Arrangement a = l.arrange(kClient, tab);
  DockBox f{300, 300, 450, 500};
  const TargetCase cases[] = {
      {5, 300, DockTarget::groupSide, DockEdge::left, g},       {795, 300, DockTarget::frameEdge, DockEdge::right, 0},
      {400, 3, DockTarget::frameEdge, DockEdge::top, 0},        {400, 590, DockTarget::frameEdge, DockEdge::bottom, 0},
      {80, 10, DockTarget::groupTabs, DockEdge::left, g},       {80, 560, DockTarget::groupSide, DockEdge::bottom, g},
      {150, 300, DockTarget::groupSide, DockEdge::right, g},    {400, 300, DockTarget::floatAt, DockEdge::left, 0},
      {700, 300, DockTarget::floatAt, DockEdge::left, 0},       {-50, 300, DockTarget::floatAt, DockEdge::left, 0},
  };
  for (const TargetCase& c : cases) {
    DockTarget want = to(c.kind, c.edge, c.group);
    want.rect = f;
    EXPECT_EQ(want, l.outlineTarget(a, c.x, c.y, third, 18, f)) << c.x << "," << c.y;
  }
}

TEST(PaneDockTest, KeptTextRoundTripAndOnScreen) {
  int g;
  PaneDockLayout l = viewerLayout(&g);
  int third = l.addGroup({kThird}, DockEdge::bottom, 120);
  l.detach(kPages, {100, 100, 300, 400});
  l.setAutoHide(third, true);
  l.setPaneVisible(kBookmarks, false);
  std::string text = l.toText();
  PaneDockLayout back;
  ASSERT_TRUE(back.fromText(text, {kBookmarks, kPages, kThird}, {{0, 0, 1024, 768}}));
  EXPECT_EQ(text, back.toText());
  EXPECT_FALSE(back.paneVisible(kBookmarks));
  EXPECT_EQ(GroupMode::autoHide, back.group(back.groupOf(kThird))->mode);
  // A floating group saved on a monitor that is gone comes onto this one.
  PaneDockLayout moved;
  ASSERT_TRUE(moved.fromText(text, {kBookmarks, kPages, kThird}, {{2000, 0, 3000, 800}}));
  EXPECT_EQ((DockBox{2000, 100, 2200, 400}), moved.group(moved.groupOf(kPages))->floatRect);
  // One larger than every screen (as large as the reader takes) fills the
  // work area it overlaps most, and no more.
  PaneDockLayout huge;
  ASSERT_TRUE(huge.fromText("PaneLayout 1\ngroup 1 1 0 0 0 2000 100000 -100000 -100000 100000 100000 32825 32825\n",
                            {kBookmarks}, {{0, 0, 1280, 994}, {1280, 0, 2560, 1024}}));
  EXPECT_EQ((DockBox{1280, 0, 2560, 1024}), huge.group(huge.groupOf(kBookmarks))->floatRect);
  // A pane the text does not know joins the first group.
  PaneDockLayout more;
  ASSERT_TRUE(more.fromText(text, {kBookmarks, kPages, kThird, 40000}, {{0, 0, 1024, 768}}));
  EXPECT_EQ(more.groups().front().id, more.groupOf(40000));
}

TEST(PaneDockTest, KeptTextAgainstBadValues) {
  const std::vector<uint32_t> known{kBookmarks, kPages};
  const std::string good = "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,32827\n";
  {
    PaneDockLayout l;
    ASSERT_TRUE(l.fromText(good, known, {{0, 0, 800, 600}}));
  }
  const char* bad[] = {
      "",
      "PaneLayout 2\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,32827\n",
      "PaneLayout 1\n",                                                            // no group
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,32826\n",         // unknown pane
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,32825\n",         // twice
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825\ngroup 1 0 0 0 0 160 100 0 0 0 0 32827 32827\n",
      "PaneLayout 1\ngroup 1 3 0 0 0 160 100 0 0 0 0 32825 32825,32827\n",         // no such mode
      "PaneLayout 1\ngroup 1 0 4 0 0 160 100 0 0 0 0 32825 32825,32827\n",         // no such edge
      "PaneLayout 1\ngroup 1 0 0 64 0 160 100 0 0 0 0 32825 32825,32827\n",        // band out of range
      "PaneLayout 1\ngroup 1 0 0 0 0 5 100 0 0 0 0 32825 32825,32827\n",           // too thin
      "PaneLayout 1\ngroup 1 0 0 0 0 99999999 100 0 0 0 0 32825 32825,32827\n",    // too thick
      "PaneLayout 1\ngroup 1 0 0 0 0 160 0 0 0 0 0 32825 32825,32827\n",           // no share
      "PaneLayout 1\ngroup 1 1 0 0 0 160 100 0 0 10 10 32825 32825,32827\n",       // a float too small
      "PaneLayout 1\ngroup 1 1 0 0 0 160 100 0 0 9999999999 10 32825 32825,32827\n",
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32827 32825\n",               // active not in it
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,\n",              // trailing comma
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,32827 \n",        // trailing blank
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825\n",                     // a word short
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,32827\nhidden 7\n",
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,32827\nlast 1 9 160\n",
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,32827\nsomething\n",
      "PaneLayout 1\ngroup 1 0 0 0 0 16x 100 0 0 0 0 32825 32825,32827\n",
      "PaneLayout 1\ngroup 1 0 0 0 0 160 100 0 0 0 0 32825 32825,,32827\n",
  };
  for (const char* text : bad) {
    PaneDockLayout l;
    int g = l.addGroup(known, DockEdge::right, 200);
    EXPECT_FALSE(l.fromText(text, known, {{0, 0, 800, 600}})) << text;
    // Nothing changed: the frame's own layout stays.
    ASSERT_EQ(1u, l.groups().size()) << text;
    EXPECT_EQ(g, l.groups()[0].id);
    EXPECT_EQ(DockEdge::right, l.groups()[0].edge);
  }
  // Too many groups.
  std::string many = "PaneLayout 1\n";
  for (int i = 1; i <= PaneDockLayout::maxGroups + 1; ++i)
    many += "group " + std::to_string(i) + " 0 0 0 0 160 100 0 0 0 0 " + std::to_string(i) + " " + std::to_string(i) + "\n";
  std::vector<uint32_t> ids;
  for (uint32_t i = 1; i <= PaneDockLayout::maxGroups + 1; ++i) ids.push_back(i);
  PaneDockLayout l;
  EXPECT_FALSE(l.fromText(many, ids, {}));
  // Gaps in bands and orders are closed up; a wide band keeps the view.
  ASSERT_TRUE(l.fromText("PaneLayout 1\ngroup 4 0 1 9 7 2000 100 0 0 0 0 32825 32825\n"
                         "group 9 0 1 9 3 2000 100 0 0 0 0 32827 32827\n",
                         known, {}));
  EXPECT_EQ(0, l.group(9)->band);
  EXPECT_EQ(0, l.group(9)->order);
  EXPECT_EQ(1, l.group(4)->order);
  PaneDockLayout::Arrangement a = l.arrange(kClient, tab);
  EXPECT_EQ(PaneDockLayout::minView, a.view.width());
}

}  // namespace
