// Temporary font files: embedded programs load from memory (only programs
// of megabytes are copied to the temporary folder while in use); programs
// that fail to load leave no copy behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "tests/raster_text/TextTestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string dataDir = std::string(PG_TEST_DATA_DIR) + "/text/";

void setTemp(const std::string& dir) {
#ifdef _WIN32
  _putenv_s("TEMP", dir.c_str());
#else
  setenv("TEMP", dir.c_str(), 1);
#endif
}

int filesIn(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

class TempFontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::installStandardFonts();
    dir = fs::temp_directory_path() / ("pg-text-temp-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* old = std::getenv("TEMP");
    oldTemp = old ? old : "";
    hadTemp = old != nullptr;
    setTemp(dir.string());
  }
  void TearDown() override {
    if (hadTemp) setTemp(oldTemp);
#ifndef _WIN32
    else unsetenv("TEMP");
#endif
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string oldTemp;
  bool hadTemp = false;
};

bool render(PDFFile& file, const std::string& name) {
  return file.open((dataDir + name).c_str(), nullptr, nullptr) && file.startRendering(255, 255, 255) &&
         file.renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr);
}

// Embedded programs (TrueType simple and CID-keyed, CFF, Type 1 from
// cairo) are loaded from memory: no copy at any time, and the text is drawn.
TEST_F(TempFontFiles, EmbeddedProgramsLoadWithoutCopies) {
  for (const char* name : {"ttf.pdf", "cairo.pdf", "cid.pdf"}) {
    PDFFile file;
    ASSERT_TRUE(render(file, name)) << name;
    EXPECT_EQ(filesIn(dir), 0) << name;
    SplashRasterBitmap* b = file.rasterBitmap(false);
    ASSERT_NE(b, nullptr);
    int inked = 0;
    for (int y = 0; y < b->height; ++y)
      for (int x = 0; x < b->width; ++x) {
        uint8_t px[3];
        splashRasterBitmapPixel(b, x, y, px);
        inked += px[0] < 128;
      }
    EXPECT_GT(inked, 100) << name;
    file.close();
    EXPECT_EQ(filesIn(dir), 0) << name;
  }
}

TEST_F(TempFontFiles, ProgramsThatFailToLoadLeaveNoCopy) {
  PDFFile file;
  ASSERT_TRUE(render(file, "badfont.pdf"));
  EXPECT_EQ(filesIn(dir), 0);
}

}  // namespace
