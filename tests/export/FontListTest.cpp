#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "engine/output/FontOutputDev.h"

namespace {

const std::string fontsPdf = std::string(PG_TEST_DATA_DIR) + "/export/fonts.pdf";

struct Report {
  std::string name;
  int flags;
  std::string file;  // "-" for none
  int kind;
  int page;
};

struct Listing {
  std::vector<Report> reports;
  int stopAfter = 0;  // answer 1 at this report (0: never)
};

int record(const char* name, int flags, const char* file, int kind, int page, void* window) {
  Listing* l = static_cast<Listing*>(window);
  l->reports.push_back({name, flags, file ? file : "-", kind, page});
  return l->stopAfter && (int)l->reports.size() >= l->stopAfter ? 1 : 0;
}

class FontListTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = theEngineSettings;
    settings = std::make_unique<EngineSettings>();
    theEngineSettings = settings.get();
    // A folder holding a file for the font that is neither embedded nor a
    // display font; its name has a dot so that only the file part's
    // extension counts.
    dir = std::filesystem::temp_directory_path() /
          ("pg-fontlist." + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ExtFont.ttf") << "not parsed";
    GString d(dir.string().c_str());
    settings->addFontDir(&d);
    ASSERT_TRUE(f.open(fontsPdf.c_str(), nullptr, nullptr));
  }
  void TearDown() override {
    f.close();
    theEngineSettings = previous;
    std::filesystem::remove_all(dir);
  }

  EngineSettings* previous = nullptr;
  std::unique_ptr<EngineSettings> settings;
  std::filesystem::path dir;
  PDFFile f;
};

TEST_F(FontListTest, EachFontOnceInTheOrderMet) {
  Listing l;
  ASSERT_EQ(1, f.listFonts(3, 1, record, &l));  // reversed bounds are swapped
  const int type1 = FontOutputDev::flagType1, embedded = FontOutputDev::flagEmbedded,
            subset = FontOutputDev::flagSubset, fromDict = FontOutputDev::flagEncodingBase;
  const std::vector<Report> want = {
      // Two subsets of one program: reported once, without the prefix.
      {"Sample", type1 | embedded | subset | (fromDict << 3), "-", 0, 1},
      // The same name not embedded has another flags word.
      {"Sample", type1 | fromDict, "-", 0, 1},
      {"ExtFont", type1, "ExtFont", FontOutputDev::fileTrueType, 1},
      // Page 2's text is invisible; page 3 shows it.
      {"Hidden", type1, "-", 0, 3},
  };
  ASSERT_EQ(want.size(), l.reports.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].name, l.reports[i].name) << i;
    EXPECT_EQ(want[i].flags, l.reports[i].flags) << i << " " << l.reports[i].name;
    EXPECT_EQ(want[i].file, l.reports[i].file) << i;
    EXPECT_EQ(want[i].kind, l.reports[i].kind) << i;
    EXPECT_EQ(want[i].page, l.reports[i].page) << i;
  }
}

TEST_F(FontListTest, StopAnswerEndsTheListing) {
  Listing l;
  l.stopAfter = 1;
  ASSERT_EQ(1, f.listFonts(1, 3, record, &l));
  // The page that asked to stop is cut short and no later page is drawn.
  ASSERT_FALSE(l.reports.empty());
  for (const Report& r : l.reports) EXPECT_EQ(1, r.page) << r.name;
}

TEST_F(FontListTest, RefusedRanges) {
  Listing l;
  EXPECT_EQ(0, f.listFonts(0, 2, record, &l));
  EXPECT_EQ(0, f.listFonts(1, 4, record, &l));
  PDFFile closed;
  EXPECT_EQ(0, closed.listFonts(1, 1, record, &l));
  EXPECT_TRUE(l.reports.empty());
}

TEST(FontOutputDevTest, FileNames) {
  const struct {
    const char* path;
    const char* base;
    int kind;
  } cases[] = {
      {"C:\\Fonts\\arial.ttf", "arial", FontOutputDev::fileTrueType},
      {"/usr/share/fonts/a.b/Serif.OTF", "Serif", FontOutputDev::fileTrueType},
      {"fonts.d/cambria.ttc", "cambria", FontOutputDev::fileTrueType},
      {"fonts.ttf/n021003l.pfb", "n021003l", FontOutputDev::fileType1},
      {"plain", "plain", FontOutputDev::fileType1},
      {"x.ttf.bak", "x", FontOutputDev::fileType1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.base, FontOutputDev::fileBaseName(c.path)) << c.path;
    EXPECT_EQ(c.kind, FontOutputDev::externalFileKind(c.path)) << c.path;
  }
}

TEST(FontOutputDevTest, NameSetsKeyedByFlagsWord) {
  FontOutputDev dev(nullptr, nullptr);
  EXPECT_TRUE(dev.addFontName("A", 0x105));
  EXPECT_TRUE(dev.addFontName("A", 0x101));
  EXPECT_TRUE(dev.addFontName("B", 0x105));
  EXPECT_FALSE(dev.addFontName("A", 0x105));
  EXPECT_FALSE(dev.addFontName("A", 0x101));
  EXPECT_TRUE(dev.addFontName("A", 0x2));
}

}  // namespace
