/*
 * Builds the engine's global settings object and fills it from the base fonts, the locale, an
 * optional ini file and the data archive, and manages the private temporary folder that holds the
 * archive and the font copies. loadEngineSettings fixes the order: the standard font is copied,
 * base fonts are set up, fallback fonts are copied for names with no display font, the locale
 * picks an encoding, and planFromIni turns the ini into a SettingsPlan whose values are then
 * applied, followed by font substitutes and the archive-entry names of the language data. The
 * archive, folder and font-copy paths live in the shared ControlState. writeDataArchive must run
 * before any archive font can be copied, and removeControlFiles deletes what these steps made and
 * clears the paths.
 */
#include "viewer/control/SettingsLoader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/base/GString.h"
#include "engine/core/source/DataSource.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "platform/Paths.h"
#include "viewer/control/ControlPlatform.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/IniFile.h"

namespace viewctl {

namespace {

// Buffer sizes of the ini reads, in characters with the terminator.
constexpr size_t valueChars = 32767;
// Read limit of the Language value, so a plan's language holds at most 31 characters.
constexpr size_t languageChars = 32;
// An ini path must be shorter than this to become the translation ini path in loadEngineSettings.
constexpr size_t iniPathChars = 256;

// Name of the standard font both as the archive's Fonts entry and as its copy in the private
// folder; removeControlFiles deletes the copy by this name.
const char* const fontFileName = "d050000l.pfb";
const char* const dataArchiveName = "zpdata";

// Each name gets the archive entry UnicodeMap\<name> as its Unicode map file in
// loadEngineSettings.
const char* const unicodeMapNames[] = {
    "Latin2",      "Big5",        "Big5ASCII",   "EUC-CN",     "EUC-JP",     "GBK",    "ISO-2022-CN", "ISO-2022-JP",
    "ISO-2022-KR", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "KOI8-R", "Shift-JIS", "TIS-620",     "Windows-1255",
};
// Each collection gets the archive's CIDToGIDMap folder as a CMap directory and
// ToUnicode\Cid\<name> as its CID-to-Unicode file.
const char* const collectionNames[] = {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1",
                                       "Adobe-WinCharSetFFFF"};
// Collections mapped to arialuni.ttf in the system fonts folder as TrueType CID substitutes, added
// ahead of the ini's own.
const char* const defaultCidCollections[] = {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1",
                                             "Adobe-Identity"};

bool isYes(const std::string& v) {
  // OR with 0x20 lowercases ASCII letters, so any case of yes matches; the size check rejects
  // padded or partial text such as "yes " or "y".
  return v.size() == 3 && (v[0] | 0x20) == 'y' && (v[1] | 0x20) == 'e' && (v[2] | 0x20) == 's';
}

// A decimal integer of the whole text (blanks around allowed), within
// [lo, hi]; false otherwise.
bool parseBoundedInt(const std::string& text, int lo, int hi, int* out) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  // strtol skips leading blanks; end == s means there were no digits at all, and ERANGE means the
  // number overflowed a long.
  if (end == s || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // Trailing blanks are allowed but nothing else: " 300 " within 1..2400 gives 300, while "300dpi"
  // or "0" gives false and leaves *out alone.
  if (*end || v < lo || v > hi) return false;
  *out = (int)v;
  return true;
}

// Makes the control's private folder when it does not exist yet.
const std::string& privateFolder() {
  ControlState& st = controlState();
  // The folder is made on first use and kept in the shared state; when making it yields an empty
  // path, the next call tries again.
  if (st.privateFolder.empty()) st.privateFolder = makePrivateTempFolder();
  return st.privateFolder;
}

// Copies a font file out of the data archive ("Fonts\\" and file) into the
// private folder; its path, or empty when it is not there.
std::string copyArchiveFont(const char* file) {
  ControlState& st = controlState();
  // Until writeDataArchive has stored an archive there is nothing to copy from.
  if (st.dataArchivePath.empty()) return std::string();
  const std::string& folder = privateFolder();
  if (folder.empty()) return std::string();
  DataSource src;
  // A missing archive entry gives an empty result before any file is made.
  if (!src.open(archiveEntryName(st.dataArchivePath, (std::string("Fonts\\") + file).c_str()).c_str(), "rb"))
    return std::string();
  std::string path = joinPath(folder, file);
  FILE* out = createNewFile(path);
  bool ok = out != nullptr;
  if (out) {
    char buf[4096];
    int n;
    // Copies in 4096-byte chunks; a short write marks the copy failed, but the loop still drains
    // the source.
    while ((n = src.read(buf, sizeof buf)) > 0)
      if (std::fwrite(buf, 1, (size_t)n, out) != (size_t)n) ok = false;
    if (std::fclose(out) != 0) ok = false;
    // A failed write or close removes the partial file, so no truncated font is left for the
    // engine.
    if (!ok) removeFile(path);
  }
  src.close();
  return ok ? path : std::string();
}

// Copies the standard Type 1 font out of the data archive into the
// private folder, where the base-font set-up finds it.
void copyStandardFont() {
  ControlState& st = controlState();
  // The copy is made at most once until removeControlFiles clears fontCopyPath; a failed copy
  // leaves it empty, so the next load tries again.
  if (!st.fontCopyPath.empty()) return;
  st.fontCopyPath = copyArchiveFont(fontFileName);
}

// The standard fonts that the system has no substitute for (a Windows
// without Arial and Times New Roman, or Wine) come from the data archive's
// own copies, so that their text is never left out.
void copyFallbackFonts(EngineSettings* s) {
  static const struct {
    const char* pdfName;
    const char* file;
  } fallbacks[] = {
      {"Courier", "n022003l.pfb"},       {"Courier-Bold", "n022004l.pfb"},
      {"Courier-BoldOblique", "n022024l.pfb"}, {"Courier-Oblique", "n022023l.pfb"},
      {"Helvetica", "n019003l.pfb"},     {"Helvetica-Bold", "n019004l.pfb"},
      {"Helvetica-BoldOblique", "n019024l.pfb"}, {"Helvetica-Oblique", "n019023l.pfb"},
      {"Symbol", "s050000l.pfb"},        {"Times-Bold", "n021004l.pfb"},
      {"Times-BoldItalic", "n021024l.pfb"}, {"Times-Italic", "n021023l.pfb"},
      {"Times-Roman", "n021003l.pfb"},
  };
  ControlState& st = controlState();
  for (const auto& f : fallbacks) {
    GString name(f.pdfName);
    // Names the settings already resolve to a display font need no copy.
    if (s->findDisplayFont(&name)) continue;
    std::string path = joinPath(st.privateFolder, f.file);
    bool copied = false;
    // The copy's would-be path is compared with earlier copies, so a repeated load does not copy
    // the same file again.
    for (const std::string& p : st.fallbackFontPaths) copied = copied || p == path;
    if (copied) continue;
    path = copyArchiveFont(f.file);
    // Only successful copies are recorded, and removeControlFiles deletes exactly these.
    if (!path.empty()) st.fallbackFontPaths.push_back(path);
  }
}

void addSubstitute(EngineSettings* s, const FontSubstitute& f) {
  // Kind 0 makes a Type 1 entry and any other kind a TrueType entry; the new object and its
  // strings are handed to the settings, not deleted here.
  DisplayFontParam* p = new DisplayFontParam(new GString(f.name.c_str()),
                                             f.kind == 0 ? DisplayFontParam::type1 : DisplayFontParam::trueType);
  p->path = new GString(f.path.c_str());
  if (f.cid)
    s->addDisplayCIDFont(p);
  else
    s->addDisplayFont(p);
}

}  // namespace

std::string archiveEntryName(const std::string& archivePath, const char* entry) {
  // For example, archive "/t/zpdata" and entry "UnicodeMap\GBK" give "/t/zpdata
  // ext:UnicodeMap\GBK".
  return archivePath + " ext:" + entry;
}

const char* encodingForCodePageBits(uint32_t ansiBits, uint32_t oemBits) {
  static const struct {
    uint32_t bits;
    const char* name;
  } ansi[] = {{0x2, "Latin2"},       {0x4, "KOI8-R"},       {0x8, "ISO-8859-7"},   {0x10, "ISO-8859-9"},
              {0x20, "Windows-1255"}, {0x40, "ISO-8859-6"},  {0x10000, "TIS-620"},  {0x20000, "Shift-JIS"},
              {0x40000, "GBK"},       {0x80000, "ISO-2022-KR"}, {0x100000, "Big5"}, {0x200000, "ISO-2022-KR"}},
    oem[] = {{0x10000, "ISO-8859-7"},  {0x20000, "KOI8-R"},     {0x80000, "ISO-8859-6"},
             {0x200000, "ISO-8859-8"}, {0x1000000, "ISO-8859-9"}, {0x2000000, "KOI8-R"},
             {0x4000000, "Latin2"},    {0x10000000, "ISO-8859-7"}, {0x20000000, "ISO-8859-6"}};
  // Only the masked ANSI bits count, and they must equal one entry exactly: 0x20000 gives
  // Shift-JIS, but 0x20001 matches nothing and falls through to the OEM bits.
  uint32_t a = ansiBits & 0x3F01FF;
  for (const auto& e : ansi)
    if (a == e.bits) return e.name;
  // The low 15 OEM bits are dropped before the same exact match: 0x20003 becomes 0x20000 and gives
  // KOI8-R.
  uint32_t o = oemBits & ~(uint32_t)0x7FFF;
  for (const auto& e : oem)
    if (o == e.bits) return e.name;
  return nullptr;
}

SettingsPlan planFromIni(const IniFile* ini, char sep) {
  SettingsPlan plan;
  // Without an ini the plan holds only the struct's defaults.
  if (!ini) return plan;
  std::string paths = ini->value("General", "FontPath", "", valueChars);
  size_t start = 0;
  // FontPath is split at ';', and each part is trimmed of blanks; the <= bound also visits a
  // trailing empty part, which is then skipped. With sep '/', " a ; b/ ;" gives "a/" and "b/".
  while (start <= paths.size()) {
    size_t end = paths.find(';', start);
    if (end == std::string::npos) end = paths.size();
    std::string dir = paths.substr(start, end - start);
    while (!dir.empty() && (dir.back() == ' ' || dir.back() == '\t')) dir.pop_back();
    while (!dir.empty() && (dir.front() == ' ' || dir.front() == '\t')) dir.erase(dir.begin());
    if (!dir.empty()) {
      if (dir.back() != '\\' && dir.back() != '/') dir += sep;
      // The length is checked after the separator is added, so a 259-character folder without one
      // becomes 260 and is dropped.
      if (dir.size() <= maxIniPathChars) plan.fontDirs.push_back(dir);
    }
    start = end + 1;
  }
  plan.textEncoding = ini->value("General", "TextEncoding", "", valueChars);
  std::string v = ini->value("General", "Unicode", "", valueChars);
  // A missing or empty value keeps -1; any non-empty value other than yes means 0.
  if (!v.empty()) plan.textUnicode = isYes(v) ? 1 : 0;
  v = ini->value("General", "ProcessLinearized", "", valueChars);
  if (!v.empty()) plan.processLinearized = isYes(v) ? 1 : 0;
  plan.language = ini->value("General", "Language", "", languageChars);

  int dpi = 72;
  // A malformed or out-of-range DPI leaves the plan's 72.
  if (parseBoundedInt(ini->value("Export", "Bmp.DPI", "72", valueChars), minExportDpi, maxExportDpi, &dpi))
    plan.exportResolution = dpi;
  static const struct {
    const char* key;
    const char* def;
    int32_t bit;
  } xmlKeys[] = {{"Xml.Text", "yes", 0x1},  {"Xml.WordByWord", "no", 0x2},    {"Xml.Font", "yes", 0x4},
                 {"Xml.Graph", "no", 0x8}, {"Xml.EmbeddedImage", "no", 0x10}, {"Xml.EmbeddedFont", "no", 0x20}};
  int32_t word = 0;
  for (const auto& k : xmlKeys)
    if (isYes(ini->value("Export", k.key, k.def, valueChars))) word |= k.bit;
  // Word-by-word output needs text output: Xml.Text no with Xml.WordByWord yes and the default
  // Font yes gives 0x6, raised to 0x7.
  if ((word & 0x2) && !(word & 0x1)) word |= 0x1;
  plan.xmlOptions = word;

  static const struct {
    const char* section;
    int kind;
  } maps[] = {{"FontMap.TT", 1}, {"FontMap.T1", 0}, {"CIDFontMap.TT", 1}, {"CIDFontMap.T1", 0}};
  for (const auto& m : maps) {
    // The CID flag comes from the section name; TT sections give kind 1 (TrueType) and T1 sections
    // give kind 0.
    bool cid = std::strstr(m.section, "CID") != nullptr;
    for (const std::string& line : ini->sectionLines(m.section, valueChars)) {
      std::string name, path;
      // Lines that do not split, or that lack a name or path, or whose path is too long, are
      // skipped; the rest keep section and line order.
      if (!splitIniLine(line, &name, &path) || name.empty() || path.empty()) continue;
      if (path.size() > maxIniPathChars) continue;
      plan.fontSubstitutes.push_back(FontSubstitute{name, path, m.kind, cid});
    }
  }
  return plan;
}

int loadEngineSettings(const char* iniPath) {
  ControlState& st = controlState();
  // Replacing the settings under open documents would pull them from
  // under their fonts: later calls refill the existing object.
  if (!theEngineSettings) {
    // With nothrow, a failed allocation returns 0 with nothing else changed; an existing object
    // keeps the ini path it was constructed with.
    theEngineSettings = new (std::nothrow) EngineSettings(iniPath);
    if (!theEngineSettings) return 0;
  }
  EngineSettings* s = theEngineSettings;

  // The fallback check runs after the first set-up, and the second set-up then scans the private
  // folder holding the standard and fallback copies.
  copyStandardFont();
  s->setupBaseFonts(nullptr);
  copyFallbackFonts(s);
  if (!st.privateFolder.empty()) s->setupBaseFonts(st.privateFolder.c_str());

  uint32_t ansi = 0, oem = 0;
  // The locale's encoding is set first, so an ini TextEncoding applied below replaces it.
  if (localeCodePageBits(&ansi, &oem))
    if (const char* enc = encodingForCodePageBits(ansi, oem)) s->setTextEncoding(enc);

  IniFile ini;
  // A null path or a failed load yields the default plan, which still resets the export resolution
  // to 72 and the XML options to 0x5.
  bool iniOpened = iniPath && ini.load(iniPath);
  SettingsPlan plan = planFromIni(iniOpened ? &ini : nullptr, platform::pathSeparator());
  for (const std::string& dir : plan.fontDirs) {
    GString g(dir.c_str());
    s->addFontDir(&g);
  }
  if (!plan.textEncoding.empty()) s->setTextEncoding(plan.textEncoding.c_str());
  if (plan.textUnicode >= 0) s->setTextUnicode(plan.textUnicode);
  if (plan.processLinearized >= 0) s->setProcessLinearized(plan.processLinearized);
  s->setExportResolution(plan.exportResolution);
  s->setXmlOptions(plan.xmlOptions);

  // The language is taken only while none is set and the path fits; an ini with no Language leaves
  // it empty, so a later load can still set it.
  if (st.translationLanguage.empty() && iniPath && std::strlen(iniPath) < iniPathChars) {
    st.translationIniPath = iniPath;
    st.translationLanguage = plan.language;
  }

  std::string fonts = systemFontsFolder();
  if (!fonts.empty()) {
    // The file's existence is not checked; the substitutes only name the path.
    std::string arialuni = joinPath(fonts, "arialuni.ttf");
    for (const char* c : defaultCidCollections) addSubstitute(s, FontSubstitute{c, arialuni, 1, true});
  }
  for (const FontSubstitute& f : plan.fontSubstitutes) addSubstitute(s, f);

  // These name archive entries rather than files on disk, built from the archive path current at
  // this call.
  for (const char* e : unicodeMapNames) {
    GString name(e);
    GString file(archiveEntryName(st.dataArchivePath, (std::string("UnicodeMap\\") + e).c_str()).c_str());
    s->setUnicodeMapFile(&name, &file);
  }
  for (const char* c : collectionNames) {
    GString name(c);
    GString dir(archiveEntryName(st.dataArchivePath, "CIDToGIDMap\\").c_str());
    s->addCMapDir(&name, &dir);
    GString file(archiveEntryName(st.dataArchivePath, (std::string("ToUnicode\\Cid\\") + c).c_str()).c_str());
    s->setCIDToUnicodeFile(&name, &file);
  }
  st.settingsLoaded = true;
  // Returns 1 only when the ini was given and loaded; the settings are filled either way.
  return iniOpened ? 1 : 0;
}

void destroyEngineSettings() {
  delete theEngineSettings;
  theEngineSettings = nullptr;
  // The private files stay; a later loadEngineSettings constructs a fresh object.
  controlState().settingsLoaded = false;
}

bool writeDataArchive(const void* data, size_t size) {
  ControlState& st = controlState();
  // Once an archive is written, later calls return true without writing, whatever data they pass.
  if (!st.dataArchivePath.empty()) return true;
  const std::string& folder = privateFolder();
  if (folder.empty()) return false;
  std::string path = joinPath(folder, dataArchiveName);
  FILE* f = createNewFile(path);
  if (!f) return false;
  // Empty data writes nothing and leaves an empty file; data is not read then.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0) ok = false;
  // A failed write or close removes the file and leaves dataArchivePath empty, so a later call can
  // retry.
  if (!ok) {
    removeFile(path);
    return false;
  }
  st.dataArchivePath = path;
  return true;
}

void removeControlFiles() {
  ControlState& st = controlState();
  if (!st.dataArchivePath.empty()) removeFile(st.dataArchivePath);
  st.dataArchivePath.clear();
  // The standard font is found by its name in the private folder rather than through fontCopyPath.
  std::string font = st.privateFolder.empty() ? std::string() : joinPath(st.privateFolder, fontFileName);
  if (!font.empty() && fileExists(font)) removeFile(font);
  st.fontCopyPath.clear();
  for (const std::string& f : st.fallbackFontPaths) removeFile(f);
  st.fallbackFontPaths.clear();
  // The folder goes last, after the files placed in it.
  if (!st.privateFolder.empty()) removeFolder(st.privateFolder);
  st.privateFolder.clear();
}

std::string formatLangSection(const char* prefix) {
  const std::string& lang = controlState().translationLanguage;
  if (lang.empty() || !prefix) return std::string();
  std::string out;
  // Each "%s" becomes the language, and any other character is copied, a lone '%' included:
  // "FindDlg.Lang.%s" with "de" gives "FindDlg.Lang.de".
  for (const char* p = prefix; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += lang;
      ++p;
    } else {
      out += *p;
    }
  }
  // The result is cut to 255 characters.
  if (out.size() > 255) out.resize(255);
  return out;
}

}  // namespace viewctl
