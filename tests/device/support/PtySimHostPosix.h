#pragma once
// Runs the device simulator on the far side of a pseudo-terminal: the
// library opens path() like any serial device. lose() ends the terminal
// (reads fail as on an unplugged adapter); reappear() creates a new one
// under the same path, as a re-enumerated device.
#include <atomic>
#include <string>
#include <thread>

#include "tests/device/support/DeviceSimulator.h"

namespace simdev {

class PtySimHost {
 public:
  PtySimHost(DeviceSimulator& sim, const std::string& linkPath);
  ~PtySimHost();
  const std::string& path() const { return link_; }
  void lose();
  void reappear();
  // Paces the line like a wire at this speed (10 bits a byte); 0: no pacing.
  std::atomic<uint32_t> baud{0};

 private:
  void start();
  void stop();
  void run();
  DeviceSimulator& sim_;
  std::string link_;
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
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
