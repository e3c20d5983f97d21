// A growable array of untyped pointers. The list never frees what its
// entries point to.
#pragma once

class PtrList {
 public:
  PtrList();
  // increment <= 0: the list doubles when it grows and halves when it shrinks.
  explicit PtrList(int increment);
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  ~PtrList();

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  // Null outside the list.
  void* get(int i) const { return (i >= 0 && i < count_) ? items_[i] : nullptr; }
  void** items() const { return items_; }

  void append(void* p);
  // Positions beyond the end are clamped to the end; negative ones to 0.
  void insertAt(int i, void* p);
  // Null, and no change, outside the list.
  void* removeAt(int i);

 private:
  void expand();
  void shrink();

  void** items_;
  int capacity_;
  int count_;
  int increment_;
};
