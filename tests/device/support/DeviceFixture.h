#pragma once
// Fixture of the unit tests: the library on a fake clock and a fake port
// system whose port "COM3" leads to a device simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

inline std::filesystem::path freshTempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("pg_device_" + name);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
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
