/*
 * Tests for turning an ini file into viewer and engine settings, and for the private files the
 * control keeps on disk. IniFile parsing is checked first, then planFromIni, which reduces an
 * IniFile to a SettingsPlan. Next come encodingForCodePageBits and loadEngineSettings, which
 * builds the global theEngineSettings and fills controlState(). Last are the data archive and the
 * font copies kept in a private folder until removeControlFiles. Tests that change the globals
 * restore defaults with destroyEngineSettings followed by loadEngineSettings(nullptr), so later
 * tests see a fresh default state.
 */
#include "viewer/control/SettingsLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "tests/viewer_control/FontArchive.h"
#include "viewer/control/ControlPlatform.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/IniFile.h"
#include "platform/Paths.h"
#include "tests/support/ScratchFile.h"

using namespace viewctl;

namespace {

// Parses text held in memory, so the parsing cases need no file on disk.
IniFile iniOf(const std::string& text) {
  IniFile ini;
  ini.parse(text.data(), text.size());
  return ini;
}

TEST(IniFileTest, ReadsLikeTheProfileReader) {
  // The input packs in a byte-order mark, CRLF endings, a comment, a key before any section,
  // padded keys and values, a quoted value, a duplicate key, a repeated section name in other
  // case, a padded section name, a line without '=' and an unclosed header.
  IniFile ini = iniOf(
      "\xEF\xBB\xBF; comment\r\n"
      "orphan=1\n"
      "[General]\r\n"
      "  FontPath =  C:\\a ; D:\\b  \r\n"
      "Quoted=\"  spaced  \"\n"
      "dup=first\n"
      "dup=second\n"
      "[general]\n"
      "Second=ignored\n"
      "[ Export ]\n"
      "Bmp.DPI=150\n"
      "novalue\n"
      "[Open");
  // size is the buffer size including the terminator. For example, size 5 keeps the 4 characters
  // "C:\a", and size 3 cuts the default "dflt" to "df".
  struct Case {
    const char* section;
    const char* key;
    size_t size;
    std::string expected;
  } cases[] = {
      {"GENERAL", "fontpath", 100, "C:\\a ; D:\\b"},
      {"General", "Quoted", 100, "  spaced  "},
      {"General", "dup", 100, "first"},
      {"General", "Second", 100, "dflt"},  // only the first section of a name counts
      {"Export", "bmp.dpi", 100, "150"},
      {"Export", "novalue", 100, "dflt"},
      {"Nothing", "orphan", 100, "dflt"},
      {"General", "FontPath", 5, "C:\\a"},  // cut to the buffer
      {"General", "FontPath", 1, ""},
      {"General", "missing", 3, "df"},
  };
  for (const Case& c : cases) {
    // Section and key names match case-insensitively. The default is returned whenever the key is
    // absent, and it is cut to the buffer size as well.
    EXPECT_EQ(c.expected, ini.value(c.section, c.key, "dflt", c.size)) << c.section << "/" << c.key;
  }
  // A header with no closing bracket at the end of the text still creates the section.
  EXPECT_TRUE(ini.hasSection("Open"));
  // Whole lines come back as written. "export" finds "[ Export ]" because the section name is
  // trimmed and compared case-insensitively.
  auto lines = ini.sectionLines("export", 100);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("Bmp.DPI=150", lines[0]);
  EXPECT_EQ("novalue", lines[1]);
  EXPECT_EQ(1u, ini.sectionLines("export", 14).size());  // "Bmp.DPI=150" + 2 terminators
  // load reports failure with false when the file cannot be opened.
  EXPECT_FALSE(ini.load("/no/such/dir/x.ini"));
}

// Each case parses its own ini text and checks the resulting plan. The '\\' argument is the
// separator appended to any font folder that lacks one.
TEST(SettingsPlanTest, IniValuesChangeWhatTheyName) {
  struct Case {
    const char* name;
    std::string ini;
    void (*check)(const SettingsPlan&);
  } cases[] = {
      {"defaults", "",
       [](const SettingsPlan& p) {
         EXPECT_TRUE(p.fontDirs.empty());
         // The value -1 marks a setting the ini did not name, so the engine's own default is left
         // in place.
         EXPECT_EQ(-1, p.textUnicode);
         EXPECT_EQ(-1, p.processLinearized);
         EXPECT_EQ(72, p.exportResolution);
         EXPECT_EQ(0x5, p.xmlOptions);
         EXPECT_EQ("", p.textEncoding);
       }},
      {"two font folders", "[General]\nFontPath=C:\\fonts;D:\\more\\\n",
       [](const SettingsPlan& p) {
         ASSERT_EQ(2u, p.fontDirs.size());
         EXPECT_EQ("C:\\fonts\\", p.fontDirs[0]);
         EXPECT_EQ("D:\\more\\", p.fontDirs[1]);
       }},
      {"empty parts", "[General]\nFontPath=;;C:\\x;\n",
       [](const SettingsPlan& p) { ASSERT_EQ(1u, p.fontDirs.size()); }},
      {"overlong folder", "[General]\nFontPath=C:\\" + std::string(400, 'a') + ";C:\\ok\n",
       [](const SettingsPlan& p) {
         ASSERT_EQ(1u, p.fontDirs.size());
         EXPECT_EQ("C:\\ok\\", p.fontDirs[0]);
       }},
      {"word by word without text", "[Export]\nXml.WordByWord=yes\nXml.Text=no\n",
       [](const SettingsPlan& p) { EXPECT_EQ(0x7, p.xmlOptions); }},
      {"every xml bit", "[Export]\nXml.Graph=YES\nXml.EmbeddedImage=Yes\nXml.EmbeddedFont=yes\nXml.Font=no\n",
       [](const SettingsPlan& p) { EXPECT_EQ(0x1 | 0x8 | 0x10 | 0x20, p.xmlOptions); }},
      {"unicode in capitals", "[General]\nUnicode=YES\nProcessLinearized=no\n",
       [](const SettingsPlan& p) {
         EXPECT_EQ(1, p.textUnicode);
         EXPECT_EQ(0, p.processLinearized);
       }},
      {"unicode as a digit", "[General]\nUnicode=1\n", [](const SettingsPlan& p) { EXPECT_EQ(0, p.textUnicode); }},
      {"dpi", "[Export]\nBmp.DPI= 300 \n", [](const SettingsPlan& p) { EXPECT_EQ(300, p.exportResolution); }},
      {"dpi not a number", "[Export]\nBmp.DPI=300dpi\n",
       [](const SettingsPlan& p) { EXPECT_EQ(72, p.exportResolution); }},
      {"dpi out of range", "[Export]\nBmp.DPI=99999999999999\n",
       [](const SettingsPlan& p) { EXPECT_EQ(72, p.exportResolution); }},
      {"dpi zero", "[Export]\nBmp.DPI=0\n", [](const SettingsPlan& p) { EXPECT_EQ(72, p.exportResolution); }},
      {"language cut to 31", "[General]\nLanguage=" + std::string(40, 'L') + "\n",
       [](const SettingsPlan& p) { EXPECT_EQ(std::string(31, 'L'), p.language); }},
      {"font maps", "[CIDFontMap.T1]\nAdobe-GB1=C:\\g.pfb\n[FontMap.TT]\nArial=C:\\a.ttf\nno equals\n=C:\\x.ttf\n"
                    "[FontMap.T1]\nCourier = C:\\c.pfb\n[CIDFontMap.TT]\nAdobe-Japan1=C:\\j.ttf\n",
       [](const SettingsPlan& p) {
         ASSERT_EQ(4u, p.fontSubstitutes.size());
         // Section order: FontMap.TT, FontMap.T1, CIDFontMap.TT, CIDFontMap.T1.
         EXPECT_EQ("Arial", p.fontSubstitutes[0].name);
         EXPECT_EQ(1, p.fontSubstitutes[0].kind);
         EXPECT_FALSE(p.fontSubstitutes[0].cid);
         EXPECT_EQ("Courier", p.fontSubstitutes[1].name);
         EXPECT_EQ("C:\\c.pfb", p.fontSubstitutes[1].path);
         EXPECT_EQ(0, p.fontSubstitutes[1].kind);
         EXPECT_EQ("Adobe-Japan1", p.fontSubstitutes[2].name);
         EXPECT_TRUE(p.fontSubstitutes[2].cid);
         EXPECT_EQ("Adobe-GB1", p.fontSubstitutes[3].name);
         EXPECT_EQ(0, p.fontSubstitutes[3].kind);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini = iniOf(c.ini);
    c.check(planFromIni(&ini, '\\'));
  }
}

// nullptr means no encoding is chosen. EXPECT_STREQ treats two null pointers as equal, so those
// cases pass only when the function returns null.
TEST(SettingsPlanTest, LocaleCodePageBitsChooseTheEncoding) {
  struct Case {
    uint32_t ansi, oem;
    const char* expected;
  } cases[] = {
      {0x2, 0, "Latin2"},          {0x20000, 0, "Shift-JIS"},       {0x200000, 0, "ISO-2022-KR"},
      {0x2 | 0x80000000, 0, "Latin2"},  // bits outside the mask do not count
      {0x1, 0x20000, "KOI8-R"},    // 1252 alone is not listed: the OEM bits decide
      {0x2 | 0x4, 0x4000000 | 0x7FFF, "Latin2"},  // several ANSI pages; OEM low bits cleared
      {0x2 | 0x4, 0x4000000 | 0x10000, nullptr},  // several OEM pages too: keep Latin1
      {0x1, 0, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = encodingForCodePageBits(c.ansi, c.oem);
    EXPECT_STREQ(c.expected, got) << std::hex << c.ansi << " " << c.oem;
  }
}

// The first language found is kept for the rest of the run. SetUp therefore clears it so each test
// starts empty, and TearDown puts the saved value back.
class LoadSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = controlState().translationLanguage;
    controlState().translationLanguage.clear();
  }
  void TearDown() override {
    controlState().translationLanguage = saved;
    // TearDown deletes the scratch ini and reloads default settings for the tests that follow.
    if (!iniPath.empty()) std::remove(iniPath.c_str());
    // Leave defaults for the other tests.
    destroyEngineSettings();
    loadEngineSettings(nullptr);
  }
  std::string writeIni(const std::string& text) {
    // Every call reuses one file name, so a second writeIni overwrites the first and iniPath
    // always names the latest file.
    iniPath = scratchDir() + "pg-control-settings.ini";
    // Binary mode keeps the "\n" line endings exactly as written.
    std::ofstream(iniPath, std::ios::binary) << text;
    return iniPath;
  }
  std::string saved, iniPath;
};

TEST_F(LoadSettingsTest, IniChangesTheEngineSettings) {
  destroyEngineSettings();
  // A missing file returns 0 but still creates settings with defaults. The engine's default for
  // textUnicode is 1.
  EXPECT_EQ(0, loadEngineSettings("/no/such/Pagora.ini"));
  ASSERT_NE(nullptr, theEngineSettings);
  EXPECT_EQ(0x5, theEngineSettings->xmlOptions.load());
  EXPECT_EQ(72, theEngineSettings->exportResolution.load());
  EXPECT_EQ(1, theEngineSettings->textUnicode.load());
  EXPECT_EQ("", controlState().translationLanguage);

  std::string path = writeIni(
      "[General]\nUnicode=no\nLanguage=Deutsch\nTextEncoding=UTF-8\nProcessLinearized=NO\n"
      "[Export]\nBmp.DPI=200\nXml.WordByWord=yes\n"
      "[CIDFontMap.TT]\nAdobe-Japan1=/fonts/japan.ttf\n[FontMap.T1]\nHelvetica=/fonts/h.pfb\n");
  destroyEngineSettings();
  // A file that was read returns 1.
  EXPECT_EQ(1, loadEngineSettings(path.c_str()));
  EngineSettings* s = theEngineSettings;
  EXPECT_EQ(0, s->textUnicode.load());
  EXPECT_EQ(0, s->processLinearized.load());
  EXPECT_EQ(200, s->exportResolution.load());
  EXPECT_EQ(0x7, s->xmlOptions.load());
  EXPECT_EQ("Deutsch", controlState().translationLanguage);
  EXPECT_EQ(path, controlState().translationIniPath);
  // The stored language replaces %s in the format string.
  EXPECT_EQ("FindDlg.Lang.Deutsch", formatLangSection("FindDlg.Lang.%s"));
  GString helv("Helvetica");
  DisplayFontParam* f = s->findDisplayFont(&helv);
  ASSERT_NE(nullptr, f);
  EXPECT_STREQ("/fonts/h.pfb", f->path->cString());
  EXPECT_EQ(DisplayFontParam::type1, f->kind);
  GString font("SomeMincho"), japan("Adobe-Japan1");
  // The CID lookup goes by the collection "Adobe-Japan1", so an unrelated font name still finds
  // the mapped file.
  DisplayFontParam* cid = s->findDisplayCIDFont(&font, &japan);
  ASSERT_NE(nullptr, cid);
  EXPECT_STREQ("/fonts/japan.ttf", cid->path->cString());
  // The first language found stays.
  std::string other = writeIni("[General]\nLanguage=Francais\n");
  // No destroyEngineSettings is called before this load, and the language already set is not
  // replaced.
  loadEngineSettings(other.c_str());
  EXPECT_EQ("Deutsch", controlState().translationLanguage);
}

TEST_F(LoadSettingsTest, FontPathAndTextEncodingReachTheEngine) {
  std::string folder = makePrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  std::string face = joinPath(folder, "pgface.ttf");
  { std::ofstream(face, std::ios::binary) << "not really a font"; }
  std::string path = writeIni("[General]\nFontPath=/no/such;" + folder + "\nTextEncoding=UTF-8\n");
  destroyEngineSettings();
  ASSERT_EQ(1, loadEngineSettings(path.c_str()));
  GString base("pgface");
  GString* found = theEngineSettings->findFontFile(&base);
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(face, found->cString());
  // The caller owns the returned GString and deletes it.
  delete found;
  UnicodeOutputMap* map = theEngineSettings->getTextEncodingMap();
  ASSERT_NE(nullptr, map);
  uint8_t buf[8];
  EXPECT_EQ(2, map->encode(0xE9, buf, sizeof buf));  // UTF-8: two bytes for e-acute
  // The map is handed back through release.
  map->release();
  std::remove(face.c_str());
  removeFolder(folder);
}

TEST(ControlFilesTest, DataArchiveLivesInAPrivateFolderUntilShutdown) {
  removeControlFiles();
  const char bytes[] = "zpa!\x1a\x07\x00 not a real archive";
  // sizeof counts the trailing NUL, so the stored file must match byte for byte, including that
  // NUL.
  ASSERT_TRUE(writeDataArchive(bytes, sizeof bytes));
  ControlState& st = controlState();
  std::string path = st.dataArchivePath, folder = st.privateFolder;
  ASSERT_FALSE(folder.empty());
  // The archive path begins with the private folder's path.
  EXPECT_EQ(0u, path.find(folder));
  {
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(bytes, sizeof bytes), back);
  }
  // A second start-up keeps the first file.
  EXPECT_TRUE(writeDataArchive("x", 1));
  EXPECT_EQ(path, st.dataArchivePath);
  // Exclusive creation: a planted file is not written through.
  std::string planted = joinPath(folder, "planted");
  // createNewFile fails on a name that already exists, so the second call returns nullptr.
  FILE* f = createNewFile(planted);
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_EQ(nullptr, createNewFile(planted));
  removeFile(planted);
  // The data names point into the archive.
  EXPECT_EQ(path + " ext:UnicodeMap\\Latin2", archiveEntryName(path, "UnicodeMap\\Latin2"));

  // removeControlFiles deletes the archive and its folder and clears the stored archive path.
  removeControlFiles();
  EXPECT_FALSE(fileExists(path));
  EXPECT_FALSE(fileExists(folder));
  EXPECT_TRUE(st.dataArchivePath.empty());
  // Two folders are never the same.
  std::string a = makePrivateTempFolder(), b = makePrivateTempFolder();
  EXPECT_NE(a, b);
  EXPECT_TRUE(removeFolder(a));
  EXPECT_TRUE(removeFolder(b));
}

TEST(ControlFilesTest, StandardFontIsCopiedOutOfTheArchiveAndRemovedAtShutdown) {
  std::ifstream in(std::string(PG_TEST_DATA_DIR) + "/control/langdata.zpa", std::ios::binary);
  std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(archive.empty());
  removeControlFiles();
  ASSERT_TRUE(writeDataArchive(archive.data(), archive.size()));
  destroyEngineSettings();
  // Loading settings while the archive exists copies d050000l.pfb out of it into the private
  // folder.
  loadEngineSettings(nullptr);
  ControlState& st = controlState();
  std::string font = st.fontCopyPath, path = st.dataArchivePath, folder = st.privateFolder;
  ASSERT_FALSE(font.empty());
  EXPECT_EQ(joinPath(folder, "d050000l.pfb"), font);
  {
    std::ifstream copy(font, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    // The copy must begin with the header text stored for that entry in the archive.
    EXPECT_EQ(0u, bytes.find("%!PS-AdobeFont-1.0: D050000L stand-in"));
  }
  // Settings are destroyed before the files are removed. Afterwards the font copy, the archive and
  // the folder are all gone.
  destroyEngineSettings();
  removeControlFiles();
  EXPECT_FALSE(fileExists(font));
  EXPECT_FALSE(fileExists(path));
  EXPECT_FALSE(fileExists(folder));
  loadEngineSettings(nullptr);  // defaults again for the other tests
}

// Dark pixels of the raster in rows [top, bottom).
int darkPixels(const SplashRasterBitmap* b, int top, int bottom) {
  // Rows are clamped to [0, height). Pixels are 3 bytes each, rows are rowSize apart, and the
  // 64-bit product keeps the offset exact.
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, b->height); ++y)
    for (int x = 0; x < b->width; ++x) {
      const uint8_t* p = b->data + (int64_t)y * b->rowSize + x * 3;
      // A pixel counts as dark only when all three channels are below 128.
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) ++n;
    }
  return n;
}

TEST(ControlFilesTest, StandardFontsWithoutASystemSubstituteComeFromTheArchive) {
  const std::vector<uint8_t> archive = standardFontArchive();
  // The archive is built from installed font files, and the test fails with the expected location
  // when they are absent.
  ASSERT_FALSE(archive.empty()) << "fonts-urw-base35 missing at " << PG_URW_FONTS_DIR;
  destroyEngineSettings();
  removeControlFiles();
  ASSERT_TRUE(writeDataArchive(archive.data(), archive.size()));
  // What the system offers for Helvetica without the archive.
  loadEngineSettings(nullptr);
  ControlState& st = controlState();
  const std::string folder = st.privateFolder;
  GString helvetica("Helvetica"), times("Times-Roman"), courier("Courier");
  std::vector<std::string> copies = st.fallbackFontPaths;
  for (GString* name : {&helvetica, &times}) {
    DisplayFontParam* p = theEngineSettings->findDisplayFont(name);
    ASSERT_NE(nullptr, p) << name->cString();
    const std::string path = p->path->cString();
    // A path inside the private folder means the font came from the archive rather than the
    // system.
    if (path.find(folder) == 0) {
      // No system font: the archive's copy, a Type 1 file in the private folder.
      EXPECT_EQ(DisplayFontParam::type1, p->kind);
      EXPECT_NE(copies.end(), std::find(copies.begin(), copies.end(), path));
      EXPECT_TRUE(fileExists(path));
    } else {
      // A system font stays first and nothing is copied for it.
      for (const std::string& c : copies) EXPECT_EQ(std::string::npos, c.find(name == &helvetica ? "n019" : "n021"));
    }
  }
#if !defined(_WIN32)
  // Here there are no system fonts at all: both came from the archive, and
  // a font the archive lacks has no substitute.
  EXPECT_EQ(2u, copies.size());
  EXPECT_EQ(nullptr, theEngineSettings->findDisplayFont(&courier));
#endif
  // Settings made again (a second start) find the copies already there.
  destroyEngineSettings();
  loadEngineSettings(nullptr);
  // The second load reuses the same copies at the same paths.
  EXPECT_EQ(copies, st.fallbackFontPaths);
  ASSERT_NE(nullptr, theEngineSettings->findDisplayFont(&helvetica));

  // A page of non-embedded Helvetica and Times-Roman shows both lines.
  const std::string pdf = standardFontPage();
  const std::string path = writeScratchFile("standard-fonts", reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size());
  {
    PDFFile f;
    ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
    ASSERT_TRUE(f.startRendering(255, 255, 255));
    // Renders page 1 at 72 by 72 dpi.
    ASSERT_TRUE(f.renderPageSlice(1, -1, -1, -1, -1, 0, 72, 72, outputPurposeView, nullptr, nullptr));
    const SplashRasterBitmap* b = f.rasterBitmap(false);
    ASSERT_NE(nullptr, b);
    // The two row bands hold the two text lines, and each must have more than 150 dark pixels.
    EXPECT_GT(darkPixels(b, 26, 52), 150) << "Helvetica";
    EXPECT_GT(darkPixels(b, 71, 97), 150) << "Times-Roman";
    f.close();
  }
  std::remove(path.c_str());

  destroyEngineSettings();
  removeControlFiles();
  // Shutdown deletes every copied font and empties the list of fallback paths.
  for (const std::string& c : copies) EXPECT_FALSE(fileExists(c));
  EXPECT_TRUE(st.fallbackFontPaths.empty());
  EXPECT_FALSE(fileExists(folder));
  loadEngineSettings(nullptr);  // defaults again for the other tests
}

}  // namespace
