/*
 * A growable array of PdfObject slots that owns its items and is shared through a reference count
 * starting at 1.
 */
#include <new>

#include "engine/core/object/PdfObject.h"
#include "engine/core/base/GMem.h"

PdfArray::PdfArray(XrefTable* xref) : xref_(xref), items_(nullptr), capacity_(0), count_(0), refCount_(1) {}

PdfArray::~PdfArray() {
  for (int i = 0; i < count_; ++i) items_[i].release();
  checkedFree(items_);
}

void PdfArray::append(PdfObject* obj) {
  if (count_ == capacity_) {
    int grown = capacity_ == 0 ? 8 : 2 * capacity_;
    // Doubling past 0x3fffffff would overflow int, so growth stops with GMemException.
    if (capacity_ > 0x3fffffff) throw GMemException();
    items_ = static_cast<PdfObject*>(checkedReallocArray(items_, grown, sizeof(PdfObject)));
    capacity_ = grown;
  }
  // The reallocated slot is raw memory; constructing it as none gives moveTo the empty target it
  // expects.
  new (&items_[count_]) PdfObject();
  obj->moveTo(&items_[count_]);
  ++count_;
}

PdfObject* PdfArray::fetchItem(int i, PdfObject* out) const {
  if (i < 0 || i >= count_) return out->makeNull();
  return items_[i].resolve(xref_, out);
}

PdfObject* PdfArray::rawItem(int i, PdfObject* out) const {
  if (i < 0 || i >= count_) return out->makeNull();
  return items_[i].copyTo(out);
}
