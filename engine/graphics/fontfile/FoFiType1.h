// Reads the clear-text header of a Type 1 font program (PFA or PFB bytes):
// its font name and its built-in encoding. Reads only; nothing is parsed
// until the first query.
#pragma once

#include "engine/graphics/fontfile/FoFiBase.h"

class FoFiType1 : public FoFiBase {
 public:
  // Over the caller's bytes, which must outlive the object. Always succeeds.
  static FoFiType1* loadFromBuffer(const char* bytes, int length);
  // Owns the file's bytes; null when the file cannot be read.
  static FoFiType1* loadFromFile(const char* path);
  ~FoFiType1() override;

  // The /FontName, or null when the header has none.
  const char* fontName();
  // 256 names (null entries have none): StandardEncodingNames for
  // "/Encoding StandardEncoding def", the font's own array for
  // "/Encoding 256 array", else null.
  const char* const* encodingNames();

 private:
  FoFiType1(const char* bytes, int length, bool ownsBytes);
  void scanHeader();
  int nextLine(int p) const;
  int scanEncodingArray(int line);
  int copyLine(int start, int limit, char* buf) const;

  char* name_ = nullptr;
  const char** encoding_ = nullptr;
  bool ownsEncoding_ = false;
  bool scanned_ = false;
};
