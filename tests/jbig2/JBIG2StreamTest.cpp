#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/FilterChain.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"
#include "engine/raster/jbig2/JBIG2Stream.h"
#include "tests/jbig2/JBIG2TestWriter.h"

using namespace jbig2test;

namespace {

Bytes readFile(const std::string& path) {
  Bytes d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  uint8_t buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  return d;
}

// Everything the filter delivers, through the filter chain's plug.
struct Decoded {
  Bytes bytes;
};

Bytes decodeThroughFilter(const Bytes& page, const Bytes* globals) {
  installJBIG2Filter();
  PdfObject params;
  params.makeDict(nullptr);
  if (globals) {
    PdfObject g;
    g.makeStream(new MemStream(globals->data(), 0, int64_t(globals->size()), nullptr));
    params.dictValue()->set("JBIG2Globals", &g);
  }
  Stream* s = Stream::makeFilterStream("JBIG2Decode", new MemStream(page.data(), 0, int64_t(page.size()), nullptr),
                                       &params);
  Bytes out;
  s->rewind();
  uint8_t buf[1000];
  for (int n; (n = s->readBlock(buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  EXPECT_EQ(s->readByte(), -1);
  // A second pass decodes everything again and gives the same bytes.
  s->rewind();
  Bytes again;
  for (int c; (c = s->readByte()) >= 0;) again.push_back(uint8_t(c));
  EXPECT_EQ(again, out);
  delete s;
  params.release();
  return out;
}

std::unique_ptr<JBIG2Bitmap> decode(const Bytes& page, const Bytes& globals = Bytes(),
                                    const JBIG2Budget* budget = nullptr) {
  return JBIG2Stream::decodeSegments(globals.data(), globals.size(), page.data(), page.size(), budget);
}

Image toImage(const JBIG2Bitmap& b) {
  Image im(b.width(), b.height());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) im.set(x, y, b.pixelAt(x, y));
  return im;
}

const int kAtx[4] = {3, -3, 2, -2}, kAty[4] = {-1, -1, -2, -2};

Bytes genericRegion(const Image& im, int x, int y, int op, int templ = 0, bool tpgdon = false) {
  Bytes d = regionInfo(uint32_t(im.w), uint32_t(im.h), uint32_t(x), uint32_t(y), op);
  d.push_back(uint8_t((templ << 1) | (tpgdon ? 8 : 0)));
  for (int i = 0; i < (templ == 0 ? 4 : 1); ++i) {
    d.push_back(uint8_t(int8_t(kAtx[i])));
    d.push_back(uint8_t(int8_t(kAty[i])));
  }
  Arith a;
  encodeGeneric(a, im, templ, tpgdon, kAtx, kAty);
  append(d, a.finish());
  return d;
}

Image pattern(int w, int h, int seed) {
  Image im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.set(x, y, ((x * 7 + y * 13 + seed) % 5) < 2);
  return im;
}

// ---- Fixtures: every one was accepted only when jbig2dec decoded it to the
// image its writer meant; the decoder must deliver jbig2dec's PBM exactly
// (make-fixtures.sh).

class Fixture : public ::testing::TestWithParam<const char*> {};

TEST_P(Fixture, MatchesJbig2dec) {
  std::string base = std::string(PG_JBIG2_DATA) + "/" + GetParam();
  Bytes page = readFile(base + ".jb2"), globals = readFile(base + ".glob.jb2"), pbm = readFile(base + ".pbm");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(pbm.empty());
  // PBM: "P4\nW H\n" then rows, 1 = black.
  int w = 0, h = 0, headerLen = 0;
  ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(pbm.data()), "P4\n%d %d\n%n", &w, &h, &headerLen), 2);
  Bytes rows(pbm.begin() + headerLen, pbm.end());
  Bytes out = decodeThroughFilter(page, globals.empty() ? nullptr : &globals);
  // The filter delivers the rows inverted: black pixels read as 0 bits.
  ASSERT_EQ(out.size(), rows.size());
  int line = (w + 7) / 8;
  for (size_t i = 0; i < rows.size(); ++i) {
    uint8_t want = rows[i];
    uint8_t got = uint8_t(out[i] ^ 0xFF);
    // Bits past the width are padding.
    if (int(i % size_t(line)) == line - 1 && (w & 7)) {
      want &= uint8_t(0xFF << (8 - (w & 7)));
      got &= uint8_t(0xFF << (8 - (w & 7)));
    }
    ASSERT_EQ(got, want) << "row " << i / size_t(line) << " byte " << i % size_t(line);
  }
}

INSTANTIATE_TEST_SUITE_P(Jbig2dec, Fixture,
                         ::testing::Values("generic-t0", "generic-t0-tp-at", "generic-t1-tp", "generic-t2-tp",
                                           "generic-t3-tp-at", "generic-operators", "generic-striped",
                                           "generic-unknown-length", "refine-t0", "refine-t0-tp", "refine-t1",
                                           "refine-t1-tp", "text-arith", "text-arith-t1-strips-bl",
                                           "text-arith-t2-globals", "text-arith-t3-refine", "text-huffman",
                                           "text-huffman-strips-globals", "halftone-t0", "halftone-t1-skip-rotated",
                                           "halftone-t2-overlap", "halftone-t3-one-pattern", "mmr-page",
                                           "mmr-offset", "text-transposed-topright", "text-transposed-bottomleft",
                                           "text-bottomright-soffset", "text-huffman-refine-flags",
                                           "text-huffman-b7", "text-huffman-b12", "text-huffman-b10-b13",
                                           "text-huffman-user-tables", "text-huffman-b3-b5", "text-huffman-b9",
                                           "symbol-refagg", "symbol-huffman-mmr",
                                           // jbig2dec lacks retained contexts and misreads Huffman
                                           // refinements: the writer's image.
                                           "self-symbol-retained", "self-text-huffman-refine-t0",
                                           "self-text-huffman-refine-t1"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// ---- The stream and its page.

TEST(JBIG2Stream, EmptyPageDeliversInvertedWhite) {
  Bytes s = segment(0, 48, {}, pageInfo(10, 2, 0));
  EXPECT_EQ(decodeThroughFilter(s, nullptr), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(JBIG2Stream, OpenHeightPageGrowsWithItsRegions) {
  Image r(8, 20);
  for (auto& p : r.px) p = 1;
  Bytes s = segment(0, 48, {}, pageInfo(16, 0xFFFFFFFF, 1, 0x8040));
  auto page = decode(s);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->height(), 64);
  append(s, segment(1, 38, {}, genericRegion(r, 0, 80, 2)));
  page = decode(s);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->height(), 100);
  // New rows take the default pixel; the XORed region flips it.
  EXPECT_EQ(page->pixelAt(12, 70), 1);
  EXPECT_EQ(page->pixelAt(3, 90), 0);
  EXPECT_EQ(page->pixelAt(12, 90), 1);
}

TEST(JBIG2Stream, HeaderForms) {
  Image r = pattern(12, 6, 1);
  struct Case {
    const char* what;
    Bytes data;
    bool decodesRegion;
  };
  std::vector<Case> cases;
  // A region before the page information ends the parse: nothing at all.
  {
    Bytes s = segment(1, 38, {}, genericRegion(r, 0, 0, 0));
    append(s, segment(0, 48, {}, pageInfo(16, 8, 0)));
    EXPECT_FALSE(decode(s)) << "region before page";
  }
  // Segment 300 refers with 2-byte numbers; an end of page of length 0 and
  // unknown segment types are skipped; parsing goes on to the region.
  {
    Bytes s = segment(0, 48, {}, pageInfo(16, 8, 0));
    append(s, segment(300, 62, {7, 0x1234}, Bytes{1, 2, 3}));
    append(s, segment(70000, 62, {1, 2}, Bytes{}));
    append(s, segment(2, 49, {}, {}));
    append(s, segment(3, 33, {}, Bytes(5, 0xAA)));
    append(s, segment(4, 38, {}, genericRegion(r, 2, 1, 0)));
    cases.push_back({"header forms", s, true});
  }
  // A handler that reads less than the data length: the rest is skipped.
  {
    Bytes s = segment(0, 48, {}, pageInfo(16, 8, 0));
    Bytes pi = pageInfo(16, 8, 0);
    pi.resize(pi.size() + 100, 0x55);
    append(s, segment(1, 48, {}, pi));
    append(s, segment(4, 38, {}, genericRegion(r, 2, 1, 0)));
    cases.push_back({"short handler", s, true});
  }
  // More than 65536 bytes left unread stops the parse.
  {
    Bytes s = segment(0, 48, {}, pageInfo(16, 8, 0));
    Bytes pi = pageInfo(16, 8, 0);
    pi.resize(pi.size() + 70000, 0);
    append(s, segment(1, 48, {}, pi));
    append(s, segment(4, 38, {}, genericRegion(r, 2, 1, 0)));
    cases.push_back({"too much unread", s, false});
  }
  // A long-form referred-to count far beyond the data stops the parse at
  // once, without allocating for it.
  {
    Bytes s = segment(0, 48, {}, pageInfo(16, 8, 0));
    Bytes h;
    put32(h, 9);
    h.push_back(62);
    put32(h, 0xFFFFFFFF);  // count 0x1FFFFFFF
    append(s, h);
    s.resize(s.size() + 64, 0);
    cases.push_back({"huge referred count", s, false});
  }
  for (const Case& c : cases) {
    auto page = decode(c.data);
    ASSERT_TRUE(page) << c.what;
    Image want(16, 8);
    if (c.decodesRegion)
      for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) want.set(x + 2, y + 1, r.at(x, y));
    EXPECT_EQ(toImage(*page), want) << c.what;
  }
}

TEST(JBIG2Stream, GlobalsThatAreNotAStreamAreIgnored) {
  Image r = pattern(12, 6, 2);
  Bytes s = segment(0, 48, {}, pageInfo(16, 8, 0));
  append(s, segment(1, 38, {}, genericRegion(r, 0, 0, 0)));
  installJBIG2Filter();
  PdfObject params, g;
  params.makeDict(nullptr);
  g.makeDict(nullptr);
  params.dictValue()->set("JBIG2Globals", &g);
  Stream* str = Stream::makeFilterStream("JBIG2Decode", new MemStream(s.data(), 0, int64_t(s.size()), nullptr), &params);
  str->rewind();
  int n = 0;
  while (str->readByte() >= 0) ++n;
  EXPECT_EQ(n, 16);
  delete str;
  params.release();
}

TEST(JBIG2Bitmap, CompositeClipsAndCombines) {
  JBIG2Bitmap page(0, 8, 1, nullptr);
  JBIG2Bitmap src(0, 16, 1, nullptr);
  src.fillOne();
  page.composite(src, -4, 0, 2);
  EXPECT_EQ(page.rows()[0], 0xFF);
  // Operators on one byte: page 1100 xxxx, source 1010 at x = 0.
  struct Case {
    int op;
    uint8_t want;
  } cases[] = {{0, 0xE0}, {1, 0x80}, {2, 0x60}, {3, 0x90}, {4, 0xA0}, {5, 0xC0}};
  for (const Case& c : cases) {
    JBIG2Bitmap p(0, 4, 1, nullptr), s(0, 4, 1, nullptr);
    p.rows()[0] = 0xC0;
    s.rows()[0] = 0xA0;
    p.composite(s, 0, 0, c.op);
    EXPECT_EQ(p.rows()[0] & 0xF0, c.want) << "op " << c.op;
  }
  // An unaligned placement across bytes, clipped at the right and bottom.
  JBIG2Bitmap wide(0, 20, 3, nullptr), blob(0, 9, 5, nullptr);
  blob.fillOne();
  wide.composite(blob, 13, 1, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(wide.pixelAt(x, y), y >= 1 && x >= 13) << x << "," << y;
  wide.composite(blob, 0, INT_MIN, 0);
  EXPECT_EQ(wide.pixelAt(0, 1), 0);
  // An extract reads outside pixels as 0.
  std::unique_ptr<JBIG2Bitmap> ex(wide.extractRegion(15, 2, 10, 3, nullptr));
  EXPECT_EQ(ex->pixelAt(0, 0), 1);
  EXPECT_EQ(ex->pixelAt(4, 0), 1);
  EXPECT_EQ(ex->pixelAt(5, 0), 0);
  EXPECT_EQ(ex->pixelAt(0, 1), 0);
  // Extracts far outside (the offsets are negated) read all 0.
  for (int far : {INT_MIN, INT_MAX}) {
    std::unique_ptr<JBIG2Bitmap> out(wide.extractRegion(far, far, 9, 2, nullptr));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 9; ++x) EXPECT_EQ(out->pixelAt(x, y), 0);
  }
}

// Against a pixel-by-pixel reference: sources wide enough for whole-byte
// runs, at every bit offset, partly outside the destination on either side,
// with every operator.
TEST(JBIG2Bitmap, CompositeMatchesPixelReference) {
  unsigned seed = 7;
  auto rnd = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  auto put = [](JBIG2Bitmap& b, int x, int y, int v) {
    uint8_t* p = b.rows() + int64_t(y) * b.lineSize() + (x >> 3);
    uint8_t m = uint8_t(0x80 >> (x & 7));
    *p = uint8_t(v ? *p | m : *p & ~m);
  };
  const int W = 45, H = 6;
  for (int op = 0; op <= 4; ++op)
    for (int sw : {1, 7, 8, 9, 23, 40, 61})
      for (int x = -19; x <= 50; x += 3) {
        JBIG2Bitmap dst(0, W, H, nullptr), src(0, sw, 4, nullptr);
        for (int y = 0; y < H; ++y)
          for (int i = 0; i < W; ++i) put(dst, i, y, int(rnd() & 1));
        for (int y = 0; y < 4; ++y)
          for (int i = 0; i < sw; ++i) put(src, i, y, int(rnd() & 1));
        JBIG2Bitmap want(0, dst);
        int y0 = x % 3 - 1;
        for (int y = 0; y < H; ++y)
          for (int i = 0; i < W; ++i) {
            int sx = i - x, sy = y - y0;
            if (sx < 0 || sx >= sw || sy < 0 || sy >= 4) continue;
            int d = want.pixelAt(i, y), v = src.pixelAt(sx, sy);
            int r = op == 0 ? d | v : op == 1 ? d & v : op == 2 ? d ^ v : op == 3 ? !(d ^ v) : v;
            put(want, i, y, r);
          }
        dst.composite(src, x, y0, op);
        for (int y = 0; y < H; ++y)
          for (int i = 0; i < W; ++i)
            ASSERT_EQ(dst.pixelAt(i, y), want.pixelAt(i, y))
                << "op " << op << " width " << sw << " x " << x << " at " << i << "," << y;
      }
}

TEST(JBIG2Huffman, CodeTableSegmentLines) {
  // Lowest 0, highest 4, 2 prefix bits, 1 range bit: two lines of range 1,
  // then the lower and upper range lines, no out of band.
  Bytes d = {uint8_t((1 << 1) | (0 << 4))};
  put32(d, 0);
  put32(d, 4);
  Bits b;
  b.put(1, 2);  // line 0..1: prefix length 1
  b.put(1, 1);  // range length 1
  b.put(2, 2);  // line 2..3: prefix length 2
  b.put(1, 1);
  b.put(3, 2);  // lower range: prefix length 3
  b.put(3, 2);  // upper range: prefix length 3
  b.align();
  append(d, b.out);
  JBIG2HuffTable t;
  size_t used;
  ASSERT_TRUE(jbig2ReadCodeTable(d.data(), d.size(), &t, &used));
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].value, 0);
  EXPECT_EQ(t[1].value, 2);
  EXPECT_EQ(t[2].value, -1);
  EXPECT_EQ(t[2].rangeLen, jbig2HuffLow);
  EXPECT_EQ(t[3].value, 4);
  // Round trip of values across all lines.
  for (int v : {0, 1, 2, 3, -1, -7, 4, 1000}) {
    Bits e;
    ASSERT_TRUE(e.value(t, v)) << v;
    e.align();
    JBIG2HuffDecoder dec;
    dec.setData(e.out.data(), e.out.size());
    int got;
    ASSERT_TRUE(dec.decodeValue(&got, t));
    EXPECT_EQ(got, v);
  }
  // Range lengths past 32 bits, and more lines than the data holds, fail.
  Bytes bad = {uint8_t((1 << 1) | (7 << 4))};  // 8 range bits
  put32(bad, 0);
  put32(bad, 100);
  bad.push_back(0x10);
  bad.push_back(0xFF);  // prefix 1, range 0xFF
  bad.resize(bad.size() + 4, 0);
  EXPECT_FALSE(jbig2ReadCodeTable(bad.data(), bad.size(), &t, &used));
  Bytes many = {uint8_t(0)};  // 1 prefix bit, 1 range bit: 2 values a line
  put32(many, uint32_t(INT_MIN));
  put32(many, uint32_t(INT_MAX));
  many.resize(many.size() + 16, 0x55);
  EXPECT_FALSE(jbig2ReadCodeTable(many.data(), many.size(), &t, &used));
}

// The standard tables are complete prefix codes: every code length sums
// to one in Kraft's inequality, so no bit string is left undecodable.
TEST(JBIG2Huffman, StandardTablesAreComplete) {
  for (int n = 1; n <= 15; ++n) {
    const JBIG2HuffTable& t = jbig2StandardTable(n);
    double sum = 0;
    for (const JBIG2HuffLine& l : t)
      if (l.rangeLen != jbig2HuffEOT) sum += 1.0 / double(uint64_t(1) << l.prefixLen);
    EXPECT_DOUBLE_EQ(sum, 1.0) << "B." << n;
  }
}

// ---- Faults.

// A region's data cut short reads 0xFF from there on, never the bytes of
// the next segment.
TEST(JBIG2Faults, ArithmeticDataEndsAtItsSegment) {
  Image r = pattern(40, 30, 3);
  Bytes full = genericRegion(r, 0, 0, 0);
  Bytes cut(full.begin(), full.begin() + 18 + 8 + 20);  // header, AT, 20 code bytes
  Bytes padded = cut;
  padded.resize(padded.size() + 200, 0xFF);

  Bytes withPad = segment(0, 48, {}, pageInfo(40, 30, 0));
  append(withPad, segment(1, 38, {}, padded));
  Bytes withNext = segment(0, 48, {}, pageInfo(40, 30, 0));
  append(withNext, segment(1, 38, {}, cut));
  // Bytes that would decode differently if the region read on.
  append(withNext, segment(2, 62, {}, Bytes(200, 0x00)));
  auto a = decode(withPad), b = decode(withNext);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(toImage(*a), toImage(*b));
}

// An integer past the int range fails its segment; the page lives on.
TEST(JBIG2Faults, OutOfRangeIntegerAbandonsTheSegment) {
  Image before = pattern(8, 8, 4);
  Bytes s = segment(0, 48, {}, pageInfo(16, 16, 0));
  append(s, segment(1, 38, {}, genericRegion(before, 0, 0, 0)));
  // A text region with no symbols whose first DT is 2^31 + 5.
  Bytes d = regionInfo(16, 16, 0, 0, 0);
  put16(d, 0);
  put32(d, 3);
  Arith a;
  a.enc.encodeInteger(int64_t(INT_MAX) + 6, a.ia[Arith::IADT]);
  append(d, a.finish());
  append(s, segment(2, 6, {}, d));
  auto page = decode(s);
  ASSERT_TRUE(page);
  Image want(16, 16);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) want.set(x, y, before.at(x, y));
  EXPECT_EQ(toImage(*page), want);
}

// Sizes past the budget leave their segment out; sizes no bitmap can have
// leave the stream empty; neither ends the process.
TEST(JBIG2Faults, BudgetsAbandonSegments) {
  Image small = pattern(8, 4, 5);
  struct Case {
    const char* what;
    Bytes seg;  // between the page and a small region
    bool pageSurvives;
  } cases[] = {
      {"huge generic region", segment(1, 38, {}, [] {
         Bytes d = regionInfo(200000, 200000, 0, 0, 0);
         d.push_back(0);
         d.resize(d.size() + 8 + 16, 0);
         return d;
       }()), true},
      {"huge halftone grid", segment(1, 22, {9}, [] {
         Bytes d = regionInfo(16, 16, 0, 0, 0);
         d.push_back(0);
         put32(d, 0x8000);
         put32(d, 0x8000);
         put32(d, 0);
         put32(d, 0);
         put16(d, 256);
         put16(d, 0);
         d.resize(d.size() + 16, 0);
         return d;
       }()), true},
      {"huge symbol count", segment(1, 0, {}, [] {
         Bytes d;
         put16(d, 0);
         for (int i = 0; i < 8; ++i) d.push_back(0);
         put32(d, 0x7FFFFFFF);
         put32(d, 0x7FFFFFFF);
         d.resize(d.size() + 16, 0);
         return d;
       }()), true},
      {"huge instance count", segment(1, 6, {}, [] {
         Bytes d = regionInfo(16, 16, 0, 0, 0);
         put16(d, 0);
         put32(d, 0xFFFFFFFF);
         d.resize(d.size() + 64, 0x00);
         return d;
       }()), true},
      {"bitmap width beyond any allocation", segment(1, 38, {}, [] {
         Bytes d = regionInfo(0x7FFFFFFC, 1, 0, 0, 0);
         d.push_back(0);
         d.resize(d.size() + 8 + 16, 0);
         return d;
       }()), false},
  };
  for (const Case& c : cases) {
    Bytes s = segment(0, 48, {}, pageInfo(16, 16, 0));
    // A pattern dictionary for the halftone case.
    Bytes pd = {0, 4, 4};
    put32(pd, 1);
    pd.resize(pd.size() + 8, 0);
    append(s, segment(9, 16, {}, pd));
    append(s, c.seg);
    append(s, segment(2, 38, {}, genericRegion(small, 4, 4, 0)));
    JBIG2Budget limits;
    limits.maxWork = int64_t(1) << 26;
    limits.maxLiveBytes = int64_t(1) << 24;
    limits.maxBitmapBytes = int64_t(1) << 24;
    limits.maxSymbols = 1 << 16;
    auto page = decode(s, Bytes(), &limits);
    if (!c.pageSurvives) {
      EXPECT_FALSE(page) << c.what;
      continue;
    }
    ASSERT_TRUE(page) << c.what;
    EXPECT_EQ(page->pixelAt(4 + 0, 4 + 0), small.at(0, 0)) << c.what;
    int black = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) black += page->pixelAt(4 + x, 4 + y) == small.at(x, y);
    EXPECT_EQ(black, 32) << c.what;
  }
}

// Hostile MMR rows: zero-length runs, left moves past the row start and
// pass codes past the end stay inside the row.
TEST(JBIG2Faults, MmrChangingElementsStayInTheRow) {
  Bits b;
  for (int row = 0; row < 40; ++row) {
    b.put(0x1, 3);    // horizontal
    b.put(0x35, 8);   // white 0
    b.put(0x37, 10);  // black 0
    b.put(0x2, 7);    // left 3
    b.put(0x1, 4);    // pass
    b.put(0x3, 7);    // right 3
    b.put(0x2, 7);    // left 3
  }
  b.align();
  for (int w : {1, 2, 3, 7, 64}) {
    JBIG2MMRReader r;
    r.setData(b.out.data(), b.out.size());
    std::unique_ptr<JBIG2Bitmap> bmp(jbig2DecodeMMR(r, w, 40, -1, nullptr));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width(), w);
  }
}

// A grey value without a pattern places nothing; zero-width symbols place
// nothing and do not stop the region.
TEST(JBIG2Faults, MissingPatternsAndEmptySymbolsAreSkipped) {
  // Three patterns (grey values 0..3 possible) of 2 x 2: 0 white, 1 and 2
  // black; cells with grey 3 stay white.
  std::vector<Image> pats;
  for (int i = 0; i < 3; ++i) {
    Image p(2, 2);
    for (auto& v : p.px) v = uint8_t(i > 0);
    pats.push_back(p);
  }
  Bytes pd = {0, 2, 2};
  put32(pd, 2);
  {
    Image coll(6, 2);
    for (int i = 0; i < 3; ++i)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) coll.set(i * 2 + x, y, pats[size_t(i)].at(x, y));
    int atx[4] = {-2, -3, 2, -2}, aty[4] = {0, -1, -2, -2};
    Arith a;
    encodeGeneric(a, coll, 0, false, atx, aty);
    append(pd, a.finish());
  }
  const uint32_t grey[4] = {1, 3, 2, 3};
  Bytes hd = regionInfo(8, 2, 0, 0, 0);
  hd.push_back(0);
  put32(hd, 4);
  put32(hd, 1);
  put32(hd, 0);
  put32(hd, 0);
  put16(hd, 2 * 256);
  put16(hd, 0);
  {
    Arith a;
    int atx[4] = {3, -3, 2, -2}, aty[4] = {-1, -1, -2, -2};
    for (int j = 1; j >= 0; --j) {
      Image plane(4, 1);
      for (int n = 0; n < 4; ++n) plane.set(n, 0, int(((grey[n] >> j) ^ (grey[n] >> (j + 1))) & 1));
      encodeGeneric(a, plane, 0, false, atx, aty);
    }
    append(hd, a.finish());
  }
  Bytes s = segment(0, 48, {}, pageInfo(8, 2, 0));
  append(s, segment(1, 16, {}, pd));
  append(s, segment(2, 22, {1}, hd));
  auto page = decode(s);
  ASSERT_TRUE(page);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(page->pixelAt(x, 0), x < 2 || (x >= 4 && x < 6)) << x;

  // A dictionary whose first symbol is 0 pixels wide, then a 3 x 2 one; a
  // text region places both, the empty one first.
  Bytes sd;
  put16(sd, 0);
  for (int i = 0; i < 4; ++i) {
    sd.push_back(uint8_t(int8_t(kAtx[i])));
    sd.push_back(uint8_t(int8_t(kAty[i])));
  }
  put32(sd, 2);
  put32(sd, 2);
  Image glyph(3, 2);
  for (auto& v : glyph.px) v = 1;
  {
    Arith a;
    a.integer(Arith::IADH, 2);
    a.integer(Arith::IADW, 0);
    a.integer(Arith::IADW, 3);
    encodeGeneric(a, glyph, 0, false, kAtx, kAty);
    a.oob(Arith::IADW);
    a.integer(Arith::IAEX, 0);
    a.integer(Arith::IAEX, 2);
    append(sd, a.finish());
  }
  Bytes td = regionInfo(10, 4, 0, 0, 0);
  put16(td, 1 << 4);  // top-left corner
  put32(td, 2);
  {
    Arith a;
    a.setCodeLen(1);
    a.integer(Arith::IADT, 0);
    a.integer(Arith::IADT, 1);
    a.integer(Arith::IAFS, 2);
    a.enc.encodeSymbolId(0, 1, a.iaid);
    a.integer(Arith::IADS, 3);
    a.enc.encodeSymbolId(1, 1, a.iaid);
    a.oob(Arith::IADS);
    append(td, a.finish());
  }
  Bytes s2 = segment(0, 48, {}, pageInfo(10, 4, 0));
  append(s2, segment(1, 0, {}, sd));
  append(s2, segment(2, 6, {1}, td));
  page = decode(s2);
  ASSERT_TRUE(page);
  // The empty symbol does not move S: the glyph lands at 2 + 3 = 5.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(page->pixelAt(x, y), y >= 1 && y < 3 && x >= 5 && x < 8) << x << "," << y;
}

// Export runs choose the dictionary's symbols; runs past the symbol count
// fail the dictionary and end the parse.
TEST(JBIG2Stream, SymbolDictionaryExportRuns) {
  // Three new symbols of one height class, widths 2, 3 and 4, all black.
  auto dict = [](const std::vector<int>& runs, uint32_t numEx) {
    Bytes sd;
    put16(sd, 0);
    for (int i = 0; i < 4; ++i) {
      sd.push_back(uint8_t(int8_t(kAtx[i])));
      sd.push_back(uint8_t(int8_t(kAty[i])));
    }
    put32(sd, numEx);
    put32(sd, 3);
    Arith a;
    a.integer(Arith::IADH, 2);
    for (int wd = 2; wd <= 4; ++wd) {
      a.integer(Arith::IADW, wd == 2 ? 2 : 1);
      Image g(wd, 2);
      for (auto& v : g.px) v = 1;
      encodeGeneric(a, g, 0, false, kAtx, kAty);
    }
    a.oob(Arith::IADW);
    for (int r : runs) a.integer(Arith::IAEX, r);
    append(sd, a.finish());
    return sd;
  };
  // A text region placing exported symbols 0 and 1 at S = 0 and 10.
  Bytes td = regionInfo(20, 2, 0, 0, 0);
  put16(td, 1 << 4);
  put32(td, 2);
  {
    Arith a;
    a.setCodeLen(1);
    a.integer(Arith::IADT, 0);
    a.integer(Arith::IADT, 0);
    a.integer(Arith::IAFS, 0);
    a.enc.encodeSymbolId(0, 1, a.iaid);
    a.integer(Arith::IADS, 10 - 2);  // the first exported symbol is 3 wide
    a.enc.encodeSymbolId(1, 1, a.iaid);
    a.oob(Arith::IADS);
    append(td, a.finish());
  }
  struct Case {
    const char* what;
    std::vector<int> runs;
    uint32_t numEx;
    int blackAtS0, blackAtS10;  // widths placed, -1: nothing decoded
  } cases[] = {
      {"runs 1, 2 export symbols 1 and 2", {1, 2}, 2, 3, 4},
      {"runs past the count", {0, 4}, 3, -1, -1},
      {"more exported than asked", {0, 3}, 2, -1, -1},
  };
  for (const Case& c : cases) {
    Bytes s = segment(0, 48, {}, pageInfo(20, 2, 0));
    append(s, segment(1, 0, {}, dict(c.runs, c.numEx)));
    append(s, segment(2, 6, {1}, td));
    auto page = decode(s);
    ASSERT_TRUE(page) << c.what;
    int at0 = 0, at10 = 0;
    for (int x = 0; x < 10; ++x) at0 += page->pixelAt(x, 0);
    for (int x = 10; x < 20; ++x) at10 += page->pixelAt(x, 0);
    if (c.blackAtS0 < 0) {
      EXPECT_EQ(at0 + at10, 0) << c.what;
    } else {
      EXPECT_EQ(at0, c.blackAtS0) << c.what;
      EXPECT_EQ(at10, c.blackAtS10) << c.what;
    }
  }
}

// Refinement of a stored (intermediate) region, which is then dropped; a
// second refinement of the same number finds nothing and is left out.
TEST(JBIG2Stream, RefinementOfAStoredRegion) {
  Image base = pattern(20, 10, 6), fine = base;
  fine.set(3, 3, !fine.at(3, 3));
  fine.set(10, 7, !fine.at(10, 7));
  Bytes rd = regionInfo(20, 10, 2, 1, 0);
  rd.push_back(1);  // template 1
  {
    Arith a;
    int atx[2] = {0, 0}, aty[2] = {0, 0};
    encodeRefinement(a, fine, base, 0, 0, 1, false, atx, aty);
    append(rd, a.finish());
  }
  Bytes s = segment(0, 48, {}, pageInfo(24, 12, 0));
  append(s, segment(1, 36, {}, genericRegion(base, 2, 1, 0)));
  append(s, segment(2, 42, {1}, rd));
  append(s, segment(3, 42, {1}, rd));
  auto page = decode(s);
  ASSERT_TRUE(page);
  Image want(24, 12);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) want.set(x + 2, y + 1, fine.at(x, y));
  EXPECT_EQ(toImage(*page), want);
}

}  // namespace
