// The Flate decoder against zlib-made fixtures and hand-built blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/stream/FlateStream.h"
#include "tests/core_stream/StreamTestUtil.h"

namespace {

struct Flate {
  Bytes data;
  std::unique_ptr<FlateStream> s;
  explicit Flate(Bytes d, int predictor = 1, int columns = 1) : data(std::move(d)) {
    s.reset(new FlateStream(new MemStream(data.data(), 0, int64_t(data.size()), nullptr), predictor, columns, 1, 8));
  }
};

Bytes inflate(const Bytes& z) { return readAll(Flate(z).s.get()); }

TEST(Flate, MatchesZlibFixtures) {
  Bytes text = fixture("text.bin");
  Bytes binary = fixture("binary.bin");
  struct Case {
    const char* file;
    Bytes expect;
  } cases[] = {
      {"text_l0.zlib", text},    {"text_l1.zlib", text},    {"text_l6.zlib", text},
      {"text_l9.zlib", text},    {"text_fixed.zlib", text}, {"binary_l6.zlib", binary},
      {"dynamic_stored.zlib", [&] {
         Bytes b = prefix(text, 5000);
         Bytes tail = prefix(binary, 40000);
         b.insert(b.end(), tail.begin(), tail.end());
         return b;
       }()},
  };
  for (const Case& c : cases) {
    Flate f(fixture(c.file));
    ASSERT_FALSE(f.data.empty()) << c.file;
    EXPECT_EQ(c.expect, readAll(f.s.get())) << c.file;
    // Block reads of several sizes, and a second pass after a rewind.
    EXPECT_EQ(c.expect, readAllBlocks(f.s.get(), 4096)) << c.file;
    EXPECT_EQ(c.expect, readAllBlocks(f.s.get(), 333)) << c.file;
    EXPECT_EQ(c.expect, readAllBlocks(f.s.get(), 100000)) << c.file;
  }
}

// Codes of up to 15 bits, literal/length and distance (longer than the
// first lookup): a complete set decodes as zlib does; in an incomplete one
// the missing 15-bit code ends the data after the bytes before it.
TEST(Flate, LongCodesAndGapsInTheirTables) {
  Bytes expect = fixture("long-codes.bin");
  ASSERT_EQ(expect.size(), 320u);
  Flate f(fixture("long-codes.zlib"));
  EXPECT_EQ(expect, readAll(f.s.get()));
  EXPECT_EQ(expect, readAllBlocks(f.s.get(), 7));
  Bytes before;
  for (int i = 0; i < 300; ++i) before.push_back(uint8_t('a' + (i * 5) % 14));
  EXPECT_EQ(before, inflate(fixture("long-codes-gap.zlib")));
}

TEST(Flate, Headers) {
  // "hello" as raw deflate (fixed codes), after different header bytes.
  Bytes body = {0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00};
  struct Case {
    uint8_t cmf, flg;
    bool ok;
  } cases[] = {{0x78, 0x9c, true}, {0x78, 0x9d, false}, {0x78, 0xbb, false}, {0x08, 0x1d, true},
               {0x79, 0x5a, false} /* method 9 */};
  for (const Case& c : cases) {
    Bytes z = {c.cmf, c.flg};
    z.insert(z.end(), body.begin(), body.end());
    EXPECT_EQ(c.ok ? bytesOf("hello") : Bytes(), inflate(z)) << int(c.cmf) << " " << int(c.flg);
  }
  EXPECT_EQ(Bytes(), inflate({0x78}));
}

TEST(Flate, MissingChecksumAndTruncation) {
  Bytes text = fixture("text.bin");
  Bytes z = fixture("text_l6.zlib");
  EXPECT_EQ(text, inflate(prefix(z, z.size() - 4)));
  for (size_t cut : {z.size() / 2, z.size() / 5, size_t(200)}) {
    Bytes got = inflate(prefix(z, cut));
    ASSERT_LT(got.size(), text.size()) << cut;
    EXPECT_GT(got.size(), cut) << cut;
    EXPECT_EQ(prefix(text, got.size()), got) << cut;
  }
  // A stored block cut short keeps the bytes copied before the cut.
  Bytes stored = fixture("text_l0.zlib");
  Bytes got = inflate(prefix(stored, 1000));
  EXPECT_EQ(prefix(text, 1000 - 2 - 5), got);
}

// Writes deflate bits: plain fields least significant bit first, Huffman
// codes most significant bit first.
class Bits {
 public:
  Bits& field(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bit((v >> i) & 1);
    return *this;
  }
  Bits& code(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
    return *this;
  }
  // Fixed-code literal/length symbol.
  Bits& sym(int s) {
    if (s < 144) return code(0x30 + s, 8);
    if (s < 256) return code(0x190 + s - 144, 9);
    if (s < 280) return code(s - 256, 7);
    return code(0xc0 + s - 280, 8);
  }
  Bytes zlib() const {
    Bytes out(2 + bytes_.size());
    out[0] = 0x78, out[1] = 0x9c;
    std::copy(bytes_.begin(), bytes_.end(), out.begin() + 2);
    return out;
  }

 private:
  void bit(int b) {
    if (n_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= uint8_t(1 << (n_ % 8));
    ++n_;
  }
  Bytes bytes_;
  int n_ = 0;
};

TEST(Flate, FixedBlockCopies) {
  // 'A', then length 258 at distance 1: 259 A's.
  Bytes z = Bits().field(1, 1).field(1, 2).sym('A').sym(285).code(0, 5).sym(256).zlib();
  EXPECT_EQ(Bytes(259, 'A'), inflate(z));
  // A distance reaching before the first byte copies the zeroed window.
  z = Bits().field(1, 1).field(1, 2).sym('A').sym(257).code(3, 5).sym(256).zlib();
  EXPECT_EQ(Bytes({'A', 0, 0, 0}), inflate(z));
  // Lengths 286 and 287 count as 258 with no extra bits.
  z = Bits().field(1, 1).field(1, 2).sym('B').sym(287).code(0, 5).sym(256).zlib();
  EXPECT_EQ(Bytes(259, 'B'), inflate(z));
  // Length with extra bits: symbol 265 is 11 + 1 extra bit.
  z = Bits().field(1, 1).field(1, 2).sym('x').sym('y').sym(265).field(1, 1).code(1, 5).sym(256).zlib();
  EXPECT_EQ(bytesOf("xyxyxyxyxyxyxy"), inflate(z));
}

TEST(Flate, ASecondPassDecodesLikeTheFirst) {
  // 'B', then 3 bytes from 4 back (before the start: the zeroed window),
  // then 'C' and 128 x 258 copies of it, which wrap the ring. Were the
  // window kept across a rewind, the second pass would copy 'C's.
  Bits b;
  b.field(1, 1).field(1, 2).sym('B').sym(257).code(3, 5).sym('C');
  for (int i = 0; i < 128; ++i) b.sym(285).code(0, 5);
  b.sym(256);
  Flate f(b.zlib());
  Bytes first = readAll(f.s.get());
  ASSERT_EQ(size_t(4 + 1 + 128 * 258), first.size());
  EXPECT_EQ(Bytes({'B', 0, 0, 0, 'C'}), prefix(first, 5));
  EXPECT_EQ(first, readAll(f.s.get()));
  EXPECT_EQ(first, readAllBlocks(f.s.get(), 1000));
}

TEST(Flate, DataErrorsEndTheDataAtTheLastGoodByte) {
  struct Case {
    const char* what;
    Bytes z;
    Bytes expect;
  };
  std::vector<Case> cases = {
      {"distance code 30", Bits().field(1, 1).field(1, 2).sym('A').sym(257).code(30, 5).sym(256).zlib(), bytesOf("A")},
      {"distance code 31", Bits().field(1, 1).field(1, 2).sym('A').sym(257).code(31, 5).sym(256).zlib(), bytesOf("A")},
      {"block type 3", Bits().field(1, 1).field(3, 2).field(0, 16).zlib(), Bytes()},
      {"no end of block, no more blocks", Bits().field(0, 1).field(1, 2).sym('Q').zlib(), bytesOf("Q")},
  };
  // Code-length code lengths all 1: 19 one-bit codes cannot exist.
  {
    Bits b;
    b.field(1, 1).field(2, 2).field(0, 5).field(0, 5).field(15, 4);
    for (int i = 0; i < 19; ++i) b.field(1, 3);
    b.code(0, 1);
    cases.push_back({"over-subscribed code-length code", b.zlib(), Bytes()});
  }
  // Over-subscribed literal/length lengths: 258 codes of length 1.
  {
    Bits b;
    b.field(1, 1).field(2, 2).field(0, 5).field(0, 5).field(14, 4);
    // Order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: give 18 and 1 a
    // length of 1 (codes 1 and 0).
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int sym : order) b.field(sym == 18 || sym == 1 ? 1 : 0, 3);
    for (int i = 0; i < 258; ++i) b.code(0, 1);  // length 1, 258 times
    b.sym(256);
    cases.push_back({"over-subscribed literal lengths", b.zlib(), Bytes()});
  }
  // A repeat that runs past the number of lengths.
  {
    Bits b;
    b.field(1, 1).field(2, 2).field(0, 5).field(0, 5).field(14, 4);
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int sym : order) b.field(sym == 18 || sym == 1 ? 1 : 0, 3);
    b.code(1, 1).field(127, 7).code(1, 1).field(127, 7).code(1, 1).field(127, 7);  // 3 x 138 zeros
    cases.push_back({"repeat past the end", b.zlib(), Bytes()});
  }
  for (const Case& c : cases) EXPECT_EQ(c.expect, inflate(c.z)) << c.what;
}

TEST(Flate, InlineImageDataIsReadOnlyAsFarAsNeeded) {
  // An inline image's data sits in the content stream before "EI": the
  // decoder must not take bytes beyond its own data (and checksum) from it.
  Bytes z = fixture("text_l6.zlib");
  Bytes content = z;
  for (char c : std::string("\nEI Q\n")) content.push_back(uint8_t(c));
  MemStream page(content.data(), 0, int64_t(content.size()), nullptr);
  page.rewind();
  FlateStream image(new EmbedStream(&page, nullptr, false, 0), 1, 1, 1, 8);
  image.rewind();
  Bytes got;
  int c;
  while ((c = image.readByte()) >= 0) got.push_back(uint8_t(c));
  EXPECT_EQ(fixture("text.bin"), got);
  EXPECT_LE(page.position(), int64_t(z.size()));
  EXPECT_GE(page.position(), int64_t(z.size()) - 4);
}

TEST(Flate, LargeStoredBlock) {
  Bytes data;
  for (int i = 0; i < 40000; ++i) data.push_back(uint8_t(i * 31 + i / 256));
  Bytes z = {0x78, 0x01, 0x01, uint8_t(40000 & 0xff), uint8_t(40000 >> 8), uint8_t(~40000 & 0xff), uint8_t((~40000 >> 8) & 0xff)};
  z.insert(z.end(), data.begin(), data.end());
  EXPECT_EQ(data, inflate(z));
  Flate f(z);
  EXPECT_EQ(data, readAllBlocks(f.s.get(), 1 << 16));
}

TEST(Flate, PeekAndRawBytesWithAPredictor) {
  // Python: zlib.compress(bytes([2, 1, 2, 2, 1, 1])): two "Up" rows.
  Bytes z = {0x78, 0x9c, 0x63, 0x62, 0x64, 0x62, 0x62, 0x64, 0x04, 0x00, 0x00, 0x28, 0x00, 0x0a};
  Flate f(z, 12, 2);
  f.s->rewind();
  EXPECT_EQ(1, f.s->peekByte());
  EXPECT_EQ(1, f.s->readByte());
  EXPECT_EQ(2, f.s->readByte());
  EXPECT_EQ(2, f.s->readByte());
  EXPECT_EQ(3, f.s->readByte());
  EXPECT_EQ(-1, f.s->readByte());
  EXPECT_EQ(Bytes({1, 2, 2, 3}), readAll(f.s.get()));
  Flate raw(z);
  raw.s->rewind();
  EXPECT_EQ(2, raw.s->readRawByte());
  EXPECT_EQ(1, raw.s->peekByte());
}

}  // namespace
