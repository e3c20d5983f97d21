#pragma once
// Bus commands are refused while a worker runs: -101 during a measure-table
// download, -111 during a firmware upload, with the thread handle for the log.
#include <functional>
#include <mutex>

#include "device/Library.h"

namespace tqmb {

struct WorkerRuleResult {
  int code = 0;    // 0, -101 or -111
  int handle = 0;  // the running worker's handle
};

WorkerRuleResult applyWorkerRule();

// A bus command's entry checks in their order: the port check (-1), the
// command's own check of the open port (portCheck, given its number of
// docks; may be empty), then the worker rule. An admitted command holds the
// port lock in `lock`. A refusal never waits for the port lock: a running
// worker holds it through each of its exchanges.
struct BusAdmission {
  int code = 0;    // 0 admitted; kNoPort, portCheck's code, -101 or -111
  int handle = 0;  // the running worker's handle for -101 and -111
  std::unique_lock<PortLock> lock;
};

BusAdmission admitBusCommand(const std::function<int(int docks)>& portCheck = nullptr);

// " (ThreadHandleMTD=%i)" or " (ThreadHandleFU=%i)" for a refusal.
const char* workerHandleFormat(int code);

// The progress getter's rule: a positive value while running, the final
// value once, then the idle value.
int takeWorkerProgress(WorkerSlot& slot, int idleValue);

}  // namespace tqmb
