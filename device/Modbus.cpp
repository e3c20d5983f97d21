/*
 * Runs the Modbus RTU master over the library's open port. modbusTransaction drains stale input,
 * sends a framed request with CRC-16, reads the 3-byte reply header, reads the rest according to
 * it and checks the CRC. readRegisters and writeRegisters turn a serial number into a bus address
 * through L.table, select its dock slot, and build function 3 and 16 requests. The scans assign an
 * address through kAssignmentAddress, set the device clock, read its serial number and fill
 * L.table. Each entry takes the recursive L.portLock, so nested calls take it again and a whole
 * sequence runs without other port users in between. A port failure closes the port through
 * TQCloseCom.
 */
#include "device/Modbus.h"

#include <algorithm>
#include <cstring>

#include "device/Clock.h"
#include "device/Exports.h"
#include "device/Log.h"
#include "device/ResultCodes.h"

namespace tqmb {
namespace {

constexpr uint32_t kReplyTimeoutMs = 3000;
constexpr int kBufferSize = 512;
constexpr unsigned kMsgOptions = LogTimestamp | LogUnlimited;

// Built once at static initialisation for the reflected polynomial 0xA001; entry i is the CRC
// register after shifting byte i through eight times.
struct CrcTable {
  uint16_t v[256];
  CrcTable() {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
      v[i] = c;
    }
  }
};
const CrcTable kCrcTable;

// Milliseconds since the request was sent; replies slower than one second get a marker in the log.
void logTiming(uint32_t start) {
  uint32_t ms = deviceClock().tickMs() - start;
  writeLog(LogUnlimited, "(%i ms %s)\r\n", static_cast<int>(ms), ms > 1000 ? "!!!!!" : "");
}

void logReceived(const uint8_t* bytes, int n, uint32_t start) {
  writeLogBytes(LogTimestamp | LogHexDump | LogRx | LogUnlimited, bytes, n);
  logTiming(start);
}

}  // namespace

uint16_t crc16Step(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc >> 8) ^ kCrcTable.v[(crc ^ byte) & 0xFF]);
}

uint16_t crc16(const uint8_t* bytes, size_t count) {
  // The register starts at 0xFFFF, and the result is sent low byte first (see the frame's last two
  // bytes).
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) crc = crc16Step(crc, bytes[i]);
  return crc;
}

void closePortAfterFailure() { TQCloseCom(); }

int modbusTransaction(int address, int function, const uint8_t* data, int count, uint8_t* out, int outLen) {
  Library& L = lib();
  std::lock_guard<PortLock> guard(L.portLock);
  if (!L.port) return kNoPort;
  // A negative count means no data. Four bytes are kept free for the address, the function and the
  // two CRC bytes.
  if (count < 0) count = 0;
  if (count > kBufferSize - 4) return kBadReply;  // never built by the library
  uint8_t buf[kBufferSize];

  // Input already waiting belongs to no request of ours.
  bool drained = false;
  // Reads with a 0 ms time-out return only what is already queued, so this loop ends as soon as
  // the line is empty.
  for (;;) {
    int r = L.port->read(buf, kBufferSize, 0);
    if (r < 0) {
      closePortAfterFailure();
      return r;
    }
    if (r == 0) break;
    drained = true;
    writeLogBytes(LogTimestamp | LogHexDump | LogRx | LogLineEnd | LogUnlimited, buf, r);
  }
  if (drained) writeLog(kMsgOptions, "    Characters received before sending canceled\r\n");

  uint8_t frame[kBufferSize];
  frame[0] = static_cast<uint8_t>(address);
  frame[1] = static_cast<uint8_t>(function);
  if (count > 0) std::memmove(frame + 2, data, static_cast<size_t>(count));
  // The CRC covers address, function and data: a 4-byte request gives a 6-byte CRC input and an
  // 8-byte frame.
  uint16_t crc = crc16(frame, static_cast<size_t>(count) + 2);
  frame[count + 2] = static_cast<uint8_t>(crc & 0xFF);
  frame[count + 3] = static_cast<uint8_t>(crc >> 8);
  writeLogBytes(LogTimestamp | LogHexDump | LogTx | LogLineEnd | LogUnlimited, frame, count + 4);
  const uint32_t start = deviceClock().tickMs();
  L.port->write(frame, count + 4);  // a failed write shows as a missing reply
  std::memset(buf, 0, sizeof buf);

  // Header: address, function, and for function 3 the byte count.
  int got = L.port->read(buf, 3, kReplyTimeoutMs);
  if (got < 0) {
    closePortAfterFailure();
    return got;
  }
  auto zeroOut = [&] {
    if (out && outLen > 0) std::memset(out, 0, static_cast<size_t>(outLen));
  };

  if (got == 3 && buf[0] == static_cast<uint8_t>(address) && buf[1] == static_cast<uint8_t>(function)) {
    // Bytes still due after the header: for function 3 the byte count plus 2 CRC bytes, otherwise
    // 5. Reading 2 registers, buf[2] = 4 gives n = 6 and a 9-byte reply.
    const int n = function == 3 ? buf[2] + 2 : 5;
    int more = L.port->read(buf + 3, n, kReplyTimeoutMs);
    if (more < 0) {
      closePortAfterFailure();
      return more;
    }
    logReceived(buf, 3 + more, start);
    if (more < n) {
      writeLog(kMsgOptions, "    Characters received canceled: fewer characters received than expected (%i/%i)\r\n",
               3 + more, 3 + n);
      return kNoReply;
    }
    // n + 1 bytes is the whole reply except its two CRC bytes (3 + n - 2).
    uint16_t calc = crc16(buf, static_cast<size_t>(n) + 1);
    uint16_t recv = static_cast<uint16_t>(buf[n + 1] | (buf[n + 2] << 8));
    if (calc != recv) {
      writeLog(kMsgOptions, "    Characters received canceled: error on CRC16 (calculated: %04x, received: %04x)\r\n",
               calc, recv);
      return kCrcError;
    }
    zeroOut();
    // Copies from the byte count on: function 3 yields count plus data, function 16 the four
    // echoed bytes. buf[2] = 4 returns 5.
    if (out && outLen > 0) std::memcpy(out, buf + 2, static_cast<size_t>(std::min(outLen, n - 1)));
    return n - 1;
  }

  // An exception reply has the function with 0x80 added and is always 5 bytes: address, function,
  // code and CRC.
  if (got == 3 && buf[0] == static_cast<uint8_t>(address) && buf[1] == static_cast<uint8_t>(function + 0x80)) {
    int more = L.port->read(buf + 3, 2, kReplyTimeoutMs);
    if (more < 0) {
      closePortAfterFailure();
      return more;
    }
    logReceived(buf, 3 + more, start);
    if (more < 2) {
      writeLog(kMsgOptions, "    Characters received canceled: fewer characters received than expected (%i/%i)\r\n",
               more + 3, 5);
      return kNoReply;
    }
    uint16_t calc = crc16(buf, 3);
    uint16_t recv = static_cast<uint16_t>(buf[3] | (buf[4] << 8));
    if (calc != recv) {
      writeLog(kMsgOptions, "    Characters received canceled: error on CRC16 (calculated: %04x, received: %04x)\r\n",
               calc, recv);
      return kCrcError;
    }
    zeroOut();
    if (out && outLen > 0) out[0] = buf[2];
    return kException;
  }

  // Nothing arrived within the 3000 ms reply time-out.
  if (got == 0) {
    writeLogBytes(LogTimestamp | LogHexDump | LogRx | LogLineEnd | LogUnlimited, buf, 0);
    return kNoReply;
  }
  if (got < 3) {
    logReceived(buf, got, start);
    writeLog(kMsgOptions, "    Characters received canceled: less than 3 characters\r\n");
    return kNoReply;
  }
  // A reply for someone else, or to something else: swallow the rest of it.
  int more = L.port->read(buf + 3, kBufferSize - 3, 1);
  if (more < 0) {
    closePortAfterFailure();
    return more;
  }
  logReceived(buf, 3 + more, start);
  for (;;) {
    int r = L.port->read(buf, kBufferSize, 1);
    if (r < 0) {
      closePortAfterFailure();
      return r;
    }
    if (r == 0) break;
    logReceived(buf, r, start);
  }
  writeLog(kMsgOptions, "    Characters received canceled: wrong module address or wrong function code\r\n");
  return kNoReply;
}

int resolveDeviceAddress(const SerialNumber& sn) {
  Library& L = lib();
  std::lock_guard<PortLock> guard(L.portLock);
  // 00000000 finds the first free entry, which holds it.
  int address = -1;
  // The first matching entry wins, so a serial number stored twice resolves to the lower address.
  for (int i = 1; i <= kFallbackAddress; ++i) {
    if (L.table[i] == sn) {
      address = i;
      break;
    }
  }
  if (address < 0) return kUnknownSerialNumber;
  // The fallback address needs no dock selection and works without the check for a port.
  if (address == kFallbackAddress) return address;
  if (!L.port) return kNoPort;
  // Dock slots are numbered from 0, one below the bus address.
  int r = L.port->selectDock(address - 1);
  if (r == 0) return kDockNotSelected;
  if (r == kPortFailure) {
    closePortAfterFailure();
    return kPortFailure;
  }
  if (r < 0) return r;
  return address;
}

// The lock is held across resolution and exchange, so the selected dock slot stays selected for
// the request. words must be 1 to 125. The reply must carry exactly 2 * words data bytes. At most
// dataLen of them are copied and their count is returned, so dataLen 0 returns 0.
int readRegisters(const SerialNumber& sn, int firstRegister, int words, uint8_t* dest, int dataLen) {
  std::lock_guard<PortLock> guard(lib().portLock);
  int address = resolveDeviceAddress(sn);
  if (address < 0) return address;
  if (words < 1 || words > 125) return kBadWordNumber;
  uint8_t buf[256];
  uint8_t req[4] = {static_cast<uint8_t>(firstRegister >> 8), static_cast<uint8_t>(firstRegister),
                    static_cast<uint8_t>(words >> 8), static_cast<uint8_t>(words)};
  int r = modbusTransaction(address, 3, req, 4, buf, sizeof buf);
  if (r < 0) return r;
  if (r != 2 * words + 1 || buf[0] != 2 * words) return kBadReply;
  int n = std::min(2 * words, std::max(dataLen, 0));
  if (n > 0 && dest) std::memcpy(dest, buf + 1, static_cast<size_t>(n));
  return n;
}

// dataLen must be even and 2 to 246 bytes (1 to 123 words). sent turns true only after every check
// has passed, so false means the request never reached the bus. Success needs the echo to repeat
// the first register and the word count.
int writeRegisters(const SerialNumber& sn, int firstRegister, const uint8_t* data, int dataLen, bool* sent) {
  if (sent) *sent = false;
  std::lock_guard<PortLock> guard(lib().portLock);
  int address = resolveDeviceAddress(sn);
  if (address < 0) return address;
  if (dataLen < 2 || dataLen > 246 || (dataLen & 1) || !data) return kBadWriteLength;
  const int words = dataLen / 2;
  uint8_t req[5 + 246];
  req[0] = static_cast<uint8_t>(firstRegister >> 8);
  req[1] = static_cast<uint8_t>(firstRegister);
  req[2] = static_cast<uint8_t>(words >> 8);
  req[3] = static_cast<uint8_t>(words);
  req[4] = static_cast<uint8_t>(dataLen);
  std::memcpy(req + 5, data, static_cast<size_t>(dataLen));
  uint8_t echo[4];
  if (sent) *sent = true;
  int r = modbusTransaction(address, 16, req, 5 + dataLen, echo, 4);
  if (r < 0) return r;
  if (r != 4 || std::memcmp(echo, req, 4) != 0) return kBadReply;
  return dataLen;
}

namespace {

int assignAddress(int a) {
  // Writes one word, register 0, holding the new address a, to the assignment address.
  uint8_t req[7] = {0, 0, 0, 1, 2, 0, static_cast<uint8_t>(a)};
  uint8_t echo[4];
  int r = modbusTransaction(kAssignmentAddress, 16, req, 7, echo, 4);
  if (r < 0) return r;
  static const uint8_t kEcho[4] = {0, 0, 0, 1};
  return (r == 4 && std::memcmp(echo, kEcho, 4) == 0) ? 0 : kBadReply;
}

int probeFallback() {
  // A 3-byte answer (byte count plus one word) from register 5 at the fallback address means the
  // device answers only there.
  uint8_t req[4] = {0, 5, 0, 1};
  uint8_t out[8];
  int r = modbusTransaction(kFallbackAddress, 3, req, 4, out, sizeof out);
  if (r == 3) return kFallbackOnly;
  if (r < 0) return r;
  return kBadReply;
}

int setClock(int a) {
  LocalTime t = deviceClock().localTime();
  // Host local time in four registers from register 1: a two-byte year, then month, day, hour,
  // minute, second and a zero byte.
  uint8_t req[13] = {0, 1, 0, 4, 8,
                     static_cast<uint8_t>(t.year >> 8), static_cast<uint8_t>(t.year),
                     static_cast<uint8_t>(t.month), static_cast<uint8_t>(t.day),
                     static_cast<uint8_t>(t.hour), static_cast<uint8_t>(t.minute),
                     static_cast<uint8_t>(t.second), 0};
  uint8_t echo[4];
  int r = modbusTransaction(a, 16, req, 13, echo, 4);
  if (r < 0) return r;
  static const uint8_t kEcho[4] = {0, 1, 0, 4};
  return (r == 4 && std::memcmp(echo, kEcho, 4) == 0) ? 0 : kBadReply;
}

int readSerialNumber(int a, SerialNumber* sn) {
  // Two registers from 0x0D must come back as a byte count of 4 followed by the four serial-number
  // bytes.
  uint8_t req[4] = {0, 0x0D, 0, 2};
  uint8_t out[8];
  int r = modbusTransaction(a, 3, req, 4, out, sizeof out);
  if (r < 0) return r;
  if (r != 5 || out[0] != 4) return kBadReply;
  std::memcpy(sn->b, out + 1, 4);
  return 0;
}

}  // namespace

int scanSingleDevice(SerialNumber* out) {
  Library& L = lib();
  std::lock_guard<PortLock> guard(L.portLock);
  // Every entry from 0 to 253 is cleared before the single device gets address 1.
  for (int i = 0; i <= 253; ++i) L.table[i] = SerialNumber();
  int r = assignAddress(1);
  // A port failure passes through; any other failure to assign asks whether the device answers
  // only at the fallback address.
  if (r == kPortFailure) return r;
  if (r != 0) return probeFallback();
  if ((r = setClock(1)) != 0) return r;
  SerialNumber sn;
  if ((r = readSerialNumber(1, &sn)) != 0) return r;
  L.table[1] = sn;
  *out = sn;
  return 4;
}

// The dock number is both the bus address and, less one, the slot index.
int scanDockSlot(int dock, SerialNumber* out) {
  Library& L = lib();
  std::lock_guard<PortLock> guard(L.portLock);
  if (!L.port) return kNoPort;
  int r = L.port->selectDock(dock - 1);
  if (r == 0) return kDockNotSelected;
  if (r == kPortFailure) {
    closePortAfterFailure();
    return r;
  }
  if (r < 0) return r;
  L.table[dock] = SerialNumber();
  if (assignAddress(dock) != 0) return probeFallback();
  if ((r = setClock(dock)) != 0) return r;
  SerialNumber sn;
  if ((r = readSerialNumber(dock, &sn)) != 0) return r;
  L.table[dock] = sn;
  *out = sn;
  // Other entries with the same serial number are cleared, so later lookups resolve it to this
  // dock.
  for (int i = 1; i <= kFallbackAddress; ++i)
    if (i != dock && L.table[i] == sn) L.table[i] = SerialNumber();
  return 4;
}

int recheckSerialNumber(const SerialNumber& sn, SerialNumber* out) {
  std::lock_guard<PortLock> guard(lib().portLock);
  static const SerialNumber kAllOnes = SerialNumber::from(reinterpret_cast<const uint8_t*>("\xFF\xFF\xFF\xFF"));
  if (sn == kAllOnes) return kUnknownSerialNumber;
  int a = resolveDeviceAddress(sn);
  if (a < 0) return a;
  // assignAddress returns 0 or a negative code, so any failure switches to the fallback address.
  if (assignAddress(a) < 0) a = kFallbackAddress;
  SerialNumber read;
  int r = readSerialNumber(a, &read);
  if (r != 0) return r;
  *out = read;
  // kFallbackOnly reports that the device answered only at the fallback address.
  return a == kFallbackAddress ? kFallbackOnly : 4;
}

}  // namespace tqmb
