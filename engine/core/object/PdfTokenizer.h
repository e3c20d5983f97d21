// Turns the bytes of one stream, or of an array of streams read one after
// the other, into PDF tokens held in PdfObject values.
#pragma once

#include "engine/core/object/PdfObject.h"

class Stream;
class XrefTable;

// True for NUL, TAB, LF, FF, CR and space; false for anything above 255
// and for -1.
bool pdfCharIsWhitespace(int ch);
// True for % ( ) / < > [ ] { }.
bool pdfCharIsDelimiter(int ch);

class PdfTokenizer {
 public:
  // Over one stream: takes over the caller's reference and rewinds it.
  PdfTokenizer(XrefTable* xref, Stream* stream);
  // Over a stream object (one more reference; the caller keeps its own) or
  // an array object of streams (borrowed: the caller keeps the array alive).
  // Any other object gives a tokenizer with no data.
  PdfTokenizer(XrefTable* xref, const PdfObject* obj);
  PdfTokenizer(const PdfTokenizer&) = delete;
  PdfTokenizer& operator=(const PdfTokenizer&) = delete;
  ~PdfTokenizer();

  // Next byte, crossing into the next stream at the end of one; -1 when
  // every stream is exhausted.
  int readChar();
  // Next byte of the current stream; -1 at its end even when another one
  // follows.
  int peekChar();
  // Takes bytes up to and including the next LF or CR (with an LF right
  // behind it), or to the end.
  void skipLine();
  // The next token into out (which should be empty). Returns out.
  PdfObject* nextToken(PdfObject* out);

  // The stream being read, positioned right after the last token; null
  // when all are done.
  Stream* currentStream();

 private:
  // Makes item index_ (or the first stream after it) current, rewound.
  void openCurrent();
  PdfObject* readToken(PdfObject* out);
  // Tokens take their bytes from the current stream's decoded run where it
  // offers one; syncRun consumes what was taken of it before anything else
  // reads the stream (readChar, peekChar, currentStream).
  int take() { return runUsed_ < runLen_ ? run_[runUsed_++] : takeSlow(); }
  int look() { return runUsed_ < runLen_ ? run_[runUsed_] : lookSlow(); }
  int takeSlow();
  int lookSlow();
  bool refillRun();
  void syncRun();
  void readNumber(int first, PdfObject* out);
  void readLiteralString(PdfObject* out);
  void readName(PdfObject* out);
  void readHexString(PdfObject* out);
  void readKeyword(int first, PdfObject* out);

  PdfArray* streams_;
  PdfObject current_;
  int index_;
  char tokenBuf_[128];
  const uint8_t* run_ = nullptr;
  int runLen_ = 0;
  int runUsed_ = 0;
  bool ownsArray_;
};
