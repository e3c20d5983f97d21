// The TrueType parser over a tiny fixture and damaged copies of it.
#include <gtest/gtest.h>

#include "engine/core/base/GMem.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "tests/fontfile/FontFixture.h"

namespace {

using namespace fontfile_test;

// The bytes member is declared before ff, so the vector is filled before the parser is handed its
// data, and the vector lives as long as the parser. When the parse fails, ff may be null; deleting
// null does nothing.
struct Parsed {
  std::vector<char> bytes;
  FoFiTrueType* ff;
  explicit Parsed(std::vector<char> b) : bytes(std::move(b)), ff(FoFiTrueType::loadFromBuffer(bytes.data(), (int)bytes.size())) {}
  ~Parsed() { delete ff; }
};

// This returns -1 when no subtable matches, and the tests also pass that value on to
// mapCodeToGlyph.
int cmapIndex(FoFiTrueType* ff, int platform, int encoding) {
  for (int i = 0; i < ff->cmapCount(); ++i)
    if (ff->cmapPlatform(i) == platform && ff->cmapEncoding(i) == encoding) return i;
  return -1;
}

// The fixture has five glyphs. Its (3,1) subtable maps A, B, U+20AC and U+F041 to glyphs 1 to 4. A
// code above 0xffff, the 0xffff code, and an unknown subtable index all give 0.
TEST(FoFiTrueType, TinyFont) {
  Parsed p(readFixture("tiny.ttf"));
  ASSERT_NE(p.ff, nullptr);
  EXPECT_FALSE(p.ff->isOpenTypeCFF());
  EXPECT_EQ(p.ff->glyphCount(), 5);
  int uni = cmapIndex(p.ff, 3, 1), mac = cmapIndex(p.ff, 1, 0);
  ASSERT_GE(uni, 0);
  ASSERT_GE(mac, 0);
  struct Case {
    int sub;
    uint32_t code;
    int gid;
  } cases[] = {{uni, 0x41, 1}, {uni, 0x42, 2}, {uni, 0x20ac, 3}, {uni, 0xf041, 4}, {uni, 0x43, 0},
               {uni, 0x10000, 0}, {uni, 0xffff, 0}, {mac, 0x41, 1}, {mac, 0x42, 2}, {mac, 0x40, 0},
               {mac, 0x43, 0}, {-1, 0x41, 0}, {99, 0x41, 0}};
  for (const Case& c : cases) EXPECT_EQ(p.ff->mapCodeToGlyph(c.sub, c.code), c.gid) << c.sub << " " << c.code;
  // Mac names and names from the string area.
  EXPECT_EQ(p.ff->mapNameToGlyph("A"), 1);
  EXPECT_EQ(p.ff->mapNameToGlyph("uni20AC"), 3);
  EXPECT_EQ(p.ff->mapNameToGlyph("zzlocal"), 4);
  EXPECT_EQ(p.ff->mapNameToGlyph("C"), 0);
  // n starts at 7 so the test can see that the call writes 0 even when it returns null.
  int n = 7;
  EXPECT_EQ(p.ff->cffCidToGidMap(&n), nullptr);
  EXPECT_EQ(n, 0);
}

// Only the first font of the collection is parsed, and it matches tiny.ttf.
TEST(FoFiTrueType, CollectionYieldsFirstFont) {
  Parsed p(readFixture("tiny.ttc"));
  ASSERT_NE(p.ff, nullptr);
  EXPECT_EQ(p.ff->glyphCount(), 5);
  EXPECT_EQ(p.ff->mapCodeToGlyph(cmapIndex(p.ff, 3, 1), 0x42), 2);
}

TEST(FoFiTrueType, ShortLocaReducesGlyphCount) {
  std::vector<char> v = readFixture("tiny.ttf");
  // A table record holds the tag, checksum, offset and length, four bytes each, so the length
  // field is at offset 12.
  size_t rec = tableRecord(v, "loca");
  putU32(v, rec + 12, 4 * 2);  // short loca of 4 entries: 3 glyphs
  Parsed p(v);
  ASSERT_NE(p.ff, nullptr);
  EXPECT_EQ(p.ff->glyphCount(), 3);
  // Post names are limited to the glyphs that remain.
  EXPECT_EQ(p.ff->mapNameToGlyph("uni20AC"), 0);
  // A zero-length loca still loads, but with no glyphs.
  putU32(v, rec + 12, 0);
  Parsed empty(v);
  ASSERT_NE(empty.ff, nullptr);
  EXPECT_EQ(empty.ff->glyphCount(), 0);
}

// In a record, offset 8 is the table offset and offset 12 is the table length. 0x80000000 is
// negative as an int, and two copies of 0x7fffff00 add past INT_MAX. Changing a tag's first byte
// removes that table, and offset 4 of the file holds the table count. loca+4 is the third short
// entry, which points to byte 0x1ffe0. cmap+8 is the first record's subtable offset.
TEST(FoFiTrueType, DamagedDirectoryIsRejected) {
  std::vector<char> base = readFixture("tiny.ttf");
  struct Case {
    const char* what;
    void (*damage)(std::vector<char>&);
  } cases[] = {
      {"table past the end", [](std::vector<char>& v) { putU32(v, tableRecord(v, "glyf") + 12, 0x7ffffff0); }},
      {"negative offset", [](std::vector<char>& v) { putU32(v, tableRecord(v, "name") + 8, 0x80000000u); }},
      {"offset plus length overflows",
       [](std::vector<char>& v) {
         putU32(v, tableRecord(v, "post") + 8, 0x7fffff00);
         putU32(v, tableRecord(v, "post") + 12, 0x7fffff00);
       }},
      {"no head", [](std::vector<char>& v) { v[tableRecord(v, "head")] = 'x'; }},
      {"no glyf", [](std::vector<char>& v) { v[tableRecord(v, "glyf")] = 'x'; }},
      {"table count beyond the file", [](std::vector<char>& v) { putU16(v, 4, 0xffff); }},
      {"loca entry past the file", [](std::vector<char>& v) { putU16(v, tableOffset(v, "loca") + 4, 0xfff0); }},
      {"cmap subtable outside", [](std::vector<char>& v) { putU32(v, tableOffset(v, "cmap") + 8, 0x7fff0000); }},
      {"truncated", [](std::vector<char>& v) { v.resize(40); }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy of the fixture.
    std::vector<char> v = base;
    c.damage(v);
    Parsed p(v);
    EXPECT_EQ(p.ff, nullptr) << c.what;
  }
}

// The (3,1) format 4 subtable of the fixture, rewritten in place.
struct Format4 {
  // pos stays 0 when there is no (3,1) record, which the tests check.
  std::vector<char> v = readFixture("tiny.ttf");
  size_t pos = 0;
  unsigned segCount = 0;
  Format4() {
    size_t cmap = tableOffset(v, "cmap");
    for (unsigned j = 0; j < getU16(v, cmap + 2); ++j) {
      size_t r = cmap + 4 + 8 * j;
      // The subtable offset is counted from the start of the cmap table.
      if (getU16(v, r) == 3 && getU16(v, r + 2) == 1) pos = cmap + getU32(v, r + 4);
    }
    // The field at pos+6 holds twice the number of segments.
    segCount = getU16(v, pos + 6) / 2;
  }
  // The seven 16-bit header fields take 14 bytes, and the arrays after endCode are shifted by 2
  // more for the reserved pad.
  size_t endCode(unsigned s) const { return pos + 14 + 2 * s; }
  size_t startCode(unsigned s) const { return pos + 16 + 2 * segCount + 2 * s; }
  size_t idDelta(unsigned s) const { return pos + 16 + 4 * segCount + 2 * s; }
  size_t rangeOffset(unsigned s) const { return pos + 16 + 6 * segCount + 2 * s; }
};

// The expected 0x40 (64) lies well past the five glyphs, so the lookup returns the raw sum taken
// modulo 65536.
TEST(FoFiTrueType, Format4Arithmetic) {
  Format4 f;
  ASSERT_NE(f.pos, 0u);
  // Segment 0 covers A..B with a delta; make the sum wrap past 65535.
  ASSERT_EQ(getU16(f.v, f.startCode(0)), 0x41u);
  ASSERT_EQ(getU16(f.v, f.rangeOffset(0)), 0u);
  putU16(f.v, f.idDelta(0), 0xffff);  // 0x41 + 0xffff = 0x10040 -> 0x40
  Parsed p(f.v);
  ASSERT_NE(p.ff, nullptr);
  int uni = cmapIndex(p.ff, 3, 1);
  EXPECT_EQ(p.ff->mapCodeToGlyph(uni, 0x41), 0x40);
  EXPECT_EQ(p.ff->mapCodeToGlyph(uni, 0x40), 0);  // below the segment's start
}

TEST(FoFiTrueType, Format4WithoutSegmentsIsEmpty) {
  Format4 f;
  // A subtable with no segments still loads, and every code maps to glyph 0.
  putU16(f.v, f.pos + 6, 0);  // segCountX2 0
  Parsed p(f.v);
  ASSERT_NE(p.ff, nullptr);
  int uni = cmapIndex(p.ff, 3, 1);
  for (uint32_t c : {0u, 0x41u, 0xffffu}) EXPECT_EQ(p.ff->mapCodeToGlyph(uni, c), 0);
}

TEST(FoFiTrueType, Format4RangeOffsetOutsideGivesZero) {
  Format4 f;
  // A range offset that points far outside the subtable makes the lookup give 0; it does not
  // reject the font.
  putU16(f.v, f.rangeOffset(0), 0xfffe);
  Parsed p(f.v);
  ASSERT_NE(p.ff, nullptr);
  EXPECT_EQ(p.ff->mapCodeToGlyph(cmapIndex(p.ff, 3, 1), 0x41), 0);
}

TEST(FoFiTrueType, PostTableVariants) {
  std::vector<char> base = readFixture("tiny.ttf");
  size_t post = tableOffset(base, "post");
  // The name index array starts at post+34, after the 32-byte header and the 16-bit glyph count at
  // post+32.
  ASSERT_EQ(getU32(base, post), 0x00020000u);
  // Glyph 4 takes glyph 3's string: the later glyph wins the name.
  {
    std::vector<char> v = base;
    // Glyph 4 now shares glyph 3's string, so glyph 3's name resolves to 4, and the string that
    // was glyph 4's is no longer reachable.
    putU16(v, post + 34 + 2 * 4, getU16(v, post + 34 + 2 * 3));
    Parsed p(v);
    EXPECT_EQ(p.ff->mapNameToGlyph("uni20AC"), 4);
    EXPECT_EQ(p.ff->mapNameToGlyph("zzlocal"), 0);
  }
  // Version 1.0: the Macintosh names, glyph i for name i.
  {
    std::vector<char> v = base;
    // The names are taken from the 258 standard Macintosh names by index, even past the font's
    // five glyphs.
    putU32(v, post, 0x00010000);
    Parsed p(v);
    EXPECT_EQ(p.ff->mapNameToGlyph("A"), 36);
    EXPECT_EQ(p.ff->mapNameToGlyph("dmacron"), 257);
    EXPECT_EQ(p.ff->mapNameToGlyph("CR"), 2);
  }
  // Version 2.5: offsets from the standard order.
  {
    std::vector<char> v = base;
    putU32(v, post, 0x00028000);
    // Each byte is a signed offset added to the glyph index, so glyph i gets 36 - i + i = 36,
    // which is "A". Glyph 4 gets 4 - 4 = 0, which is ".notdef". Several glyphs share "A", and the
    // lookup yields 3, not glyph 0.
    for (int i = 0; i < 5; ++i) v[post + 34 + i] = char(36 - i);  // every glyph named "A"...
    v[post + 34 + 4] = char(-4);                                   // ...but glyph 4 ".notdef"
    Parsed p(v);
    EXPECT_EQ(p.ff->mapNameToGlyph("A"), 3);
    EXPECT_EQ(p.ff->mapNameToGlyph(".notdef"), 4);
    EXPECT_EQ(p.ff->mapNameToGlyph("null"), 0);
  }
  // A string running past the file: no names at all.
  {
    std::vector<char> v = base;
    size_t rec = tableRecord(v, "post");
    unsigned n = getU16(v, post + 32);
    size_t strings = post + 34 + 2 * n;
    // The first Pascal string claims 200 bytes but only 2 follow it. The table length is updated
    // so the directory stays valid and only the string overruns.
    v.resize(strings + 3);
    v[strings] = char(200);
    putU32(v, rec + 12, uint32_t(v.size() - post));
    Parsed p(v);
    ASSERT_NE(p.ff, nullptr);
    EXPECT_EQ(p.ff->mapNameToGlyph("A"), 0);
  }
  // No post table: 0 for every name.
  {
    std::vector<char> v = base;
    // With the tag changed, the font still loads but has no post table.
    v[tableRecord(v, "post")] = 'x';
    Parsed p(v);
    ASSERT_NE(p.ff, nullptr);
    for (const char* name : {"A", ".notdef", "uni20AC"}) EXPECT_EQ(p.ff->mapNameToGlyph(name), 0);
  }
}

TEST(FoFiTrueType, OpenTypeCffDelegations) {
  Parsed p(readFixture("tiny.otf"));
  ASSERT_NE(p.ff, nullptr);
  // The CFF-flavoured file still reports its five glyphs. Because its CFF is not CID-keyed, there
  // is no CID-to-GID map, and n is set to 0.
  EXPECT_TRUE(p.ff->isOpenTypeCFF());
  EXPECT_EQ(p.ff->glyphCount(), 5);
  int n = 7;
  uint16_t* map = p.ff->cffCidToGidMap(&n);  // not CID-keyed
  EXPECT_EQ(map, nullptr);
  EXPECT_EQ(n, 0);
}

}  // namespace
