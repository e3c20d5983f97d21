#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "engine/core/textmap/ToUnicodeTable.h"

namespace {

std::vector<uint32_t> values(const ToUnicodeTable* t, uint32_t code, int capacity = 8) {
  std::vector<uint32_t> out(static_cast<size_t>(capacity) + 1, 0xDEAD);
  int n = t->lookup(code, out.data(), capacity);
  out.resize(static_cast<size_t>(n));
  return out;
}

using Units = std::vector<uint32_t>;

ToUnicodeTable* parse(const char* text, int bits) {
  GString s(text);
  return ToUnicodeTable::parseCMapText(&s, bits);
}

TEST(ToUnicodeTable, ParsesCMapText) {
  struct Case {
    const char* text;
    int bits;
    uint32_t code;
    Units expected;
  } cases[] = {
      {"1 beginbfchar <41> <0041> endbfchar", 8, 0x41, {0x41}},
      // Four digits in an 8-bit map: read when the value is a byte (gropdf
      // writes <00ad>), skipped above it.
      {"1 beginbfchar <00ad> <002d> endbfchar", 8, 0xAD, {0x2D}},
      {"1 beginbfchar <0141> <0041> endbfchar", 8, 0x41, {}},
      {"1 beginbfchar <0141> <0041> endbfchar", 8, 0x141, {}},
      {"1 beginbfrange <0020> <0022> <0041> endbfrange", 8, 0x22, {0x43}},
      {"1 beginbfrange <00FF> <0100> <0041> endbfrange", 8, 0xFF, {}},
      {"1 beginbfchar <041> <0041> endbfchar", 8, 0x41, {}},
      {"1 beginbfchar <0041> <0042> endbfchar", 16, 0x41, {0x42}},
      {"beginbfchar <4G> <0041> endbfchar", 8, 0x4, {}},
      {"1 beginbfrange <20> <22> <0041> endbfrange", 8, 0x20, {0x41}},
      {"1 beginbfrange <20> <22> <0041> endbfrange", 8, 0x22, {0x43}},
      {"1 beginbfrange <20> <22> <0041> endbfrange", 8, 0x23, {}},
      {"1 beginbfrange <10> <11> [<00660066> <00660069>] endbfrange", 8, 0x10, {0x66, 0x66}},
      {"1 beginbfrange <10> <11> [<00660066> <00660069>] endbfrange", 8, 0x11, {0x66, 0x69}},
      // An array element beyond the range end is not used, nor read as the next range.
      {"2 beginbfrange <10> <10> [<0041> <0042>] <30> <30> <0043> endbfrange", 8, 0x11, {}},
      {"2 beginbfrange <10> <10> [<0041> <0042>] <30> <30> <0043> endbfrange", 8, 0x30, {0x43}},
      // The offset of a range goes to the last value of a multi-value target.
      {"1 beginbfrange <01> <02> <00660066> endbfrange", 8, 0x02, {0x66, 0x67}},
      {"1 beginbfchar <05> <0001000200030004000500060007000800090010> endbfchar", 8, 5,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      // UTF-16 values: a surrogate pair is one character, and a range's
      // offset counts on from it (across the low surrogate's end); a lone
      // surrogate stays as it is.
      {"1 beginbfchar <20> <D835DC00> endbfchar", 8, 0x20, {0x1D400}},
      {"1 beginbfchar <20> <0041D83DDE00> endbfchar", 8, 0x20, {0x41, 0x1F600}},
      {"1 beginbfrange <10> <12> <D835DFFE> endbfrange", 8, 0x12, {0x1D800}},
      {"1 beginbfrange <10> <11> [<D835DC51> <D835DC53>] endbfrange", 8, 0x11, {0x1D453}},
      {"1 beginbfchar <20> <D835> endbfchar", 8, 0x20, {0xD835}},
      {"1 beginbfchar <20> <D8350041> endbfchar", 8, 0x20, {0xD835, 0x41}},
      {"1 beginbfchar <0513> <D835DC51> endbfchar", 16, 0x513, {0x1D451}},
      {"/Foo usecmap 1 beginbfchar <41> <0061> endbfchar", 8, 0x41, {0x61}},
      // The earliest multi-value entry of a code stays; a single value set
      // later hides it until another multi-value mapping clears the value.
      {"2 beginbfchar <05> <00410042> <05> <00430044> endbfchar", 8, 5, {0x41, 0x42}},
      {"2 beginbfchar <05> <00410042> <05> <0043> endbfchar", 8, 5, {0x43}},
      {"3 beginbfchar <05> <00410042> <05> <0043> <05> <00440045> endbfchar", 8, 5, {0x41, 0x42}},
  };
  for (const Case& c : cases) {
    ToUnicodeTable* t = parse(c.text, c.bits);
    EXPECT_EQ(c.expected, values(t, c.code)) << c.text << " code " << c.code;
    t->release();
  }
}

TEST(ToUnicodeTable, DirectMapGrowsInSteps) {
  ToUnicodeTable* t = parse("1 beginbfchar <012C> <0041> endbfchar", 16);
  EXPECT_EQ(512u, t->directLength());
  EXPECT_EQ(Units{0x41}, values(t, 300));
  EXPECT_EQ(Units{}, values(t, 100000));
  GString more("1 beginbfchar <FFFF> <0042> endbfchar");
  t->mergeCMapText(&more, 16);
  EXPECT_EQ(65536u, t->directLength());
  EXPECT_EQ(Units{0x42}, values(t, 0xFFFF));
  EXPECT_EQ(Units{0x41}, values(t, 300));
  t->release();
}

TEST(ToUnicodeTable, LookupRespectsCapacityAndRewrites) {
  uint32_t base[256] = {};
  base[0x41] = 0x41;
  ToUnicodeTable* t = ToUnicodeTable::fromCodeValues(base);
  EXPECT_EQ(Units{0x41}, values(t, 0x41));
  const uint32_t three[] = {0x66, 0x66, 0x69};
  t->setMapping(0x41, three, 3);
  EXPECT_EQ((Units{0x66, 0x66, 0x69}), values(t, 0x41));
  EXPECT_EQ((Units{0x66, 0x66}), values(t, 0x41, 2));
  const uint32_t two[] = {0x61, 0x62};
  t->setMapping(0x41, two, 2);  // reuses the entry
  EXPECT_EQ((Units{0x61, 0x62}), values(t, 0x41));
  t->setMapping(0x41, two, 1);
  EXPECT_EQ(Units{0x61}, values(t, 0x41));
  t->setMapping(300, two, 2);  // beyond the direct map: ignored
  EXPECT_EQ(Units{}, values(t, 300));
  t->release();
}

TEST(ToUnicodeTable, LoadsCollectionAndUnicodeFiles) {
  GString file(mapFixture("other/Test-Coll-cid2uni").c_str()), coll("Test-Coll");
  ToUnicodeTable* c = ToUnicodeTable::loadCidToUnicodeFile(&file, &coll);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(4u, c->directLength());
  EXPECT_EQ(Units{}, values(c, 0));
  EXPECT_EQ(Units{0x41}, values(c, 1));
  EXPECT_EQ(Units{}, values(c, 2));  // not hexadecimal: 0
  EXPECT_EQ(Units{0x3042}, values(c, 3));
  EXPECT_TRUE(c->matchesTag(&coll));
  c->release();

  GString u2u(mapFixture("other/TestU2U").c_str());
  ToUnicodeTable* u = ToUnicodeTable::loadUnicodeToUnicodeFile(&u2u);
  ASSERT_NE(nullptr, u);
  EXPECT_EQ(0x45u, u->directLength());
  EXPECT_EQ(Units{0x61}, values(u, 0x41));
  EXPECT_EQ((Units{0x62, 0x63}), values(u, 0x42));
  EXPECT_EQ(Units{}, values(u, 0x43));             // no value
  EXPECT_EQ(Units{0x64}, values(u, 0x44));         // values stop at the first bad token
  EXPECT_TRUE(u->matchesTag(&u2u));
  u->release();

  GString missing(mapFixture("other/none").c_str());
  EXPECT_EQ(nullptr, ToUnicodeTable::loadCidToUnicodeFile(&missing, &coll));
  EXPECT_EQ(nullptr, ToUnicodeTable::loadUnicodeToUnicodeFile(&missing));
}

TEST(ToUnicodeTable, GeneratedCollectionFile) {
  std::string path = std::string(PG_LANGDATA_DIR) + "/ToUnicode/Cid/Adobe-Japan1";
  GString file(path.c_str()), coll("Adobe-Japan1");
  ToUnicodeTable* t = ToUnicodeTable::loadCidToUnicodeFile(&file, &coll);
  if (!t) GTEST_SKIP() << "no generated collection data (Adobe cmap-resources absent)";
  EXPECT_GT(t->directLength(), 23000u);
  EXPECT_EQ(Units{0x20}, values(t, 1));      // CID 1 is the space
  EXPECT_EQ(Units{0x3047}, values(t, 848));  // small hiragana e
  t->release();
}

TEST(ToUnicodeTableCache, KeepsMostRecentFirst) {
  ToUnicodeTableCache cache(2);
  GString a("A"), b("B"), c("C");
  auto make = [](const GString* tag) {
    GString file(mapFixture("other/Test-Coll-cid2uni").c_str());
    return ToUnicodeTable::loadCidToUnicodeFile(&file, tag);
  };
  ToUnicodeTable* ta = make(&a);
  ToUnicodeTable* tb = make(&b);
  cache.add(ta);
  cache.add(tb);
  ToUnicodeTable* found = cache.find(&a);  // moves A to the front
  EXPECT_EQ(ta, found);
  found->release();
  ToUnicodeTable* tc = make(&c);
  cache.add(tc);  // pushes out B
  EXPECT_EQ(nullptr, cache.find(&b));
  found = cache.find(&a);
  EXPECT_EQ(ta, found);
  found->release();
  ta->release();
  tb->release();
  tc->release();
}

}  // namespace
