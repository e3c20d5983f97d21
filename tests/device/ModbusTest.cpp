/*
 * Tests the Modbus layer: the CRC, single request and reply exchanges through modbusTransaction,
 * and the register read and write helpers. It also covers the table that maps serial numbers to
 * bus addresses and the scan commands that fill it. The fixture's simulator answers as a device,
 * and pushFault makes it misbehave in one exchange, after which it answers normally again. Most
 * tests first call openAndScan so the device holds address 1. Each failure gives its own negative
 * code, success gives a byte count, and the log records every frame as " TX:" and " RX:" hex
 * lines.
 */
#include <cstring>

#include "device/Modbus.h"
#include "device/ResultCodes.h"
#include "tests/device/support/DeviceFixture.h"

using namespace simdev;
using namespace tqmb;

namespace {

class ModbusTest : public DeviceFixture {
 protected:
  // The serial number the simulated device reports, as the scan tests confirm.
  const uint8_t kSn[4] = {0x12, 0x34, 0x56, 0x78};
};

TEST(Crc16, MatchesTheStandardCheckValues) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16(check, 9), 0x4B37);
  const uint8_t req[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(crc16(req, 6), 0x0A84);  // sent as 84 0A
  // A block of 128 0xFF bytes checks the library's CRC against the simulator's own.
  uint8_t ff[128];
  std::memset(ff, 0xFF, sizeof ff);
  EXPECT_EQ(crc16(ff, 128), simCrc(ff, 128));
}

// With no port open the exchange fails before anything is sent.
TEST_F(ModbusTest, NoPortGivesMinusOne) {
  uint8_t out[8] = {0};
  EXPECT_EQ(modbusTransaction(1, 3, out, 4, out, 8), kNoPort);
}

// One transaction per fault; the device sits at address 1.
struct FaultCase {
  // Label shown through SCOPED_TRACE when a case fails.
  const char* name;
  FaultSpec fault;
  int result;
  const char* logText;  // expected in the log, or ""
};

// Each case reads one word at register 6, which holds 0x0102; a good reply carries a count byte 2
// and then 01 02. A 1500 ms delay still succeeds with the slow reply marked in the log, while 3500
// ms counts as no reply. The 7 expected bytes are address, function, count, two data bytes and a
// two-byte CRC.
TEST_F(ModbusTest, FaultTableGivesTheResultCodes) {
  const FaultCase cases[] = {
      {"normal", {Fault::None, 0}, 3, ""},
      {"silence", {Fault::Silence, 0}, kNoReply, " RX:\r\n"},
      {"slow", {Fault::Delay, 1500}, 3, "ms !!!!!)"},
      {"too slow", {Fault::Delay, 3500}, kNoReply, " RX:\r\n"},
      {"split", {Fault::Split, 2000}, 3, ""},
      {"split beyond time-out", {Fault::Split, 3500}, kNoReply, "fewer characters received than expected (3/7)"},
      {"two bytes", {Fault::Short, 2}, kNoReply, "less than 3 characters"},
      {"short", {Fault::Short, 5}, kNoReply, "fewer characters received than expected (5/7)"},
      {"bad crc", {Fault::BadCrc, 0}, kCrcError, "error on CRC16 (calculated: "},
      {"wrong address", {Fault::WrongAddress, 0}, kNoReply, "wrong module address or wrong function code"},
      {"wrong function", {Fault::WrongFunction, 0}, kNoReply, "wrong module address or wrong function code"},
      {"exception", {Fault::Exception, 2}, kException, ""},
  };
  openAndScan();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case logs to its own file so that its text can be checked alone.
    logTo(std::string("log_") + std::to_string(&c - cases) + ".txt");
    sim.pushFault(c.fault);
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    const uint8_t req[4] = {0x00, 0x06, 0x00, 0x01};
    sim.device()->regs[6] = 0x0102;
    int r = modbusTransaction(1, 3, req, 4, out, sizeof out);
    EXPECT_EQ(r, c.result);
    // A good reply puts the count and the data in out and zero-fills the rest of the buffer.
    if (r == 3) {
      EXPECT_EQ(out[0], 2);
      EXPECT_EQ(out[1], 0x01);
      EXPECT_EQ(out[2], 0x02);
      EXPECT_EQ(out[3], 0);  // zero-filled past the reply
    }
    // An exception reply puts its code, here the fault's value, in out[0] followed by a zero.
    if (r == kException) {
      EXPECT_EQ(out[0], 2);
      EXPECT_EQ(out[1], 0);
    }
    if (r == kNoReply || r == kCrcError) {
      EXPECT_EQ(out[0], 0xEE);  // left as it was
    }
    std::string log = readFile(path(std::string("log_") + std::to_string(&c - cases) + ".txt"));
    // The request frame is logged in every case: address 1, function 3 and the four data bytes.
    EXPECT_NE(log.find(" TX:01 03 00 06 00 01 "), std::string::npos);
    if (*c.logText) {
      EXPECT_NE(log.find(c.logText), std::string::npos) << log;
    }
    clock.sleepMs(5000);
    // Whatever the fault left on the line is drained before the next request.
    uint8_t probe[8];
    EXPECT_EQ(modbusTransaction(1, 3, req, 4, probe, sizeof probe), 3);
  }
}

// An exception reply is CRC-checked like any other, so one with a bad CRC gives kCrcError and
// leaves out untouched.
TEST_F(ModbusTest, ExceptionReplyWithBadCrcIsACrcError) {
  openAndScan();
  sim.pushFault({Fault::ExceptionBadCrc, 4});
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  const uint8_t req[4] = {0x00, 0x06, 0x00, 0x01};
  EXPECT_EQ(modbusTransaction(1, 3, req, 4, out, 4), kCrcError);
  EXPECT_EQ(out[0], 0xEE);
  sim.pushFault({Fault::Exception, 4});
  EXPECT_EQ(modbusTransaction(1, 3, req, 4, out, 4), kException);
  EXPECT_EQ(out[0], 4);
  // Asking a 5-word table for 6 words is refused by the device: -4 from readRegisters.
  EXPECT_EQ(readRegisters(SerialNumber::from(kSn), 0x2010, 6, out, 4), kException);
}

TEST_F(ModbusTest, GarbageBeforeARequestIsDrainedAndLogged) {
  openAndScan();
  logTo("log.txt");
  sim.pushFault({Fault::Garbage, 0});
  uint8_t out[8];
  const uint8_t req[4] = {0x00, 0x06, 0x00, 0x01};
  EXPECT_EQ(modbusTransaction(1, 3, req, 4, out, 8), 3);
  EXPECT_EQ(modbusTransaction(1, 3, req, 4, out, 8), 3);
  std::string log = logText();
  EXPECT_NE(log.find(" RX:aa 55 00 ff \r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("    Characters received before sending canceled\r\n"), std::string::npos);
}

// The failure closes the port and logs it as a TQCloseCom call, so the next exchange reports
// kNoPort.
TEST_F(ModbusTest, PortFailureClosesThePort) {
  openAndScan();
  logTo("log.txt");
  ports.line()->lost = true;
  uint8_t out[8];
  const uint8_t req[4] = {0x00, 0x06, 0x00, 0x01};
  EXPECT_EQ(modbusTransaction(1, 3, req, 4, out, 8), kPortFailure);
  EXPECT_EQ(modbusTransaction(1, 3, req, 4, out, 8), kNoPort);
  EXPECT_NE(logText().find("TQCloseCom() return code : 1\r\n"), std::string::npos);
}

TEST_F(ModbusTest, ReadAndWriteRegisterChecks) {
  SerialNumber sn = SerialNumber::from(kSn);
  // Before any scan, no table entry holds this serial number.
  EXPECT_EQ(readRegisters(sn, 6, 1, nullptr, 0), kUnknownSerialNumber);
  openAndScan();
  sim.device()->regs[0x10] = 0x1111;
  sim.device()->regs[0x11] = 0x2222;
  uint8_t out[8];
  EXPECT_EQ(readRegisters(sn, 0x10, 2, out, 3), 3);  // buffer smaller than the reply
  // Words come high byte first, so the third byte is the high byte of 0x2222.
  EXPECT_EQ(out[2], 0x22);
  // Counts of 0 and 126 words are both refused.
  EXPECT_EQ(readRegisters(sn, 0x10, 0, out, 8), kBadWordNumber);
  EXPECT_EQ(readRegisters(sn, 0x10, 126, out, 8), kBadWordNumber);
  int before = sim.requestsSeen();
  uint8_t data[248] = {0};
  // Zero and odd lengths, and 248, are refused before anything is sent, while 246 is accepted.
  for (int len : {0, 1, 3, 248}) EXPECT_EQ(writeRegisters(sn, 0x20, data, len), kBadWriteLength) << len;
  EXPECT_EQ(sim.requestsSeen(), before);  // no bus traffic
  data[0] = 0xAB;
  EXPECT_EQ(writeRegisters(sn, 0x100, data, 246), 246);
  auto reqs = sim.requests();
  // The data field is 246 bytes plus 5 (register address, word count and byte count), giving 251.
  // Address and function add 2 bytes and the CRC 2 more.
  EXPECT_EQ(reqs.back().size(), 2u + 251u + 2u);  // one 251-byte data field
  // Bytes 0xAB and 0x00 make the first register 0xAB00.
  EXPECT_EQ(sim.device()->regs[0x100], 0xAB00);
}

TEST_F(ModbusTest, ReplyOfTheWrongLengthIsBadContent) {
  openAndScan();
  SerialNumber sn = SerialNumber::from(kSn);
  uint8_t out[8];
  // A reply with one word more than asked is rejected. The fault lasts one exchange, so the repeat
  // returns 4 bytes.
  sim.pushFault({Fault::ExtraWord, 0});
  EXPECT_EQ(readRegisters(sn, 0x10, 2, out, 8), kBadReply);
  EXPECT_EQ(readRegisters(sn, 0x10, 2, out, 8), 4);
}

TEST_F(ModbusTest, AddressingTable) {
  openAndScan();
  auto& L = lib();
  const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // FF FF FF FF is the fallback address and never selects a dock slot.
  ports.line()->dockResult = 0;
  EXPECT_EQ(resolveDeviceAddress(SerialNumber::from(ff)), 254);
  EXPECT_EQ(resolveDeviceAddress(SerialNumber::from(kSn)), kDockNotSelected);
  // dockResult sets the outcome of slot selection on the simulated line: 0 fails, 1 succeeds and
  // -7 loses the port.
  ports.line()->dockResult = 1;
  EXPECT_EQ(resolveDeviceAddress(SerialNumber::from(kSn)), 1);
  // 00000000 is what a free entry holds: it finds the first one, 2 here,
  // and the request goes there, where nobody answers.
  const uint8_t zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(resolveDeviceAddress(SerialNumber::from(zero)), 2);
  // The selected slot is the address minus 1: address 2 selects slot 1, and address 1 selects slot
  // 0.
  EXPECT_EQ(sim.selectedSlot(), 1);
  uint8_t out[4];
  const int before = sim.requestsSeen();
  EXPECT_EQ(TQRegisterRead(zero, 6, 1, out, 4), kNoReply);
  ASSERT_EQ(sim.requestsSeen(), before + 1);
  // A request's first byte is the bus address, 2 here.
  EXPECT_EQ(sim.requests().back()[0], 2);
  EXPECT_EQ(resolveDeviceAddress(SerialNumber::from(kSn)), 1);
  EXPECT_EQ(sim.selectedSlot(), 0);
  // Port lost during the selection: -7 and closed.
  ports.line()->dockResult = -7;
  EXPECT_EQ(resolveDeviceAddress(SerialNumber::from(kSn)), kPortFailure);
  EXPECT_FALSE(L.port);
  // No port: -1, not "unknown".
  EXPECT_EQ(resolveDeviceAddress(SerialNumber::from(kSn)), kNoPort);
}

// A scan assigns the answering device address 1 and stores its serial number there. It clears
// stale entries such as the one placed at 7 and keeps FF FF FF FF at entry 254.
TEST_F(ModbusTest, SingleScanAssignsClockAndSerialNumber) {
  auto& L = lib();
  ASSERT_EQ(TQInitCom("COM3"), 1);
  const uint8_t old[4] = {9, 9, 9, 9};
  std::memcpy(L.table[7].b, old, 4);
  uint8_t sn[4] = {0};
  logTo("log.txt");
  EXPECT_EQ(TQScan(sn), 4);
  EXPECT_EQ(std::memcmp(sn, kSn, 4), 0);
  EXPECT_EQ(sim.device()->address, 1);
  EXPECT_EQ(sim.device()->clockWrites, 1);
  EXPECT_TRUE(L.table[7].isZero());  // cleared by the scan
  EXPECT_EQ(std::memcmp(L.table[254].b, "\xFF\xFF\xFF\xFF", 4), 0);
  // Assignment request and its echo from 255; the clock from the PC's local time.
  std::string log = logText();
  EXPECT_NE(log.find(" TX:ff 10 00 00 00 01 02 00 01 "), std::string::npos) << log;
  EXPECT_NE(log.find(" RX:ff 10 00 00 00 01 "), std::string::npos);
  // The clock goes out as one write of four registers starting at register 1, eight data bytes in
  // all.
  EXPECT_NE(log.find(" TX:01 10 00 01 00 04 08 07 e8 05 11 09 08 07 00 "), std::string::npos);
  EXPECT_NE(log.find("TQScan(ouSN) \r\n"), std::string::npos);
  EXPECT_NE(log.find("Return code : 4, ouSN=12345678\r\n\r\n"), std::string::npos);
}

TEST_F(ModbusTest, ScanOfADeviceOnlyAtTheFallbackAddress) {
  sim.device()->takesAddress = false;
  ASSERT_EQ(TQInitCom("COM3"), 1);
  uint8_t sn[4];
  // A device that never takes an address answers only at the fallback address, which gives
  // kFallbackOnly.
  EXPECT_EQ(TQScan(sn), kFallbackOnly);
  sim.setDevice(0, nullptr);  // nobody answers
  EXPECT_EQ(TQScan(sn), kNoReply);
}

TEST_F(ModbusTest, DockScanMovesASerialNumberToItsSlot) {
  ports.addPort("COM9", "ZUDA dock (4)");
  auto a = std::make_shared<SimDevice>();
  std::memcpy(a->sn, "\xA1\xA2\xA3\xA4", 4);
  sim.setDevice(2, a);
  ASSERT_EQ(TQInitCom("COM9"), 1);
  int type = -1, docks = -1;
  // On this port the product info reports type 1 and four docks.
  EXPECT_EQ(TQGetProductInfo(&type, &docks), 1);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(docks, 4);
  auto& L = lib();
  std::memcpy(L.table[5].b, a->sn, 4);  // known before at address 5
  uint8_t sn[4];
  // Dock numbers outside 1 to 4 are refused.
  EXPECT_EQ(TQDockScan(sn, 5), kBadDockNumber);
  EXPECT_EQ(TQDockScan(sn, 0), kBadDockNumber);
  // Dock 3 selects slot 2 and assigns address 3, clearing the serial number's earlier entry at 5.
  EXPECT_EQ(TQDockScan(sn, 3), 4);
  EXPECT_EQ(std::memcmp(sn, a->sn, 4), 0);
  EXPECT_EQ(sim.selectedSlot(), 2);
  EXPECT_TRUE(L.table[5].isZero());
  EXPECT_EQ(resolveDeviceAddress(SerialNumber::from(a->sn)), 3);
  EXPECT_EQ(a->address, 3);
  // The slot is selected again before each exchange with the device.
  sim.selectSlot(0);
  a->regs[0x30] = 0x4242;
  uint8_t out[2];
  EXPECT_EQ(TQRegisterRead(a->sn, 0x30, 1, out, 2), 2);
  EXPECT_EQ(out[0], 0x42);
  // A slot that cannot be selected.
  ports.line()->dockResult = 0;
  EXPECT_EQ(TQDockScan(sn, 1), kDockNotSelected);
}

TEST_F(ModbusTest, CheckSnReassignsOrFallsBack) {
  uint8_t sn[4];
  openAndScan(sn);
  uint8_t out[4] = {0};
  const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // FF FF FF FF and serial numbers absent from the table are both refused. A known one returns 4
  // and is copied to out.
  EXPECT_EQ(TQCheckSN(ff, out), kUnknownSerialNumber);
  const uint8_t unknown[4] = {1, 2, 3, 4};
  EXPECT_EQ(TQCheckSN(unknown, out), kUnknownSerialNumber);
  EXPECT_EQ(TQCheckSN(sn, out), 4);
  EXPECT_EQ(std::memcmp(out, sn, 4), 0);
  // A device that lost its address answers only at 254: -6 with the serial number.
  sim.device()->address = 0;
  sim.device()->takesAddress = false;
  std::memset(out, 0, 4);
  EXPECT_EQ(TQCheckSN(sn, out), kFallbackOnly);
  EXPECT_EQ(std::memcmp(out, sn, 4), 0);
}

}  // namespace
