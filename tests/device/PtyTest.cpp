// The library over real pseudo-terminals through the POSIX port layer:
// against the device simulator, against a libmodbus RTU server, and the
// simulator against a libmodbus master.
#include <modbus/modbus.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "device/Exports.h"
#include "device/Library.h"
#include "device/Modbus.h"
#include "device/ResultCodes.h"
#include "device/TSerial.h"
#include "tests/device/support/DeviceFixture.h"
#include "tests/device/support/PtySimHostPosix.h"

using namespace simdev;
using namespace tqmb;

namespace {

class PtyTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    resetLibraryForTesting();
    dir = freshTempDir(std::string("pty_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    resetLibraryForTesting();
    TQLog("", 0);
    removeTempDirUnlessFailed(dir);
  }
};

TEST_F(PtyTest, ScanReadWriteFaultsAndPortLoss) {
  DeviceSimulator sim;
  PtySimHost host(sim, (dir / "ttySIM").string());
  ASSERT_EQ(TQInitCom(host.path().c_str()), 1);
  uint8_t sn[4];
  ASSERT_EQ(TQScan(sn), 4);
  EXPECT_EQ(std::memcmp(sn, sim.device()->sn, 4), 0);
  const uint8_t data[4] = {0xCA, 0xFE, 0xBA, 0xBE};
  EXPECT_EQ(TQRegisterWrite(sn, 0x40, data, 4), 4);
  uint8_t out[4] = {0};
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), 4);
  EXPECT_EQ(std::memcmp(out, data, 4), 0);
  // Faults over the wire, a split reply with a real pause in the middle.
  sim.pushFault({Fault::BadCrc, 0});
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), kCrcError);
  sim.pushFault({Fault::Split, 200});
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), 4);
  sim.pushFault({Fault::Garbage, 0});
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), 4);
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), 4);
  sim.pushFault({Fault::Exception, 2});
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), kException);
  // The adapter disappears: -7, the port is closed; it comes back under its name.
  host.lose();
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), kPortFailure);
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), kNoPort);
  host.reappear();
  ASSERT_EQ(TQInitCom(host.path().c_str()), 1);
  EXPECT_EQ(TQRegisterRead(sn, 0x40, 2, out, 4), 4);
}

TEST_F(PtyTest, OurMasterAgainstALibmodbusServerAtEveryAddress) {
  PtyBridge bridge(dir.string());
  modbus_t* server = modbus_new_rtu(bridge.pathB.c_str(), 57600, 'N', 8, 1);
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(modbus_connect(server), 0);
  modbus_mapping_t* map = modbus_mapping_new(0, 0, 0x100, 0);
  for (int i = 0; i < 0x100; ++i) map->tab_registers[i] = static_cast<uint16_t>(0x1000 + i);
  std::atomic<int> slave{1};
  modbus_set_slave(server, 1);
  std::atomic<bool> stop{false};
  std::thread serve([&] {
    uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
    modbus_set_indication_timeout(server, 0, 200000);  // lets the loop see stop
    while (!stop) {
      int n = modbus_receive(server, req);
      if (n > 0) modbus_reply(server, req, n, map);
    }
  });
  ASSERT_EQ(TQInitCom(bridge.pathA.c_str()), 1);
  int failures = 0;
  for (int a = 1; a <= 247 && failures < 3; ++a) {
    modbus_set_slave(server, a);
    slave = a;
    uint8_t out[16];
    const uint8_t read[4] = {0, 0x10, 0, 2};
    int r = modbusTransaction(a, 3, read, 4, out, sizeof out);
    if (r != 5 || out[0] != 4 || out[1] != 0x10 || out[2] != 0x10) {
      ADD_FAILURE() << "read at address " << a << " gave " << r;
      ++failures;
    }
    uint8_t write[9] = {0, 0x20, 0, 2, 4, static_cast<uint8_t>(a), 1, 0, 2};
    if (modbusTransaction(a, 16, write, 9, out, sizeof out) != 4 || map->tab_registers[0x20] != (a << 8 | 1))
      ++failures;
  }
  EXPECT_EQ(failures, 0);
  stop = true;
  TQCloseCom();
  serve.join();
  modbus_mapping_free(map);
  modbus_close(server);
  modbus_free(server);
}

TEST_F(PtyTest, LibmodbusMasterAgainstTheSimulator) {
  DeviceSimulator sim;
  sim.device()->address = 7;
  sim.device()->regs[0x30] = 0x1234;
  PtySimHost host(sim, (dir / "ttySIM").string());
  modbus_t* master = modbus_new_rtu(host.path().c_str(), 57600, 'N', 8, 1);
  ASSERT_NE(master, nullptr);
  ASSERT_EQ(modbus_connect(master), 0);
  modbus_set_slave(master, 7);
  uint16_t regs[2];
  ASSERT_EQ(modbus_read_registers(master, 0x0D, 2, regs), 2);
  EXPECT_EQ(regs[0], 0x1234);
  EXPECT_EQ(regs[1], 0x5678);
  const uint16_t values[3] = {1, 2, 0xFFFF};
  EXPECT_EQ(modbus_write_registers(master, 0x50, 3, values), 3);
  EXPECT_EQ(sim.device()->regs[0x52], 0xFFFF);
  modbus_set_slave(master, 255);  // the assignment address: the simulator takes address 9
  const uint16_t nine = 9;
  EXPECT_EQ(modbus_write_registers(master, 0, 1, &nine), 1);
  EXPECT_EQ(sim.device()->address, 9);
  modbus_close(master);
  modbus_free(master);
}

// The simulator never hands a reply over before a wire in the terminal's
// format could have carried the request and the reply: otherwise the paced
// benchmarks would flatter the library.
TEST_F(PtyTest, PacedSimulatorTakesTheWireTimeOfTheLineFormat) {
  struct Case {
    uint32_t baud;
    char parity;
    int stopBits;
    int bitsPerByte;
  };
  const Case cases[] = {{9600, 'N', 1, 10}, {9600, 'E', 2, 12}, {19200, 'O', 1, 11}, {115200, 'N', 1, 10}};
  DeviceSimulator sim;
  sim.device()->address = 7;
  PtySimHost host(sim, (dir / "ttySIM").string());
  host.paced = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " " << c.parity << " " << c.stopBits);
    TSerial port(host.path(), c.baud, c.parity, 8, c.stopBits, '1');
    ASSERT_TRUE(port.isOpen());
    // Read of the serial-number registers: 8-byte request, 9-byte reply.
    uint8_t frame[8] = {7, 3, 0x00, 0x0D, 0x00, 0x02};
    const uint16_t crc = crc16(frame, 6);
    frame[6] = static_cast<uint8_t>(crc);
    frame[7] = static_cast<uint8_t>(crc >> 8);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(port.write(frame, 8), 8);
    uint8_t reply[9];
    ASSERT_EQ(port.read(reply, 9, 3000), 9);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(seconds, 17.0 * c.bitsPerByte / c.baud);
    EXPECT_EQ(reply[2], 4);
  }
}

// A read time-out is waited out in full, also when it is a single
// millisecond (the serial bootloader's wait for further acknowledgement
// bytes), and a read with nothing coming returns no bytes.
TEST_F(PtyTest, ReadTimeOutsAreWaitedOutInFull) {
  DeviceSimulator sim;
  PtySimHost host(sim, (dir / "ttySIM").string());
  TSerial port(host.path(), 57600, 'N', 8, 1, '1');
  ASSERT_TRUE(port.isOpen());
  const struct {
    uint32_t ms;
    int reads;
  } cases[] = {{1, 1000}, {2, 150}, {7, 20}};
  for (const auto& c : cases) {
    int early = 0;
    for (int i = 0; i < c.reads; ++i) {
      uint8_t b[4];
      const auto t0 = std::chrono::steady_clock::now();
      ASSERT_EQ(port.read(b, 4, c.ms), 0);
      if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(c.ms)) ++early;
    }
    EXPECT_EQ(early, 0) << c.ms << " ms";
  }
}

}  // namespace
