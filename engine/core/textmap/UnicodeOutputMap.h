// Unicode to output-encoding bytes: the built-in range tables and encoder
// functions, and maps loaded from map files. Shared and reference-counted.
#pragma once

#include <atomic>
#include <cstdint>

class GString;
class EngineSettings;

struct UnicodeOutputRange {
  uint32_t first;      // first Unicode value
  uint32_t last;       // last Unicode value
  uint32_t firstCode;  // output code of first
  uint32_t bytes;      // output length, 1 to 4
};

// Writes the bytes of u into buf (size bytes); returns their count, 0 when
// u is not representable or does not fit.
using UnicodeEncoderFunc = int (*)(uint32_t u, uint8_t* buf, int size);

class UnicodeOutputMap {
 public:
  enum Form : int32_t { formFile = 0, formRanges = 1, formEncoder = 2 };

  // A built-in range table (static ranges, sorted, not owned).
  UnicodeOutputMap(const char* encodingName, bool unicodeOutput, const UnicodeOutputRange* ranges, int count);
  // A built-in encoder function.
  UnicodeOutputMap(const char* encodingName, bool unicodeOutput, UnicodeEncoderFunc encoder);

  // The map file registered for encodingName in settings (the global
  // settings when null); null when none opens.
  static UnicodeOutputMap* loadFile(const GString* encodingName, EngineSettings* settings = nullptr);

  int encode(uint32_t u, uint8_t* buf, int size) const;
  bool isUnicode() const { return unicodeOutput_ != 0; }
  Form form() const { return form_; }
  const GString* encodingName() const { return encodingName_; }

  void addRef();
  void release();
  bool matches(const GString* encodingName) const;

 private:
  struct MultiByteEntry {
    uint32_t u;
    uint8_t bytes[16];
    int32_t count;
  };

  explicit UnicodeOutputMap(const GString* encodingName);
  ~UnicodeOutputMap();
  UnicodeOutputMap(const UnicodeOutputMap&) = delete;
  UnicodeOutputMap& operator=(const UnicodeOutputMap&) = delete;

  GString* encodingName_;
  Form form_;
  int32_t unicodeOutput_;
  const UnicodeOutputRange* ranges_;  // owned for formFile
  UnicodeEncoderFunc encoder_;
  int32_t rangeCount_;
  MultiByteEntry* entries_;
  int32_t entryCount_;
  std::atomic<int32_t> refCount_;
};

// The four most recently used file maps; owns one reference of each. Not
// locked: the engine settings use it under their output-map cache lock.
class UnicodeOutputMapCache {
 public:
  explicit UnicodeOutputMapCache(EngineSettings* settings = nullptr);
  UnicodeOutputMapCache(const UnicodeOutputMapCache&) = delete;
  UnicodeOutputMapCache& operator=(const UnicodeOutputMapCache&) = delete;
  ~UnicodeOutputMapCache();

  // A map with one reference for the caller, or null.
  UnicodeOutputMap* get(const GString* encodingName);

  static const int size = 4;

 private:
  EngineSettings* settings_;
  UnicodeOutputMap* maps_[size];
};

// The six built-in maps: "Latin1", "ASCII7", "Symbol", "ZapfDingbats",
// "UTF-8" and "UCS-2", newly made (one reference each), in that order.
const int builtinUnicodeMapCount = 6;
void makeBuiltinUnicodeMaps(UnicodeOutputMap* maps[builtinUnicodeMapCount]);

int encodeUtf8(uint32_t u, uint8_t* buf, int size);
int encodeUcs2(uint32_t u, uint8_t* buf, int size);
