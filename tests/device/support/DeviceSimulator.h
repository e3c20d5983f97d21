#pragma once
// A test-only model of the devices on the bus: register map, serial-number
// addressing (fallback 254, assignment 255), dock slots, the measure-record
// table, both bootloaders, and a fault script applied one transaction at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace simdev {

struct SimDevice {
  uint8_t sn[4] = {0x12, 0x34, 0x56, 0x78};
  bool takesAddress = true;  // false: stays at the fallback address
  int address = 0;           // 0 until assigned
  std::map<int, uint16_t> regs;
  std::vector<std::vector<uint16_t>> records;  // each of recordWords words
  int recordWords = 6;
  size_t nextRecord = 0;
  int clockWrites = 0;
  // Modbus bootloader
  bool inModbusBootloader = false;
  std::map<uint32_t, uint8_t> flash;
  int blocksReceived = 0;
  int crcWritten = -1;
  // Serial bootloader
  bool inSerialBootloader = false;
  bool serialSynced = false;
  int serialIgnoreSyncs = 0;  // "X" bytes to leave unanswered first
  bool serialSilent = false;  // never answers the synchronisation
  std::vector<uint8_t> serialFrame;
  std::vector<uint8_t> serialImage;
  std::vector<uint32_t> serialHeaders;
  int serialNakAtFrame = -1;  // answer this data frame (1-based) with "N"
  bool rebooted = false;
};

enum class Fault { None, Silence, Delay, Split, Short, BadCrc, WrongAddress, WrongFunction, Exception, ExceptionBadCrc, ExtraWord, Garbage };

struct FaultSpec {
  Fault kind = Fault::None;
  int value = 0;  // delay ms, byte count, exception code
};

struct Chunk {
  uint32_t delayMs = 0;  // after the previous chunk (the first: after the request)
  std::vector<uint8_t> bytes;
};

uint16_t simCrc(const uint8_t* p, size_t n);

class DeviceSimulator {
 public:
  DeviceSimulator();
  // One fresh device in slot 0, nothing else; no faults, slot 0 selected.
  void reset();
  // slot 0 is the device of a plain port.
  std::shared_ptr<SimDevice> device(int slot = 0);
  void setDevice(int slot, std::shared_ptr<SimDevice> d);
  void selectSlot(int slot);
  int selectedSlot();
  void pushFault(FaultSpec f);
  // Bytes from the master; returns what the bus answers.
  std::vector<Chunk> receive(const uint8_t* data, size_t n);
  int requestsSeen();
  std::vector<std::vector<uint8_t>> requests();  // whole request frames
  // Called with each whole request before it is answered, outside the
  // simulator's lock (tests use it to block a worker or to lose the port).
  std::function<void(const std::vector<uint8_t>&)> onRequest;

 private:
  std::vector<Chunk> handleFrame(const std::vector<uint8_t>& f);
  std::vector<Chunk> handleSerial(SimDevice& d, const uint8_t* data, size_t n);
  std::vector<uint8_t> answer(SimDevice& d, const std::vector<uint8_t>& f, int* replyAddress);
  std::mutex m_;
  std::map<int, std::shared_ptr<SimDevice>> slots_;
  int slot_ = 0;
  std::deque<FaultSpec> faults_;
  std::vector<uint8_t> pending_;
  std::vector<std::vector<uint8_t>> requests_;
};

}  // namespace simdev
