// Code (or CID) to Unicode tables: from glyph names, from a font's ToUnicode
// CMap, or from collection files. Shared and reference-counted.
#pragma once

#include <atomic>
#include <cstdint>

class GString;
class PSTokenReader;

class ToUnicodeTable {
 public:
  static const int maxValues = 8;

  // A table with no tag whose 256-entry direct map copies values.
  static ToUnicodeTable* fromCodeValues(const uint32_t values[256]);
  // A table filled from CMap text (NUL-terminated). bits: 8 for simple
  // fonts, 16 for CID fonts.
  static ToUnicodeTable* parseCMapText(const GString* text, int bits);
  // One value per line (hexadecimal), for CID 0, 1, ...; null when the file
  // does not open. Tagged with the collection name.
  static ToUnicodeTable* loadCidToUnicodeFile(const GString* fileName, const GString* collection);
  // Lines "code value..." in hexadecimal; null when the file does not open.
  // Tagged with the file name.
  static ToUnicodeTable* loadUnicodeToUnicodeFile(const GString* fileName);

  // A private copy (reference count 1, same tag) that can be changed
  // without touching the tables shared through the caches.
  ToUnicodeTable* copy() const;

  void mergeCMapText(const GString* text, int bits);
  // Values of code into out (at most capacity); returns the count, 0 for none.
  int lookup(uint32_t code, uint32_t* out, int capacity) const;
  // Replaces the mapping of a code below the direct map length (others are
  // ignored).
  void setMapping(uint32_t code, const uint32_t* values, int count);

  void addRef();
  void release();
  bool matchesTag(const GString* text) const;
  uint32_t directLength() const { return directLength_; }

 private:
  struct MultiEntry {
    uint32_t code;
    uint32_t values[maxValues];
    int32_t count;
  };

  ToUnicodeTable(GString* tag, uint32_t directLength);
  ~ToUnicodeTable();
  ToUnicodeTable(const ToUnicodeTable&) = delete;
  ToUnicodeTable& operator=(const ToUnicodeTable&) = delete;

  void parseCMap(PSTokenReader* reader, int bits, int depth);
  void addMapping(uint32_t code, const char* digits, int n, uint32_t offset);
  void growDirect(uint32_t newLength);
  // The first multi-value entry of code, or null.
  MultiEntry* findEntry(uint32_t code) const;
  // A new entry for code (below the direct map length), indexed as its
  // first one when it has none yet.
  MultiEntry* appendEntry(uint32_t code, int growBy);

  GString* tag_;
  uint32_t* direct_;
  uint32_t directLength_;
  MultiEntry* entries_;
  // Per code of the direct map: index + 1 of its first entry, 0 for none.
  // Made with the first entry.
  int32_t* entryIndex_;
  int32_t entryCount_;
  int32_t entryCapacity_;
  std::atomic<int32_t> refCount_;
};

// A fixed number of tables, most recently used first; owns one reference of
// each. Not locked: the engine settings use it under their main lock.
class ToUnicodeTableCache {
 public:
  explicit ToUnicodeTableCache(int size);
  ToUnicodeTableCache(const ToUnicodeTableCache&) = delete;
  ToUnicodeTableCache& operator=(const ToUnicodeTableCache&) = delete;
  ~ToUnicodeTableCache();

  // The table tagged text with one reference for the caller, or null.
  ToUnicodeTable* find(const GString* tag);
  // The cache takes a reference of its own.
  void add(ToUnicodeTable* table);

 private:
  ToUnicodeTable** tables_;
  int size_;
};
