// The preferences free of the operating system: the settings reader over a
// profile, the settings file's layout and zoom for new documents under
// automatic layout, the write test of a file, and what the Page Display page
// shows and stores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/app/StartupRules.h"

namespace viewctl {
class IniFile;
}

namespace pgapp {

// One preference: its dialog control, the registry value named after it
// (the control identifier in lower-case hexadecimal) and its default.
struct PreferenceField {
  int control;
  int Preferences::*member;
  int fallback;
};
// Every preference the sheet stores, in the settings reader's order.
const std::vector<PreferenceField>& preferenceFields();
// "3f3" for 1011.
std::string preferenceValueName(int control);

// The "Zoom" value of section "Default" (not empty): -1 actual size, -2 fit
// width, -3 fit page (names without regard to case), else its leading
// decimal integer held to 0 to 8 (0 when it has no digits).
int iniZoomMode(const std::string& value);
// The "Layout" value of section "Default" (not empty): the bits of the
// pieces between commas, compared without regard to case and untrimmed;
// single page when neither single page nor two-up is named.
uint16_t iniLayoutFlags(const std::string& value);

// The settings reader after the look: the values from the profile with
// the table's defaults; update checks off in memory when the program folder
// cannot be written; under automatic layout the settings file's "Default"
// values (ini may be null: no file) replace the last layout and zoom mode in
// `last`, which become the layout and zoom of new documents.
Preferences readPreferenceSettings(ProfileStore& profile, LastViewState& last, const viewctl::IniFile* ini,
                                   bool folderWritable);

// Creates path for binary writing, writes the 10 characters "write test",
// closes and deletes it: true on success. A file that could not be written
// whole is closed and left where it is.
bool testFileWritable(const std::string& path);

// The Page Display page. Layout item: 0 "Single Page" when bit 1 is set,
// else 1 "Two-Up Page".
int layoutItemOf(int layout);
int layoutFromPage(int layoutItem, bool continuous, bool hgap, bool vgap);
// Zoom items: 0 actual size, 1 fit width, 2 fit page, then the nine table
// values; -1, -2, -3 and 0 to 8 both ways (others clamp into the list).
int zoomItemOf(int zoom);
int zoomFromItem(int item);
// The zoom preference standing for a zoom in use (a fit mode, or a
// resolution in dots per inch, as a document's state or the last view
// state keeps it): a fit mode as it is, a zoom of the table as its index,
// any other zoom 100 %. Under automatic layout the preference holds the
// last zoom mode, where 0 is any explicit zoom, not the table's 6 %.
int zoomPresetFor(int zoomMode, float zoom);
// The nine table zooms as percentages, halves rounded up: "6%" ... "1600%".
std::vector<std::string> zoomPercentTexts();

// Whether a sheet of the look shows a list of pages instead of tabs.
inline bool sheetUsesPageList(int look) { return look > 214; }

}  // namespace pgapp
