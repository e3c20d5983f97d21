// Test double of the FTDI D2XX driver DLL. Its devices come from the
// environment variable PG_FAKE_FTDI: entries "COMnumber|description|serial|port|flags"
// separated by ";", where port is the real COM port that carries the
// device's traffic and flags 1 marks a device open in another process.
// FakeFtdiSelectedSlot tells the tests the slot last set through the CBUS pins.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One PG_FAKE_FTDI entry: com is the number FT_GetComPortNumber reports, and port is the real COM
// port FT_W32_CreateFile opens for it.
struct Device {
  long com;
  std::string description, serial, port;
  unsigned long flags;
};

// Reads the list anew on each call; an unset variable, or a value of 2048 characters or more,
// gives no devices. Entries split at ';' and fields at '|'. For example, "7|ZUDA dock
// (4)|SER7|COM5|0" gives com 7, serial SER7, port COM5 and flags 0; a field that is not a number
// becomes 0.
std::vector<Device> devices() {
  std::vector<Device> out;
  char buf[2048];
  DWORD n = GetEnvironmentVariableA("PG_FAKE_FTDI", buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return out;
  std::string all(buf, n);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string e = all.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> f;
    size_t s = 0;
    for (;;) {
      size_t bar = e.find('|', s);
      f.push_back(e.substr(s, bar == std::string::npos ? std::string::npos : bar - s));
      if (bar == std::string::npos) break;
      s = bar + 1;
    }
    // Also skips an empty piece, such as one after a trailing ';'; fields past the fifth are
    // ignored.
    if (f.size() < 5) continue;
    out.push_back({std::atol(f[0].c_str()), f[1], f[2], f[3], std::strtoul(f[4].c_str(), nullptr, 10)});
  }
  return out;
}

// Snapshot taken by FT_CreateDeviceInfoList; every other call, FT_W32_CreateFile included, uses
// the last snapshot, so enumeration must come first.
std::vector<Device> gList;
// Written by FT_SetBitMode on the library's thread and read through FakeFtdiSelectedSlot on the
// host thread; -1 until a slot is set.
LONG gSelectedSlot = -1;
LONG gCycles = 0;

// Handles of FT_Open are small tokens; those of FT_W32_CreateFile real port handles.
void* tokenOf(size_t index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + index)); }
// A token is valid only while it lies within the current list, so it goes stale if a later
// enumeration is shorter.
bool indexOf(void* h, size_t* index) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v < 0x1000 || v >= 0x1000 + gList.size()) return false;
  *index = v - 0x1000;
  return true;
}

}  // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI FT_CreateDeviceInfoList(DWORD* count) {
  gList = devices();
  *count = static_cast<DWORD>(gList.size());
  return 0;
}

__declspec(dllexport) ULONG WINAPI FT_GetDeviceInfoDetail(DWORD index, DWORD* flags, DWORD* type, DWORD* id,
                                                          DWORD* location, char* serial, char* description,
                                                          void** handle) {
  // Returns 2 for an index past the list; every device reports the same fixed type and id.
  if (index >= gList.size()) return 2;
  const Device& d = gList[index];
  *flags = d.flags;
  *type = 5;
  *id = 0x04036001;
  *location = index;
  // Truncates to 15 and 63 characters, so the caller's buffers must hold at least 16 and 64 bytes.
  std::snprintf(serial, 16, "%s", d.serial.c_str());
  std::snprintf(description, 64, "%s", d.description.c_str());
  *handle = nullptr;
  return 0;
}

__declspec(dllexport) ULONG WINAPI FT_Open(int index, void** handle) {
  // A device with flag bit 0 set is refused with 3, the same code as a missing index.
  if (index < 0 || static_cast<size_t>(index) >= gList.size() || (gList[index].flags & 1)) return 3;
  *handle = tokenOf(static_cast<size_t>(index));
  return 0;
}

__declspec(dllexport) ULONG WINAPI FT_Close(void* handle) {
  size_t i;
  return indexOf(handle, &i) ? 0 : 1;
}

__declspec(dllexport) ULONG WINAPI FT_GetComPortNumber(void* handle, LONG* com) {
  size_t i;
  if (!indexOf(handle, &i)) return 1;
  *com = gList[i].com;
  return 0;
}

__declspec(dllexport) ULONG WINAPI FT_SetBitMode(void*, UCHAR mask, UCHAR mode) {
  // Only mode 0x20 with all four high mask bits set is accepted; the low four bits become the
  // slot, so mask 0xF2 selects slot 2.
  if (mode != 0x20 || (mask & 0xF0) != 0xF0) return 4;
  InterlockedExchange(&gSelectedSlot, mask & 0x0F);
  return 0;
}

__declspec(dllexport) ULONG WINAPI FT_SetLatencyTimer(void*, UCHAR) { return 0; }

// Only counted, for FakeFtdiCycles; no other state changes.
__declspec(dllexport) ULONG WINAPI FT_CyclePort(void*) {
  InterlockedIncrement(&gCycles);
  return 0;
}

__declspec(dllexport) void* WINAPI FT_W32_CreateFile(const char* name, DWORD access, DWORD share,
                                                     SECURITY_ATTRIBUTES* sa, DWORD creation, DWORD flags, HANDLE) {
  if (!(flags & 1)) return INVALID_HANDLE_VALUE;  // only by serial number here
  for (const Device& d : gList) {
    // Matches the name against the serial numbers of the last enumeration; the first match wins.
    if (d.serial != name) continue;
    std::string path = "\\\\.\\" + d.port;
    // The caller's flags are not passed on, because the bit that asked for lookup by serial number
    // is not a CreateFileA flag.
    return CreateFileA(path.c_str(), access, share, sa, creation, 0, nullptr);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

// Handles from FT_W32_CreateFile are real port handles, so these calls go straight to the Win32
// functions of the same names.
__declspec(dllexport) BOOL WINAPI FT_W32_CloseHandle(void* h) { return CloseHandle(h); }
__declspec(dllexport) BOOL WINAPI FT_W32_ReadFile(void* h, void* b, DWORD n, DWORD* got, OVERLAPPED* o) {
  return ReadFile(h, b, n, got, o);
}
__declspec(dllexport) BOOL WINAPI FT_W32_WriteFile(void* h, const void* b, DWORD n, DWORD* put, OVERLAPPED* o) {
  return WriteFile(h, b, n, put, o);
}
__declspec(dllexport) BOOL WINAPI FT_W32_GetCommState(void* h, DCB* d) { return GetCommState(h, d); }
__declspec(dllexport) BOOL WINAPI FT_W32_SetCommState(void* h, DCB* d) { return SetCommState(h, d); }
__declspec(dllexport) BOOL WINAPI FT_W32_GetCommTimeouts(void* h, COMMTIMEOUTS* t) { return GetCommTimeouts(h, t); }
__declspec(dllexport) BOOL WINAPI FT_W32_SetCommTimeouts(void* h, COMMTIMEOUTS* t) { return SetCommTimeouts(h, t); }
__declspec(dllexport) BOOL WINAPI FT_W32_ClearCommError(void* h, DWORD* e, COMSTAT* s) { return ClearCommError(h, e, s); }

// The simulator host finds this through the loaded ftd2xx.dll; a result below 0 means no slot has
// been set.
__declspec(dllexport) LONG WINAPI FakeFtdiSelectedSlot() { return gSelectedSlot; }
__declspec(dllexport) LONG WINAPI FakeFtdiCycles() { return gCycles; }

}  // extern "C"
