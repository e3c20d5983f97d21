// Glyph widths of the 14 standard PDF fonts, by glyph name, in 1/1000 of the
// font size. The tables are built when the settings object is created and
// freed when it is deleted; the font code reads them by standard-font index
// (the order of its standard-font table) or by name.
#pragma once

#include <cstdint>

#include "engine/core/textmap/GlyphNameHash.h"

const int standardFontCount = 14;

struct StandardFontWidth {
  uint16_t name;  // where the glyph name starts in standardFontWidthNames
  uint16_t width;
};

struct StandardFontWidthSource {
  const char* fontName;
  const StandardFontWidth* widths;
  int count;
};

// Generated from the AFM files (tools/mapgen/gen_standard_widths.py): the
// glyph names, each ended by a zero byte, and the fonts' widths.
extern const char standardFontWidthNames[];
extern const StandardFontWidthSource standardFontWidthSources[standardFontCount];

void buildStandardFontWidthTables();
void freeStandardFontWidthTables();
// The width table of standard font index (built on first use), or null
// while no settings object holds the tables.
const NameCodeHash* standardFontWidthTable(int index);
const NameCodeHash* standardFontWidthTableFor(const char* fontName);
