/*
 * Parses a CFF (Type 1C) font program held in memory: the header and the name, top dict, string
 * and global subr indexes, then the private dicts, CharStrings index, FDSelect, charset and, for
 * plain fonts, the built-in encoding. readFont runs these steps in that order because each one
 * reads offsets or counts found by an earlier one. All steps share parsedOk_ as a sticky failure
 * flag, and the dict readers share ops_ and nOps_ as their operand stack. Both load functions
 * delete the object when readFont fails, so callers get either null or a font that passed every
 * step.
 */
#include "engine/graphics/fontfile/FoFiType1C.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiTables.h"

namespace {

// Operator codes; two-byte operators are 3072 + the second byte.
constexpr int kOpROS = 0x0c1e;
// The SyntheticBase operator (12 20); when a top dict starts with it or with ROS, no encoding is
// built.
constexpr int kOpSyntheticBase = 0x0c14;

// Values from the file that feed int fields are clamped, not cast, so a huge
// or NaN operand cannot make an undefined conversion.
int toInt(double v) {
  // NaN fails every comparison, so the first test catches it and v != v sends it to 0; values at
  // or below -2147483647 give -2147483647 and values above 2147483647 give 2147483647, so 1e12
  // becomes 2147483647.
  if (!(v > -2147483647.0)) return v != v ? 0 : -2147483647;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<int>(v);
}

}  // namespace

FoFiType1C::FoFiType1C(const char* bytes, int length, bool ownsBytes) : FoFiBase(bytes, length, ownsBytes) {}

// Parsing happens here rather than on first query; a font that fails it is deleted and null
// returned.
FoFiType1C* FoFiType1C::loadFromBuffer(const char* bytes, int length) {
  FoFiType1C* ff = new FoFiType1C(bytes, length, false);
  if (!ff->readFont()) {
    delete ff;
    return nullptr;
  }
  return ff;
}

FoFiType1C* FoFiType1C::loadFromFile(const char* path) {
  int len = 0;
  char* buf = readWholeFile(path, &len);
  if (!buf) return nullptr;
  FoFiType1C* ff = new FoFiType1C(buf, len, true);
  if (!ff->readFont()) {
    delete ff;
    return nullptr;
  }
  return ff;
}

// Each member is freed the way it was allocated: name_ with delete, privateDicts_ with delete[],
// fdSelect_ and charset_ through checkedFree, and the encoding only when buildEncoding allocated
// it, since the Standard and Expert tables are shared.
FoFiType1C::~FoFiType1C() {
  delete name_;
  if (ownsEncoding_) {
    for (int i = 0; i < 256; ++i) checkedFree(const_cast<char*>(encoding_[i]));
    checkedFree(encoding_);
  }
  delete[] privateDicts_;
  checkedFree(fdSelect_);
  checkedFree(charset_);
}

const char* FoFiType1C::fontName() const { return name_ ? name_->cString() : nullptr; }

uint16_t* FoFiType1C::buildCidToGidMap(int* count) const {
  *count = 0;
  if (!isCIDKeyed() || nGlyphs_ <= 0) return nullptr;
  // For CID-keyed fonts charset_ holds each glyph's CID, so the map inverts it: n is the largest
  // CID plus one, unlisted CIDs read glyph 0, and a CID used by several glyphs maps to the last.
  // Example: charset {0,5,3} gives count 6 with map[5]=1 and map[3]=2.
  int n = 0;
  for (int i = 0; i < nGlyphs_; ++i)
    if (charset_[i] > n) n = charset_[i];
  ++n;
  uint16_t* map = static_cast<uint16_t*>(checkedAllocArray(n, sizeof(uint16_t)));
  memset(map, 0, n * sizeof(uint16_t));
  for (int i = 0; i < nGlyphs_; ++i) map[charset_[i]] = static_cast<uint16_t>(i);
  *count = n;
  return map;
}

bool FoFiType1C::readFont() {
  // parsedOk_ starts true and each step clears it through the ok reference on failure, so testing
  // it after a step tells whether that step or anything it called failed.
  parsedOk_ = true;
  bool& ok = parsedOk_;
  // A one-byte prefix before the header is tolerated.
  if (len_ > 0 && file_[0] != 1) skipPrefix(1);

  // The header size byte sits at offset 2; the name index starts right after the header, and the
  // top dict, string and global subr indexes each start where the one before ends.
  int hdrSize = readU8(2, &ok);
  if (!ok) return false;
  readIndex(hdrSize, &nameIdx_, &ok);
  if (!ok) return false;
  readIndex(nameIdx_.end, &topDictIdx_, &ok);
  if (!ok) return false;
  readIndex(topDictIdx_.end, &stringIdx_, &ok);
  if (!ok) return false;
  readIndex(stringIdx_.end, &gsubrIdx_, &ok);
  if (!ok) return false;
  // Subroutine numbers in charstrings are biased by the subr count: under 1240 gives 107, under
  // 33900 gives 1131, otherwise 32768; 2000 subrs give 1131.
  gsubrBias_ = gsubrIdx_.count < 1240 ? 107 : gsubrIdx_.count < 33900 ? 1131 : 32768;

  CffIndexEntry e;
  // Only the first font in the name index is read; its name is copied by its exact length, as CFF
  // index data is not NUL-terminated.
  if (!indexEntry(nameIdx_, 0, &e, &ok)) return false;
  name_ = new GString(reinterpret_cast<const char*>(file_ + e.pos), e.length);

  readTopDict();
  if (!ok) return false;

  if (isCIDKeyed()) {
    CffIndex fdIdx;
    if (topDict_.fdArrayOffset != 0) {
      if (!readIndex(topDict_.fdArrayOffset, &fdIdx, &ok)) return false;
    }
    // Without font dicts the font still has one, with a default private dict.
    // The FDSelect selects by one byte: font dicts past the 256th are never
    // used (each would be written to the job all the same).
    nFDs_ = fdIdx.count > 0 ? std::min(fdIdx.count, 256) : 1;
    privateDicts_ = new CffPrivateDict[nFDs_];
    // With no FDArray fdIdx.count is 0, so no font dict is read and the single private dict keeps
    // its default-constructed values.
    for (int i = 0; i < fdIdx.count && i < nFDs_; ++i) {
      if (!indexEntry(fdIdx, i, &e, &ok)) return false;
      readFontDict(e.pos, e.length, &privateDicts_[i]);
      if (!ok) return false;
    }
  } else {
    nFDs_ = 1;
    privateDicts_ = new CffPrivateDict[1];
    // A non-CID font has one private dict, found through the top dict's Private operator; size or
    // offset 0 leaves it at defaults.
    readPrivateDict(topDict_.privateOffset, topDict_.privateSize, &privateDicts_[0]);
    if (!ok) return false;
  }

  // return ok = false records the failure in parsedOk_ and returns it in one step.
  if (topDict_.charStringsOffset <= 0) return ok = false;
  if (!readIndex(topDict_.charStringsOffset, &charStringsIdx_, &ok)) return false;
  nGlyphs_ = charStringsIdx_.count;
  // Nothing can be drawn or mapped without glyphs.
  if (nGlyphs_ <= 0) return ok = false;

  // FDSelect holds one font dict number per glyph, so it is read only once the CharStrings index
  // has given nGlyphs_.
  if (isCIDKeyed()) {
    readFdSelect();
    if (!ok) return false;
  }
  // The charset is sized by nGlyphs_, and the encoding names codes through charset_, so it must
  // come after the charset.
  if (!readCharset()) return ok = false;
  if (topDict_.firstOp != kOpROS && topDict_.firstOp != kOpSyntheticBase) {
    buildEncoding();
    if (!ok) return false;
  }
  return ok;
}

bool FoFiType1C::readIndex(int pos, CffIndex* idx, bool* ok) const {
  *idx = CffIndex();
  idx->pos = pos;
  idx->count = readU16BE(pos, ok);
  if (!*ok) return false;
  // An empty index is only its count, and the next structure begins two bytes later.
  if (idx->count == 0) {
    idx->offSize = 0;
    idx->base = idx->end = pos + 2;
    return true;
  }
  idx->offSize = readU8(pos + 2, ok);
  if (!*ok || idx->offSize < 1 || idx->offSize > 4) return *ok = false;
  // After the count come a one-byte offset size, count+1 offsets, then the data; offsets start at
  // 1, so base is one byte before the data. Example: at pos 10 with count 2 and offSize 1, offsets
  // sit at 13 to 15, data starts at 16 and base is 15. The last offset gives end, where the next
  // structure begins.
  int64_t base = static_cast<int64_t>(pos) + 2 + static_cast<int64_t>(idx->count + 1) * idx->offSize;
  if (base < 0 || base >= len_) return *ok = false;
  idx->base = static_cast<int>(base);
  // pos < len_ here, so the offset array position cannot overflow.
  uint32_t last = readUVarBE(pos + 3 + idx->count * idx->offSize, idx->offSize, ok);
  int64_t end = base + last;
  if (!*ok || end > len_) return *ok = false;
  idx->end = static_cast<int>(end);
  return true;
}

bool FoFiType1C::indexEntry(const CffIndex& idx, int i, CffIndexEntry* entry, bool* ok) const {
  if (i < 0 || i >= idx.count) return *ok = false;
  uint32_t a = readUVarBE(idx.pos + 3 + i * idx.offSize, idx.offSize, ok);
  uint32_t b = readUVarBE(idx.pos + 3 + (i + 1) * idx.offSize, idx.offSize, ok);
  if (!*ok) return false;
  // Entry i spans offsets i and i+1, summed in 64 bits; both must lie within the data, stop must
  // be above base since offsets start at 1, and start may not pass stop, so the length is never
  // negative.
  int64_t start = static_cast<int64_t>(idx.base) + a;
  int64_t stop = static_cast<int64_t>(idx.base) + b;
  if (start < idx.base || start > idx.end || stop <= idx.base || stop > idx.end || start > stop)
    return *ok = false;
  entry->pos = static_cast<int>(start);
  entry->length = static_cast<int>(stop - start);
  return true;
}

const char* FoFiType1C::stringForSid(int sid, std::string* buf, bool* ok) const {
  // SIDs 0 to 390 name the standard strings; higher ones index the font's string index at sid -
  // 391. On failure *ok is cleared and the empty buffer returned, so the caller still gets a C
  // string.
  if (sid >= 0 && sid < 391) return CffStandardStrings[sid];
  buf->clear();
  CffIndexEntry e;
  bool ok2 = true;
  if (sid < 0 || !indexEntry(stringIdx_, sid - 391, &e, &ok2)) {
    *ok = false;
    return buf->c_str();
  }
  // Whole: a long glyph name cut short would be another glyph's.
  buf->assign(reinterpret_cast<const char*>(file_) + e.pos, static_cast<size_t>(e.length));
  return buf->c_str();
}

bool FoFiType1C::glyphNamesWithinRoom() const {
  if (isCIDKeyed() || !charset_) return true;
  // Sums the glyph name lengths, one extra byte each for a terminator, against a budget of the
  // program's size plus 1 MiB; SIDs whose string cannot be found add nothing, and the loop stops
  // once the budget goes negative.
  int64_t room = static_cast<int64_t>(len_) + (1 << 20);
  for (int g = 0; g < nGlyphs_ && room >= 0; ++g) {
    const int sid = charset_[g];
    CffIndexEntry e;
    bool ok = true;
    if (sid < 391)
      room -= static_cast<int64_t>(strlen(CffStandardStrings[sid])) + 1;
    else if (indexEntry(stringIdx_, sid - 391, &e, &ok))
      room -= static_cast<int64_t>(e.length) + 1;
  }
  return room >= 0;
}

int FoFiType1C::readOperand(int pos, bool charstring, bool* ok) {
  CffOperand op;
  // Decodes one dict or charstring token at pos, pushes it onto ops_ and returns the position
  // after it; numbers are flagged isNumber, and anything else is an operator whose value is its
  // code.
  int b0 = readU8(pos++, ok);
  if (!*ok) return pos;
  // Examples: byte 139 is 0, bytes 247 0 give 108, bytes 251 0 give -108, and 28 with a big-endian
  // 16-bit value gives that value sign-extended.
  if (b0 == 28) {
    op.isNumber = true;
    int x = readU16BE(pos, ok);
    pos += 2;
    op.value = static_cast<int16_t>(x);
  } else if (!charstring && b0 == 29) {
    op.isNumber = true;
    op.value = readU32BE(pos, ok);
    pos += 4;
  } else if (!charstring && b0 == 30) {
    // A real packs one character per nibble: digits 0 to 9, a point, E, E- (hence the extra '-'
    // after nibble 12), a reserved nibble and a minus, ending at nibble 15. At most 64 characters
    // are kept, leaving room for the NUL.
    static const char kNibbles[] = "0123456789.ee -";
    char text[72];
    int n = 0;
    bool done = false;
    while (!done) {
      int b = readU8(pos++, ok);
      if (!*ok) break;
      for (int half = 0; half < 2 && !done; ++half) {
        int nib = half == 0 ? b >> 4 : b & 0x0f;
        if (nib == 0x0f) {
          done = true;
        } else if (n < 64) {
          text[n++] = kNibbles[nib];
          if (nib == 0x0c && n < 64) text[n++] = '-';
        }
      }
    }
    text[n] = 0;
    op.isNumber = true;
    op.isReal = true;
    op.value = strtod(text, nullptr);
  } else if (b0 >= 32 && b0 <= 246) {
    op.isNumber = true;
    op.value = b0 - 139;
  } else if (b0 >= 247 && b0 <= 250) {
    op.isNumber = true;
    op.value = (b0 - 247) * 256 + readU8(pos++, ok) + 108;
  } else if (b0 >= 251 && b0 <= 254) {
    op.isNumber = true;
    op.value = -(b0 - 251) * 256 - readU8(pos++, ok) - 108;
  } else if (charstring && b0 == 255) {
    op.isNumber = true;
    op.isReal = true;
    op.value = readU32BE(pos, ok) / 65536.0;
    pos += 4;
  } else if (b0 == 12) {
    op.value = 3072 + readU8(pos++, ok);
  } else {
    op.value = b0;
  }
  // Tokens past kMaxOperands are not stored, and nothing is pushed after a failed read.
  if (*ok && nOps_ < kMaxOperands) ops_[nOps_++] = op;
  return pos;
}

int FoFiType1C::operandInt(int i) const { return toInt(ops_[i].value); }

void FoFiType1C::readTopDict() {
  bool& ok = parsedOk_;
  topDict_ = CffTopDict();
  CffIndexEntry e;
  if (!indexEntry(topDictIdx_, 0, &e, &ok)) return;
  int pos = e.pos, end = e.pos + e.length;
  nOps_ = 0;
  while (pos < end) {
    pos = readOperand(pos, false, &ok);
    if (!ok) return;
    // Operands pile up until an operator arrives; it is popped, and the operands before it are its
    // arguments, with ops_[0] first.
    if (nOps_ == 0 || ops_[nOps_ - 1].isNumber) continue;
    int op = static_cast<int>(ops_[--nOps_].value);
    // The first operator is kept because readFont skips the encoding when it is ROS or
    // SyntheticBase.
    if (topDict_.firstOp < 0) topDict_.firstOp = op;
    // An operator without the operands it needs is ignored.
    int need = 1;
    switch (op) {
      case 5: need = 4; break;
      case 0x0c07: need = 6; break;
      case 18: need = 2; break;
      case kOpROS: need = 3; break;
      default: break;
    }
    // Example: a FontBBox (5) with only three operands is ignored outright, leaving the default
    // box.
    if (nOps_ >= need) {
      switch (op) {
        case 0: topDict_.versionSID = operandInt(0); break;
        case 1: topDict_.noticeSID = operandInt(0); break;
        case 0x0c00: topDict_.copyrightSID = operandInt(0); break;
        case 2: topDict_.fullNameSID = operandInt(0); break;
        case 3: topDict_.familyNameSID = operandInt(0); break;
        case 4: topDict_.weightSID = operandInt(0); break;
        case 0x0c01: topDict_.isFixedPitch = operandInt(0); break;
        case 0x0c02: topDict_.italicAngle = ops_[0].value; break;
        case 0x0c03: topDict_.underlinePosition = ops_[0].value; break;
        case 0x0c04: topDict_.underlineThickness = ops_[0].value; break;
        case 0x0c05: topDict_.paintType = operandInt(0); break;
        case 0x0c06: topDict_.charstringType = operandInt(0); break;
        case 0x0c07:
          for (int i = 0; i < 6; ++i) topDict_.fontMatrix[i] = ops_[i].value;
          topDict_.hasFontMatrix = true;
          break;
        case 13: topDict_.uniqueID = operandInt(0); break;
        case 5:
          for (int i = 0; i < 4; ++i) topDict_.fontBBox[i] = ops_[i].value;
          break;
        case 0x0c08: topDict_.strokeWidth = ops_[0].value; break;
        case 15: topDict_.charsetOffset = operandInt(0); break;
        case 16: topDict_.encodingOffset = operandInt(0); break;
        case 17: topDict_.charStringsOffset = operandInt(0); break;
        case 18:
          topDict_.privateSize = operandInt(0);
          topDict_.privateOffset = operandInt(1);
          break;
        case kOpROS:
          topDict_.registrySID = operandInt(0);
          topDict_.orderingSID = operandInt(1);
          topDict_.supplement = operandInt(2);
          break;
        case 0x0c24: topDict_.fdArrayOffset = operandInt(0); break;
        case 0x0c25: topDict_.fdSelectOffset = operandInt(0); break;
        default: break;
      }
    }
    // The stack is cleared after every operator, whether it was used or not.
    nOps_ = 0;
  }
}

// Reads an FDArray font dict only for its Private and FontMatrix entries; the scan stops at
// Private, so entries after it are not seen.
void FoFiType1C::readFontDict(int offset, int length, CffPrivateDict* pDict) {
  bool& ok = parsedOk_;
  double fontMatrix[6] = {0, 0, 0, 0, 0, 0};
  bool hasFontMatrix = false;
  int privSize = 0, privOffset = 0;
  int pos = offset, end = offset + length;
  nOps_ = 0;
  while (pos < end) {
    pos = readOperand(pos, false, &ok);
    if (!ok) return;
    if (nOps_ == 0 || ops_[nOps_ - 1].isNumber) continue;
    int op = static_cast<int>(ops_[--nOps_].value);
    if (op == 18) {
      // A Private operator without both size and offset fails the whole load.
      if (nOps_ < 2) {
        ok = false;
        return;
      }
      privSize = operandInt(0);
      privOffset = operandInt(1);
      break;
    }
    if (op == 0x0c07 && nOps_ >= 6) {
      for (int i = 0; i < 6; ++i) fontMatrix[i] = ops_[i].value;
      hasFontMatrix = true;
    }
    nOps_ = 0;
  }
  readPrivateDict(privOffset, privSize, pDict);
  // The matrix is copied after readPrivateDict, which resets the whole dict first and would
  // otherwise erase it.
  if (hasFontMatrix) {
    memcpy(pDict->fontMatrix, fontMatrix, sizeof(fontMatrix));
    pDict->hasFontMatrix = true;
  }
}

namespace {

// Array values are stored as differences from the previous one, and this sums them: operands 10 5
// 20 give 10 15 35. At most cap values are kept, and the count kept is returned.
int deltaInt(const CffOperand* ops, int nOps, int* out, int cap) {
  int n = nOps < cap ? nOps : cap;
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += toInt(ops[i].value);
    // Keep a running total that the int entries can hold.
    if (sum > 2147483647) sum = 2147483647;
    if (sum < -2147483647) sum = -2147483647;
    out[i] = static_cast<int>(sum);
  }
  return n;
}

// Same summing as deltaInt, in double and with no clamping of the total.
int deltaReal(const CffOperand* ops, int nOps, double* out, int cap) {
  int n = nOps < cap ? nOps : cap;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += ops[i].value;
    out[i] = sum;
  }
  return n;
}

}  // namespace

void FoFiType1C::readPrivateDict(int offset, int length, CffPrivateDict* pDict) {
  bool& ok = parsedOk_;
  *pDict = CffPrivateDict();
  // Offset or length 0 leaves every default in place; otherwise the whole range must lie within
  // the bytes.
  if (offset == 0 || length == 0) return;
  if (!rangeInside(offset, length)) {
    ok = false;
    return;
  }
  int pos = offset, end = offset + length;
  nOps_ = 0;
  while (pos < end) {
    pos = readOperand(pos, false, &ok);
    if (!ok) return;
    if (nOps_ == 0 || ops_[nOps_ - 1].isNumber) continue;
    int op = static_cast<int>(ops_[--nOps_].value);
    // Array operators take what there is; the others need one operand.
    bool isArray = op == 6 || op == 7 || op == 8 || op == 9 || op == 0x0c0c || op == 0x0c0d;
    if (nOps_ >= 1 || isArray) {
      switch (op) {
        case 6: pDict->nBlueValues = deltaInt(ops_, nOps_, pDict->blueValues, 14); break;
        case 7: pDict->nOtherBlues = deltaInt(ops_, nOps_, pDict->otherBlues, 10); break;
        case 8: pDict->nFamilyBlues = deltaInt(ops_, nOps_, pDict->familyBlues, 14); break;
        case 9: pDict->nFamilyOtherBlues = deltaInt(ops_, nOps_, pDict->familyOtherBlues, 10); break;
        case 0x0c09: pDict->blueScale = ops_[0].value; break;
        case 0x0c0a: pDict->blueShift = operandInt(0); break;
        case 0x0c0b: pDict->blueFuzz = operandInt(0); break;
        case 10:
          pDict->stdHW = ops_[0].value;
          pDict->hasStdHW = true;
          break;
        case 11:
          pDict->stdVW = ops_[0].value;
          pDict->hasStdVW = true;
          break;
        case 0x0c0c: pDict->nStemSnapH = deltaReal(ops_, nOps_, pDict->stemSnapH, 12); break;
        case 0x0c0d: pDict->nStemSnapV = deltaReal(ops_, nOps_, pDict->stemSnapV, 12); break;
        case 0x0c0e:
          pDict->forceBold = ops_[0].value != 0;
          pDict->hasForceBold = true;
          break;
        case 0x0c0f: pDict->forceBoldThreshold = ops_[0].value; break;
        case 0x0c11: pDict->languageGroup = operandInt(0); break;
        case 0x0c12: pDict->expansionFactor = ops_[0].value; break;
        case 0x0c13: pDict->initialRandomSeed = operandInt(0); break;
        case 19: {
          // Subrs is an offset from the private dict's start; a result outside the bytes stores 0
          // instead.
          int64_t abs = static_cast<int64_t>(offset) + operandInt(0);
          pDict->subrsOffset = (abs > 0 && abs < len_) ? static_cast<int>(abs) : 0;
          break;
        }
        case 20:
          pDict->defaultWidthX = ops_[0].value;
          pDict->defaultWidthXIsReal = ops_[0].isReal;
          break;
        case 21:
          pDict->nominalWidthX = ops_[0].value;
          pDict->nominalWidthXIsReal = ops_[0].isReal;
          break;
        default: break;
      }
    }
    nOps_ = 0;
  }
}

void FoFiType1C::readFdSelect() {
  bool& ok = parsedOk_;
  // Every glyph starts on font dict 0, which is what remains when there is no FDSelect or its
  // format is neither 0 nor 3.
  fdSelect_ = static_cast<uint8_t*>(checkedAlloc(nGlyphs_));
  memset(fdSelect_, 0, nGlyphs_);
  if (topDict_.fdSelectOffset == 0) return;
  int pos = topDict_.fdSelectOffset;
  if (pos < 0 || pos >= len_) {
    ok = false;
    return;
  }
  int fmt = readU8(pos++, &ok);
  if (!ok) return;
  // Format 0 gives one font dict byte per glyph.
  if (fmt == 0) {
    if (!rangeInside(pos, nGlyphs_)) {
      ok = false;
      return;
    }
    memcpy(fdSelect_, file_ + pos, nGlyphs_);
  } else if (fmt == 3) {
    int nRanges = readU16BE(pos, &ok);
    pos += 2;
    int gid0 = readU16BE(pos, &ok);
    pos += 2;
    for (int i = 0; i < nRanges && ok; ++i) {
      int fd = readU8(pos++, &ok);
      int gid1 = readU16BE(pos, &ok);
      pos += 2;
      if (!ok) return;
      // Ranges may not run backwards or past the glyph count, which keeps the memset within
      // fdSelect_.
      if (gid0 > gid1 || gid1 > nGlyphs_) {
        ok = false;
        return;
      }
      memset(fdSelect_ + gid0, fd, gid1 - gid0);
      gid0 = gid1;
    }
  }
  // A font dict index beyond the FDArray uses font dict 0.
  for (int i = 0; i < nGlyphs_; ++i)
    if (fdSelect_[i] >= nFDs_) fdSelect_[i] = 0;
}

bool FoFiType1C::readCharset() {
  bool ok = true;
  charset_ = static_cast<uint16_t*>(checkedAllocArray(nGlyphs_, sizeof(uint16_t)));
  memset(charset_, 0, nGlyphs_ * sizeof(uint16_t));
  const uint16_t* predefined = nullptr;
  int predefinedLen = 0;
  switch (topDict_.charsetOffset) {
    // Offsets 0, 1 and 2 are not positions: they select the predefined ISOAdobe, Expert and
    // ExpertSubset charsets.
    case 0: predefined = CffISOAdobeCharset; predefinedLen = 229; break;
    case 1: predefined = CffExpertCharset; predefinedLen = 166; break;
    case 2: predefined = CffExpertSubsetCharset; predefinedLen = 87; break;
    default: break;
  }
  if (predefined) {
    // Glyphs past the end of a predefined charset read 0.
    int n = nGlyphs_ < predefinedLen ? nGlyphs_ : predefinedLen;
    memcpy(charset_, predefined, n * sizeof(uint16_t));
    return true;
  }
  int pos = topDict_.charsetOffset;
  // An offset from the file is tested before positions are counted from it.
  if (pos < 0 || pos >= len_) {
    checkedFree(charset_);
    charset_ = nullptr;
    return false;
  }
  int fmt = readU8(pos++, &ok);
  // Entry 0 keeps its zero from the memset, as format data covers glyphs from 1 on; format 0 gives
  // one 2-byte SID per glyph.
  if (fmt == 0) {
    for (int i = 1; i < nGlyphs_ && ok; ++i) {
      charset_[i] = static_cast<uint16_t>(readU16BE(pos, &ok));
      pos += 2;
    }
  } else if (fmt == 1 || fmt == 2) {
    int i = 1;
    while (i < nGlyphs_ && ok) {
      int c = readU16BE(pos, &ok);
      pos += 2;
      int nLeft;
      if (fmt == 1) {
        nLeft = readU8(pos++, &ok);
      } else {
        nLeft = readU16BE(pos, &ok);
        pos += 2;
      }
      if (!ok) break;
      // Formats 1 and 2 give ranges: a first SID and a count of further ones, one byte in format 1
      // and two in format 2. Example: first 100 with nLeft 2 gives glyphs 1, 2 and 3 the SIDs 100,
      // 101 and 102.
      for (int j = 0; j <= nLeft && i < nGlyphs_; ++j) charset_[i++] = static_cast<uint16_t>(c++);
    }
  }
  // A format other than 0, 1 or 2 leaves every glyph at SID 0 and still succeeds; a read past the
  // bytes drops the whole charset and readFont then fails.
  if (!ok) {
    checkedFree(charset_);
    charset_ = nullptr;
    return false;
  }
  return true;
}

void FoFiType1C::buildEncoding() {
  bool& ok = parsedOk_;
  // Offsets 0 and 1 select the shared Standard and Expert tables, which are not owned and so are
  // never freed here.
  if (topDict_.encodingOffset == 0) {
    encoding_ = const_cast<const char**>(StandardEncodingNames);
    return;
  }
  if (topDict_.encodingOffset == 1) {
    encoding_ = const_cast<const char**>(ExpertEncodingNames);
    return;
  }
  encoding_ = static_cast<const char**>(checkedAllocArray(256, sizeof(char*)));
  for (int i = 0; i < 256; ++i) encoding_[i] = nullptr;
  ownsEncoding_ = true;
  std::string buf;
  // The names together take at most the program's size and 64 kB: every
  // code may name one string, which the program holds only once. A code
  // past that has no name.
  int64_t room = static_cast<int64_t>(len_) + 65536;
  // Replacing a name first gives its bytes back to the budget, so setting one code repeatedly
  // cannot drain it. Example: with room 100, naming code 65 "A" leaves 98; naming it again returns
  // 2, then takes 2 once more.
  auto setName = [&](int code, int sid) {
    if (encoding_[code]) room += static_cast<int64_t>(strlen(encoding_[code])) + 1;
    checkedFree(const_cast<char*>(encoding_[code]));
    encoding_[code] = nullptr;
    // Measured before it is copied.
    CffIndexEntry e;
    bool eok = true;
    if (sid >= 391 && indexEntry(stringIdx_, sid - 391, &e, &eok) && e.length >= room) return;
    bool sok = true;
    const char* s = stringForSid(sid, &buf, &sok);
    const int64_t need = static_cast<int64_t>(strlen(s)) + 1;
    // A name that would overrun the budget leaves its code null.
    if (need > room) return;
    room -= need;
    encoding_[code] = duplicateCString(s);
  };

  int pos = topDict_.encodingOffset;
  if (pos < 0 || pos >= len_) {
    ok = false;
    return;
  }
  int fmt = readU8(pos++, &ok);
  if (!ok) return;
  // Supplements follow the whole code list, however much of it is used.
  int supPos = pos;
  // The low seven bits give the format; the high bit says a supplement list follows.
  if ((fmt & 0x7f) == 0) {
    int nCodes = readU8(pos++, &ok);
    if (!ok) return;
    supPos = pos + nCodes;
    // Format 0 gives one code per glyph starting at glyph 1, so nCodes codes cover glyphs 1 to
    // nCodes; codes for glyphs at or past nGlyphs_ are not read.
    int n = 1 + nCodes;
    if (n > nGlyphs_) n = nGlyphs_;
    for (int i = 1; i < n; ++i) {
      int c = readU8(pos++, &ok);
      if (!ok) return;
      setName(c, charset_[i]);
    }
  } else if ((fmt & 0x7f) == 1) {
    // Format 1 gives ranges of a first code and a count of further codes, assigned to consecutive
    // glyphs from 1. Example: first code 65 with nLeft 2 names codes 65, 66 and 67 after glyphs 1,
    // 2 and 3.
    int nRanges = readU8(pos++, &ok);
    if (!ok) return;
    supPos = pos + 2 * nRanges;
    int gid = 1;
    for (int i = 0; i < nRanges && gid < nGlyphs_; ++i) {
      int c = readU8(pos++, &ok);
      int nLeft = readU8(pos++, &ok);
      if (!ok) return;
      for (int j = 0; j <= nLeft && gid < nGlyphs_; ++j) {
        // Codes past 255 from a long range are skipped but still use up their glyphs.
        if (c < 256) setName(c, charset_[gid]);
        ++gid;
        ++c;
      }
    }
  }
  pos = supPos;
  // Each supplement names a code by SID directly, outside the glyph order, and may replace a name
  // set above.
  if (fmt & 0x80) {
    int nSups = readU8(pos++, &ok);
    for (int i = 0; i < nSups && ok; ++i) {
      int c = readU8(pos++, &ok);
      int sid = readU16BE(pos, &ok);
      pos += 2;
      if (!ok) return;
      setName(c, sid);
    }
  }
}
