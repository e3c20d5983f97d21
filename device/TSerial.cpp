/*
 * Routes every port operation through a port system, either one installed with setActivePortSystem
 * or the platform's own, and wraps the opened PortIo in TSerial. The constructor opens the port,
 * takes the dock count from an FTDI description, then applies the settings. Each later operation
 * forwards to the PortIo and returns -1 when nothing is open. DeviceList sends the system's port
 * list into a bounded text buffer.
 */
#include "device/TSerial.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "device/Log.h"

namespace tqmb {
namespace {
// Null means no override, so the platform system is used. The release on store and the acquire on
// load make a system installed on one thread fully visible to another thread.
std::atomic<PortSystem*> gActive{nullptr};
}

PortSystem& activePortSystem() {
  PortSystem* p = gActive.load(std::memory_order_acquire);
  return p ? *p : platformPortSystem();
}

void setActivePortSystem(PortSystem* system) { gActive.store(system, std::memory_order_release); }

int dockSlotsFromDescription(const std::string& description) {
  int slots = 0;
  // The pattern needs the fixed prefix, then skips any text up to '(' and reads the number inside.
  // A description ending in '(4)' gives 4; a description that does not match gives 0.
  if (std::sscanf(description.c_str(), "ZUDA%*[^(](%i)", &slots) == 1) return slots;
  return 0;
}

TSerial::TSerial(const std::string& name, uint32_t baudRate, char parity, int dataBits, int stopBits, char rts) {
  if (name.empty()) return;
  PortOpenResult r = activePortSystem().open(name);
  if (!r.io) {
    lastError_ = r.lastError;
    return;
  }
  io_ = std::move(r.io);
  isFtdi_ = r.isFtdi;
  // Plain ports, and FTDI descriptions without a slot count, keep productType 0 and one dock.
  int slots = isFtdi_ ? dockSlotsFromDescription(r.ftdiDescription) : 0;
  if (slots > 0) {
    productType_ = 1;
    numberOfDocks_ = slots;
  }
  configure(baudRate, parity, dataBits, stopBits, rts);
}

TSerial::~TSerial() = default;

bool TSerial::configure(uint32_t baudRate, char parity, int dataBits, int stopBits, char rts) {
  if (!io_) return false;
  PortSettings s;
  s.baudRate = baudRate;
  s.parity = parity;
  s.dataBits = dataBits;
  s.stopBits = stopBits;
  s.rts = rts;
  return io_->configure(s);
}

int TSerial::selectDock(int index) { return io_ ? io_->selectDock(index) : -1; }
int TSerial::setDtr(bool on) { return io_ ? io_->setDtr(on) : -1; }
int TSerial::write(const uint8_t* bytes, int count) { return io_ ? io_->write(bytes, count) : -1; }
int TSerial::read(uint8_t* buffer, int count, uint32_t timeoutMs) {
  if (!io_) return -1;
  // A count of zero or less returns 0 without touching the port.
  if (count <= 0) return 0;
  return io_->read(buffer, count, timeoutMs);
}
int TSerial::isAlive() { return io_ ? io_->isAlive() : -1; }

namespace {

class BoundedListWriter final : public PortListSink {
 public:
  BoundedListWriter(char* buffer, int size) : buf_(buffer), size_(size) {
    if (buf_ && size_ >= 1) buf_[0] = 0;
  }
  // Appends "name=description\r\n" as far as it fits; a line that does not
  // fit whole is cut at the buffer's end.
  void add(const std::string& portName, const std::string& description) override {
    std::string line = portName + "=" + description + "\r\n";
    for (char c : line) {
      // Stops one short of size so the terminator always fits. For example, size 8 holds at most 7
      // characters. A null buffer takes nothing.
      if (!buf_ || len_ + 1 >= size_) break;
      buf_[len_++] = c;
      buf_[len_] = 0;
    }
  }
  int length() const { return len_; }

 private:
  char* buf_;
  int size_;
  int len_ = 0;
};

}  // namespace

int DeviceList(char* buffer, int size) {
  BoundedListWriter out(buffer, size);
  writeLog(LogTimestamp, "DeviceList:\r\n");
  activePortSystem().listPorts(out);
  writeLog(0, "                       end of list\r\n");
  // Text length plus the terminator, so an empty list returns 1.
  return out.length() + 1;
}

}  // namespace tqmb
