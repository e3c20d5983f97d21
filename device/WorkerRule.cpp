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

namespace {

// One pass of the entry checks over the given port state; true refuses.
bool refuse(int docks, const std::function<int(int)>& portCheck, BusAdmission* a) {
  if (docks == kNoPortPublished) {
    a->code = kNoPort;
    return true;
  }
  if (portCheck) {
    if (int code = portCheck(docks)) {
      a->code = code;
      return true;
    }
  }
  WorkerRuleResult rule = applyWorkerRule();
  a->code = rule.code;
  a->handle = rule.handle;
  return rule.code != 0;
}

}  // namespace

BusAdmission admitBusCommand(const std::function<int(int)>& portCheck) {
  Library& L = lib();
  BusAdmission a;
  if (refuse(L.publishedDocks.load(), portCheck, &a)) return a;
  a.lock = std::unique_lock<PortLock>(L.portLock);
  // The checks under the lock decide: while this call queued, the port may
  // have been closed or a worker started.
  if (refuse(L.port ? publishedDocksOf(*L.port) : kNoPortPublished, portCheck, &a)) a.lock.unlock();
  return a;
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
