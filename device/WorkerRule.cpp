#include "device/WorkerRule.h"

#include "device/ResultCodes.h"

namespace tqmb {

WorkerRuleResult applyWorkerRule() {
  Library& L = lib();
  std::lock_guard<std::mutex> g(L.workerLock);
  WorkerRuleResult r;
  if (L.measure.thread && L.measure.thread->running()) {
    r.code = kMeasureRunning;
    r.handle = L.measure.thread->handleValue();
  } else if (L.firmware.thread && L.firmware.thread->running()) {
    r.code = kFirmwareRunning;
    r.handle = L.firmware.thread->handleValue();
  }
  return r;
}

const char* workerHandleFormat(int code) {
  return code == kMeasureRunning ? " (ThreadHandleMTD=%i)" : " (ThreadHandleFU=%i)";
}

int takeWorkerProgress(WorkerSlot& slot, int idleValue) {
  Library& L = lib();
  std::lock_guard<std::mutex> g(L.workerLock);
  bool running = slot.thread ? slot.thread->running() : true;
  int value = slot.progress;
  if (value <= 0 || !running) slot.progress = idleValue;
  return value;
}

}  // namespace tqmb
