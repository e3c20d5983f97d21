// The blend functions against tests/data/images/blend_table.txt
// (make_blend_table.py): the separable modes as cairo blends the same
// colours, the non-separable ones from our hue, saturation and value
// formulas; and the cases worth naming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/raster/splash/SplashBlend.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

TEST(BlendFunctions, MatchTheFormulaTable) {
  FILE* f = fopen((std::string(PG_TEST_DATA_DIR) + "/images/blend_table.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  int mode, s[3], d[3], e[3], lines = 0;
  while (fscanf(f, "%d %d %d %d %d %d %d -> %d %d %d", &mode, &s[0], &s[1], &s[2], &d[0], &d[1], &d[2], &e[0],
                &e[1], &e[2]) == 10) {
    ++lines;
    ASSERT_TRUE(mode >= 1 && mode <= 15);
    const uint8_t src[3] = {(uint8_t)s[0], (uint8_t)s[1], (uint8_t)s[2]};
    const uint8_t dest[3] = {(uint8_t)d[0], (uint8_t)d[1], (uint8_t)d[2]};
    uint8_t out[3] = {7, 7, 7};
    splashBlendFunctions[mode](src, dest, out, splashModeRGB8);
    // Cairo rounds where ours truncates: measured at most 1 level apart,
    // 2 for Soft Light (its square root). A wrong formula costs far more
    // (Color Dodge of white over black: 255 levels before it was mended).
    const int allowed = mode <= 11 ? (mode == 9 ? 2 : 1) : 0;
    for (int k = 0; k < 3; ++k)
      EXPECT_LE(std::abs(out[k] - e[k]), allowed) << "mode " << mode << " s " << s[0] << "," << s[1] << "," << s[2]
                                                   << " d " << d[0] << "," << d[1] << "," << d[2] << " channel " << k;
  }
  fclose(f);
  EXPECT_EQ(lines, 15 * 144);
}

TEST(BlendFunctions, NamedCases) {
  EXPECT_EQ(splashBlendFunctions[0], nullptr);
  const struct {
    int mode, s, d, expected;
  } cases[] = {
      {1, 255, 77, 77},   {2, 0, 77, 77},     {10, 10, 250, 240}, {6, 255, 3, 255},
      {6, 128, 200, 255}, {7, 0, 200, 0},     {9, 128, 64, 64},   {7, 255, 0, 0},
      {9, 0, 255, 255},   {3, 255, 127, 254}, {11, 255, 255, 0},
      // Black stays black under Color Dodge, white stays white under Color Burn.
      {6, 255, 0, 0},     {7, 0, 255, 255},
  };
  for (const auto& c : cases) {
    // Separable modes work on the one grey byte of grey bitmaps.
    uint8_t src[3] = {(uint8_t)c.s, 1, 2}, dest[3] = {(uint8_t)c.d, 3, 4}, out[3] = {9, 9, 9};
    splashBlendFunctions[c.mode](src, dest, out, splashModeMono8);
    EXPECT_EQ(out[0], c.expected) << "mode " << c.mode << " s " << c.s << " d " << c.d;
    EXPECT_EQ(out[1], 9) << "one component only";
  }
  // Hue of pure red over grey is grey; the non-separable modes keep the
  // destination in grey bitmaps.
  uint8_t red[3] = {255, 0, 0}, grey[3] = {128, 128, 128}, out[3];
  splashBlendFunctions[12](red, grey, out, splashModeBGR8);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 128);
  EXPECT_EQ(out[2], 128);
  for (int mode = 12; mode <= 15; ++mode) {
    uint8_t o[1] = {0};
    splashBlendFunctions[mode](red, grey, o, splashModeMono8);
    EXPECT_EQ(o[0], 128) << mode;
  }
}

TEST(BlendFunctions, HsvRoundTripsWithinRounding) {
  int worst = 0;
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 7)
      for (int b = 0; b < 256; b += 11) {
        int h, s, v;
        splashRgbToHsv(r, g, b, &h, &s, &v);
        ASSERT_TRUE(h >= 0 && h <= 359 && s >= 0 && s <= 255 && v >= 0 && v <= 255);
        uint8_t o[3];
        splashHsvToRgb(h, s, v, &o[0], &o[1], &o[2]);
        const int in[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(o[k] - in[k]));
      }
  // Integer hue and saturation lose a few levels, never a colour.
  EXPECT_LE(worst, 8);
}

}  // namespace
