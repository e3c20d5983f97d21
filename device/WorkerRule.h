#pragma once
// Bus commands are refused while a worker runs: -101 during a measure-table
// download, -111 during a firmware upload, with the thread handle for the log.
#include "device/Library.h"

namespace tqmb {

struct WorkerRuleResult {
  int code = 0;    // 0, -101 or -111
  int handle = 0;  // the running worker's handle
};

WorkerRuleResult applyWorkerRule();

// " (ThreadHandleMTD=%i)" or " (ThreadHandleFU=%i)" for a refusal.
const char* workerHandleFormat(int code);

// The progress getter's rule: a positive value while running, the final
// value once, then the idle value.
int takeWorkerProgress(WorkerSlot& slot, int idleValue);

}  // namespace tqmb
