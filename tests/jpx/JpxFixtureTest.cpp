// Every fixture of tests/data/jpx/manifest.txt (made by make-fixtures.py
// with openjpeg): lossless ones must deliver their source samples exactly,
// lossy ones opj_decompress's pixels within the stated tolerance, and
// images with features the decoder turns down must fail with their reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/jpx/JpxTestUtil.h"

using namespace jpxtest;

namespace {

struct Case {
  std::string name, file, expected;
  int tolerance = 0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> loadManifest() {
  std::vector<Case> cases;
  std::ifstream in(fixturePath("manifest.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    Case c;
    if (!(ls >> c.name >> c.file >> c.expected)) continue;
    if (c.expected[0] == '!') {
      // A refusal reason runs to the end of the line.
      std::string rest;
      std::getline(ls, rest);
      c.expected += rest;
    } else {
      ls >> c.tolerance;
    }
    cases.push_back(c);
  }
  return cases;
}

class JpxFixture : public testing::TestWithParam<Case> {};

TEST_P(JpxFixture, DecodesAsTheOracleSays) {
  const Case& c = GetParam();
  std::vector<uint8_t> data = fixture(c.file);
  ASSERT_FALSE(data.empty()) << c.file;
  Decoded d = decode(data);
  if (c.expected[0] == '!') {
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.bytes.empty());
    EXPECT_EQ(d.error, "JPEG 2000 image uses " + c.expected.substr(1) + ", which this decoder does not support");
    return;
  }
  ASSERT_TRUE(d.ok) << d.error;
  std::vector<uint8_t> exp = fixture(c.expected);
  if (c.expected.size() > 4 && c.expected.substr(c.expected.size() - 4) == ".raw") {
    EXPECT_EQ(d.bytes, exp);
    return;
  }
  Pnm p = readPnm(exp);
  ASSERT_GT(p.width, 0) << c.expected;
  EXPECT_EQ(d.width, p.width);
  EXPECT_EQ(d.height, p.height);
  EXPECT_EQ(d.channels, p.channels);
  EXPECT_EQ(d.bits, 8);
  ASSERT_EQ(d.bytes.size(), p.pixels.size());
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    int diff = std::abs(int(d.bytes[i]) - int(p.pixels[i]));
    if (diff > worst) {
      worst = diff;
      worstAt = i;
    }
  }
  EXPECT_LE(worst, c.tolerance) << "sample " << worstAt << " (pixel " << worstAt / size_t(p.channels) << ")";
}

INSTANTIATE_TEST_SUITE_P(Manifest, JpxFixture, testing::ValuesIn(loadManifest()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST(JpxFixtures, ManifestIsThere) {
  // Guards against an empty parameter list passing silently.
  EXPECT_FALSE(loadManifest().empty());
}

}  // namespace
