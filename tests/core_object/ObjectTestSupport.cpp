/*
 * Implements the helpers the object tests share: parsers and memory streams over text, a value
 * turned into a short tag or its dump, a whole stream read back, and a fake cross-reference table.
 * FakeXref parses the stored text of an object on every fetch through parserFor, so fetched
 * objects pass through the same parser as the tests. It also counts fetches and records the
 * deepest parser depth seen.
 */
#include "tests/core_object/ObjectTestSupport.h"

#include <cstdio>
#include <list>

#include "engine/core/object/PdfParser.h"
#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"

Stream* memStream(const std::string& text) {
  // Each text is kept in a static list so its buffer stays valid until the program ends; list
  // elements do not move when more are added.
  static std::list<std::string> keep;
  keep.push_back(text);
  const std::string& s = keep.back();
  return new MemStream(reinterpret_cast<const uint8_t*>(s.data()), 0, static_cast<int64_t>(s.size()), nullptr);
}

PdfParser* parserFor(const std::string& text, XrefTable* xref, bool allowStreams) {
  return new PdfParser(xref, new PdfTokenizer(xref, memStream(text)), allowStreams);
}

std::string dumpText(const PdfObject& obj) {
  // dumpTo writes to a FILE, so the text goes to a temporary file and is read back; a failed ftell
  // gives an empty string.
  FILE* f = std::tmpfile();
  if (!f) return "<no tmpfile>";
  obj.dumpTo(f);
  long n = std::ftell(f);
  std::rewind(f);
  std::string s(static_cast<size_t>(n < 0 ? 0 : n), '\0');
  size_t got = std::fread(&s[0], 1, s.size(), f);
  // Keeps only the bytes fread actually returned.
  s.resize(got);
  std::fclose(f);
  return s;
}

std::string describe(const PdfObject& obj) {
  switch (obj.tag()) {
    case pdfBool: return obj.boolValue() ? "bool:true" : "bool:false";
    case pdfInt: return "int:" + std::to_string(obj.intValue());
    case pdfReal: {
      char b[64];
      std::snprintf(b, sizeof b, "real:%g", obj.realValue());
      return b;
    }
    case pdfString: return "str:" + std::string(obj.stringValue()->cString(), obj.stringValue()->length());
    case pdfName: return std::string("name:") + obj.nameValue();
    case pdfNull: return "null";
    case pdfRef: return "ref:" + std::to_string(obj.refNumber()) + " " + std::to_string(obj.refGeneration());
    case pdfCommand: return std::string("cmd:") + obj.commandValue();
    case pdfError: return "error";
    case pdfEOF: return "eof";
    case pdfNone: return "none";
    // Arrays, dictionaries, streams and any other tag are described by their dump.
    default: return dumpText(obj);
  }
}

std::string readAll(const PdfObject& streamObj) {
  Stream* s = streamObj.streamValue();
  if (!s) return "<not a stream>";
  // Rewinding first makes the read start at the beginning even if the stream was read before;
  // bytes are taken until readByte returns -1.
  s->rewind();
  std::string out;
  int c;
  while ((c = s->readByte()) != -1) out += static_cast<char>(c);
  s->finish();
  return out;
}

PdfObject* FakeXref::fetch(int num, int gen, PdfObject* out) {
  ++fetches;
  // Depth at fetch time lets tests see how deep nested fetches go.
  int d = PdfParser::currentDepth();
  if (d > deepestFetch) deepestFetch = d;
  auto it = objects.find({num, gen});
  // An unknown number and generation give null.
  if (it == objects.end()) return out->makeNull();
  PdfParser* p = parserFor(it->second, this);
  p->readObject(out);
  delete p;
  return out;
}

bool FakeXref::getStreamEnd(int64_t start, int64_t* end) {
  // Returns the first entry in stored order that is at or after start, which is the nearest only
  // when the list is ascending.
  for (int64_t e : streamEnds) {
    if (e >= start) {
      *end = e;
      return true;
    }
  }
  return false;
}
