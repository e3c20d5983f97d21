/*
 * Binds the D2XX calls from ftd2xx.dll once per process. ftdiDriver runs load under std::call_once
 * on first use and returns the same table afterwards. load fills the table only when the DLL loads
 * and every call is found; otherwise it frees the DLL and returns an empty table.
 */
#include "device/FtdiDriverWin32.h"

#include <mutex>

namespace tqmb {
namespace {

// Casts through void* to the typed pointer. A missing name returns false and leaves the slot
// untouched.
template <typename F>
bool bind(HMODULE m, const char* name, F* slot) {
  FARPROC p = GetProcAddress(m, name);
  if (!p) return false;
  *slot = reinterpret_cast<F>(reinterpret_cast<void*>(p));
  return true;
}

FtdiDriver load() {
  FtdiDriver d;
  HMODULE m = LoadLibraryA("ftd2xx.dll");
  if (!m) return d;
  // The && chain stops at the first missing call, and the partly filled table is then thrown away.
  bool ok = bind(m, "FT_GetDeviceInfoDetail", &d.GetDeviceInfoDetail) && bind(m, "FT_Open", &d.Open) &&
            bind(m, "FT_Close", &d.Close) && bind(m, "FT_GetComPortNumber", &d.GetComPortNumber) &&
            bind(m, "FT_SetBitMode", &d.SetBitMode) && bind(m, "FT_SetLatencyTimer", &d.SetLatencyTimer) &&
            bind(m, "FT_CyclePort", &d.CyclePort) && bind(m, "FT_W32_CreateFile", &d.W32CreateFile) &&
            bind(m, "FT_W32_CloseHandle", &d.W32CloseHandle) && bind(m, "FT_W32_ReadFile", &d.W32ReadFile) &&
            bind(m, "FT_W32_WriteFile", &d.W32WriteFile) && bind(m, "FT_W32_GetCommState", &d.W32GetCommState) &&
            bind(m, "FT_W32_SetCommState", &d.W32SetCommState) &&
            bind(m, "FT_W32_GetCommTimeouts", &d.W32GetCommTimeouts) &&
            bind(m, "FT_W32_SetCommTimeouts", &d.W32SetCommTimeouts) &&
            bind(m, "FT_W32_ClearCommError", &d.W32ClearCommError) &&
            bind(m, "FT_CreateDeviceInfoList", &d.CreateDeviceInfoList);
  if (!ok) {
    FreeLibrary(m);
    return FtdiDriver();
  }
  return d;  // the driver stays loaded for the life of the process
}

}  // namespace

const FtdiDriver& ftdiDriver() {
  static std::once_flag once;
  static FtdiDriver driver;
  std::call_once(once, [] { driver = load(); });
  return driver;
}

}  // namespace tqmb
