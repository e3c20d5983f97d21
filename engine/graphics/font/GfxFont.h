#pragma once
// Fonts of a page's resources: how the character codes of a shown string
// become glyphs, advances and Unicode text. Gfx8BitFont covers the simple
// fonts (one byte per code), GfxCIDFont the composite Type 0 fonts.

#include <cstdint>

#include "engine/core/object/PdfObject.h"

class GString;
class XrefTable;
class ToUnicodeTable;
class CodeToCidMap;
class FoFiTrueType;

// The type field: which kind of font program the font carries or implies.
enum FontProgramKind {
  fontProgramUnknown = 0,
  fontProgramType1 = 1,
  fontProgramType1C = 2,
  fontProgramType1COT = 3,
  fontProgramType3 = 4,
  fontProgramTrueType = 5,
  fontProgramTrueTypeOT = 6,
  fontProgramCIDType0 = 7,
  fontProgramCIDType0C = 8,
  fontProgramCIDType0COT = 9,
  fontProgramCIDType2 = 10,
  fontProgramCIDType2OT = 11,
};

// Where a font's encoding came from; reported by the font listing.
enum FontEncodingKind {
  fontEncodingNone = -1,  // none of the cases below
  fontEncodingFromDict = 0,
  fontEncodingIdentityH = 1,
  fontEncodingIdentityV = 2,
  fontEncodingBuiltin = 3,
  fontEncodingBuiltinWithDifferences = 4,
};

constexpr int fontFlagFixedPitch = 0x1;
constexpr int fontFlagSerif = 0x2;
constexpr int fontFlagSymbolic = 0x4;
constexpr int fontFlagItalic = 0x40;
constexpr int fontFlagBold = 0x40000;

// What the TrueType code-to-glyph mapping reads of a font program: its
// "cmap" subtables and its "post" glyph names.
class TrueTypeCmapReader {
public:
  virtual ~TrueTypeCmapReader() = default;
  virtual int cmapCount() const = 0;
  virtual int cmapPlatform(int i) const = 0;
  virtual int cmapEncoding(int i) const = 0;
  // The glyph of code in subtable i, 0 when none.
  virtual int mapCodeToGlyph(int i, uint32_t code) const = 0;
  // The glyph of a "post" name, 0 when none.
  virtual int glyphForName(const char* name) const = 0;
};

class GfxFont {
public:
  // A new font, or null. The caller deletes a font that is not ok.
  static GfxFont* createFromDict(XrefTable* xref, const char* tag, int idNum, int idGen, PdfDict* fontDict);

  virtual ~GfxFont();
  GfxFont(const GfxFont&) = delete;
  GfxFont& operator=(const GfxFont&) = delete;

  virtual bool isCIDFont() const { return false; }
  // 0 horizontal, 1 vertical.
  virtual int writingMode() const { return 0; }
  // Decodes the character at the front of s (len bytes left): its code, up
  // to uSize Unicode values (count in *uLen), the advance (dx, dy) in text
  // space per unit of font size and the glyph origin offset used in vertical
  // writing. Returns the bytes taken, or 0 when the bytes left hold no whole
  // character (the string ends there).
  virtual int nextChar(const uint8_t* s, int len, int* code, uint32_t* u, int uSize, int* uLen, double* dx,
                       double* dy, double* originX, double* originY) const = 0;
  // A CID font's Unicode table with one reference for the caller; null for
  // simple fonts and CID fonts without one.
  virtual ToUnicodeTable* toUnicodeTableRef() const { return nullptr; }

  const GString* tag() const { return tag_; }
  int idNum() const { return idNum_; }
  int idGen() const { return idGen_; }
  bool sameId(int num, int gen) const { return idNum_ == num && idGen_ == gen; }
  const GString* name() const { return name_; }
  const GString* baseFontName() const { return baseName_; }
  int type() const { return type_; }
  int encodingKind() const { return encodingKind_; }
  int flags() const { return flags_; }
  bool isFixedPitch() const { return flags_ & fontFlagFixedPitch; }
  bool isSerif() const { return flags_ & fontFlagSerif; }
  bool isSymbolic() const { return flags_ & fontFlagSymbolic; }
  bool isItalic() const { return flags_ & fontFlagItalic; }
  bool isBold() const { return flags_ & fontFlagBold; }
  const GString* embeddedFontName() const { return embeddedName_; }
  // Object number -1: no embedded font program.
  PdfRef embeddedFontRef() const { return embeddedRef_; }
  bool hasEmbeddedFont() const { return embeddedRef_.num >= 0; }
  const GString* externalFontFile() const { return externalFile_; }
  const double* fontMatrix() const { return fontMatrix_; }
  const double* fontBBox() const { return fontBBox_; }
  double missingWidth() const { return missingWidth_; }
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }
  bool isOk() const { return ok_; }

  // The whole decoded font-file stream (the caller frees it with delete[]),
  // or null; a font-file entry that is not a stream makes the font count as
  // not embedded from then on.
  uint8_t* readEmbeddedFontFile(XrefTable* xref, int* len);
  // The same, decoding at most maxBytes and what the stored length makes
  // plausible (plausibleProgramBytes): a stream that decodes to more gives
  // null with *tooLarge set (nothing past the bound is decoded).
  uint8_t* readEmbeddedFontFile(XrefTable* xref, int* len, int64_t maxBytes, bool* tooLarge);
  // The first maxBytes at most of the decoded font-file stream (delete[]),
  // *whole set when that is all of it; null without a stream (nothing past
  // the bound is decoded).
  uint8_t* readEmbeddedFontPrefix(XrefTable* xref, int* len, int64_t maxBytes, bool* whole);
  // The bytes the font-file stream takes in the document (its data as
  // stored, before its filters), -1 when not known.
  int64_t embeddedFontStoredLength(XrefTable* xref);
  // The most a font program stored in `stored` bytes is taken to decode to:
  // 64 times that and at least 4 MiB (font data compresses a few times at
  // most; a stream that decodes to more is a decoding bomb, no program).
  // Unbounded when the stored length is not known (-1).
  static int64_t plausibleProgramBytes(int64_t stored);
  // Bytes of the embedded program the font decoded to read its built-in
  // encoding (tests and figures).
  int64_t programBytesRead() const { return programBytesRead_; }
  // The whole external font file (delete[]), or null; the second form
  // gives null with *tooLarge set for a file of more than maxBytes.
  uint8_t* readExternalFontFile(int* len);
  uint8_t* readExternalFontFile(int* len, int64_t maxBytes, bool* tooLarge);

protected:
  GfxFont(const char* tag, int idNum, int idGen, GString* name, int type);

  void readFontDescriptor(XrefTable* xref, PdfDict* fontDict);
  // The embedded program's stream, fetched into *obj; null without one (a
  // font-file entry that is no stream makes the font not embedded).
  Stream* fetchEmbeddedStream(XrefTable* xref, PdfObject* obj);
  void findExternalFontFile();
  // Merges the "ToUnicode" CMap into table, or parses a new table when
  // table is null; null without a "ToUnicode" stream.
  static ToUnicodeTable* readToUnicode(PdfDict* fontDict, int bits, ToUnicodeTable* table);

  GString* tag_;
  int idNum_, idGen_;
  GString* name_;
  GString* baseName_;
  int type_;
  int encodingKind_ = fontEncodingNone;
  int flags_ = fontFlagSerif;
  GString* embeddedName_ = nullptr;
  PdfRef embeddedRef_{-1, -1};
  int64_t programBytesRead_ = 0;
  GString* externalFile_ = nullptr;
  double fontMatrix_[6] = {1, 0, 0, 1, 0, 0};
  double fontBBox_[4] = {0, 0, 0, 0};
  double missingWidth_ = 0;
  double ascent_ = 0.95, descent_ = -0.35;
  bool ok_ = false;
};

class Gfx8BitFont : public GfxFont {
public:
  Gfx8BitFont(XrefTable* xref, const char* tag, int idNum, int idGen, GString* name, int type, PdfDict* fontDict);
  ~Gfx8BitFont() override;

  int nextChar(const uint8_t* s, int len, int* code, uint32_t* u, int uSize, int* uLen, double* dx, double* dy,
               double* originX, double* originY) const override;

  // 256 names, null for none.
  const char* const* encodingNames() const { return enc_; }
  bool hasEncoding() const { return hasEncoding_; }
  bool usesMacRomanEncoding() const { return usesMacRoman_; }
  const double* widths() const { return widths_; }
  double width(int code) const { return widths_[code & 0xff]; }
  ToUnicodeTable* toUnicodeTable() const { return toUnicode_; }

  // Glyph indexes of the 256 codes in a TrueType program (delete[]).
  uint16_t* buildCodeToGlyphMap(const FoFiTrueType* ff) const;
  uint16_t* buildCodeToGlyphMap(const TrueTypeCmapReader& ff) const;

  // Type 3: the glyph procedures and their resources (null when absent).
  PdfDict* charProcs() const { return charProcs_.dictValue(); }
  PdfDict* type3Resources() const { return resources_.dictValue(); }
  // The glyph procedure of code, fetched into out (a null object when the
  // code has no name or there are no glyph procedures).
  PdfObject* charProc(int code, PdfObject* out) const;

private:
  const char* enc_[256];
  bool encOwned_[256];
  ToUnicodeTable* toUnicode_ = nullptr;
  bool hasEncoding_ = false;
  bool usesMacRoman_ = false;
  double widths_[256];
  PdfObject charProcs_;
  PdfObject resources_;
};

class GfxCIDFont : public GfxFont {
public:
  GfxCIDFont(XrefTable* xref, const char* tag, int idNum, int idGen, GString* name, PdfDict* fontDict);
  ~GfxCIDFont() override;

  bool isCIDFont() const override { return true; }
  int writingMode() const override;
  int nextChar(const uint8_t* s, int len, int* code, uint32_t* u, int uSize, int* uLen, double* dx, double* dy,
               double* originX, double* originY) const override;
  ToUnicodeTable* toUnicodeTableRef() const override;

  const GString* collectionName() const;
  CodeToCidMap* cmap() const { return cmap_; }
  // Glyph index by CID, null for the identity.
  const uint16_t* cidToGid() const { return cidToGid_; }
  int cidToGidLength() const { return cidToGidLen_; }
  double defaultWidth() const { return defaultWidth_; }
  // DW2's advance and origin height (text space units).
  double defaultVerticalAdvance() const { return defaultVAdvance_; }
  double defaultVerticalOriginY() const { return defaultVOriginY_; }

  struct WidthRange {
    int32_t first, last;
    double width;
  };
  struct VerticalRange {
    int32_t first, last;
    double advance, originX, originY;
  };
  const WidthRange* widthRanges() const { return widths_; }
  int widthRangeCount() const { return widthCount_; }
  const VerticalRange* verticalRanges() const { return vWidths_; }
  int verticalRangeCount() const { return vWidthCount_; }

private:
  void readWidths(PdfDict* desc);
  void readVerticalWidths(PdfDict* desc);
  static CodeToCidMap* parseEmbeddedCMap(PdfObject* streamObj, const GString* collection, int depth);

  CodeToCidMap* cmap_ = nullptr;
  ToUnicodeTable* toUnicode_ = nullptr;
  double defaultWidth_ = 1.0;
  double defaultVAdvance_ = -1.0;
  double defaultVOriginY_ = 0.88;
  WidthRange* widths_ = nullptr;
  int widthCount_ = 0;
  VerticalRange* vWidths_ = nullptr;
  int vWidthCount_ = 0;
  uint16_t* cidToGid_ = nullptr;
  int cidToGidLen_ = 0;
};

class FontCache;

// The fonts of one resource "Font" dictionary, in key order; a slot is null
// where no usable font came out. Fonts of referenced font dictionaries are
// taken from (and left in) the document's cache when one is given.
class FontDictionary {
public:
  FontDictionary(XrefTable* xref, const PdfRef* fontDictRef, PdfDict* fontDict, FontCache* cache = nullptr);
  ~FontDictionary();
  FontDictionary(const FontDictionary&) = delete;
  FontDictionary& operator=(const FontDictionary&) = delete;

  // The first font whose tag is tag, or null.
  GfxFont* find(const char* tag) const;
  int count() const { return count_; }
  GfxFont* font(int i) const { return (i >= 0 && i < count_) ? fonts_[i] : nullptr; }

private:
  GfxFont** fonts_ = nullptr;
  bool* owned_ = nullptr;
  int count_ = 0;
};
