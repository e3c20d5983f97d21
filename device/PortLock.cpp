#include "device/PortLock.h"

namespace tqmb {

void PortLock::lock() {
  std::unique_lock<std::mutex> g(m_);
  const std::thread::id self = std::this_thread::get_id();
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return;
  }
  const uint64_t ticket = nextTicket_++;
  cv_.wait(g, [&] { return serving_ == ticket; });
  owner_ = self;
  depth_ = 1;
}

void PortLock::unlock() {
  std::unique_lock<std::mutex> g(m_);
  if (--depth_ > 0) return;
  owner_ = std::thread::id();
  ++serving_;
  g.unlock();
  cv_.notify_all();
}

int PortLock::waitingThreads() {
  std::lock_guard<std::mutex> g(m_);
  // Tickets handed out beyond the one being served (whose thread holds the lock).
  uint64_t queued = nextTicket_ - serving_;
  if (depth_ > 0 && queued > 0) --queued;
  return static_cast<int>(queued);
}

}  // namespace tqmb
