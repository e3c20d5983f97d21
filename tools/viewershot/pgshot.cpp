// pgshot [-class NAME] [-title PREFIX] [-timeout SECONDS] [-close] out.png:
// waits for a visible top-level window of the class (default "fwWindow", the
// framework's) whose title begins with PREFIX (default "Pindle Reader") and whose "ZPdfView"
// control has painted a page, saves what the screen shows of the window as
// a PNG file (after posting the command ID to it with -command), and with
// -close asks the window to close. Exit status 0 when
// the picture was saved.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/Win32Screen.h"
#include "tests/support/Win32Windows.h"

namespace {

uint32_t crcTable[256];

uint32_t crc(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFF) {
  for (size_t i = 0; i < n; ++i) c = crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back((uint8_t)(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* kind, const std::vector<uint8_t>& data) {
  put32(out, (uint32_t)data.size());
  size_t start = out.size();
  out.insert(out.end(), kind, kind + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc(&out[start], out.size() - start) ^ 0xFFFFFFFF);
}

// RGB rows as a PNG with stored (uncompressed) deflate blocks.
bool writePng(const char* path, int w, int h, const std::vector<uint32_t>& px) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      uint32_t p = px[(size_t)y * w + x];
      raw.push_back((uint8_t)(p >> 16));
      raw.push_back((uint8_t)(p >> 8));
      raw.push_back((uint8_t)p);
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t i = 0; i < raw.size() || i == 0; i += 65535) {
    size_t n = raw.size() - i < 65535 ? raw.size() - i : 65535;
    z.push_back(i + n >= raw.size() ? 1 : 0);
    z.push_back((uint8_t)n);
    z.push_back((uint8_t)(n >> 8));
    z.push_back((uint8_t)~n);
    z.push_back((uint8_t)(~n >> 8));
    z.insert(z.end(), raw.begin() + (long)i, raw.begin() + (long)(i + n));
    if (n == 0) break;
  }
  put32(z, (b << 16) | a);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, (uint32_t)w);
  put32(ihdr, (uint32_t)h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<uint32_t> grab(const RECT& r) { return pgwin::screenPixels(r); }

HWND findChildOfClass(HWND parent, const char* cls) {
  return pgwin::findChildWindow(parent, [cls](HWND w) {
    char name[64];
    GetClassNameA(w, name, sizeof name);
    return std::strcmp(name, cls) == 0 && IsWindowVisible(w);
  });
}

// A page shows once the control holds a good share of near-white pixels.
bool pagePainted(HWND view) {
  RECT r;
  GetWindowRect(view, &r);
  if (r.right - r.left < 20 || r.bottom - r.top < 20) return false;
  std::vector<uint32_t> px = grab(r);
  size_t light = 0;
  for (uint32_t p : px)
    if (((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) > 230 && (p & 0xFF) > 230) ++light;
  return light * 10 > px.size();
}

}  // namespace

int main(int argc, char** argv) {
  const char* cls = "fwWindow";
  const char* title = "Pindle Reader";
  const char* out = nullptr;
  double timeout = 60;
  bool close = false;
  int command = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-class") == 0 && i + 1 < argc)
      cls = argv[++i];
    else if (std::strcmp(argv[i], "-title") == 0 && i + 1 < argc)
      title = argv[++i];
    else if (std::strcmp(argv[i], "-timeout") == 0 && i + 1 < argc)
      timeout = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "-command") == 0 && i + 1 < argc)
      command = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "-close") == 0)
      close = true;
    else
      out = argv[i];
  }
  if (!out) {
    std::fprintf(stderr, "usage: pgshot [-class NAME] [-title PREFIX] [-timeout SECONDS] [-command ID] [-close] out.png\n");
    return 2;
  }
  const std::string titlePrefix = std::string(title) + "*";
  DWORD start = GetTickCount();
  HWND frame = nullptr, view = nullptr;
  bool painted = false;
  while (GetTickCount() - start < timeout * 1000) {
    if (!frame) frame = pgwin::findTopWindow(0, cls, titlePrefix.c_str(), 0);
    if (frame && !view) view = findChildOfClass(frame, "ZPdfView");
    if (view && pagePainted(view)) {
      Sleep(300);  // let the rest of the frame (bars, status texts) draw
      painted = true;
      break;
    }
    Sleep(100);
  }
  if (!frame) {
    std::fprintf(stderr, "pgshot: no window of class %s appeared\n", cls);
    return 1;
  }
  if (!painted) std::fprintf(stderr, "pgshot: no painted page seen; saving the window as it is\n");
  if (command) {
    // A command first (a dialog it opens is in the picture).
    PostMessageA(frame, WM_COMMAND, (WPARAM)command, 0);
    Sleep(2000);
  }
  RECT r;
  GetWindowRect(frame, &r);
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  IntersectRect(&r, &r, &screen);
  std::vector<uint32_t> px = grab(r);
  bool ok = writePng(out, r.right - r.left, r.bottom - r.top, px);
  if (close) PostMessageA(frame, WM_CLOSE, 0, 0);
  if (!ok) std::fprintf(stderr, "pgshot: cannot write %s\n", out);
  return ok && painted ? 0 : 1;
}
