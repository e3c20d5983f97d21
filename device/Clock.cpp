/*
 * Keeps the clock in use as an atomic pointer that starts at a static system clock; deviceClock
 * reads it and setDeviceClock replaces it, with acquire/release ordering so a clock installed by
 * one thread is seen complete by another.
 */
#include "device/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tqmb {
namespace {

class SystemClock final : public DeviceClock {
 public:
  uint32_t tickMs() override {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  LocalTime localTime() override { return systemLocalTime(); }
};

SystemClock gSystemClock;
std::atomic<DeviceClock*> gClock{&gSystemClock};

}  // namespace

DeviceClock& deviceClock() { return *gClock.load(std::memory_order_acquire); }

void setDeviceClock(DeviceClock* clock) { gClock.store(clock ? clock : &gSystemClock, std::memory_order_release); }

}  // namespace tqmb
