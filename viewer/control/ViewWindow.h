// The "ZPdfView" window class on Windows: registration, the window
// procedure, window creation and page bitmaps for the application.
#pragma once

#include <windows.h>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

// The notification sent to the parent with WM_NOTIFY. The value is
// pointer-sized: codes 1 and 4 carry a text.
struct ControlNotify {
  NMHDR header;
  intptr_t value;
};
static_assert(sizeof(ControlNotify::value) == sizeof(void*), "a notification value may carry a text pointer");

constexpr const char* viewClassName = "ZPdfView";

// Loads the cursors, writes the data archive, loads the rich edit library
// and registers the class; the class atom, 0 on failure.
ATOM pdfRegisterViewClass(HINSTANCE module);
// Undoes the start-up: cursors, temporary files, engine settings, rich
// edit library, class registration (whose result it returns).
BOOL pdfUnregisterViewClass(HINSTANCE module);
// The control's cursor of table index 0-9 (none outside it or before
// start-up).
HCURSOR controlCursor(int index);
LRESULT CALLBACK pdfViewWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
HWND pdfCreateViewWindow(HWND parent, const RECT* rect, int id);
// The whole page as a device-dependent bitmap for dc (the caller deletes
// it); none on failure (7003, 7005).
HBITMAP pdfRenderPageBitmap(DocHandle h, HDC dc, int page, int rotation, float dpi);

}  // namespace viewctl
