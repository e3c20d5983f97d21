#include <mutex>
#include <thread>
#include <vector>

#include "device/PortLock.h"
#include "tests/device/support/DeviceFixture.h"

using namespace tqmb;

namespace {

// The owner re-enters without queueing; queued threads get the lock in the
// order they asked, and an owner that asks again right after letting go
// queues behind them instead of taking it back.
TEST(PortLock, GrantsInArrivalOrderAndLetsTheOwnerReEnter) {
  PortLock lock;
  std::mutex m;
  std::vector<int> order;
  auto note = [&](int id) {
    std::lock_guard<std::mutex> g(m);
    order.push_back(id);
  };
  lock.lock();
  lock.lock();
  EXPECT_EQ(lock.waitingThreads(), 0);
  auto other = [&](int id) {
    std::lock_guard<PortLock> g(lock);
    note(id);
  };
  std::thread first(other, 1);
  ASSERT_TRUE(simdev::eventually([&] { return lock.waitingThreads() == 1; }));
  std::thread second(other, 2);
  ASSERT_TRUE(simdev::eventually([&] { return lock.waitingThreads() == 2; }));
  lock.unlock();
  EXPECT_EQ(lock.waitingThreads(), 2);  // still held once
  lock.unlock();
  lock.lock();
  note(3);
  lock.unlock();
  first.join();
  second.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(lock.waitingThreads(), 0);
}

}  // namespace
