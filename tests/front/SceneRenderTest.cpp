// Hand-written pages of pictures that went wrong on public documents
// (tests/data/scenes, make_scenes.py) against mutool's images of them:
// - stencil_pattern: image masks filled with a shading and a tiling
//   pattern. Were the stencil filled with the current solid colour again,
//   both rings would come out black.
// - jpx_indexed: a JPEG 2000 palette image under an Indexed colour space of
//   its own. Were the palette expanded again, the three channels would be
//   read as indices: a square of noise and black.
// - oc_layers, oc_basestate: optional content that is off (by /D /OFF, by
//   /BaseState, through membership dictionaries and expressions, on forms,
//   images and annotations, nested in a section that is on). Were any of it
//   drawn again, red squares would show among the green and blue ones.
// - annots_unlisted: annotations of subtypes the kind table does not list,
//   one hidden by its flags, and /AS beside a single appearance stream.
//   Were they skipped again, coloured frames and black bars would be
//   missing from the grey page.
// - blend_paper: the blend modes over the bare paper, half opaque, in a
//   non-isolated group, and over a band painted white. Over the paper they
//   blend with the page's transparent backdrop (the source colour stays);
//   over the painted band with white. The raster device draws on opaque
//   paper and draws such a page again with an alpha plane; were it to
//   blend with the paper, Screen, Lighten and Difference cells would turn
//   white or cyan.
// The comparison is the shared one (tests/support/ImageCompare.h); limits
// below.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "tests/support/ImageCompare.h"

namespace {

using namespace imagetest;

const std::string sceneDir = std::string(PG_TEST_DATA_DIR) + "/scenes/";

// Limits per case, from the figures measured against mutool's images: the
// share of mismatched inked pixels, the mean difference over them and the
// largest group of touching mismatched pixels, each plus a quarter and a
// little (0.002, 1 level, 3 pixels). Measured before the mends, at 72
// dpi (share, mean, largest group), each far outside its limits:
// stencil_pattern 1.0 / 90 / 4,778 (black rings); jpx_indexed 0.65 / 78 /
// 580; oc_layers 0.44 / 76 / 576; oc_basestate 0.46 / 80 / 576 (the red
// squares); annots_unlisted 0.30 / 49 / 1,064 (the frames missing).
const std::vector<CaseLimits> kSceneLimits = {
    {"stencil_pattern 72", 0.0025, 12.8, 6, nullptr},  // measured 0.0004, 9.42, 2
    {"stencil_pattern 150", 0.0259, 11.7, 232, nullptr},  // measured 0.0191, 8.56, 183
    {"jpx_indexed 72", 0.002, 1, 3, nullptr},  // measured 0.0000, 0.00, 0
    {"jpx_indexed 150", 0.002, 4, 3, nullptr},  // measured 0.0000, 2.37, 0
    {"oc_layers 72", 0.002, 3.1, 3, nullptr},  // measured 0.0000, 1.66, 0
    {"oc_layers 150", 0.002, 2.5, 3, nullptr},  // measured 0.0000, 1.17, 0
    {"oc_basestate 72", 0.002, 3.5, 3, nullptr},  // measured 0.0000, 1.97, 0
    {"oc_basestate 150", 0.002, 2.3, 3, nullptr},  // measured 0.0000, 1.05, 0
    {"annots_unlisted 72", 0.002, 2.1, 3, nullptr},  // measured 0.0000, 0.90, 0
    {"annots_unlisted 150", 0.002, 1.8, 5, nullptr},  // measured 0.0000, 0.63, 1
    // Blended with the paper instead of the page's transparent backdrop:
    // 0.42 / 49 / 400 at 72 dpi, 0.43 / 49 / 1,845 at 150.
    {"blend_paper 72", 0.002, 4.1, 3, nullptr},  // measured 0.0000, 2.42, 0
    {"blend_paper 150", 0.0025, 3.5, 52, nullptr},  // measured 0.0004, 1.95, 39
};

class MutoolScenePages : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(MutoolScenePages, MatchMutool) {
  EXPECT_EQ(matchScene(sceneDir, std::get<0>(GetParam()), std::get<1>(GetParam()), kSceneLimits, 64), "");
}

INSTANTIATE_TEST_SUITE_P(Pages, MutoolScenePages,
                         ::testing::Combine(::testing::Values("stencil_pattern", "jpx_indexed", "oc_layers",
                                                              "oc_basestate", "annots_unlisted", "blend_paper"),
                                            ::testing::Values(72, 150)),
                         SceneCaseName());

bool renderFor(const std::string& pdf, int page, OutputPurpose purpose, Rgb* img) {
  PDFFile file;
  if (!file.open(pdf.c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255)) return false;
  if (!file.renderPageSlice(page, -1, -1, -1, -1, 0, 72, 72, purpose, nullptr, nullptr)) return false;
  SplashRasterBitmap* b = file.rasterBitmap(false);
  img->width = b->width;
  img->height = b->height;
  img->px.resize((size_t)b->width * b->height * 3);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) splashRasterBitmapPixel(b, x, y, img->at(x, y));
  return true;
}

int64_t countColour(const Rgb& img, bool (*is)(const uint8_t*)) {
  int64_t n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += is(img.at(x, y));
  return n;
}

bool isRed(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
bool isGreen(const uint8_t* p) { return p[0] < 60 && p[1] > 120 && p[2] < 60; }

// Hidden layers stay hidden when printing and exporting as well; and on
// page 3, where mutool shows both (against the standard), neither a group
// list that needs every group on nor an expression "not L2" shows while
// L1 is off and L2 on.
TEST(OptionalContent, HiddenForEveryPurposeAndByTheStandard) {
  for (const char* scene : {"oc_layers", "oc_basestate"}) {
    Rgb view;
    ASSERT_TRUE(renderFor(sceneDir + scene + ".pdf", 1, outputPurposeView, &view));
    EXPECT_EQ(countColour(view, isRed), 0) << scene;
    EXPECT_GT(countColour(view, isGreen), 1000) << scene;
    for (OutputPurpose purpose : {outputPurposePrint, outputPurposeExport}) {
      Rgb other;
      ASSERT_TRUE(renderFor(sceneDir + scene + ".pdf", 1, purpose, &other));
      EXPECT_EQ(other.px, view.px) << scene << " purpose " << purpose;
    }
  }
  Rgb strict;
  ASSERT_TRUE(renderFor(sceneDir + "oc_layers.pdf", 3, outputPurposeView, &strict));
  EXPECT_EQ(countColour(strict, isRed), 0);
  EXPECT_EQ(countColour(strict, isGreen), 24 * 24);
}

// The text of a hidden layer is not extracted: page 2 shows "Shown" and
// hides "Hidden" (its group is off) and "Concealed" (an expression "not
// L2" with L2 on).
TEST(OptionalContent, HiddenTextIsNotExported) {
  EngineSettings* previous = theEngineSettings;
  std::unique_ptr<EngineSettings> settings(new EngineSettings());
  theEngineSettings = settings.get();
  settings->setTextUnicode(0);
  const std::string out = (std::filesystem::temp_directory_path() / "pagora-scenes-oc.txt").string();
  {
    PDFFile f;
    ASSERT_TRUE(f.open((sceneDir + "oc_layers.pdf").c_str(), nullptr, nullptr));
    ASSERT_EQ(0, f.exportPages(out.c_str(), PDFFile::exportKindText, 2, 2, nullptr, nullptr, nullptr, nullptr));
  }
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(out.c_str());
  theEngineSettings = previous;
  EXPECT_NE(text.find("Shown"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
  EXPECT_EQ(text.find("Concealed"), std::string::npos) << text;
}

}  // namespace
