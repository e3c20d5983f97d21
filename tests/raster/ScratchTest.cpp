// The rasterizer's large scratch arrays kept per thread between fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "engine/raster/splash/SplashScratch.h"

namespace {

constexpr size_t kKiB = 1024;

TEST(SplashScratch, LargeBlocksComeBackSmallestFittingFirst) {
  void* big = splashscratch::take(1024 * kKiB);
  void* mid = splashscratch::take(256 * kKiB);
  ASSERT_NE(nullptr, big);
  ASSERT_NE(nullptr, mid);
  std::memset(big, 1, 1024 * kKiB);  // the whole asked size is usable
  std::memset(mid, 2, 256 * kKiB);
  splashscratch::give(big);
  splashscratch::give(mid);
  splashscratch::give(nullptr);
  void* a = splashscratch::take(200 * kKiB);  // the smaller one that fits
  void* b = splashscratch::take(900 * kKiB);
  void* c = splashscratch::take(100 * kKiB);  // none left: a new one
  EXPECT_EQ(mid, a);
  EXPECT_EQ(big, b);
  EXPECT_NE(a, c);
  EXPECT_NE(b, c);
  std::memset(c, 3, 100 * kKiB);
  // Another thread does not get this thread's kept blocks.
  splashscratch::give(b);
  void* other = nullptr;
  std::thread t([&] {
    other = splashscratch::take(900 * kKiB);
    splashscratch::give(other);
  });
  t.join();
  EXPECT_NE(b, other);
  EXPECT_EQ(b, splashscratch::take(1000 * kKiB));
  splashscratch::give(a);
  splashscratch::give(b);
  splashscratch::give(c);
  // A block too large to keep goes back to the heap; sizes at the limit
  // of the address space are refused.
  void* huge = splashscratch::take(size_t(17) << 20);
  ASSERT_NE(nullptr, huge);
  splashscratch::give(huge);
  EXPECT_EQ(nullptr, splashscratch::take(SIZE_MAX - 8));
}

}  // namespace
