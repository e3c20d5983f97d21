/*
 * Converts Unicode values to the bytes of an output encoding. A map takes one of three forms: a
 * built-in range table it does not own, a built-in encoder function, or a map file read through
 * the engine settings. A file map holds owned ranges plus a list of multi-byte entries. encode
 * tries the ranges by binary search and then scans the entries. Maps are shared by reference
 * count, and a four-slot cache keeps the most recently used file maps.
 */
#include "engine/core/textmap/UnicodeOutputMap.h"

#include <cstring>

#include "engine/core/source/DataSource.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/TextScan.h"

namespace {

// The whole token as 1 to 8 hexadecimal digits.
bool parseHexToken(const char* s, uint32_t* out) {
  // More than eight digits are rejected, so the value fits 32 bits.
  size_t n = std::strlen(s);
  return n <= 8 && parseHexDigits(s, static_cast<int>(n), out);
}

}  // namespace

// A file map starts empty in formFile form, so the destructor frees the ranges that loadFile
// allocates.
UnicodeOutputMap::UnicodeOutputMap(const GString* encodingName)
    : encodingName_(new GString(*encodingName)),
      form_(formFile),
      unicodeOutput_(0),
      ranges_(nullptr),
      encoder_(nullptr),
      rangeCount_(0),
      entries_(nullptr),
      entryCount_(0),
      refCount_(1) {}

UnicodeOutputMap::UnicodeOutputMap(const char* encodingName, bool unicodeOutput, const UnicodeOutputRange* ranges,
                                   int count)
    : encodingName_(new GString(encodingName)),
      form_(formRanges),
      unicodeOutput_(unicodeOutput ? 1 : 0),
      ranges_(ranges),
      encoder_(nullptr),
      rangeCount_(count),
      entries_(nullptr),
      entryCount_(0),
      refCount_(1) {}

UnicodeOutputMap::UnicodeOutputMap(const char* encodingName, bool unicodeOutput, UnicodeEncoderFunc encoder)
    : encodingName_(new GString(encodingName)),
      form_(formEncoder),
      unicodeOutput_(unicodeOutput ? 1 : 0),
      ranges_(nullptr),
      encoder_(encoder),
      rangeCount_(0),
      entries_(nullptr),
      entryCount_(0),
      refCount_(1) {}

UnicodeOutputMap::~UnicodeOutputMap() {
  delete encodingName_;
  if (form_ == formFile) checkedFree(const_cast<UnicodeOutputRange*>(ranges_));
  checkedFree(entries_);
}

// With no settings given and no global settings, no file can be found.
UnicodeOutputMap* UnicodeOutputMap::loadFile(const GString* encodingName, EngineSettings* settings) {
  if (!settings) settings = theEngineSettings;
  if (!settings) return nullptr;
  DataSource* f = settings->openUnicodeMapFile(encodingName);
  if (!f) return nullptr;
  UnicodeOutputMap* map = new UnicodeOutputMap(encodingName);
  UnicodeOutputRange* ranges = nullptr;
  int rangeCapacity = 0, entryCapacity = 0;
  char line[256];
  try {
    while (f->readLine(line, sizeof(line))) {
      char* tok[3];
      // Only the first three tokens count.
      int n = splitBlankSeparated(line, tok, 3);
      if (n < 2) continue;
      // Two tokens: one value and its code.
      const char* codeText = n == 2 ? tok[1] : tok[2];
      size_t len = std::strlen(codeText);
      // A code of up to nine characters makes a range of len / 2 output bytes: "3000 8140" is a
      // two-byte range of one value. A one-character code gives 0 bytes and the line is skipped.
      if (len < 10) {
        UnicodeOutputRange r;
        if (!parseHexToken(tok[0], &r.first) || !parseHexToken(n == 2 ? tok[0] : tok[1], &r.last) ||
            !parseHexToken(codeText, &r.firstCode))
          continue;
        r.bytes = static_cast<uint32_t>(len / 2);
        if (r.bytes == 0) continue;
        if (map->rangeCount_ == rangeCapacity) {
          rangeCapacity = rangeCapacity ? 2 * rangeCapacity : 8;
          ranges = static_cast<UnicodeOutputRange*>(
              checkedReallocArray(ranges, rangeCapacity, static_cast<int>(sizeof(UnicodeOutputRange))));
          // ranges_ is updated after each realloc, so the destructor frees the current block even
          // if a later line throws.
          map->ranges_ = ranges;
        }
        ranges[map->rangeCount_++] = r;
      } else if (n == 2) {
        // Codes longer than an entry holds are not representable.
        if (len / 2 > sizeof(MultiByteEntry::bytes)) continue;
        uint32_t u;
        if (!parseHexToken(tok[0], &u)) continue;
        MultiByteEntry e;
        std::memset(&e, 0, sizeof(e));
        e.u = u;
        e.count = static_cast<int32_t>(len / 2);
        bool ok = true;
        // Only two-token lines with a longer code get here. Each pair of characters becomes one
        // byte, an odd last digit is ignored, and a pair that is not hexadecimal drops the whole
        // line.
        for (int i = 0; i < e.count; ++i) {
          int hi = hexDigitValue(codeText[2 * i]), lo = hexDigitValue(codeText[2 * i + 1]);
          if (hi < 0 || lo < 0) {
            ok = false;
            break;
          }
          e.bytes[i] = static_cast<uint8_t>((hi << 4) | lo);
        }
        if (!ok) continue;
        if (map->entryCount_ == entryCapacity) {
          entryCapacity += 16;
          map->entries_ = static_cast<MultiByteEntry*>(
              checkedReallocArray(map->entries_, entryCapacity, static_cast<int>(sizeof(MultiByteEntry))));
        }
        map->entries_[map->entryCount_++] = e;
      }
    }
  } catch (...) {
    delete f;
    map->release();
    throw;
  }
  delete f;
  return map;
}

// An encoder-form map hands the work entirely to its function. Otherwise the binary search finds
// the last range whose first value is at most u. If u lies within that range, firstCode + (u -
// first) is written big-endian in r.bytes bytes: firstCode 0x8140 with u = first + 1 gives 0x81
// 0x41. Output larger than size gives 0 rather than a partial code. The entries are scanned only
// when no range holds u.
int UnicodeOutputMap::encode(uint32_t u, uint8_t* buf, int size) const {
  if (form_ == formEncoder) return encoder_(u, buf, size);
  if (rangeCount_ > 0 && u >= ranges_[0].first) {
    int lo = 0, hi = rangeCount_;
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      if (u < ranges_[mid].first) hi = mid;
      else lo = mid;
    }
    const UnicodeOutputRange& r = ranges_[lo];
    if (u <= r.last) {
      int n = static_cast<int>(r.bytes);
      if (n > size) return 0;
      uint32_t code = r.firstCode + (u - r.first);
      for (int i = n - 1; i >= 0; --i) {
        buf[i] = static_cast<uint8_t>(code);
        code >>= 8;
      }
      return n;
    }
  }
  for (int i = 0; i < entryCount_; ++i) {
    if (entries_[i].u == u) {
      if (entries_[i].count > size) return 0;
      std::memcpy(buf, entries_[i].bytes, static_cast<size_t>(entries_[i].count));
      return entries_[i].count;
    }
  }
  return 0;
}

void UnicodeOutputMap::addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }

void UnicodeOutputMap::release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool UnicodeOutputMap::matches(const GString* encodingName) const { return !encodingName_->compare(encodingName); }

UnicodeOutputMapCache::UnicodeOutputMapCache(EngineSettings* settings) : settings_(settings), maps_() {}

UnicodeOutputMapCache::~UnicodeOutputMapCache() {
  for (UnicodeOutputMap* m : maps_)
    if (m) m->release();
}

// A hit moves the map to the front and adds a reference for the caller. A miss loads the file,
// evicts the last map and keeps a reference beside the caller's. A failed load caches nothing, so
// the file is tried again next time.
UnicodeOutputMap* UnicodeOutputMapCache::get(const GString* encodingName) {
  for (int i = 0; i < size; ++i) {
    UnicodeOutputMap* m = maps_[i];
    if (m && m->matches(encodingName)) {
      for (int j = i; j > 0; --j) maps_[j] = maps_[j - 1];
      maps_[0] = m;
      m->addRef();
      return m;
    }
  }
  UnicodeOutputMap* m = UnicodeOutputMap::loadFile(encodingName, settings_);
  if (!m) return nullptr;
  if (maps_[size - 1]) maps_[size - 1]->release();
  for (int j = size - 1; j > 0; --j) maps_[j] = maps_[j - 1];
  maps_[0] = m;
  m->addRef();
  return m;
}
