#pragma once
// The 14 standard fonts: metrics, default encodings, the names that stand
// for them, and the substitutes chosen by a font's flags.

#include "engine/core/textmap/StandardFontWidths.h"

struct StandardFontInfo {
  const char* name;
  const char* const* encoding;
  int16_t ascent, descent;
  int16_t bbox[4];
};

struct StandardFontAlias {
  const char* alias;
  const char* name;
};

constexpr int standardFontAliasCount = 51;

// In the order of the standard width tables.
extern const StandardFontInfo standardFontTable[standardFontCount];
extern const StandardFontAlias standardFontAliases[standardFontAliasCount];
// Index into standardFontTable by (fixed pitch ? 0 : serif ? 8 : 4) +
// (bold ? 2 : 0) + (italic ? 1 : 0).
extern const int standardFontSubstitutes[12];

// The standard name of an alias (spaces already removed), or null.
const char* standardFontAliasTarget(const char* name);
// Index into standardFontTable, or -1.
int standardFontIndex(const char* name);
// The number a glyph name stands for ("g33", "G4F" in a font of
// hexadecimal names), or -1.
int numericGlyphNameValue(const char* name, bool hexNames);
