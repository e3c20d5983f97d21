#pragma once
// Pixels of windows and bitmaps for the tests of the control as a real
// window, as 0x00RRGGBB values, rows top first.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/support/Win32Screen.h"

// Where a window's pixels come from: what the screen shows (BitBlt from
// the window's device context), or the window's own painting (it gets
// WM_PRINTCLIENT into a memory bitmap).
enum class PixelSource { screen, printClient };

inline std::vector<uint32_t> windowPixels(HWND w, PixelSource from, int* width, int* height) {
  RECT rc;
  GetClientRect(w, &rc);
  *width = rc.right;
  *height = rc.bottom;
  HDC dc = GetDC(w);
  std::vector<uint32_t> px =
      pgwin::dcPixels(dc, 0, 0, *width, *height, from == PixelSource::printClient ? w : nullptr);
  ReleaseDC(w, dc);
  return px;
}

using pgwin::bitmapPixels;
