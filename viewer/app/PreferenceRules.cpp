/*
 * Reads the viewer's preferences from a profile store and, under automatic layout, from the
 * settings file's Default section. It also converts between stored layout and zoom values and the
 * items of the Page Display page. preferenceFields is the shared table that names each setting by
 * its control number in hex and gives its default. readPreferenceSettings walks that table and
 * then applies the layout, zoom and units rules itself.
 */
#include "viewer/app/PreferenceRules.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "viewer/app/DocumentState.h"
#include "viewer/control/IniFile.h"

namespace pgapp {

namespace {

// Case-insensitive whole-string equality: every character of b must match and a must end where b
// does, so "fitpage" matches but "FitPages" does not.
bool prefsSameText(const std::string& a, const char* b) {
  size_t n = 0;
  for (; b[n]; ++n)
    if (n >= a.size() || std::tolower((unsigned char)a[n]) != std::tolower((unsigned char)b[n])) return false;
  return n == a.size();
}

// The settings file's values are read with a 128-character buffer.
constexpr size_t prefsIniValueChars = 128;

}  // namespace

const std::vector<PreferenceField>& preferenceFields() {
  static const std::vector<PreferenceField> fields = {
      {1001, &Preferences::useRibbon, 0},        {1013, &Preferences::tabbedDocuments, 1},
      {1009, &Preferences::showNotDefault, 1},   {1008, &Preferences::setAsDefault, 0},
      {1010, &Preferences::showSplash, 0},       {1011, &Preferences::checkUpdates, 1},
      {1017, &Preferences::automaticLayout, 1},  {1005, &Preferences::smoothText, 1},
      {1006, &Preferences::smoothLineArt, 1},    {1002, &Preferences::defaultLayout, 53},
      {1004, &Preferences::defaultZoom, 4},      {1007, &Preferences::units, 1},
  };
  return fields;
}

std::string preferenceValueName(int control) {
  char name[16];
  std::snprintf(name, sizeof name, "%x", (unsigned)control);
  return name;
}

int iniZoomMode(const std::string& value) {
  if (prefsSameText(value, "ActualSize")) return -1;
  if (prefsSameText(value, "FitPage")) return -3;
  if (prefsSameText(value, "FitWidth")) return -2;
  // Example: "  12x" skips the blanks and reads 1, then 12, which is held at 9, and returns 8.
  // "-3" returns 0.
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long n = 0;
  for (; i < value.size() && std::isdigit((unsigned char)value[i]); ++i) {
    n = n * 10 + (value[i] - '0');
    if (n > 8) n = 9;  // anything above 8 is 8; no overflow on long runs of digits
  }
  if (negative || n <= 0) return 0;
  return n > 8 ? 8 : (int)n;
}

uint16_t iniLayoutFlags(const std::string& value) {
  uint16_t flags = 0;
  size_t start = 0;
  // The <= bound lets the piece after the last comma, even an empty one, be tested; unknown pieces
  // are ignored. "TwoUpPage,Continuous" sets layoutTwoUp and layoutContinuous.
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    std::string piece = value.substr(start, end - start);
    if (prefsSameText(piece, "SinglePage")) flags |= layoutSingle;
    else if (prefsSameText(piece, "TwoUpPage")) flags |= layoutTwoUp;
    else if (prefsSameText(piece, "Continuous")) flags |= layoutContinuous;
    else if (prefsSameText(piece, "ShowHGap")) flags |= layoutHGap;
    else if (prefsSameText(piece, "ShowVGap")) flags |= layoutVGap;
    start = end + 1;
  }
  if (!(flags & (layoutSingle | layoutTwoUp))) flags |= layoutSingle;
  return flags;
}

Preferences readPreferenceSettings(ProfileStore& profile, LastViewState& last, const viewctl::IniFile* ini,
                                   bool folderWritable) {
  Preferences v;
  const char* s = kSettingsSection;
  for (const PreferenceField& f : preferenceFields()) {
    if (f.control == 1002 || f.control == 1004 || f.control == 1007) continue;  // below, by the rule
    v.*f.member = profile.getInt(s, preferenceValueName(f.control).c_str(), f.fallback);
  }
  // Update checks are forced off in memory only; the profile keeps its stored value.
  if (!folderWritable) v.checkUpdates = 0;
  if (v.automaticLayout) {
    if (ini) {
      std::string zoom = ini->value("Default", "Zoom", "", prefsIniValueChars);
      if (!zoom.empty()) last.zoomMode = iniZoomMode(zoom);
      std::string layout = ini->value("Default", "Layout", "", prefsIniValueChars);
      if (!layout.empty()) last.layout = iniLayoutFlags(layout);
    }
    // Under automatic layout the defaults follow `last`, which the ini values above have just
    // replaced when present.
    v.defaultZoom = last.zoomMode;
    v.defaultLayout = last.layout;
  } else {
    // These are the names preferenceValueName gives for 1002, 1004 and 1007, with the table's
    // defaults.
    v.defaultLayout = profile.getInt(s, "3ea", 53);
    v.defaultZoom = profile.getInt(s, "3ec", 4);
  }
  v.units = profile.getInt(s, "3ef", 1);
  return v;
}

bool testFileWritable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  static const char text[] = "write test";
  // Ten bytes: the text without its terminator.
  bool whole = std::fwrite(text, 1, 10, f) == 10;
  // Buffered bytes meet a full device only when the file is closed.
  whole = std::fclose(f) == 0 && whole;
  if (!whole) return false;
  // The file is removed only after a complete write and close.
  std::remove(path.c_str());
  return true;
}

int layoutItemOf(int layout) { return (layout & layoutSingle) ? 0 : 1; }

int layoutFromPage(int layoutItem, bool continuous, bool hgap, bool vgap) {
  int layout = layoutItem + 1;
  if (continuous) layout |= layoutContinuous;
  if (hgap) layout |= layoutHGap;
  if (vgap) layout |= layoutVGap;
  return layout;
}

int zoomItemOf(int zoom) {
  // Fit modes -1, -2, -3 map to items 0, 1, 2, and zooms 0 to 8 map to items 3 to 11. Anything
  // below -3 goes to 0 and anything above 8 to 11.
  int item = zoom < 0 ? -zoom - 1 : zoom + 3;
  if (zoom < -3) item = 0;
  return item > 11 ? 11 : item;
}

// Inverse of zoomItemOf for items 0 to 11: item 3 gives 0, item 2 gives -3.
int zoomFromItem(int item) { return item >= 3 ? item - 3 : -(item + 1); }

int zoomPresetFor(int zoomMode, float zoom) {
  // Fit modes below -3 are reported as -1. A zoom matching no table entry gives index 4.
  if (zoomMode < 0) return zoomMode < -3 ? -1 : zoomMode;
  for (int i = 0; i < 9; ++i)
    if ((int)kZoomTable[i] == (int)zoom) return i;  // the last view state keeps whole dots per inch
  return 4;
}

std::vector<std::string> zoomPercentTexts() {
  std::vector<std::string> out;
  for (float z : kZoomTable) {
    char text[16];
    // Percent of 72 dpi, rounded half up: a table value of 72 gives 100%.
    std::snprintf(text, sizeof text, "%.0f%%", std::floor(z * 100.0 / 72.0 + 0.5));
    out.push_back(text);
  }
  return out;
}

}  // namespace pgapp
