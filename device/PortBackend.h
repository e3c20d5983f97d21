#pragma once
// The narrow interface between TSerial and the operating system's serial
// ports: one object per open port, and a port system that opens ports by
// name and walks the machine's candidate ports. Windows, POSIX and the
// scripted fake of the tests implement it.
#include <cstdint>
#include <memory>
#include <string>

namespace tqmb {

struct PortSettings {
  uint32_t baudRate = 57600;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
  char rts = '1';
};

class PortIo {
 public:
  virtual ~PortIo() = default;
  // False when the port state could not be read (nothing changed then).
  virtual bool configure(const PortSettings& settings) = 0;
  // 1 done, 0 the port state could not be read.
  virtual int setDtr(bool on) = 0;
  // 1 selected (or not a dock adapter), 0 refused but alive, -7 dead.
  virtual int selectDock(int index) = 0;
  // Bytes written, 0 on failure.
  virtual int write(const uint8_t* bytes, int count) = 0;
  // Bytes read (0 to count) within the time-out; 0 ms means only what is
  // already queued. -7 on any failure of the port.
  virtual int read(uint8_t* buffer, int count, uint32_t timeoutMs) = 0;
  // 1 the port state can be read, 0 it cannot.
  virtual int isAlive() = 0;
};

struct PortOpenResult {
  std::unique_ptr<PortIo> io;     // null when the open failed
  bool isFtdi = false;
  std::string ftdiDescription;
  int lastError = 0;              // system error code of a failed open
};

// Receives the lines of the port list.
class PortListSink {
 public:
  virtual ~PortListSink() = default;
  virtual void add(const std::string& portName, const std::string& description) = 0;
};

class PortSystem {
 public:
  virtual ~PortSystem() = default;
  virtual PortOpenResult open(const std::string& name) = 0;
  // The device's own ports first, then FTDI ports; logs the walk.
  virtual void listPorts(PortListSink& sink) = 0;
};

// The platform's port system.
PortSystem& platformPortSystem();
// The port system in use; tests install a fake (nullptr restores the platform's).
PortSystem& activePortSystem();
void setActivePortSystem(PortSystem* system);

}  // namespace tqmb
