// Image scenes (tests/data/images, made by make_images.py) rendered by the
// engine and compared with the reference renderer's images of the same
// pages.
//
// Tolerance: image edges fall on different pixels when the two renderers
// round fractional sample boundaries differently, colour conversions differ
// by a few levels and vector edges are anti-aliased differently. A pixel
// matches when every channel is within 64 of the reference pixel at the
// same place or at one of its eight neighbours; at least 99 % of the pixels
// must match, and the mean absolute difference at the same place must stay
// below 10 (a one-pixel shift of every edge of a black and white
// checkerboard costs about 8).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <tuple>

#include "engine/graphics/GfxColorSpace.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/images/";

// Limits per case, from the figures measured with the fixtures' references
// (printed by each run): the share of mismatched inked pixels, the mean
// difference over them and the largest group of touching mismatched pixels,
// each plus a quarter and a little (0.002, 1 level, 3 pixels). A blank
// page and the reference with one glyph moved by three pixels fall outside
// each row's limits, except where a known difference is stated.
const std::vector<CaseLimits> kLimits = {
    {"cmyk8_fill 72", 0.002, 1.3, 3, nullptr},  // measured 0.0000, 0.27, 0
    {"cmyk8_fill 150", 0.0039, 1.9, 107, nullptr},  // measured 0.0015, 0.76, 83
    {"group_nonisolated_flat 72", 0.002, 1.1, 5, nullptr},  // measured 0.0000, 0.10, 1
    {"group_nonisolated_flat 150", 0.002, 1.1, 3, nullptr},  // measured 0.0000, 0.06, 0
    {"codecs_raw 72", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"codecs_raw 150", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"gray8 72", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"gray8 150", 0.002, 1.1, 3, nullptr},  // measured 0.0000, 0.11, 0
    {"gray1 72", 0.002, 23.4, 3, nullptr},  // measured 0.0000, 17.90, 0
    {"gray1 150", 0.002, 12, 3, nullptr},  // measured 0.0000, 8.81, 0
    {"gray2 72", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"gray2 150", 0.002, 2.5, 3, nullptr},  // measured 0.0000, 1.20, 0
    {"rgb8 72", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.38, 0
    {"rgb8 150", 0.002, 1.2, 3, nullptr},  // measured 0.0000, 0.15, 0
    {"rgb16 72", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"rgb16 150", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"indexed4 72", 0.002, 5.7, 3, nullptr},  // measured 0.0000, 3.73, 0
    {"indexed4 150", 0.002, 2.8, 3, nullptr},  // measured 0.0000, 1.41, 0
    {"decode 72", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"decode 150", 0.002, 1.1, 3, nullptr},  // measured 0.0000, 0.12, 0
    {"calrgb_decode 72", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.35, 0
    {"calrgb_decode 150", 0.002, 1.2, 3, nullptr},  // measured 0.0000, 0.19, 0
    {"stencil 72", 0.0024, 2.1, 12, nullptr},  // measured 0.0003, 0.85, 7
    {"stencil 150", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.40, 0
    {"colorkey 72", 0.002, 3, 3, nullptr},  // measured 0.0000, 1.58, 0
    {"colorkey 150", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.42, 0
    {"stencilmask 72", 0.002, 1.1, 3, nullptr},  // measured 0.0000, 0.05, 0
    {"stencilmask 150", 0.002, 1.2, 3, nullptr},  // measured 0.0000, 0.20, 0
    {"smask 72", 0.002, 1.3, 3, nullptr},  // measured 0.0000, 0.27, 0
    {"smask 150", 0.002, 1.2, 3, nullptr},  // measured 0.0000, 0.17, 0
    {"inline 72", 0.002, 4.8, 3, nullptr},  // measured 0.0000, 3.04, 0
    {"inline 150", 0.002, 2.9, 3, nullptr},  // measured 0.0000, 1.54, 0
    {"jpeg 72", 0.002, 4.7, 3, nullptr},  // measured 0.0000, 2.95, 0
    {"jpeg 150", 0.002, 4.4, 3, nullptr},  // measured 0.0000, 2.71, 0
    {"transformed 72", 0.0024, 4.3, 7, nullptr},  // measured 0.0003, 2.67, 3
    {"transformed 150", 0.002, 2.1, 5, nullptr},  // measured 0.0000, 0.85, 1
    {"blend_separable 72", 0.0026, 3.4, 22, nullptr},  // measured 0.0005, 1.93, 15
    {"blend_separable 150", 0.002, 2, 3, nullptr},  // measured 0.0000, 0.84, 0
    {"group_isolated 72", 0.002, 1.8, 3, nullptr},  // measured 0.0000, 0.63, 0
    {"group_isolated 150", 0.002, 1.7, 3, nullptr},  // measured 0.0000, 0.56, 0
    {"group_nonisolated 72", 0.002, 1.6, 5, nullptr},  // measured 0.0000, 0.47, 1
    {"group_nonisolated 150", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.36, 0
    {"smask_luminosity 72", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.36, 0
    {"smask_luminosity 150", 0.002, 1.5, 3, nullptr},  // measured 0.0000, 0.37, 0
    {"smask_alpha 72", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.35, 0
    {"smask_alpha 150", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.32, 0
    {"pixel_exact 72", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"pixel_exact 150", 0.0154, 27.9, 97, nullptr},  // measured 0.0107, 21.49, 75
    {"icc_rgb 72", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.36, 0
    {"icc_rgb 150", 0.002, 1.4, 3, nullptr},  // measured 0.0000, 0.30, 0
};

class ImageScenes : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(ImageScenes, MatchReferenceWithinTolerance) {
  EXPECT_EQ(matchScene(dataDir, std::get<0>(GetParam()), std::get<1>(GetParam()), kLimits, 64), "");
}

INSTANTIATE_TEST_SUITE_P(Images, ImageScenes,
                         ::testing::Combine(::testing::Values("gray8", "gray1", "gray2", "rgb8", "rgb16",
                                                              "indexed4", "decode", "calrgb_decode", "stencil",
                                                              "colorkey", "stencilmask", "smask", "inline",
                                                              "jpeg", "transformed", "blend_separable",
                                                              "group_isolated", "group_nonisolated", "smask_luminosity",
                                                              "smask_alpha", "pixel_exact", "icc_rgb"),
                                            ::testing::Values(72, 150)),
                         SceneCaseName());

// Images at their pixel size on whole pixels (upright, flipped, turned both
// ways) match the reference renderer exactly. If the image extent padded
// outward again, each image would repeat one row and one column and shift by
// a pixel: hundreds of pixels off by far more than a level.
TEST(ImageScenesExact, WholePixelImagesMatchSampleForSample) {
  Rgb ours, ref;
  ASSERT_TRUE(renderPage(dataDir + "pixel_exact.pdf", 72, &ours));
  ASSERT_TRUE(readPng(dataDir + "pixel_exact-72.png", &ref));
  ASSERT_EQ(ours.width, ref.width);
  ASSERT_EQ(ours.height, ref.height);
  int off = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(ours.at(x, y)[c] - ref.at(x, y)[c]) > 1) {
          if (off++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c;
        }
  EXPECT_EQ(off, 0);
}

// CMYK samples drawn one to a pixel each take the colour of their own
// conversion: half the samples distinct colours (paper white first, then
// random ones in groups of four that differ in one component each), then
// the same colours again in another order, so that colours meet in the
// slots of the store of recent colours and come back after others pushed
// them out. A 64 x 64 image (a store of 4,096) and an 8 x 8 one (64).
TEST(ImageScenesExact, CmykSamplesKeepTheirOwnColours) {
  for (const int side : {64, 8}) {
    SCOPED_TRACE(side);
    const int w = side, h = side, distinct = side * side / 2;
    std::mt19937 rng(57);
    std::vector<uint32_t> colours(distinct);
    for (int i = 1; i < distinct; ++i)
      colours[i] =
          i % 4 == 1 ? rng() : (colours[i - 1] & ~(0xFFu << (8 * (i % 4)))) | (rng() & (0xFFu << (8 * (i % 4))));
    std::string samples;
    for (int i = 0; i < w * h; ++i) {
      const uint32_t c = i < distinct ? colours[i] : colours[(size_t)(i * 7) % distinct];
      for (int k = 0; k < 4; ++k) samples += (char)(c >> (8 * k));
    }
    const std::string n = std::to_string(side);
    PdfTextWriter pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + n + " " + n +
            "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>");
    const std::string content = "q " + n + " 0 0 " + n + " 0 0 cm /Im Do Q";
    pdf.add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.add("<< /Type /XObject /Subtype /Image /Width " + n + " /Height " + n +
            " /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Length " + std::to_string(samples.size()) +
            " >>\nstream\n" + samples + "\nendstream");
    const std::string path = scratchDir() + "cmyk-samples-" + n + ".pdf";
    std::ofstream(path, std::ios::binary) << pdf.finish();
    Rgb ours;
    ASSERT_TRUE(renderPage(path, 72, &ours));
    ASSERT_EQ(ours.width, w);
    ASSERT_EQ(ours.height, h);
    GfxDeviceCMYKColorSpace cmyk;
    auto byte = [](int32_t c) { return c < 0 ? 0 : c > 65536 ? 255 : (c * 255 + 32768) >> 16; };
    int off = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        GfxColorValue v{};
        for (int k = 0; k < 4; ++k) v.c[k] = gfxDoubleToColor((uint8_t)samples[(size_t)(y * w + x) * 4 + k] / 255.0);
        GfxRGBValue rgb;
        cmyk.toRGB(v, rgb);
        const int want[3] = {byte(rgb.r), byte(rgb.g), byte(rgb.b)};
        for (int c = 0; c < 3; ++c)
          if (std::abs(ours.at(x, y)[c] - want[c]) > 1 && off++ < 5)
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << (int)ours.at(x, y)[c]
                          << " against " << want[c];
      }
    EXPECT_EQ(off, 0);
  }
}

// Scenes against the engine's own drawing of the same page another way:
// CMYK images against fills of the same colours (CMYK conversions differ
// between renderers); a non-isolated group with a half-opaque and a
// Multiply shape against the same content without the group (before the
// pipe mends: a mean difference of about 7, the half-opaque shape showing
// at a quarter and the Multiply shape not blending with the page); fax,
// JBIG2 and JPEG 2000 images against the same samples uncompressed (the
// reference renderer smooths small JPEG 2000 images it enlarges).
TEST(ImageScenesSelfReferenced, CmykImageMatchesCmykFillsAndGroupMatchesFlatContent) {
  const struct {
    const char *scene, *reference;
  } cases[] = {{"cmyk8", "cmyk8_fill"}, {"group_nonisolated", "group_nonisolated_flat"}, {"codecs", "codecs_raw"}};
  for (const auto& c : cases) {
    for (int dpi : {72, 150}) {
      Rgb image, ref;
      ASSERT_TRUE(renderPage(dataDir + c.scene + ".pdf", dpi, &image));
      ASSERT_TRUE(renderPage(dataDir + c.reference + ".pdf", dpi, &ref));
      const std::string label = std::string(c.reference) + " " + std::to_string(dpi);
      EXPECT_EQ(matchReference(image, ref, limitsFor(kLimits, label, 64, 1), label), "");
    }
  }
}

// The comparison can fail: a scene against another scene's reference.
TEST(ImageScenesSelfCheck, SceneDiffersFromOtherScene) {
  Rgb a, b;
  ASSERT_TRUE(renderPage(dataDir + "rgb8.pdf", 72, &a));
  ASSERT_TRUE(readPng(dataDir + "transformed-72.png", &b));
  Comparison c;
  ASSERT_TRUE(compare(a, b, &c));
  EXPECT_GT(c.mismatchedShare, 0.05);
}

}  // namespace
