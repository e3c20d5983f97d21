#pragma once
// Pixels of the screen and of bitmaps for the Win32 tests and tools, as
// 0x00RRGGBB values, rows top first.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace pgwin {

// What a device context holds at (x, y) of size w x h; `print` asks the
// window to paint itself into a memory bitmap (WM_PRINTCLIENT) instead.
inline std::vector<uint32_t> dcPixels(HDC from, int x, int y, int w, int h, HWND print = nullptr) {
  HDC mem = CreateCompatibleDC(from);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<uint32_t> px;
  if (dib && bits) {
    HGDIOBJ old = SelectObject(mem, dib);
    if (print)
      SendMessageA(print, WM_PRINTCLIENT, (WPARAM)mem, PRF_CLIENT);
    else
      BitBlt(mem, 0, 0, w, h, from, x, y, SRCCOPY);
    GdiFlush();
    px.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + (size_t)w * h);
    SelectObject(mem, old);
    DeleteObject(dib);
  }
  DeleteDC(mem);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

// What the screen shows in a rectangle of screen coordinates.
inline std::vector<uint32_t> screenPixels(const RECT& r) {
  HDC screen = GetDC(nullptr);
  std::vector<uint32_t> px = dcPixels(screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
  ReleaseDC(nullptr, screen);
  return px;
}

inline std::vector<uint32_t> bitmapPixels(HBITMAP bmp, int* width, int* height) {
  BITMAP b;
  GetObjectA(bmp, sizeof b, &b);
  *width = b.bmWidth;
  *height = b.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = b.bmWidth;
  bi.bmiHeader.biHeight = -b.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> px((size_t)b.bmWidth * b.bmHeight);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bmp, 0, (UINT)b.bmHeight, px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

}  // namespace pgwin
