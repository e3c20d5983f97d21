#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/source/DataSource.h"

namespace {

struct Lookup {
  std::vector<uint8_t> bytes;
  uint32_t cid;
  int used;
};

void expectLookups(const CodeToCidMap* map, const std::vector<Lookup>& cases) {
  for (const Lookup& c : cases) {
    int used = -1;
    uint32_t cid = map->lookup(c.bytes.data(), static_cast<int>(c.bytes.size()), &used);
    std::string hex;
    for (uint8_t b : c.bytes) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
    EXPECT_EQ(c.cid, cid) << hex;
    EXPECT_EQ(c.used, used) << hex;
  }
}

class CodeToCidMapTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_.addTestCMapDir(); }
  CodeToCidMap* get(const char* name) {
    GString coll("Test-Coll"), n(name);
    return settings_->getCodeToCidMap(&coll, &n);
  }
  ScopedSettings settings_;
};

TEST_F(CodeToCidMapTest, RangeInsideCodeSpace) {
  CodeToCidMap* m = get("Range-H");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0, m->writingMode());
  EXPECT_FALSE(m->isIdentity());
  expectLookups(m, {
                       {{0x81, 0x41}, 634, 2},
                       {{0x81, 0x40}, 633, 2},
                       {{0x81, 0x7E}, 695, 2},
                       {{0x81, 0x7F}, 0, 2},
                       {{0x41}, 0, 1},
                       {{0x41, 0x81, 0x41}, 0, 1},
                       {{0x81}, 0, 1},  // the bytes run out inside the tree
                       {{0x9F, 0xFC}, 0, 2},
                       {{0xA0, 0x40}, 0, 1},
                       {{}, 0, 0},
                   });
  m->release();
}

TEST_F(CodeToCidMapTest, RangeEndUsesOnlyItsLowestByte) {
  CodeToCidMap* m = get("Wide-H");
  ASSERT_NE(nullptr, m);
  expectLookups(m, {{{0x81, 0x40}, 100, 2}, {{0x81, 0xFF}, 291, 2}, {{0x82, 0x40}, 0, 2}, {{0x82, 0xFF}, 0, 2}});
  m->release();
}

TEST_F(CodeToCidMapTest, UsecmapOverwritesEarlierEntriesAndLaterOnesWin) {
  CodeToCidMap* m = get("User-V");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(1, m->writingMode());
  expectLookups(m, {
                       {{0x02, 0x05}, 5, 2},     // the used map's leaf replaces 77
                       {{0x03, 0x00}, 0, 2},     // so does its CID 0
                       {{0x01, 0x01}, 9, 2},     // own entry after the usecmap
                       {{0x01, 0x02}, 1002, 2},  // inherited range
                   });
  m->release();
}

TEST_F(CodeToCidMapTest, FourByteCodeSpaceWithNarrowLastByte) {
  CodeToCidMap* h = get("Narrow-H");
  ASSERT_NE(nullptr, h);
  expectLookups(h, {
                       {{0x81, 0x30, 0x81, 0x30}, 100, 4},
                       {{0x81, 0x30, 0x81, 0x39}, 109, 4},
                       {{0x81, 0x30, 0x81, 0x41}, 7, 4},  // outside the code space's last byte
                       {{0x81, 0x30, 0x81, 0x40}, 0, 4},
                       {{0x81, 0x30, 0x81, 0x3A}, 0, 4},
                       {{0x81, 0x30, 0x81, 0x2F}, 0, 4},
                       {{0x81, 0x30, 0x80, 0x30}, 0, 3},  // third byte below its span
                       {{0x81, 0x30, 0xFF, 0x30}, 0, 3},  // and above it
                       {{0x84, 0x31, 0xFE, 0x39}, 0, 4},
                       {{0x81, 0x32, 0x81, 0x30}, 0, 2},
                       {{0x81, 0x40}, 500, 2},
                       {{0x85, 0x30, 0x81, 0x30}, 0, 2},
                       {{0x81, 0x30, 0x81}, 0, 3},  // the bytes run out inside the tree
                       {{0x81, 0x30}, 0, 2},
                   });
  h->release();
  CodeToCidMap* v = get("Narrow-V");
  ASSERT_NE(nullptr, v);
  expectLookups(v, {
                       {{0x81, 0x30, 0x81, 0x35}, 105, 4},
                       {{0x81, 0x30, 0x81, 0x50}, 0, 4},
                       {{0x81, 0x30, 0x81, 0x32}, 9, 4},
                       {{0x81, 0x30, 0x81, 0x41}, 7, 4},
                       {{0x81, 0x30, 0x81, 0x30}, 100, 4},
                       {{0x81, 0x40}, 500, 2},
                   });
  v->release();
}

TEST_F(CodeToCidMapTest, UsecmapCyclesAndIdentityAddNothing) {
  for (const char* name : {"Cycle-A", "Cycle-B", "Self-H", "UsesIdentity-H"}) {
    CodeToCidMap* m = get(name);
    ASSERT_NE(nullptr, m) << name;
    EXPECT_FALSE(m->isIdentity()) << name;
    m->release();
  }
  CodeToCidMap* a = get("Cycle-A");
  // Cycle-B was parsed inside Cycle-A's parse; its own usecmap of Cycle-A
  // was refused there.
  expectLookups(a, {{{0x00, 0x01}, 11, 2}, {{0x00, 0x02}, 22, 2}});
  a->release();
  CodeToCidMap* s = get("Self-H");
  expectLookups(s, {{{0x41}, 65, 1}, {{0x42}, 0, 1}});
  s->release();
  CodeToCidMap* u = get("UsesIdentity-H");
  expectLookups(u, {{{0x41}, 65, 1}, {{0x00, 0x41}, 0, 1}});
  u->release();
}

TEST_F(CodeToCidMapTest, MalformedEntriesAreSkipped) {
  CodeToCidMap* m = get("Bad-H");
  ASSERT_NE(nullptr, m);
  expectLookups(m, {
                       {{0x00, 0x00, 0x00, 0x00, 0x41}, 0, 1},  // five-byte code space refused
                       {{0x41}, 7, 1},
                       {{0x81, 0x41}, 0, 2},  // the one-byte <81> cannot end inside the code space
                       {{0x81, 0x42}, 10, 2},
                       {{0x81, 0x50}, 200, 2},
                       {{0x81, 0x5F}, 215, 2},
                       {{0x81, 0x60}, 0, 2},
                   });
  m->release();
}

TEST_F(CodeToCidMapTest, IdentityMapsWithoutFiles) {
  struct {
    const char* name;
    int mode;
  } cases[] = {{"Identity", 0}, {"Identity-H", 0}, {"Identity-V", 1}};
  for (const auto& c : cases) {
    CodeToCidMap* m = get(c.name);
    ASSERT_NE(nullptr, m) << c.name;
    EXPECT_TRUE(m->isIdentity());
    EXPECT_EQ(c.mode, m->writingMode()) << c.name;
    expectLookups(m, {{{0x12, 0x34}, 0x1234, 2}, {{0x12, 0x34, 0x56}, 0x1234, 2}, {{0x7F}, 0, 1}});
    m->release();
  }
  EXPECT_EQ(nullptr, get("NoSuchMap-H"));
}

TEST_F(CodeToCidMapTest, NamesThatLeaveTheFolderAreRefused) {
  // cmap/Secret exists one level up; none of these may reach it or anything else.
  for (const char* name : {"../Secret", "..\\Secret", "Test-Coll/../../cmap/Secret", "C:Secret", "..", ""}) {
    GString coll("Test-Coll"), n(name);
    EXPECT_EQ(nullptr, settings_->openCMapFile(&coll, &n)) << name;
    EXPECT_EQ(nullptr, get(name)) << name;
  }
  // The plain name still opens.
  GString coll("Test-Coll"), n("Range-H");
  DataSource* f = settings_->openCMapFile(&coll, &n);
  EXPECT_NE(nullptr, f);
  delete f;
}

TEST_F(CodeToCidMapTest, CacheKeepsTheFourMostRecent) {
  // Maps held here stay alive, so a fresh parse is always a new object.
  CodeToCidMap* range = get("Range-H");
  CodeToCidMap* wide = get("Wide-H");
  ASSERT_NE(nullptr, range);
  ASSERT_NE(nullptr, wide);
  get("Base-H")->release();
  get("Bad-H")->release();
  CodeToCidMap* again = get("Range-H");  // a hit, now the most recent
  EXPECT_EQ(range, again);
  again->release();
  get("Self-H")->release();  // the fifth map pushes out Wide-H, the least recent
  CodeToCidMap* wide2 = get("Wide-H");
  EXPECT_NE(wide, wide2);
  EXPECT_TRUE(wide2->matches(wide->collection(), wide->cmapName()));
  CodeToCidMap* wide3 = get("Wide-H");
  EXPECT_EQ(wide2, wide3);
  CodeToCidMap* still = get("Range-H");  // survived: it was used after Wide-H
  EXPECT_EQ(range, still);
  for (CodeToCidMap* m : {range, wide, wide2, wide3, still}) m->release();
}

TEST(CodeToCidMapBytes, ParsesTextWithoutSettings) {
  const char* text =
      "1 begincodespacerange <00000000> <0010FFFF> endcodespacerange\n"
      "1 begincidrange <00003000> <000030FF> 100 endcidrange\n"
      "1 begincidchar <0001F600> 9 endcidchar\n";
  GString coll("X"), name("Y");
  CodeToCidMap* m = CodeToCidMap::parseBytes(nullptr, &coll, &name, reinterpret_cast<const uint8_t*>(text),
                                             std::strlen(text));
  ASSERT_NE(nullptr, m);
  expectLookups(m, {
                       {{0x00, 0x00, 0x30, 0x05}, 105, 4},
                       {{0x00, 0x01, 0xF6, 0x00}, 9, 4},
                       {{0x00, 0x01, 0xF6, 0x01}, 0, 4},
                       {{0x00, 0x10, 0xFF, 0xFF}, 0, 4},
                       {{0x00, 0x11, 0x00, 0x00}, 0, 2},
                       {{0x01}, 0, 1},
                   });
  // The code space over 17 x 256 leading byte pairs shares its empty nodes.
  EXPECT_LT(m->nodeCount(), 16u);
  m->release();
}

TEST(CodeToCidMapBytes, NodeBudgetBoundsHostileMaps) {
  // One code space over all four-byte codes, then codes with 20,000
  // distinct three-byte prefixes: a private node each, 80 MB of nodes
  // without the budget.
  std::string text = "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n20000 begincidchar\n";
  char line[32];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(line, sizeof(line), "<%06X41> %d\n", i * 7, i + 1);
    text += line;
  }
  text += "endcidchar\n";
  GString coll("X"), name("Y");
  CodeToCidMap* m = CodeToCidMap::parseBytes(nullptr, &coll, &name, reinterpret_cast<const uint8_t*>(text.data()),
                                             text.size());
  ASSERT_NE(nullptr, m);
  EXPECT_LE(m->treeBytes(), size_t(32) << 20);
  EXPECT_GT(m->treeBytes(), size_t(16) << 20);
  // The entries added before the budget ran out are there.
  expectLookups(m, {{{0x00, 0x00, 0x00, 0x41}, 1, 4}, {{0x00, 0x00, 0x07, 0x41}, 2, 4}, {{0x00, 0x00, 0x07, 0x42}, 0, 4}});
  m->release();
}

}  // namespace
