#pragma once
// Pixels of windows and bitmaps for the tests of the control as a real
// window, as 0x00RRGGBB values, rows top first.
#include <windows.h>

#include <cstdint>
#include <vector>

// Where a window's pixels come from: what the screen shows (BitBlt from
// the window's device context), or the window's own painting (it gets
// WM_PRINTCLIENT into a memory bitmap).
enum class PixelSource { screen, printClient };

inline std::vector<uint32_t> windowPixels(HWND w, PixelSource from, int* width, int* height) {
  RECT rc;
  GetClientRect(w, &rc);
  *width = rc.right;
  *height = rc.bottom;
  HDC screen = GetDC(w);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = *width;
  bi.bmiHeader.biHeight = -*height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  if (from == PixelSource::screen)
    BitBlt(mem, 0, 0, *width, *height, screen, 0, 0, SRCCOPY);
  else
    SendMessageA(w, WM_PRINTCLIENT, (WPARAM)mem, PRF_CLIENT);
  GdiFlush();
  std::vector<uint32_t> px(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + (size_t)*width * *height);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(w, screen);
  for (uint32_t& p : px) p &= 0xFFFFFF;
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
