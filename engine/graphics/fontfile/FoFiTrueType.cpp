/*
 * Parses an sfnt font held in memory. readDirectory checks the table directory, the required
 * tables, the cmap subtable headers and the loca bounds, and on any failure finishLoad deletes the
 * object and returns null. Later lookups (mapCodeToGlyph, mapNameToGlyph) read the file bytes on
 * demand through the records kept in tables_ and cmaps_. The 'post' names go into a hash built
 * once at load. The "CFF " table of an OpenType-CFF font is parsed on first use by a writer and
 * cached in cff_, which the destructor frees.
 */
#include "engine/graphics/fontfile/FoFiTrueType.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/StringHash.h"
#include "engine/graphics/fontfile/FoFiTables.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

namespace {

// Adds name -> gid, replacing an earlier entry of the same name.
void addName(StringHash* map, const char* name, int len, int gid) {
  // Removing before adding means a name given to several glyphs maps to the last glyph added.
  GString* key = new GString(name, len);
  map->remove(key);
  map->addInt(key, gid);
}

}  // namespace

FoFiTrueType::FoFiTrueType(const char* bytes, int length, bool ownsBytes) : FoFiBase(bytes, length, ownsBytes) {}

FoFiTrueType* FoFiTrueType::finishLoad(FoFiTrueType* ff) {
  // A font that fails the directory checks is deleted here, so callers never hold a half-parsed
  // object.
  ff->readDirectory();
  if (!ff->parsedOk_) {
    delete ff;
    return nullptr;
  }
  return ff;
}

FoFiTrueType* FoFiTrueType::loadFromBuffer(const char* bytes, int length) {
  return finishLoad(new FoFiTrueType(bytes, length, false));
}

FoFiTrueType* FoFiTrueType::loadFromFile(const char* path) {
  int len = 0;
  // ownsBytes is true: the object keeps the buffer read from the file.
  char* buf = readWholeFile(path, &len);
  if (!buf) return nullptr;
  return finishLoad(new FoFiTrueType(buf, len, true));
}

FoFiTrueType::~FoFiTrueType() {
  delete[] tables_;
  delete[] cmaps_;
  delete nameToGID_;
  delete cff_;
}

int FoFiTrueType::findTable(const char* tag) const {
  // Linear scan that returns the first record whose tag matches, e.g. trueTypeTag("head").
  uint32_t t = trueTypeTag(tag);
  for (int i = 0; i < nTables_; ++i)
    if (tables_[i].tag == t) return i;
  return -1;
}

void FoFiTrueType::readDirectory() {
  // ok is a reference to parsedOk_, so a read that clears ok also marks the font unparsed, and
  // every return with ok false rejects it.
  parsedOk_ = true;
  bool& ok = parsedOk_;

  int pos = 0;
  // In a collection, the offset of the first font's directory sits at byte 12, after the tag,
  // version and font count.
  if (static_cast<uint32_t>(readU32BE(0, &ok)) == trueTypeTag("ttcf")) pos = readU32BE(12, &ok);
  if (!ok || pos < 0) {
    ok = false;
    return;
  }
  openTypeCFF_ = static_cast<uint32_t>(readU32BE(pos, &ok)) == trueTypeTag("OTTO");
  nTables_ = readU16BE(pos + 4, &ok);
  // The whole directory must be there before it is allocated.
  if (!ok || !rangeInside(pos + 12, 16 * nTables_)) {
    nTables_ = 0;
    ok = false;
    return;
  }
  // At least one element is allocated, even for an empty directory.
  tables_ = new TrueTypeTable[nTables_ > 0 ? nTables_ : 1];
  for (int i = 0; i < nTables_; ++i) {
    int p = pos + 12 + 16 * i;
    tables_[i].tag = static_cast<uint32_t>(readU32BE(p, &ok));
    tables_[i].checksum = static_cast<uint32_t>(readU32BE(p + 4, &ok));
    tables_[i].offset = readU32BE(p + 8, &ok);
    tables_[i].length = readU32BE(p + 12, &ok);
    // Every table must lie inside the file, so later reads at table offsets start within it.
    if (!ok || !rangeInside(tables_[i].offset, tables_[i].length)) {
      ok = false;
      return;
    }
  }

  if (findTable("head") < 0 || findTable("hhea") < 0 || findTable("maxp") < 0 || findTable("hmtx") < 0) {
    ok = false;
    return;
  }
  // The outlines must exist: "CFF " for an OTTO font, loca and glyf otherwise.
  if (openTypeCFF_ ? findTable("CFF ") < 0 : (findTable("loca") < 0 || findTable("glyf") < 0)) {
    ok = false;
    return;
  }

  int ci = findTable("cmap");
  if (ci >= 0) {
    int cpos = tables_[ci].offset;
    // The subtable count is at +2, followed by 8-byte records (platform, encoding, 32-bit offset)
    // from +4.
    int n = readU16BE(cpos + 2, &ok);
    if (!ok) return;
    cmaps_ = new TrueTypeCmap[n > 0 ? n : 1];
    for (int j = 0; j < n; ++j) {
      TrueTypeCmap& c = cmaps_[j];
      c.platform = readU16BE(cpos + 4 + 8 * j, &ok);
      c.encoding = readU16BE(cpos + 6 + 8 * j, &ok);
      // The sum is done in 64 bits so that a 32-bit offset cannot wrap past the file end.
      int64_t off = static_cast<int64_t>(cpos) + static_cast<uint32_t>(readU32BE(cpos + 8 + 8 * j, &ok));
      if (!ok || off > len_) {
        ok = false;
        return;
      }
      c.offset = static_cast<int>(off);
      c.format = readU16BE(c.offset, &ok);
      c.length = readU16BE(c.offset + 2, &ok);
      if (!ok) return;
      // nCmaps_ counts only subtables whose header has been read.
      nCmaps_ = j + 1;
    }
  }

  int maxp = tables_[findTable("maxp")].offset;
  // maxp's numGlyphs is at +4; head's bbox is at +36..+42 and indexToLocFormat at +50.
  nGlyphs_ = readU16BE(maxp + 4, &ok);
  int head = tables_[findTable("head")].offset;
  bbox_[0] = readS16BE(head + 36, &ok);
  bbox_[1] = readS16BE(head + 38, &ok);
  bbox_[2] = readS16BE(head + 40, &ok);
  bbox_[3] = readS16BE(head + 42, &ok);
  locaFmt_ = readS16BE(head + 50, &ok);
  if (!ok) return;

  if (!openTypeCFF_) {
    const TrueTypeTable& loca = tables_[findTable("loca")];
    int w = locaFmt_ ? 4 : 2;
    // A short loca trims the glyph count: a long-format loca of 400 bytes holds 100 entries,
    // giving 99 glyphs.
    if (loca.length < (nGlyphs_ + 1) * w) {
      nGlyphs_ = loca.length / w - 1;
      if (nGlyphs_ < 0) nGlyphs_ = 0;
    }
    if (loca.length >= w) {
      // All nGlyphs + 1 entries must read inside the file and not pass its length.
      for (int i = 0; i <= nGlyphs_; ++i) {
        int64_t off = locaFmt_ ? readU32BE(loca.offset + 4 * i, &ok) : readU16BE(loca.offset + 2 * i, &ok);
        if (!ok || off < 0 || off > len_) {
          ok = false;
          return;
        }
      }
    }
  }

  // 'post' has its own ok flag, so damage there costs only the glyph names, not the font.
  readPostTable();
}

void FoFiTrueType::readPostTable() {
  int pi = findTable("post");
  if (pi < 0) return;
  bool ok = true;
  int pos = tables_[pi].offset;
  uint32_t version = static_cast<uint32_t>(readU32BE(pos, &ok));
  if (!ok) return;
  // Version 1 names the first 258 glyphs with the standard Macintosh names, in order.
  if (version == 0x00010000) {
    nameToGID_ = new StringHash(true);
    for (int i = 0; i < 258; ++i) addName(nameToGID_, MacGlyphNames[i], static_cast<int>(strlen(MacGlyphNames[i])), i);
  } else if (version == 0x00020000) {
    // The glyph count is at +32; the name indices follow from +34.
    int nPost = readU16BE(pos + 32, &ok);
    if (!ok) return;
    int n = nPost < nGlyphs_ ? nPost : nGlyphs_;
    // The strings are indexed once, as far as the highest index asks.
    int maxString = -1;
    for (int i = 0; i < n && ok; ++i) {
      int j = readU16BE(pos + 34 + 2 * i, &ok);
      if (j >= 258 && j - 258 > maxString) maxString = j - 258;
    }
    if (!ok) return;
    std::vector<int> stringPos;
    stringPos.reserve(maxString + 1);
    // The Pascal strings (a length byte, then text) begin right after nPost indices.
    int sp = pos + 34 + 2 * nPost;
    for (int k = 0; k <= maxString; ++k) {
      int slen = readU8(sp, &ok);
      // A string outside the file leaves nameToGID_ null, since the map is not yet allocated.
      if (!ok || !rangeInside(sp + 1, slen)) return;
      stringPos.push_back(sp);
      sp += 1 + slen;
    }
    nameToGID_ = new StringHash(true);
    for (int i = 0; i < n; ++i) {
      int j = readU16BE(pos + 34 + 2 * i, &ok);
      if (j < 258) {
        addName(nameToGID_, MacGlyphNames[j], static_cast<int>(strlen(MacGlyphNames[j])), i);
      } else {
        // j - 258 is at most maxString, so stringPos holds this entry.
        int s = stringPos[j - 258];
        addName(nameToGID_, reinterpret_cast<const char*>(file_ + s + 1), file_[s], i);
      }
    }
  } else if (version == 0x00028000) {
    nameToGID_ = new StringHash(true);
    for (int i = 0; i < nGlyphs_; ++i) {
      // Version 2.5 stores one signed byte per glyph, an offset into the standard names: byte 0xFF
      // at glyph 3 gives name 2.
      int off = readU8(pos + 34 + i, &ok);
      if (!ok) {
        delete nameToGID_;
        nameToGID_ = nullptr;
        return;
      }
      if (off >= 128) off -= 256;
      int j = i + off;
      if (j >= 0 && j < 258) addName(nameToGID_, MacGlyphNames[j], static_cast<int>(strlen(MacGlyphNames[j])), i);
    }
  }
}

int FoFiTrueType::mapNameToGlyph(const char* name) const {
  if (!nameToGID_ || !name) return 0;
  return static_cast<int>(nameToGID_->lookupIntCStr(name));
}

int FoFiTrueType::mapCodeToGlyph(int i, uint32_t code) const {
  if (i < 0 || i >= nCmaps_) return 0;
  bool ok = true;
  int pos = cmaps_[i].offset;
  int gid = 0;
  switch (cmaps_[i].format) {
    case 0:
      // Glyph bytes start at +6. A length of 262 covers codes 0..255, and a length below 6 maps no
      // code.
      if (code >= static_cast<uint32_t>(cmaps_[i].length) - 6 || cmaps_[i].length < 6) return 0;
      gid = readU8(pos + 6 + static_cast<int>(code), &ok);
      break;
    case 4: {
      int segCount = readU16BE(pos + 6, &ok) / 2;
      // No segments: no code has a glyph.
      if (!ok || segCount == 0) return 0;
      // The last endCode, at 12 + 2 * segCount (the endCode array starts at +14), bounds every
      // code. A code beyond it has no glyph.
      if (code > static_cast<uint32_t>(readU16BE(pos + 12 + 2 * segCount, &ok))) return 0;
      // Keeps endCode[a] < code <= endCode[b], with a = -1 as a sentinel, so b ends at the first
      // segment whose end reaches code.
      int a = -1, b = segCount - 1;
      while (b - a > 1 && ok) {
        int m = (a + b) / 2;
        if (static_cast<uint32_t>(readU16BE(pos + 14 + 2 * m, &ok)) < code)
          a = m;
        else
          b = m;
      }
      // startCode, idDelta and idRangeOffset follow, each 2 * segCount further on. A pad word lies
      // between endCode and startCode.
      int start = readU16BE(pos + 16 + 2 * segCount + 2 * b, &ok);
      int delta = readU16BE(pos + 16 + 4 * segCount + 2 * b, &ok);
      int rangePos = pos + 16 + 6 * segCount + 2 * b;
      int rangeOff = readU16BE(rangePos, &ok);
      if (!ok || code < static_cast<uint32_t>(start)) return 0;
      if (rangeOff == 0) {
        // idDelta is read unsigned, and the mask makes it wrap as a negative delta: 0x41 + 0xFFC3
        // = 0x10004, which gives glyph 4.
        gid = static_cast<int>((code + delta) & 0xffff);
      } else {
        // idRangeOffset counts from its own position. A stored 0 means no glyph; any other value
        // gets the delta added.
        int v = readU16BE(rangePos + rangeOff + 2 * static_cast<int>(code - start), &ok);
        if (v != 0) gid = (v + delta) & 0xffff;
      }
      break;
    }
    case 6: {
      // Format 6: firstCode, entryCount, then the glyph array from +10.
      uint32_t first = readU16BE(pos + 6, &ok);
      uint32_t count = readU16BE(pos + 8, &ok);
      if (!ok || code < first || code >= first + count) return 0;
      gid = readU16BE(pos + 10 + 2 * static_cast<int>(code - first), &ok);
      break;
    }
    default:
      return 0;
  }
  // A failed read anywhere above yields glyph 0.
  return ok ? gid : 0;
}

FoFiType1C* FoFiTrueType::loadCff() const {
  if (!openTypeCFF_) return nullptr;
  int i = findTable("CFF ");
  // Each call parses a new FoFiType1C over the table's bytes, which the caller then deletes.
  if (i < 0 || !rangeInside(tables_[i].offset, tables_[i].length)) return nullptr;
  return FoFiType1C::loadFromBuffer(reinterpret_cast<const char*>(file_ + tables_[i].offset), tables_[i].length);
}

bool FoFiTrueType::cffFontMatricesWritable() const { return cff() && cff()->fontMatricesWritable(); }

FoFiType1C* FoFiTrueType::cff() const {
  // Loaded once even when the result is null, so a table that fails to parse is not tried again.
  // cff_ and cffLoaded_ are mutable so const writers can fill them.
  if (!cffLoaded_) {
    cff_ = loadCff();
    cffLoaded_ = true;
  }
  return cff_;
}

bool FoFiTrueType::cffConverts(CffTarget target) const { return cff() && cff()->convertGlyphs(target); }

bool FoFiTrueType::writeCffAsType1(const char* psName, const char* const* encoding, bool asciiOutput,
                                   FoFiWriteCallback cb, void* data) const {
  return cff() && cff()->writeType1(psName, encoding, asciiOutput, cb, data);
}

bool FoFiTrueType::writeCffAsCIDType0(const char* psName, FoFiWriteCallback cb, void* data,
                                      const char* extraEntries) const {
  return cff() && cff()->writeCIDType0(psName, cb, data, extraEntries);
}

bool FoFiTrueType::writeCffAsType0(const char* psName, FoFiWriteCallback cb, void* data,
                                   const char* extraEntries) const {
  return cff() && cff()->writeType0(psName, cb, data, extraEntries);
}

uint16_t* FoFiTrueType::cffCidToGidMap(int* count) const {
  *count = 0;
  // A separate parse, freed after building the map, leaving the cached cff_ untouched.
  FoFiType1C* cff = loadCff();
  if (!cff) return nullptr;
  uint16_t* map = cff->buildCidToGidMap(count);
  delete cff;
  return map;
}
