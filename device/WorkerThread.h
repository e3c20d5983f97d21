#pragma once
// A worker thread of the library. On Windows the thread holds a reference
// to the module that runs it, so the host unloading the library while a
// worker runs cannot pull the code from under the thread.
#include <functional>
#include <memory>

namespace tqmb {

class WorkerThread {
 public:
  // Starts body on a new thread; null when no thread could be made.
  static std::unique_ptr<WorkerThread> start(std::function<void()> body);
  virtual ~WorkerThread() = default;  // forgets the handle, never waits
  virtual bool running() = 0;         // a wait of 0 ms timed out
  virtual int handleValue() const = 0;  // the handle printed in the log
  virtual void waitForEnd() = 0;
};

}  // namespace tqmb
