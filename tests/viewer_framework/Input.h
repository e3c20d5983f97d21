#pragma once
// Pointer input as a user makes it: through the system's input queue, so
// the window under the pointer gets it (and capture and double-clicks work
// as they do for people).
#include <windows.h>

namespace fwtest {

inline void sendMouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

inline void sendPointerTo(POINT p) {
  SetCursorPos(p.x, p.y);
  sendMouse(MOUSEEVENTF_MOVE);
}

}  // namespace fwtest
