// Substitute fonts on EngineSettings: the standard 14 fonts, installed
// TrueType fonts and the font folders.
#include <cstdio>
#include <cstring>

#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/FontDiscoveryPlatform.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/PathUtil.h"

namespace {

// One row per standard font name: a Type 1 file looked for in the caller's folder, and a TrueType
// file looked for in the system Fonts folders.
struct StandardFontFile {
  const char* pdfName;
  const char* type1File;
  const char* trueTypeFile;  // null: none
};

// ZapfDingbats has no TrueType file, so it is registered only when its Type 1 file exists.
const StandardFontFile standardFontFiles[] = {
    {"Courier", "n022003l.pfb", "Cour.ttf"},
    {"Courier-Bold", "n022004l.pfb", "Courbd.ttf"},
    {"Courier-BoldOblique", "n022024l.pfb", "Courbi.ttf"},
    {"Courier-Oblique", "n022023l.pfb", "Couri.ttf"},
    {"Helvetica", "n019003l.pfb", "Arial.ttf"},
    {"Helvetica-Bold", "n019004l.pfb", "Arialbd.ttf"},
    {"Helvetica-BoldOblique", "n019024l.pfb", "Arialbi.ttf"},
    {"Helvetica-Oblique", "n019023l.pfb", "Ariali.ttf"},
    {"Symbol", "s050000l.pfb", "Symbol.ttf"},
    {"Times-Bold", "n021004l.pfb", "Timesbd.ttf"},
    {"Times-BoldItalic", "n021024l.pfb", "Timesbi.ttf"},
    {"Times-Italic", "n021023l.pfb", "Timesi.ttf"},
    {"Times-Roman", "n021003l.pfb", "Times.ttf"},
    {"ZapfDingbats", "d050000l.pfb", nullptr},
};

// Tried in this order after the system Fonts folder, and only for TrueType files.
const char* const fallbackFontFolders[] = {"c:/windows/fonts", "c:/winnt/fonts"};

// For each folder, "Foo" is tried as Foo.pfa, Foo.pfb, Foo.ps, Foo.ttf and finally Foo as given.
const char* const fontFileExtensions[] = {".pfa", ".pfb", ".ps", ".ttf", ""};

// A file counts as existing when it opens for binary reading; it is closed at once.
bool fileOpens(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// folder joined with name when that file exists, else null.
GString* existingFile(const char* folder, const char* name) {
  GString* path = new GString(folder);
  joinPath(path, name);
  if (fileOpens(path->cString())) return path;
  delete path;
  return nullptr;
}

// A font base name comes from the document: it must not climb out of the
// font folders.
bool isPlainBaseName(const char* name) {
  // Empty names are refused too. For example, "a/b" and "..x" are refused, while "Arial" passes.
  return *name && !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

}  // namespace

// For each standard name not yet registered, registers the Type 1 file from folder (which may be
// null), or else a TrueType file. Names already found are skipped, so a second call adds nothing
// for them.
void EngineSettings::setupBaseFonts(const char* folder) {
  GString* fontsFolder = fontPlatformFontsFolder();
  for (const StandardFontFile& row : standardFontFiles) {
    GString pdfName(row.pdfName);
    if (findDisplayFont(&pdfName)) continue;
    GString* path = nullptr;
    DisplayFontParam::Kind kind = DisplayFontParam::type1;
    if (folder) path = existingFile(folder, row.type1File);
    if (!path && row.trueTypeFile) {
      // The kind is set before searching, but it is used only if some TrueType path turns up.
      kind = DisplayFontParam::trueType;
      if (fontsFolder) path = existingFile(fontsFolder->cString(), row.trueTypeFile);
      for (const char* fallback : fallbackFontFolders) {
        if (path) break;
        path = existingFile(fallback, row.trueTypeFile);
      }
    }
    if (!path) continue;
    DisplayFontParam* param = new DisplayFontParam(new GString(row.pdfName), kind);
    param->path = path;
    addDisplayFont(param);
  }
  // The installed-font list is checked under the lock, built without it, then checked again. A
  // list built by a thread that lost the race is deleted, so exactly one list is kept.
  if (fontsFolder) {
    bool build;
    {
      Lock lock(settingsLock_);
      build = !winFontList_;
    }
    if (build) {
      WinFontList* list = new WinFontList(fontsFolder);
      Lock lock(settingsLock_);
      if (!winFontList_) winFontList_ = list;
      else delete list;
    }
  }
  // Owned here; fontPlatformFontsFolder returns a new string or null.
  delete fontsFolder;
}

// The caller holds settingsLock_. Registered fonts win over installed fonts of the same name.
DisplayFontParam* EngineSettings::findDisplayFontLocked(const GString* name) {
  if (DisplayFontParam* p = static_cast<DisplayFontParam*>(displayFonts_->lookup(name))) return p;
  return winFontList_ ? winFontList_->find(name) : nullptr;
}

DisplayFontParam* EngineSettings::findDisplayFont(const GString* name) {
  Lock lock(settingsLock_);
  return findDisplayFontLocked(name);
}

// Looks up font-name entries first, then collection entries; either argument may be null.
DisplayFontParam* EngineSettings::findDisplayCIDFont(const GString* fontName, const GString* collection) {
  Lock lock(settingsLock_);
  if (fontName)
    if (DisplayFontParam* p = static_cast<DisplayFontParam*>(displayNamedCIDFonts_->lookup(fontName))) return p;
  return collection ? static_cast<DisplayFontParam*>(displayCIDFonts_->lookup(collection)) : nullptr;
}

GString* EngineSettings::findFontFile(const GString* baseName) {
  Lock lock(settingsLock_);
  // A refused name returns null, just like a file that is not found.
  if (!isPlainBaseName(baseName->cString())) return nullptr;
  for (int i = 0; i < fontDirs_->count(); ++i) {
    const GString* dir = static_cast<GString*>(fontDirs_->get(i));
    for (const char* ext : fontFileExtensions) {
      GString* path = new GString(*dir);
      joinPath(path, baseName->cString());
      path->appendCStr(ext);
      // The first hit wins: folders in the order they were added, extensions in table order.
      if (fileOpens(path->cString())) return path;
      delete path;
    }
  }
  return nullptr;
}
