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
#include <string>
#include <tuple>

#include "tests/support/ImageCompare.h"

namespace {

using namespace imagetest;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/images/";

class ImageScenes : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(ImageScenes, MatchReferenceWithinTolerance) {
  const std::string name = std::get<0>(GetParam());
  const int dpi = std::get<1>(GetParam());
  Rgb ours, ref;
  ASSERT_TRUE(renderPage(dataDir + name + ".pdf", dpi, &ours));
  ASSERT_TRUE(readPng(dataDir + name + "-" + std::to_string(dpi) + ".png", &ref));
  Comparison c;
  ASSERT_TRUE(compare(ours, ref, &c)) << ours.width << "x" << ours.height << " against " << ref.width << "x"
                                      << ref.height;
  EXPECT_LE(c.mismatchedShare, 0.01);
  EXPECT_LT(c.meanDifference, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageScenes,
                         ::testing::Combine(::testing::Values("gray8", "gray1", "gray2", "rgb8", "rgb16",
                                                              "indexed4", "decode", "calrgb_decode", "stencil",
                                                              "colorkey", "stencilmask", "smask", "inline",
                                                              "jpeg", "transformed", "blend_separable",
                                                              "group_isolated", "group_nonisolated", "smask_luminosity",
                                                              "smask_alpha", "pixel_exact", "icc_rgb"),
                                            ::testing::Values(72, 150)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
                           return std::string(std::get<0>(i.param)) + "_" + std::to_string(std::get<1>(i.param));
                         });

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
    double meanLimit;  // image edges against fill edges differ; the others only at anti-aliased edges
  } cases[] = {{"cmyk8", "cmyk8_fill", 10.0},
               {"group_nonisolated", "group_nonisolated_flat", 0.5},
               {"codecs", "codecs_raw", 0.5}};
  for (const auto& c : cases) {
    for (int dpi : {72, 150}) {
      Rgb image, ref;
      ASSERT_TRUE(renderPage(dataDir + c.scene + ".pdf", dpi, &image));
      ASSERT_TRUE(renderPage(dataDir + c.reference + ".pdf", dpi, &ref));
      Comparison r;
      ASSERT_TRUE(compare(image, ref, &r));
      EXPECT_LE(r.mismatchedShare, 0.01) << c.scene << " " << dpi;
      EXPECT_LT(r.meanDifference, c.meanLimit) << c.scene << " " << dpi;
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
