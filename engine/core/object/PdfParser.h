// Reads whole PDF objects from a tokenizer with a two-token lookahead:
// arrays, dictionaries, indirect references, stream objects (with their
// decryption and filters) and strings (decrypted for encrypted documents).
#pragma once

#include <cstdint>

#include "engine/core/security/DecryptStream.h"
#include "engine/core/object/PdfObject.h"

class PdfTokenizer;
class XrefTable;

class PdfParser {
 public:
  // Nested readObject calls of all parsers on one thread stop at this depth.
  static constexpr int kMaxDepth = 32;

  // Takes over the tokenizer and reads the first two tokens. xref may be
  // null; it fetches stream lengths and knows recorded stream ends.
  PdfParser(XrefTable* xref, PdfTokenizer* tokenizer, bool allowStreams);
  PdfParser(const PdfParser&) = delete;
  PdfParser& operator=(const PdfParser&) = delete;
  ~PdfParser();

  // The next object into out (which should be empty); returns out. fileKey
  // is null for objects that are not encrypted; the other four arguments
  // are those of DecryptStream.
  PdfObject* readObject(PdfObject* out, const uint8_t* fileKey, CryptAlgorithm algorithm, int keyLength,
                        int objNum, int objGen);
  PdfObject* readObject(PdfObject* out) { return readObject(out, nullptr, cryptRC4, 0, 0, 0); }

  // The tokenizer's stream being read, for inline image data after "ID".
  Stream* currentStream() const;
  PdfTokenizer* tokenizer() const { return tokenizer_; }

  // The current depth of this thread's nested readObject calls.
  static int currentDepth();

 private:
  // Shifts the lookahead by one token (see the inline-image states).
  void advance();
  // At the depth limit: passes over the tokens of the container just
  // opened, nested ones included, through its closing token.
  void skipNested();
  // Turns the dictionary in obj into a stream object; false on failure.
  bool makeStreamObject(PdfObject* obj, const uint8_t* fileKey, CryptAlgorithm algorithm, int keyLength,
                        int objNum, int objGen);

  XrefTable* xref_;
  PdfTokenizer* tokenizer_;
  bool allowStreams_;
  // readObject calls of this parser in progress: only the outermost object
  // may become a stream.
  int ownDepth_;
  PdfObject buf1_;
  PdfObject buf2_;
  // 0 normal; 1 and 2 while the data after "ID" belongs to an image reader.
  int inlineImage_;
};
