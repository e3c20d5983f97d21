/*
 * Implements the per-document cache of decoded font programs, which lives inside the document's
 * FontCache: forDocument creates that FontCache if needed, while ofDocument only looks. Entries
 * sit oldest first in a vector searched linearly by object number and generation, and bytes_
 * tracks their total length.
 */
#include "engine/graphics/font/FontProgramCache.h"

#include "engine/graphics/font/FontCache.h"

FontProgramCache* FontProgramCache::forDocument(XrefTable* xref) {
  FontCache* fonts = FontCache::forDocument(xref);
  return fonts ? &fonts->programs() : nullptr;
}

FontProgramCache* FontProgramCache::ofDocument(const XrefTable* xref) {
  FontCache* fonts = xref ? static_cast<FontCache*>(xref->attachment(xrefAttachmentFonts)) : nullptr;
  return fonts ? &fonts->programs() : nullptr;
}

int FontProgramCache::indexOf(PdfRef ref) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].ref.num == ref.num && entries_[i].ref.gen == ref.gen) return (int)i;
  return -1;
}

void FontProgramCache::put(PdfRef ref, uint8_t* bytes, int len) {
  // Ownership is taken at once, so a refused program is freed on return. A put for a ref already
  // held replaces it. Then the oldest entries are dropped until the new one fits: with 3 MiB and
  // then 0.5 MiB held, a 1 MiB put drops the 3 MiB entry.
  std::unique_ptr<uint8_t[]> owned(bytes);
  if (!bytes || len < 0 || len > byteLimit) return;
  int at = indexOf(ref);
  if (at >= 0) {
    bytes_ -= entries_[(size_t)at].len;
    entries_.erase(entries_.begin() + at);
  }
  size_t drop = 0;
  while (drop < entries_.size() && bytes_ + len > byteLimit) bytes_ -= entries_[drop++].len;
  entries_.erase(entries_.begin(), entries_.begin() + (ptrdiff_t)drop);
  entries_.push_back(Entry{ref, std::move(owned), len});
  bytes_ += len;
}

const uint8_t* FontProgramCache::find(PdfRef ref, int* len) const {
  int at = indexOf(ref);
  if (at < 0) return nullptr;
  *len = entries_[(size_t)at].len;
  return entries_[(size_t)at].data.get();
}

// The caller receives the array, and the entry leaves the cache, its bytes no longer counted.
uint8_t* FontProgramCache::take(PdfRef ref, int* len) {
  int at = indexOf(ref);
  if (at < 0) return nullptr;
  Entry& e = entries_[(size_t)at];
  *len = e.len;
  uint8_t* out = e.data.release();
  bytes_ -= e.len;
  entries_.erase(entries_.begin() + at);
  return out;
}

void FontProgramCache::clear() {
  entries_.clear();
  bytes_ = 0;
}
