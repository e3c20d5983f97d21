/*
 * Wraps malloc, realloc and free so that sizes are checked as signed ints and every failure throws
 * GMemException instead of returning null. The array forms check n times size for overflow first.
 */
#include "engine/core/base/GMem.h"

#include <climits>
#include <cstdlib>
#include <cstring>

void* checkedAlloc(int size) {
  if (size == 0) return nullptr;
  if (size < 0) throw GMemException();
  void* p = std::malloc(static_cast<size_t>(size));
  if (!p) throw GMemException();
  return p;
}

void* checkedRealloc(void* p, int size) {
  if (size == 0) {
    std::free(p);
    return nullptr;
  }
  if (size < 0) throw GMemException();
  void* q = p ? std::realloc(p, static_cast<size_t>(size)) : std::malloc(static_cast<size_t>(size));
  if (!q) throw GMemException();
  return q;
}

static void checkArraySize(int n, int size) {
  // For size 4 this throws from n = 536870911 up, since INT_MAX / 4 is 536870911; the strict test
  // keeps n * size below INT_MAX.
  if (size <= 0 || n < 0 || n >= INT_MAX / size) throw GMemException();
}

void* checkedAllocArray(int n, int size) {
  if (n == 0) return nullptr;
  checkArraySize(n, size);
  return checkedAlloc(n * size);
}

void* checkedReallocArray(void* p, int n, int size) {
  if (n == 0) {
    std::free(p);
    return nullptr;
  }
  checkArraySize(n, size);
  return checkedRealloc(p, n * size);
}

void checkedFree(void* p) { std::free(p); }

char* duplicateCString(const char* s) {
  size_t n = std::strlen(s) + 1;
  if (n > static_cast<size_t>(INT_MAX)) throw GMemException();
  char* d = static_cast<char*>(checkedAlloc(static_cast<int>(n)));
  std::memcpy(d, s, n);
  return d;
}
