// The exported commands: port, scans, registers, buffers and charging.
#include <cstdio>
#include <cstring>
#include <string>

#include "device/Clock.h"
#include "device/Exports.h"
#include "device/Library.h"
#include "device/Log.h"
#include "device/Modbus.h"
#include "device/ResultCodes.h"
#include "device/WorkerRule.h"

using namespace tqmb;

namespace {

// After an open port is closed, reopening tries up to 30 times, 500 ms apart; the last try skips
// the pause, so the wait is at most 29 * 500 ms = 14.5 s.
constexpr int kOpenAttemptsAfterClose = 30;
constexpr uint32_t kOpenRetryMs = 500;
constexpr int kRegisterSerialBootloader = 0x5101;

// Reads at most maxLen bytes, so a buffer without a terminator is cut at 4096; null gives an empty
// string.
std::string safeString(const char* s, size_t maxLen = 4096) { return s ? std::string(s, strnlen(s, maxLen)) : std::string(); }

SerialNumber snOf(const unsigned char* p) { return SerialNumber::from(p); }

// "%02X" of at most 16 bytes, "..." in place of the rest.
std::string hexBytes(const unsigned char* data, int len) {
  std::string s;
  if (!data || len < 1) return s;
  char hex[4];
  for (int i = 0; i < len && i < 16; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", data[i]);
    s += hex;
  }
  // With len 20 the result is 32 hex digits for the first 16 bytes, followed by "...".
  if (len > 16) s += "...";
  return s;
}

// The port list as the log shows it: the first line only, at most 108 characters.
std::string shortenedList(const char* list) {
  std::string text = safeString(list);
  size_t lineEnd = text.find("\r\n");
  // A line break is used only if it falls within the first 108 characters. The marker shows
  // whether more text follows it: "COM3\r\nCOM4" gives "COM3(Cr)(Lf)...". Without such a break,
  // the first 108 characters are kept as they are.
  if (lineEnd != std::string::npos && lineEnd < 108) {
    bool more = lineEnd + 2 < text.size();
    return text.substr(0, lineEnd) + (more ? "(Cr)(Lf)..." : "(Cr)(Lf)(Nul)");
  }
  return text.substr(0, 108);
}

// Makes up to attempts tries to open the port at 57600 with fixed line settings. A port that fails
// to open is destroyed before the pause, and out is set only when a port is open.
bool openPort(const std::string& name, std::unique_ptr<TSerial>* out, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    auto port = std::make_unique<TSerial>(name, 57600, 'N', 8, 1, '1');
    if (port->isOpen()) {
      *out = std::move(port);
      return true;
    }
    port.reset();
    if (i + 1 < attempts) deviceClock().sleepMs(kOpenRetryMs);
  }
  return false;
}

}  // namespace

extern "C" {

// A null ouData is passed with length 0. In the log, a null buffer or a length below 1 appears as
// an empty list.
int TQ_API TQListCom(char* ouData, int inMaxDataLen) {
  int r = DeviceList(ouData, ouData ? inMaxDataLen : 0);
  if (logIsOn())
    writeLog(LogTimestamp, "TQListCom(ouData='%s', inMaxDataLen=%i) return code : %i\r\n",
             shortenedList(ouData && inMaxDataLen >= 1 ? ouData : "").c_str(), inMaxDataLen, r);
  return r;
}

int TQ_API TQInitCom(const char* inComPort) {
  Library& L = lib();
  // The port lock is held for the whole close and reopen.
  std::lock_guard<PortLock> guard(L.portLock);
  const std::string name = safeString(inComPort);
  int attempts = 1;
  bool closedBefore = false;
  if (L.port) {
    writeLog(LogTimestamp | LogLineEnd, "TQInitCom(inComPort='%s') ", name.c_str());
    writeLog(LogTimestamp | LogUnlimited, "closing the currently openened com\r\n");
    L.port.reset();
    // A reopen after a close gets 30 tries; a first open gets one.
    attempts = kOpenAttemptsAfterClose;
    closedBefore = true;
  }
  std::unique_ptr<TSerial> port;
  bool opened = openPort(name, &port, attempts);
  // The name is stored after a successful open, or after a failed open when only one try was made.
  // A failed reopen after a close keeps the earlier name. The name is cut to 255 characters, and
  // TQRegisterWrite reopens the port by it.
  if (opened || attempts == 1) L.rememberedPortName = name.substr(0, 255);
  int result = kNoPort;
  if (opened) {
    // A new port starts with DTR off, which, as TQEnableCharge states, is the state in which the
    // dock charges.
    port->setDtr(false);
    L.port = std::move(port);
    result = 1;
  }
  // publishPort is called on both outcomes, once L.port holds its final value: either the new
  // port, or empty after a failed reopen.
  L.publishPort();
  // When a port was closed first, the call was already logged at the start, so only the result is
  // written here.
  if (closedBefore)
    writeLog(LogTimestamp | LogUnlimited, "return code : %i\r\n\r\n", result);
  else
    writeLog(LogTimestamp | LogUnlimited, "TQInitCom(inComPort='%s') return code : %i\r\n", name.c_str(), result);
  return result;
}

int TQ_API TQCloseCom(void) {
  Library& L = lib();
  std::lock_guard<PortLock> guard(L.portLock);
  // With no port open, it returns kNoPort and changes nothing.
  if (!L.port) {
    writeLog(LogTimestamp, "TQCloseCom() return code : -1\r\n");
    return kNoPort;
  }
  // DTR is switched off before the port is destroyed.
  L.port->setDtr(false);
  L.port.reset();
  L.publishPort();
  writeLog(LogTimestamp, "TQCloseCom() return code : 1\r\n");
  return 1;
}

void TQ_API TQLog(const char* inFileName, int inFileSize) { setLog(inFileName, inFileSize); }

void TQ_API TQAddLog(const char* inText) { addLog(inText); }

// admitBusCommand is asked first. kNoPort and any other nonzero code return at once; the log picks
// the measure-thread or the other-thread handle label according to the code.
int TQ_API TQScan(unsigned char* ouSN) {
  BusAdmission rule = admitBusCommand();
  if (rule.code == kNoPort) {
    writeLog(LogTimestamp, "TQScan(ouSN) return code : %i\r\n", kNoPort);
    return kNoPort;
  }
  if (rule.code) {
    writeLog(LogTimestamp, rule.code == kMeasureRunning ? "TQScan(ouSN) return code : %i (ThreadHandleMTD=%i)\r\n"
                                                         : "TQScan(ouSN) return code : %i (ThreadHandleFU=%i)\r\n",
             rule.code, rule.handle);
    return rule.code;
  }
  writeLog(LogTimestamp, "TQScan(ouSN) \r\n");
  SerialNumber sn;
  int r = scanSingleDevice(&sn);
  if (r > 0) {
    // The 4 serial bytes are copied only on a positive result and only when ouSN is not null; in
    // every other case ouSN is left as it was.
    if (ouSN) std::memcpy(ouSN, sn.b, 4);
    writeLog(LogTimestamp, "Return code : %i, ouSN=%02X%02X%02X%02X\r\n\r\n", r, sn.b[0], sn.b[1], sn.b[2], sn.b[3]);
  } else {
    writeLog(LogTimestamp, "Return code : %i\r\n\r\n", r);
  }
  return r;
}

int TQ_API TQDockScan(unsigned char* ouSN, int inDockNum) {
  Library& L = lib();
  // Logs the call with an optional suffix, which may print handle as an extra value, and returns
  // code unchanged.
  auto early = [&](int code, const char* suffix, int handle) {
    std::string fmt = std::string("TQDockScan(ouSN, inDockNum=%i) return code : %i") + suffix + "\r\n";
    writeLog(LogTimestamp, fmt.c_str(), inDockNum, code, handle);
    return code;
  };
  // There is no slot 0: a dock number below 1 never touches the table.
  BusAdmission rule =
      admitBusCommand([&](int docks) { return inDockNum > docks || inDockNum < 1 ? kBadDockNumber : 0; });
  if (rule.code == kNoPort || rule.code == kBadDockNumber) return early(rule.code, "", 0);
  if (rule.code) return early(rule.code, workerHandleFormat(rule.code), rule.handle);
  // The caller counts docks from 1 and selectDock from 0. A result of 0 means no dock was
  // selected, kPortFailure closes the port, and other negative results are returned as they are.
  int sel = L.port->selectDock(inDockNum - 1);
  if (sel == 0) return early(kDockNotSelected, "", 0);
  if (sel == kPortFailure) {
    closePortAfterFailure();
    return early(kPortFailure, "", 0);
  }
  if (sel < 0) return early(sel, "", 0);
  writeLog(LogTimestamp, "TQDockScan(ouSN, inDockNum=%i) \r\n", inDockNum);
  SerialNumber sn;
  // scanDockSlot takes the caller's 1-based dock number.
  int r = scanDockSlot(inDockNum, &sn);
  if (r > 0) {
    if (ouSN) std::memcpy(ouSN, sn.b, 4);
    writeLog(LogTimestamp, "Return code : %i, ouSN=%02X%02X%02X%02X\r\n\r\n", r, sn.b[0], sn.b[1], sn.b[2], sn.b[3]);
  } else {
    writeLog(LogTimestamp, "Return code : %i\r\n\r\n", r);
  }
  return r;
}

int TQ_API TQCheckSN(const unsigned char* inSN, unsigned char* ouSN) {
  // The input serial is decoded before any check, so every branch can log it.
  SerialNumber in = snOf(inSN);
  const uint8_t* s = in.b;
  BusAdmission rule = admitBusCommand();
  if (rule.code == kNoPort) {
    writeLog(LogTimestamp, "TQCheckSN(inSN=0x%02X%02X%02X%02X, ouSN) return code : %i\r\n", s[0], s[1], s[2], s[3],
             kNoPort);
    return kNoPort;
  }
  if (rule.code) {
    std::string fmt = std::string("TQCheckSN(inSN=0x%02X%02X%02X%02X, ouSN) return code : %i") +
                      workerHandleFormat(rule.code) + "\r\n";
    writeLog(LogTimestamp, fmt.c_str(), s[0], s[1], s[2], s[3], rule.code, rule.handle);
    return rule.code;
  }
  writeLog(LogTimestamp, "TQCheckSN(inSN=0x%02X%02X%02X%02X, ouSN) \r\n", s[0], s[1], s[2], s[3]);
  SerialNumber sn;
  int r = recheckSerialNumber(in, &sn);
  // kFallbackOnly is not positive, but it still copies the serial that was found to ouSN.
  if (r > 0 || r == kFallbackOnly) {
    if (ouSN) std::memcpy(ouSN, sn.b, 4);
    writeLog(LogTimestamp, "Return code : %i, ouSN=%02X%02X%02X%02X\r\n\r\n", r, sn.b[0], sn.b[1], sn.b[2], sn.b[3]);
  } else {
    writeLog(LogTimestamp, "Return code : %i\r\n\r\n", r);
  }
  return r;
}

// Takes the port lock itself instead of going through admitBusCommand.
int TQ_API TQGetProductInfo(int* ouProductType, int* ouNumberOfDocks) {
  Library& L = lib();
  std::lock_guard<PortLock> guard(L.portLock);
  if (!L.port) {
    writeLog(LogTimestamp, "TQGetProductInfo(ouProductType, ouNumberOfDocks) return code : %i\r\n", kNoPort);
    return kNoPort;
  }
  // Only an isAlive result of exactly 1 counts as alive. Any other value closes the port through
  // TQCloseCom and returns kPortFailure.
  if (L.port->isAlive() == 1) {
    int type = L.port->productType(), docks = L.port->numberOfDocks();
    if (ouProductType) *ouProductType = type;
    if (ouNumberOfDocks) *ouNumberOfDocks = docks;
    writeLog(LogTimestamp, "TQGetProductInfo(ouProductType=%i, ouNumberOfDocks=%i) return code : %i\r\n", type, docks,
             1);
    return 1;
  }
  writeLog(LogTimestamp, "TQGetProductInfo(ouProductType, ouNumberOfDocks)\r\n");
  TQCloseCom();
  writeLog(LogTimestamp | LogUnlimited, "return code : %i\r\n\r\n", kPortFailure);
  return kPortFailure;
}

int TQ_API TQRegisterWrite(const unsigned char* inSN, int inRegAddr, const unsigned char* inData, int inDataLen) {
  Library& L = lib();
  SerialNumber sn = snOf(inSN);
  const uint8_t* s = sn.b;
  char head[128];
  // The log text is built before the port check, so every branch shows the same call, with at most
  // 16 data bytes in hex.
  std::snprintf(head, sizeof head, "TQRegisterWrite(inSN=0x%02X%02X%02X%02X, inRegAddr=0x%04X, inData=0x", s[0], s[1],
                s[2], s[3], static_cast<unsigned>(inRegAddr));
  std::string call = head + hexBytes(inData, inDataLen);
  std::snprintf(head, sizeof head, ", inDataLen=%i) ", inDataLen);
  call += head;
  BusAdmission rule = admitBusCommand();
  if (rule.code == kNoPort) {
    writeLog(LogTimestamp, "%s return code : %i\r\n", call.c_str(), kNoPort);
    return kNoPort;
  }
  if (rule.code) {
    std::string fmt = "%sReturn code : %i" + std::string(workerHandleFormat(rule.code)) + "\r\n";
    writeLog(LogTimestamp, fmt.c_str(), call.c_str(), rule.code, rule.handle);
    return rule.code;
  }
  writeLog(LogTimestamp | LogLineEnd, "%s", call.c_str());
  bool sent = false;
  // sent tells whether the write actually went out. The port is reopened only in that case.
  int r = writeRegisters(sn, inRegAddr, inData, inDataLen, &sent);
  writeLog(LogTimestamp, "Return code : %i\r\n%s", r, "\r\n");
  // The device leaves for its serial bootloader and comes back as a new port.
  if (sent && inRegAddr == kRegisterSerialBootloader) {
    // The name is copied first because TQInitCom overwrites rememberedPortName from its own
    // argument. The reopen closes the current port and makes up to 30 tries; the function still
    // returns the write's result.
    std::string name = L.rememberedPortName;
    TQInitCom(name.c_str());
  }
  return r;
}

int TQ_API TQRegisterRead(const unsigned char* inSN, int inRegAddr, int inWordNb, unsigned char* ouData,
                          int inMaxDataLen) {
  SerialNumber sn = snOf(inSN);
  const uint8_t* s = sn.b;
  char call[192];
  std::snprintf(call, sizeof call,
                "TQRegisterRead(inSN=0x%02X%02X%02X%02X, inRegAddr=0x%04X, inWordNb=%i, ouData, inMaxDataLen=%i) ",
                s[0], s[1], s[2], s[3], static_cast<unsigned>(inRegAddr), inWordNb, inMaxDataLen);
  BusAdmission rule = admitBusCommand();
  if (rule.code == kNoPort) {
    writeLog(LogTimestamp, "%s return code : %i\r\n", call, kNoPort);
    return kNoPort;
  }
  if (rule.code) {
    std::string fmt = "%sReturn code : %i" + std::string(workerHandleFormat(rule.code)) + "\r\n";
    writeLog(LogTimestamp, fmt.c_str(), call, rule.code, rule.handle);
    return rule.code;
  }
  writeLog(LogTimestamp | LogLineEnd, "%s", call);
  // A null ouData is passed with length 0. On success, r is logged as the number of bytes in
  // ouData.
  int r = readRegisters(sn, inRegAddr, inWordNb, ouData, ouData ? inMaxDataLen : 0);
  if (r > 0)
    writeLog(LogTimestamp, "Return code : %i, ouData=0x%s\r\n\r\n", r, hexBytes(ouData, r).c_str());
  else
    writeLog(LogTimestamp, "Return code : %i\r\n\r\n", r);
  return r;
}

// Words are numbered from 1, and each is stored high byte first: word n is bytes 2n-2 and 2n-1.
// The limit of 125 words spans 250 bytes. For example, word 2 of 00 01 12 34 gives 0x1234 = 4660.
int TQ_API TQGetWordFromBuffer(unsigned inWordNb, const unsigned char* inData) {
  int r;
  if (inWordNb < 1 || inWordNb > 125 || !inData)
    r = kBadWordNumber;
  else
    r = (inData[2 * inWordNb - 2] << 8) | inData[2 * inWordNb - 1];
  writeLog(LogTimestamp, "TQGetWordFromBuffer(inWordNb=%i, inData=0x%02X...) return code : %i\r\n",
           static_cast<int>(inWordNb), inData ? inData[0] : 0, r);
  return r;
}

int TQ_API TQSetWordIntoBuffer(unsigned inWordNb, unsigned inWordValue, unsigned char* ouData) {
  int r;
  if (inWordNb < 1 || inWordNb > 125 || !ouData) {
    r = kBadWordNumber;
  } else if (inWordValue > 0xFFFF) {
    r = kBadWordValue;
  } else {
    // The high byte is written first, matching TQGetWordFromBuffer.
    ouData[2 * inWordNb - 2] = static_cast<unsigned char>(inWordValue >> 8);
    ouData[2 * inWordNb - 1] = static_cast<unsigned char>(inWordValue);
    r = 1;
  }
  writeLog(LogTimestamp, "TQSetWordIntoBuffer(inWordNb=%i, inWordValue=0x%04X, ouData=0x%02X...) return code : %i\r\n",
           static_cast<int>(inWordNb), inWordValue, ouData ? ouData[0] : 0, r);
  return r;
}

int TQ_API TQGetWordBitFromBuffer(unsigned inWordNb, unsigned inWordBitNb, const unsigned char* inData) {
  int r;
  if (inWordNb < 1 || inWordNb > 125 || !inData) {
    r = kBadWordNumber;
  } else if (inWordBitNb > 15) {
    r = kBadBitNumber;
  } else {
    int word = (inData[2 * inWordNb - 2] << 8) | inData[2 * inWordNb - 1];
    // Bit 0 is the least significant, so the word 0x8001 gives 1 for bits 0 and 15.
    r = (word >> inWordBitNb) & 1;
  }
  writeLog(LogTimestamp, "TQGetWordBitFromBuffer(inWordNb=%i, inWordBitNb=%i, inData=0x%02X...) return code : %i\r\n",
           static_cast<int>(inWordNb), static_cast<int>(inWordBitNb), inData ? inData[0] : 0, r);
  return r;
}

int TQ_API TQSetWordBitIntoBuffer(unsigned inWordNb, unsigned inWordBitNb, unsigned inWordBitValue,
                                  unsigned char* ouData) {
  int r;
  if (inWordNb < 1 || inWordNb > 125 || !ouData) {
    r = kBadWordNumber;
  } else if (inWordBitNb > 15) {
    r = kBadBitNumber;
  } else if (inWordBitValue > 1) {
    r = kBadBitValue;
  } else {
    // Reads the whole word, changes one bit and writes both bytes back, so the other 15 bits keep
    // their values.
    int word = (ouData[2 * inWordNb - 2] << 8) | ouData[2 * inWordNb - 1];
    if (inWordBitValue)
      word |= 1 << inWordBitNb;
    else
      word &= ~(1 << inWordBitNb);
    ouData[2 * inWordNb - 2] = static_cast<unsigned char>(word >> 8);
    ouData[2 * inWordNb - 1] = static_cast<unsigned char>(word);
    r = 1;
  }
  writeLog(LogTimestamp,
           "TQSetWordBitIntoBuffer(inWordNb=%i, inWordBitNb=%i, inWordBitValue=%i, ouData=0x%02X...) return code : "
           "%i\r\n",
           static_cast<int>(inWordNb), static_cast<int>(inWordBitNb), static_cast<int>(inWordBitValue),
           ouData ? ouData[0] : 0, r);
  return r;
}

int TQ_API TQEnableCharge(int inEnable) {
  Library& L = lib();
  BusAdmission rule = admitBusCommand();
  if (rule.code == kNoPort) {
    writeLog(LogTimestamp, "TQEnableCharge(inEnable=%i) return code : %i\r\n", inEnable, kNoPort);
    return kNoPort;
  }
  if (rule.code) {
    std::string fmt = "TQEnableCharge(inEnable=%i) return code : %i" + std::string(workerHandleFormat(rule.code)) + "\r\n";
    writeLog(LogTimestamp, fmt.c_str(), inEnable, rule.code, rule.handle);
    return rule.code;
  }
  // The dock charges while DTR is off.
  if (L.port->setDtr(inEnable == 0) == 1) {
    writeLog(LogTimestamp, "TQEnableCharge(inEnable=%i) return code : %i\r\n", inEnable, 1);
    return 1;
  }
  writeLog(LogTimestamp, "TQEnableCharge(inEnable=%i)\r\n", inEnable);
  TQCloseCom();
  writeLog(LogTimestamp | LogUnlimited, "return code : %i\r\n\r\n", kPortFailure);
  return kPortFailure;
}

}  // extern "C"
