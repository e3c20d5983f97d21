/*
 * Maps character codes or CIDs to Unicode values for text extraction. Each table keeps a direct
 * array indexed by code, holding one value per code with 0 for none. Codes that map to several
 * values instead use an entry array, reached through a per-code index, and lookup tries the direct
 * value before the entries. Tables are filled from CMap text (following usecmap names through the
 * engine settings), from one-value-per-line CID files or from Unicode-to-Unicode files. They are
 * shared by reference count, and a small most-recently-used cache holds one reference of each
 * table it keeps.
 */
#include "engine/core/textmap/ToUnicodeTable.h"

#include <cstring>

#include "engine/core/source/DataSource.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/PSTokenReader.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/TextScan.h"

namespace {

// Token buffers hold 255 characters plus the terminator. A longer hexadecimal string is cut by the
// reader, so it no longer ends in '>' and is skipped as unbracketed.
const int tokenSize = 256;
// ToUnicode CMaps that pull in others ("usecmap") nest at most this deep.
const int maxUseDepth = 8;
// Unicode-to-Unicode codes beyond Unicode are ignored.
const uint32_t maxUnicodeCode = 0x10FFFF;

// The delimiters stay in the token and n counts them: "<0041>" has n 6, with four digits inside.
bool isBracketed(const char* tok, int n) { return n >= 2 && tok[0] == '<' && tok[n - 1] == '>'; }

struct TextChars {
  const char* p;
};

// Feeds a NUL-terminated string to the token reader: each call returns the next byte as 0..255,
// and -1 at the terminator, so the text ends at its first zero byte.
int textChar(void* data) {
  TextChars* t = static_cast<TextChars*>(data);
  if (!*t->p) return -1;
  return static_cast<unsigned char>(*t->p++);
}

int sourceChar(void* data) { return static_cast<DataSource*>(data)->getByte(); }

// A bracketed source code of d hexadecimal digits. A one-byte map also takes
// codes written with four digits whose value is a byte (<00AD>): writers of
// simple fonts' maps give them so, and skipping them lost the characters.
bool sourceCode(const char* tok, int n, int d, uint32_t* code) {
  if (!isBracketed(tok, n)) return false;
  // Example: with d 2, "<41>" (n 4) is read directly. "<00AD>" (n 6) is read as four digits and
  // kept because 0xAD fits a byte, while "<01AD>" is rejected.
  if (n == d + 2) return parseHexDigits(tok + 1, d, code);
  return d == 2 && n == 6 && parseHexDigits(tok + 1, 4, code) && *code <= 0xFF;
}

}  // namespace

// The direct array starts zeroed because lookup treats 0 as "no mapping". entryIndex_ is made only
// with the first multi-value entry.
ToUnicodeTable::ToUnicodeTable(GString* tag, uint32_t directLength)
    : tag_(tag),
      direct_(nullptr),
      directLength_(directLength),
      entries_(nullptr),
      entryIndex_(nullptr),
      entryCount_(0),
      entryCapacity_(0),
      refCount_(1) {
  if (directLength) {
    direct_ = static_cast<uint32_t*>(checkedAllocArray(static_cast<int>(directLength), sizeof(uint32_t)));
    std::memset(direct_, 0, directLength * sizeof(uint32_t));
  }
}

ToUnicodeTable::~ToUnicodeTable() {
  delete tag_;
  checkedFree(direct_);
  checkedFree(entries_);
  checkedFree(entryIndex_);
}

// No tag is set, so matchesTag is false for this table and a cache never finds it.
ToUnicodeTable* ToUnicodeTable::fromCodeValues(const uint32_t values[256]) {
  ToUnicodeTable* t = new ToUnicodeTable(nullptr, 256);
  std::memcpy(t->direct_, values, 256 * sizeof(uint32_t));
  return t;
}

// The entry index is copied with directLength_ elements, the length growDirect keeps it at, so the
// copy finds the same entries. The copy's capacity equals its count, so its next append
// reallocates.
ToUnicodeTable* ToUnicodeTable::copy() const {
  ToUnicodeTable* t = new ToUnicodeTable(tag_ ? new GString(*tag_) : nullptr, directLength_);
  if (directLength_) std::memcpy(t->direct_, direct_, directLength_ * sizeof(uint32_t));
  if (entryCount_ > 0) {
    t->entries_ = static_cast<MultiEntry*>(checkedAllocArray(entryCount_, static_cast<int>(sizeof(MultiEntry))));
    std::memcpy(t->entries_, entries_, static_cast<size_t>(entryCount_) * sizeof(MultiEntry));
    t->entryCount_ = t->entryCapacity_ = entryCount_;
  }
  if (entryIndex_) {
    t->entryIndex_ = static_cast<int32_t*>(checkedAllocArray(static_cast<int>(directLength_), sizeof(int32_t)));
    std::memcpy(t->entryIndex_, entryIndex_, directLength_ * sizeof(int32_t));
  }
  return t;
}

ToUnicodeTable* ToUnicodeTable::parseCMapText(const GString* text, int bits) {
  // Starts with a 256-code direct map, which addMapping grows for higher codes. On an exception
  // the only reference is released, which frees the partly filled table before the rethrow.
  ToUnicodeTable* t = new ToUnicodeTable(nullptr, 256);
  try {
    t->mergeCMapText(text, bits);
  } catch (...) {
    t->release();
    throw;
  }
  return t;
}

void ToUnicodeTable::mergeCMapText(const GString* text, int bits) {
  TextChars chars{text->cString()};
  PSTokenReader reader(textChar, &chars);
  parseCMap(&reader, bits, 0);
}

// d is the number of hexadecimal digits in a source code: 2 for 8-bit maps and 4 for 16-bit maps.
void ToUnicodeTable::parseCMap(PSTokenReader* reader, int bits, int depth) {
  const int d = bits / 4;
  char tok1[tokenSize], tok2[tokenSize], tok3[tokenSize];
  int n1, n2, n3;
  // The loop keeps a two-token window: tok1 is the token before tok2. At "usecmap", tok1 holds the
  // CMap's name, and the begin keywords are recognized in tok2. Each section refills tok1 when it
  // ends, so the window restarts after it.
  if (!reader->nextToken(tok1, tokenSize, &n1)) return;
  while (reader->nextToken(tok2, tokenSize, &n2)) {
    if (!std::strcmp(tok2, "usecmap")) {
      EngineSettings* settings = theEngineSettings;
      // Only a name operand is followed, only while settings exist, and nesting stops at
      // maxUseDepth, so a CMap that uses itself still ends. The used CMap's mappings are added
      // first, and later single-value mappings in this text overwrite their direct values.
      if (tok1[0] == '/' && settings && depth < maxUseDepth) {
        if (DataSource* f = settings->openToUnicodeFile(tok1 + 1)) {
          PSTokenReader inner(sourceChar, f);
          try {
            parseCMap(&inner, bits, depth + 1);
          } catch (...) {
            // The source is deleted on both the exception path and the normal path.
            delete f;
            throw;
          }
          delete f;
        }
      }
      if (!reader->nextToken(tok1, tokenSize, &n1)) break;
    } else if (!std::strcmp(tok2, "beginbfchar")) {
      // Reads pairs of source code and destination string until "endbfchar". A pair cut short by
      // the end keyword ends the section. A pair with an unusable code, or with an unbracketed
      // destination such as a name, is skipped.
      while (reader->nextToken(tok1, tokenSize, &n1) && std::strcmp(tok1, "endbfchar")) {
        if (!reader->nextToken(tok2, tokenSize, &n2) || !std::strcmp(tok2, "endbfchar")) break;
        uint32_t code;
        if (!sourceCode(tok1, n1, d, &code) || !isBracketed(tok2, n2)) continue;
        addMapping(code, tok2 + 1, n2 - 2, 0);
      }
      if (!reader->nextToken(tok1, tokenSize, &n1)) break;
    } else if (!std::strcmp(tok2, "beginbfrange")) {
      // Reads triples of start, end and target. The target is either a "[" array holding one
      // string per code, or one string that is counted up for each code.
      while (reader->nextToken(tok1, tokenSize, &n1) && std::strcmp(tok1, "endbfrange")) {
        if (!reader->nextToken(tok2, tokenSize, &n2) || !std::strcmp(tok2, "endbfrange")) break;
        if (!reader->nextToken(tok3, tokenSize, &n3) || !std::strcmp(tok3, "endbfrange")) break;
        uint32_t start, end;
        if (!sourceCode(tok1, n1, d, &start) || !sourceCode(tok2, n2, d, &end)) continue;
        if (!std::strcmp(tok3, "[")) {
          char tok[tokenSize];
          int n;
          bool closed = false;
          // Array element i goes to code start + i. Once start + i passes end the loop stops, and
          // the remaining elements are skipped below. closed records that "]" or the end of data
          // was already read.
          for (uint32_t i = 0;; ++i) {
            if (!reader->nextToken(tok, tokenSize, &n)) {
              closed = true;
              break;
            }
            if (!std::strcmp(tok, "]")) {
              closed = true;
              break;
            }
            if (start + i > end) break;
            if (isBracketed(tok, n)) addMapping(start + i, tok + 1, n - 2, 0);
          }
          // Elements beyond the range end are skipped up to the closing
          // bracket, so that they are not read as the next range.
          while (!closed && reader->nextToken(tok, tokenSize, &n) && std::strcmp(tok, "]")) {
          }
        } else if (isBracketed(tok3, n3)) {
          // Each code gets the target plus code - start, so <20> <22> <0041> maps 0x20, 0x21 and
          // 0x22 to 0x41, 0x42 and 0x43. When start > end, nothing is added.
          for (uint32_t code = start; code <= end; ++code) addMapping(code, tok3 + 1, n3 - 2, code - start);
        }
      }
      if (!reader->nextToken(tok1, tokenSize, &n1)) break;
    } else {
      // Any other token slides into tok1 together with its terminator, keeping the window ready
      // for the next keyword.
      std::memcpy(tok1, tok2, static_cast<size_t>(n2) + 1);
      n1 = n2;
    }
  }
}

// Grows both per-code arrays to newLength together and zeroes the new part. This keeps the rule
// that entryIndex_, when present, has directLength_ elements.
void ToUnicodeTable::growDirect(uint32_t newLength) {
  direct_ = static_cast<uint32_t*>(checkedReallocArray(direct_, static_cast<int>(newLength), sizeof(uint32_t)));
  std::memset(direct_ + directLength_, 0, (newLength - directLength_) * sizeof(uint32_t));
  if (entryIndex_) {
    entryIndex_ =
        static_cast<int32_t*>(checkedReallocArray(entryIndex_, static_cast<int>(newLength), sizeof(int32_t)));
    std::memset(entryIndex_ + directLength_, 0, (newLength - directLength_) * sizeof(int32_t));
  }
  directLength_ = newLength;
}

// entryIndex_ holds index + 1, so 0 means no entry. A table with no index, or a code beyond the
// map, has no entry.
ToUnicodeTable::MultiEntry* ToUnicodeTable::findEntry(uint32_t code) const {
  if (!entryIndex_ || code >= directLength_ || !entryIndex_[code]) return nullptr;
  return &entries_[entryIndex_[code] - 1];
}

// entryIndex_ is indexed without a check, so the caller keeps code below directLength_. Only the
// first entry of a code is indexed.
ToUnicodeTable::MultiEntry* ToUnicodeTable::appendEntry(uint32_t code, int growBy) {
  if (!entryIndex_) {
    entryIndex_ = static_cast<int32_t*>(checkedAllocArray(static_cast<int>(directLength_), sizeof(int32_t)));
    std::memset(entryIndex_, 0, directLength_ * sizeof(int32_t));
  }
  if (entryCount_ == entryCapacity_) {
    // At least the given step, and geometric beyond it: a range over many
    // codes with multi-value targets adds tens of thousands of entries.
    int step = entryCapacity_ > growBy ? entryCapacity_ : growBy;
    // With growBy 16 the capacity goes 0, 16, 32, 64: it steps by 16 until the capacity exceeds
    // the step, then doubles.
    entries_ = static_cast<MultiEntry*>(
        checkedReallocArray(entries_, entryCapacity_ + step, static_cast<int>(sizeof(MultiEntry))));
    entryCapacity_ += step;
  }
  MultiEntry* e = &entries_[entryCount_++];
  std::memset(e, 0, sizeof(*e));
  e->code = code;
  // After the increment, entryCount_ is index + 1 of e.
  if (!entryIndex_[code]) entryIndex_[code] = entryCount_;
  return e;
}

// The direct map is grown to the next multiple of 256 above code: code 300 gives (556 & ~255) =
// 512.
void ToUnicodeTable::addMapping(uint32_t code, const char* digits, int n, uint32_t offset) {
  // Codes come from d hexadecimal digits, so at most 0xFFFF for 16-bit maps
  // and the map grows by at most one step per code.
  if (code >= directLength_) growDirect((code + 256) & ~uint32_t(255));
  // One to four digits are a single value, stored directly with the range offset added; a parse
  // failure keeps the earlier value. Five or more digits go to a multi-value entry.
  if (n <= 4) {
    uint32_t u;
    if (parseHexDigits(digits, n, &u)) direct_[code] = u + offset;
    return;
  }
  // This clear is needed because lookup returns a non-zero direct value without consulting the
  // entries.
  direct_[code] = 0;
  // Lookups find the earliest entry of a code: a later one would never be
  // seen, so it is not stored (a hostile CMap could repeat a code without end).
  if (findEntry(code)) return;
  MultiEntry* e = appendEntry(code, 16);
  // The digits are UTF-16: a high surrogate followed by a low one is one
  // character beyond the Basic Multilingual Plane (mathematical letters,
  // emoji), which a range's offset then counts on from.
  int count = 0;
  // Each group of four digits is one UTF-16 unit. Digits after the last full group, and values
  // beyond maxValues, are dropped. Example: D835DC00 gives 0x10000 + (0x35 << 10) + 0 = 0x1D400.
  for (int j = 0; j + 4 <= n && count < maxValues; j += 4) {
    uint32_t v = 0, low = 0;
    parseHexDigits(digits + j, 4, &v);
    if (v >= 0xD800 && v <= 0xDBFF && j + 8 <= n && parseHexDigits(digits + j + 4, 4, &low) && low >= 0xDC00 &&
        low <= 0xDFFF) {
      v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
      j += 4;
    }
    e->values[count++] = v;
  }
  // Only the last value gets the offset, so in a range whose target is "0066 0069", successive
  // codes give f then i, f then j, and so on. count is at least 1 here, because n >= 5 lets the
  // first group fit.
  e->values[count - 1] += offset;
  e->count = count;
}

int ToUnicodeTable::lookup(uint32_t code, uint32_t* out, int capacity) const {
  // A code past the map or a capacity of 0 gives 0. A direct value wins over an entry, and a
  // multi-value result is cut to capacity.
  if (code >= directLength_ || capacity <= 0) return 0;
  if (direct_[code]) {
    out[0] = direct_[code];
    return 1;
  }
  const MultiEntry* e = findEntry(code);
  if (!e) return 0;
  int n = e->count < capacity ? e->count : capacity;
  for (int j = 0; j < n; ++j) out[j] = e->values[j];
  return n;
}

// Codes at or beyond directLength_ are ignored and do not grow the map. One value goes to the
// direct map. Any other count, including 0, goes to the code's first entry, or a new one, with
// count clamped to 0..maxValues.
void ToUnicodeTable::setMapping(uint32_t code, const uint32_t* values, int count) {
  if (code >= directLength_) return;
  if (count == 1) {
    direct_[code] = values[0];
    return;
  }
  MultiEntry* e = findEntry(code);
  if (!e) e = appendEntry(code, 8);
  direct_[code] = 0;
  if (count < 0) count = 0;
  if (count > maxValues) count = maxValues;
  for (int j = 0; j < count; ++j) e->values[j] = values[j];
  e->count = count;
}

// Line k (counting from 0) gives the value of CID k. The array starts at 32768 values and doubles
// when full. The table is made with no direct map and then takes ownership of the array, so
// directLength_ equals the number of lines.
ToUnicodeTable* ToUnicodeTable::loadCidToUnicodeFile(const GString* fileName, const GString* collection) {
  DataSource f;
  if (!f.open(fileName->cString(), "r")) return nullptr;
  uint32_t capacity = 32768;
  uint32_t* values = static_cast<uint32_t*>(checkedAllocArray(static_cast<int>(capacity), sizeof(uint32_t)));
  uint32_t count = 0;
  char line[64];
  try {
    while (f.readLine(line, sizeof(line))) {
      if (count == capacity) {
        values = static_cast<uint32_t*>(checkedReallocArray(values, static_cast<int>(capacity * 2), sizeof(uint32_t)));
        capacity *= 2;
      }
      // Leading hexadecimal digits; anything else gives 0.
      const char* p = line;
      while (*p == ' ' || *p == '\t') ++p;
      uint32_t v = 0;
      // At most eight digits are read, so a value fits 32 bits. A line with no leading hexadecimal
      // digits gives 0, which lookup treats as unmapped.
      for (int i = 0, dgt; i < 8 && (dgt = hexDigitValue(p[i])) >= 0; ++i) v = (v << 4) | static_cast<uint32_t>(dgt);
      values[count++] = v;
    }
  } catch (...) {
    checkedFree(values);
    throw;
  }
  ToUnicodeTable* t = new ToUnicodeTable(new GString(*collection), 0);
  t->direct_ = values;
  t->directLength_ = count;
  return t;
}

ToUnicodeTable* ToUnicodeTable::loadUnicodeToUnicodeFile(const GString* fileName) {
  DataSource f;
  if (!f.open(fileName->cString(), "r")) return nullptr;
  // While loading, directLength_ is set to the capacity so that findEntry and appendEntry accept
  // every code read so far. At the end it is cut to highest + 1, leaving the arrays larger than
  // the length. Example: a code of 0x1F600 doubles the capacity from 4096 to 131072, and the final
  // length is 0x1F601.
  ToUnicodeTable* t = new ToUnicodeTable(new GString(*fileName), 4096);
  uint32_t capacity = 4096;
  uint32_t highest = 0;
  bool any = false;
  char line[256];
  try {
    while (f.readLine(line, sizeof(line))) {
      char* tokens[1 + maxValues];
      int n = splitBlankSeparated(line, tokens, 1 + maxValues);
      uint32_t code;
      // Lines with fewer than two tokens, a non-hexadecimal code or a code above U+10FFFF are
      // skipped. Values stop at the first token that does not parse.
      if (n < 2 || !parseHexDigits(tokens[0], static_cast<int>(std::strlen(tokens[0])), &code) || code > maxUnicodeCode)
        continue;
      uint32_t values[maxValues];
      int count = 0;
      for (int i = 1; i < n && parseHexDigits(tokens[i], static_cast<int>(std::strlen(tokens[i])), &values[count]); ++i)
        ++count;
      if (!count) continue;
      if (code >= capacity) {
        uint32_t newCapacity = capacity;
        while (code >= newCapacity) newCapacity *= 2;
        // growDirect extends from directLength_, so the old capacity is set there first.
        t->directLength_ = capacity;
        t->growDirect(newCapacity);
        capacity = newCapacity;
      }
      t->directLength_ = capacity;  // room for setMapping while loading
      if (count == 1) {
        t->direct_[code] = values[0];
      } else {
        t->direct_[code] = 0;
        // As in addMapping, a repeated code keeps its first multi-value entry.
        if (!t->findEntry(code)) {
          MultiEntry* e = t->appendEntry(code, 16);
          e->count = count;
          for (int j = 0; j < count; ++j) e->values[j] = values[j];
        }
      }
      if (!any || code > highest) highest = code;
      any = true;
    }
  } catch (...) {
    t->release();
    throw;
  }
  t->directLength_ = any ? highest + 1 : 0;
  return t;
}

// Relaxed order is enough to add a reference, since the caller already holds one. The
// acquire-release decrement in release makes all earlier writes visible before the last holder
// deletes the table.
void ToUnicodeTable::addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }

void ToUnicodeTable::release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool ToUnicodeTable::matchesTag(const GString* text) const { return tag_ && !tag_->compare(text); }

ToUnicodeTableCache::ToUnicodeTableCache(int size) : tables_(nullptr), size_(size > 0 ? size : 1) {
  tables_ = new ToUnicodeTable*[size_]();
}

ToUnicodeTableCache::~ToUnicodeTableCache() {
  for (int i = 0; i < size_; ++i)
    if (tables_[i]) tables_[i]->release();
  delete[] tables_;
}

// A hit moves the table to the front, shifting the tables ahead of it back by one, and gives the
// caller a reference of its own.
ToUnicodeTable* ToUnicodeTableCache::find(const GString* tag) {
  for (int i = 0; i < size_; ++i) {
    ToUnicodeTable* t = tables_[i];
    if (t && t->matchesTag(tag)) {
      for (int j = i; j > 0; --j) tables_[j] = tables_[j - 1];
      tables_[0] = t;
      t->addRef();
      return t;
    }
  }
  return nullptr;
}

void ToUnicodeTableCache::add(ToUnicodeTable* table) {
  // The table in the last slot loses the cache's reference as it is shifted out; a table still
  // referenced elsewhere stays alive.
  if (tables_[size_ - 1]) tables_[size_ - 1]->release();
  for (int j = size_ - 1; j > 0; --j) tables_[j] = tables_[j - 1];
  tables_[0] = table;
  table->addRef();
}
