#include "engine/core/base/ThreadExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex orderMutex;
std::vector<int> order;

void record(void* arg) {
  std::lock_guard<std::mutex> lock(orderMutex);
  order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
}

TEST(ThreadExitTest, CallbacksRunWhenTheThreadEndsNewestFirst) {
  order.clear();
  std::thread t([] {
    for (intptr_t i = 1; i <= 3; ++i) ASSERT_TRUE(pg::callAtThreadExit(record, reinterpret_cast<void*>(i)));
    std::lock_guard<std::mutex> lock(orderMutex);
    EXPECT_TRUE(order.empty());
  });
  t.join();
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

std::atomic<int> made{0};
std::atomic<int> destroyed{0};

struct Counted {
  // Written in the destructor: under the emulated thread storage of the
  // Windows runtime a thread_local object would be freed by now.
  std::vector<int> payload = std::vector<int>(1000, 7);
  Counted() { ++made; }
  ~Counted() {
    EXPECT_EQ(payload.size(), 1000u);
    EXPECT_EQ(payload[999], 7);
    ++destroyed;
  }
};

thread_local Counted* counted = nullptr;

TEST(ThreadExitTest, ThreadObjectIsOnePerThreadAndDeletedAtThreadEnd) {
  made = 0;
  destroyed = 0;
  std::vector<std::thread> threads;
  std::vector<Counted*> seen(8, nullptr);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i, &seen] {
      Counted& a = pg::threadObject(counted);
      Counted& b = pg::threadObject(counted);
      EXPECT_EQ(&a, &b);
      seen[i] = &a;
      // Other threads run and end meanwhile; their objects must not be ours.
      std::this_thread::yield();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(made.load(), 8);
  EXPECT_EQ(destroyed.load(), 8);
}

}  // namespace
