// pgview [-p password] file.pdf: shows a document in a "ZPdfView" control
// filling a top-level window. Page Up / Page Down turn pages, + and -
// zoom, R turns the view. Settings come from .\Pagora.ini when present.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/front/PDFFile.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewWindow.h"

using namespace viewctl;

namespace {

// The control window is shared by frameProc and onKey and stays null until WinMain creates it, so
// both check it first.
HWND view = nullptr;
const int viewId = 100;

LRESULT CALLBACK frameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      // The control is resized to the new client size; sizes that arrive before the control exists
      // are ignored.
      if (view) MoveWindow(view, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    case WM_NOTIFY: {
      const ControlNotify* n = reinterpret_cast<const ControlNotify*>(lp);
      if (n->header.code == notifyPage) {
        char title[64];
        std::snprintf(title, sizeof title, "pgview - page %d", (int)n->value);
        SetWindowTextA(w, title);
      }
      return 0;
    }
    case WM_SETFOCUS:
      // Keys go to the control whenever the window is active.
      if (view) SetFocus(view);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void onKey(WPARAM key) {
  // Zoom and page are read fresh on every key. When no page is visible (a result of 0 or less),
  // every key is ignored.
  LRESULT zoom = SendMessageA(view, msgGetZoom, 0, 0);
  LRESULT page = SendMessageA(view, msgLargestVisiblePage, 0, 0);
  if (page <= 0) return;
  switch (key) {
    case VK_NEXT: SendMessageA(view, msgGoToPage, SendMessageA(view, msgNextPage, page, 0), 0); break;
    case VK_PRIOR: SendMessageA(view, msgGoToPage, SendMessageA(view, msgPreviousPage, page, 0), 0); break;
    // The +1 makes zooming in always grow, even at small values. 100 becomes 126, and 3 becomes 4
    // where 3*5/4 alone would stay 3.
    case VK_ADD: case VK_OEM_PLUS: SendMessageA(view, msgGoToPage, page, zoom * 5 / 4 + 1); break;
    // Zooming out uses integer division, so 100 becomes 80.
    case VK_SUBTRACT: case VK_OEM_MINUS: SendMessageA(view, msgGoToPage, page, zoom * 4 / 5); break;
    // Sending -1 reads the current rotation, and the new one is 90 degrees further modulo 360, so
    // 270 becomes 0.
    case 'R': SendMessageA(view, msgViewRotation, (SendMessageA(view, msgViewRotation, -1, 0) + 90) % 360, 0); break;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
  const char* password = nullptr;
  const char* path = nullptr;
  // Any argument other than "-p" and its value becomes the path, so the last one wins.
  for (int i = 1; i < __argc; ++i) {
    if (std::strcmp(__argv[i], "-p") == 0 && i + 1 < __argc)
      password = __argv[++i];
    else
      path = __argv[i];
  }
  if (!path) {
    MessageBoxA(nullptr, "usage: pgview [-p password] file.pdf", "pgview", MB_OK);
    return 2;
  }
  if (!pdfRegisterViewClass(inst)) return 1;
  loadEngineSettings(".\\Pagora.ini");
  DocHandle doc = pdfOpenDocument(path, password, password);
  if (!doc) {
    // The error code is read immediately, before later calls can change it.
    unsigned long code = (unsigned long)GetLastError();
    // The handle API keeps only the code; the engine says what failed.
    std::string why;
    {
      // A second open through PDFFile is used only to obtain the error text, and it is closed at
      // the end of the block.
      PDFFile probe;
      if (!probe.open(path, password, password)) why = probe.lastOpenErrorText();
    }
    if (why.empty()) why = code == errPasswordNeeded ? "a password is needed (-p)" : "it cannot be read";
    std::string text = std::string(path) + " does not open: " + why + " (error " + std::to_string(code) + ")";
    MessageBoxA(nullptr, text.c_str(), "pgview", MB_OK | MB_ICONERROR);
    pdfUnregisterViewClass(inst);
    return 1;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = frameProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.lpszClassName = "PgViewFrame";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, "PgViewFrame", "pgview", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800,
                               900, nullptr, nullptr, inst, nullptr);
  RECT rc;
  GetClientRect(frame, &rc);
  view = pdfCreateViewWindow(frame, &rc, viewId);
  SendMessageA(view, msgAttach, 0, reinterpret_cast<LPARAM>(doc));
  SendMessageA(view, msgGoToPage, 1, -2);
  ShowWindow(frame, show);
  SetFocus(view);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    // Key presses aimed at the control are seen here first, then still translated and dispatched,
    // so the control receives them too.
    if (m.message == WM_KEYDOWN && m.hwnd == view) onKey(m.wParam);
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  pdfCloseDocument(doc);
  pdfUnregisterViewClass(inst);
  return 0;
}
