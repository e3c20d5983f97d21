/*
 * Keeps entries in singly linked chains, one per bucket, and pushes each new entry at its chain's
 * head. An entry's bucket is a base-17 hash of the key's bytes modulo bucketCount_. insert grows
 * the table before entries would outnumber buckets, and expand rehashes every entry into the new
 * array, so lookups and removals always hash with the current bucket count. A walk holds a heap
 * iterator of bucket index and entry, which walkNextInt advances and frees when it passes the last
 * bucket.
 */
#include "engine/core/base/StringHash.h"

#include <cstring>

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"

// key is deleted with its entry only when the table owns its keys; next links the rest of the
// bucket's chain.
struct StringHashEntry {
  GString* key;
  intptr_t value;
  StringHashEntry* next;
};

namespace {

// Compares the length first and then every byte, so keys holding zero bytes are compared over
// their full length.
bool keyEquals(const GString* k, const char* key, int len) {
  return k->length() == len && std::memcmp(k->cString(), key, static_cast<size_t>(len)) == 0;
}

int cStrLen(const char* s) {
  size_t n = std::strlen(s);
  // The table measures keys in int lengths, so a longer C string throws as a failed allocation
  // would.
  if (n > 0x7fffffff) throw GMemException();
  return static_cast<int>(n);
}

}  // namespace

StringHash::StringHash(bool ownsKeys)
    : ownsKeys_(ownsKeys), bucketCount_(7), entryCount_(0), buckets_(nullptr) {
  buckets_ = static_cast<StringHashEntry**>(checkedAllocArray(bucketCount_, sizeof(StringHashEntry*)));
  for (int i = 0; i < bucketCount_; ++i) buckets_[i] = nullptr;
}

StringHash::~StringHash() {
  for (int i = 0; i < bucketCount_; ++i) {
    StringHashEntry* e = buckets_[i];
    while (e) {
      StringHashEntry* next = e->next;
      if (ownsKeys_) delete e->key;
      delete e;
      e = next;
    }
  }
  checkedFree(buckets_);
}

uint32_t StringHash::hash(const char* key, int len) const {
  uint32_t h = 0;
  // Unsigned arithmetic wraps on overflow. For example, "ab" gives 17*97+98 = 1747, which lands in
  // bucket 1747 % 7 = 4 of the initial 7.
  for (int i = 0; i < len; ++i) h = 17 * h + static_cast<unsigned char>(key[i]);
  return h % static_cast<uint32_t>(bucketCount_);
}

void StringHash::expand() {
  int oldCount = bucketCount_;
  StringHashEntry** old = buckets_;
  // Refuses a count whose 2n+1 would pass the int range. The counts run 7, 15, 31 and so on.
  if (oldCount > (0x7fffffff - 1) / 2) throw GMemException();
  int newCount = 2 * oldCount + 1;
  StringHashEntry** fresh = static_cast<StringHashEntry**>(checkedAllocArray(newCount, sizeof(StringHashEntry*)));
  for (int i = 0; i < newCount; ++i) fresh[i] = nullptr;
  // Set before rehashing, because hash() takes its modulus from bucketCount_.
  bucketCount_ = newCount;
  buckets_ = fresh;
  for (int i = 0; i < oldCount; ++i) {
    StringHashEntry* e = old[i];
    while (e) {
      StringHashEntry* next = e->next;
      uint32_t b = hash(e->key->cString(), e->key->length());
      e->next = buckets_[b];
      buckets_[b] = e;
      e = next;
    }
  }
  checkedFree(old);
}

void StringHash::insert(GString* key, intptr_t value) {
  // With 7 buckets and 7 entries the next insert first grows the table to 15, so there is at most
  // one entry per bucket on average.
  if (entryCount_ >= bucketCount_) expand();
  uint32_t b = hash(key->cString(), key->length());
  StringHashEntry* e = new StringHashEntry{key, value, buckets_[b]};
  buckets_[b] = e;
  ++entryCount_;
}

void StringHash::add(GString* key, void* value) { insert(key, reinterpret_cast<intptr_t>(value)); }

void StringHash::addInt(GString* key, intptr_t value) { insert(key, value); }

StringHashEntry* StringHash::find(const char* key, int len, int* bucket) const {
  uint32_t b = hash(key, len);
  if (bucket) *bucket = static_cast<int>(b);
  for (StringHashEntry* e = buckets_[b]; e; e = e->next)
    if (keyEquals(e->key, key, len)) return e;
  return nullptr;
}

void* StringHash::lookup(const GString* key) const {
  return reinterpret_cast<void*>(lookupInt(key));
}

void* StringHash::lookupCStr(const char* key) const {
  return reinterpret_cast<void*>(lookupIntCStr(key));
}

intptr_t StringHash::lookupInt(const GString* key) const {
  StringHashEntry* e = find(key->cString(), key->length(), nullptr);
  return e ? e->value : 0;
}

intptr_t StringHash::lookupIntCStr(const char* key) const {
  StringHashEntry* e = find(key, cStrLen(key), nullptr);
  return e ? e->value : 0;
}

intptr_t StringHash::removeKey(const char* key, int len, bool* found) {
  uint32_t b = hash(key, len);
  // link points at the slot that holds the current entry, either the bucket head or a next field,
  // so unlinking is one store wherever the match sits. Only the first match in the chain is
  // removed.
  StringHashEntry** link = &buckets_[b];
  while (*link) {
    StringHashEntry* e = *link;
    if (keyEquals(e->key, key, len)) {
      *link = e->next;
      intptr_t v = e->value;
      if (ownsKeys_) delete e->key;
      delete e;
      --entryCount_;
      *found = true;
      return v;
    }
    link = &e->next;
  }
  *found = false;
  return 0;
}

void* StringHash::remove(const GString* key) { return reinterpret_cast<void*>(removeInt(key)); }

void* StringHash::removeCStr(const char* key) { return reinterpret_cast<void*>(removeIntCStr(key)); }

intptr_t StringHash::removeInt(const GString* key) {
  // The key may be the stored one that removal deletes: copy it first.
  GString copy(*key);
  bool found;
  return removeKey(copy.cString(), copy.length(), &found);
}

intptr_t StringHash::removeIntCStr(const char* key) {
  bool found;
  return removeKey(key, cStrLen(key), &found);
}

void StringHash::beginWalk(StringHashIter** iter) const {
  *iter = new StringHashIter{-1, nullptr};
}

int StringHash::walkNextInt(StringHashIter** iter, GString** key, intptr_t* value) const {
  StringHashIter* it = *iter;
  if (!it) return 0;
  // Steps past the entry returned last time. On the first call entry is null and the loop below
  // looks for the first non-empty bucket.
  if (it->entry) it->entry = it->entry->next;
  while (!it->entry) {
    if (++it->bucket >= bucketCount_) {
      // Nulling *iter makes a further walkNext return 0 at once, and makes a later endWalk delete
      // a null pointer, which does nothing.
      delete it;
      *iter = nullptr;
      return 0;
    }
    it->entry = buckets_[it->bucket];
  }
  if (key) *key = it->entry->key;
  if (value) *value = it->entry->value;
  return 1;
}

int StringHash::walkNext(StringHashIter** iter, GString** key, void** value) const {
  intptr_t v = 0;
  int r = walkNextInt(iter, key, &v);
  // *value is written only when an entry was produced.
  if (r && value) *value = reinterpret_cast<void*>(v);
  return r;
}

void StringHash::endWalk(StringHashIter** iter) const {
  delete *iter;
  *iter = nullptr;
}
