#pragma once
// One open serial port, plain or FTDI, with the same operations for both.
#include <cstdint>
#include <memory>
#include <string>

#include "device/PortBackend.h"

namespace tqmb {

class TSerial {
 public:
  // An empty name opens nothing (such an object only lists ports).
  TSerial(const std::string& name, uint32_t baudRate, char parity, int dataBits, int stopBits, char rts);
  ~TSerial();
  TSerial(const TSerial&) = delete;
  TSerial& operator=(const TSerial&) = delete;

  bool isOpen() const { return io_ != nullptr; }
  bool configure(uint32_t baudRate, char parity, int dataBits, int stopBits, char rts);
  int productType() const { return productType_; }
  int numberOfDocks() const { return numberOfDocks_; }
  bool isFtdi() const { return isFtdi_; }
  int lastError() const { return lastError_; }
  int selectDock(int index);
  int setDtr(bool on);
  int write(const uint8_t* bytes, int count);
  int read(uint8_t* buffer, int count, uint32_t timeoutMs);
  int isAlive();

 private:
  int lastError_ = 0;
  int productType_ = 0;
  int numberOfDocks_ = 1;
  bool isFtdi_ = false;
  std::unique_ptr<PortIo> io_;
};

// Number of dock slots named by an FTDI description ("ZUDA ... (4)"), or 0
// when the description names none.
int dockSlotsFromDescription(const std::string& description);

// Writes the port list text into buffer (never more than size bytes with
// the terminator; size below 1 writes nothing) and returns its length + 1.
int DeviceList(char* buffer, int size);

}  // namespace tqmb
