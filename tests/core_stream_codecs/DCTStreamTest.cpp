#include "engine/core/stream/DCTStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/object/PdfObject.h"
#include "engine/core/base/GString.h"
#include "tests/core_stream_codecs/ByteStream.h"

namespace {

std::unique_ptr<DCTStream> makeDCT(std::vector<uint8_t> data, int colorTransform = -1) {
  return std::make_unique<DCTStream>(new ByteStream(std::move(data)), colorTransform);
}

// Samples of a binary PGM or PPM written by djpeg.
struct Pnm {
  int width = 0, height = 0, comps = 0;
  std::vector<uint8_t> samples;
};

Pnm readPnm(const std::string& name) {
  std::vector<uint8_t> f = readFixture(name);
  Pnm p;
  size_t pos = 0;
  auto token = [&] {
    while (pos < f.size() && (std::isspace(f[pos]) || f[pos] == '#')) {
      if (f[pos] == '#')
        while (pos < f.size() && f[pos] != '\n') ++pos;
      else
        ++pos;
    }
    std::string t;
    while (pos < f.size() && !std::isspace(f[pos])) t += char(f[pos++]);
    return t;
  };
  std::string magic = token();
  p.comps = magic == "P6" ? 3 : (magic == "P5" ? 1 : 0);
  p.width = std::atoi(token().c_str());
  p.height = std::atoi(token().c_str());
  token();  // maxval
  ++pos;    // one white space byte
  p.samples.assign(f.begin() + long(pos), f.end());
  return p;
}

int maxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int m = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

double meanDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(a[i] - b[i]);
  return a.empty() ? 0 : sum / double(a.size());
}

// Our integer transform and djpeg's differ by rounding: one step on samples
// delivered as decoded. Through the YCbCr conversion a step of Y and one of
// Cr (times 1.402) can add up to 3 on a rare sample; the mean stays tiny.
int toleranceFor(const std::string& name) {
  return (name.find("grey") != std::string::npos || name == "rgb") ? 1 : 3;
}
constexpr double meanTolerance = 0.1;

class JpegFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(JpegFixture, MatchesDjpegWithinTolerance) {
  std::string name = GetParam();
  int tolerance = toleranceFor(name);
  Pnm expected = readPnm("photo-" + name + ".pnm");
  ASSERT_GT(expected.comps, 0);
  auto s = makeDCT(readFixture("photo-" + name + ".jpg"));
  std::vector<uint8_t> out = readAll(s.get());
  EXPECT_EQ(s->width(), expected.width);
  EXPECT_EQ(s->height(), expected.height);
  EXPECT_EQ(s->numComponents(), expected.comps);
  ASSERT_EQ(out.size(), expected.samples.size());
  EXPECT_LE(maxDiff(out, expected.samples), tolerance);
  EXPECT_LE(meanDiff(out, expected.samples), meanTolerance);
  EXPECT_EQ(readAll(s.get(), 777), out) << "second rewind, block reads";
}

INSTANTIATE_TEST_SUITE_P(Cjpeg, JpegFixture,
                         ::testing::Values("baseline-420", "baseline-422", "baseline-444",
                                           "baseline-411", "grey", "rgb", "restart",
                                           "progressive-420", "progressive-444",
                                           "progressive-restart", "progressive-grey",
                                           "noninterleaved"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(DCTStream, InlineImageDataIsReadOnlyAsFarAsNeeded) {
  // An inline image's data sits in the content stream before "EI": the
  // decoder must stop right after the image's end marker.
  std::vector<uint8_t> jpg = readFixture("photo-baseline-420.jpg");
  ASSERT_GE(jpg.size(), 2u);
  ASSERT_EQ(jpg[jpg.size() - 2], 0xFF);
  ASSERT_EQ(jpg[jpg.size() - 1], 0xD9);
  std::vector<uint8_t> content = jpg;
  for (char c : std::string("\nEI Q\n")) content.push_back(uint8_t(c));
  MemStream page(content.data(), 0, int64_t(content.size()), nullptr);
  page.rewind();
  DCTStream image(new EmbedStream(&page, nullptr, false, 0), -1);
  image.rewind();
  std::vector<uint8_t> got(1 << 16);
  size_t n = 0;
  int k;
  while ((k = image.readBlock(got.data() + n, int(got.size() - n))) > 0) {
    n += size_t(k);
    if (n == got.size()) got.resize(n * 2);
  }
  got.resize(n);
  EXPECT_EQ(readAll(makeDCT(jpg).get()), got);
  EXPECT_EQ(page.position(), int64_t(jpg.size()));
}

// ---- Editing fixtures ----

// Offset of the first marker segment m (the 0xFF byte) among the segments
// before the first scan, or of the scan header itself; -1 when absent.
long findSegment(const std::vector<uint8_t>& d, int m) {
  size_t i = 2;
  while (i + 3 < d.size() && d[i] == 0xFF) {
    if (d[i + 1] == m) return long(i);
    if (d[i + 1] == 0xDA) return -1;
    i += 2 + size_t((d[i + 2] << 8) | d[i + 3]);
  }
  return -1;
}

std::vector<uint8_t> withoutSegment(std::vector<uint8_t> d, int m) {
  long at = findSegment(d, m);
  EXPECT_GE(at, 0);
  size_t len = 2 + size_t((d[size_t(at) + 2] << 8) | d[size_t(at) + 3]);
  d.erase(d.begin() + at, d.begin() + at + long(len));
  return d;
}

// Sets the byte at offset off inside segment m (off 0 is the 0xFF).
std::vector<uint8_t> patched(std::vector<uint8_t> d, int m, int off, uint8_t v) {
  long at = findSegment(d, m);
  EXPECT_GE(at, 0) << std::hex << m;
  d[size_t(at + off)] = v;
  return d;
}

// YCbCr to RGB in floating point, the reference for the fixed-point tables.
void yccToRgb(int y, int cb, int cr, int rgb[3]) {
  double v[3] = {y + 1.402 * (cr - 128), y - 0.34414 * (cb - 128) - 0.71414 * (cr - 128),
                 y + 1.772 * (cb - 128)};
  for (int i = 0; i < 3; ++i) rgb[i] = int(std::lround(std::min(255.0, std::max(0.0, v[i]))));
}

// ---- Colour transform decisions ----

TEST(DCTStream, JfifImageIsConvertedUnlessTheParameterSaysNo) {
  std::vector<uint8_t> jpg = readFixture("photo-baseline-444.jpg");
  std::vector<uint8_t> byDefault = readAll(makeDCT(jpg).get());
  EXPECT_EQ(readAll(makeDCT(jpg, 1).get()), byDefault);
  std::vector<uint8_t> raw = readAll(makeDCT(jpg, 0).get());
  ASSERT_EQ(raw.size(), byDefault.size());
  int worst = 0;
  for (size_t i = 0; i + 2 < raw.size(); i += 3) {
    int rgb[3];
    yccToRgb(raw[i], raw[i + 1], raw[i + 2], rgb);
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(rgb[c] - byDefault[i + c]));
  }
  EXPECT_LE(worst, 1);
}

TEST(DCTStream, RgbIdentifiersWithoutJfifAreDeliveredAsIs) {
  // The fixture carries an Adobe marker with transform 0 and ids R, G, B.
  std::vector<uint8_t> jpg = readFixture("photo-rgb.jpg");
  std::vector<uint8_t> asIs = readPnm("photo-rgb.pnm").samples;
  std::vector<uint8_t> adobeOverrides = readAll(makeDCT(jpg, 1).get());
  EXPECT_LE(maxDiff(adobeOverrides, asIs), 1) << "Adobe transform 0 beats ColorTransform 1";

  std::vector<uint8_t> noAdobe = withoutSegment(jpg, 0xEE);
  EXPECT_EQ(readAll(makeDCT(noAdobe).get()), adobeOverrides) << "no JFIF, ids R G B: no transform";
  std::vector<uint8_t> forced = readAll(makeDCT(noAdobe, 1).get());
  EXPECT_GT(maxDiff(forced, adobeOverrides), 50) << "the parameter still applies without Adobe";
}

TEST(DCTStream, AdobeCmykIsDeliveredAsStored) {
  std::vector<uint8_t> expected = readFixture("cmyk-adobe.cmyk");
  auto s = makeDCT(readFixture("cmyk-adobe.jpg"));
  std::vector<uint8_t> out = readAll(s.get());
  EXPECT_EQ(s->numComponents(), 4);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_LE(maxDiff(out, expected), 1);
}

TEST(DCTStream, AdobeTransformTwoConvertsYcckToCmyk) {
  std::vector<uint8_t> jpg = readFixture("cmyk-adobe.jpg");
  std::vector<uint8_t> raw = readAll(makeDCT(jpg).get());
  std::vector<uint8_t> ycck = patched(jpg, 0xEE, 4 + 11, 2);
  std::vector<uint8_t> out = readAll(makeDCT(ycck).get());
  ASSERT_EQ(out.size(), raw.size());
  int worst = 0;
  for (size_t i = 0; i + 3 < raw.size(); i += 4) {
    int rgb[3];
    yccToRgb(raw[i], raw[i + 1], raw[i + 2], rgb);
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs((255 - rgb[c]) - out[i + c]));
    ASSERT_EQ(out[i + 3], raw[i + 3]) << "the fourth channel passes untouched";
  }
  EXPECT_LE(worst, 1);
}

TEST(DCTStream, MakerReadsColorTransform) {
  std::vector<uint8_t> jpg = readFixture("photo-baseline-444.jpg");
  std::vector<uint8_t> raw = readAll(makeDCT(jpg, 0).get());
  std::vector<uint8_t> converted = readAll(makeDCT(jpg, -1).get());
  PdfObject params;
  params.makeDict(nullptr);
  PdfObject v;
  params.dictAppend("ColorTransform", v.makeInt(0));
  std::unique_ptr<Stream> s(makeDCTFilter(new ByteStream(jpg), &params));
  EXPECT_EQ(s->streamKind(), streamDCT);
  EXPECT_EQ(readAll(s.get()), raw);
  params.release();
  params.makeDict(nullptr);
  params.dictAppend("ColorTransform", v.makeBool(false));  // wrong type: the image decides
  s.reset(makeDCTFilter(new ByteStream(jpg), &params));
  EXPECT_EQ(readAll(s.get()), converted);
  params.release();
}

// ---- Header rules ----

TEST(DCTStream, SingleComponentIgnoresItsSamplingFactors) {
  std::vector<uint8_t> jpg = readFixture("photo-grey.jpg");
  std::vector<uint8_t> plain = readAll(makeDCT(jpg).get());
  ASSERT_FALSE(plain.empty());
  // SOF: FF C0 len(2) P(1) Y(2) X(2) Nf(1) then id, sampling, table.
  EXPECT_EQ(readAll(makeDCT(patched(jpg, 0xC0, 11, 0x22)).get()), plain);
}

TEST(DCTStream, WideProgressiveImageDecodes) {
  auto s = makeDCT(readFixture("wide-progressive.jpg"));
  std::vector<uint8_t> out = readAll(s.get());
  EXPECT_EQ(s->width(), 30000);
  EXPECT_EQ(s->height(), 8);
  ASSERT_EQ(out.size(), 240000u);
  EXPECT_LE(maxDiff(out, std::vector<uint8_t>(out.size(), 100)), 1);
}

// Each edit makes the image unusable: no data at all, and no read or write
// outside the decoder's tables and buffers (the sanitizer builds check).
struct BadHeader {
  const char* what;
  const char* file;
  int marker;
  int offset;
  uint8_t value;
};

class DCTBadHeader : public ::testing::TestWithParam<BadHeader> {};

TEST_P(DCTBadHeader, YieldsNoData) {
  const BadHeader& c = GetParam();
  auto s = makeDCT(patched(readFixture(c.file), c.marker, c.offset, c.value));
  EXPECT_TRUE(readAll(s.get()).empty()) << c.what;
  EXPECT_EQ(s->width(), 0);
}

// Offsets: SOF  FF C0 Lh Ll P Yh Yl Xh Xl Nf | C1 H1V1 Tq1 | ...
//          DHT  FF C4 Lh Ll TcTh L1..L16 ...
//          DQT  FF DB Lh Ll PqTq ...
//          SOS  FF DA Lh Ll Ns | Cs1 TdTa1 | ...
//          APP14 FF EE Lh Ll 'A' 'd' 'o' 'b' 'e' ...
INSTANTIATE_TEST_SUITE_P(
    Edits, DCTBadHeader,
    ::testing::Values(
        BadHeader{"precision 12", "photo-grey.jpg", 0xC0, 4, 12},
        BadHeader{"no components", "photo-grey.jpg", 0xC0, 9, 0},
        BadHeader{"five components", "photo-grey.jpg", 0xC0, 9, 5},
        BadHeader{"zero height", "photo-grey.jpg", 0xC0, 6, 0},
        BadHeader{"quant table 4", "photo-baseline-420.jpg", 0xC0, 12, 4},
        BadHeader{"quant table 255", "photo-baseline-420.jpg", 0xC0, 15, 255},
        BadHeader{"horizontal sampling 0", "photo-baseline-420.jpg", 0xC0, 11, 0x02},
        BadHeader{"vertical sampling 0", "photo-baseline-420.jpg", 0xC0, 11, 0x20},
        BadHeader{"sampling 5", "photo-baseline-420.jpg", 0xC0, 11, 0x52},
        BadHeader{"sampling 15x15", "photo-progressive-420.jpg", 0xC2, 11, 0xFF},
        BadHeader{"Huffman table number 4", "photo-baseline-420.jpg", 0xC4, 4, 0x04},
        BadHeader{"AC Huffman table number 7", "photo-baseline-420.jpg", 0xC4, 4, 0x17},
        BadHeader{"Huffman counts over 256", "photo-baseline-420.jpg", 0xC4, 5 + 15, 255},
        BadHeader{"quant table number 4", "photo-baseline-420.jpg", 0xDB, 4, 0x04},
        BadHeader{"quant precision 2", "photo-baseline-420.jpg", 0xDB, 4, 0x20},
        BadHeader{"scan DC table 4", "photo-baseline-420.jpg", 0xDA, 6, 0x40},
        BadHeader{"scan AC table 4", "photo-baseline-420.jpg", 0xDA, 6, 0x04},
        BadHeader{"scan of an unknown component", "photo-baseline-420.jpg", 0xDA, 5, 9},
        BadHeader{"scan of five components", "photo-baseline-420.jpg", 0xDA, 4, 5},
        BadHeader{"restart interval length 5", "photo-restart.jpg", 0xDD, 3, 5},
        BadHeader{"APP14 from another producer", "photo-rgb.jpg", 0xEE, 4 + 4, 'f'},
        BadHeader{"arithmetic coding", "photo-grey.jpg", 0xC0, 1, 0xC9}),
    [](const ::testing::TestParamInfo<BadHeader>& info) {
      std::string n;
      for (const char* p = info.param.what; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
      return n;
    });

// The size guard is computed in 64 bits: a frame whose buffers need more
// than 2 GB is refused before anything is allocated, on 32-bit builds too.
TEST(DCTStream, OversizedProgressiveFrameIsRefused) {
  std::vector<uint8_t> jpg = readFixture("photo-progressive-grey.jpg");
  for (auto dims : {std::pair<int, int>{65535, 65535}, {32768, 16392}, {65535, 8200}}) {
    long at = findSegment(jpg, 0xC2);
    std::vector<uint8_t> d = jpg;
    d[size_t(at) + 5] = uint8_t(dims.second >> 8);
    d[size_t(at) + 6] = uint8_t(dims.second);
    d[size_t(at) + 7] = uint8_t(dims.first >> 8);
    d[size_t(at) + 8] = uint8_t(dims.first);
    EXPECT_TRUE(readAll(makeDCT(d).get()).empty()) << dims.first << " x " << dims.second;
  }
}

// ---- Restart markers and damaged data ----

// Positions of the RSTn markers in the entropy-coded data.
std::vector<size_t> restartMarkers(const std::vector<uint8_t>& d) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 1 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7) at.push_back(i);
  return at;
}

TEST(DCTStream, RestartMarkersWrapAndAWrongOneEndsTheImage) {
  std::vector<uint8_t> jpg = readFixture("photo-restart.jpg");
  std::vector<size_t> rst = restartMarkers(jpg);
  // One restart per MCU: 5 x 3 MCUs, so the numbers wrap from D7 to D0.
  ASSERT_EQ(rst.size(), 14u);
  EXPECT_EQ(jpg[rst[8] + 1], 0xD0);
  Pnm expected = readPnm("photo-restart.pnm");
  EXPECT_EQ(readAll(makeDCT(jpg).get()).size(), expected.samples.size());

  // Skip a number before MCU 7 (in the second MCU row): only the first MCU
  // row (16 pixel rows) comes out.
  std::vector<uint8_t> bad = jpg;
  bad[rst[5] + 1] = 0xD7;
  std::vector<uint8_t> out = readAll(makeDCT(bad).get());
  size_t mcuRowBytes = size_t(16 * expected.width * 3);
  ASSERT_EQ(out.size(), mcuRowBytes);
  EXPECT_LE(maxDiff(out, expected.samples), 3);
}

// In a progressive image a wrong restart marker ends its scan, and since no
// scan header follows it, the decode: the image comes out whole, from the
// coefficients read so far, exactly as if the data ended there.
TEST(DCTStream, WrongRestartMarkerInAProgressiveScan) {
  std::vector<uint8_t> jpg = readFixture("photo-progressive-restart.jpg");
  Pnm expected = readPnm("photo-progressive-restart.pnm");
  std::vector<size_t> rst = restartMarkers(jpg);
  // The first scan (DC of all components) restarts after each of its three
  // MCU rows: D0 before row 1, D1 before row 2.
  ASSERT_GE(rst.size(), 2u);
  ASSERT_EQ(jpg[rst[1] + 1], 0xD1);
  std::vector<uint8_t> bad = jpg;
  bad[rst[1] + 1] = 0xD5;
  std::vector<uint8_t> out = readAll(makeDCT(bad).get());
  ASSERT_EQ(out.size(), expected.samples.size());
  std::vector<uint8_t> cut(jpg.begin(), jpg.begin() + long(rst[1]));
  EXPECT_EQ(out, readAll(makeDCT(cut).get()));
  EXPECT_GT(maxDiff(out, expected.samples), 20) << "the later scans are missing";
}

// A sequential image ends at the MCU row where its data runs out; a
// progressive one always comes out whole, from the coefficients it got.
TEST(DCTStream, TruncatedData) {
  for (const char* name : {"photo-baseline-420", "photo-progressive-420"}) {
    bool progressive = std::string(name).find("progressive") != std::string::npos;
    std::vector<uint8_t> jpg = readFixture(std::string(name) + ".jpg");
    Pnm expected = readPnm(std::string(name) + ".pnm");
    size_t mcuRowBytes = size_t(16 * expected.width * 3);
    size_t scanHeader = size_t(findSegment(jpg, 0xDA));
    std::vector<uint8_t> noScan(jpg.begin(), jpg.begin() + long(scanHeader + 3));
    EXPECT_TRUE(readAll(makeDCT(noScan).get()).empty()) << "cut inside the first scan header";
    for (size_t keep : {jpg.size() * 6 / 10, jpg.size() - 3}) {
      std::vector<uint8_t> cut(jpg.begin(), jpg.begin() + long(keep));
      std::vector<uint8_t> out = readAll(makeDCT(cut).get());
      if (progressive) {
        EXPECT_EQ(out.size(), expected.samples.size()) << name << " cut at " << keep;
      } else {
        EXPECT_EQ(out.size() % mcuRowBytes, 0u) << name << " cut at " << keep;
        EXPECT_LT(out.size(), expected.samples.size());
        EXPECT_LE(maxDiff(out, expected.samples), 3) << "what comes out is right";
      }
    }
  }
}

TEST(DCTStream, KindTextAndEndOfUse) {
  auto* src = new ByteStream(readFixture("photo-grey.jpg"));
  DCTStream s(src, -1);
  EXPECT_EQ(s.streamKind(), streamDCT);
  EXPECT_EQ(s.psFilterText(1, ""), nullptr);
  std::unique_ptr<GString> text(s.psFilterText(3, "% "));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->cString(), "% << >> /DCTDecode filter\n");
  EXPECT_TRUE(s.producesBinary(false));
  s.rewind();
  EXPECT_GE(s.readByte(), 0);
  s.finish();
  EXPECT_EQ(src->finishes, 1);
  EXPECT_EQ(s.readByte(), -1) << "nothing after the end of use";
  EXPECT_EQ(s.peekByte(), -1);
}

TEST(DCTStream, EmptyAndGarbageSourcesYieldNothing) {
  EXPECT_TRUE(readAll(makeDCT({}).get()).empty());
  EXPECT_TRUE(readAll(makeDCT({0xFF, 0xD8, 0xFF, 0xD9}).get()).empty());
  EXPECT_TRUE(readAll(makeDCT({1, 2, 3, 0xFF, 0x00, 0xFF}).get()).empty());
}

}  // namespace
