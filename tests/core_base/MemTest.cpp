/*
 * Checks the allocation wrappers: zero sizes give null, and reallocating to zero frees the block.
 * Negative or too-large requests throw GMemException instead of returning. Reallocation keeps
 * content, and duplicateCString copies a string.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "engine/core/base/GMem.h"

namespace {

TEST(Mem, ZeroSizesGiveNull) {
  EXPECT_EQ(checkedAlloc(0), nullptr);
  EXPECT_EQ(checkedAllocArray(0, 4), nullptr);
  EXPECT_EQ(checkedAllocArray(0, 0), nullptr);
  void* p = checkedAlloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(checkedRealloc(p, 0), nullptr);  // frees p
  p = checkedAllocArray(3, 8);
  EXPECT_EQ(checkedReallocArray(p, 0, 8), nullptr);
  checkedFree(nullptr);
}

TEST(Mem, ImpossibleRequestsThrow) {
  // A zero element count gives null, but a zero or negative element size throws. 65536 x 65536 is
  // 2^32, past the int range.
  const struct {
    int n;
    int size;
  } arrays[] = {{1, 0}, {1, -4}, {-1, 4}, {536870911, 4}, {INT_MAX, 1}, {2, INT_MAX}, {65536, 65536}};
  for (const auto& c : arrays) {
    EXPECT_THROW(checkedAllocArray(c.n, c.size), GMemException) << c.n << " x " << c.size;
    EXPECT_THROW(checkedReallocArray(nullptr, c.n, c.size), GMemException) << c.n << " x " << c.size;
  }
  EXPECT_THROW(checkedAlloc(-1), GMemException);
  EXPECT_THROW(checkedRealloc(nullptr, -1), GMemException);
  void* p = checkedAlloc(8);
  EXPECT_THROW(checkedRealloc(p, INT_MIN), GMemException);
  checkedFree(p);  // a failed reallocation leaves the block to its owner
}

TEST(Mem, ReallocKeepsContentAndDuplicate) {
  // A null block makes the reallocation a fresh allocation.
  char* p = static_cast<char*>(checkedRealloc(nullptr, 4));
  std::memcpy(p, "abc", 4);
  p = static_cast<char*>(checkedReallocArray(p, 1000, 2));
  EXPECT_STREQ(p, "abc");
  checkedFree(p);
  char* d = duplicateCString("copy me");
  EXPECT_STREQ(d, "copy me");
  checkedFree(d);
}

}  // namespace
