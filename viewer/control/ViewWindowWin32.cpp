// The "ZPdfView" window: the window procedure over the portable message
// handling, painting of the current page through a device-independent
// bitmap, start-up and shutdown of the control.
#include "viewer/control/ViewWindow.h"

#include <richedit.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "viewer/control/BuiltinTexts.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/FindDialog.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/PaintPlan.h"
#include "viewer/control/PrintDialog.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/TranslateDialog.h"
#include "viewer/control/ViewFind.h"
#include "viewer/control/ViewHost.h"
#include "viewer/control/ViewScroll.h"
#include "viewer/control/ViewSelection.h"
#include "viewer/control/ViewTools.h"

namespace viewctl {

namespace {

constexpr COLORREF highlightColor = 0x80FFFF;
constexpr UINT_PTR frameTimer = 100, autoScrollTimerId = 110, marqueeTimer = 120, flashTimer = 130;
const char* const frameStateProp = "ZPdfView.frame";
// Set once the window has painted its attached document (blank) once.
const char* const shownProp = "ZPdfView.shown";
// The window's parent before full screen: each window has its own (the
// control-wide value is the last one set).
const char* const fullScreenParentProp = "ZPdfView.fullScreenParent";
// Its control identifier then: a window of its own has a menu in that
// place, so the identifier is put aside while it is one.
const char* const fullScreenIdProp = "ZPdfView.fullScreenId";

bool isChild(HWND w) { return (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) != 0; }

// The identifier that notifications carry.
UINT_PTR controlIdOf(HWND w) {
  return isChild(w) ? (UINT_PTR)GetDlgCtrlID(w) : (UINT_PTR)GetPropA(w, fullScreenIdProp);
}

// The parent the window had when full screen was set.
HWND parentBeforeFullScreen(HWND w) {
  if (HWND before = static_cast<HWND>(GetPropA(w, fullScreenParentProp))) return IsWindow(before) ? before : nullptr;
  return static_cast<HWND>(controlState().fullScreenParent);
}

// The window that hears the control's notifications: its parent, or on
// the desktop (full screen) the parent it left.
HWND notifiedParent(HWND w) {
  HWND parent = isChild(w) ? GetParent(w) : nullptr;
  if (parent && parent != GetDesktopWindow()) return parent;
  HWND before = static_cast<HWND>(GetPropA(w, fullScreenParentProp));
  return before && IsWindow(before) ? before : parent;
}

struct ControlModule {
  HINSTANCE instance = nullptr;
  HCURSOR cursors[10] = {};
  bool ownCursor[10] = {};
  HMODULE richEdit = nullptr;
};
ControlModule module;

HWND hwndOf(WindowRef w) { return static_cast<HWND>(w); }

bool describeBitmap(const SplashRasterBitmap* bmp, BITMAPINFO* bi);
void xorHighlightOn(HDC dc, const std::vector<ControlRect>& rects, const RECT* within);

class Win32ViewHost : public ViewHost {
 public:
  WindowRef parentOf(WindowRef w) override { return GetParent(hwndOf(w)); }
  bool clientSize(WindowRef w, int32_t* cx, int32_t* cy) override {
    RECT rc;
    if (!GetClientRect(hwndOf(w), &rc)) {
      *cx = *cy = 0;
      return false;
    }
    *cx = rc.right - rc.left;
    *cy = rc.bottom - rc.top;
    return true;
  }
  bool windowMetrics(WindowRef w, WindowMetrics* m) override {
    *m = WindowMetrics{};
    RECT rc;
    if (!GetWindowRect(hwndOf(w), &rc)) return false;
    m->outerWidth = rc.right - rc.left;
    m->outerHeight = rc.bottom - rc.top;
    m->borderWidth = GetSystemMetrics(SM_CXBORDER);
    m->borderHeight = GetSystemMetrics(SM_CYBORDER);
    m->vBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    m->hBarHeight = GetSystemMetrics(SM_CYHSCROLL);
    return true;
  }
  bool getScrollBar(WindowRef w, int bar, ScrollBarState* s) override {
    SCROLLINFO si;
    ZeroMemory(&si, sizeof si);
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    *s = ScrollBarState{};
    if (!GetScrollInfo(hwndOf(w), bar == scrollHorizontal ? SB_HORZ : SB_VERT, &si)) return false;
    s->min = si.nMin;
    s->max = si.nMax;
    s->page = (int32_t)si.nPage;
    s->pos = si.nPos;
    return true;
  }
  int32_t setScrollBar(WindowRef w, int bar, const ScrollBarState& s, bool redraw) override {
    SCROLLINFO si;
    ZeroMemory(&si, sizeof si);
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = s.min;
    si.nMax = s.max;
    si.nPage = (UINT)std::max(s.page, 0);
    si.nPos = s.pos;
    return SetScrollInfo(hwndOf(w), bar == scrollHorizontal ? SB_HORZ : SB_VERT, &si, redraw ? TRUE : FALSE);
  }
  void showScrollBar(WindowRef w, int bar, bool show) override {
    ShowScrollBar(hwndOf(w), bar == scrollHorizontal ? SB_HORZ : SB_VERT, show ? TRUE : FALSE);
  }
  void scrollWindow(WindowRef w, int32_t dx, int32_t dy) override {
    if (!dx && !dy) return;
    ScrollWindowEx(hwndOf(w), dx, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    UpdateWindow(hwndOf(w));
  }
  void invalidate(WindowRef w) override { InvalidateRect(hwndOf(w), nullptr, TRUE); }
  intptr_t notifyParent(WindowRef w, uint32_t code, intptr_t value) override {
    HWND hwnd = hwndOf(w);
    HWND parent = notifiedParent(hwnd);
    if (!parent) return 0;
    ControlNotify n;
    n.header.hwndFrom = hwnd;
    n.header.idFrom = controlIdOf(hwnd);
    n.header.code = code;
    n.value = value;
    return (intptr_t)SendMessageA(parent, WM_NOTIFY, (WPARAM)n.header.idFrom, (LPARAM)&n);
  }
  void setTimer(WindowRef w, uint32_t id, uint32_t ms) override { SetTimer(hwndOf(w), id, ms, nullptr); }
  void openWebAddress(const std::string& address) override {
    // The address was checked and percent-encoded to ASCII; a byte above
    // 0x7F here would widen to another character than it shows.
    std::wstring wide;
    for (unsigned char c : address) {
      if (c < 0x21 || c > 0x7E) return;
      wide += (wchar_t)c;
    }
    ControlState& st = controlState();
    if (st.shellOpenHook) {
      st.shellOpenHook(st.shellOpenHookData, address.c_str());
      return;
    }
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, L".", SW_SHOWNORMAL);
  }
  void killTimer(WindowRef w, uint32_t id) override { KillTimer(hwndOf(w), id); }
  bool printDocument(DocRecord& r, const char* range, uint16_t printFlags) override {
    return runPrintCommand(r, range, printFlags);
  }

  void setCursor(int cursor) override {
    if (cursor >= 0 && cursor < 10 && module.cursors[cursor]) SetCursor(module.cursors[cursor]);
  }
  void captureMouse(WindowRef w, bool capture) override {
    if (capture)
      SetCapture(hwndOf(w));
    else if (GetCapture() == hwndOf(w))
      ReleaseCapture();
  }
  void drawFocusRect(WindowRef w, const ControlRect& rc) override {
    HDC dc = GetDC(hwndOf(w));
    if (!dc) return;
    RECT r{std::min(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.left, rc.right),
           std::max(rc.top, rc.bottom)};
    DrawFocusRect(dc, &r);
    ReleaseDC(hwndOf(w), dc);
  }
  void xorHighlight(WindowRef w, const std::vector<ControlRect>& rects) override {
    HDC dc = GetDC(hwndOf(w));
    if (!dc) return;
    xorHighlightOn(dc, rects, nullptr);
    ReleaseDC(hwndOf(w), dc);
  }
  void invertRect(WindowRef w, const ControlRect& rc) override {
    HDC dc = GetDC(hwndOf(w));
    if (!dc) return;
    RECT r{rc.left, rc.top, rc.right, rc.bottom};
    InvertRect(dc, &r);
    ReleaseDC(hwndOf(w), dc);
  }
  void enableInput(WindowRef w, bool enable) override { EnableWindow(hwndOf(w), enable ? TRUE : FALSE); }
  WindowRef topLevelOf(WindowRef w) override {
    HWND root = GetAncestor(hwndOf(w), GA_ROOT);
    return root ? root : w;
  }
  void enableTopLevel(WindowRef w, bool enable) override {
    EnableWindow(hwndOf(topLevelOf(w)), enable ? TRUE : FALSE);
  }
  bool setClipboardText(WindowRef w, const std::vector<uint8_t>& bytes, bool unicode) override {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
    if (!g) return false;
    void* p = GlobalLock(g);
    if (!p) {
      GlobalFree(g);
      return false;
    }
    memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(g);
    if (!OpenClipboard(hwndOf(w))) {
      GlobalFree(g);
      return false;
    }
    EmptyClipboard();
    bool ok = SetClipboardData(unicode ? CF_UNICODETEXT : CF_TEXT, g) != nullptr;
    CloseClipboard();
    if (!ok) GlobalFree(g);
    return ok;
  }
  bool setClipboardBitmap(WindowRef w, const SplashRasterBitmap* bmp) override {
    BITMAPINFO bi;
    if (!describeBitmap(bmp, &bi)) return false;
    HDC dc = GetDC(hwndOf(w));
    if (!dc) return false;
    HBITMAP b = CreateDIBitmap(dc, &bi.bmiHeader, CBM_INIT, bmp->data, &bi, DIB_RGB_COLORS);
    ReleaseDC(hwndOf(w), dc);
    if (!b) return false;
    if (!OpenClipboard(hwndOf(w))) {
      DeleteObject(b);
      return false;
    }
    EmptyClipboard();
    bool ok = SetClipboardData(CF_BITMAP, b) != nullptr;
    CloseClipboard();
    if (!ok) DeleteObject(b);
    return ok;
  }
  intptr_t sendMessage(WindowRef t, uint32_t msg, uintptr_t wp, intptr_t lp) override {
    return (intptr_t)SendMessageA(hwndOf(t), msg, (WPARAM)wp, (LPARAM)lp);
  }
  void postMessage(WindowRef t, uint32_t msg, uintptr_t wp, intptr_t lp) override {
    PostMessageA(hwndOf(t), msg, (WPARAM)wp, (LPARAM)lp);
  }
  bool escapeDown() override { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }
  void waitForFind(FindJob& job) override {
    // Asked from inside a message the thread sent (a progress handler that
    // detaches): release the thread first, or both would wait for ever.
    if (InSendMessage()) ReplyMessage(0);
    // The thread may be sending to our windows: keep answering.
    while (!job.done.load()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
      MSG m;
      PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  void runFindDialog(WindowRef w) override { showFindDialog(*this, hwndOf(w)); }
  void findDialogHit(WindowRef dialog) override {
    HWND d = hwndOf(dialog);
    EnableWindow(GetDlgItem(d, IDOK), TRUE);
    EnableWindow(GetDlgItem(d, IDCANCEL), TRUE);
    SetFocus(d);
  }
  void findDialogCancel(WindowRef dialog) override { PostMessageA(hwndOf(dialog), WM_COMMAND, IDCANCEL, 0); }
  void moveFindDialogOff(WindowRef dialog, WindowRef w, const ControlRect& rc) override {
    HWND d = hwndOf(dialog);
    RECT hit{rc.left, rc.top, rc.right, rc.bottom}, box, work;
    MapWindowPoints(hwndOf(w), nullptr, reinterpret_cast<POINT*>(&hit), 2);
    if (!GetWindowRect(d, &box) || !SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) return;
    RECT overlap;
    if (!IntersectRect(&overlap, &hit, &box)) return;
    int dw = box.right - box.left, dh = box.bottom - box.top;
    int x = hit.right, y = hit.bottom;
    if (x + dw >= work.right) x = hit.left - dw;
    if (y + dh >= work.bottom) y = hit.top - dh;
    POINT pt;
    bool pointerOver = GetCursorPos(&pt) && PtInRect(&box, pt);
    SetWindowPos(d, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (pointerOver) SetCursorPos(pt.x + x - box.left, pt.y + y - box.top);
  }
};
Win32ViewHost host;

// A GDI object selected into a DC for a scope.
class SelectScope {
 public:
  SelectScope(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~SelectScope() { SelectObject(dc_, old_); }
  SelectScope(const SelectScope&) = delete;
  SelectScope& operator=(const SelectScope&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

void fillRect(HDC dc, const RECT& rc, uint32_t color) {
  HBRUSH b = CreateSolidBrush((COLORREF)color);
  FillRect(dc, &rc, b);
  DeleteObject(b);
}

// XORs the highlight colour over the union of the rectangles, within
// 'within' when given.
void xorHighlightOn(HDC dc, const std::vector<ControlRect>& rects, const RECT* within) {
  if (rects.empty()) return;
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (const ControlRect& rc : rects) {
    HRGN one = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
    CombineRgn(region, region, one, RGN_OR);
    DeleteObject(one);
  }
  RECT box;
  if (GetRgnBox(region, &box) != NULLREGION) {
    int saved = SaveDC(dc);
    ExtSelectClipRgn(dc, region, RGN_AND);
    if (within) IntersectClipRect(dc, within->left, within->top, within->right, within->bottom);
    HBRUSH brush = CreateSolidBrush(highlightColor);
    SelectObject(dc, brush);
    PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
    RestoreDC(dc, saved);
    DeleteObject(brush);
  }
  DeleteObject(region);
}

// The DIB description of the engine's raster bitmap (blue-green-red,
// rows padded to 4 bytes, first row at the top).
bool describeBitmap(const SplashRasterBitmap* bmp, BITMAPINFO* bi) {
  if (!bmp || !bmp->data || bmp->mode != splashModeBGR8 || bmp->width <= 0 || bmp->height <= 0) return false;
  int64_t stride = ((int64_t)bmp->width * 3 + 3) & ~(int64_t)3;
  if (bmp->rowSize != stride) return false;
  ZeroMemory(bi, sizeof *bi);
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = bmp->width;
  bi->bmiHeader.biHeight = -bmp->height;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = 24;
  bi->bmiHeader.biCompression = BI_RGB;
  return true;
}

// Copies a rendered slice to the DC at its place in the client area.
void blitSlice(HDC dc, const PagePaint& p, const SplashRasterBitmap* bmp) {
  BITMAPINFO bi;
  if (!describeBitmap(bmp, &bi)) return;
  SetDIBitsToDevice(dc, p.client.left + p.slice.left, p.client.top + p.slice.top, (DWORD)bmp->width,
                    (DWORD)bmp->height, 0, 0, 0, (UINT)bmp->height, bmp->data, &bi, DIB_RGB_COLORS);
}

// Paints 'area' of the client: the background, and the visible pages with
// their frames. The first paint after an attach shows the pages blank in
// the page colour and asks for another paint to render them, so that the
// window shows the control's colours at once instead of nothing (black
// under some window systems) while the first page renders. Printing the
// client (WM_PRINTCLIENT) always renders.
void paintClient(HWND w, HDC dc, const RECT& area, bool printing) {
  ControlState& st = controlState();
  RECT client;
  GetClientRect(w, &client);
  DocRecord* r = st.docs.findByWindow(w);
  if (!r) {
    fillRect(dc, client, st.colors[colorBackground - 1]);
    setControlLastError(errNoDocument);
    return;
  }
  RECT todo;
  if (!IntersectRect(&todo, &area, &client)) return;
  PaintPlan plan = planPaint(host, *r, ControlRect{todo.left, todo.top, todo.right, todo.bottom});
  auto rectOf = [](const ControlRect& c) { return RECT{c.left, c.top, c.right, c.bottom}; };
  // The background around the pages, never under them (no flicker).
  int saved = SaveDC(dc);
  for (const PagePaint& p : plan.pages) {
    RECT pr = rectOf(p.client);
    ExcludeClipRect(dc, pr.left, pr.top, pr.right, pr.bottom);
  }
  fillRect(dc, todo, st.colors[colorBackground - 1]);
  RestoreDC(dc, saved);
  if (plan.pages.empty()) return;
  // A one-pixel frame just outside each page; its corners stay background.
  HBRUSH frameBrush = CreateSolidBrush((COLORREF)st.colors[colorPageFrame - 1]);
  for (const PagePaint& p : plan.pages) {
    RECT pr = rectOf(p.client);
    if (pr.right <= pr.left || pr.bottom <= pr.top) continue;
    RECT lines[4] = {{pr.left - 1, pr.top, pr.left, pr.bottom},
                     {pr.right, pr.top, pr.right + 1, pr.bottom},
                     {pr.left, pr.top - 1, pr.right, pr.top},
                     {pr.left, pr.bottom, pr.right, pr.bottom + 1}};
    for (const RECT& l : lines) FillRect(dc, &l, frameBrush);
  }
  DeleteObject(frameBrush);
  if (!printing && !GetPropA(w, shownProp)) {
    SetPropA(w, shownProp, (HANDLE)1);
    for (const PagePaint& p : plan.pages) {
      RECT pr = rectOf(p.client), part;
      if (IntersectRect(&part, &pr, &todo)) {
        fillRect(dc, part, st.colors[colorPage - 1]);
        InvalidateRect(w, &part, FALSE);
      }
    }
    return;
  }
  for (const PagePaint& p : plan.pages) {
    selectAllOnPaint(host, *r, p.page);
    if (SplashRasterBitmap* bmp = renderPlannedSlice(*r, p)) blitSlice(dc, p, bmp);
    xorHighlightOn(dc, selectionClientRects(host, *r, p.page), &todo);
  }
}

// The border colour by focus and pointer position.
uint32_t borderColor(HWND w) {
  ControlState& st = controlState();
  if (GetFocus() == w) return st.colors[colorBorderFocus - 1];
  POINT pt;
  RECT rc;
  if (GetCursorPos(&pt) && GetWindowRect(w, &rc) && PtInRect(&rc, pt)) return st.colors[colorBorderHover - 1];
  return st.colors[colorBorder - 1];
}

// One-pixel strips on the sides in 'sides' (1 left, 2 top, 4 right,
// 8 bottom) of the window's frame; black (0) leaves the frame as it is.
void paintBorderSides(HWND w, uint16_t sides, uint32_t color) {
  if (color == 0) return;
  HDC dc = GetWindowDC(w);
  if (!dc) return;
  RECT rc;
  GetWindowRect(w, &rc);
  OffsetRect(&rc, -rc.left, -rc.top);
  RECT strips[4] = {{0, 0, 1, rc.bottom}, {0, 0, rc.right, 1}, {rc.right - 1, 0, rc.right, rc.bottom},
                    {0, rc.bottom - 1, rc.right, rc.bottom}};
  for (int i = 0; i < 4; ++i)
    if (sides & (1u << i)) fillRect(dc, strips[i], color);
  ReleaseDC(w, dc);
}

void paintBorder(HWND w, DocRecord& r) {
  uint32_t color = borderColor(w);
  SetPropA(w, frameStateProp, (HANDLE)(uintptr_t)(color + 1));
  paintBorderSides(w, r.borderSides, color);
}

LRESULT keyDown(HWND w, WPARAM key) {
  ControlState& st = controlState();
  DocRecord* r = st.docs.findByWindow(w);
  if (!r) return -1;
  if ((GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return -1;
  if (r->tool == 3 && (GetKeyState(VK_CONTROL) & 0x8000)) {
    // Marquee zoom with Ctrl zooms out until Ctrl is let go. The key goes
    // on as with any other tool: Ctrl+2 and the like are the frame's.
    if (module.cursors[7]) SetCursor(module.cursors[7]);
    SetTimer(w, marqueeTimer, 100, nullptr);
  }
  switch (key) {
    case VK_ESCAPE:
      if (r->displayMode == displayFullScreen) {
        r->displayMode = displayNormal;
        if (HWND parent = parentBeforeFullScreen(w)) {
          // A child again, with its identifier, before it goes back into
          // its parent.
          if (!isChild(w)) {
            UINT_PTR id = controlIdOf(w);
            SetWindowLongA(w, GWL_STYLE, (GetWindowLongA(w, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
            SetWindowLongPtrA(w, GWLP_ID, (LONG_PTR)id);
          }
          SetParent(w, parent);
        }
        notifyParentPage(host, *r, r->currentPage);
      } else if (r->autoScroll & 1) {
        SendMessageA(w, msgAutoScroll, (WPARAM)-2, 0);
        host.notifyParent(w, notifyScroll, 1);
      }
      requestFindStop(*r);
      return 0;
    case VK_END:
      SendMessageA(w, WM_VSCROLL, SB_BOTTOM, 0);
      SendMessageA(w, WM_HSCROLL, SB_RIGHT, 0);
      return 0;
    case VK_HOME:
      SendMessageA(w, WM_VSCROLL, SB_TOP, 0);
      SendMessageA(w, WM_HSCROLL, SB_LEFT, 0);
      return 0;
    case VK_LEFT: SendMessageA(w, WM_HSCROLL, SB_LINELEFT, 0); return 0;
    case VK_RIGHT: SendMessageA(w, WM_HSCROLL, SB_LINERIGHT, 0); return 0;
    case VK_UP: SendMessageA(w, WM_VSCROLL, SB_LINEUP, 0); return 0;
    case VK_DOWN: SendMessageA(w, WM_VSCROLL, SB_LINEDOWN, 0); return 0;
    case VK_F3:
      if (!st.findText.empty()) startFindThread(host, *r);
      return 0;
  }
  return -1;
}

void detachThroughWindow(WindowRef w, DocHandle h) {
  ShowScrollBar(hwndOf(w), SB_BOTH, FALSE);
  SendMessageA(hwndOf(w), msgDetach, 0, reinterpret_cast<LPARAM>(h));
}

void writeArchiveResource(HINSTANCE m) {
  const void* data = nullptr;
  DWORD size = 0;
  if (HRSRC res = FindResourceA(m, MAKEINTRESOURCEA(904), "COMPRESSED")) {
    if (HGLOBAL g = LoadResource(m, res)) {
      data = LockResource(g);
      size = data ? SizeofResource(m, res) : 0;
    }
  }
  writeDataArchive(data, size);
}

}  // namespace

LRESULT CALLBACK pdfViewWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlState& st = controlState();
  if (isControlMessage(msg)) {
    // A document newly attached starts with a blank first paint again.
    if (msg == msgAttach) RemovePropA(w, shownProp);
    if (msg == msgDisplayMode && wParam == displayFullScreen && isChild(w)) {
      SetPropA(w, fullScreenParentProp, GetParent(w));
      SetPropA(w, fullScreenIdProp, (HANDLE)(UINT_PTR)GetDlgCtrlID(w));
    }
    return handleControlMessage(host, w, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_CREATE:
      SetTimer(w, frameTimer, 300, nullptr);
      if (st.instanceCount++ == 0) {
        st.findText.clear();
        st.findOptions = 1;
      }
      return 0;
    case WM_DESTROY: {
      KillTimer(w, frameTimer);
      KillTimer(w, autoScrollTimerId);
      KillTimer(w, marqueeTimer);
      if (DocRecord* r = st.docs.findByWindow(w))
        SendMessageA(w, msgDetach, 0, reinterpret_cast<LPARAM>(r->document));
      RemovePropA(w, frameStateProp);
      RemovePropA(w, shownProp);
      RemovePropA(w, fullScreenParentProp);
      RemovePropA(w, fullScreenIdProp);
      --st.instanceCount;
      return 0;
    }
    case WM_SIZE:
      if (DocRecord* r = st.docs.findByWindow(w)) {
        if (r->zoomMode != 0)
          refreshControlView(host, *r);
        else
          updateScrollBars(host, *r);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (dc) paintClient(w, dc, ps.rcPaint, false);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client;
      GetClientRect(w, &client);
      paintClient(w, reinterpret_cast<HDC>(wParam), client, true);
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (DocRecord* r = st.docs.findByWindow(w)) {
        int bar = msg == WM_HSCROLL ? scrollHorizontal : scrollVertical;
        int32_t track = (int32_t)HIWORD(wParam);
        if (LOWORD(wParam) == SB_THUMBTRACK) {
          // The 16-bit position of the message is too small for long
          // layouts: the bar's own track position, when it agrees.
          SCROLLINFO si;
          ZeroMemory(&si, sizeof si);
          si.cbSize = sizeof si;
          si.fMask = SIF_TRACKPOS;
          if (GetScrollInfo(w, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, &si) &&
              (si.nTrackPos & 0xFFFF) == (track & 0xFFFF))
            track = si.nTrackPos;
        }
        handleScrollRequest(host, *r, bar, (int)LOWORD(wParam), track);
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (DocRecord* r = st.docs.findByWindow(w)) {
        bool ctrl = (LOWORD(wParam) & MK_CONTROL) != 0;
        if (!handleWheelScroll(host, *r, (int16_t)HIWORD(wParam), ctrl)) {
          POINT pt{(int16_t)LOWORD(lParam), (int16_t)HIWORD(lParam)};  // screen position
          ScreenToClient(w, &pt);
          handleWheelZoom(host, *r, (int16_t)HIWORD(wParam), pt.x, pt.y);
        }
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      if (DocRecord* r = st.docs.findByWindow(w)) {
        int32_t x = (int16_t)LOWORD(lParam), y = (int16_t)HIWORD(lParam);
        uint32_t keys = (uint32_t)wParam & (MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL);
        if (msg == WM_MOUSEMOVE)
          handleMouseMove(host, *r, x, y, keys);
        else if (msg == WM_LBUTTONDOWN)
          handleLeftButtonDown(host, *r, x, y, keys);
        else
          handleLeftButtonUp(host, *r, x, y, keys);
      }
      return 0;
    case WM_RBUTTONDOWN:
      if (DocRecord* r = st.docs.findByWindow(w)) handleRightButtonDown(host, *r);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_NCPAINT: {
      LRESULT res = DefWindowProcA(w, msg, wParam, lParam);
      if (DocRecord* r = st.docs.findByWindow(w)) {
        // Sides left out of borderSides show the background colour; the
        // record's sides the border colour, until the frame timer gives
        // them the colour of the focus or the pointer.
        paintBorderSides(w, 15, st.colors[colorBackground - 1]);
        const uint32_t border = st.colors[colorBorder - 1];
        SetPropA(w, frameStateProp, (HANDLE)(uintptr_t)(border + 1));
        paintBorderSides(w, r->borderSides, border);
      } else
        setControlLastError(errNoDocument);
      return res;
    }
    case WM_MOUSEACTIVATE:
      SetFocus(w);
      return 0;
    case WM_CLOSE:
      // In full screen the control is a window of its own: closing it
      // (Alt+F4) closes the program it belongs to, not the control alone.
      if (!isChild(w)) {
        if (HWND parent = parentBeforeFullScreen(w))
          if (HWND root = GetAncestor(parent, GA_ROOT)) PostMessageA(root, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      return keyDown(w, wParam);
    case WM_COMMAND: {
      // A control without a parent (full screen) is its own top-level
      // window: sending to itself would never end.
      HWND root = GetAncestor(w, GA_ROOT);
      if (!root || root == w) return DefWindowProcA(w, msg, wParam, lParam);
      return SendMessageA(root, msg, wParam, lParam);
    }
    case WM_TIMER: {
      DocRecord* r = st.docs.findByWindow(w);
      if (!r) {
        if (wParam == frameTimer || wParam == autoScrollTimerId || wParam == marqueeTimer)
          setControlLastError(errNoDocument);
        return 0;
      }
      if (wParam == frameTimer) {
        uint32_t shown = (uint32_t)(uintptr_t)GetPropA(w, frameStateProp);
        if (shown != borderColor(w) + 1) paintBorder(w, *r);
      } else if (wParam == marqueeTimer) {
        if (!(GetKeyState(VK_CONTROL) & 0x8000)) {
          KillTimer(w, marqueeTimer);
          if (module.cursors[6]) SetCursor(module.cursors[6]);
        }
      } else if (wParam == autoScrollTimerId) {
        autoScrollTick(host, *r);
      } else if (wParam == flashTimer) {
        endSnapshotFlash(host, *r);
      }
      return 0;
    }
  }
  return DefWindowProcA(w, msg, wParam, lParam);
}

ATOM pdfRegisterViewClass(HINSTANCE m) {
  // A module without the control's cursor resources gets the nearest
  // system cursor: none would leave the pointer's shape unchanged.
  static const struct {
    bool system;
    int id;
    int fallback;
  } table[10] = {{true, 32512, 0},      {true, 32650, 0},      {false, 901, 32649}, {false, 902, 32649},
                 {false, 904, 32512},   {false, 903, 32646},   {false, 909, 32515}, {false, 910, 32515},
                 {false, 911, 32515},   {true, 32513, 0}};
  for (int i = 0; i < 10; ++i) {
    module.cursors[i] = LoadCursorA(table[i].system ? nullptr : m, MAKEINTRESOURCEA(table[i].id));
    module.ownCursor[i] = !table[i].system && module.cursors[i];
    if (!module.cursors[i] && table[i].fallback)
      module.cursors[i] = LoadCursorA(nullptr, MAKEINTRESOURCEA(table[i].fallback));
  }
  module.instance = m;
  controlState().docs.clear();
  setWindowDetacher(detachThroughWindow);

  WNDCLASSA wc;
  ZeroMemory(&wc, sizeof wc);
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = pdfViewWindowProc;
  wc.hInstance = m;
  wc.hbrBackground = reinterpret_cast<HBRUSH>((INT_PTR)(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = viewClassName;

  writeArchiveResource(m);
  revealBuiltinTexts();
  psSetProducerText(builtinProducerText());
  if (!module.richEdit) module.richEdit = LoadLibraryA("RICHED20.DLL");
  // The background and border colours start as the system's workspace colour.
  uint32_t workspace = (uint32_t)GetSysColor(COLOR_APPWORKSPACE);
  controlState().colors[colorBackground - 1] = workspace;
  controlState().colors[colorBorder - 1] = workspace;
  return RegisterClassA(&wc);
}

BOOL pdfUnregisterViewClass(HINSTANCE m) {
  for (int i = 0; i < 10; ++i) {
    if (module.ownCursor[i] && module.cursors[i]) DestroyCursor(module.cursors[i]);
    module.cursors[i] = nullptr;
  }
  destroyEngineSettings();
  removeControlFiles();
  if (module.richEdit) FreeLibrary(module.richEdit);
  module.richEdit = nullptr;
  setWindowDetacher(nullptr);
  return UnregisterClassA(viewClassName, m);
}

HCURSOR controlCursor(int index) { return index >= 0 && index < 10 ? module.cursors[index] : nullptr; }

HWND pdfCreateViewWindow(HWND parent, const RECT* rect, int id) {
  RECT rc = rect ? *rect : RECT{0, 0, 0, 0};
  return CreateWindowExA(0, viewClassName, nullptr, 0x56830000, rc.left, rc.top, rc.right - rc.left,
                         rc.bottom - rc.top, parent, reinterpret_cast<HMENU>((INT_PTR)id), module.instance,
                         nullptr);
}

namespace {

// Renders the whole page into the document's raster device and hands its
// bitmap to `take` (the engine's bitmap is only valid inside); false when
// the handle, page or resolution is refused (the control's error is set)
// or the page was not drawn.
template <class Take>
bool renderWholePage(DocHandle h, HDC dc, int page, int rotation, float dpi, Take take) {
  ControlState& st = controlState();
  DocRecord* r = st.docs.findByHandle(h);
  if (!r) return setControlLastError(errNotOpen), false;
  if (page <= 0 || page > r->pageCount()) return setControlLastError(errBadPage), false;
  if (!dc || !(dpi > 0) || !std::isfinite(dpi)) return setControlLastError(errInvalidParameter), false;
  bool shown = false;
  for (DocRecord* p = st.docs.head(); p; p = p->next)
    if (p->document == h && p->window) shown = true;
  if (!shown) h->startRendering(255, 255, 255);
  bool ok = false;
  if (h->renderPageSlice(page, -1, -1, -1, -1, rotation, dpi, dpi, outputPurposeView, nullptr, nullptr)) {
    SplashRasterBitmap* bmp = h->rasterBitmap(false);
    BITMAPINFO bi;
    if (describeBitmap(bmp, &bi)) ok = take(bmp, bi);
  }
  if (!shown) h->stopRendering();
  return ok;
}

}  // namespace

HBITMAP pdfRenderPageBitmap(DocHandle h, HDC dc, int page, int rotation, float dpi) {
  HBITMAP result = nullptr;
  renderWholePage(h, dc, page, rotation, dpi, [&](const SplashRasterBitmap* bmp, BITMAPINFO& bi) {
    result = CreateDIBitmap(dc, &bi.bmiHeader, CBM_INIT, bmp->data, &bi, DIB_RGB_COLORS);
    return result != nullptr;
  });
  return result;
}

HBITMAP pdfRenderPageSection(DocHandle h, HDC dc, int page, int rotation, float dpi, int* width, int* height,
                             HBITMAP* spare) {
  HBITMAP result = nullptr;
  renderWholePage(h, dc, page, rotation, dpi, [&](const SplashRasterBitmap* bmp, BITMAPINFO& bi) {
    void* bits = nullptr;
    DIBSECTION ds{};
    if (spare && *spare && GetObjectA(*spare, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBitsPixel == 32 &&
        ds.dsBm.bmBits && ds.dsBm.bmWidth == bmp->width && ds.dsBm.bmHeight == bmp->height) {
      // Its pages are in memory already: a fresh section's first writes
      // (a page fault each 4 KiB) were most of a small page's time.
      result = *spare;
      *spare = nullptr;
      bits = ds.dsBm.bmBits;
    } else {
      bi.bmiHeader.biBitCount = 32;
      result = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (result && !bits) DeleteObject(result), result = nullptr;
      if (!result) return false;
    }
    // Blue, green, red rows (padded to 4 bytes) become blue, green, red,
    // 0 pixels: what the system's conversion through a device bitmap of
    // true colour gives.
    auto* out = static_cast<uint8_t*>(bits);
    for (int y = 0; y < bmp->height; ++y) {
      const uint8_t* in = bmp->data + (size_t)y * (size_t)bmp->rowSize;
      for (int x = 0; x < bmp->width; ++x, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0;
      }
    }
    *width = bmp->width;
    *height = bmp->height;
    return true;
  });
  return result;
}

}  // namespace viewctl
