// The ribbon status bar's elements: labelled ones listed for the customise
// menu, hidden and shown by the user unless always shown, and the hidden
// ones kept in the profile and checked when read back.
#include <gtest/gtest.h>

#include "viewer/framework/Profile.h"
#include "viewer/framework/StatusElements.h"

using namespace fw;

namespace {

// The viewer's two elements and one without a label.
StatusElementList viewerElements() {
  StatusElementList list;
  EXPECT_TRUE(list.add(124, "Page Size", StatusShown::always));
  EXPECT_TRUE(list.add(123, "Zoom Slider", StatusShown::byChoice));
  EXPECT_TRUE(list.add(130, "", StatusShown::byChoice));
  return list;
}

TEST(StatusElementsTest, HiddenAndShownByChoiceOnly) {
  StatusElementList list = viewerElements();
  EXPECT_FALSE(list.add(123, "Again", StatusShown::byChoice));
  EXPECT_FALSE(list.add(0, "None", StatusShown::byChoice));
  // Every element shown at first; the menu lists the labelled ones in
  // bar order.
  for (uint32_t id : {124u, 123u, 130u}) EXPECT_TRUE(list.visible(id)) << id;
  std::vector<StatusElement> menu = list.menuEntries();
  ASSERT_EQ(2u, menu.size());
  EXPECT_EQ("Page Size", menu[0].label);
  EXPECT_EQ(StatusShown::always, menu[0].shown);
  EXPECT_EQ("Zoom Slider", menu[1].label);
  // The page size cannot be hidden; the slider can, and comes back.
  EXPECT_FALSE(list.setVisible(124, false));
  EXPECT_TRUE(list.visible(124));
  EXPECT_TRUE(list.setVisible(123, false));
  EXPECT_FALSE(list.visible(123));
  EXPECT_FALSE(list.setVisible(123, false));  // no change
  EXPECT_FALSE(list.menuEntries()[1].visible);
  EXPECT_TRUE(list.setVisible(123, true));
  EXPECT_TRUE(list.visible(123));
  EXPECT_FALSE(list.setVisible(999, false));
  EXPECT_FALSE(list.visible(999));
}

TEST(StatusElementsTest, HiddenElementsKeptAndCheckedWhenReadBack) {
  Profile p{std::make_unique<MemoryProfileStore>()};
  StatusElementList list = viewerElements();
  // Nothing saved: all stay shown.
  EXPECT_FALSE(list.load(p));
  list.setVisible(123, false);
  list.setVisible(130, false);
  list.save(p);
  EXPECT_EQ("123,130", p.getString("Ribbon", "StatusHidden"));
  StatusElementList back = viewerElements();
  EXPECT_TRUE(back.load(p));
  EXPECT_TRUE(back.visible(124));
  EXPECT_FALSE(back.visible(123));
  EXPECT_FALSE(back.visible(130));
  // Shown again on purpose: read back shown.
  back.setVisible(123, true);
  back.setVisible(130, true);
  back.save(p);
  EXPECT_EQ("", p.getString("Ribbon", "StatusHidden", "x"));
  list.load(p);
  EXPECT_TRUE(list.visible(123));
  EXPECT_TRUE(list.visible(130));
  // An element always shown stays so whatever the profile says; ids the
  // bar does not have are left out.
  p.writeString("Ribbon", "StatusHidden", "124,77,123");
  EXPECT_TRUE(list.load(p));
  EXPECT_TRUE(list.visible(124));
  EXPECT_FALSE(list.visible(123));
  list.save(p);
  EXPECT_EQ("123", p.getString("Ribbon", "StatusHidden"));
  // A broken text leaves the elements as they are.
  for (const char* bad : {"x", "123;130", "123,", "99999", ",123"}) {
    p.writeString("Ribbon", "StatusHidden", bad);
    EXPECT_FALSE(list.load(p)) << bad;
    EXPECT_FALSE(list.visible(123)) << bad;
    EXPECT_TRUE(list.visible(130)) << bad;
  }
}

}  // namespace
