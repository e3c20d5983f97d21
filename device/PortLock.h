#pragma once
// The lock of the open port: recursive, and granted in the order it was
// asked for. A worker takes it again for every exchange; a plain mutex
// would let the worker win each time and keep a host call waiting until
// the worker has ended. Here a waiting call gets the port at the end of the
// worker's current exchange.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tqmb {

class PortLock {
 public:
  PortLock() = default;
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  void lock();
  void unlock();
  // Threads queued for the lock; lets tests wait until a call is queued.
  int waitingThreads();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t nextTicket_ = 0;  // handed to the next thread that has to queue
  uint64_t serving_ = 0;     // the ticket whose thread may hold the lock
  std::thread::id owner_;
  int depth_ = 0;
};

}  // namespace tqmb
