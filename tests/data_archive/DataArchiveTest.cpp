// The engine's data archive as the build packs it (resource 904 of
// Pagora.exe): written out by the control as at start-up, it holds every
// language data name the settings give, and a Japanese page reads through
// its CMap and CID-to-Unicode entries alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/source/DataSource.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/front/PageDrawing.h"
#include "engine/output/TextOutputDev.h"
#include "tests/support/Utf16Text.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/SettingsLoader.h"

namespace {

const std::string archivePath = std::string(PG_BINARY_DIR) + "/data/PagoraData.zpa";

std::vector<char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

class DataArchive : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::string(PG_CMAP_DATA_DIR).empty()) GTEST_SKIP() << "Adobe's CMaps are not present";
    std::vector<char> bytes = readBytes(archivePath);
    ASSERT_FALSE(bytes.empty()) << archivePath;
    ASSERT_TRUE(viewctl::writeDataArchive(bytes.data(), bytes.size()));
    viewctl::loadEngineSettings(nullptr);
    ASSERT_NE(nullptr, theEngineSettings);
    theEngineSettings->setTextUnicode(1);  // the text as UTF-16, whatever the locale's encoding
  }
  void TearDown() override {
    viewctl::destroyEngineSettings();
    viewctl::removeControlFiles();
  }
};

TEST_F(DataArchive, HoldsEveryNameTheSettingsUse) {
  // The settings name "<copy> ext:<entry>"; each must open through the byte source.
  std::vector<std::string> names;
  for (const char* e : {"Latin2", "Big5", "Big5ASCII", "EUC-CN", "EUC-JP", "GBK", "ISO-2022-CN", "ISO-2022-JP",
                        "ISO-2022-KR", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "KOI8-R", "Shift-JIS", "TIS-620",
                        "Windows-1255"})
    names.push_back(std::string("UnicodeMap\\") + e);
  for (const char* c : {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"})
    names.push_back(std::string("ToUnicode\\Cid\\") + c);
  for (const auto& f : std::filesystem::recursive_directory_iterator(PG_CMAP_DATA_DIR_NATIVE))
    if (f.is_regular_file() && f.path().parent_path().filename() == "CMap")
      names.push_back("CIDToGIDMap\\" + f.path().filename().string());
  names.push_back("Fonts\\d050000l.pfb");
  ASSERT_GT(names.size(), 150u);
  for (const std::string& n : names) {
    DataSource src;
    std::string full = viewctl::archiveEntryName(viewctl::controlState().dataArchivePath, n.c_str());
    EXPECT_EQ(1, src.open(full.c_str(), "rb")) << n;
    EXPECT_GE(src.getByte(), 0) << n;  // not empty
    src.close();
  }
}

// The page's text lines as the text device writes them.
std::string pageText() {
  std::string pdf = std::string(PG_TEST_DATA_DIR) + "/textout/cjk.pdf";
  PdfDocument doc(new GString(pdf.c_str()), nullptr, nullptr, nullptr);
  EXPECT_TRUE(doc.isOk());
  if (!doc.isOk()) return "";
  TextOutputDev dev(nullptr, false, false, false);
  drawPage(doc.pageAt(1), &dev, 72, 72, 0, false, true, false, doc.catalog(), nullptr, nullptr);
  TextPageModel* m = dev.pageModel();
  std::string text;
  for (TextModelFlow* f = m->flows; f; f = f->next)
    for (TextModelBlock* b = f->blocks; b; b = b->next)
      for (TextModelLine* l = b->lines; l; l = l->next) {
        GString16 s;
        m->writeFragment(l->text.data(), l->length, nullptr, &s);
        text += utf8Of(s) + "\n";
      }
  return text;
}

TEST_F(DataArchive, JapanesePageReadsThroughTheArchive) {
#ifndef _WIN32
  GTEST_SKIP() << "the archive's folder names join with a backslash, as on Windows";
#endif
  // The page's CMap and CID-to-Unicode file read from the written copy, as
  // the control names them, against the same files read from their folders:
  // without the archive's entries the Japanese lines come out empty.
  EngineSettings* control = theEngineSettings;
  const std::string copy = viewctl::controlState().dataArchivePath;
  auto textWith = [](const std::string& cmapDir, const std::string& toUnicode) {
    EngineSettings s;
    GString coll("Adobe-Japan1"), dir(cmapDir.c_str()), file(toUnicode.c_str());
    s.addCMapDir(&coll, &dir);
    s.setCIDToUnicodeFile(&coll, &file);
    EngineSettings* previous = theEngineSettings;
    theEngineSettings = &s;
    std::string text = pageText();
    theEngineSettings = previous;
    return text;
  };
  std::string fromArchive = textWith(viewctl::archiveEntryName(copy, "CIDToGIDMap\\"),
                                     viewctl::archiveEntryName(copy, "ToUnicode\\Cid\\Adobe-Japan1"));
  std::string fromFolders = textWith(std::string(PG_CMAP_DATA_DIR) + "/Adobe-Japan1-7/CMap",
                                     std::string(PG_LANGDATA_DIR) + "/ToUnicode/Cid/Adobe-Japan1");
  theEngineSettings = control;
  std::vector<char> want = readBytes(std::string(PG_TEST_DATA_DIR) + "/textout/cjk.txt");
  EXPECT_EQ(std::string(want.begin(), want.end()), fromFolders);
  EXPECT_EQ(fromFolders, fromArchive);
}
