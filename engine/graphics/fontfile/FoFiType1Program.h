// A whole Type 1 font program (PFA or PFB bytes, or an embedded stream with
// its lengths) read into its parts: font matrix and box, paint type, the
// private dictionary's hint values, the subroutines and each glyph's
// charstring. It is written again as a Type 1 program of our own text:
// nothing of the program's PostScript is copied (a program is code the
// printer runs; it could read or close the job that carries it). Each
// glyph's charstring is rebuilt with its subroutines, flex and other
// subroutines expanded in place, so the written program needs no procedure
// of the font's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/fontfile/FoFiBase.h"
#include "engine/graphics/fontfile/FoFiPSFontValues.h"

// The eexec cipher of Type 1 programs (start key 55665; 4330 for
// charstrings).
std::string type1Decrypt(const std::string& encrypted, uint16_t key = 55665);
std::string type1Encrypt(const std::string& plain, uint16_t key = 55665);

class FoFiType1Program {
 public:
  // The program in bytes (PFB segments, or clear text, "eexec" and the
  // encrypted part in binary or hexadecimal); length1 and length2 are an
  // embedded stream's Length1 and Length2, 0 when not known; storedLength
  // the bytes the program takes in the document (an embedded stream's as
  // stored, before its filters; a file's size), length when negative: the
  // rebuilt glyphs may take a few times that, and the rebuild a few
  // operators for each of its bytes. Null when it holds no whole Type 1
  // program: no "eexec", no CharStrings dictionary that ends, a count of
  // data past the end of the bytes, a font matrix no interpreter takes
  // (psFontMatrixUsable), or glyphs that take more than those bounds or
  // the limits below to rebuild.
  static std::unique_ptr<FoFiType1Program> parse(const char* bytes, int length, int length1, int length2,
                                                 int64_t storedLength);

  // The program as a Type 1 font named psName (escaped as the converters
  // escape names), its encrypted part as hexadecimal text, ending with the
  // zeros and "cleartomark". Glyph names are escaped as psNameString does;
  // its encoding is StandardEncoding; its box, stroke width and hint
  // values are those an interpreter takes (FoFiPSFontValues.h).
  void writeType1(const char* psName, FoFiWriteCallback cb, void* data) const;

  // The glyphs as rebuilt (name, charstring without encryption), in the
  // program's order; glyphs that could not be rebuilt draw nothing.
  const std::vector<std::pair<std::string, std::string>>& glyphs() const { return glyphs_; }
  const double* fontMatrix() const { return fontMatrix_; }
  const double* fontBBox() const { return fontBBox_; }

  // A glyph's rebuilt charstring at most this long (the language's string
  // limit); a glyph beyond it draws nothing.
  static constexpr size_t maxCharStringBytes = 65535;
  // At most this many glyphs are taken (a dictionary's limit, .notdef
  // added).
  static constexpr int maxGlyphs = 65534;

  // The charstring bytes the rebuilds of this process have decrypted (or
  // taken as they are, with lenIV -1): each subroutine and glyph once a
  // program, however often it is called. For tests and benchmarks.
  static uint64_t charStringBytesDecrypted();

 private:
  FoFiType1Program() = default;

  double fontMatrix_[6] = {0.001, 0, 0, 0.001, 0, 0};
  double fontBBox_[4] = {0, 0, 0, 0};
  int paintType_ = 0;
  double strokeWidth_ = 0;
  // The private dictionary's hint values, as the program gives them.
  PSPrivateValues private_;
  std::vector<std::pair<std::string, std::string>> glyphs_;
};
