// Name tables of the font code: glyph name to Unicode value or Mac Roman
// code (GlyphNameHash), and the name-to-width tables of the standard fonts
// (NameCodeHash, chained over an array the caller keeps alive).
#pragma once

#include <cstdint>

// A name table laid out at build time: no pointers to relocate when the
// program starts, nothing built at run time. The names stand one after
// another in text, each ended by a zero byte; entry i's name starts at
// text + starts[i] and has values[i]. slots hold entry + 1 (0: empty), each
// entry in the first free slot from hashName(name) % slotCount on.
struct StaticNameTable {
  const char* text;
  const uint16_t* starts;
  const uint16_t* values;
  const uint16_t* slots;
  int32_t count;
  int32_t slotCount;

  // True with the value when name is in the table.
  bool find(const char* name, int32_t* value) const;
};

class GlyphNameHash {
 public:
  // Over base (may be null), a table that lives as long as the hash: names
  // added later are found first.
  explicit GlyphNameHash(const StaticNameTable* base = nullptr);
  GlyphNameHash(const GlyphNameHash&) = delete;
  GlyphNameHash& operator=(const GlyphNameHash&) = delete;
  ~GlyphNameHash();

  // A name already present takes the new value.
  void add(const char* name, int32_t value);
  // The same, keeping the name itself (no copy): it must outlive the hash.
  void addStatic(const char* name, int32_t value);
  // The value, or 0 when the name is absent.
  int32_t lookup(const char* name) const;

  // Slots and entries of the names added (the base table not counted).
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
  const StaticNameTable* base_;
};

// The values of a name in the conventional numeric forms that fonts use for
// characters outside the glyph list: "uni" then groups of four upper-case
// hexadecimal digits (a value each, several for a ligature), or "u" then four
// to six such digits (one value). At most capacity values go to out; the
// count is returned, 0 when the name has neither form or a value is a
// surrogate (D800-DFFF) or above 10FFFF.
int numericFormGlyphNameValues(const char* name, uint32_t* out, int capacity);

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
