// Replies from the bus are untrusted: any byte stream after a request must
// give a result code and never read or write outside the buffers.
// Input: byte 0 selects the request, the rest is what the line delivers.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

#include "device/Clock.h"
#include "device/Exports.h"
#include "device/Library.h"
#include "device/Modbus.h"
#include "device/PortBackend.h"

namespace {

// Time moves only through sleepMs, so any timeout measured with tickMs advances by exactly the
// amounts slept and a run never waits on the host clock.
class QuietClock final : public tqmb::DeviceClock {
 public:
  uint32_t tickMs() override { return now; }
  void sleepMs(uint32_t ms) override { now += ms; }
  // A fixed local time keeps every run independent of the host's calendar.
  tqmb::LocalTime localTime() override { return {2024, 1, 1, 0, 0, 0}; }
  // The shown code never resets this between inputs, so it keeps growing from run to run and,
  // being 32 bits, can wrap.
  uint32_t now = 0;
};

// Bytes the fake line still has to deliver: refilled for each input and drained by FeedPort::read.
std::deque<uint8_t> gLine;

// Every write succeeds in full and is discarded, so requests always go out and the reply is
// whatever gLine holds.
class FeedPort final : public tqmb::PortIo {
 public:
  bool configure(const tqmb::PortSettings&) override { return true; }
  int setDtr(bool) override { return 1; }
  int selectDock(int) override { return 1; }
  int write(const uint8_t*, int count) override { return count; }
  // Returns the smaller of count and the bytes left, ignoring the timeout; with 3 bytes left, a
  // read of 8 gives 3 and the next gives 0.
  int read(uint8_t* buf, int count, uint32_t) override {
    int n = 0;
    while (n < count && !gLine.empty()) {
      buf[n++] = gLine.front();
      gLine.pop_front();
    }
    return n;
  }
  int isAlive() override { return 1; }
};

class FeedSystem final : public tqmb::PortSystem {
 public:
  // Every open succeeds with a fresh FeedPort, whatever the port name.
  tqmb::PortOpenResult open(const std::string&) override {
    tqmb::PortOpenResult r;
    r.io = std::make_unique<FeedPort>();
    return r;
  }
  void listPorts(tqmb::PortListSink&) override {}
};

QuietClock gClock;
FeedSystem gSystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 is needed as the request selector.
  if (size < 1) return 0;
  tqmb::setDeviceClock(&gClock);
  tqmb::setActivePortSystem(&gSystem);
  tqmb::Library& L = tqmb::lib();
  // The port is opened only when the library has none, so later inputs reuse the first one.
  if (!L.port) TQInitCom("FUZZ");
  // assign drops any reply bytes the previous input left unread.
  gLine.assign(data + 1, data + size);
  uint8_t out[300];
  const uint8_t sn[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // For example, data[0] = 9 gives 9 % 6 = 3, which reads 1 + 9 % 125 = 10 registers into an out
  // length of 1 + 9 % 250 = 10.
  switch (data[0] % 6) {
    case 0: {
      const uint8_t req[4] = {0, 0x10, 0, 125};
      tqmb::modbusTransaction(1, 3, req, 4, out, sizeof out);
      break;
    }
    case 1: {
      uint8_t req[9] = {0, 0x20, 0, 2, 4, 1, 2, 3, 4};
      tqmb::modbusTransaction(1, 16, req, 9, req, 4);  // aliasing buffers
      break;
    }
    case 2: tqmb::readRegisters(tqmb::SerialNumber::from(sn), 0x2010, 6, out, 7); break;
    case 3: TQRegisterRead(sn, 0x10, 1 + data[0] % 125, out, 1 + data[0] % 250); break;
    case 4: {
      uint8_t sn4[4];
      TQScan(sn4);
      break;
    }
    default: {
      const uint8_t w[2] = {1, 2};
      TQRegisterWrite(sn, 0x44, w, 2);
      break;
    }
  }
  return 0;
}
