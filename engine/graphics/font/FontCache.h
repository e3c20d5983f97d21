#pragma once
// The fonts of one document, kept while it is open: every page slice that
// names a font dictionary again reuses the font built the first time, with
// its parsed encoding, widths, Unicode table and CMap. It also holds the
// font programs read for them that wait for the raster device.

#include <map>
#include <string>
#include <tuple>

#include "engine/core/object/XrefTable.h"
#include "engine/graphics/font/FontProgramCache.h"

class GfxFont;
class PdfDict;

class FontCache : public XrefAttachment {
public:
  FontCache() = default;
  ~FontCache() override;
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The cache attached to the document's table, made on first use.
  static FontCache* forDocument(XrefTable* xref);

  // The font of (num, gen) under tag, built from fontDict the first time;
  // null (also remembered) when no usable font comes out.
  GfxFont* get(XrefTable* xref, const char* tag, int num, int gen, PdfDict* fontDict);
  // The font already built for (num, gen, tag), or null.
  GfxFont* find(int num, int gen, const char* tag) const {
    auto it = fonts.find(std::make_tuple(num, gen, std::string(tag)));
    return it == fonts.end() ? nullptr : it->second;
  }
  int size() const { return (int)fonts.size(); }
  FontProgramCache& programs() { return programs_; }

private:
  std::map<std::tuple<int, int, std::string>, GfxFont*> fonts;
  FontProgramCache programs_;
};
