/*
 * Tests colour space parsing from PDF object text and the conversions to grey, RGB and CMYK.
 * Components and results use the fixed-point scale where 65536 is 1.0. Helpers turn text into a
 * colour space through the shared parser and build component values; each test then checks the
 * kind, the component count, default colours, conversions, copies, the inputs the parser rejects,
 * tint transform checks, the DeviceN name limit, reference cycles and Indexed palette lookup.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/GfxColorSpace.h"
#include "tests/graphics/ObjectText.h"
#include "tests/graphics/ParseText.h"

namespace {

// Returns null when the text does not parse or does not form a colour space; the xref resolves
// references such as "1 0 R".
std::unique_ptr<GfxColorSpace> parse(const std::string& text, XrefTable* xref = nullptr) {
  return parseTextAs<GfxColorSpace>(text, xref);
}

// Value-initialised, so components past the listed ones are 0.
GfxColorValue color(const std::vector<int>& comps) {
  GfxColorValue c{};
  for (size_t i = 0; i < comps.size(); ++i) c.c[i] = comps[i];
  return c;
}

std::string hexRepeat(const std::string& byteHex, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += byteHex;
  return s;
}

// A 16-entry RGB palette (hival 15): black first, then 14 dark grey entries, then FF0080 last, so
// clamping to the first or last entry is easy to tell apart.
const std::string kPalette16 = "<000000" + hexRepeat("101010", 14) + "FF0080>";

struct ConversionCase {
  std::string space;
  std::vector<int> color;
  int gray;
  int r, g, b;
  int c, m, y, k;
};

TEST(ColorSpaceTest, ConvertsToGrayRGBAndCMYK) {
  // The grey values match 0.3 R + 0.59 G + 0.11 B, so red gives 19660.8, rounded to 19661, and (1,
  // 0.5, 0) gives 38994; CalRGB red gives 19595, which matches 0.299. Indexed entry FF0080 gives
  // blue 128 / 255 × 65536 = 32896, grey 19660.8 + 3618.6, rounded to 23279, and CMYK (0, 65536,
  // 32640, 0).
  const ConversionCase cases[] = {
    {"/DeviceGray", {32768}, 32768, 32768, 32768, 32768, 0, 0, 0, 32768},
    {"/G", {70000}, 65536, 65536, 65536, 65536, 0, 0, 0, 0},
    {"/DeviceGray", {-5}, 0, 0, 0, 0, 0, 0, 0, 65536},
    {"[/CalGray << /Gamma 2.2 >>]", {16384}, 16384, 16384, 16384, 16384, 0, 0, 0, 49152},
    {"/DeviceRGB", {65536, 0, 0}, 19661, 65536, 0, 0, 0, 65536, 65536, 0},
    {"/RGB", {65536, 32768, 0}, 38994, 65536, 32768, 0, 0, 32768, 65536, 0},
    {"[/CalRGB << /Gamma [1.8 1.8 1.8] >>]", {65536, 0, 0}, 19595, 65536, 0, 0, 0, 65536, 65536, 0},
    // Extreme components (unclamped tint outputs) clamp without overflowing.
    {"/DeviceRGB", {-2147483647 - 1, 2147483647, 0}, 65536, 0, 65536, 0, 65536, 0, 65536, 0},
    {"/DeviceRGB", {70000, -1, 32768}, 24604, 65536, 0, 32768, 0, 65536, 32768, 0},
    {"/DeviceCMYK", {0, 0, 0, 0}, 65536, 65536, 65536, 65536, 0, 0, 0, 0},
    {"/CMYK", {0, 0, 0, 65536}, 0, 8998, 7969, 8224, 0, 0, 0, 65536},
    {"/DeviceCMYK", {65536, 0, 0, 0}, 45875, 0, 44459, 61426, 65536, 0, 0, 0},
    {"/Pattern", {}, 0, 0, 0, 0, 0, 0, 0, 65536},
    {"[/ICCBased << /N 4 >> stream <>]", {0, 0, 0, 65536}, 0, 8998, 7969, 8224, 0, 0, 0, 65536},
    {"[/ICCBased << /N 1 >> stream <>]", {32768}, 32768, 32768, 32768, 32768, 0, 0, 0, 32768},
    // Past hival maps to the last entry, below 0 to the first.
    {"[/Indexed /DeviceRGB 15 " + kPalette16 + "]", {300 * 65536}, 23279, 65536, 0, 32896, 0, 65536, 32640, 0},
    {"[/Indexed /DeviceRGB 15 " + kPalette16 + "]", {-2 * 65536}, 0, 0, 0, 0, 0, 0, 0, 65536},
    {"[/I /DeviceRGB 15 " + kPalette16 + "]", {15 * 65536}, 23279, 65536, 0, 32896, 0, 65536, 32640, 0},
    {"[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 1] /N 1 >>]",
     {32768}, 46039, 32768, 49152, 65536, 32768, 16384, 0, 0},
    {"[/DeviceN [/Cyan /Black] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >> "
     "rawstream ({ 0 0 3 -1 roll })]",
     {65536, 0}, 45875, 0, 44459, 61426, 65536, 0, 0, 0},
    {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 65536},
  };
  for (const ConversionCase& t : cases) {
    auto cs = parse(t.space);
    ASSERT_TRUE(cs) << t.space;
    // The same component values feed all three conversions and the copy check.
    const GfxColorValue c = color(t.color);
    GfxGrayValue gray;
    GfxRGBValue rgb;
    GfxCMYKValue cmyk;
    cs->toGray(c, gray);
    cs->toRGB(c, rgb);
    cs->toCMYK(c, cmyk);
    EXPECT_EQ(t.gray, gray) << t.space;
    EXPECT_EQ(t.r, rgb.r) << t.space;
    EXPECT_EQ(t.g, rgb.g) << t.space;
    EXPECT_EQ(t.b, rgb.b) << t.space;
    EXPECT_EQ(t.c, cmyk.c) << t.space;
    EXPECT_EQ(t.m, cmyk.m) << t.space;
    EXPECT_EQ(t.y, cmyk.y) << t.space;
    EXPECT_EQ(t.k, cmyk.k) << t.space;

    // A copy converts the same after the original is gone.
    std::unique_ptr<GfxColorSpace> copy(cs->copy());
    EXPECT_EQ(cs->kind(), copy->kind());
    // Destroying the original before the copy converts shows that the copy does not depend on the
    // original's storage.
    cs.reset();
    GfxRGBValue rgb2;
    copy->toRGB(c, rgb2);
    EXPECT_EQ(rgb.r, rgb2.r) << t.space;
    EXPECT_EQ(rgb.g, rgb2.g) << t.space;
    EXPECT_EQ(rgb.b, rgb2.b) << t.space;
  }
}

TEST(ColorSpaceTest, LabWhiteIsNearWhite) {
  auto cs = parse("[/Lab << /WhitePoint [0.9505 1 1.089] >>]");
  ASSERT_TRUE(cs);
  GfxRGBValue rgb;
  cs->toRGB(color({100 * 65536, 0, 0}), rgb);
  // L of 100 with a and b at 0 must land within 700 of full white on each channel.
  EXPECT_NEAR(65536, rgb.r, 700);
  EXPECT_NEAR(65536, rgb.g, 700);
  EXPECT_NEAR(65536, rgb.b, 700);
}

// Defaults are 0 clamped into each component's range: Lab with a in [10, 20] and b in [-30, -10]
// gives 655360 and -655360 (10 and -10). ICCBased ranges give 13107 (0.2) and -32768 (-0.5).
// Separation and DeviceN default to 65536, and CMYK to full black.
TEST(ColorSpaceTest, KindsComponentsAndDefaults) {
  struct DefaultCase {
    std::string space;
    int kind;
    int comps;
    std::vector<int> defaultColor;
  };
  const DefaultCase cases[] = {
    {"/DeviceGray", csDeviceGray, 1, {0}},
    {"[/DeviceRGB /ignored]", csDeviceRGB, 3, {0, 0, 0}},
    {"/DeviceCMYK", csDeviceCMYK, 4, {0, 0, 0, 65536}},
    {"[/CalGray << >>]", csCalGray, 1, {0}},
    {"[/CalRGB << >>]", csCalRGB, 3, {0, 0, 0}},
    {"[/Lab << /WhitePoint [1 1 1] >>]", csLab, 3, {0, 0, 0}},
    {"[/Lab << /WhitePoint [1 1 1] /Range [10 20 -30 -10] >>]", csLab, 3, {0, 655360, -655360}},
    {"[/ICCBased << /N 3 /Range [0.2 1 -1 -0.5 -1 1] >> stream <>]", csICCBased, 3, {13107, -32768, 0}},
    {"[/Indexed /DeviceGray 0 <00>]", csIndexed, 1, {0}},
    {"[/Separation /A /DeviceGray /Identity]", csSeparation, 1, {65536}},
    {"[/DeviceN [/A /B] /DeviceGray /Identity << >>]", csDeviceN, 2, {65536, 65536}},
    {"[/Pattern /DeviceRGB]", csPattern, 0, {}},
  };
  for (const DefaultCase& t : cases) {
    auto cs = parse(t.space);
    ASSERT_TRUE(cs) << t.space;
    EXPECT_EQ(t.kind, cs->kind()) << t.space;
    EXPECT_EQ(t.comps, cs->componentCount()) << t.space;
    GfxColorValue c;
    // Preset to 12345, so a default that is not written cannot match an expected 0.
    for (int& v : c.c) v = 12345;
    cs->defaultColor(c);
    for (size_t i = 0; i < t.defaultColor.size(); ++i) EXPECT_EQ(t.defaultColor[i], c.c[i]) << t.space << " " << i;
  }

  auto lab = parse("[/Lab << /WhitePoint [1 1 1] >>]");
  double low[3], range[3];
  // Lab's default ranges come back as a low end and a width: L from 0 over 100, a and b from -100
  // over 200.
  lab->defaultRanges(low, range, 255);
  EXPECT_EQ(0, low[0]);
  EXPECT_EQ(100, range[0]);
  EXPECT_EQ(-100, low[1]);
  EXPECT_EQ(200, range[1]);
  EXPECT_EQ(-100, low[2]);
  EXPECT_EQ(200, range[2]);
}

// An Indexed table needs (hival + 1) × 3 bytes: for hival 255 that is 768, so 700 bytes fail and
// 800 pass; hival 256 or -1 fails even with 800 bytes. A stream table of 3 bytes for hival 1 fails
// and 6 bytes pass. ICCBased needs a stream and an integer N, which 2 fails. Lab rejects a white
// point whose Y is 0 or -1.
TEST(ColorSpaceTest, ParseFailures) {
  const std::string bad[] = {
    "/CalGray",
    "/Foo",
    "<< /N 3 >>",
    "[]",
    "[/Foo]",
    "[/CalGray /notadict]",
    "[/Lab << /WhitePoint [1 0 1] >>]",
    "[/Lab << /WhitePoint [1 -1 1] >>]",
    "[/ICCBased << /N 2 >> stream <>]",
    "[/ICCBased << /N 3 >>]",
    "[/ICCBased << /N 3.0 >> stream <>]",
    "[/Indexed /DeviceRGB 255 <" + hexRepeat("00", 700) + ">]",
    "[/Indexed /DeviceRGB 256 <" + hexRepeat("00", 800) + ">]",
    "[/Indexed /DeviceRGB -1 <" + hexRepeat("00", 800) + ">]",
    "[/Indexed /DeviceRGB 1 << >> stream <000000>]",
    "[/Indexed /DeviceRGB 0 5]",
    "[/Indexed /Foo 0 <000000>]",
    "[/Indexed /DeviceRGB 0]",
    "[/Separation (A) /DeviceGray /Identity]",
    "[/Separation /A /DeviceGray]",
    "[/Separation /A /Foo /Identity]",
    "[/Separation /A /DeviceGray /Foo]",
    "[/DeviceN [/A 5] /DeviceGray /Identity]",
    "[/DeviceN /A /DeviceGray /Identity]",
    "[/DeviceN [/A] /DeviceGray]",
    "[/Pattern /Foo]",
    "[/Pattern /DeviceRGB /DeviceRGB]",
  };
  for (const std::string& text : bad) EXPECT_FALSE(parse(text)) << text;

  EXPECT_TRUE(parse("[/Indexed /DeviceRGB 255 <" + hexRepeat("00", 800) + ">]"));
  EXPECT_TRUE(parse("[/Indexed /DeviceRGB 0 <112233>]"));
  EXPECT_TRUE(parse("[/Indexed /DeviceRGB 1 << >> stream <000000FFFFFF>]"));
}

// A Separation function must take 1 input and give as many outputs as the base space has
// components; a DeviceN function must take one input per name. calc2in has 2 inputs and 1 output,
// so it fits only a two-name DeviceN over DeviceGray.
TEST(ColorSpaceTest, TintTransformCountsAreChecked) {
  const std::string calc2in = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >> rawstream ({ pop })";
  const std::string calc1out = "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >> rawstream ({ })";
  const std::string calc3out = "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >> rawstream ({ dup dup })";
  EXPECT_FALSE(parse("[/Separation /A /DeviceGray " + calc2in + "]"));
  EXPECT_FALSE(parse("[/Separation /A /DeviceRGB " + calc1out + "]"));
  EXPECT_TRUE(parse("[/Separation /A /DeviceRGB " + calc3out + "]"));
  EXPECT_FALSE(parse("[/DeviceN [/A /B /C] /DeviceGray " + calc2in + "]"));
  EXPECT_TRUE(parse("[/DeviceN [/A /B] /DeviceGray " + calc2in + "]"));
}

TEST(ColorSpaceTest, NonMarkingAndNameLimits) {
  // A Separation named None marks nothing; a DeviceN is non-marking only when all of its names are
  // None.
  EXPECT_TRUE(parse("[/Separation /None /DeviceGray /Identity]")->isNonMarking());
  EXPECT_FALSE(parse("[/Separation /All /DeviceGray /Identity]")->isNonMarking());
  EXPECT_FALSE(parse("[/DeviceN [/None /Cyan] /DeviceGray /Identity]")->isNonMarking());
  EXPECT_TRUE(parse("[/DeviceN [/None /None] /DeviceGray /Identity]")->isNonMarking());

  std::string names;
  for (int i = 0; i < 40; ++i) names += " /C" + std::to_string(i);
  // 40 names are cut to 32 components; name(31) is the last one kept, and the copy keeps it as
  // well.
  auto cs = parse("[/DeviceN [" + names + "] /DeviceGray /Identity]");
  ASSERT_TRUE(cs);
  EXPECT_EQ(32, cs->componentCount());
  auto* dn = static_cast<GfxDeviceNColorSpace*>(cs.get());
  EXPECT_EQ("C31", dn->name(31));
  std::unique_ptr<GfxColorSpace> copy(cs->copy());
  EXPECT_EQ("C31", static_cast<GfxDeviceNColorSpace*>(copy.get())->name(31));
}

// Object 1 is its own base, 2 and 3 refer to each other, and 4 and 5 form a cycle through an ICC
// alternate. Parsing must stop at the depth limit instead of recursing without end.
TEST(ColorSpaceTest, SelfReferenceStopsAtTheDepthLimit) {
  ObjectTextXref xref;
  ASSERT_TRUE(xref.define(1, "[/Indexed 1 0 R 0 <00>]"));
  ASSERT_TRUE(xref.define(2, "[/Pattern 3 0 R]"));
  ASSERT_TRUE(xref.define(3, "[/Separation /A 2 0 R /Identity]"));
  ASSERT_TRUE(xref.define(4, "[/ICCBased << /N 3 /Alternate 5 0 R >> stream <>]"));
  ASSERT_TRUE(xref.define(5, "[/DeviceN [/A] 4 0 R /Identity]"));
  EXPECT_FALSE(parse("1 0 R", &xref));
  EXPECT_FALSE(parse("2 0 R", &xref));
  // The ICC space falls back to its default alternate once the chain is cut.
  auto icc = parse("4 0 R", &xref);
  ASSERT_TRUE(icc);
  EXPECT_EQ(csICCBased, icc->kind());

  // Three levels of Indexed within Indexed are within the depth limit and parse.
  auto indexed = parse("[/Indexed [/Indexed [/Indexed /DeviceGray 1 <00FF>] 1 <0001>] 1 <0001>]");
  ASSERT_TRUE(indexed);
}

// Index 1 (65536) selects entry FF80FF. Each byte maps onto Lab's default ranges: L 255/255 × 100
// = 100, a 128/255 × 200 − 100 ≈ 0.39, b 255/255 × 200 − 100 = 100.
TEST(ColorSpaceTest, IndexedMapsThroughTheBaseRanges) {
  // A Lab base scales palette bytes into its own ranges.
  auto cs = parse("[/Indexed [/Lab << /WhitePoint [1 1 1] >>] 1 <000000 FF80FF>]");
  ASSERT_TRUE(cs);
  auto* idx = static_cast<GfxIndexedColorSpace*>(cs.get());
  GfxColorValue base{};
  idx->mapToBase(color({65536}), base);
  EXPECT_EQ(100 * 65536, base.c[0]);
  EXPECT_EQ(gfxDoubleToColor(128 / 255.0 * 200 - 100), base.c[1]);
  EXPECT_EQ(100 * 65536, base.c[2]);
}

}  // namespace
