// Parser of TrueType and OpenType font files (and the first font of a
// TrueType collection) held in memory.
#pragma once

#include <cstdint>

#include "engine/graphics/fontfile/FoFiBase.h"

class StringHash;
class FoFiType1C;
enum class CffTarget;

// A table tag's four characters as one big-endian number.
constexpr uint32_t trueTypeTag(const char* t) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) | static_cast<uint8_t>(t[3]);
}

struct TrueTypeTable {
  uint32_t tag = 0;  // the four tag characters big-endian
  uint32_t checksum = 0;
  int offset = 0;  // from the start of the file
  int length = 0;
};

struct TrueTypeCmap {
  int platform = 0;
  int encoding = 0;
  int offset = 0;  // of the subtable, from the start of the file
  int length = 0;  // the 16-bit word after the format
  int format = 0;
};

class FoFiTrueType : public FoFiBase {
 public:
  // Over the caller's bytes (not owned); null when the directory is damaged.
  static FoFiTrueType* loadFromBuffer(const char* bytes, int length);
  // Owns the file's bytes; null when the file cannot be read or parsed.
  static FoFiTrueType* loadFromFile(const char* path);
  ~FoFiTrueType() override;

  int cmapCount() const { return nCmaps_; }
  // i must be below cmapCount().
  int cmapPlatform(int i) const { return cmaps_[i].platform; }
  int cmapEncoding(int i) const { return cmaps_[i].encoding; }
  // Glyph index of a code through subtable i; 0 when the code has no glyph,
  // i is out of range or the subtable is damaged.
  int mapCodeToGlyph(int i, uint32_t code) const;
  // Glyph index of a 'post' glyph name; 0 when absent or without names.
  int mapNameToGlyph(const char* name) const;
  // The post-table names (owned keys, glyph index values), or null.
  const StringHash* glyphNameMap() const { return nameToGID_; }
  // The sfnt version is "OTTO": CFF outlines.
  bool isOpenTypeCFF() const { return openTypeCFF_; }

  // For OpenType-CFF fonts, the CID-to-glyph map of the "CFF " table (see
  // FoFiType1C::buildCidToGidMap); null with *count 0 otherwise.
  uint16_t* cffCidToGidMap(int* count) const;
  // FoFiType1C::fontMatricesWritable of the "CFF " table; false for other
  // fonts and CFF data that does not parse.
  bool cffFontMatricesWritable() const;
  // FoFiType1C::convertGlyphs over the "CFF " table of an OpenType-CFF
  // font: false for other fonts, CFF data that does not parse or a font
  // beyond its budget. The converted glyphs are kept for the writer.
  bool cffConverts(CffTarget target) const;
  // The FoFiType1C writers over the "CFF " table of an OpenType-CFF font;
  // false, and nothing written, when cffConverts is false.
  bool writeCffAsType1(const char* psName, const char* const* encoding, bool asciiOutput, FoFiWriteCallback cb,
                       void* data) const;
  bool writeCffAsCIDType0(const char* psName, FoFiWriteCallback cb, void* data,
                          const char* extraEntries = nullptr) const;
  bool writeCffAsType0(const char* psName, FoFiWriteCallback cb, void* data, const char* extraEntries = nullptr) const;

  // Type 42 font: encoding null or 256 glyph names, codeToGID 256 glyph
  // indices. Writers write nothing for OpenType-CFF fonts.
  void writeType42(const char* psName, const char* const* encoding, const uint16_t* codeToGID, FoFiWriteCallback cb,
                   void* data) const;
  // CIDFontType 2 font; cidToGID null means the identity over all glyphs.
  // extraEntries: PostScript lines of the caller's own added to the font
  // dictionary (null for none).
  void writeCIDType2(const char* psName, const uint16_t* cidToGID, int cidCount, bool needVerticalMetrics,
                     FoFiWriteCallback cb, void* data, const char* extraEntries = nullptr) const;
  // Type 0 font of Type 42 descendants of 256 glyphs each. extraEntries as
  // above, added to each descendant as a format whose {0:d} is the
  // descendant's first CID (no other braces). The descendants share one
  // sfnts array: by its name psName + "_sfnts", defined in the current
  // dictionary, or on the operand stack, where it stays while they are
  // defined (no name is defined).
  enum class SfntsSharing { byName, onStack };
  void writeType0(const char* psName, const uint16_t* cidToGID, int cidCount, bool needVerticalMetrics,
                  FoFiWriteCallback cb, void* data, const char* extraEntries = nullptr,
                  SfntsSharing sharing = SfntsSharing::byName) const;
  // The whole font as a TrueType file, repaired (checksums, table order,
  // missing tables, loca, short hmtx, short or empty cmap); an undamaged
  // font is passed through in one call.
  void writeRepaired(FoFiWriteCallback cb, void* data) const;
  // The sfnts array ("/arrayName [" or "/sfnts [") of hex strings, defined
  // in the current dictionary; an empty arrayName leaves it on the operand
  // stack.
  void writeSfnts(FoFiWriteCallback cb, void* data, const char* arrayName, bool needVerticalMetrics) const;
  // The 32-bit wrapping sum of big-endian words (a final partial word
  // zero-padded).
  static uint32_t tableChecksum(const uint8_t* p, int n);

  // maxp's glyph count, reduced to what loca holds.
  int glyphCount() const { return nGlyphs_; }
  // head's indexToLocFormat: 0 short, nonzero long offsets.
  int locaFormat() const { return locaFmt_; }
  // head's xMin, yMin, xMax, yMax.
  const int* fontBBox() const { return bbox_; }
  int tableCount() const { return nTables_; }
  const TrueTypeTable& table(int i) const { return tables_[i]; }
  const TrueTypeCmap& cmap(int i) const { return cmaps_[i]; }
  // Index of the first table with the tag ("glyf"), or -1.
  int findTable(const char* tag) const;

 private:
  FoFiTrueType(const char* bytes, int length, bool ownsBytes);
  static FoFiTrueType* finishLoad(FoFiTrueType* ff);
  void readDirectory();
  void readPostTable();
  FoFiType1C* loadCff() const;
  // The "CFF " table parsed once for the CFF writers (null until then).
  FoFiType1C* cff() const;
  struct LocaEntry {
    int idx;
    int origOffset;
    int newOffset;
    int len;
  };
  void readLoca(LocaEntry* loca) const;
  // glyfTable: the glyf table's length in the file (0 without one).
  static void rebuildLoca(LocaEntry* loca, int nGlyphs, int glyfTable, int* glyfLength);
  void writeEncoding(const char* const* encoding, FoFiWriteCallback cb, void* data) const;
  void writeCharStrings(const char* const* encoding, const uint16_t* codeToGID, FoFiWriteCallback cb,
                        void* data) const;
  static void writeHexString(FoFiWriteCallback cb, void* data, const uint8_t* p, int n);
  uint32_t fileChecksum(int pos, int n) const;

  TrueTypeTable* tables_ = nullptr;
  int nTables_ = 0;
  TrueTypeCmap* cmaps_ = nullptr;
  int nCmaps_ = 0;
  int nGlyphs_ = 0;
  int locaFmt_ = 0;
  int bbox_[4] = {0, 0, 0, 0};
  StringHash* nameToGID_ = nullptr;
  bool openTypeCFF_ = false;
  bool parsedOk_ = false;
  mutable FoFiType1C* cff_ = nullptr;
  mutable bool cffLoaded_ = false;
};
