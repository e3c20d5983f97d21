/*
 * Keeps one FontCache per document as an attachment of its XrefTable, made by the first
 * forDocument call, and memoizes fonts by object number, generation and tag. The cache deletes its
 * fonts when destroyed.
 */
#include "engine/graphics/font/FontCache.h"

#include "engine/graphics/font/GfxFont.h"

FontCache::~FontCache() {
  for (auto& entry : fonts) delete entry.second;
}

FontCache* FontCache::forDocument(XrefTable* xref) {
  if (!xref) return nullptr;
  FontCache* cache = static_cast<FontCache*>(xref->attachment(xrefAttachmentFonts));
  if (!cache) {
    cache = new FontCache();
    xref->setAttachment(xrefAttachmentFonts, cache);
  }
  return cache;
}

GfxFont* FontCache::get(XrefTable* xref, const char* tag, int num, int gen, PdfDict* fontDict) {
  auto key = std::make_tuple(num, gen, std::string(tag));
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  GfxFont* font = GfxFont::createFromDict(xref, tag, num, gen, fontDict);
  if (font && !font->isOk()) {
    delete font;
    font = nullptr;
  }
  // A failed build is stored as null, so the same key does not parse the dictionary again.
  fonts.emplace(key, font);
  return font;
}
