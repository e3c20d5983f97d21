// Parser of CFF font programs (a Type 1C font file, a bare CFF table, or the
// "CFF " table of an OpenType font) held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/fontfile/FoFiBase.h"

class GString;

// An INDEX: count entries whose 1-based offsets are added to base.
struct CffIndex {
  int pos = 0;
  int count = 0;
  int offSize = 0;  // 1 to 4; 0 for an empty INDEX
  int base = 0;     // pos + 2 + (count + 1) * offSize
  int end = 0;      // base + the last offset
};

struct CffIndexEntry {
  int pos = 0;
  int length = 0;
};

// A DICT or charstring token; an operator has isNumber false and its code as
// value (two-byte operators 12 x as 3072 + x).
struct CffOperand {
  bool isNumber = false;
  bool isReal = false;
  double value = 0;
};

// What a CFF font is converted to: the glyphs of each writer below.
enum class CffTarget { type1, cidType0, type0 };

struct CffTopDict {
  int firstOp = -1;
  int versionSID = 0;
  int noticeSID = 0;
  int copyrightSID = 0;
  int fullNameSID = 0;
  int familyNameSID = 0;
  int weightSID = 0;
  int isFixedPitch = 0;
  double italicAngle = 0;
  double underlinePosition = -100;
  double underlineThickness = 50;
  int paintType = 0;
  int charstringType = 2;
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  int uniqueID = 0;
  double fontBBox[4] = {0, 0, 0, 0};
  double strokeWidth = 0;
  int charsetOffset = 0;
  int encodingOffset = 0;
  int charStringsOffset = 0;
  int privateSize = 0;
  int privateOffset = 0;
  int registrySID = 0;
  int orderingSID = 0;
  int supplement = 0;
  int fdArrayOffset = 0;
  int fdSelectOffset = 0;
};

struct CffPrivateDict {
  double fontMatrix[6] = {0, 0, 0, 0, 0, 0};
  bool hasFontMatrix = false;  // only from a font dict of the FDArray
  int blueValues[14] = {};
  int nBlueValues = 0;
  int otherBlues[10] = {};
  int nOtherBlues = 0;
  int familyBlues[14] = {};
  int nFamilyBlues = 0;
  int familyOtherBlues[10] = {};
  int nFamilyOtherBlues = 0;
  double blueScale = 0.039625;
  int blueShift = 7;
  int blueFuzz = 1;
  double stdHW = 0;
  bool hasStdHW = false;
  double stdVW = 0;
  bool hasStdVW = false;
  double stemSnapH[12] = {};
  int nStemSnapH = 0;
  double stemSnapV[12] = {};
  int nStemSnapV = 0;
  bool forceBold = false;
  bool hasForceBold = false;
  double forceBoldThreshold = 0;
  int languageGroup = 0;
  double expansionFactor = 0.06;
  int initialRandomSeed = 0;
  int subrsOffset = 0;  // absolute, from the start of the CFF data; 0 none
  double defaultWidthX = 0;
  bool defaultWidthXIsReal = false;
  double nominalWidthX = 0;
  bool nominalWidthXIsReal = false;
};

class FoFiType1C : public FoFiBase {
 public:
  static constexpr int kMaxOperands = 49;

  // Over the caller's bytes (not owned); null when the data does not parse.
  static FoFiType1C* loadFromBuffer(const char* bytes, int length);
  // Owns the file's bytes; null when the file cannot be read or parsed.
  static FoFiType1C* loadFromFile(const char* path);
  ~FoFiType1C() override;

  // Name INDEX entry 0.
  const char* fontName() const;
  // 256 glyph names (null entries have none): the shared StandardEncodingNames
  // or ExpertEncodingNames, the font's own, or null for CID-keyed and
  // synthetic fonts.
  const char* const* encodingNames() const { return encoding_; }

  // CID-keyed fonts: a new array (free with checkedFree) of glyph indices by
  // CID, *count = highest CID + 1; CIDs without a glyph map to 0 and of two
  // glyphs with the same CID the higher index stays. Other fonts: null, 0.
  uint16_t* buildCidToGidMap(int* count) const;

  // Whether the glyphs' names take no more than the program's bytes and
  // 1 MB together. A renderer that reads every glyph's name as it opens
  // the font (FreeType builds a Unicode map from them) would otherwise
  // read one long string again for each glyph that shares it.
  bool glyphNamesWithinRoom() const;

  // The first Top DICT operator is ROS.
  bool isCIDKeyed() const { return topDict_.firstOp == 0x0c1e; }
  int glyphCount() const { return nGlyphs_; }
  const CffTopDict& topDict() const { return topDict_; }
  // One per font dict (one for a non-CID font).
  int privateDictCount() const { return nFDs_; }
  const CffPrivateDict& privateDict(int i) const { return privateDicts_[i]; }
  // SID (or CID) per glyph, glyphCount() entries; glyphs past the end of a
  // predefined charset read 0.
  const uint16_t* charset() const { return charset_; }
  // Font dict index per glyph, always below privateDictCount(); null for a
  // non-CID font.
  const uint8_t* fdSelect() const { return fdSelect_; }
  const CffIndex& charStringsIndex() const { return charStringsIdx_; }
  const CffIndex& globalSubrsIndex() const { return gsubrIdx_; }
  const CffIndex& stringIndex() const { return stringIdx_; }
  int gsubrBias() const { return gsubrBias_; }

  // The INDEX at pos; false (and *ok cleared) when it is damaged.
  bool readIndex(int pos, CffIndex* idx, bool* ok) const;
  // Entry i of idx; false (and *ok cleared) when it is outside the INDEX.
  bool indexEntry(const CffIndex& idx, int i, CffIndexEntry* entry, bool* ok) const;
  // The string of a SID: a standard string, or String INDEX entry sid - 391
  // copied whole (up to a zero byte) into *buf. A failed lookup gives "" and
  // clears *ok.
  const char* stringForSid(int sid, std::string* buf, bool* ok) const;
  // Reads one token at pos and pushes it while fewer than 49 are stacked;
  // returns the next position. charstring selects the Type 2 number forms.
  int readOperand(int pos, bool charstring, bool* ok);

  // Whether every font matrix the writers below write (the Top DICT's, each
  // font dict's, and what they make together) is one an interpreter takes
  // (psFontMatrixUsable). The writers write nothing for a font whose
  // matrices are not: such a font is to be substituted.
  bool fontMatricesWritable() const;
  // Budgets of the conversion to Type 1 charstrings, so that what a font
  // makes grows only with its own size. A glyph's converted charstring is
  // at most kMaxCharStringBytes long (the language's string limit, the
  // four leading bytes included) and reads at most kMaxGlyphOps tokens,
  // subroutines included; a glyph beyond either draws nothing (it keeps
  // its width). The whole font reads at most kFontOpsPerByte tokens a byte
  // of the font plus kFontOpsBase, and its glyphs as written (charstrings
  // and names) take at most kFontBytesPerByte bytes a byte of the font
  // plus kFontBytesBase: a font beyond that is not converted.
  static constexpr int kMaxCharStringBytes = 65535;
  static constexpr int64_t kMaxGlyphOps = 100000;
  static constexpr int64_t kFontOpsPerByte = 16;
  static constexpr int64_t kFontOpsBase = 4 << 20;
  static constexpr int64_t kFontBytesPerByte = 8;
  static constexpr int64_t kFontBytesBase = 2 << 20;

  // Converts the glyphs that the writer of target writes and keeps them
  // for it; false when the font passes its budget (the writer then writes
  // nothing).
  bool convertGlyphs(CffTarget target);

  // The writers return false, having written nothing, when the font passes
  // its budget (see convertGlyphs).
  // A Type 1 font of a non-CID font. psName null: the font's own name;
  // newEncoding (256 names) replaces the font's encoding; hexOutput writes
  // the eexec part as hexadecimal text.
  bool writeType1(const char* psName, const char* const* newEncoding, bool hexOutput, FoFiWriteCallback cb,
                  void* data);
  // A CIDFontType 0 font with hexadecimal StartData. Both CID writers take
  // a font that is not CID-keyed by glyph index (CID n is glyph n).
  // extraEntries: PostScript lines of the caller's own added to the
  // CIDFont (null: none); a format whose {0:.8g} is the scale from text
  // space units to the glyph space of the first font dictionary.
  bool writeCIDType0(const char* psName, FoFiWriteCallback cb, void* data, const char* extraEntries = nullptr);
  // A Type 0 font whose descendants are Type 1 fonts of 256 glyphs each.
  // extraEntries as for writeCIDType0, added to each descendant, {0:d}
  // its first CID and {1:.8g} the scale to its glyph space.
  bool writeType0(const char* psName, FoFiWriteCallback cb, void* data, const char* extraEntries = nullptr);

  // Converts a Type 2 charstring to Type 1 (subroutines expanded, at most 10
  // calls deep) and appends it to buf; at the top level it is prefixed and
  // encrypted as a Type 1 charstring, and a glyph beyond its budget is
  // written as one that draws nothing.
  void convertCharString(int pos, int length, GString* buf, const CffIndex& subrIdx, const CffPrivateDict& pDict,
                         bool top, int depth = 0);
  // Type 1 charstring number: reals as "y 256 div" (nothing outside
  // -32768..32768), integers in the shortest form.
  static void encodeNumber(double x, bool isReal, GString* buf);

  int operandCount() const { return nOps_; }
  const CffOperand& operand(int i) const { return ops_[i]; }
  void clearOperands() { nOps_ = 0; }

 private:
  FoFiType1C(const char* bytes, int length, bool ownsBytes);
  bool readFont();
  void readTopDict();
  void readFontDict(int offset, int length, CffPrivateDict* pDict);
  void readPrivateDict(int offset, int length, CffPrivateDict* pDict);
  void readFdSelect();
  bool readCharset();
  void buildEncoding();
  int operandInt(int i) const;

  struct EexecState {
    FoFiWriteCallback cb;
    void* data;
    bool hex;
    uint16_t r;
    int line;
  };
  void writeGlyphWidth(bool haveWidth, GString* buf, const CffPrivateDict& pDict);
  void removeOperand(int i);
  static void eexecWriteText(EexecState* st, const char* s);
  static void eexecWriteBytes(EexecState* st, const uint8_t* p, int n);
  void writeEexecGlyph(EexecState* st, const std::string& glyphName, const std::string& charString);
  void privateDictText(const CffPrivateDict& pDict, GString* out) const;
  void eexecHead(EexecState* st, const CffPrivateDict& pDict) const;
  static void eexecTail(EexecState* st);
  void localSubrs(const CffPrivateDict& pDict, CffIndex* idx);
  int cidCount() const;
  // Glyph index by CID (-1: none), nCIDs entries.
  std::vector<int> glyphsByCid(int nCIDs) const;
  // The font dict of the Type 0 descendant whose first CID is s.
  int blockFontDict(const std::vector<int>& cidMap, int s) const;
  // The converted glyphs for convertedFor_, in the order written: key is
  // the glyph (Type 1), the CID (CIDFontType 0) or the descendant's first
  // CID (Type 0); charString is encrypted.
  struct ConvertedGlyph {
    int key;
    std::string name;
    std::string charString;
    int gid;
    // Its seac's base and accent codes, when it ends in one.
    bool seac;
    int base, accent;
  };
  bool convertedReady(CffTarget target);
  void dropConverted();

  GString* name_ = nullptr;
  const char** encoding_ = nullptr;
  bool ownsEncoding_ = false;
  CffIndex nameIdx_, topDictIdx_, stringIdx_, gsubrIdx_, charStringsIdx_;
  CffTopDict topDict_;
  CffPrivateDict* privateDicts_ = nullptr;
  int nFDs_ = 0;
  int nGlyphs_ = 0;
  uint8_t* fdSelect_ = nullptr;
  uint16_t* charset_ = nullptr;
  int gsubrBias_ = 0;
  bool parsedOk_ = false;

  CffOperand ops_[kMaxOperands];
  int nOps_ = 0;
  // Charstring conversion state.
  int nHints_ = 0;
  bool firstOp_ = false;
  bool openPath_ = false;
  // Budget state: the glyph's start in the buffer and where its width ends
  // (-1: not written yet), tokens read by the glyph and by the font.
  int glyphStart_ = 0;
  int widthEnd_ = -1;
  int64_t glyphOps_ = 0;
  int64_t fontOps_ = 0;
  bool glyphOver_ = false;
  bool fontOver_ = false;
  // The glyph's seac, as read; dropSeac_ draws a glyph that ends in one as
  // nothing.
  bool seac_ = false;
  int seacCodes_[2] = {0, 0};
  bool dropSeac_ = false;

  std::vector<ConvertedGlyph> converted_;
  int convertedFor_ = -1;  // a CffTarget, -1: none
};
