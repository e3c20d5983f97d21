#pragma once
// Alt pressed and let go with nothing between, or F10 without Shift or Ctrl:
// the keys that select the menu bar and show the ribbon's key tips. Both bars
// see the frame's messages through this one reading of them.
#include <windows.h>

namespace fw {

class AltKeys {
 public:
  enum class Seen {
    none,       // nothing for the bar (Shift, Ctrl, a key let go, other messages)
    altDown,    // Alt went down (the bar may keep it from the window)
    toggle,     // Alt let go alone, or F10: select the bar or leave it
    altUp,      // Alt let go after something else
    f10Up,      // F10 let go
    key,        // another key went down
    character,  // a character (WM_CHAR, WM_SYSCHAR)
    click,      // a mouse button went down
  };
  Seen see(const MSG& m) {
    switch (m.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (m.wParam == VK_MENU) {
          if (!(m.lParam & 0x40000000)) armed_ = true;  // not a repeat
          return Seen::altDown;
        }
        if (m.wParam == VK_SHIFT || m.wParam == VK_CONTROL) return Seen::none;
        armed_ = false;
        if (m.wParam == VK_F10 && !(GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000))
          return Seen::toggle;
        return Seen::key;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (m.wParam == VK_MENU) {
          bool alone = armed_;
          armed_ = false;
          return alone ? Seen::toggle : Seen::altUp;
        }
        return m.wParam == VK_F10 ? Seen::f10Up : Seen::none;
      case WM_CHAR:
      case WM_SYSCHAR:
        armed_ = false;
        return Seen::character;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
        armed_ = false;
        return Seen::click;
      default:
        return Seen::none;
    }
  }

 private:
  bool armed_ = false;
};

}  // namespace fw
