/*
 * Tests font discovery in five areas: building Windows font entries from registry values, matching
 * PDF font names against a list of those entries, searching configured folders for a font file by
 * base name, registering base fonts from a folder, and listing the fonts installed on the running
 * system. FakeRegistry answers value queries from a map, and TempDir gives each test its own
 * folder of one-byte files. Returned paths are compared by file identity on disk rather than as
 * strings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/FontDiscoveryPlatform.h"
#include "engine/core/base/GString.h"

namespace {

namespace fs = std::filesystem;

// queryValue returns false for an unknown value name. Otherwise it copies the stored text into
// buf, which snprintf cuts to size-1 characters and terminates when size is positive.
class FakeRegistry : public FontRegistryKey {
 public:
  std::map<std::string, std::string> values;
  bool queryValue(const char* valueName, char* buf, int size) override {
    auto it = values.find(valueName);
    if (it == values.end()) return false;
    std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.c_str());
    return true;
  }
};

// A folder of its own under the temporary folder, removed afterwards.
class TempDir {
 public:
  // The folder name joins two random numbers, which makes a clash between the folders of different
  // objects unlikely.
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("pg-fonts-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  // remove_all deletes the folder and its contents; the error_code overload reports a failure
  // instead of throwing from the destructor.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // The unnamed stream writes one byte and closes at the end of the statement.
  void touch(const std::string& name) const { std::ofstream(path_ / name) << "x"; }
  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Comparing by file identity lets a returned path with other separators or relative parts still
// match. With the error_code overload, a missing file gives false instead of throwing.
bool sameFile(const GString* path, const std::string& expected) {
  std::error_code ec;
  return fs::equivalent(fs::path(path->cString()), fs::path(expected), ec);
}

// The registry value name is the face name plus style words and a TrueType suffix. A bare file
// name is joined to the fonts folder with a backslash, and the entry's name drops spaces, commas
// and hyphens, as WineSansSerifTest shows.
TEST(WinFontList, EntriesFromTheRegistry) {
  FakeRegistry reg;
  reg.values["Arial (TrueType)"] = "arial.ttf";
  reg.values["Arial Bold (TrueType)"] = "arialbd.ttf";
  reg.values["Arial Bold Italic (TrueType)"] = "arialbi.ttf";
  reg.values["Times New Roman (TrueType)"] = "times.ttf";
  reg.values["Wine Sans-Serif, Test (TrueType)"] = "Z:\\usr\\share\\fonts\\wine.ttf";
  GString folder("C:\\Windows\\Fonts");

  WinFontInfo* plain = makeWinFontInfo(new GString("Arial"), false, false, &reg, &folder);
  ASSERT_NE(nullptr, plain);
  EXPECT_STREQ("Arial", plain->name->cString());
  EXPECT_STREQ("C:\\Windows\\Fonts\\arial.ttf", plain->path->cString());
  EXPECT_EQ(DisplayFontParam::trueType, plain->kind);
  delete plain;

  // Full paths in the registry (as Wine writes them) stand as they are.
  WinFontInfo* wine = makeWinFontInfo(new GString("Wine Sans-Serif, Test"), false, false, &reg, &folder);
  ASSERT_NE(nullptr, wine);
  EXPECT_STREQ("WineSansSerifTest", wine->name->cString());
  EXPECT_STREQ("Z:\\usr\\share\\fonts\\wine.ttf", wine->path->cString());
  delete wine;

  EXPECT_EQ(nullptr, makeWinFontInfo(new GString("Arial"), false, true, &reg, &folder));  // no such value
  // Without a registry there is nothing to read, so the result is null as well.
  EXPECT_EQ(nullptr, makeWinFontInfo(new GString("Arial"), false, false, nullptr, &folder));
}

// addUnique drops an entry equal to one it already holds, which leaves four entries. find removes
// separators and trailing words such as MT and PSMT from the PDF name and picks the entry with the
// requested style. Arial-Italic and TimesNewRoman-Bold find nothing because those styles were
// never added.
TEST(WinFontList, FindStripsSeparatorsAndStyleSuffixes) {
  FakeRegistry reg;
  reg.values["Arial (TrueType)"] = "arial.ttf";
  reg.values["Arial Bold (TrueType)"] = "arialbd.ttf";
  reg.values["Arial Bold Italic (TrueType)"] = "arialbi.ttf";
  reg.values["Times New Roman (TrueType)"] = "times.ttf";
  GString folder("F");
  WinFontList list;
  list.addUnique(makeWinFontInfo(new GString("Arial"), false, false, &reg, &folder));
  list.addUnique(makeWinFontInfo(new GString("Arial"), true, false, &reg, &folder));
  list.addUnique(makeWinFontInfo(new GString("Arial"), true, true, &reg, &folder));
  list.addUnique(makeWinFontInfo(new GString("Times New Roman"), false, false, &reg, &folder));
  // The same face enumerated again (another character set) adds nothing.
  list.addUnique(makeWinFontInfo(new GString("Arial"), true, false, &reg, &folder));
  EXPECT_EQ(4, list.count());

  struct {
    const char* pdfName;
    const char* file;  // null: no match
  } cases[] = {
      {"Arial", "F\\arial.ttf"},
      {"Arial-Bold", "F\\arialbd.ttf"},
      {"Arial-Italic", nullptr},
      {"Arial,BoldItalic", "F\\arialbi.ttf"},
      {"Arial-BoldItalicMT", "F\\arialbi.ttf"},
      {"Arial,Bold", "F\\arialbd.ttf"},
      {"ArialMT", "F\\arial.ttf"},
      {"TimesNewRomanPSMT", "F\\times.ttf"},
      {"Times New Roman", "F\\times.ttf"},
      {"TimesNewRoman-Bold", nullptr},
      {"MT", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    GString name(c.pdfName);
    WinFontInfo* f = list.find(&name);
    if (!c.file) {
      EXPECT_EQ(nullptr, f) << c.pdfName;
    } else {
      ASSERT_NE(nullptr, f) << c.pdfName;
      EXPECT_STREQ(c.file, f->path->cString()) << c.pdfName;
    }
  }
}

// Folders are searched in the order addFontDir added them, and every extension is tried within a
// folder before the next one. So Foo resolves to the .pfb in a even though b also has one, and a
// file with no extension is found as well. A name with a parent-folder part and an empty name give
// null. The returned string is deleted by the test.
TEST(FontDiscovery, FindFontFileTriesEveryExtensionPerFolder) {
  TempDir a, b;
  a.touch("Foo.pfb");
  a.touch("Foo.ttf");
  b.touch("Foo.pfb");
  b.touch("Bar.ttf");
  b.touch("Plain");
  EngineSettings s;
  GString da(a.str().c_str()), db(b.str().c_str());
  s.addFontDir(&da);
  s.addFontDir(&db);
  struct {
    const char* base;
    std::string expected;  // empty: none
  } cases[] = {
      {"Foo", a.file("Foo.pfb")},
      {"Bar", b.file("Bar.ttf")},
      {"Plain", b.file("Plain")},
      {"Missing", ""},
      {"../Foo", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    GString base(c.base);
    GString* path = s.findFontFile(&base);
    if (c.expected.empty()) {
      EXPECT_EQ(nullptr, path) << c.base;
    } else {
      ASSERT_NE(nullptr, path) << c.base;
      EXPECT_TRUE(sameFile(path, c.expected)) << path->cString() << " vs " << c.expected;
    }
    delete path;
  }
}

// setupBaseFonts registers a base font only when no display font of that name exists. The second
// folder's Helvetica file therefore leaves the first entry in place, while ZapfDingbats, absent
// from the first folder, is added from the second as Type 1.
TEST(FontDiscovery, SetupBaseFontsRegistersOnlyWhatIsMissing) {
  TempDir first, second;
  first.touch("n019003l.pfb");   // Helvetica
  second.touch("n019003l.pfb");
  second.touch("d050000l.pfb");  // ZapfDingbats: Type 1 only
  EngineSettings s;
  GString helvetica("Helvetica"), zapf("ZapfDingbats");
  s.setupBaseFonts(first.str().c_str());
  DisplayFontParam* h = s.findDisplayFont(&helvetica);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(DisplayFontParam::type1, h->kind);
  EXPECT_TRUE(sameFile(h->path, first.file("n019003l.pfb")));
  EXPECT_EQ(nullptr, s.findDisplayFont(&zapf));

  s.setupBaseFonts(second.str().c_str());
  EXPECT_EQ(h, s.findDisplayFont(&helvetica));  // kept, not replaced
  DisplayFontParam* z = s.findDisplayFont(&zapf);
  ASSERT_NE(nullptr, z);
  EXPECT_EQ(DisplayFontParam::type1, z->kind);
  EXPECT_TRUE(sameFile(z->path, second.file("d050000l.pfb")));
}

// On Windows the fonts folder must exist, and every listed entry needs a name with no spaces,
// commas or hyphens, a file that opens, and no equal earlier entry. Elsewhere the folder is null,
// and a list built from it is empty.
TEST(FontDiscovery, InstalledFontsOfThisSystem) {
  GString* folder = fontPlatformFontsFolder();
#ifdef _WIN32
  ASSERT_NE(nullptr, folder);
  WinFontList list(folder);
  for (int i = 0; i < list.count(); ++i) {
    WinFontInfo* f = list.get(i);
    EXPECT_EQ(nullptr, std::strpbrk(f->name->cString(), " ,-")) << f->name->cString();
    // Entries made from full registry paths and from bare file names alike
    // name files that exist.
    FILE* file = std::fopen(f->path->cString(), "rb");
    EXPECT_NE(nullptr, file) << f->path->cString();
    if (file) std::fclose(file);
    for (int j = 0; j < i; ++j) EXPECT_FALSE(list.get(j)->equals(f)) << f->name->cString();
  }
  EXPECT_GT(list.count(), 0);
#else
  // Natively only the configured folders count.
  EXPECT_EQ(nullptr, folder);
  WinFontList list(folder);
  EXPECT_EQ(0, list.count());
#endif
  delete folder;
}

}  // namespace
