/*
 * An owned list of key/value entries searched linearly and shared through a reference count
 * starting at 1. Values can be read fetched through the xref, copied, or in place.
 */
#include <cstring>
#include <new>

#include "engine/core/object/PdfObject.h"
#include "engine/core/base/GMem.h"

PdfDict::PdfDict(XrefTable* xref) : xref_(xref), entries_(nullptr), capacity_(0), count_(0), refCount_(1) {}

PdfDict::~PdfDict() {
  for (int i = 0; i < count_; ++i) {
    checkedFree(entries_[i].key);
    entries_[i].value.release();
  }
  checkedFree(entries_);
}

void PdfDict::append(char* key, PdfObject* value) {
  if (count_ == capacity_) {
    // Checked before doubling so that 2 * capacity_ never overflows int; the first growth gives 8
    // entries.
    if (capacity_ > 0x3fffffff) throw GMemException();
    int grown = capacity_ == 0 ? 8 : 2 * capacity_;
    entries_ = static_cast<PdfDictEntry*>(checkedReallocArray(entries_, grown, sizeof(PdfDictEntry)));
    capacity_ = grown;
  }
  // Entries are built in raw reallocated memory, so the slot is constructed empty before the value
  // moves in.
  PdfDictEntry* e = new (&entries_[count_]) PdfDictEntry();
  e->key = key;
  value->moveTo(&e->value);
  ++count_;
}

void PdfDict::appendCopy(const char* key, PdfObject* value) { append(duplicateCString(key), value); }

void PdfDict::set(const char* key, PdfObject* value) {
  if (PdfDictEntry* e = find(key)) {
    // The old value is released first because moveTo overwrites its target without freeing it.
    e->value.release();
    value->moveTo(&e->value);
  } else {
    appendCopy(key, value);
  }
}

PdfDictEntry* PdfDict::find(const char* key) const {
  for (int i = 0; i < count_; ++i)
    if (std::strcmp(entries_[i].key, key) == 0) return &entries_[i];
  return nullptr;
}

PdfObject* PdfDict::lookup(const char* key, PdfObject* out) const {
  PdfDictEntry* e = find(key);
  if (!e) return out->makeNull();
  return e->value.resolve(xref_, out);
}

PdfObject* PdfDict::lookupRaw(const char* key, PdfObject* out) const {
  PdfDictEntry* e = find(key);
  if (!e) return out->makeNull();
  return e->value.copyTo(out);
}

const PdfObject* PdfDict::lookupInPlace(const char* key) const {
  PdfDictEntry* e = find(key);
  return e ? &e->value : nullptr;
}

bool PdfDict::hasType(const char* s) const {
  const PdfObject* t = lookupInPlace("Type");
  return t && t->isNameEqual(s);
}

PdfObject* PdfDict::valueAt(int i, PdfObject* out) const {
  if (i < 0 || i >= count_) return out->makeNull();
  return entries_[i].value.resolve(xref_, out);
}

PdfObject* PdfDict::rawValueAt(int i, PdfObject* out) const {
  if (i < 0 || i >= count_) return out->makeNull();
  return entries_[i].value.copyTo(out);
}
