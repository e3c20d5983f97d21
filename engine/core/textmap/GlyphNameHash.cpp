/*
 * Lookup tables from glyph names to numbers. GlyphNameHash is an open-addressing table with linear
 * probing that grows to twice its size plus one; on a miss it falls back to a read-only
 * StaticNameTable probed the same way with the same hash. numericFormGlyphNameValues reads the
 * numeric name forms without any table. NameCodeHash chains caller-owned entries into buckets. All
 * of them use hashName, so a name lands at the same start position in each table of a given size.
 */
#include "engine/core/textmap/GlyphNameHash.h"

#include <cstring>

#include "engine/core/base/GMem.h"

// Multiplies by 17 and adds each byte, wrapping modulo 2^32: "A" gives 65, and "AB" gives 17 * 65
// + 66 = 1171.
uint32_t GlyphNameHash::hashName(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = 17 * h + *p;
  return h;
}

// Probes from the hashed slot until an empty (0) slot. A slot holds entry + 1, hence the - 1 when
// indexing starts and values.
bool StaticNameTable::find(const char* name, int32_t* value) const {
  uint32_t h = GlyphNameHash::hashName(name) % static_cast<uint32_t>(slotCount);
  while (const uint16_t entry = slots[h]) {
    if (!std::strcmp(text + starts[entry - 1], name)) {
      *value = values[entry - 1];
      return true;
    }
    h = (h + 1) % static_cast<uint32_t>(slotCount);
  }
  return false;
}

// Starts with 31 empty slots; a zeroed Slot has a null name, which marks it empty.
GlyphNameHash::GlyphNameHash(const StaticNameTable* base)
    : slots_(nullptr), slotCount_(31), entryCount_(0), base_(base) {
  slots_ = static_cast<Slot*>(checkedAllocArray(slotCount_, static_cast<int>(sizeof(Slot))));
  std::memset(slots_, 0, sizeof(Slot) * static_cast<size_t>(slotCount_));
}

GlyphNameHash::~GlyphNameHash() {
  for (int i = 0; i < slotCount_; ++i)
    if (slots_[i].owned) checkedFree(const_cast<char*>(slots_[i].name));
  checkedFree(slots_);
}

// Reinserts each used slot by its hash into the larger table. The owned flag moves with its name,
// so the destructor still frees each copy exactly once. Sizes go 31, 63, 127.
void GlyphNameHash::grow() {
  Slot* old = slots_;
  int oldCount = slotCount_;
  int newCount = 2 * oldCount + 1;
  slots_ = static_cast<Slot*>(checkedAllocArray(newCount, static_cast<int>(sizeof(Slot))));
  std::memset(slots_, 0, sizeof(Slot) * static_cast<size_t>(newCount));
  slotCount_ = newCount;
  for (int i = 0; i < oldCount; ++i) {
    if (!old[i].name) continue;
    uint32_t h = hashName(old[i].name) % static_cast<uint32_t>(newCount);
    while (slots_[h].name) h = (h + 1) % static_cast<uint32_t>(newCount);
    slots_[h] = old[i];
  }
  checkedFree(old);
}

void GlyphNameHash::add(const char* name, int32_t value) { insert(name, value, true); }

void GlyphNameHash::addStatic(const char* name, int32_t value) { insert(name, value, false); }

void GlyphNameHash::insert(const char* name, int32_t value, bool copy) {
  // Keeping at most half the slots counted guarantees an empty slot, which ends every probe loop.
  // With 31 slots, an insertion made while 15 are counted grows the table to 63 first.
  if (entryCount_ >= slotCount_ / 2) grow();
  uint32_t h = hashName(name) % static_cast<uint32_t>(slotCount_);
  while (slots_[h].name && std::strcmp(slots_[h].name, name)) h = (h + 1) % static_cast<uint32_t>(slotCount_);
  // Only a new name is stored. A name already present keeps its stored pointer and ownership and
  // just takes the new value.
  if (!slots_[h].name) {
    slots_[h].name = copy ? duplicateCString(name) : name;
    slots_[h].owned = copy;
  }
  slots_[h].value = value;
  // Replacing counts as an addition too, which only makes growth come sooner.
  ++entryCount_;
}

// Added names are searched first, so they override base entries of the same name. A stored value
// of 0 cannot be told apart from absence.
int32_t GlyphNameHash::lookup(const char* name) const {
  uint32_t h = hashName(name) % static_cast<uint32_t>(slotCount_);
  while (slots_[h].name) {
    if (!std::strcmp(slots_[h].name, name)) return slots_[h].value;
    h = (h + 1) % static_cast<uint32_t>(slotCount_);
  }
  int32_t value = 0;
  return (base_ && base_->find(name, &value)) ? value : 0;
}

namespace {

int upperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of n upper-case hexadecimal digits, or -1.
int32_t upperHexRun(const char* s, int n) {
  int32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const int d = upperHexValue(s[i]);
    if (d < 0) return -1;
    v = (v << 4) | d;
  }
  return v;
}

// Rejects the -1 of a bad hex run as well as surrogates and values above 10FFFF.
bool isScalarValue(int32_t v) { return v >= 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

}  // namespace

int numericFormGlyphNameValues(const char* name, uint32_t* out, int capacity) {
  if (!name || name[0] != 'u' || capacity <= 0) return 0;
  const size_t n = std::strlen(name);
  // For the uni form, "uni0041" gives 0x41 and "uni00410042" gives two values. A digit count that
  // is not a multiple of four, or lower case such as "uni00e9", gives 0.
  if (name[1] == 'n' && name[2] == 'i') {
    const size_t digits = n - 3;
    if (digits == 0 || digits % 4) return 0;
    // Every group must be valid, even those past capacity.
    int count = 0;
    for (size_t i = 3; i < n; i += 4) {
      const int32_t v = upperHexRun(name + i, 4);
      if (!isScalarValue(v)) return 0;
      if (count < capacity) out[count++] = static_cast<uint32_t>(v);
    }
    return count;
  }
  // For the u form, 5 to 7 characters means 4 to 6 digits: "u1F600" gives 0x1F600, while "u41"
  // gives 0.
  if (n < 5 || n > 7) return 0;
  const int32_t v = upperHexRun(name + 1, static_cast<int>(n - 1));
  if (!isScalarValue(v)) return 0;
  out[0] = static_cast<uint32_t>(v);
  return 1;
}

// Uses one bucket per entry, and at least one. Each entry is pushed on the front of its chain, so
// among equal names the later entry is found first.
NameCodeHash::NameCodeHash(NameCodeEntry* entries, int count) : buckets_(nullptr), bucketCount_(count > 0 ? count : 1) {
  buckets_ = static_cast<NameCodeEntry**>(checkedAllocArray(bucketCount_, static_cast<int>(sizeof(NameCodeEntry*))));
  std::memset(buckets_, 0, sizeof(NameCodeEntry*) * static_cast<size_t>(bucketCount_));
  for (int i = 0; i < count; ++i) {
    uint32_t b = GlyphNameHash::hashName(entries[i].name) % static_cast<uint32_t>(bucketCount_);
    entries[i].next = buckets_[b];
    buckets_[b] = &entries[i];
  }
}

NameCodeHash::~NameCodeHash() { checkedFree(buckets_); }

bool NameCodeHash::lookup(const char* name, uint16_t* value) const {
  uint32_t b = GlyphNameHash::hashName(name) % static_cast<uint32_t>(bucketCount_);
  for (const NameCodeEntry* e = buckets_[b]; e; e = e->next) {
    if (!std::strcmp(e->name, name)) {
      *value = e->value;
      return true;
    }
  }
  return false;
}
