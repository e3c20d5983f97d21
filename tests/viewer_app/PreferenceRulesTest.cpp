// The preferences as tables: the settings reader over a profile and a
// settings file, the settings file's Zoom and Layout values, the write test,
// and what the Page Display page shows and stores.
#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <map>
#include <string>

#include "tests/support/ScratchFile.h"
#include "viewer/app/PreferenceRules.h"
#include "viewer/control/IniFile.h"

using namespace pgapp;

namespace {

class PrefsMapStore : public ProfileStore {
 public:
  std::map<std::string, int> values;
  std::vector<std::string> reads;
  int getInt(const char* section, const char* name, int fallback) override {
    reads.push_back(name);
    auto it = values.find(std::string(section) + "/" + name);
    return it == values.end() ? fallback : it->second;
  }
  void setInt(const char* section, const char* name, int value) override {
    values[std::string(section) + "/" + name] = value;
  }
};

viewctl::IniFile prefsIni(const std::string& text) {
  viewctl::IniFile ini;
  ini.parse(text.data(), text.size());
  return ini;
}

TEST(PreferenceRulesTest, ValueNamesAreTheControlsInLowerCaseHex) {
  EXPECT_EQ("3f3", preferenceValueName(1011));
  EXPECT_EQ("3e9", preferenceValueName(1001));
  std::map<std::string, int> defaults;
  for (const PreferenceField& f : preferenceFields()) defaults[preferenceValueName(f.control)] = f.fallback;
  EXPECT_EQ((std::map<std::string, int>{{"3e9", 0}, {"3f5", 1}, {"3f0", 0}, {"3f1", 1}, {"3f2", 0}, {"3f3", 1},
                                        {"3f9", 1}, {"3ea", 53}, {"3ec", 4}, {"3ed", 1}, {"3ee", 1}, {"3ef", 1}}),
            defaults);
}

TEST(PreferenceRulesTest, ZoomValueOfTheSettingsFile) {
  const struct {
    const char* text;
    int zoom;
  } cases[] = {
      {"ActualSize", -1}, {"FitPage", -3}, {"FitWidth", -2}, {"fitwidth", -2}, {"FITPAGE", -3},
      {"12", 8},          {"-3", 0},       {"0", 0},         {"5", 5},         {"  7", 7},
      {"+3", 3},          {"4x", 4},       {"x4", 0},        {"Fit Width", 0}, {"99999999999999999999", 8},
      {"8", 8},           {"9", 8},        {"-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.zoom, iniZoomMode(c.text)) << c.text;
}

TEST(PreferenceRulesTest, LayoutValueOfTheSettingsFile) {
  const struct {
    const char* text;
    int flags;
  } cases[] = {
      {"TwoUpPage,Continuous", 6},
      {"Continuous", 5},
      {"SinglePage, Continuous", 1},  // the blank makes the second piece match nothing
      {"singlepage,SHOWHGAP,ShowVGap", 0x31},
      {"TwoUpPage,Continuous,ShowHGap,ShowVGap", 0x36},
      {"Nonsense", 1},
      {",,", 1},
      {"SinglePage,SinglePage", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.flags, iniLayoutFlags(c.text)) << c.text;
}

TEST(PreferenceRulesTest, ReaderTakesTheProfileInItsOrderWithDefaults) {
  PrefsMapStore empty;
  LastViewState last;
  Preferences p = readPreferenceSettings(empty, last, nullptr, true);
  EXPECT_EQ((std::vector<std::string>{"3e9", "3f5", "3f1", "3f0", "3f2", "3f3", "3f9", "3ed", "3ee", "3ef"}),
            empty.reads);
  EXPECT_EQ(0, p.useRibbon);
  EXPECT_EQ(1, p.tabbedDocuments);
  EXPECT_EQ(1, p.checkUpdates);
  EXPECT_EQ(53, p.defaultLayout);
  EXPECT_EQ(4, p.defaultZoom);
  EXPECT_EQ(1, p.units);
  EXPECT_TRUE(empty.values.empty());  // reading writes nothing

  PrefsMapStore set;
  set.values = {{"Settings/3e9", 1}, {"Settings/3f5", 0}, {"Settings/3f3", 1}, {"Settings/3f9", 0},
                {"Settings/3ea", 0x26}, {"Settings/3ec", -3}, {"Settings/3ed", 0}, {"Settings/3ee", 0},
                {"Settings/3ef", 4}};
  p = readPreferenceSettings(set, last, nullptr, true);
  EXPECT_EQ(1, p.useRibbon);
  EXPECT_EQ(0, p.tabbedDocuments);
  EXPECT_EQ(0x26, p.defaultLayout);
  EXPECT_EQ(-3, p.defaultZoom);
  EXPECT_EQ(0, p.smoothText);
  EXPECT_EQ(0, p.smoothLineArt);
  EXPECT_EQ(4, p.units);
  EXPECT_EQ(1, p.checkUpdates);

  // A program folder that cannot be written: update checks off in memory,
  // the profile keeps its value.
  p = readPreferenceSettings(set, last, nullptr, false);
  EXPECT_EQ(0, p.checkUpdates);
  EXPECT_EQ(1, set.values["Settings/3f3"]);
}

// Automatic layout off and nothing else stored: the layout and zoom of new
// documents are the table's defaults (single page, continuous, both gaps;
// 100 %), read after the smoothing values, whatever the last document had
// and whatever the settings file says.
TEST(PreferenceRulesTest, WithoutAutomaticLayoutNothingStoredGivesTheDefaults) {
  for (bool withIni : {false, true}) {
    SCOPED_TRACE(withIni);
    PrefsMapStore profile;
    profile.values = {{"Settings/3f9", 0}};
    LastViewState last;
    last.layout = 0x26;
    last.zoomMode = -2;
    viewctl::IniFile ini = prefsIni("[Default]\nZoom=FitPage\nLayout=TwoUpPage\n");
    Preferences p = readPreferenceSettings(profile, last, withIni ? &ini : nullptr, true);
    EXPECT_EQ(0, p.automaticLayout);
    EXPECT_EQ(53, p.defaultLayout);
    EXPECT_EQ(4, p.defaultZoom);
    EXPECT_EQ(1, p.units);
    EXPECT_EQ((std::vector<std::string>{"3e9", "3f5", "3f1", "3f0", "3f2", "3f3", "3f9", "3ed", "3ee", "3ea", "3ec",
                                        "3ef"}),
              profile.reads);
    EXPECT_EQ(0x26, last.layout);
    EXPECT_EQ(-2, last.zoomMode);
    EXPECT_EQ(1u, profile.values.size());  // reading writes nothing
  }
}

TEST(PreferenceRulesTest, AutomaticLayoutTakesTheSettingsFileOrTheLastDocument) {
  const struct {
    const char* ini;
    bool automatic;
    int layout, zoom;          // of new documents
    int lastLayout, lastZoom;  // the last view state afterwards
  } cases[] = {
      // No section "Default": the last closed document's layout and zoom.
      {"[General]\nZoom=FitPage\n", true, 0x16, 2, 0x16, 2},
      {"", true, 0x16, 2, 0x16, 2},
      {"[Default]\nZoom=fitwidth\nLayout=TwoUpPage,Continuous\n", true, 6, -2, 6, -2},
      {"[default]\nzoom=12\n", true, 0x16, 8, 0x16, 8},
      {"[Default]\nLayout=Continuous\n", true, 5, 2, 5, 2},
      {"[Default]\nZoom=\nLayout=\n", true, 0x16, 2, 0x16, 2},  // empty values replace nothing
      {"[Default]\nZoom=-3\nLayout=SinglePage, Continuous\n", true, 1, 0, 1, 0},
      // Automatic layout off: the preferences' own, the last state untouched.
      {"[Default]\nZoom=FitWidth\nLayout=TwoUpPage\n", false, 0x25, 6, 0x16, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    PrefsMapStore profile;
    profile.values = {{"Settings/3f9", c.automatic ? 1 : 0}, {"Settings/3ea", 0x25}, {"Settings/3ec", 6}};
    LastViewState last;
    last.layout = 0x16;
    last.zoomMode = 2;
    viewctl::IniFile ini = prefsIni(c.ini);
    Preferences p = readPreferenceSettings(profile, last, &ini, true);
    EXPECT_EQ(c.layout, p.defaultLayout);
    EXPECT_EQ(c.zoom, p.defaultZoom);
    EXPECT_EQ(c.lastLayout, last.layout);
    EXPECT_EQ(c.lastZoom, last.zoomMode);
  }
}

TEST(PreferenceRulesTest, SettingsFileValuesAreReadUpTo127Characters) {
  // The value is cut to 127 characters before it is read as a number.
  viewctl::IniFile ini = prefsIni("[Default]\nZoom=" + std::string(120, '0') + "5FitPage\n");
  PrefsMapStore profile;
  LastViewState last;
  readPreferenceSettings(profile, last, &ini, true);
  EXPECT_EQ(5, last.zoomMode);
  ini = prefsIni("[Default]\nZoom=" + std::string(127, '0') + "5\n");
  readPreferenceSettings(profile, last, &ini, true);
  EXPECT_EQ(0, last.zoomMode);  // the 5 lies beyond the 127 characters
}

TEST(PreferenceRulesTest, WriteTestCreatesWritesAndRemovesItsFile) {
  std::string path = scratchDir() + "prefs-wtest.bin";
  struct stat st;
  EXPECT_TRUE(testFileWritable(path));
  EXPECT_NE(0, stat(path.c_str(), &st)) << "the test file stays";
  EXPECT_FALSE(testFileWritable(scratchDir() + "no-such-folder/wtest.bin"));
#ifndef _WIN32
  // A name taken by a folder cannot be created as a file.
  ASSERT_EQ(0, mkdir(path.c_str(), 0700));
  EXPECT_FALSE(testFileWritable(path));
  rmdir(path.c_str());
  // A short write (a full device behind the name): closed and left there.
  ASSERT_EQ(0, symlink("/dev/full", path.c_str()));
  EXPECT_FALSE(testFileWritable(path));
  EXPECT_EQ(0, lstat(path.c_str(), &st)) << "a file not fully written is left";
  EXPECT_EQ(0, stat("/dev/full", &st));
  unlink(path.c_str());
#endif
}

TEST(PreferenceRulesTest, PageDisplayItems) {
  EXPECT_EQ(0, layoutItemOf(53));
  EXPECT_EQ(1, layoutItemOf(0x36));
  EXPECT_EQ(1, layoutItemOf(0));
  EXPECT_EQ(53, layoutFromPage(0, true, true, true));
  EXPECT_EQ(2, layoutFromPage(1, false, false, false));
  EXPECT_EQ(0x12, layoutFromPage(1, false, true, false));
  EXPECT_EQ(0x25, layoutFromPage(0, true, false, true));
  const int zooms[] = {-1, -2, -3, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int item = 0; item < 12; ++item) {
    EXPECT_EQ(item, zoomItemOf(zooms[item]));
    EXPECT_EQ(zooms[item], zoomFromItem(item));
  }
  EXPECT_EQ(11, zoomItemOf(12));
  EXPECT_EQ(0, zoomItemOf(-9));
  // The preset for the zoom in use: fit modes kept, table zooms by index
  // (the last view state truncates 4.5 to 4), anything else 100 %.
  const struct {
    int mode;
    float zoom;
    int preset;
  } inUse[] = {{-1, 0, -1}, {-2, 93.f, -2}, {-3, 40.f, -3}, {0, 108.f, 4}, {0, 144.f, 5}, {6, 576.f, 7},
               {0, 4.f, 0},  {0, 4.5f, 0},  {0, 1152.f, 8}, {0, 0.f, 4},    {-7, 72.f, -1}};
  for (const auto& c : inUse) EXPECT_EQ(c.preset, zoomPresetFor(c.mode, c.zoom)) << c.mode << " " << c.zoom;
  EXPECT_EQ((std::vector<std::string>{"6%", "13%", "25%", "50%", "100%", "200%", "400%", "800%", "1600%"}),
            zoomPercentTexts());
  EXPECT_FALSE(sheetUsesPageList(214));
  EXPECT_TRUE(sheetUsesPageList(215));
  EXPECT_TRUE(sheetUsesPageList(218));
  EXPECT_FALSE(sheetUsesPageList(210));
}

}  // namespace
