/*
 * Runs a worker body on a detached pthread and lets a handle object poll for its end or wait for
 * it. The thread and the handle share one state block through shared_ptr, so either may outlive
 * the other. A done flag, guarded by the mutex and signalled through the condition variable, marks
 * the end. Handles are counters that start at 0x100 and step by 4.
 */
#include <pthread.h>
#include <sys/prctl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "device/WorkerThread.h"

namespace tqmb {
namespace {

// Successive workers get 0x100, 0x104, 0x108 and so on as their logged handle.
std::atomic<int> gNextHandle{0x100};

struct SharedState {
  std::function<void()> body;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

void* threadMain(void* arg) {
  // The workers' waits are protocol time-outs of a few milliseconds (1 ms
  // after each serial bootloader acknowledgement): let them end on time
  // rather than up to the default 50 us later.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
  // Copies the heap-held shared_ptr passed by start and frees it, which moves its reference to
  // this thread.
  auto* s = static_cast<std::shared_ptr<SharedState>*>(arg);
  std::shared_ptr<SharedState> state = *s;
  delete s;
  state->body();
  // The body and its captures are released on this thread before done is set, so a waiter never
  // sees done while they still live.
  state->body = nullptr;
  {
    std::lock_guard<std::mutex> g(state->m);
    state->done = true;
  }
  state->cv.notify_all();
  return nullptr;
}

class PosixWorker final : public WorkerThread {
 public:
  PosixWorker(std::shared_ptr<SharedState> s, int handle) : s_(std::move(s)), handle_(handle) {}
  bool running() override {
    std::lock_guard<std::mutex> g(s_->m);
    return !s_->done;
  }
  int handleValue() const override { return handle_; }
  void waitForEnd() override {
    std::unique_lock<std::mutex> g(s_->m);
    s_->cv.wait(g, [&] { return s_->done; });
  }

 private:
  std::shared_ptr<SharedState> s_;
  int handle_;
};

}  // namespace

std::unique_ptr<WorkerThread> WorkerThread::start(std::function<void()> body) {
  auto state = std::make_shared<SharedState>();
  state->body = std::move(body);
  auto* arg = new std::shared_ptr<SharedState>(state);
  pthread_t t;
  if (pthread_create(&t, nullptr, threadMain, arg) != 0) {
    // The thread never received the argument, so it is freed here.
    delete arg;
    return nullptr;
  }
  // Detaching means the thread is never joined; the returned object only watches the shared state.
  pthread_detach(t);
  return std::make_unique<PosixWorker>(state, gNextHandle.fetch_add(4));
}

}  // namespace tqmb
