#pragma once
// Runs the device simulator on a Windows COM port (under Wine, one end of a
// pseudo-terminal pair whose other end the library opens). Before each
// request it follows the dock slot that the FTDI test double last selected.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/device/support/DeviceSimulator.h"

namespace simdev {

class ComSimHost {
 public:
  ComSimHost(DeviceSimulator& sim, const std::string& port);
  ~ComSimHost();
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  void run();
  DeviceSimulator& sim_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace simdev
