// Name tables of the font code: glyph name to Unicode value or Mac Roman
// code (GlyphNameHash), and the name-to-width tables of the standard fonts
// (NameCodeHash, chained over an array the caller keeps alive).
#pragma once

#include <cstdint>

class GlyphNameHash {
 public:
  GlyphNameHash();
  GlyphNameHash(const GlyphNameHash&) = delete;
  GlyphNameHash& operator=(const GlyphNameHash&) = delete;
  ~GlyphNameHash();

  // A name already present takes the new value.
  void add(const char* name, int32_t value);
  // The same, keeping the name itself (no copy): it must outlive the hash.
  void addStatic(const char* name, int32_t value);
  // The value, or 0 when the name is absent.
  int32_t lookup(const char* name) const;

  int slotCount() const { return slotCount_; }
  int entryCount() const { return entryCount_; }

  static uint32_t hashName(const char* name);

 private:
  struct Slot {
    const char* name;  // null: empty
    int32_t value;
    bool owned;  // name is a copy the hash frees
  };

  void grow();
  void insert(const char* name, int32_t value, bool copy);

  Slot* slots_;
  int32_t slotCount_;
  int32_t entryCount_;
};

struct NameCodeEntry {
  const char* name;
  uint16_t value;
  NameCodeEntry* next;
};

class NameCodeHash {
 public:
  // Links the entries in place: they must stay alive and writable.
  NameCodeHash(NameCodeEntry* entries, int count);
  NameCodeHash(const NameCodeHash&) = delete;
  NameCodeHash& operator=(const NameCodeHash&) = delete;
  ~NameCodeHash();

  bool lookup(const char* name, uint16_t* value) const;

 private:
  NameCodeEntry** buckets_;
  int32_t bucketCount_;
};
