/*
 * Builds and searches the list of installed TrueType fonts used as substitutes. makeWinFontInfo
 * turns a face name into an entry by reading the registry value named "Name [Bold] [Italic]
 * (TrueType)" and resolving its file against the Fonts folder. addUnique keeps one entry per name,
 * bold and italic combination. find reduces a PDF font name to the same separator-free form, with
 * its style taken from suffixes, so it compares equal to the stored names. Each entry owns its
 * name and path strings, and the list owns its entries.
 */
#include "engine/core/textmap/DisplayFontParam.h"

#include <cstring>

#include "engine/core/textmap/FontDiscoveryPlatform.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/PathUtil.h"

DisplayFontParam::DisplayFontParam(GString* name, Kind kind) : name(name), kind(kind), path(nullptr) {}

DisplayFontParam::~DisplayFontParam() {
  delete name;
  delete path;
}

WinFontInfo::WinFontInfo(GString* name, bool bold, bool italic, GString* path)
    : DisplayFontParam(name, trueType), bold(bold ? 1 : 0), italic(italic ? 1 : 0) {
  this->path = path;
}

bool WinFontInfo::equals(const WinFontInfo* other) const {
  // compare returns zero for equal strings, hence the negation.
  return !name->compare(other->name) && bold == other->bold && italic == other->italic;
}

void stripFontNameSeparators(GString* name) {
  // i advances only when nothing is removed, because deleteRange moves the next character into
  // position i; "Times New-Roman" becomes "TimesNewRoman".
  for (int i = 0; i < name->length();) {
    char c = name->charAt(i);
    if (c == ' ' || c == ',' || c == '-') name->deleteRange(i, 1);
    else ++i;
  }
}

WinFontInfo* makeWinFontInfo(GString* name, bool bold, bool italic, FontRegistryKey* key, const GString* fontsFolder) {
  GString valueName(*name);
  // For "Arial" with bold and italic set, the value name is "Arial Bold Italic (TrueType)".
  if (bold) valueName.appendCStr(" Bold");
  if (italic) valueName.appendCStr(" Italic");
  valueName.appendCStr(" (TrueType)");
  char file[260];
  if (!key || !key->queryValue(valueName.cString(), file, sizeof(file))) {
    // The name is deleted here because the function takes ownership whether or not it succeeds.
    delete name;
    return nullptr;
  }
  GString* path;
  // Wine (and some installers) store full paths; only a bare file name is
  // joined to the Fonts folder.
  if (isDrivePath(file)) {
    path = new GString(file);
  } else {
    path = new GString(*fontsFolder);
    path->appendChar('\\');
    path->appendCStr(file);
  }
  // Separators are stripped only after the value name is built, because the registry name keeps
  // its blanks.
  stripFontNameSeparators(name);
  return new WinFontInfo(name, bold, italic, path);
}

WinFontList::WinFontList() {}

WinFontList::WinFontList(const GString* fontsFolder) { fontPlatformListFonts(this, fontsFolder); }

WinFontList::~WinFontList() {
  for (int i = 0; i < fonts_.count(); ++i) delete static_cast<WinFontInfo*>(fonts_.get(i));
}

void WinFontList::addUnique(WinFontInfo* info) {
  for (int i = 0; i < fonts_.count(); ++i) {
    if (static_cast<WinFontInfo*>(fonts_.get(i))->equals(info)) {
      delete info;
      return;
    }
  }
  fonts_.append(info);
}

namespace {

bool stripSuffix(GString* name, const char* suffix) {
  int n = static_cast<int>(std::strlen(suffix));
  // The length test keeps the tail pointer from starting before the string.
  if (name->length() < n || std::strcmp(name->cString() + name->length() - n, suffix)) return false;
  name->deleteRange(name->length() - n, n);
  return true;
}

}  // namespace

WinFontInfo* WinFontList::find(const GString* pdfFontName) const {
  GString name(*pdfFontName);
  stripFontNameSeparators(&name);
  int bold = 0, italic = 0;
  // The suffixes are stripped in this order so that "Arial-BoldItalicMT" loses "MT", then
  // "Italic", then "Bold", and ends as "Arial" with both flags set.
  stripSuffix(&name, "MT");
  if (stripSuffix(&name, "Italic")) italic = 1;
  if (stripSuffix(&name, "Bold")) bold = 1;
  stripSuffix(&name, "MT");
  stripSuffix(&name, "PS");
  for (int i = 0; i < fonts_.count(); ++i) {
    WinFontInfo* f = static_cast<WinFontInfo*>(fonts_.get(i));
    if (!f->name->compare(&name) && f->bold == bold && f->italic == italic) return f;
  }
  return nullptr;
}
