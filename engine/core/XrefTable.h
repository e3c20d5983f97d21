// What PDF values and the parser need of a document's cross-reference table:
// fetching an indirect object and the stream ends found while rebuilding a
// damaged file. The table reader implements this interface; tests use fakes.
#pragma once

#include <cstdint>

class PdfObject;

class XrefTable {
 public:
  virtual ~XrefTable() = default;

  // Object (num, gen) into out; null when it cannot be read. Returns out.
  virtual PdfObject* fetch(int num, int gen, PdfObject* out) = 0;
  // True with the smallest recorded stream end at or after start.
  virtual bool getStreamEnd(int64_t start, int64_t* end) = 0;
};
