/*
 * Binds native windows to Window objects by storing each object's pointer as a window property.
 * Framework-class windows reach their object through entryProc, which takes the pointer from the
 * creation parameters at WM_NCCREATE. Subclassed controls reach theirs through subclassProc, which
 * replaces the control's procedure. Both paths go through dispatchToObject, which tries menu-item
 * drawing and onNotify before the virtual windowProc. At WM_NCDESTROY, dispatchToObject unbinds
 * the object before postNcDestroy runs. The file also holds free helpers for string resources,
 * off-screen painting and side fonts.
 */
#include "viewer/framework/Window.h"

#include <vector>

#include "viewer/framework/MenuDisplay.h"

namespace fw {

namespace {
// fromHandle and setWindowObject read and write the object pointer under this property name.
constexpr const char* objectProp = "fw.object";
constexpr const char* frameworkClass = "fwWindow";
}  // namespace

HINSTANCE moduleHandle() { return GetModuleHandleA(nullptr); }

std::string loadStringResource(UINT id, HINSTANCE module) {
  if (!module) module = moduleHandle();
  // Strings live in blocks of 16; each is a length-prefixed UTF-16 text.
  HRSRC res = FindResourceA(module, MAKEINTRESOURCEA((id >> 4) + 1), MAKEINTRESOURCEA(6));
  if (!res) return std::string();
  HGLOBAL mem = LoadResource(module, res);
  const WCHAR* p = mem ? static_cast<const WCHAR*>(LockResource(mem)) : nullptr;
  DWORD size = SizeofResource(module, res) / sizeof(WCHAR);
  if (!p) return std::string();
  const WCHAR* end = p + size;
  // Each preceding entry is skipped as its length word plus that many characters; walking past the
  // end means the id is absent.
  for (UINT i = 0; i < (id & 15); ++i) {
    if (p >= end) return std::string();
    p += 1 + *p;
  }
  // An empty entry, or one whose stated length runs past the resource, yields an empty string.
  if (p >= end || *p == 0 || p + 1 + *p > end) return std::string();
  int len = *p;
  // The length is passed explicitly because resource text has no terminator; the first call
  // measures the ANSI bytes and the second fills them.
  int bytes = WideCharToMultiByte(CP_ACP, 0, p + 1, len, nullptr, 0, nullptr, nullptr);
  std::string out((size_t)bytes, '\0');
  WideCharToMultiByte(CP_ACP, 0, p + 1, len, out.data(), bytes, nullptr, nullptr);
  return out;
}

void setWindowObject(HWND w, Window* obj) {
  if (obj)
    SetPropA(w, objectProp, reinterpret_cast<HANDLE>(obj));
  else
    RemovePropA(w, objectProp);
}

Window::Window() = default;

// Detaching first removes the property (and restores a control's procedure), so messages sent
// during DestroyWindow go to default handling and never to this object while it is being
// destroyed.
Window::~Window() {
  if (hwnd_) {
    HWND w = hwnd_;
    detach();
    if (IsWindow(w)) DestroyWindow(w);
  }
}

Window* Window::fromHandle(HWND w) {
  return w ? reinterpret_cast<Window*>(GetPropA(w, objectProp)) : nullptr;
}

const char* Window::className() {
  // Registration happens on the first call only; later calls just return the name.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = entryProc;
    wc.hInstance = moduleHandle();
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = frameworkClass;
    RegisterClassA(&wc);
    registered = true;
  }
  return frameworkClass;
}

void Window::attach(HWND w) {
  hwnd_ = w;
  setWindowObject(w, this);
}

void Window::detach() {
  if (hwnd_) {
    // The control's own procedure is restored before the property is removed, so subclassProc
    // receives no more messages for it.
    if (superProc_ && IsWindow(hwnd_)) SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc_));
    setWindowObject(hwnd_, nullptr);
  }
  hwnd_ = nullptr;
  superProc_ = nullptr;
}

bool Window::create(DWORD exStyle, const char* cls, const std::string& title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId) {
  if (!cls) cls = className();
  // this travels as the creation parameter; for the framework class, entryProc attaches at
  // WM_NCCREATE, so hwnd_ is already set when CreateWindowExA returns.
  HWND w = CreateWindowExA(exStyle, cls, title.c_str(), style, x, y, width, height, parent, menuOrId, moduleHandle(),
                           this);
  if (w && !hwnd_) attach(w);  // a class of another procedure: bind now
  return w != nullptr;
}

bool Window::subclass(HWND w) {
  // Refuses a null handle or an object that is already bound.
  if (!w || hwnd_) return false;
  // Attaching before swapping the procedure means the first message subclassProc sees already
  // finds the object.
  attach(w);
  superProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  return true;
}

void Window::destroy() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

LRESULT Window::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return defaultProc(msg, wParam, lParam); }

LRESULT Window::defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (superProc_) return CallWindowProcA(superProc_, hwnd_, msg, wParam, lParam);
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

std::string Window::text() const {
  int n = GetWindowTextLengthA(hwnd_);
  // The buffer holds one extra char for the terminator; the string is then cut to the count
  // actually copied, or 0 on failure.
  std::string s((size_t)n + 1, '\0');
  n = GetWindowTextA(hwnd_, s.data(), n + 1);
  s.resize((size_t)(n > 0 ? n : 0));
  return s;
}

void Window::setText(const std::string& text) { SetWindowTextA(hwnd_, text.c_str()); }

RECT Window::clientRect() const {
  RECT rc{};
  GetClientRect(hwnd_, &rc);
  return rc;
}

LRESULT dispatchToObject(Window* obj, HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pictures and expand entries of menus this window shows.
  if ((msg == WM_MEASUREITEM || msg == WM_DRAWITEM) && wParam == 0) {
    LRESULT result = 0;
    // A wParam of 0 marks the item as belonging to a menu; if answerMenuItemMessage declines, the
    // message goes on to the object.
    if (answerMenuItemMessage(msg, wParam, lParam, result)) return result;
  }
  if (msg == WM_NOTIFY) {
    LRESULT result = 0;
    if (obj->onNotify(reinterpret_cast<NMHDR*>(lParam), result)) return result;
  }
  LRESULT r = obj->windowProc(msg, wParam, lParam);
  // windowProc still sees WM_NCDESTROY; the object is unbound only afterwards, so a frame that
  // deletes itself in postNcDestroy is no longer reachable from the handle.
  if (msg == WM_NCDESTROY) {
    obj->detach();
    obj->postNcDestroy();
  }
  return r;
}

LRESULT CALLBACK Window::entryProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* obj = fromHandle(w);
  if (!obj && msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    void* param = cs->lpCreateParams;
    // For MDI children, the creation parameters arrive wrapped in an MDICREATESTRUCTA, whose
    // lParam carries the object pointer.
    if (cs->dwExStyle & WS_EX_MDICHILD) param = reinterpret_cast<void*>(reinterpret_cast<MDICREATESTRUCTA*>(param)->lParam);
    obj = static_cast<Window*>(param);
    if (obj) obj->attach(w);
  }
  // Messages that arrive before WM_NCCREATE, or for windows created without an object, get
  // DefWindowProcA.
  if (!obj) return DefWindowProcA(w, msg, wParam, lParam);
  return dispatchToObject(obj, w, msg, wParam, lParam);
}

LRESULT CALLBACK Window::subclassProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* obj = fromHandle(w);
  if (!obj) return DefWindowProcA(w, msg, wParam, lParam);
  return dispatchToObject(obj, w, msg, wParam, lParam);
}

bool Window::answerPaint(UINT msg, WPARAM wParam, unsigned how, const std::function<void(HDC)>& draw,
                         LRESULT& result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // WM_PAINT is answered whatever `how` says; only the buffering choice depends on it.
      HDC dc = BeginPaint(hwnd_, &ps);
      if (how & paintBuffered)
        paintOffScreen(hwnd_, dc, draw);
      else
        draw(dc);
      EndPaint(hwnd_, &ps);
      result = 0;
      return true;
    }
    case WM_PRINTCLIENT:
      if (!(how & paintPrintClient)) return false;
      draw(reinterpret_cast<HDC>(wParam));
      result = 0;
      return true;
    case WM_ERASEBKGND:
      if (!(how & paintNoErase)) return false;
      // A nonzero result tells Windows the background is erased, so nothing is cleared before draw
      // paints over it.
      result = 1;
      return true;
    default:
      return false;
  }
}

HFONT createSideFont(LOGFONTA lf, bool readsDown) {
  // Escapement and orientation are in tenths of a degree, so 2700 turns the baseline 270 degrees
  // and the text runs downward.
  if (readsDown) lf.lfEscapement = lf.lfOrientation = 2700;
  return CreateFontIndirectA(&lf);
}

void paintOffScreen(HWND w, HDC dc, const std::function<void(HDC)>& draw) {
  RECT rc;
  GetClientRect(w, &rc);
  HDC mem = CreateCompatibleDC(dc);
  // Each side is at least 1, so a zero-sized client area still gets a bitmap to draw into.
  HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right > 0 ? rc.right : 1, rc.bottom > 0 ? rc.bottom : 1);
  HGDIOBJ old = SelectObject(mem, bmp);
  draw(mem);
  BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
  // The original bitmap is selected back before bmp is deleted, so bmp is no longer selected into
  // mem.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

}  // namespace fw
