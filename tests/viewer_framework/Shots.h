#pragma once
// Screenshots of the tests' windows: a window's pixels as the screen shows
// them, written as a BMP file into the folder FW_SHOT_DIR names (nothing
// without it), for a person to look at.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Win32Screen.h"

namespace fwtest {

// Screen pixels of a window with its frame, 0x00RRGGBB, rows top first.
inline std::vector<uint32_t> screenPixels(HWND w, int* width, int* height, bool whole = true) {
  RECT rc;
  if (whole)
    GetWindowRect(w, &rc);
  else {
    GetClientRect(w, &rc);
    MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  }
  *width = rc.right - rc.left;
  *height = rc.bottom - rc.top;
  return pgwin::screenPixels(rc);
}

inline void saveShot(HWND w, const std::string& name) {
  const char* dir = std::getenv("FW_SHOT_DIR");
  if (!dir || !*dir) return;
  int width, height;
  std::vector<uint32_t> px = screenPixels(w, &width, &height);
  std::string path = std::string(dir) + "\\" + name + ".bmp";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  uint32_t rowBytes = ((uint32_t)width * 3 + 3) & ~3u;
  uint32_t size = 54 + rowBytes * (uint32_t)height;
  uint8_t h[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = (uint8_t)(v >> (8 * i));
  };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)width);
  put32(22, (uint32_t)height);
  h[26] = 1;
  h[28] = 24;
  std::fwrite(h, 1, 54, f);
  std::vector<uint8_t> row(rowBytes, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = px[(size_t)y * width + x];
      row[(size_t)x * 3] = (uint8_t)p;
      row[(size_t)x * 3 + 1] = (uint8_t)(p >> 8);
      row[(size_t)x * 3 + 2] = (uint8_t)(p >> 16);
    }
    std::fwrite(row.data(), 1, rowBytes, f);
  }
  std::fclose(f);
}

}  // namespace fwtest
