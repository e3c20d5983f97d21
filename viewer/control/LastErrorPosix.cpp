// Outside Windows the last-error value is a per-thread variable.
#include "viewer/control/ControlTypes.h"

namespace viewctl {

namespace {
thread_local uint32_t lastError = 0;
}

void setControlLastError(uint32_t code) { lastError = code; }
uint32_t getControlLastError() { return lastError; }

}  // namespace viewctl
