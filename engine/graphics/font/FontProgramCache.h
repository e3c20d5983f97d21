#pragma once
// Embedded font programs that font objects decoded for their built-in
// encodings, kept so that the raster device writes its font file from them
// instead of decoding the stream a second time. The device takes a program
// when it loads the font; what no device took is dropped at the end of the
// content run, and the whole is bounded in bytes, oldest out first.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object/PdfObject.h"

class XrefTable;

// One per document, held by the document's font cache.
class FontProgramCache {
public:
  // A page of a font-rich document reads a megabyte or two of programs.
  static constexpr int64_t byteLimit = int64_t(4) << 20;

  FontProgramCache() = default;
  FontProgramCache(const FontProgramCache&) = delete;
  FontProgramCache& operator=(const FontProgramCache&) = delete;

  // The document's cache, made on first use; null without a table.
  static FontProgramCache* forDocument(XrefTable* xref);
  // The document's cache when one was made, else null.
  static FontProgramCache* ofDocument(const XrefTable* xref);

  // Keeps the len bytes (new[]) of the program stream ref; a program above
  // the limit is freed at once.
  void put(PdfRef ref, uint8_t* bytes, int len);
  // The program of ref, still owned by the cache, or null.
  const uint8_t* find(PdfRef ref, int* len) const;
  // The program of ref handed over (delete[]), or null.
  uint8_t* take(PdfRef ref, int* len);
  void clear();

  // Decoding spent in vain on programs past what may be read for an
  // encoding: a document spends at most wasteLimit on them, after which a
  // program is read only as far as minReadBytes (a document listing
  // thousands of decoding bombs costs the limit once, not once a font).
  static constexpr int64_t wasteLimit = int64_t(64) << 20;
  static constexpr int64_t minReadBytes = 64 * 1024;
  int64_t readBound(int64_t wanted) const { return wasted_ < wasteLimit ? wanted : std::min(wanted, minReadBytes); }
  void noteWasted(int64_t bytes) { wasted_ += bytes; }

  int64_t bytes() const { return bytes_; }
  int count() const { return (int)entries_.size(); }

private:
  struct Entry {
    PdfRef ref;
    std::unique_ptr<uint8_t[]> data;
    int len;
  };
  int indexOf(PdfRef ref) const;

  std::vector<Entry> entries_;  // oldest first
  int64_t bytes_ = 0;
  int64_t wasted_ = 0;
};
