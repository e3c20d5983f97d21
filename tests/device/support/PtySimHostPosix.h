#pragma once
// Runs the device simulator on the far side of a pseudo-terminal: the
// library opens path() like any serial device. lose() ends the terminal
// (reads fail as on an unplugged adapter); reappear() creates a new one
// under the same path, as a re-enumerated device.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/device/support/DeviceSimulator.h"

namespace simdev {

class PtySimHost {
 public:
  PtySimHost(DeviceSimulator& sim, const std::string& linkPath);
  ~PtySimHost();
  const std::string& path() const { return link_; }
  void lose();
  void reappear();
  // Paces the line like a wire at the speed and byte format that the library
  // set on its end of the terminal; off: answers at once.
  std::atomic<bool> paced{false};
  // While on, the timing of each reply chunk is kept for the benchmarks:
  // when the request that caused it began to arrive, when its last byte was
  // due on the wire, and when the simulator began to hand it over to the
  // terminal.
  struct Reply {
    std::chrono::steady_clock::time_point requestArrived, due, handedOver;
  };
  std::atomic<bool> recordReplies{false};
  std::vector<Reply> takeReplies();

 private:
  void start();
  void stop();
  void run();
  DeviceSimulator& sim_;
  std::string link_;
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex timesLock_;
  std::vector<Reply> replies_;
};

// Two pseudo-terminals whose far ends are joined, like a null-modem cable.
class PtyBridge {
 public:
  explicit PtyBridge(const std::string& dir);
  ~PtyBridge();
  std::string pathA, pathB;

 private:
  int ma_ = -1, sa_ = -1, mb_ = -1, sb_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace simdev
