#pragma once
// Keys and the pointer as a user gives them (the system's input queue) for
// the window tests, and a loop that lets them reach the windows.
#include <windows.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>

#include "tests/viewer_framework/FrameTestApp.h"

namespace fwtest {

inline void inputKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}
inline void inputKeys(std::initializer_list<WORD> vks) {
  for (WORD vk : vks) {
    inputKey(vk, false);
    inputKey(vk, true);
  }
}
inline void inputAltWith(WORD vk) {
  inputKey(VK_MENU, false);
  inputKey(vk, false);
  inputKey(vk, true);
  inputKey(VK_MENU, true);
}
inline void inputMouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}
// Under Wine a window may take a late move from an earlier position; a
// message it must answer makes it take its pending moves first.
inline void inputPointerTo(POINT at) {
  for (int i = 0; i < 2; ++i) {
    SetCursorPos(at.x, at.y);
    if (HWND w = WindowFromPoint(at)) SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 2000, nullptr);
  }
  inputMouse(MOUSEEVENTF_MOVE);
}
// How long a test waits for a state before it gives up: long enough for a
// loaded two-core machine. A state that comes ends the wait at once.
inline constexpr DWORD inputHangLimit = 30000;

// Lets queued input reach the windows: the loop runs (menus track inside
// it) until the predicate holds or time runs out.
template <class Pred>
bool inputPumpUntil(TestApp& app, Pred pred, DWORD ms = inputHangLimit) {
  DWORD start = GetTickCount();
  for (;;) {
    app.pumpMessages();
    if (pred()) return true;
    if (GetTickCount() - start > ms) return false;
    Sleep(10);
  }
}
// Handles messages until the input sent so far has reached this thread's
// windows (a loaded machine takes its time), then what it posted.
inline void inputSettle(fw::Application& app) {
  DWORD start = GetTickCount();
  for (int quiet = 0; quiet < 3 && GetTickCount() - start < inputHangLimit; Sleep(10)) {
    app.pumpMessages();
    quiet = HIWORD(GetQueueStatus(QS_INPUT)) == 0 ? quiet + 1 : 0;
  }
  for (int i = 0; i < 10; ++i) {
    app.pumpMessages();
    Sleep(10);
  }
}

// A drag runs the site's own message loop, so the input comes from a
// second thread while this one keeps handling messages.
inline void withInput(fw::Application& app, const std::function<void()>& input) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    input();
    done = true;
  });
  while (!done) {
    app.pumpMessages();
    Sleep(5);
  }
  t.join();
  inputSettle(app);
}


// A left-button drag in steps from the input thread of withInput, with
// time for the window to take each step.
inline void dragInSteps(POINT from, POINT to, int steps = 8) {
  inputPointerTo(from);
  Sleep(30);
  inputMouse(MOUSEEVENTF_LEFTDOWN);
  Sleep(30);
  for (int i = 1; i <= steps; ++i) {
    inputPointerTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    Sleep(30);
  }
  inputMouse(MOUSEEVENTF_LEFTUP);
  Sleep(30);
}

}  // namespace fwtest
