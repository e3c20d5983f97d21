// COM ports of Windows: plain ports through the comm API, FTDI adapters
// (the dock among them) through the D2XX driver, enumeration through SetupAPI.
#include <windows.h>
#include <initguid.h>
#include <devpropdef.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/FtdiDriverWin32.h"
#include "device/Log.h"
#include "device/PortBackend.h"

namespace tqmb {
namespace {

// The comm calls of one port: the system's for a plain port, the driver's
// look-alikes (same structures) for an FTDI port.
struct CommCalls {
  // Each pointer has the signature of the matching Win32 comm function, so the port code calls
  // through this table in the same way for both kinds of handle.
  BOOL(WINAPI* getState)(HANDLE, DCB*);
  BOOL(WINAPI* setState)(HANDLE, DCB*);
  BOOL(WINAPI* getTimeouts)(HANDLE, COMMTIMEOUTS*);
  BOOL(WINAPI* setTimeouts)(HANDLE, COMMTIMEOUTS*);
  BOOL(WINAPI* readFile)(HANDLE, void*, DWORD, DWORD*, OVERLAPPED*);
  BOOL(WINAPI* writeFile)(HANDLE, const void*, DWORD, DWORD*, OVERLAPPED*);
  BOOL(WINAPI* clearError)(HANDLE, DWORD*, COMSTAT*);
};

// These adapters give the system functions the exact pointer types of the table, such as the const
// buffer of writeFile.
BOOL WINAPI sysGetState(HANDLE h, DCB* d) { return GetCommState(h, d); }
BOOL WINAPI sysSetState(HANDLE h, DCB* d) { return SetCommState(h, d); }
BOOL WINAPI sysGetTimeouts(HANDLE h, COMMTIMEOUTS* t) { return GetCommTimeouts(h, t); }
BOOL WINAPI sysSetTimeouts(HANDLE h, COMMTIMEOUTS* t) { return SetCommTimeouts(h, t); }
BOOL WINAPI sysRead(HANDLE h, void* b, DWORD n, DWORD* got, OVERLAPPED* o) { return ReadFile(h, b, n, got, o); }
BOOL WINAPI sysWrite(HANDLE h, const void* b, DWORD n, DWORD* put, OVERLAPPED* o) { return WriteFile(h, b, n, put, o); }
BOOL WINAPI sysClearError(HANDLE h, DWORD* e, COMSTAT* s) { return ClearCommError(h, e, s); }

// Used by every plain port. FTDI ports build their table from the loaded driver instead.
const CommCalls kSystemCalls = {sysGetState, sysSetState, sysGetTimeouts, sysSetTimeouts, sysRead, sysWrite, sysClearError};

CommCalls driverCalls(const FtdiDriver& d) {
  return {d.W32GetCommState, d.W32SetCommState, d.W32GetCommTimeouts, d.W32SetCommTimeouts,
          d.W32ReadFile,     d.W32WriteFile,    d.W32ClearCommError};
}

class Win32Port final : public PortIo {
 public:
  // The table is fixed at construction from ftdi. h must come from the matching API, because every
  // call in the table, and the close in the destructor, goes to that API.
  Win32Port(HANDLE h, bool ftdi) : h_(h), ftdi_(ftdi), calls_(ftdi ? driverCalls(ftdiDriver()) : kSystemCalls) {}
  ~Win32Port() override {
    if (ftdi_) {
      // The device disconnects and enumerates again, leaving it clean for the next open.
      ftdiDriver().CyclePort(h_);
      ftdiDriver().W32CloseHandle(h_);
    } else {
      CloseHandle(h_);
    }
  }

  // Reads the current state first, so fields not set here keep their values. It then forces binary
  // transfer with software and CTS/DSR flow control off and DTR low. An unknown parity letter
  // means none, any stop-bit count other than 2 means one, and rts '1', 'H' and 'T' select enable,
  // handshake and toggle, with anything else meaning disable. Returns false only when the state
  // cannot be read.
  bool configure(const PortSettings& s) override {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!calls_.getState(h_, &dcb)) return false;
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.XonLim = 0;
    dcb.XoffLim = 0;
    dcb.XonChar = dcb.XoffChar = dcb.ErrorChar = dcb.EofChar = dcb.EvtChar = 0;
    dcb.BaudRate = s.baudRate;
    dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    dcb.Parity = s.parity == 'E' ? EVENPARITY : s.parity == 'O' ? ODDPARITY : NOPARITY;
    dcb.StopBits = s.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fRtsControl = s.rts == '1'   ? RTS_CONTROL_ENABLE
                      : s.rts == 'H' ? RTS_CONTROL_HANDSHAKE
                      : s.rts == 'T' ? RTS_CONTROL_TOGGLE
                                     : RTS_CONTROL_DISABLE;
    calls_.setState(h_, &dcb);
    return true;
  }

  // Changes only DTR through a read-modify-write of the state. Returns 0 when the state cannot be
  // read, otherwise 1.
  int setDtr(bool on) override {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!calls_.getState(h_, &dcb)) return 0;
    dcb.fDtrControl = on ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    calls_.setState(h_, &dcb);
    return 1;
  }

  // Plain ports have no dock selection and report success. For FTDI, the low four bits of index
  // fill the mask's lower nibble under an all-ones upper nibble: index 5 gives 0xF5, and index 17
  // gives 0xF1.
  int selectDock(int index) override {
    if (!ftdi_) return 1;
    // CBUS bit-bang: the four CBUS pins carry the slot index.
    if (ftdiDriver().SetBitMode(h_, static_cast<UCHAR>(0xF0 | (index & 0x0F)), 0x20) == kFtOk) return 1;
    // When the mode cannot be set, a timeouts query tells a handle that still answers (0) from one
    // that does not (-7).
    COMMTIMEOUTS t;
    return calls_.getTimeouts(h_, &t) ? 0 : -7;
  }

  // Each call applies a full COMMTIMEOUTS. The read fields come from the last read, so switching
  // direction leaves them as they were. The write limit is a flat 10 s whatever the count. Returns
  // the bytes written, or 0 when setting the timeouts or the write fails.
  int write(const uint8_t* bytes, int count) override {
    COMMTIMEOUTS t = readTimeouts_;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = 10000;
    writeTimeouts_ = t;
    if (!calls_.setTimeouts(h_, &t)) return 0;
    DWORD put = 0;
    if (!calls_.writeFile(h_, bytes, static_cast<DWORD>(count), &put, nullptr)) return 0;
    return static_cast<int>(put);
  }

  // Mirrors write: starts from the last write timeouts and replaces only the read fields. With the
  // interval and the multiplier at 0, the read ends when count bytes have arrived or the total
  // constant has passed. Returns the bytes read, or -7 when a call fails.
  int read(uint8_t* buffer, int count, uint32_t timeoutMs) override {
    COMMTIMEOUTS t = writeTimeouts_;
    t.ReadIntervalTimeout = 0;
    t.ReadTotalTimeoutMultiplier = 0;
    // A zero timeout still gets 1 ms, because a total of 0 with the other read fields also 0 would
    // let the read wait without limit.
    t.ReadTotalTimeoutConstant = timeoutMs ? timeoutMs : 1;
    readTimeouts_ = t;
    if (!calls_.setTimeouts(h_, &t)) return -7;
    DWORD want = static_cast<DWORD>(count);
    // A timeoutMs of 0 is a poll. The read is cut to what is already queued: count 64 with 10
    // bytes waiting reads 10. With nothing queued it returns 0 without reading.
    if (timeoutMs == 0) {
      DWORD errors = 0;
      COMSTAT st;
      std::memset(&st, 0, sizeof st);
      if (!calls_.clearError(h_, &errors, &st)) return -7;
      if (st.cbInQue < want) want = st.cbInQue;
      if (want == 0) return 0;
    }
    DWORD got = 0;
    if (!calls_.readFile(h_, buffer, want, &got, nullptr)) return -7;
    return static_cast<int>(got);
  }

  // Returns 1 while the handle still answers a state query and 0 otherwise, without changing any
  // line.
  int isAlive() override {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    return calls_.getState(h_, &dcb) ? 1 : 0;
  }

 private:
  HANDLE h_;
  bool ftdi_;
  CommCalls calls_;
  // Each holds the full structure last applied by its direction, and the other direction starts
  // from it. Both start zeroed.
  COMMTIMEOUTS readTimeouts_{};
  COMMTIMEOUTS writeTimeouts_{};
};

// {86E0D1E0-8089-11D0-9CE4-08003E301F73}
const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
// {540B947E-8B40-45BC-A8A2-6A0B894CBDA2}, 4: the bus-reported device description.
const DEVPROPKEY kBusReportedDescription = {
    {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 4};

// Prefix of every log line this file writes during enumeration.
constexpr const char* kIndent = "                       ";

// Finds key in text and reads up to four hex digits after it. The p + 4 skips the key, which
// matches the four-character keys both callers pass. found tells a missing key from a bad value.
// Example: in 'USB\VID_0483&PID_A413', the key 'PID_' sets value to 0xA413.
bool hexAfter(const char* text, const char* key, unsigned* value, bool* found) {
  const char* p = std::strstr(text, key);
  *found = p != nullptr;
  return p && std::sscanf(p + 4, "%04x", value) == 1;
}

// One enumerated COM port: USB ids taken from the hardware id, port name from the friendly name,
// and a description only for the own kind.
struct ComDevice {
  unsigned vid = 0, pid = 0;
  std::string port, description;
  bool describedWell = false;
};

// Walks the present COM-port interfaces. onDevice returns false to stop.
// With logging on, writes the walk's lines; filterOwn keeps only the device's own kind.
template <typename F>
void walkComPorts(bool filterOwn, bool log, F onDevice) {
  // Lists only present devices that expose the COM-port interface. The set is destroyed after the
  // loop, whether the loop breaks early or runs out.
  HDEVINFO set = SetupDiGetClassDevsA(&kComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    if (log) writeLog(0, "%sSetupDiGetClassDevs error=%i\r\n", kIndent, static_cast<int>(GetLastError()));
    return;
  }
  SP_DEVICE_INTERFACE_DATA ifData;
  ifData.cbSize = sizeof ifData;
  // Enumeration stops when the call fails for an index past the last interface.
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &kComPortInterface, i, &ifData); ++i) {
    const int idx = static_cast<int>(i);
    DWORD need = 0;
    // This first call only asks for the needed size; it is expected to fail.
    SetupDiGetDeviceInterfaceDetailA(set, &ifData, nullptr, 0, &need, nullptr);
    // If the size query left need no larger than the bare structure, the structure plus 256 bytes
    // is allocated instead.
    std::vector<char> detailBuf(need > sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) ? need : sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) + 256);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detailBuf.data());
    // cbSize must be the fixed structure size, not the buffer size, or the detail call rejects the
    // structure.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA dev;
    dev.cbSize = sizeof dev;
    // The detail call also fills dev, which the registry and property queries below need.
    if (!SetupDiGetDeviceInterfaceDetailA(set, &ifData, detail, static_cast<DWORD>(detailBuf.size()), nullptr, &dev)) {
      if (log) writeLog(0, "%sdevice[%i] : SetupDiGetDeviceInterfaceDetail error=%i\r\n", kIndent, idx, static_cast<int>(GetLastError()));
      continue;
    }
    char hwid[256] = {0};
    // Reading one byte less than the zeroed buffer keeps a terminator even for a full-length id.
    // Only the first string of the hardware-id list is examined.
    if (!SetupDiGetDeviceRegistryPropertyA(set, &dev, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(hwid),
                                           sizeof hwid - 1, nullptr)) {
      if (log) writeLog(0, "%sdevice[%i] : SetupDiGetDeviceRegistryProperty error=%i\r\n", kIndent, idx, static_cast<int>(GetLastError()));
      continue;
    }
    // The log line is built in pieces: the id comes first, and each branch below ends the line
    // with its own verdict.
    if (log) writeLog(0, "%sdevice[%i] : SPDRP_HARDWAREID='%s'", kIndent, idx, hwid);
    ComDevice d;
    bool found;
    if (!hexAfter(hwid, "VID_", &d.vid, &found)) {
      if (log) writeLog(0, found ? ", VID bad value format\r\n" : ", VID not found\r\n");
      continue;
    }
    if (!hexAfter(hwid, "PID_", &d.pid, &found)) {
      if (log) writeLog(0, found ? ", VID=%04X, PID bad value format\r\n" : ", VID=%04X, PID not found\r\n", d.vid);
      continue;
    }
    // With filterOwn, only the single VID/PID pair of the own device passes. The id lookup walks
    // every port.
    if (filterOwn && !(d.vid == 0x0483 && d.pid == 0xA413)) {
      if (log) writeLog(0, ", VID=%04X, PID=%04X, Not Brisola V3\r\n", d.vid, d.pid);
      continue;
    }
    char friendly[256] = {0};
    BOOL okName = SetupDiGetDeviceRegistryPropertyA(set, &dev, SPDRP_FRIENDLYNAME, nullptr,
                                                    reinterpret_cast<BYTE*>(friendly), sizeof friendly - 1, nullptr);
    size_t flen = std::strlen(friendly);
    // The name must end in ')', because the port is taken from the last parenthesised part.
    if (!okName || flen == 0 || friendly[flen - 1] != ')') {
      if (log) writeLog(0, ", VID=%04X, PID=%04X, SetupDiGetDeviceRegistryProperty error=%i\r\n", d.vid, d.pid, static_cast<int>(GetLastError()));
      continue;
    }
    const char* open = std::strrchr(friendly, '(');
    if (!open) {
      if (log) writeLog(0, ", VID=%04X, PID=%04X, '(' not found in SPDRP_FRIENDLYNAME='%s'\r\n", d.vid, d.pid, friendly);
      continue;
    }
    // Takes the text between the last '(' and the final ')': 'USB Serial Device (COM7)' gives
    // 'COM7'.
    d.port.assign(open + 1, static_cast<size_t>(friendly + flen - 1 - (open + 1)));
    if (filterOwn) {
      if (log) writeLog(0, ", VID=%04X, PID=%04X, COM='%s'", d.vid, d.pid, d.port.c_str());
      // The byte count passed keeps the last WCHAR as a terminator.
      WCHAR desc[128] = {0};
      DEVPROPTYPE type;
      if (!SetupDiGetDevicePropertyW(set, &dev, &kBusReportedDescription, &type, reinterpret_cast<BYTE*>(desc),
                                     sizeof desc - sizeof(WCHAR), nullptr, 0)) {
        if (log) writeLog(0, ", SetupDiGetDevicePropertyW error=%i\r\n", static_cast<int>(GetLastError()));
        // A failed description query still lists the port, with a fixed placeholder as its
        // description.
        d.description = "Brisola ?";
      } else {
        size_t n = wcslen(desc);
        // A description of 64 or more characters drops the device from the walk.
        if (n >= 64) {
          if (log) writeLog(0, ", Description too long (%ic)\r\n", static_cast<int>(n));
          continue;
        }
        // Keeps only the low byte of each UTF-16 unit, which matches the text exactly for ASCII.
        for (size_t k = 0; k < n; ++k) d.description += static_cast<char>(desc[k] & 0xFF);
        if (log) writeLog(0, ", Description='%s'\r\n", d.description.c_str());
      }
    }
    if (!onDevice(d)) break;
  }
  SetupDiDestroyDeviceInfoList(set);
}

// Searches all COM ports, own kind or not, and reports the USB ids of the first one whose name
// matches exactly. Returns false when none matches.
bool findComPortUsbIds(const std::string& name, unsigned* vid, unsigned* pid) {
  bool found = false;
  walkComPorts(false, false, [&](const ComDevice& d) {
    if (d.port != name) return true;
    *vid = d.vid;
    *pid = d.pid;
    found = true;
    return false;
  });
  return found;
}

// Text after "\\.\" of the COM port the driver gives the device.
bool ftdiComName(const FtdiDriver& drv, FtHandle h, std::string* name) {
  // Example: port number 5 gives \\.\COM5, and skipping its four-character prefix leaves COM5.
  LONG com = -1;
  if (drv.GetComPortNumber(h, &com) != kFtOk) return false;
  char buf[32];
  std::snprintf(buf, sizeof buf, "\\\\.\\COM%i", static_cast<int>(com));
  *name = buf + 4;
  return true;
}

class Win32PortSystem final : public PortSystem {
 public:
  PortOpenResult open(const std::string& name) override {
    PortOpenResult r;
    const FtdiDriver& drv = ftdiDriver();
    // At most two passes. The second runs only when a port with an FTDI vendor id was missing from
    // the driver's list, and only after a 100 ms pause.
    for (int pass = 0; pass < 2; ++pass) {
      // The FTDI device whose COM name is exactly the one asked for.
      DWORD count = 0;
      // Each device in the driver's list is opened briefly by index to ask for its COM number,
      // because the list entries carry no port names.
      if (drv.present() && drv.CreateDeviceInfoList(&count) == kFtOk) {
        for (DWORD i = 0; i < count; ++i) {
          DWORD flags, type, id, loc;
          char serial[16] = {0}, desc[64] = {0};
          FtHandle h = nullptr;
          if (drv.GetDeviceInfoDetail(i, &flags, &type, &id, &loc, serial, desc, &h) != kFtOk) continue;
          FtHandle probe = nullptr;
          // A device that cannot be opened is skipped.
          if (drv.Open(static_cast<int>(i), &probe) != kFtOk) continue;
          std::string com;
          bool match = ftdiComName(drv, probe, &com) && com == name;
          // The probe is closed before the real open, which goes by serial number through the
          // driver's comm-style API so that the comm table can use the handle.
          drv.Close(probe);
          if (!match) continue;
          FtHandle port = drv.W32CreateFile(serial, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL | kFtOpenBySerialNumber, nullptr);
          if (port == INVALID_HANDLE_VALUE || port == nullptr) {
            r.lastError = static_cast<int>(GetLastError());
            return r;
          }
          // A 1 ms latency timer makes the adapter send short replies soon, instead of holding
          // them in its buffer.
          drv.SetLatencyTimer(port, 1);
          r.io = std::make_unique<Win32Port>(port, true);
          r.isFtdi = true;
          r.ftdiDescription = desc;
          return r;
        }
      }
      // No driver match, so the name is opened as a plain device. Share mode 0 makes the open
      // exclusive, so a port held elsewhere fails with its system error.
      std::string path = "\\\\.\\" + name;
      HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        r.lastError = static_cast<int>(GetLastError());
        return r;
      }
      unsigned vid = 0, pid = 0;
      // A port with USB vendor id 0x0403 is not kept as a plain port. It is closed and looked up
      // through the driver again.
      if (findComPortUsbIds(name, &vid, &pid) && vid == 0x0403) {
        // An FTDI adapter the driver did not list (yet): look again once.
        CloseHandle(h);
        // Only the first pass sleeps. A second miss ends the loop, and open returns
        // ERROR_FILE_NOT_FOUND.
        if (pass == 0) Sleep(100);
        continue;
      }
      r.io = std::make_unique<Win32Port>(h, false);
      return r;
    }
    r.lastError = ERROR_FILE_NOT_FOUND;
    return r;
  }

  // Adds the own-kind ports found by SetupAPI first, then each FTDI device the driver reports,
  // each one as a name and a description.
  void listPorts(PortListSink& sink) override {
    walkComPorts(true, logIsOn(), [&](const ComDevice& d) {
      sink.add(d.port, d.description);
      return true;
    });
    const FtdiDriver& drv = ftdiDriver();
    if (!drv.present()) return;
    DWORD count = 0;
    FtStatus st = drv.CreateDeviceInfoList(&count);
    if (st != kFtOk) {
      writeLog(0, "%sFT_CreateDeviceInfoList error=%i\r\n", kIndent, static_cast<int>(st));
      return;
    }
    for (DWORD i = 0; i < count; ++i) {
      const int idx = static_cast<int>(i);
      DWORD flags = 0, type, id, loc;
      char serial[16] = {0}, desc[64] = {0};
      FtHandle held = nullptr;
      st = drv.GetDeviceInfoDetail(i, &flags, &type, &id, &loc, serial, desc, &held);
      if (st != kFtOk) {
        writeLog(0, "%sFTDI[%i] : FT_GetDeviceInfoDetail error=%i\r\n", kIndent, idx, static_cast<int>(st));
        continue;
      }
      // Forces a terminator in case the driver filled the whole description buffer.
      desc[sizeof desc - 1] = 0;
      // A device flagged as opened, with no handle to borrow from the list, is skipped.
      if ((flags & kFtFlagOpened) && !held) {
        writeLog(0, "%sFTDI[%i] : not free\r\n", kIndent, idx);
        continue;
      }
      // A handle that the info list already holds is used and left open. Only a handle opened here
      // is closed at the end.
      FtHandle h = held;
      if (!h && (st = drv.Open(idx, &h)) != kFtOk) {
        writeLog(0, "%sFTDI[%i] : FT_Open error=%i\r\n", kIndent, idx, static_cast<int>(st));
        continue;
      }
      LONG com = -1;
      st = drv.GetComPortNumber(h, &com);
      if (st != kFtOk) {
        writeLog(0, "%sFTDI[%i] : FT_GetComPortNumber error=%i\r\n", kIndent, idx, static_cast<int>(st));
      } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "\\\\.\\COM%i", static_cast<int>(com));
        writeLog(0, "%sFTDI[%i] : COM='%s'\r\n", kIndent, idx, buf + 4);
        sink.add(buf + 4, desc);
      }
      if (!held) drv.Close(h);
    }
  }
};

}  // namespace

// A function-local static: one instance, built on the first call and shared by all callers.
PortSystem& platformPortSystem() {
  static Win32PortSystem system;
  return system;
}

}  // namespace tqmb
