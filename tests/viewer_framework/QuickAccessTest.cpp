// The ribbon's quick-access toolbar: commands added and removed, and its
// contents kept in the profile and checked when read back.
#include <gtest/gtest.h>

#include "viewer/framework/Profile.h"
#include "viewer/framework/QuickAccess.h"

using namespace fw;

namespace {

TEST(QuickAccessTest, AddRemoveAndKeep) {
  QuickAccessList q({57601, 32776});
  EXPECT_TRUE(q.add(57643));
  EXPECT_FALSE(q.add(57643));  // once
  EXPECT_FALSE(q.add(0));
  EXPECT_TRUE(q.remove(57601));
  EXPECT_FALSE(q.remove(57601));
  EXPECT_EQ((std::vector<uint32_t>{32776, 57643}), q.commands());
  EXPECT_TRUE(q.contains(57643));
  EXPECT_FALSE(q.contains(57601));
  Profile p{std::make_unique<MemoryProfileStore>()};
  q.save(p);
  EXPECT_EQ("32776,57643", p.getString("Ribbon", "QuickAccess"));
  QuickAccessList back({57601, 32776});
  EXPECT_TRUE(back.load(p, {57601, 32776, 57643, 57644}));
  EXPECT_EQ(q.commands(), back.commands());
  back.reset();
  EXPECT_EQ((std::vector<uint32_t>{57601, 32776}), back.commands());
  // Emptied on purpose: it stays empty.
  QuickAccessList none({57601});
  while (!none.commands().empty()) none.remove(none.commands()[0]);
  none.save(p);
  QuickAccessList again({57601});
  EXPECT_TRUE(again.load(p, {57601}));
  EXPECT_TRUE(again.commands().empty());
  // A full toolbar takes no more.
  QuickAccessList full;
  for (uint32_t id = 1; id <= QuickAccessList::maxCommands; ++id) EXPECT_TRUE(full.add(id));
  EXPECT_FALSE(full.add(999));
}

TEST(QuickAccessTest, SavedTextCheckedWhenReadBack) {
  Profile p{std::make_unique<MemoryProfileStore>()};
  const std::vector<uint32_t> known{57601, 32776, 57643, 57644};
  QuickAccessList q({57601, 32776});
  // Nothing saved, or a broken text: the defaults stay.
  EXPECT_FALSE(q.load(p, known));
  for (const char* bad : {"57601,,57643", "x", "57601;57643", "99999", "57601,"}) {
    p.writeString("Ribbon", "QuickAccess", bad);
    EXPECT_FALSE(q.load(p, known)) << bad;
    EXPECT_EQ((std::vector<uint32_t>{57601, 32776}), q.commands()) << bad;
  }
  // Commands the ribbon does not have, 0 and repeats are left out.
  p.writeString("Ribbon", "QuickAccess", "57644,1234,57644,0,57601");
  EXPECT_TRUE(q.load(p, known));
  EXPECT_EQ((std::vector<uint32_t>{57644, 57601}), q.commands());
  // No more than a toolbar takes.
  std::string many;
  std::vector<uint32_t> all;
  for (uint32_t id = 1; id <= 40; ++id) {
    many += (id > 1 ? "," : "") + std::to_string(id);
    all.push_back(id);
  }
  p.writeString("Ribbon", "QuickAccess", many);
  EXPECT_TRUE(q.load(p, all));
  EXPECT_EQ(QuickAccessList::maxCommands, q.commands().size());
}

}  // namespace
