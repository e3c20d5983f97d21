// Helpers for the object, tokenizer and parser tests.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/PdfObject.h"
#include "engine/core/object/XrefTable.h"

class Stream;
class PdfParser;

// A memory stream over a copy of text that lives until the program ends.
Stream* memStream(const std::string& text);
// A parser over text (streams allowed unless said otherwise).
PdfParser* parserFor(const std::string& text, XrefTable* xref = nullptr, bool allowStreams = true);
// One line describing a value: "int:5", "real:-0.5", "str:ab", "name:A",
// "cmd:R", "bool:true", "null", "ref:1 0", "error", "eof", "none",
// arrays and dictionaries as their dump.
std::string describe(const PdfObject& obj);
// The text dumpTo writes.
std::string dumpText(const PdfObject& obj);
// Every byte of a stream object's data, from a rewind.
std::string readAll(const PdfObject& streamObj);

// Objects given as text, parsed on every fetch; optional recorded stream ends.
class FakeXref : public XrefTable {
 public:
  std::map<std::pair<int, int>, std::string> objects;
  std::vector<int64_t> streamEnds;
  int fetches = 0;
  int deepestFetch = 0;

  PdfObject* fetch(int num, int gen, PdfObject* out) override;
  bool getStreamEnd(int64_t start, int64_t* end) override;
};
