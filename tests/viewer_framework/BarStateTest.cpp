// Customisation state of toolbars, pane state, the frame's placement and
// the look table, kept in and read back from the profile.
#include <gtest/gtest.h>

#include "viewer/framework/BarState.h"
#include "viewer/framework/Looks.h"
#include "viewer/framework/Profile.h"

using namespace fw;

namespace {

TEST(ToolbarLayoutTest, EditResetAndKeep) {
  ToolbarLayout t({57601, 57607, 57612, 0, 57634, 57636, 0, 32783, 32782});
  t.remove(2);                 // E-mail
  t.move(0, 3);                // Open after the separator
  t.insert(99, 32811);         // at the end
  t.insert(0, 0);
  EXPECT_EQ((std::vector<uint32_t>{0, 57607, 0, 57634, 57601, 57636, 0, 32783, 32782, 32811}), t.buttons());
  EXPECT_FALSE(t.remove(10));
  EXPECT_FALSE(t.move(0, 10));
  EXPECT_FALSE(t.isDefault());
  Profile p{std::make_unique<MemoryProfileStore>()};
  t.save(p, 59392);
  EXPECT_EQ("0,57607,0,57634,57601,57636,0,32783,32782,32811", p.getString("Toolbar-59392", "Buttons"));
  ToolbarLayout back({57601, 57607});
  EXPECT_TRUE(back.load(p, 59392));
  EXPECT_EQ(t.buttons(), back.buttons());
  back.reset();
  EXPECT_EQ((std::vector<uint32_t>{57601, 57607}), back.buttons());
  // No value: the defaults stay; an empty value is a toolbar emptied on purpose.
  ToolbarLayout other({1, 2});
  EXPECT_FALSE(other.load(p, 59393));
  p.writeString("Toolbar-59393", "Buttons", "");
  EXPECT_TRUE(other.load(p, 59393));
  EXPECT_TRUE(other.buttons().empty());
}

TEST(ToolbarLayoutTest, BrokenTextsChangeNothing) {
  ToolbarLayout t({7, 8});
  for (const char* bad : {"1,,2", "1,2,", ",1", "a", "1;2", "70000", "-1", "1 2"}) {
    EXPECT_FALSE(t.fromText(bad)) << bad;
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), t.buttons()) << bad;
  }
  std::string many;
  for (int i = 0; i < 257; ++i) many += (i ? ",1" : "1");
  EXPECT_FALSE(t.fromText(many));
  EXPECT_TRUE(t.fromText("65535,0"));
  EXPECT_EQ((std::vector<uint32_t>{65535, 0}), t.buttons());
}

// A button dragged along its bar: dropped before the button at `before`.
TEST(ToolbarLayoutTest, MoveBeforeWhereADropPutsIt) {
  struct Case {
    size_t from, before;
    bool changed;
    std::vector<uint32_t> after;
  } cases[] = {
      {0, 2, true, {2, 1, 3, 4}},  {0, 4, true, {2, 3, 4, 1}}, {3, 0, true, {4, 1, 2, 3}},
      {2, 1, true, {1, 3, 2, 4}},  {1, 1, false, {1, 2, 3, 4}}, {1, 2, false, {1, 2, 3, 4}},
      {4, 0, false, {1, 2, 3, 4}}, {0, 5, false, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    ToolbarLayout t({1, 2, 3, 4});
    EXPECT_EQ(c.changed, t.moveBefore(c.from, c.before)) << c.from << " before " << c.before;
    EXPECT_EQ(c.after, t.buttons()) << c.from << " before " << c.before;
  }
}

// Where a drop lands among a bar's buttons: beside the nearest one, by
// which half of it the pointer is in; hidden buttons (empty boxes) are
// passed over; lines of a floating bar and a column's buttons.
TEST(ButtonDropTest, BesideTheNearestButton) {
  // One line: 20 wide buttons at 0, 20, 40 (the middle one hidden), 60.
  std::vector<ButtonBox> line{{0, 0, 20, 22}, {20, 0, 40, 22}, {}, {40, 0, 60, 22}};
  struct Case {
    int x, y;
    size_t index;
  } cases[] = {{2, 10, 0},  {12, 10, 1}, {21, 5, 1},  {35, 30, 2}, {41, 10, 3},
               {55, 10, 4}, {90, 10, 4}, {-30, 10, 0}, {50, -40, 4}};
  for (const Case& c : cases) EXPECT_EQ(c.index, buttonDropIndex(line, c.x, c.y, false)) << c.x << "," << c.y;
  // Two lines of a floating bar: the second line's buttons under the first.
  std::vector<ButtonBox> lines{{0, 0, 20, 22}, {20, 0, 40, 22}, {0, 22, 20, 44}, {20, 22, 40, 44}};
  EXPECT_EQ(3u, buttonDropIndex(lines, 25, 30, false));
  EXPECT_EQ(2u, buttonDropIndex(lines, 39, 10, false));
  EXPECT_EQ(4u, buttonDropIndex(lines, 60, 40, false));
  // A column: by the upper or lower half.
  std::vector<ButtonBox> column{{0, 0, 22, 22}, {0, 22, 22, 44}};
  EXPECT_EQ(1u, buttonDropIndex(column, 15, 20, true));
  EXPECT_EQ(1u, buttonDropIndex(column, 15, 25, true));
  EXPECT_EQ(2u, buttonDropIndex(column, 15, 40, true));
  EXPECT_EQ(0u, buttonDropIndex({}, 5, 5, false));
  EXPECT_EQ(0u, buttonDropIndex({{}, {}}, 5, 5, false));
}

TEST(PaneStateTest, SideSizeAndVisibilityWithChecks) {
  Profile p{std::make_unique<MemoryProfileStore>()};
  PaneState defaults;
  PaneState s = PaneState::load(p, 32825, defaults);
  EXPECT_EQ(PaneSide::left, s.side);
  EXPECT_EQ(160, s.size);
  EXPECT_TRUE(s.visible);
  s.side = PaneSide::right;
  s.size = 230;
  s.visible = false;
  s.save(p, 32825);
  PaneState back = PaneState::load(p, 32825, defaults);
  EXPECT_EQ(PaneSide::right, back.side);
  EXPECT_EQ(230, back.size);
  EXPECT_FALSE(back.visible);
  p.writeInt("Pane-32825", "Side", 7);
  p.writeInt("Pane-32825", "Size", 5);
  p.writeInt("Pane-32825", "Visible", 3);
  back = PaneState::load(p, 32825, defaults);
  EXPECT_EQ(PaneSide::left, back.side);
  EXPECT_EQ(160, back.size);
  EXPECT_TRUE(back.visible);
}

TEST(FramePlacementTest, KeptWithNegativeCoordinatesAndChecked) {
  Profile p{std::make_unique<MemoryProfileStore>()};
  FramePlacement got;
  EXPECT_FALSE(FramePlacement::load(p, &got));  // first run: the system places it
  FramePlacement kept;
  kept.rect = {-1700, -20, -400, 980};
  kept.maximized = true;
  kept.save(p);
  EXPECT_EQ("-1700,-20,-400,980", p.getString("Workspace", "MainWindowRect"));
  ASSERT_TRUE(FramePlacement::load(p, &got));
  EXPECT_EQ(kept.rect, got.rect);
  EXPECT_TRUE(got.maximized);
  for (const char* broken : {"", "1,2,3", "1,2,300,400,5", "a,0,300,300", "0,0,99,300", "0,0,300,99", "300,0,0,300",
                             "0,0,300,300,", "--1,0,300,300", "0,0,99999999,300"}) {
    p.writeString("Workspace", "MainWindowRect", broken);
    EXPECT_FALSE(FramePlacement::load(p, &got)) << broken;
  }
}

TEST(FramePlacementTest, OffScreenRectanglesComeBack) {
  using Box = FramePlacement::Box;
  const std::vector<Box> one{{0, 0, 1280, 1024}};
  const std::vector<Box> two{{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
  struct Case {
    Box in;
    const std::vector<Box>* areas;
    Box out;
  } cases[] = {
      {{100, 100, 900, 700}, &one, {100, 100, 900, 700}},          // on screen: kept
      {{3300, 200, 4100, 800}, &one, {480, 200, 1280, 800}},       // the second monitor is gone
      {{-900, -700, -100, -100}, &one, {0, 0, 800, 600}},          // above and left of everything
      {{1000, 900, 1800, 1500}, &one, {480, 424, 1280, 1024}},     // partly off: moved in
      {{-10, -10, 2000, 1500}, &one, {0, 0, 1280, 1024}},          // larger than the screen: shrunk
      {{2000, 100, 2800, 700}, &two, {2000, 100, 2800, 700}},      // on the second monitor
      {{1200, 100, 2000, 700}, &two, {1280, 100, 2080, 700}},      // mostly on the second
      {{3300, 1200, 4100, 1800}, &two, {2400, 480, 3200, 1080}},   // nearest: the second
      {{100, 100, 900, 700}, nullptr, {100, 100, 900, 700}},       // no monitor known: as it is
  };
  const std::vector<Box> none;
  for (const Case& c : cases) {
    Box got = FramePlacement::onScreen(c.in, c.areas ? *c.areas : none);
    EXPECT_EQ(c.out, got) << c.in.left << "," << c.in.top << " -> " << got.left << "," << got.top << "," << got.right
                          << "," << got.bottom;
  }
}

// A second frame on the first one's place steps down and right until its
// corner is free, and starts again at the work area's corner at its edge.
TEST(FramePlacementTest, CascadedFromOtherFrames) {
  using Box = FramePlacement::Box;
  const Box area{0, 0, 1280, 1000};
  const Box r{100, 100, 900, 700};
  struct Case {
    Box in;
    std::vector<Box> others;
    Box out;
  } cases[] = {
      {r, {}, r},                                                             // alone: kept
      {r, {{500, 300, 900, 600}}, r},                                         // another frame elsewhere
      {r, {r}, {126, 126, 926, 726}},                                         // on the first: one step
      {r, {{110, 90, 800, 600}}, {126, 126, 926, 726}},                       // nearly on it
      {r, {r, {126, 126, 926, 726}}, {152, 152, 952, 752}},                   // two before it
      {{400, 290, 1200, 990}, {{400, 290, 1200, 990}}, {0, 0, 800, 700}},     // at the edge: the corner
      {{0, 0, 1280, 1000}, {{0, 0, 1280, 1000}, {26, 26, 1306, 1026}}, {26, 0, 1306, 1000}},  // full size
  };
  for (const Case& c : cases) {
    Box got = FramePlacement::cascaded(c.in, c.others, area, 26);
    EXPECT_EQ(c.out, got) << c.in.left << "," << c.in.top << " -> " << got.left << "," << got.top << "," << got.right
                          << "," << got.bottom;
  }
  EXPECT_EQ(r, FramePlacement::cascaded(r, {r}, area, 0));
}

TEST(LooksTest, ViewBackgroundsSheetStyleAndDocking) {
  struct Case {
    int id;
    uint32_t view;
    bool list, smart;
    int style;
  } cases[] = {
      {210, appWorkspace, false, false, 0},
      {211, appWorkspace, false, false, 0},
      {212, appWorkspace, false, false, 0},
      {213, 0xB7855F, false, true, 0},  // RGB(95, 133, 183)
      {214, appWorkspace, false, true, 0},
      {215, 0xB7855F, true, true, 1},
      {216, 0x3A3A3A, true, true, 2},
      {217, 0xAAA19D, true, true, 3},
      {218, 0xA58C83, true, true, 4},
  };
  for (const Case& c : cases) {
    LookColors l = lookColors(c.id);
    EXPECT_EQ(c.id, l.id);
    EXPECT_EQ(c.view, l.viewBackground) << c.id;
    EXPECT_EQ(c.list, l.sheetListStyle) << c.id;
    EXPECT_EQ(c.smart, l.smartDocking) << c.id;
    EXPECT_EQ(c.style, l.office2007Style) << c.id;
  }
  // Another identifier keeps the Office 2007 style in use.
  EXPECT_EQ(3, lookColors(300, 3).office2007Style);
  EXPECT_EQ(2, lookColors(300, 9).office2007Style);
  EXPECT_TRUE(lookColors(300, 1).sheetListStyle);
}

}  // namespace
