// The CFF parser over fixtures made by fontTools and fonts built by
// CffBuilder, changed one part at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/base/GMem.h"
#include "engine/graphics/fontfile/FoFiTables.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1C.h"
#include "tests/fontfile/CffBuilder.h"
#include "tests/fontfile/FontFixture.h"

namespace {

using namespace fontfile_test;

// Keeps the input buffer and the parser built from it together; the parser is deleted with the
// wrapper, and ff is null when loading fails.
struct ParsedCff {
  // Declared before ff, so it is filled first: members initialize in declaration order, and the
  // load reads bytes.data().
  std::vector<char> bytes;
  FoFiType1C* ff;
  // The size is cast to int because loadFromBuffer takes an int length.
  explicit ParsedCff(std::vector<char> b) : bytes(std::move(b)), ff(FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size())) {}
  // Deleting a null ff, as after a failed load, does nothing.
  ~ParsedCff() { delete ff; }
};

// Gives a copy of the bytes of the "CFF " table of the OpenType fixture, so the name-keyed tests
// parse a real table.
std::vector<char> otfCffTable() {
  std::vector<char> v = readFixture("tiny.otf");
  size_t rec = tableRecord(v, "CFF ");
  // An OpenType table record holds tag, checksum, offset and length as four 32-bit fields, so the
  // offset is at +8 and the length at +12.
  size_t off = getU32(v, rec + 8), len = getU32(v, rec + 12);
  return std::vector<char>(v.begin() + off, v.begin() + off + len);
}

// Makes n charstrings that each hold only byte 14, the Type 2 endchar operator: glyphs that draw
// nothing but parse.
std::vector<std::string> endchars(int n) { return std::vector<std::string>(n, std::string(1, char(14))); }

TEST(FoFiType1C, SimpleFontFromOpenType) {
  ParsedCff p(otfCffTable());
  ASSERT_NE(p.ff, nullptr);
  EXPECT_STREQ(p.ff->fontName(), "Tiny-Regular");
  EXPECT_FALSE(p.ff->isCIDKeyed());
  EXPECT_EQ(p.ff->glyphCount(), 5);
  EXPECT_EQ(p.ff->encodingNames(), StandardEncodingNames);
  std::string buf;
  bool ok = true;
  const char* expect[] = {".notdef", "A", "B", "uni20AC", "zzlocal"};
  // charset() maps each glyph index to a SID, and stringForSid turns that SID into a name. Here
  // SIDs resolve both to standard strings (A, B) and to the font's own String INDEX (uni20AC,
  // zzlocal).
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(p.ff->stringForSid(p.ff->charset()[i], &buf, &ok), expect[i]);
  EXPECT_TRUE(ok);
  // A SID past the String INDEX gives "" and clears ok.
  EXPECT_STREQ(p.ff->stringForSid(391 + 50, &buf, &ok), "");
  EXPECT_FALSE(ok);
  int n = 5;
  // A font that is not CID-keyed has no CID map: the call gives null and resets n from 5 to 0.
  EXPECT_EQ(p.ff->buildCidToGidMap(&n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(FoFiType1C, CidKeyedFixture) {
  ParsedCff p(readFixture("tiny-cid.cff"));
  ASSERT_NE(p.ff, nullptr);
  ASSERT_TRUE(p.ff->isCIDKeyed());
  EXPECT_EQ(p.ff->encodingNames(), nullptr);
  ASSERT_EQ(p.ff->privateDictCount(), 2);
  const uint8_t fds[] = {0, 0, 0, 1, 1, 1};
  // fdSelect holds one byte per glyph naming the font dict, and so the private dict, that the
  // glyph uses.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.ff->fdSelect()[i], fds[i]) << i;
  for (int k = 0; k < 2; ++k) {
    const CffPrivateDict& pd = p.ff->privateDict(k);
    ASSERT_EQ(pd.nBlueValues, 4);
    EXPECT_EQ(pd.blueValues[0], -10 - k);
    EXPECT_EQ(pd.blueValues[3], 710 + k);
    EXPECT_TRUE(pd.hasStdVW);
    EXPECT_EQ(pd.stdVW, 80 + k);
  }
  std::string buf;
  bool ok = true;
  EXPECT_STREQ(p.ff->stringForSid(p.ff->topDict().registrySID, &buf, &ok), "Adobe");
  EXPECT_STREQ(p.ff->stringForSid(p.ff->topDict().orderingSID, &buf, &ok), "Identity");
  int n = 0;
  // The map is released through checkedFree instead of delete.
  std::unique_ptr<uint16_t, void (*)(void*)> map(p.ff->buildCidToGidMap(&n), checkedFree);
  // n is one past the largest CID: the fixture's highest CID is 300, so 301 entries.
  ASSERT_EQ(n, 301);
  const int cids[] = {0, 1, 2, 5, 7, 300};
  // Glyph g has CID cids[g], so each listed CID maps back to its glyph index.
  for (int g = 0; g < 6; ++g) EXPECT_EQ(map.get()[cids[g]], g);
  // CIDs that no glyph has, such as 3 and 299, read glyph 0.
  EXPECT_EQ(map.get()[3], 0);
  EXPECT_EQ(map.get()[299], 0);
}

TEST(FoFiType1C, PrefixByteIsSkipped) {
  std::vector<char> v = readFixture("tiny-cid.cff");
  // One byte before the header must not shift any offset the parser follows: the glyph count and
  // the second private dict still match the unshifted fixture.
  v.insert(v.begin(), '%');
  ParsedCff p(v);
  ASSERT_NE(p.ff, nullptr);
  EXPECT_EQ(p.ff->glyphCount(), 6);
  EXPECT_EQ(p.ff->privateDict(1).blueValues[0], -11);
}

TEST(FoFiType1C, BrokenStructuresAreRejected) {
  std::vector<char> base = otfCffTable();
  // Byte 2 of the CFF header is its size, so the name INDEX starts at h. Its count takes h and
  // h+1, its offset size is at h+2, and with one-byte offsets its first and last offsets are at
  // h+3 and h+4.
  int hdr = uint8_t(base[2]);
  struct Case {
    const char* what;
    void (*damage)(std::vector<char>&, int);
  } cases[] = {
      {"name INDEX offset size 5", [](std::vector<char>& v, int h) { v[h + 2] = 5; }},
      {"name INDEX offset size 0", [](std::vector<char>& v, int h) { v[h + 2] = 0; }},
      {"name INDEX last offset past the end", [](std::vector<char>& v, int h) { v[h + 4] = char(0xff); }},
      {"empty data", [](std::vector<char>& v, int) { v.clear(); }},
      {"header only", [](std::vector<char>& v, int h) { v.resize(h); }},
      {"cut in the charstrings", [](std::vector<char>& v, int) { v.resize(v.size() * 2 / 3); }},
  };
  for (const Case& c : cases) {
    // Each case damages its own copy, so one case's damage cannot make another pass or fail.
    std::vector<char> v = base;
    c.damage(v, hdr);
    ParsedCff p(v);
    EXPECT_EQ(p.ff, nullptr) << c.what;
  }
}

TEST(FoFiType1C, GlobalSubrBias) {
  struct Case {
    int count, bias;
  } cases[] = {{0, 107}, {1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}};
  for (const Case& c : cases) {
    CffBuilder b;
    b.gsubrCount = c.count;
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr) << c.count;
    EXPECT_EQ(p.ff->gsubrBias(), c.bias) << c.count;
  }
}

TEST(FoFiType1C, ZeroGlyphsOrNoCharStringsRejected) {
  CffBuilder b;
  b.charStrings.clear();
  EXPECT_EQ(ParsedCff(b.build()).ff, nullptr);
}

TEST(FoFiType1C, PrivateDictValues) {
  CffBuilder b;
  // BlueScale 1E-2 as a real (nibbles 1 c 2 f), BlueShift, StemSnapH deltas,
  // defaultWidthX as a real -2.5, Subrs relative to the dict.
  b.privateDict = std::string{30, 0x1c, 0x2f} + cffOp(3072 + 9) + cffInt(3) + cffOp(3072 + 10) + cffInt(10) +
                  cffInt(5) + cffInt(-3) + cffOp(3072 + 12) + std::string{30, char(0xe2), char(0xa5), char(0xff)} +
                  cffOp(20) + cffInt(10) + cffInt(20) + cffInt(30) + cffOp(6) + cffInt(7) + cffOp(19);
  ParsedCff p(b.build());
  ASSERT_NE(p.ff, nullptr);
  const CffPrivateDict& pd = p.ff->privateDict(0);
  EXPECT_DOUBLE_EQ(pd.blueScale, 0.01);
  EXPECT_EQ(pd.blueShift, 3);
  ASSERT_EQ(pd.nStemSnapH, 3);
  EXPECT_DOUBLE_EQ(pd.stemSnapH[0], 10);
  EXPECT_DOUBLE_EQ(pd.stemSnapH[1], 15);
  EXPECT_DOUBLE_EQ(pd.stemSnapH[2], 12);
  EXPECT_DOUBLE_EQ(pd.defaultWidthX, -2.5);
  EXPECT_TRUE(pd.defaultWidthXIsReal);
  ASSERT_EQ(pd.nBlueValues, 3);
  EXPECT_EQ(pd.blueValues[2], 60);
  EXPECT_GT(pd.subrsOffset, 7);
  EXPECT_EQ(pd.blueFuzz, 1);
  EXPECT_DOUBLE_EQ(pd.expansionFactor, 0.06);
}

TEST(FoFiType1C, PrivateDictOfSizeZeroKeepsDefaults) {
  // Without a Private operator the private dict is never read, so every field keeps the value it
  // starts with.
  CffBuilder b;  // no Private operator
  ParsedCff p(b.build());
  ASSERT_NE(p.ff, nullptr);
  const CffPrivateDict& pd = p.ff->privateDict(0);
  EXPECT_DOUBLE_EQ(pd.blueScale, 0.039625);
  EXPECT_EQ(pd.blueShift, 7);
  EXPECT_EQ(pd.blueFuzz, 1);
  EXPECT_DOUBLE_EQ(pd.expansionFactor, 0.06);
  EXPECT_FALSE(pd.hasStdHW);
  EXPECT_EQ(pd.nBlueValues, 0);
}

TEST(FoFiType1C, OperandStackHoldsFortyNine) {
  CffBuilder b;
  std::string cs;
  // Byte 139 + i is the one-byte number i, so the charstring pushes 0 to 49 before endchar.
  for (int i = 0; i < 50; ++i) cs += char(139 + i);
  cs += char(14);
  b.charStrings = {cs};
  ParsedCff p(b.build());
  ASSERT_NE(p.ff, nullptr);
  CffIndexEntry e;
  bool ok = true;
  ASSERT_TRUE(p.ff->indexEntry(p.ff->charStringsIndex(), 0, &e, &ok));
  p.ff->clearOperands();
  // readOperand returns the position after the token it read; the loop ends at the charstring's
  // end or when ok is cleared.
  int pos = e.pos;
  while (pos < e.pos + e.length && ok) pos = p.ff->readOperand(pos, true, &ok);
  // Fifty numbers were pushed but the stack keeps 49: operand 48 holds 48, so the push of 49 was
  // dropped.
  ASSERT_EQ(p.ff->operandCount(), 49);
  EXPECT_EQ(p.ff->operand(48).value, 48);
  EXPECT_TRUE(p.ff->operand(48).isNumber);
}

TEST(FoFiType1C, OperandForms) {
  struct Case {
    std::string bytes;
    bool charstring;
    double value;
    bool isNumber, isReal;
  } cases[] = {
      {{char(139)}, false, 0, true, false},
      {{char(32)}, false, -107, true, false},
      {{char(246)}, false, 107, true, false},
      {{char(247), 0}, false, 108, true, false},
      {{char(250), char(255)}, false, 1131, true, false},
      {{char(254), char(255)}, false, -1131, true, false},
      {{28, char(0x80), 0}, false, -32768, true, false},
      {{29, char(0xff), char(0xff), char(0xff), char(0xfe)}, false, -2, true, false},
      {{char(255), 0, 1, char(0x80), 0}, true, 1.5, true, true},
      {{30, char(0x1c), char(0x2f)}, false, 0.01, true, true},
      {{30, char(0x0a), 0x5f}, false, 0.5, true, true},
      {{30, char(0xe1), char(0xb3), char(0xff)}, false, -1e3, true, true},
      {{29}, true, 29, false, false},  // hintmask-style code in a charstring
      {{12, 35}, true, 3072 + 35, false, false},
  };
  for (const Case& c : cases) {
    CffBuilder b;
    b.charStrings = {c.bytes + char(14)};
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    CffIndexEntry e;
    bool ok = true;
    p.ff->indexEntry(p.ff->charStringsIndex(), 0, &e, &ok);
    p.ff->clearOperands();
    // Only the first token is read, so the trailing endchar never reaches the operand stack.
    p.ff->readOperand(e.pos, c.charstring, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(p.ff->operandCount(), 1);
    EXPECT_DOUBLE_EQ(p.ff->operand(0).value, c.value) << int(uint8_t(c.bytes[0]));
    EXPECT_EQ(p.ff->operand(0).isNumber, c.isNumber);
    EXPECT_EQ(p.ff->operand(0).isReal, c.isReal);
  }
}

TEST(FoFiType1C, Charsets) {
  // Format 1 range running past the glyph count stops at the last glyph.
  {
    CffBuilder b;
    b.charStrings = endchars(4);
    // Format 1 gives first SID 34 and 100 more, but only three glyphs follow .notdef, so the range
    // stops at 36.
    b.charset = std::string{1, 0, 34, 100};  // 34, 35, 36, ...
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    const uint16_t expect[] = {0, 34, 35, 36};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.ff->charset()[i], expect[i]);
  }
  // Format 2 ranges and format 0.
  {
    CffBuilder b;
    b.charStrings = endchars(5);
    // Two format 2 ranges of 16-bit counts: 10 with one more gives 10 and 11, then 50 and 60 with
    // none more each.
    b.charset = std::string{2, 0, 10, 0, 1, 0, 50, 0, 0, 0, 60, 0, 0};
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    const uint16_t expect[] = {0, 10, 11, 50, 60};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.ff->charset()[i], expect[i]);
  }
  // A charset cut short (it is the last part of the data) rejects the font.
  {
    CffBuilder b;
    b.charStrings = endchars(3);
    // Format 0 gives one SID for the two glyphs after .notdef, and nothing follows it to read.
    b.charset = std::string{0, 0, 7};
    EXPECT_EQ(ParsedCff(b.build()).ff, nullptr);
  }
  // A predefined charset shorter than the font reads 0 past its end.
  {
    CffBuilder b;
    b.charStrings = endchars(100);
    // A charset offset below 3 selects a predefined charset instead of data in the font.
    b.charsetOffset = 2;  // ExpertSubset, 87 entries
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    EXPECT_EQ(p.ff->charset()[86], CffExpertSubsetCharset[86]);
    for (int i = 87; i < 100; ++i) EXPECT_EQ(p.ff->charset()[i], 0) << i;
  }
}

// Builds a CID-keyed font: ROS in the Top DICT, glyph i with CID 2i through a format 0 charset,
// two empty font dicts, and a private dict with StdHW 42.
CffBuilder cidFont(int glyphs) {
  CffBuilder b;
  b.topOps = cffInt(0) + cffInt(1) + cffInt(0) + cffOp(3072 + 30);
  b.charStrings = endchars(glyphs);
  std::string cs{0};
  for (int i = 1; i < glyphs; ++i) cs += std::string{char(0), char(i * 2)};
  b.charset = cs;
  b.privateDict = cffInt(42) + cffOp(10);
  b.fontDicts = {"", ""};
  return b;
}

TEST(FoFiType1C, FdSelect) {
  // Format 3: glyphs 0-1 dict 1, 2-3 dict 0.
  {
    CffBuilder b = cidFont(4);
    // Format 3 with two ranges: glyph 0 uses dict 1 and glyph 2 uses dict 0, with sentinel 4, the
    // glyph count.
    b.fdSelect = std::string{3, 0, 2, 0, 0, 1, 0, 2, 0, 0, 4};
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    const uint8_t expect[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.ff->fdSelect()[i], expect[i]);
    EXPECT_TRUE(p.ff->privateDict(1).hasStdHW);
    int n = 0;
    std::unique_ptr<uint16_t, void (*)(void*)> map(p.ff->buildCidToGidMap(&n), checkedFree);
    // Glyph 3 has CID 6, so the map holds 7 entries and entry 6 is 3.
    EXPECT_EQ(n, 7);
    EXPECT_EQ(map.get()[6], 3);
  }
  // A range ending above the glyph count rejects the font.
  {
    CffBuilder b = cidFont(4);
    // The sentinel is 5 for a font of 4 glyphs.
    b.fdSelect = std::string{3, 0, 1, 0, 0, 1, 0, 5};
    EXPECT_EQ(ParsedCff(b.build()).ff, nullptr);
  }
  // Format 0 with an index beyond the FDArray uses dict 0.
  {
    CffBuilder b = cidFont(4);
    // Glyph 0 takes dict 1. Glyphs 1 and 3 name dicts 7 and 255, beyond the two that exist, so
    // they fall back to 0.
    b.fdSelect = std::string{0, 1, 7, 0, char(255)};
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    const uint8_t expect[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.ff->fdSelect()[i], expect[i]);
  }
  // Format 0 cut short rejects.
  {
    CffBuilder b = cidFont(4);
    // Format 0 needs a byte for each of the 4 glyphs; only one is given.
    b.fdSelect = std::string{0, 1};
    b.fontDicts.clear();  // nothing after the FDSelect
    EXPECT_EQ(ParsedCff(b.build()).ff, nullptr);
  }
  // No FDArray: one font dict with a default private dict.
  {
    CffBuilder b = cidFont(3);
    b.fontDicts.clear();
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    EXPECT_EQ(p.ff->privateDictCount(), 1);
    EXPECT_FALSE(p.ff->privateDict(0).hasStdHW);
  }
}

// An FDArray of more font dicts than an FDSelect can select (one byte a
// glyph) keeps the first 256: 65,535 empty ones in a document of 1.4 kB
// made a job of 9.8 MB that gs took three minutes to read.
TEST(FoFiType1C, FontDictsPastWhatFdSelectSelects) {
  for (int count : {255, 256, 300, 65535}) {
    CffBuilder b = CffBuilder();
    b.topOps = cffInt(0) + cffInt(1) + cffInt(0) + cffOp(3072 + 30);
    b.charStrings = endchars(3);
    b.charset = std::string{2, 0, 1, 0, 1};  // CIDs 1 and 2
    b.privateDict = cffInt(0) + cffOp(20);
    b.fontDicts = std::vector<std::string>(size_t(count), "");
    // One format 3 range from glyph 0 to sentinel 3 selects font dict 255. Only fonts with at
    // least 256 dicts keep it.
    b.fdSelect = std::string{3, 0, 1, 0, 0, char(255), 0, 3};  // one range: font dict 255
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr) << count;
    EXPECT_EQ(p.ff->privateDictCount(), std::min(count, 256)) << count;
    // Font dict 255 where there is one, else 0.
    EXPECT_EQ(p.ff->fdSelect()[1], count > 255 ? 255 : 0) << count;
  }
}

TEST(FoFiType1C, FontDictPrivateNeedsTwoOperands) {
  CffBuilder b = cidFont(3);
  // In a font dict, a Private with one operand rejects the whole font. In the Top DICT the same
  // thing is only ignored, as the next test shows.
  b.fontDicts = {cffInt(5) + cffOp(18)};  // the builder's Private comes after it
  EXPECT_EQ(ParsedCff(b.build()).ff, nullptr);
  CffBuilder m = cidFont(3);
  // A FontMatrix in the font dict is stored on that dict's private dict, where the writers can
  // combine it with the Top DICT's.
  m.fontDicts = {cffInt(1) + cffInt(0) + cffInt(0) + cffInt(1) + cffInt(0) + cffInt(0) + cffOp(3072 + 7)};
  ParsedCff p(m.build());
  ASSERT_NE(p.ff, nullptr);
  EXPECT_TRUE(p.ff->privateDict(0).hasFontMatrix);
  EXPECT_EQ(p.ff->privateDict(0).fontMatrix[3], 1);
}

TEST(FoFiType1C, TopDictOperatorsWithMissingOperandsAreIgnored) {
  CffBuilder b;
  // Each operator uses only the operands pushed since the one before it. The two-operand FontBBox
  // is dropped, so the later four-operand one sets 1 to 4.
  b.topOps = cffInt(10) + cffInt(20) + cffOp(5) +          // FontBBox with two operands
             cffOp(3072 + 7) +                            // FontMatrix with none
             cffInt(1) + cffInt(2) + cffInt(3) + cffInt(4) + cffOp(5) + cffOp(13) +  // UniqueID with none
             cffInt(5) + cffOp(18);                       // Private with one
  ParsedCff p(b.build());
  ASSERT_NE(p.ff, nullptr);
  const CffTopDict& td = p.ff->topDict();
  EXPECT_EQ(td.fontBBox[0], 1);
  EXPECT_EQ(td.fontBBox[3], 4);
  EXPECT_FALSE(td.hasFontMatrix);
  EXPECT_EQ(td.uniqueID, 0);
  EXPECT_EQ(td.privateSize, 0);
}

TEST(FoFiType1C, Encodings) {
  // Format 0 with a supplement; glyph names from the charset's SIDs.
  {
    CffBuilder b;
    b.charStrings = endchars(3);
    b.charset = std::string{0, 0, 34, 0, 35};  // A, B
    // Format 0 with its supplement flag: codes 65 and 66 name glyphs 1 and 2, and one supplement
    // maps code 67 to SID 36.
    b.encoding = std::string{char(0x80), 2, 65, 66, 1, 67, 0, 36};  // + code 67 -> C
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    const char* const* enc = p.ff->encodingNames();
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(enc[65], "A");
    EXPECT_STREQ(enc[66], "B");
    EXPECT_STREQ(enc[67], "C");
    EXPECT_EQ(enc[68], nullptr);
  }
  // Format 1: a range whose codes run past 255 skips them; the list is longer
  // than the glyphs and supplements still follow it.
  {
    CffBuilder b;
    b.charStrings = endchars(4);
    b.charset = std::string{0, 0, 34, 0, 35, 0, 36};
    // Format 1: the first range puts glyphs 1 and 2 at codes 254 and 255, and glyph 3 takes code
    // 32. The supplement maps code 48 to SID 17.
    b.encoding = std::string{char(0x81), 2, char(254), 1, 32, 5, 1, 48, 0, 17};  // + code 48 -> "zero"
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    const char* const* enc = p.ff->encodingNames();
    EXPECT_STREQ(enc[254], "A");
    EXPECT_STREQ(enc[255], "B");
    EXPECT_STREQ(enc[32], "C");
    EXPECT_STREQ(enc[48], "zero");
  }
  // Codes that all name one long string: the names together take no more
  // than the program holds and 64 kB, the first code's name whole, a short
  // name after the long ones still given.
  {
    CffBuilder b;
    // SID 391 is a string of 1 MiB and SID 392 is "short"; the charset gives them to glyphs 1 and
    // 2.
    b.strings = {std::string(1 << 20, 'g'), "short"};
    b.charStrings = endchars(3);
    b.charset = std::string{0, 1, char(135), 1, char(136)};  // SIDs 391, 392
    // 156 supplements follow: codes 100 to 254 name the long string, and code 255 names "short".
    b.encoding = std::string{char(0x80), 2, 65, 66, char(156)};
    for (int code = 100; code < 255; ++code) b.encoding += std::string{char(code), 1, char(135)};
    b.encoding += std::string{char(255), 1, char(136)};
    ParsedCff p(b.build());
    ASSERT_NE(p.ff, nullptr);
    const char* const* enc = p.ff->encodingNames();
    ASSERT_NE(enc, nullptr);
    ASSERT_NE(enc[65], nullptr);
    EXPECT_EQ(strlen(enc[65]), size_t(1) << 20);
    EXPECT_STREQ(enc[66], "short");
    EXPECT_STREQ(enc[255], "short");
    size_t total = 0;
    // Each name counts its terminating byte too.
    for (int code = 0; code < 256; ++code) total += enc[code] ? strlen(enc[code]) + 1 : 0;
    EXPECT_LE(total, p.bytes.size() + 65536);
  }
  struct Predefined {
    int offset;
    const char* const* table;
  } predefined[] = {{0, StandardEncodingNames}, {1, ExpertEncodingNames}};
  for (const Predefined& c : predefined) {
    CffBuilder b;
    b.encodingOffset = c.offset;
    ParsedCff p(b.build());
    EXPECT_EQ(p.ff->encodingNames(), c.table);
  }
}

}  // namespace
