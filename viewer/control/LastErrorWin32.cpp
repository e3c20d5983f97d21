// On Windows the control reports through the thread's system last-error
// value, which the application reads with GetLastError.
#include <windows.h>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

void setControlLastError(uint32_t code) { SetLastError(code); }
uint32_t getControlLastError() { return GetLastError(); }

}  // namespace viewctl
