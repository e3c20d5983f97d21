#pragma once
// Scripted stand-ins for the platform: a fake clock whose time moves only
// when the library waits, and a port system whose ports lead to a
// DeviceSimulator with virtual-time delivery of its replies.
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "device/PortBackend.h"
#include "tests/device/support/DeviceSimulator.h"

namespace simdev {

class FakeClock final : public tqmb::DeviceClock {
 public:
  uint32_t tickMs() override { return static_cast<uint32_t>(now_.load()); }
  void sleepMs(uint32_t ms) override {
    if (onSleep) onSleep(ms);
    now_ += ms;
  }
  // Called on the sleeping thread before time moves on; set it before any
  // thread of the library runs (tests use it to hold a worker in a pause).
  std::function<void(uint32_t)> onSleep;
  tqmb::LocalTime localTime() override {
    std::lock_guard<std::mutex> g(m_);
    return local_;
  }
  void setLocalTime(tqmb::LocalTime t) {
    std::lock_guard<std::mutex> g(m_);
    local_ = t;
  }
  uint64_t now() const { return now_.load(); }
  void advanceTo(uint64_t t) {
    uint64_t cur = now_.load();
    while (t > cur && !now_.compare_exchange_weak(cur, t)) {
    }
  }

 private:
  std::atomic<uint64_t> now_{1000000};
  std::mutex m_;
  tqmb::LocalTime local_{2024, 5, 17, 9, 8, 7};
};

struct FakeLine {
  std::mutex m;
  std::deque<std::pair<uint64_t, uint8_t>> rx;  // arrival time, byte
  bool lost = false;
  int dtr = -1;
  int dockResult = 1;  // what selectDock answers (1 selects the slot)
  uint32_t baud = 0;
  int configures = 0;
  // A short write: the write of cutWriteSize bytes that follows cutWriteSkip
  // earlier ones of that size passes one byte less and says so. From then
  // on the port's uses are listed in afterCut ("write N", "read T" with the
  // time-out in ms).
  int cutWriteSize = 0;
  int cutWriteSkip = 0;
  bool cut = false;
  std::vector<std::string> afterCut;
};

class SimulatedPort final : public tqmb::PortIo {
 public:
  SimulatedPort(DeviceSimulator& sim, FakeClock& clock, std::shared_ptr<FakeLine> line)
      : sim_(sim), clock_(clock), line_(std::move(line)) {}
  bool configure(const tqmb::PortSettings& s) override;
  int setDtr(bool on) override;
  int selectDock(int index) override;
  int write(const uint8_t* bytes, int count) override;
  int read(uint8_t* buffer, int count, uint32_t timeoutMs) override;
  int isAlive() override;

 private:
  DeviceSimulator& sim_;
  FakeClock& clock_;
  std::shared_ptr<FakeLine> line_;
};

class FakePortSystem final : public tqmb::PortSystem {
 public:
  FakePortSystem(DeviceSimulator& sim, FakeClock& clock) : sim_(sim), clock_(clock) {}
  // A port of that name leads to the simulator; ftdiDescription non-empty makes it an FTDI port.
  void addPort(const std::string& name, const std::string& ftdiDescription = "");
  void removePort(const std::string& name);
  void failOpens(int n) { failOpens_ = n; }
  std::shared_ptr<FakeLine> line() {
    std::lock_guard<std::mutex> g(m_);
    return current_;
  }
  int opens() const { return opens_; }
  std::vector<std::pair<std::string, std::string>> listed;

  tqmb::PortOpenResult open(const std::string& name) override;
  void listPorts(tqmb::PortListSink& sink) override;

 private:
  DeviceSimulator& sim_;
  FakeClock& clock_;
  std::mutex m_;
  std::map<std::string, std::string> ports_;
  std::shared_ptr<FakeLine> current_;
  std::atomic<int> failOpens_{0};
  std::atomic<int> opens_{0};
};

}  // namespace simdev
