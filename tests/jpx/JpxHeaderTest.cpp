// Headers, boxes and tile-parts: a valid fixture with one thing changed,
// then the result and its reason.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/base/GMem.h"
#include "engine/core/stream/FilterChain.h"
#include "engine/raster/jpx/JpxImage.h"
#include "tests/jpx/JpxTestUtil.h"

using namespace jpxtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes at `at` as a big-endian unsigned value, so 00 00 01 02 gives 258; the caller
// keeps at + 3 inside the vector.
uint32_t be32(const Bytes& d, size_t at) {
  return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
// Writes v most significant byte first over four existing bytes, so it patches in place and never
// grows the vector.
void put32(Bytes& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
// Keeps only the low 16 bits of v, high byte first.
void put16(Bytes& d, size_t at, uint32_t v) {
  d[at] = uint8_t(v >> 8);
  d[at + 1] = uint8_t(v);
}

// Offset of marker 0xFF<code> in the main header of a bare codestream
// (walking the segments), or of the first SOT for code 0x90.
size_t mainMarker(const Bytes& cs, int code) {
  // Starts after the two-byte SOC marker and hops from segment to segment. A segment's length
  // field counts itself but not its marker, so a segment at offset 2 with length 41 moves p to 45.
  size_t p = 2;
  while (p + 4 <= cs.size()) {
    // The code is checked before the SOT stop, so asking for 0x90 returns the first SOT itself.
    if (cs[p + 1] == code) return p;
    // After the first SOT come tile-part headers and packet data, which this walk does not step
    // through, so a marker found only there counts as absent.
    if (cs[p + 1] == 0x90) break;
    p += 2 + ((size_t(cs[p + 2]) << 8) | cs[p + 3]);
  }
  // The failure is non-fatal, so the test keeps running with offset 0.
  ADD_FAILURE() << "no marker 0xFF" << std::hex << code;
  return 0;
}

// One tile-part as its SOT segment states it. at is the offset of the SOT marker, length is Psot
// (the whole tile-part from that marker), tile is Isot and index is TPsot.
struct TilePart {
  size_t at, length;
  int tile, index;
};

// Follows the chain of tile-parts from the first SOT by their Psot lengths. It stops at the first
// offset that does not hold an SOT marker, such as EOC, or when fewer than the 12 bytes of an SOT
// segment remain.
std::vector<TilePart> tileParts(const Bytes& cs) {
  std::vector<TilePart> parts;
  size_t p = mainMarker(cs, 0x90);
  while (p + 12 <= cs.size() && cs[p] == 0xFF && cs[p + 1] == 0x90) {
    // SOT layout: Isot is at +4 (two bytes), Psot at +6 (four bytes) and TPsot at +10.
    TilePart t{p, be32(cs, p + 6), (cs[p + 4] << 8) | cs[p + 5], cs[p + 10]};
    parts.push_back(t);
    p += t.length;
  }
  return parts;
}

// Main header, then the given tile-parts in order, then EOC.
Bytes rebuild(const Bytes& cs, const std::vector<TilePart>& parts) {
  // Everything before the first SOT, which is the whole main header, is kept unchanged.
  Bytes out(cs.begin(), cs.begin() + long(mainMarker(cs, 0x90)));
  // Each tile-part is copied verbatim, so its Isot, Psot and TPsot stay as they were, whatever
  // order the list gives.
  for (const TilePart& t : parts) out.insert(out.end(), cs.begin() + long(t.at), cs.begin() + long(t.at + t.length));
  // Appends EOC (0xFFD9), since the copied tile-parts never include it.
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

// Builds a plain box: a four-byte big-endian length covering the eight header bytes and the
// payload, then the four type characters. box("jP  ", four bytes) is 12 bytes long; type must have
// four characters.
Bytes box(const char* type, const Bytes& payload) {
  uint32_t len = uint32_t(payload.size() + 8);
  Bytes b = {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len),
             uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
  for (uint8_t v : payload) b.push_back(v);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The 14-byte ihdr payload stores height before width. Then come the component count, bits per
// component minus one, the compression type (7 by default, 6 to be refused) and two zero bytes.
Bytes ihdr(uint32_t w, uint32_t h, int nc, int bpc, int c = 7) {
  Bytes p(14);
  put32(p, 0, h);
  put32(p, 4, w);
  put16(p, 8, uint32_t(nc));
  p[10] = uint8_t(bpc - 1);
  p[11] = uint8_t(c);
  return box("ihdr", p);
}

// Builds an enumerated colour box: method 1, precedence prec, approximation 0, then the four-byte
// colour space. The tests below use 17 for grey, 16 for sRGB and 14 for CIELab.
Bytes colr(uint32_t enumCs, int prec = 0) {
  Bytes p(7);
  p[0] = 1;
  p[1] = uint8_t(prec);
  put32(p, 3, enumCs);
  return box("colr", p);
}

// Writes the signature box, the header box and the codestream box, with no file-type box. The good
// file in the box tests shows that the decoder accepts this.
Bytes jp2(const Bytes& header, const Bytes& cs) {
  return cat({box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), box("jp2h", header), box("jp2c", cs)});
}

// The codestream inside a JP2 fixture.
Bytes codestreamOf(const Bytes& file) {
  // Walks the top-level boxes by their four-byte lengths and returns the payload of the first jp2c
  // box, or an empty vector when there is none.
  size_t p = 0;
  while (p + 8 <= file.size()) {
    uint32_t len = be32(file, p);
    if (std::memcmp(file.data() + p + 4, "jp2c", 4) == 0) return Bytes(file.begin() + long(p + 8), file.begin() + long(p + len));
    p += len;
  }
  return {};
}

// Each patch overwrites bytes in a copy of a valid one-component codestream. The decode must then
// fail with no output and an error that contains the reason. SIZ fields sit at Xsiz +6, Ysiz +10,
// XTsiz +22, Csiz +38, Ssiz +40 and XRsiz +41. COD has progression at +5, layers at +6, levels at
// +9, code-block exponents at +10 and +11, and the wavelet at +13.
TEST(JpxHeaders, BadCodestreamHeadersFailWithTheirReason) {
  const Bytes base = fixture("grey-53.j2k");
  ASSERT_TRUE(decode(base).ok);
  size_t siz = mainMarker(base, 0x51), cod = mainMarker(base, 0x52), qcd = mainMarker(base, 0x5C);
  struct Patch {
    const char* what;
    size_t at;
    Bytes bytes;
    const char* reason;
  };
  // A million tiles comes from a 1000 x 1000 image with 1 x 1 tiles, and Ssiz 0x26 is precision 38
  // + 1 = 39. The rows case makes Xsiz 2^30 with 16385 x 27 tiles. The 33 x 2^27 case starts at
  // Ysiz and sets it to 2^27, with tiles of 33 x 32768; over the width of 33 that is 4429185024
  // samples. Five levels need 3 x 5 + 1 = 16 step sizes, but the QCD holds 13. 0x43 means 2 guard
  // bits with style 3 in the low five bits.
  const Patch patches[] = {
      {"Xsiz 0", siz + 6, {0, 0, 0, 0}, "empty image area"},
      {"XTsiz 0", siz + 22, {0, 0, 0, 0}, "tile size 0"},
      {"a million tiles", siz + 6, {0, 0, 0x03, 0xE8, 0, 0, 0x03, 0xE8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
       "tiles"},
      {"Csiz 0", siz + 38, {0, 0}, "0 components"},
      {"precision 39", siz + 40, {0x26}, "precision 39"},
      {"XRsiz 0", siz + 41, {0}, "subsampling 0 x 1"},
      {"2^30 square", siz + 6, {0x40, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0},
       "samples"},
      {"rows of 2^30 samples over tiles without data", siz + 6,
       {0x40, 0, 0, 0, 0, 0, 0, 0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0, 0, 0, 0x1B},
       "image rows of 1073741824 samples"},
      {"33 x 2^27 samples over tiles without data", siz + 10,
       {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x21, 0, 0, 0x80, 0},
       "image of 4429185024 samples"},
      {"COD before SIZ", siz + 1, {0x6F}, "before SIZ"},
      {"progression 5", cod + 5, {5}, "progression order 5"},
      {"no layers", cod + 6, {0, 0}, "0 layers"},
      {"33 levels", cod + 9, {33}, "33 decomposition levels"},
      {"levels beyond the step sizes", cod + 9, {5}, "13 step sizes for 5 levels"},
      {"code-block exponent 11", cod + 10, {9}, "code-block exponents"},
      {"code-blocks of 2^13 samples", cod + 10, {6, 5}, "code-block exponents"},
      {"wavelet 2", cod + 13, {2}, "wavelet 2"},
      {"quantisation style 3", qcd + 4, {0x43}, "quantisation style 3"},
  };
  for (const Patch& p : patches) {
    Bytes d = base;
    // The overwrite keeps the same size, so segment lengths and the offsets of later markers stay
    // valid.
    std::copy(p.bytes.begin(), p.bytes.end(), d.begin() + long(p.at));
    Decoded r = decode(d);
    EXPECT_FALSE(r.ok) << p.what;
    EXPECT_TRUE(r.bytes.empty()) << p.what;
    EXPECT_NE(r.error.find(p.reason), std::string::npos) << p.what << ": " << r.error;
  }
}

// The COC and QCC segments go just before the first SOT, at the end of the main header. Their
// first byte after the length is the component index, which is one byte wide for a one-component
// image.
TEST(JpxHeaders, ComponentIndicesAreChecked) {
  const Bytes base = fixture("grey-53.j2k");
  size_t sot = mainMarker(base, 0x90);
  // COC and QCC for component 1 of a one-component image.
  const Bytes segments[] = {
      {0xFF, 0x53, 0x00, 0x09, 0x01, 0x00, 0x04, 0x04, 0x04, 0x00, 0x01},
      {0xFF, 0x5D, 0x00, 0x05, 0x01, 0x40, 0x48},
  };
  for (const Bytes& seg : segments) {
    Bytes d = base;
    d.insert(d.begin() + long(sot), seg.begin(), seg.end());
    Decoded r = decode(d);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("for component 1 of 1"), std::string::npos) << r.error;
  }
  // The same COC for component 0 is taken.
  Bytes d = base;
  Bytes coc = segments[0];
  // coc[4] is that component index. Setting it to 0 makes the segment name the one component that
  // exists, and only the index differs from the refused case.
  coc[4] = 0;
  d.insert(d.begin() + long(sot), coc.begin(), coc.end());
  EXPECT_TRUE(decode(d).ok);
}

// Each segment is inserted at the end of the main header or after the first SOT. Refused segments
// must fail the decode and print their name and reason to standard error. The others must leave
// the lossless output equal to the source pixels.
TEST(JpxHeaders, SegmentsLeftOutAreReportedAndFailOrAreSkipped) {
  const Bytes base = fixture("grey-53.j2k");
  const Bytes src = readPnm(fixture("grey.pgm")).pixels;
  size_t sot = mainMarker(base, 0x90);
  struct Case {
    const char* what;
    bool inTilePart;
    Bytes segment;
    const char* reason;  // null: decodes as without the segment
  };
  const Case cases[] = {
      {"PPM in the main header", false, {0xFF, 0x60, 0x00, 0x05, 0x00, 0x12, 0x34}, "packed packet headers"},
      {"PPT in a tile-part header", true, {0xFF, 0x61, 0x00, 0x0A, 0x00, 1, 2, 3, 4, 5, 6, 7}, "packed packet headers"},
      {"POC in a tile-part header", true, {0xFF, 0x5F, 0x00, 0x09, 0, 0, 0, 0, 1, 5, 1}, "progression order changes"},
      {"RGN shifting component 0 by 3", true, {0xFF, 0x5E, 0x00, 0x05, 0x00, 0x00, 0x03}, "region of interest"},
      {"RGN with no shift", false, {0xFF, 0x5E, 0x00, 0x05, 0x00, 0x00, 0x00}, nullptr},
      {"comment in a tile-part header", true, {0xFF, 0x64, 0x00, 0x06, 0x00, 0x01, 'h', 'i'}, nullptr},
  };
  for (const Case& c : cases) {
    Bytes d = base;
    // Tile-part segments go right after SOT, whose length grows to match.
    size_t at = c.inTilePart ? sot + 12 : sot;
    d.insert(d.begin() + long(at), c.segment.begin(), c.segment.end());
    // Psot counts the whole tile-part, so it grows by the inserted bytes. Without this, the
    // tile-part's last bytes would fall outside the length it states.
    if (c.inTilePart) put32(d, sot + 6, be32(d, sot + 6) + uint32_t(c.segment.size()));
    // Stderr is captured around the decode alone, so the messages checked below come only from
    // this case.
    testing::internal::CaptureStderr();
    Decoded r = decode(d);
    std::string err = testing::internal::GetCapturedStderr();
    if (!c.reason) {
      EXPECT_EQ(r.bytes, src) << c.what << ": " << r.error;
      continue;
    }
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
    // The standard error stream names the segment, then the reason.
    std::string name = c.segment[1] == 0x60 ? "PPM\n" : c.segment[1] == 0x61 ? "PPT\n" : c.segment[1] == 0x5F ? "POC\n" : "RGN\n";
    // Position 0 means the output starts with the name.
    EXPECT_EQ(err.find(name), 0u) << c.what << ": " << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
  }
}

// The fixture is 33 x 27 with three components in 6 tiles. That makes 33 x 27 x 3 = 2673 samples
// and 6 x 3 = 18 tile-components. The last case sets exactly those values as limits and must
// decode, while 1000 samples, 40 code-blocks or 17 components fall short.
TEST(JpxHeaders, LimitsFailTheImageBeforeTheyAreReached) {
  const Bytes d = fixture("rgb-tiles.j2k");  // 3 x 2 tiles of 3 components
  struct Case {
    int64_t samples, codeBlocks, tileComps;
    const char* reason;
  };
  const Case cases[] = {
      {1000, 1 << 20, 1 << 20, "more than 1000 samples"},
      {1 << 20, 40, 1 << 20, "more than 40 code-blocks"},
      {1 << 20, 1 << 20, 17, "more than 17 components"},
      {33 * 27 * 3, 1 << 20, 18, nullptr},
  };
  for (const Case& c : cases) {
    jpx::Limits limits;
    limits.maxSamples = c.samples;
    limits.maxCodeBlocks = c.codeBlocks;
    limits.maxTileComponents = c.tileComps;
    JPXStream str(new MemStream(d.data(), 0, int64_t(d.size()), nullptr), limits);
    // rewind runs the decode. A refused image leaves width 0 and its reason in errorText.
    str.rewind();
    if (!c.reason) {
      EXPECT_EQ(str.width(), 33) << str.errorText();
      continue;
    }
    EXPECT_EQ(str.width(), 0) << c.reason;
    EXPECT_NE(str.errorText().find(c.reason), std::string::npos) << str.errorText();
  }
}

TEST(JpxHeaders, ComponentTransformNeedsMatchingComponents) {
  Bytes d = fixture("rgb-subsampled.j2k");
  // COD +8 is the component-transform flag. The decoder refuses it here with a reason about
  // components of different sizes.
  d[mainMarker(d, 0x52) + 8] = 1;  // component transform on
  Decoded r = decode(d);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("different sizes"), std::string::npos) << r.error;
}

// good wraps the one-component 33 x 27 codestream in a minimal JP2. Each case breaks one box; with
// a null reason, the file must still decode.
TEST(JpxBoxes, BadBoxesFailWithTheirReason) {
  const Bytes cs = fixture("grey-53.j2k");
  const Bytes good = jp2(cat({ihdr(33, 27, 1, 8), colr(17)}), cs);
  ASSERT_TRUE(decode(good).ok);
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;  // null: decodes
  };
  Bytes shortBox = good;
  // The signature box's length becomes 5. Lengths 2 to 7 cannot hold even the 8-byte box header,
  // while 0 and 1 have their own meanings.
  put32(shortBox, 0, 5);
  // A length of 1 puts a 64-bit length after the type, here 2^32 + 16.
  Bytes bigXl = cat({Bytes{0, 0, 0, 1, 'j', 'u', 'n', 'k', 0, 0, 0, 1, 0, 0, 0, 16}, good});
  // An extended length of 15 is below the 16 bytes of that longer header.
  Bytes smallXl = cat({Bytes{0, 0, 0, 1, 'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0, 15}, good});
  // 18 is the 16-byte header plus the two payload bytes 7, 7, so the junk box is skipped and the
  // file decodes.
  Bytes okXl = cat({Bytes{0, 0, 0, 1, 'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0, 18, 7, 7}, good});
  Bytes longBox = cat({box("xml ", Bytes(4)), good});
  // The xml box now claims 65536 bytes, which is 65528 of payload after its header and far past
  // the end of the file.
  put32(longBox, 0, 0x10000);
  // A palette payload is an entry count (two bytes), a column count, then one bit-depth byte per
  // column, so {0, 4, 1, 7, 1, 2} promises four one-byte entries but holds two. A component-map
  // entry is a component (two bytes), a mapping type and a palette column, so {0, 0, 1, 0} maps
  // component 0 through palette column 0 with no palette box present.
  const Case cases[] = {
      {"box length 5", shortBox, "length 5 (2 to 7 are invalid)"},
      {"extended length above 4 GB", bigXl, "longer than 4 GB"},
      {"extended length 15", smallXl, "extended length 15"},
      {"extended length 18", okXl, nullptr},
      {"box past the end", longBox, "needs 65528 bytes"},
      {"compression type 6", jp2(ihdr(33, 27, 1, 8, 6), cs), "compression type 6"},
      {"colour space 19", jp2(cat({ihdr(33, 27, 1, 8), colr(19)}), cs), "colour space 19"},
      {"colour space 16", jp2(cat({ihdr(33, 27, 1, 8), colr(16)}), cs), nullptr},
      {"CIELab without its parameters", jp2(cat({ihdr(33, 27, 1, 8), box("colr", {1, 0, 0, 0, 0, 0, 14, 0})}), cs),
       "CIELab colour box of 8 bytes"},
      {"bits per component box of the wrong size", jp2(cat({ihdr(33, 27, 1, 8), box("bpcc", {7, 7})}), cs),
       "2 bytes for 1 components"},
      {"component count unlike the image header", jp2(ihdr(33, 27, 3, 8), cs), "the image header 3"},
      {"palette with no entries", jp2(cat({ihdr(33, 27, 1, 8), box("pclr", {0, 0, 1, 7})}), cs),
       "palette box with 0 entries"},
      {"palette shorter than its entries", jp2(cat({ihdr(33, 27, 1, 8), box("pclr", {0, 4, 1, 7, 1, 2})}), cs),
       "too short for 4 entries"},
      {"component map naming component 2",
       jp2(cat({ihdr(33, 27, 1, 8), box("cmap", {0, 2, 0, 0})}), cs), "names component 2"},
      {"component map naming a palette that is not there",
       jp2(cat({ihdr(33, 27, 1, 8), box("cmap", {0, 0, 1, 0})}), cs), "names palette column 0"},
      {"no codestream", cat({box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), box("jp2h", ihdr(33, 27, 1, 8))}),
       "no codestream"},
  };
  for (const Case& c : cases) {
    Decoded r = decode(c.file);
    if (!c.reason) {
      EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
      continue;
    }
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
  }
}

// The first box is grey (17) with precedence 0. The second has colour space 0 and precedence
// `second`, so it replaces the first only when second is 1; when second is 0, colourEnum stays 17.
TEST(JpxBoxes, LaterColourBoxWinsOnlyWithGreaterPrecedence) {
  const Bytes cs = fixture("grey-53.j2k");
  for (int second : {1, 0}) {
    Bytes file = jp2(cat({ihdr(33, 27, 1, 8), colr(17, 0), colr(0, second)}), cs);
    JPXStream str(new MemStream(file.data(), 0, int64_t(file.size()), nullptr));
    str.rewind();
    ASSERT_NE(str.image(), nullptr);
    EXPECT_EQ(str.image()->colourEnum, second ? 0 : 17);
  }
}

TEST(JpxBoxes, AbsentTilesAndTileParts) {
  const Bytes cs = fixture("rgb-tileparts-r.j2k");
  const Bytes src = readPnm(fixture("rgb.ppm")).pixels;
  std::vector<TilePart> parts = tileParts(cs);
  ASSERT_EQ(parts.size(), 27u);  // 3 x 3 tiles of 16 x 12, three tile-parts each
  // Pixel (x, y) lies in tile (x / 16) + 3 (y / 12).
  auto tileOf = [](size_t pixel) { return int((pixel % 33) / 16 + 3 * ((pixel / 33) / 12)); };

  // All tile-parts of tile 4 left out: its pixels are zeros, the rest exact.
  std::vector<TilePart> without4;
  for (const TilePart& t : parts) {
    if (t.tile != 4) without4.push_back(t);
  }
  Decoded r = decode(rebuild(cs, without4));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.bytes.size(), src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    // There are three samples per pixel, hence i / 3. For example, pixel 446 is x 17, y 13, which
    // lies in tile 1 + 3 x 1 = 4, so its samples must be 0.
    ASSERT_EQ(r.bytes[i], tileOf(i / 3) == 4 ? 0 : src[i]) << "sample " << i;
  }

  // Tile 4 first reached by its second tile-part: set up and decoded
  // (without its first resolution), the others exact.
  std::vector<TilePart> late;
  for (const TilePart& t : parts) {
    if (!(t.tile == 4 && t.index == 0)) late.push_back(t);
  }
  // Tile 4 lacks its first tile-part and so is not compared; only the other tiles must match the
  // source.
  r = decode(rebuild(cs, late));
  ASSERT_TRUE(r.ok) << r.error;
  for (size_t i = 0; i < src.size(); ++i) {
    if (tileOf(i / 3) != 4) {
      ASSERT_EQ(r.bytes[i], src[i]) << "sample " << i;
    }
  }

  // Tile-parts of different tiles in another order decode the same.
  std::vector<TilePart> shuffled(parts.rbegin(), parts.rend());
  // Reversing and then stable-sorting by TPsot puts every first tile-part before any second one.
  // Each tile's own parts keep ascending index, while the tiles within each index group come in
  // reverse of their original order.
  std::stable_sort(shuffled.begin(), shuffled.end(), [](const TilePart& a, const TilePart& b) { return a.index < b.index; });
  r = decode(rebuild(cs, shuffled));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, src);

  // Psot 0 on the last tile-part: it runs to the end and decodes the same;
  // without EOC as well.
  Bytes zero = rebuild(cs, parts);
  // The rebuilt stream keeps the main header length and the original tile-part order. So the last
  // SOT sits at its original distance from the first plus the header length, and +6 is its Psot.
  put32(zero, parts.back().at - parts.front().at + mainMarker(cs, 0x90) + 6, 0);
  r = decode(zero);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, src);
  // Drops the two EOC bytes.
  zero.resize(zero.size() - 2);
  EXPECT_EQ(decode(zero).bytes, src);

  // Psot 0 on an earlier tile-part makes it the last: tiles read later
  // have no data.
  Bytes early = rebuild(cs, parts);
  // The first SOT's Psot becomes 0, so that tile-part claims everything to the end. The tile-parts
  // after it are no longer read as tile-parts.
  put32(early, mainMarker(cs, 0x90) + 6, 0);
  r = decode(early);
  ASSERT_TRUE(r.ok) << r.error;
  // The decode still succeeds; its output just differs from the source.
  EXPECT_NE(r.bytes, src);
}

TEST(JpxBoxes, TruncatedDataDecodesAsFarAsItGoes) {
  const Bytes cs = fixture("rgb-layers.j2k");
  const Bytes src = readPnm(fixture("rgb.ppm")).pixels;
  // Cut inside the last layer: every pixel is there, close to the source.
  Bytes cut(cs.begin(), cs.begin() + long(cs.size() * 3 / 4));
  Decoded r = decode(cut);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.bytes.size(), src.size());
  int worst = 0;
  for (size_t i = 0; i < src.size(); ++i) worst = std::max(worst, std::abs(int(r.bytes[i]) - int(src[i])));
  // Every sample must be within 63 of the source.
  EXPECT_LT(worst, 64);
  // Cut inside the main header: nothing.
  EXPECT_FALSE(decode(Bytes(cs.begin(), cs.begin() + 40)).ok);
}

// queryImageParams reads only the headers. The rewind after it decodes and must report the same
// bits, and a channel count of 1, 3 or 4 to match the mode.
TEST(JpxImageParams, ReportedFromTheHeaders) {
  struct Case {
    const char* what;
    Bytes file;
    int bits;
    StreamColorSpaceMode mode;
  };
  const Bytes rgbJp2 = fixture("rgb-rct.jp2");
  // The four-component codestream on its own is reported as CMYK. Inside bgra-cdef.jp2 the same
  // data is RGB, with one channel as opacity. A grey colour box over three components still
  // reports RGB.
  const Case cases[] = {
      {"RGB JP2", rgbJp2, 8, streamCSDeviceRGB},
      {"grey codestream", fixture("grey-53.j2k"), 8, streamCSDeviceGray},
      {"16-bit grey, delivered as 8 bits", fixture("grey-16.j2k"), 8, streamCSDeviceGray},
      {"1-bit", fixture("bilevel.j2k"), 1, streamCSDeviceGray},
      {"palette to RGB", fixture("palette.jp2"), 8, streamCSDeviceRGB},
      {"four channels, one of them opacity", fixture("bgra-cdef.jp2"), 8, streamCSDeviceRGB},
      {"four-component codestream", codestreamOf(fixture("bgra-cdef.jp2")), 8, streamCSDeviceCMYK},
      {"grey colour box over three components", jp2(cat({ihdr(33, 27, 3, 8), colr(17)}), codestreamOf(rgbJp2)), 8,
       streamCSDeviceRGB},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.what;
    JPXStream str(new MemStream(c.file.data(), 0, int64_t(c.file.size()), nullptr));
    int bits = 0;
    StreamColorSpaceMode mode = streamCSNone;
    str.queryImageParams(&bits, &mode);
    EXPECT_EQ(bits, c.bits) << c.what;
    EXPECT_EQ(mode, c.mode) << c.what;
    // And the decode delivers what the query promised.
    str.rewind();
    EXPECT_EQ(str.bitsPerComponent(), c.bits) << c.what;
    EXPECT_EQ(str.channels(), c.mode == streamCSDeviceGray ? 1 : c.mode == streamCSDeviceRGB ? 3 : 4) << c.what;
  }
  // Unreadable headers leave both values alone.
  Bytes junk = {0xFF, 0x4F, 0xFF, 0x51, 0, 2};
  // junk is an SOC and the start of a SIZ whose length is 2, too short to read. The preset values
  // 5 and CMYK show that nothing is written.
  JPXStream str(new MemStream(junk.data(), 0, int64_t(junk.size()), nullptr));
  int bits = 5;
  StreamColorSpaceMode mode = streamCSDeviceCMYK;
  str.queryImageParams(&bits, &mode);
  EXPECT_EQ(bits, 5);
  EXPECT_EQ(mode, streamCSDeviceCMYK);
}

TEST(JpxFilter, PluggedIntoTheFilterChain) {
  // Registers the JPX filter so that makeFilterStream can find it by the name JPXDecode.
  installJPXFilter();
  Bytes cs = fixture("grey-53.j2k");
  Stream* s = Stream::makeFilterStream("JPXDecode", new MemStream(cs.data(), 0, int64_t(cs.size()), nullptr), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->streamKind(), streamJPX);
  s->rewind();
  Bytes out;
  int c;
  while ((c = s->readByte()) >= 0) out.push_back(uint8_t(c));
  // Reading byte by byte must give the same pixels as the lossless source.
  EXPECT_EQ(out, readPnm(fixture("grey.pgm")).pixels);
  delete s;
}

TEST(JpxOutput, RewindDecodesAgainAndFinishReleases) {
  Bytes cs = fixture("rgb-rct.j2k");
  JPXStream str(new MemStream(cs.data(), 0, int64_t(cs.size()), nullptr));
  str.rewind();
  Bytes first(100);
  ASSERT_EQ(str.readBlock(first.data(), 100), 100);
  // A second rewind decodes again from the start, so the first 100 bytes repeat.
  str.rewind();
  Bytes again(100);
  ASSERT_EQ(str.readBlock(again.data(), 100), 100);
  EXPECT_EQ(first, again);
  // finish drops the decoded image: afterwards reads return -1 and image() is null.
  str.finish();
  EXPECT_EQ(str.readByte(), -1);
  EXPECT_EQ(str.image(), nullptr);
}

// A source whose reads fail for want of memory while `failing` is set, as a
// filter under the image can.
class OutOfMemorySource : public FilterStream {
 public:
  // Keeps a pointer to the caller's flag so the test can turn failures off between rewinds. The
  // flag must outlive the stream.
  OutOfMemorySource(Stream* s, bool* failing) : FilterStream(s), failing_(failing) {}
  StreamKind streamKind() override { return source_->streamKind(); }
  void rewind() override { source_->rewind(); }
  // Byte reads go through readBlock, so they fail too.
  int readByte() override { return readBlock1(); }
  // Peeks pass straight through and never throw.
  int peekByte() override { return source_->peekByte(); }
  int readBlock(uint8_t* buf, int n) override {
    // Throws instead of returning a short count, so the decoder sees an exception rather than the
    // end of the data.
    if (*failing_) throw GMemException();
    return source_->readBlock(buf, n);
  }
  bool producesBinary(bool) override { return true; }

 private:
  // Returns -1 when the one-byte read yields nothing.
  int readBlock1() {
    uint8_t b;
    return readBlock(&b, 1) == 1 ? b : -1;
  }
  bool* failing_;
};

// The first decode meets the throw, and the stream must turn it into an empty image with the text
// "out of memory". After the flag is cleared, a fresh rewind must decode fully.
TEST(JpxOutput, OutOfMemoryLeavesTheImageEmptyAndTheStreamUsable) {
  Bytes cs = fixture("grey-53.j2k");
  bool failing = true;
  JPXStream str(new OutOfMemorySource(new MemStream(cs.data(), 0, int64_t(cs.size()), nullptr), &failing));
  str.rewind();
  EXPECT_EQ(str.readByte(), -1);
  EXPECT_EQ(str.width(), 0);
  EXPECT_EQ(str.errorText(), "out of memory");
  failing = false;
  str.rewind();
  Bytes out;
  int c;
  while ((c = str.readByte()) >= 0) out.push_back(uint8_t(c));
  EXPECT_EQ(out, readPnm(fixture("grey.pgm")).pixels);
}

}  // namespace
