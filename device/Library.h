#pragma once
// Library-wide state: the one open port, the serial-number table, the two
// workers and the locks. portLock may be held while workerLock or the log
// lock is taken, never the reverse.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "device/PortLock.h"
#include "device/TSerial.h"
#include "device/WorkerThread.h"

namespace tqmb {

struct SerialNumber {
  uint8_t b[4] = {0, 0, 0, 0};
  bool operator==(const SerialNumber& o) const { return std::memcmp(b, o.b, 4) == 0; }
  bool isZero() const { return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0; }
  static SerialNumber from(const uint8_t* p) {
    SerialNumber s;
    if (p) std::memcpy(s.b, p, 4);
    return s;
  }
};

constexpr int kFallbackAddress = 254;
constexpr int kAssignmentAddress = 255;
constexpr int kNoPortPublished = INT_MIN;

// A port's number of docks as published; never kNoPortPublished.
inline int publishedDocksOf(const TSerial& port) { return std::max(port.numberOfDocks(), kNoPortPublished + 1); }

struct WorkerSlot {
  std::unique_ptr<WorkerThread> thread;  // under workerLock
  int progress;                          // under workerLock
  explicit WorkerSlot(int idle) : progress(idle) {}
};

struct Library {
  PortLock portLock;
  std::unique_ptr<TSerial> port;   // under portLock
  // The open port's number of docks, or kNoPortPublished: what a call that
  // must not wait for the port lock reads. Changed under portLock once an
  // open or close has ended, so a port being replaced still counts as open.
  std::atomic<int> publishedDocks{kNoPortPublished};
  std::string rememberedPortName;  // under portLock
  SerialNumber table[255];         // under portLock

  std::mutex workerLock;
  WorkerSlot measure{-100};
  WorkerSlot firmware{-110};

  Library() { resetTable(); }
  void publishPort() {
    publishedDocks = port ? publishedDocksOf(*port) : kNoPortPublished;
  }
  void resetTable() {
    for (auto& e : table) e = SerialNumber();
    std::memset(table[kFallbackAddress].b, 0xFF, 4);
  }
};

Library& lib();

// For tests: waits for running workers, closes the port without logging,
// and restores the state of a freshly loaded library.
void resetLibraryForTesting();

}  // namespace tqmb
