#pragma once
// Library-wide state: the one open port, the serial-number table, the two
// workers and the locks. portLock may be held while workerLock or the log
// lock is taken, never the reverse.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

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

struct WorkerSlot {
  std::unique_ptr<WorkerThread> thread;  // under workerLock
  int progress;                          // under workerLock
  explicit WorkerSlot(int idle) : progress(idle) {}
};

struct Library {
  std::recursive_mutex portLock;
  std::unique_ptr<TSerial> port;   // under portLock
  std::string rememberedPortName;  // under portLock
  SerialNumber table[255];         // under portLock

  std::mutex workerLock;
  WorkerSlot measure{-100};
  WorkerSlot firmware{-110};

  Library() { resetTable(); }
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
