#pragma once
// The calls of the FTDI D2XX driver library that the port layer uses,
// bound at run time from ftd2xx.dll when it is installed. Without the
// driver the table stays empty and the machine has no FTDI devices.
#include <windows.h>

namespace tqmb {

using FtHandle = void*;
using FtStatus = ULONG;
constexpr FtStatus kFtOk = 0;
constexpr DWORD kFtOpenBySerialNumber = 1;
constexpr DWORD kFtFlagOpened = 1;

struct FtdiDriver {
  FtStatus(WINAPI* CreateDeviceInfoList)(DWORD* count) = nullptr;
  FtStatus(WINAPI* GetDeviceInfoDetail)(DWORD index, DWORD* flags, DWORD* type, DWORD* id, DWORD* location,
                                        char* serial, char* description, FtHandle* handle) = nullptr;
  FtStatus(WINAPI* Open)(int index, FtHandle* handle) = nullptr;
  FtStatus(WINAPI* Close)(FtHandle handle) = nullptr;
  FtStatus(WINAPI* GetComPortNumber)(FtHandle handle, LONG* comPort) = nullptr;
  FtStatus(WINAPI* SetBitMode)(FtHandle handle, UCHAR mask, UCHAR mode) = nullptr;
  FtStatus(WINAPI* SetLatencyTimer)(FtHandle handle, UCHAR ms) = nullptr;
  FtStatus(WINAPI* CyclePort)(FtHandle handle) = nullptr;
  FtHandle(WINAPI* W32CreateFile)(const char* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* sa,
                                  DWORD creation, DWORD flags, HANDLE templ) = nullptr;
  BOOL(WINAPI* W32CloseHandle)(FtHandle handle) = nullptr;
  BOOL(WINAPI* W32ReadFile)(FtHandle handle, void* buffer, DWORD count, DWORD* got, OVERLAPPED* ov) = nullptr;
  BOOL(WINAPI* W32WriteFile)(FtHandle handle, const void* buffer, DWORD count, DWORD* put, OVERLAPPED* ov) = nullptr;
  BOOL(WINAPI* W32GetCommState)(FtHandle handle, DCB* dcb) = nullptr;
  BOOL(WINAPI* W32SetCommState)(FtHandle handle, DCB* dcb) = nullptr;
  BOOL(WINAPI* W32GetCommTimeouts)(FtHandle handle, COMMTIMEOUTS* t) = nullptr;
  BOOL(WINAPI* W32SetCommTimeouts)(FtHandle handle, COMMTIMEOUTS* t) = nullptr;
  BOOL(WINAPI* W32ClearCommError)(FtHandle handle, DWORD* errors, COMSTAT* stat) = nullptr;

  bool present() const { return CreateDeviceInfoList != nullptr; }
};

// The driver's calls; bound on first use (never from DllMain), empty when
// ftd2xx.dll or one of its calls is missing.
const FtdiDriver& ftdiDriver();

}  // namespace tqmb
