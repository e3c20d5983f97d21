/*
 * Keeps the pointers in one heap array of capacity_ slots, of which the first count_ are in use.
 * append and insertAt call expand when every slot is taken, and removeAt calls shrink once a whole
 * step of slots stands empty. The step is increment_ when it is positive; otherwise the array
 * doubles or halves.
 */
#include "engine/core/base/PtrList.h"

#include <cstring>

#include "engine/core/base/GMem.h"

PtrList::PtrList() : PtrList(0) {}

PtrList::PtrList(int increment) : items_(nullptr), capacity_(8), count_(0), increment_(increment) {
  items_ = static_cast<void**>(checkedAllocArray(capacity_, sizeof(void*)));
}

PtrList::~PtrList() { checkedFree(items_); }

void PtrList::expand() {
  int grown = increment_ > 0 ? capacity_ + increment_ : 2 * capacity_;
  // Makes each call add at least one slot, whatever the step gives.
  if (grown <= capacity_) grown = capacity_ + 1;
  items_ = static_cast<void**>(checkedReallocArray(items_, grown, sizeof(void*)));
  capacity_ = grown;
}

void PtrList::shrink() {
  int step = increment_ > 0 ? increment_ : capacity_ / 2;
  int smaller = capacity_ - step;
  // Never cuts below the entries in use; for example capacity 16, step 8 and count 9 leave the
  // array at 16.
  if (smaller < count_) return;
  items_ = static_cast<void**>(checkedReallocArray(items_, smaller, sizeof(void*)));
  capacity_ = smaller;
}

void PtrList::append(void* p) {
  if (count_ >= capacity_) expand();
  items_[count_++] = p;
}

void PtrList::insertAt(int i, void* p) {
  if (i < 0) i = 0;
  if (i > count_) i = count_;
  if (count_ >= capacity_) expand();
  // memmove because source and destination overlap: the tail moves up one slot to open position i.
  if (i < count_) std::memmove(items_ + i + 1, items_ + i, sizeof(void*) * static_cast<size_t>(count_ - i));
  items_[i] = p;
  ++count_;
}

void* PtrList::removeAt(int i) {
  if (i < 0 || i >= count_) return nullptr;
  void* p = items_[i];
  if (i < count_ - 1) std::memmove(items_ + i, items_ + i + 1, sizeof(void*) * static_cast<size_t>(count_ - i - 1));
  int old = count_--;
  int step = increment_ > 0 ? increment_ : capacity_ / 2;
  // For example, with increment 0, capacity 16 and 9 entries, removing one leaves 8 used and 16 -
  // 8 = 8 free, which equals the step of 8, so the array halves to 8. A step of 0 (capacity 1)
  // skips a reallocation that would change nothing.
  if (step > 0 && capacity_ - (old - 1) >= step) shrink();
  return p;
}
