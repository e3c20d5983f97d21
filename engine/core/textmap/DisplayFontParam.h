// Substitute fonts: entries naming a font file for a PDF font name, and the
// list of installed TrueType fonts with their files.
#pragma once

#include <cstdint>

#include "engine/core/base/PtrList.h"

class GString;

class DisplayFontParam {
 public:
  enum Kind : int32_t { type1 = 0, trueType = 1 };

  // Takes ownership of name; the path stays null until the creator sets it.
  DisplayFontParam(GString* name, Kind kind);
  DisplayFontParam(const DisplayFontParam&) = delete;
  DisplayFontParam& operator=(const DisplayFontParam&) = delete;
  virtual ~DisplayFontParam();

  GString* name;
  Kind kind;
  GString* path;  // owned
};

class WinFontInfo : public DisplayFontParam {
 public:
  // name: the face name with blanks, commas and hyphens removed (owned).
  WinFontInfo(GString* name, bool bold, bool italic, GString* path);
  bool equals(const WinFontInfo* other) const;

  int32_t bold;
  int32_t italic;
};

// The registry's installed-fonts key as the list builder reads it.
class FontRegistryKey {
 public:
  virtual ~FontRegistryKey() = default;
  // The text of the named value (at most size - 1 bytes); false when absent.
  virtual bool queryValue(const char* valueName, char* buf, int size) = 0;
};

// A new entry for the face, or null when the registry has no file for it.
// Takes ownership of name either way.
WinFontInfo* makeWinFontInfo(GString* name, bool bold, bool italic, FontRegistryKey* key, const GString* fontsFolder);

class WinFontList {
 public:
  // Enumerates the installed TrueType fonts (Windows; empty elsewhere).
  explicit WinFontList(const GString* fontsFolder);
  // An empty list, filled by the caller through addUnique.
  WinFontList();
  WinFontList(const WinFontList&) = delete;
  WinFontList& operator=(const WinFontList&) = delete;
  ~WinFontList();

  // Takes ownership; an entry equal to one already listed is deleted.
  void addUnique(WinFontInfo* info);
  // The entry matching a PDF font name such as "Arial,BoldItalic", or null.
  WinFontInfo* find(const GString* pdfFontName) const;
  int count() const { return fonts_.count(); }
  WinFontInfo* get(int i) const { return static_cast<WinFontInfo*>(fonts_.get(i)); }

 private:
  PtrList fonts_;
};

// Removes every blank, comma and hyphen.
void stripFontNameSeparators(GString* name);
