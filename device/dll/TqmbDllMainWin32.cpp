// Entry point of TQMB.dll: the library state is set up on first use; at
// unload an open port is released (DTR off) and the unload is logged.
#include <windows.h>

#include "device/Library.h"
#include "device/Log.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    tqmb::lib();  // the table's fallback entry is set here, not at the first call
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // FreeLibrary: no worker can run (each holds a reference to the module).
    // At process exit other threads are gone and may have left locks held,
    // so nothing is touched then; the system closes the port.
    tqmb::Library& L = tqmb::lib();
    std::lock_guard<tqmb::PortLock> g(L.portLock);
    if (L.port) {
      L.port->setDtr(false);
      L.port.reset();
      L.publishPort();
    }
    tqmb::writeLog(tqmb::LogTimestamp, "TQMB.dll process detach\r\n");
  }
  return TRUE;
}
