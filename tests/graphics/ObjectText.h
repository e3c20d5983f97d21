#pragma once
// Builds PDF values from a compact text form, for graphics tests, fuzz
// targets and benchmarks:
//   numbers, /Names, (strings), <hex strings>, true, false, null,
//   [ arrays ], << /Key value >> dictionaries, N G R references,
//   << dict >> stream <hex bytes>   a stream whose data is the hex bytes,
//   << dict >> rawstream (bytes)    a stream whose data is the string bytes.
// References resolve through an ObjectTextXref holding numbered objects.

#include <map>
#include <string>

#include "engine/core/object/PdfObject.h"
#include "engine/core/object/XrefTable.h"

class ObjectTextXref : public XrefTable {
public:
  ~ObjectTextXref() override;
  // Object num (generation 0) becomes the value of text.
  bool define(int num, const std::string& text);
  PdfObject* fetch(int num, int gen, PdfObject* out) override;
  bool getStreamEnd(int64_t, int64_t*) override { return false; }
  // How often object num was fetched: each read of a stream's data starts
  // with a fetch.
  int fetchCount(int num) const {
    auto it = fetches.find(num);
    return it == fetches.end() ? 0 : it->second;
  }

private:
  std::map<int, PdfObject> objects;
  std::map<int, int> fetches;
};

// Parses text into out (released by the caller); false (out left null)
// when the text is not a value. xref may be null.
bool parseObjectText(const std::string& text, PdfObject* out, XrefTable* xref = nullptr);

// Same, from raw bytes (fuzz input).
bool parseObjectBytes(const uint8_t* data, size_t size, PdfObject* out, XrefTable* xref = nullptr);

// A stream with an empty dictionary whose data is the given bytes.
bool parseContentStream(const std::string& bytes, PdfObject* out);
