// A chained hash table keyed by strings. Values are one pointer-sized word,
// used either as a pointer or as an integer. Adding does not look for an
// existing key: a key added twice has two entries and the later one is found
// first.
#pragma once

#include <cstdint>

class GString;

struct StringHashEntry;

struct StringHashIter {
  int bucket;
  StringHashEntry* entry;
};

class StringHash {
 public:
  // ownsKeys: the table deletes its keys when entries go or it is destroyed.
  explicit StringHash(bool ownsKeys);
  StringHash(const StringHash&) = delete;
  StringHash& operator=(const StringHash&) = delete;
  ~StringHash();

  void add(GString* key, void* value);
  void addInt(GString* key, intptr_t value);

  // The value, or null (0) when absent.
  void* lookup(const GString* key) const;
  void* lookupCStr(const char* key) const;
  intptr_t lookupInt(const GString* key) const;
  intptr_t lookupIntCStr(const char* key) const;

  // Unlinks the entry and returns its value; null (0) when absent.
  void* remove(const GString* key);
  void* removeCStr(const char* key);
  intptr_t removeInt(const GString* key);
  intptr_t removeIntCStr(const char* key);

  int entryCount() const { return entryCount_; }
  int bucketCount() const { return bucketCount_; }

  // Walk bucket by bucket, head to tail. walkNext returns 0 at the end and
  // frees the iterator; endWalk frees an unfinished one.
  void beginWalk(StringHashIter** iter) const;
  int walkNext(StringHashIter** iter, GString** key, void** value) const;
  int walkNextInt(StringHashIter** iter, GString** key, intptr_t* value) const;
  void endWalk(StringHashIter** iter) const;

 private:
  void insert(GString* key, intptr_t value);
  StringHashEntry* find(const char* key, int len, int* bucket) const;
  intptr_t removeKey(const char* key, int len, bool* found);
  void expand();
  uint32_t hash(const char* key, int len) const;

  bool ownsKeys_;
  int bucketCount_;
  int entryCount_;
  StringHashEntry** buckets_;
};
