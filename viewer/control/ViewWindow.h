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
// The whole page as a top-down DIB section of 32-bit pixels, made straight
// from the engine's bitmap (no device bitmap between); its size goes to
// *width, *height. A spare section that this made for an earlier page, of
// this page's size, is filled and returned in place of a new one (*spare
// is then null); one of another size stays the caller's. The caller
// deletes the result; none on failure, with the same errors.
HBITMAP pdfRenderPageSection(DocHandle h, HDC dc, int page, int rotation, float dpi, int* width, int* height,
                             HBITMAP* spare = nullptr);

}  // namespace viewctl
