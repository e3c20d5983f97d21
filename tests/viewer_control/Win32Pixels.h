#pragma once
// Pixels of windows and bitmaps for the tests of the control as a real
// window, as 0x00RRGGBB values, rows top first.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/support/Win32Screen.h"
#include "viewer/control/HandleApi.h"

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

// The engine's bitmap of a page (pdfRenderPageBitmap with the window's
// device context) as pixels; empty when it gave none.
inline std::vector<uint32_t> pagePixels(HWND w, viewctl::DocHandle doc, int page, int rotation, float dpi, int* width,
                                        int* height) {
  HDC dc = GetDC(w);
  HBITMAP bmp = viewctl::pdfRenderPageBitmap(doc, dc, page, rotation, dpi);
  ReleaseDC(w, dc);
  *width = *height = 0;
  if (!bmp) return {};
  std::vector<uint32_t> px = bitmapPixels(bmp, width, height);
  DeleteObject(bmp);
  return px;
}
