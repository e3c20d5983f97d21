#pragma once
// Fixture of the unit tests: the library on a fake clock and a fake port
// system whose port "COM3" leads to a device simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "device/Exports.h"
#include "device/Library.h"
#include "device/TSerial.h"
#include "tests/device/support/FakePort.h"

namespace simdev {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline int testProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

// One folder per test and process: the same test of another build (or of
// another engineer's run) may be running at the same time.
inline std::filesystem::path freshTempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("pg_device_" + std::to_string(testProcessId()) + "_" + name);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

// Kept after a failure to look at.
inline void removeTempDirUnlessFailed(const std::filesystem::path& dir) {
  if (dir.empty() || ::testing::Test::HasFailure()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Polls until cond holds; false once a generous deadline has passed. The
// deadline only ever fails a test: nothing is decided by how long it waits.
template <class Cond>
bool eventually(Cond cond, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class DeviceFixture : public ::testing::Test {
 protected:
  DeviceSimulator sim;
  FakeClock clock;
  FakePortSystem ports{sim, clock};
  std::filesystem::path dir;

  void SetUp() override {
    tqmb::setDeviceClock(&clock);
    tqmb::setActivePortSystem(&ports);
    tqmb::resetLibraryForTesting();
    ports.addPort("COM3");
    dir = freshTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    tqmb::resetLibraryForTesting();
    TQLog("", 0);
    tqmb::setActivePortSystem(nullptr);
    tqmb::setDeviceClock(nullptr);
    removeTempDirUnlessFailed(dir);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  void logTo(const std::string& name, int limit = 1 << 20) { TQLog(path(name).c_str(), limit); }
  std::string logText(const std::string& name = "log.txt") const { return readFile(dir / name); }
  // Opens COM3 and gives the simulated device address 1 by a scan.
  void openAndScan(uint8_t* sn = nullptr) {
    ASSERT_EQ(TQInitCom("COM3"), 1);
    uint8_t buf[4];
    ASSERT_EQ(TQScan(sn ? sn : buf), 4);
  }
};

}  // namespace simdev
