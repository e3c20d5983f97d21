#include "engine/core/stream/CCITTFaxStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>

#include "engine/core/object/PdfObject.h"
#include "engine/core/base/GString.h"
#include "tests/core_stream_codecs/ByteStream.h"

namespace {

constexpr int pageColumns = 2650;
constexpr int pageRows = 36;
constexpr int pageRowBytes = (pageColumns + 7) / 8;

struct FaxParams {
  int k = 0;
  bool endOfLine = false;
  bool byteAlign = false;
  int columns = 1728;
  int rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

std::unique_ptr<CCITTFaxStream> makeFax(std::vector<uint8_t> data, const FaxParams& p) {
  return std::make_unique<CCITTFaxStream>(new ByteStream(std::move(data)), p.k, p.endOfLine,
                                          p.byteAlign, p.columns, p.rows, p.endOfBlock,
                                          p.blackIs1);
}

// Bits given as a string of '0' and '1' (spaces ignored), padded with 0.
std::vector<uint8_t> bits(const std::string& s) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// The same test page, coded by libtiff in every way it offers, decodes to the
// page bit for bit.
struct PageCase {
  const char* file;
  int k;
  bool endOfLine;
  bool byteAlign;
};

class FaxPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(FaxPage, DecodesToTheSourceBitmap) {
  const PageCase& c = GetParam();
  std::vector<uint8_t> expected = readFixture("fax-page.bits");
  ASSERT_EQ(expected.size(), size_t(pageRows * pageRowBytes));
  FaxParams p;
  p.k = c.k;
  p.endOfLine = c.endOfLine;
  p.byteAlign = c.byteAlign;
  p.columns = pageColumns;
  p.rows = pageRows;
  auto s = makeFax(readFixture(c.file), p);
  EXPECT_EQ(readAll(s.get()), expected);
  EXPECT_EQ(readAll(s.get(), 1000), expected) << "second rewind, block reads";
}

INSTANTIATE_TEST_SUITE_P(
    Libtiff, FaxPage,
    ::testing::Values(PageCase{"fax-page.g3-1d", 0, true, false},
                      PageCase{"fax-page.g3-1d-fill", 0, true, true},
                      PageCase{"fax-page.g3-2d", 4, true, false},
                      PageCase{"fax-page.g3-2d-fill", 4, true, true},
                      PageCase{"fax-page.g4", -1, false, false},
                      // EndOfLine only matters for damaged rows
                      PageCase{"fax-page.g3-1d", 0, false, false},
                      PageCase{"fax-page.g4", -1, true, false}),
    [](const ::testing::TestParamInfo<PageCase>& info) {
      std::string n = std::string(info.param.file).substr(9) + (info.param.endOfLine ? "_eol" : "");
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

TEST(CCITTFaxStream, InlineImageDataIsReadOnlyAsFarAsNeeded) {
  // An inline image's data sits in the content stream before "EI": the
  // decoder must not take bytes beyond its own data from it.
  std::vector<uint8_t> g4 = readFixture("fax-page.g4");
  std::vector<uint8_t> content = g4;
  for (char c : std::string("\nEI Q\n")) content.push_back(uint8_t(c));
  MemStream page(content.data(), 0, int64_t(content.size()), nullptr);
  page.rewind();
  CCITTFaxStream image(new EmbedStream(&page, nullptr, false, 0), -1, false, false, pageColumns, pageRows, true,
                       false);
  image.rewind();
  std::vector<uint8_t> got(size_t(pageRows * pageRowBytes) + 10);
  int n = 0, k;
  while ((k = image.readBlock(got.data() + n, int(got.size()) - n)) > 0) n += k;
  got.resize(size_t(n));
  EXPECT_EQ(readFixture("fax-page.bits"), got);
  EXPECT_LE(page.position(), int64_t(g4.size()));
}

TEST(CCITTFaxStream, BlackIs1InvertsEveryByte) {
  std::vector<uint8_t> expected = readFixture("fax-page.bits");
  for (auto& b : expected) b = uint8_t(~b);
  FaxParams p;
  p.k = -1;
  p.columns = pageColumns;
  p.blackIs1 = true;
  auto s = makeFax(readFixture("fax-page.g4"), p);
  EXPECT_EQ(readAll(s.get()), expected);
}

TEST(CCITTFaxStream, VerticalZeroOnWhiteReferenceGivesWhiteRows) {
  FaxParams p;
  p.k = -1;
  p.columns = 8;
  // Eight V0 codes: eight white rows.
  EXPECT_EQ(readAll(makeFax(bits("11111111"), p).get()), std::vector<uint8_t>(8, 0xFF));
  p.blackIs1 = true;
  EXPECT_EQ(readAll(makeFax(bits("11111111"), p).get()), std::vector<uint8_t>(8, 0x00));
}

TEST(CCITTFaxStream, RowsEndOnByteBoundaryWithZeroPadding) {
  FaxParams p;
  p.k = -1;
  p.columns = 10;
  // V0 (white row); then horizontal: white 1 (000111), black 9 (000100).
  auto out = readAll(makeFax(bits("1 001 000111 000100"), p).get());
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xC0) << "two white pixels, six zero pad bits";
  EXPECT_EQ(out[2], 0x80);
  EXPECT_EQ(out[3], 0x00);
  p.blackIs1 = true;
  out = readAll(makeFax(bits("1 001 000111 000100"), p).get());
  EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x3F, 0x7F, 0xFF})) << "the pad bits are inverted too";
}

TEST(CCITTFaxStream, RowsEndTheDataWhenEndOfBlockIsOff) {
  FaxParams p;
  p.k = -1;
  p.columns = 8;
  p.rows = 2;
  p.endOfBlock = false;
  EXPECT_EQ(readAll(makeFax(bits("11111111"), p).get()).size(), 2u);
  p.endOfBlock = true;  // rows are then only a hint
  EXPECT_EQ(readAll(makeFax(bits("11111111"), p).get()).size(), 8u);
}

TEST(CCITTFaxStream, EndOfFacsimileBlockEndsTheData) {
  FaxParams p;
  p.k = -1;
  p.columns = 8;
  // Two rows, EOFB (two EOLs), then bits that would make more rows.
  auto out = readAll(makeFax(bits("1 1 000000000001 000000000001 11111111"), p).get());
  EXPECT_EQ(out.size(), 2u);
}

// Without EOLs, EncodedByteAlign means every row starts on a byte boundary.
TEST(CCITTFaxStream, ByteAlignedRowsWithoutEndOfLine) {
  struct Case {
    const char* what;
    int k;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"G4: V0 then seven fill bits", -1, {0x80, 0x80, 0x80}},
      {"1-D: white 8 (10011) then three fill bits", 0, {0x98, 0x98, 0x98}},
  };
  for (const Case& c : cases) {
    FaxParams p;
    p.k = c.k;
    p.columns = 8;
    p.byteAlign = true;
    EXPECT_EQ(readAll(makeFax(c.data, p).get()), std::vector<uint8_t>(3, 0xFF)) << c.what;
  }
}

TEST(CCITTFaxStream, LeadingFillBitsAreSkipped) {
  std::vector<uint8_t> data = readFixture("fax-page.g3-1d");
  data.insert(data.begin(), {0x00, 0x00, 0x00});
  FaxParams p;
  p.endOfLine = true;
  p.columns = pageColumns;
  EXPECT_EQ(readAll(makeFax(data, p).get()), readFixture("fax-page.bits"));
}

// A vertical-left step from a change near the left edge points before the
// row; the position is held at 0 and the row still decodes.
TEST(CCITTFaxStream, VerticalLeftNeverGoesBeforeTheRow) {
  FaxParams p;
  p.k = -1;
  p.columns = 8;
  // Row 1: horizontal, white 1 (000111), black 7 (00011).
  // Row 2: VL3 against b1 = 1 (a1 = -2), then V0 to the end: all black.
  auto out = readAll(makeFax(bits("001 000111 00011  0000010 1"), p).get());
  EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x00}));
}

// Damage one byte in the middle of the Group 3 page. With EndOfLine the
// decoder finds the next EOL and the rest of the page comes out intact.
TEST(CCITTFaxStream, DamagedRowResynchronisesOnEndOfLine) {
  std::vector<uint8_t> data = readFixture("fax-page.g3-1d");
  std::vector<uint8_t> expected = readFixture("fax-page.bits");
  data[data.size() / 3] ^= 0xFF;
  data[data.size() / 3 + 1] ^= 0x5A;
  FaxParams p;
  p.endOfLine = true;
  p.columns = pageColumns;
  std::vector<uint8_t> out = readAll(makeFax(data, p).get());
  ASSERT_EQ(out.size(), expected.size());
  int badRows = 0;
  for (int r = 0; r < pageRows; ++r) {
    badRows += !std::equal(out.begin() + r * pageRowBytes, out.begin() + (r + 1) * pageRowBytes,
                           expected.begin() + r * pageRowBytes);
  }
  EXPECT_EQ(badRows, 1) << "only the damaged row differs";

  // Without EndOfLine nothing skips ahead: decoding goes on from the bit
  // where the damage was found, which gives a different page.
  p.endOfLine = false;
  EXPECT_NE(readAll(makeFax(data, p).get()), out);
}

TEST(CCITTFaxStream, ColumnsAreCappedBeforeAllocation) {
  FaxParams p;
  for (int columns : {INT_MAX, INT_MAX - 1, CCITTFaxStream::maxColumns + 1}) {
    p.columns = columns;
    auto s = makeFax(bits("1"), p);
    EXPECT_EQ(s->columns(), CCITTFaxStream::maxColumns);
  }
  for (int columns : {0, -5, INT_MIN}) {
    p.columns = columns;
    EXPECT_EQ(makeFax(bits("1"), p)->columns(), 1);
  }
  p.columns = 16;
  p.rows = -3;  // a negative row count is no limit
  p.endOfBlock = false;
  p.k = -1;
  EXPECT_EQ(readAll(makeFax(bits("1111"), p).get()).size(), 8u);
}

TEST(CCITTFaxStream, EmptySourceHasNoRows) {
  for (int k : {-1, 0, 2}) {
    FaxParams p;
    p.k = k;
    EXPECT_TRUE(readAll(makeFax({}, p).get()).empty()) << k;
  }
}

// Garbage in every mode: whole rows only, and (under the sanitizers) no
// access outside the line arrays.
TEST(CCITTFaxStream, RandomDataGivesWholeRows) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 300; ++iter) {
    std::vector<uint8_t> data(rng() % 200);
    for (auto& b : data) b = uint8_t(rng() % 4 == 0 ? 0 : rng());
    FaxParams p;
    p.k = int(rng() % 3) - 1;
    p.endOfLine = rng() & 1;
    p.byteAlign = rng() & 1;
    p.endOfBlock = rng() & 1;
    p.columns = 1 + int(rng() % 40);
    p.rows = int(rng() % 5);
    auto out = readAll(makeFax(data, p).get());
    EXPECT_EQ(out.size() % size_t((p.columns + 7) / 8), 0u);
  }
}

// The filter chain's maker takes each parameter only with its proper type.
TEST(CCITTFaxStream, MakerReadsDecodeParameters) {
  PdfObject params;
  params.makeDict(nullptr);
  PdfObject v;
  params.dictAppend("K", v.makeInt(-1));
  params.dictAppend("Columns", v.makeInt(8));
  params.dictAppend("BlackIs1", v.makeBool(true));
  params.dictAppend("Rows", v.makeReal(2.0));          // wrong type: default 0
  params.dictAppend("EndOfBlock", v.makeName("false"));  // wrong type: default true
  std::unique_ptr<Stream> s(makeCCITTFaxFilter(new ByteStream(bits("1111")), &params));
  EXPECT_EQ(readAll(s.get()), std::vector<uint8_t>(4, 0x00));
  std::unique_ptr<GString> text(s->psFilterText(2, ""));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->cString(), "<< /K -1 /Columns 8 /BlackIs1 true >> /CCITTFaxDecode filter\n");
  params.release();

  std::unique_ptr<Stream> byDefault(makeCCITTFaxFilter(new ByteStream({}), nullptr));
  text.reset(byDefault->psFilterText(2, ""));
  EXPECT_STREQ(text->cString(), "<< /Columns 1728 >> /CCITTFaxDecode filter\n");
}

TEST(CCITTFaxStream, FilterTextAndKind) {
  FaxParams p;
  p.k = -1;
  p.columns = 100;
  p.rows = 7;
  p.blackIs1 = true;
  p.endOfBlock = false;
  auto s = makeFax(bits("1"), p);
  EXPECT_EQ(s->streamKind(), streamCCITTFax);
  EXPECT_EQ(s->psFilterText(1, ""), nullptr);
  std::unique_ptr<GString> text(s->psFilterText(2, "  "));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->cString(),
               "  << /K -1 /Columns 100 /Rows 7 /EndOfBlock false /BlackIs1 true >> /CCITTFaxDecode filter\n");
  EXPECT_TRUE(s->producesBinary(false));
}

}  // namespace
