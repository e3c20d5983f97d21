// The decoders as a PDF stream dictionary reaches them: through the filter
// chain, by long and short names, with their decode parameters, and stacked
// on another filter.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/stream/DCTStream.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"
#include "tests/core_stream_codecs/ByteStream.h"

namespace {

// A stream dictionary: /Filter name, and /DecodeParms with integer entries.
PdfObject streamDict(const char* filter, std::initializer_list<std::pair<const char*, int>> params) {
  // The one scratch value v is filled anew for each entry before it is appended.
  PdfObject dict, v;
  dict.makeDict(nullptr);
  dict.dictAppend("Filter", v.makeName(filter));
  // An empty list adds no /DecodeParms at all, so the DCT test gets a dictionary with /Filter
  // alone.
  if (params.size() > 0) {
    PdfObject p;
    p.makeDict(nullptr);
    for (const auto& kv : params) p.dictAppend(kv.first, v.makeInt(kv.second));
    dict.dictAppend("DecodeParms", &p);
  }
  return dict;
}

std::vector<uint8_t> decodeThroughChain(const std::vector<uint8_t>& data, PdfObject* dict, int* kind = nullptr) {
  // The kind is read from the stream that addFilters returns, so a test can check which decoder
  // the filter name chose.
  std::unique_ptr<Stream> s(Stream::addFilters(new MemStream(data.data(), 0, int64_t(data.size()), nullptr), dict));
  if (kind) *kind = s->streamKind();
  return readAll(s.get());
}

TEST(CodecFilterChain, FaxByLongAndShortName) {
  std::vector<uint8_t> g4 = readFixture("fax-page.g4");
  std::vector<uint8_t> page = readFixture("fax-page.bits");
  for (const char* name : {"CCITTFaxDecode", "CCF"}) {
    // K -1 selects pure two-dimensional (Group 4) coding, and Columns gives the page width in
    // pixels, as the PDF filter parameters define them.
    PdfObject dict = streamDict(name, {{"K", -1}, {"Columns", 2650}});
    int kind = -1;
    EXPECT_EQ(decodeThroughChain(g4, &dict, &kind), page) << name;
    EXPECT_EQ(kind, streamCCITTFax);
    dict.release();
  }
}

TEST(CodecFilterChain, DctByLongAndShortName) {
  std::vector<uint8_t> jpg = readFixture("photo-grey.jpg");
  // The reference bytes come from a decoder built directly, with no filter chain or dictionary in
  // between.
  DCTStream direct(new ByteStream(jpg), -1);
  std::vector<uint8_t> expected = readAll(&direct);
  ASSERT_FALSE(expected.empty());
  for (const char* name : {"DCTDecode", "DCT"}) {
    PdfObject dict = streamDict(name, {});
    int kind = -1;
    EXPECT_EQ(decodeThroughChain(jpg, &dict, &kind), expected) << name;
    EXPECT_EQ(kind, streamDCT);
    dict.release();
  }
}

// A JPEG kept in ASCIIHex: the DCT decoder reads through the first filter.
TEST(CodecFilterChain, DctOverAnotherFilter) {
  std::vector<uint8_t> jpg = readFixture("photo-progressive-grey.jpg");
  std::string hex;
  for (uint8_t b : jpg) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[b >> 4];
    hex += digits[b & 15];
    // A line break follows each 64 digits (every 65 characters), so the hex decoder must also skip
    // white space inside the data.
    if (hex.size() % 65 == 64) hex += '\n';
  }
  // '>' is the ASCIIHex end-of-data mark.
  hex += '>';
  std::vector<uint8_t> data(hex.begin(), hex.end());
  PdfObject dict, v, filters;
  dict.makeDict(nullptr);
  filters.makeArray(nullptr);
  // Filters apply in array order: AHx decodes the raw bytes and DCT reads its output.
  filters.arrayAppend(v.makeName("AHx"));
  filters.arrayAppend(v.makeName("DCT"));
  dict.dictAppend("Filter", &filters);
  DCTStream direct(new ByteStream(jpg), -1);
  EXPECT_EQ(decodeThroughChain(data, &dict), readAll(&direct));
  dict.release();
}

}  // namespace
