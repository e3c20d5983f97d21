// The engine settings from the ini file, the locale's text encoding, the
// language data names inside the data archive, and the translation
// language of the control's dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewctl {

class IniFile;

struct FontSubstitute {
  std::string name;  // font name, or character collection for CID fonts
  std::string path;
  int kind;  // 0 Type 1, 1 TrueType
  bool cid;
};

// What an ini file asks of the engine settings; "keep" values leave the
// engine's own.
struct SettingsPlan {
  std::vector<std::string> fontDirs;  // each ending in one separator
  std::string textEncoding;           // empty: keep
  int textUnicode = -1;               // -1 keep, else 0 / 1
  int processLinearized = -1;         // -1 keep, else 0 / 1
  int exportResolution = 72;
  int32_t xmlOptions = 0x5;
  std::string language;  // at most 31 characters
  std::vector<FontSubstitute> fontSubstitutes;  // in ini order
};

// Longest path taken from the ini (longer ones are skipped).
constexpr size_t maxIniPathChars = 259;
// Accepted range of "Bmp.DPI"; other values keep the default.
constexpr int minExportDpi = 1;
constexpr int maxExportDpi = 2400;

// The plan of an ini file (none: the defaults). sep is the separator a
// font folder must end with.
SettingsPlan planFromIni(const IniFile* ini, char sep);

// The text encoding of a locale's code-page bits, or none (keep Latin1).
const char* encodingForCodePageBits(uint32_t ansiBits, uint32_t oemBits);

// The archive-entry names of the language data: "<archive> ext:<entry>".
std::string archiveEntryName(const std::string& archivePath, const char* entry);

// Creates and fills the engine's global settings. Returns 1 when iniPath is
// given and can be opened for reading, else 0.
int loadEngineSettings(const char* iniPath);
// Deletes the global settings object (shutdown).
void destroyEngineSettings();

// Writes the data archive into the control's private folder (made when
// missing); false when no file could be made. Empty data makes an empty
// file.
bool writeDataArchive(const void* data, size_t size);
// Removes the data archive, the standard font copy and the private folder.
void removeControlFiles();

// "FindDlg.Lang.%s" with the translation language; empty without one.
std::string formatLangSection(const char* prefix);

}  // namespace viewctl
