/*
 * Decides startup and file questions from strings and a profile store alone, with no window calls.
 * Both command-line functions rest on findDeleteArgument, so the trimmed line and the extracted
 * path agree on where "-d" begins. Path checks compare case-insensitively through sameText. The
 * last view is kept as three integer settings, read with defaults and written back under the same
 * keys.
 */
#include "viewer/app/StartupRules.h"

#include "viewer/app/PreferenceRules.h"

#include <cctype>

namespace pgapp {

namespace {

char lower(char c) { return (char)std::tolower((unsigned char)c); }

bool sameText(const std::string& a, size_t from, const std::string& b) {
  // from must not exceed a.size(), or the unsigned difference wraps; every caller here passes 0.
  if (a.size() - from < b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (lower(a[from + i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

std::string documentTypeId(const std::string& templateString) {
  int field = 0;
  size_t start = 0;
  while (start <= templateString.size()) {
    size_t end = templateString.find('\n', start);
    if (end == std::string::npos) end = templateString.size();
    // Empty fields are skipped, not counted, so in "a\n\nb\nc\nd" the fourth field counted is "d".
    if (end > start && ++field == 4) return templateString.substr(start, end - start);
    start = end + 1;
  }
  return std::string();
}

DefaultViewerStep decideDefaultViewer(const std::string& current, const std::string& own, bool showMessage,
                                      bool setAsDefault) {
  if (current == own) return DefaultViewerStep::nothing;
  if (showMessage) return DefaultViewerStep::prompt;
  return setAsDefault ? DefaultViewerStep::associate : DefaultViewerStep::nothing;
}

namespace {

// Where the "-d" argument starts; npos when there is none.
size_t findDeleteArgument(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    bool argumentStart = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
    // A match needs an unquoted '-' at the start of the line or after a space or tab, followed by
    // 'd'. What follows the 'd' is not checked, so "-dfile" matches too.
    if (quoted || !argumentStart || c != '-' || i + 1 >= line.size() || line[i + 1] != 'd') continue;
    return i;
  }
  return std::string::npos;
}

}  // namespace

std::string commandLineWithoutDelete(const std::string& line) {
  size_t at = findDeleteArgument(line);
  return at == std::string::npos ? line : line.substr(0, at);
}

std::string deleteArgumentPath(const std::string& line) {
  size_t i = findDeleteArgument(line);
  if (i == std::string::npos) return std::string();
  std::string path = line.substr(i + 2);
  size_t a = path.find_first_not_of(" \t"), b = path.find_last_not_of(" \t");
  if (a == std::string::npos) return std::string();
  path = path.substr(a, b - a + 1);
  // Surrounding blanks come off, then one pair of enclosing quotes, so -d "C:\a b.pdf" gives C:\a
  // b.pdf.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  return path;
}

bool isUpdaterCopy(const std::string& rawPath, const std::string& rawTemp) {
  auto norm = [](std::string s) {
    for (char& c : s)
      if (c == '/') c = '\\';
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
  };
  std::string path = norm(rawPath), temp = norm(rawTemp);
  // Both paths are normalised to backslashes with trailing ones stripped. The path must then begin
  // with the temp folder, ignoring case, and continue past a separator.
  if (temp.empty() || path.size() <= temp.size() + 1 || !sameText(path, 0, temp) || path[temp.size()] != '\\')
    return false;
  std::string rest = path.substr(temp.size() + 1);
  size_t sep = rest.find('\\');
  if (sep == std::string::npos) return false;
  std::string folder = rest.substr(0, sep), file = rest.substr(sep + 1);
  std::string prefix = kUpdaterFolderPrefix;
  if (!sameText(folder, 0, prefix)) return false;
  std::string suffix = folder.substr(prefix.size());
  // Accepts only the temp folder, then the prefix plus 1 to 64 letters or digits, then the updater
  // file name. A deeper path leaves a backslash in file, so it cannot equal the name.
  if (suffix.empty() || suffix.size() > 64) return false;
  for (char c : suffix)
    if (!std::isalnum((unsigned char)c)) return false;
  std::string name = kUpdaterFileName;
  return file.size() == name.size() && sameText(file, 0, name);
}

int exportKindForPath(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t sep = path.find_last_of("\\/");
  // A dot that comes before the last separator belongs to a folder and is no extension. The
  // comparison is case-sensitive, so "a.TXT" gives 0.
  if (dot == std::string::npos || (sep != std::string::npos && sep > dot)) return 0;
  std::string ext = path.substr(dot + 1);
  if (ext == "txt") return 1;
  if (ext == "bmp") return 2;
  if (ext == "xml") return 3;
  return 0;
}

std::string bmpPageFile(const std::string& path, int page) {
  std::string base = path;
  size_t dot = base.find_last_of('.');
  size_t sep = base.find_last_of("\\/");
  // Any extension is replaced, so "out.txt" with page 3 gives "out_3.bmp".
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) base.resize(dot);
  return base + "_" + std::to_string(page) + ".bmp";
}

std::string dialogFilter(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '|') c = '\0';
  while (out.size() < 2 || out[out.size() - 1] != '\0' || out[out.size() - 2] != '\0') out += '\0';
  return out;
}

LastViewState readLastViewState(ProfileStore& p) {
  LastViewState s;
  // Missing settings fall back to 53, 4 and 72, and the layout is cut to 16 bits.
  s.layout = (uint16_t)p.getInt(kSettingsSection, "384", 53);
  s.zoomMode = p.getInt(kSettingsSection, "385", 4);
  s.zoomFactor = p.getInt(kSettingsSection, "386", 72);
  return s;
}

void writeLastViewState(ProfileStore& p, const LastViewState& s) {
  p.setInt(kSettingsSection, "384", s.layout);
  p.setInt(kSettingsSection, "385", s.zoomMode);
  p.setInt(kSettingsSection, "386", s.zoomFactor);
}

Preferences readPreferenceValues(ProfileStore& p, const LastViewState& last) {
  // The call takes a modifiable state, so a local copy is handed over in place of the const last.
  LastViewState unchanged = last;
  return readPreferenceSettings(p, unchanged, nullptr, true);
}

}  // namespace pgapp
