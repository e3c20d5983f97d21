// The viewer's start-up decisions, free of the operating system: the
// default-viewer step, the "-d" argument and which file it may delete, the
// document type of the template string, and the preference values that
// start-up reads from the profile.
#pragma once

#include <cstdint>
#include <string>

namespace pgapp {

// The application's registry title and profile sections.
constexpr const char* kProfileCompany = "Pindle";
constexpr const char* kSettingsSection = "Settings";

// The updater's temporary copy: a folder of the temporary folder whose name
// is this prefix and 1 to 64 letters or digits, holding this one file.
constexpr const char* kUpdaterFolderPrefix = "PagoraUpdate-";
constexpr const char* kUpdaterFileName = "PagoraUpdate.exe";

// The document type identifier of a document-template string: the fourth
// non-empty field of its newline-separated fields ("" when there are fewer).
std::string documentTypeId(const std::string& templateString);

enum class DefaultViewerStep {
  nothing,    // already the default viewer, or the preferences say leave it
  prompt,     // ask; associate when the answer is Yes
  associate,  // associate without asking
};
// current: ".pdf"'s default value; own: our document type identifier.
DefaultViewerStep decideDefaultViewer(const std::string& current, const std::string& own, bool showMessage,
                                      bool setAsDefault);

// The path after an argument that begins with "-d" (at the start of the
// command line or after a blank, outside quotes), up to the end of the
// command line, without surrounding blanks and quotes; empty when there is
// no such argument. An argument that only contains "-d" does not count.
std::string deleteArgumentPath(const std::string& commandLine);
// The command line before that argument (all of it when there is none).
std::string commandLineWithoutDelete(const std::string& commandLine);

// True when path (a full path with no "." or ".." parts left) names the
// updater's copy inside tempFolder: tempFolder, one folder named after
// kUpdaterFolderPrefix, then kUpdaterFileName. Both separators are taken;
// letters compare without regard to case, as the file system does.
bool isUpdaterCopy(const std::string& path, const std::string& tempFolder);

// The export kind of a Save As path by its extension, compared exactly:
// "txt" 1 (text), "bmp" 2 (BMP files), "xml" 3 (XML); 0 for any other.
int exportKindForPath(const std::string& path);
// The file the BMP export writes for page n of an export to path: the name
// without its extension, "_", the page, ".bmp" (a dot in a folder name does
// not cut).
std::string bmpPageFile(const std::string& path, int page);
// A "|"-separated filter ("name|pattern|...||") in the dialog's form, with
// NUL separators and a double NUL at the end.
std::string dialogFilter(const std::string& barSeparated);

// The values of the profile that start-up and new documents use.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  virtual int getInt(const char* section, const char* name, int fallback) = 0;
  virtual void setInt(const char* section, const char* name, int value) = 0;
};

struct LastViewState {
  uint16_t layout = 53;  // "384"
  int zoomMode = 4;      // "385"
  int zoomFactor = 72;   // "386"
};
LastViewState readLastViewState(ProfileStore& profile);
void writeLastViewState(ProfileStore& profile, const LastViewState& state);

// The preference values named by their dialog control identifiers.
struct Preferences {
  int useRibbon = 0;          // "3e9"
  int tabbedDocuments = 1;    // "3f5"
  int showNotDefault = 1;     // "3f1"
  int setAsDefault = 0;       // "3f0"
  int showSplash = 0;         // "3f2"
  int checkUpdates = 1;       // "3f3"
  int automaticLayout = 1;    // "3f9"
  int smoothText = 1;         // "3ed"
  int smoothLineArt = 1;      // "3ee"
  int defaultLayout = 53;     // "3ea"
  int defaultZoom = 4;        // "3ec"
  int units = 1;              // "3ef"
};
// Reads the values in the settings reader's order; with automatic layout on
// the layout and zoom of new documents are those of the last view state.
Preferences readPreferenceValues(ProfileStore& profile, const LastViewState& last);

}  // namespace pgapp
