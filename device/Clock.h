#pragma once
// Time as the library sees it: a millisecond tick, sleeping and the local
// wall-clock time. Tests install a fake so that time-outs cost nothing.
#include <cstdint>

namespace tqmb {

struct LocalTime {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class DeviceClock {
 public:
  virtual ~DeviceClock() = default;
  virtual uint32_t tickMs() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
  virtual LocalTime localTime() = 0;
};

// The clock in use; the system clock unless a test installed another.
DeviceClock& deviceClock();
// nullptr restores the system clock. The caller keeps ownership.
void setDeviceClock(DeviceClock* clock);

// Platform part: local date and time of the machine.
LocalTime systemLocalTime();

}  // namespace tqmb
