/*
 * Holds the single Library instance and restores it for tests.
 */
#include "device/Library.h"

namespace tqmb {

Library& lib() {
  // Never deleted, so workers still running during static destruction can keep using it.
  static Library* instance = new Library();  // outlives every worker at exit
  return *instance;
}

// Waits for workers outside workerLock, because a worker takes that lock to store its progress.
void resetLibraryForTesting() {
  Library& L = lib();
  for (WorkerSlot* w : {&L.measure, &L.firmware}) {
    WorkerThread* t;
    {
      std::lock_guard<std::mutex> g(L.workerLock);
      t = w->thread.get();
    }
    if (t) t->waitForEnd();
  }
  {
    std::lock_guard<std::mutex> g(L.workerLock);
    L.measure.thread.reset();
    L.measure.progress = -100;
    L.firmware.thread.reset();
    L.firmware.progress = -110;
  }
  std::lock_guard<PortLock> g(L.portLock);
  L.port.reset();
  L.publishPort();
  L.rememberedPortName.clear();
  L.resetTable();
}

}  // namespace tqmb
