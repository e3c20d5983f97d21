/*
 * Implements the splash window, four modal dialogs and a text holder that zeroes its bytes before
 * releasing them. The splash is one heap object reached through a file-level pointer.
 * showSplashScreen creates it, the window procedure stores the handle on WM_CREATE,
 * PreTranslateAppMessage or the timer destroys the window, and WM_NCDESTROY frees the object. Each
 * dialog that has data gets a pointer to the caller's variable through DialogBoxParamA, keeps it
 * in DWLP_USER on WM_INITDIALOG, and writes back only on OK.
 */
#include "viewer/app/SmallDialogs.h"

#include <cstdio>

#include "viewer/app/AppResources.h"
#include "viewer/framework/Dialog.h"

namespace pgapp {

void SecretText::clear() {
  // SecureZeroMemory is used so the wipe is not dropped as a dead store; shrink_to_fit then gives
  // back the storage that held the text.
  if (!bytes_.empty()) SecureZeroMemory(bytes_.data(), bytes_.size());
  bytes_.clear();
  bytes_.shrink_to_fit();
}

void SecretText::takeWindowText(HWND w) {
  // The buffer has one extra byte for the terminator, so an empty edit box leaves a single zero
  // byte and c_str gives "".
  clear();
  int length = GetWindowTextLengthA(w);
  bytes_.assign((size_t)length + 1, '\0');
  GetWindowTextA(w, bytes_.data(), length + 1);
}

// ---------------------------------------------------------------- splash

namespace {

// Null before showSplashScreen, after a failed creation and once the window is gone;
// showSplashScreen, PreTranslateAppMessage and WM_PAINT test it before touching the object.
CSplashWnd* splash = nullptr;
const UINT_PTR splashTimer = 100;
const char* splashClass = "PagoraSplash";

std::string loadText(HINSTANCE inst, UINT id) {
  const char* text = nullptr;
  // With a zero length the call gives the resource's own read-only text.
  int n = LoadStringA(inst, id, reinterpret_cast<LPSTR>(&text), 0);
  // If the first call yields no text, the text is copied into a 512-byte buffer, which cuts longer
  // strings; a missing resource gives an empty string.
  if (n > 0 && text) return std::string(text, (size_t)n);
  char buffer[512];
  n = LoadStringA(inst, id, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? (size_t)n : 0);
}

void drawSplashText(HDC dc, int points, int x, int y, const std::string& text) {
  // A negative height asks for character height, with points scaled by the device's vertical DPI,
  // so 10 points at 96 DPI gives -13.
  int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
  HFONT font = CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, x, y, text.c_str(), (int)text.size());
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

HWND CSplashWnd::window() { return splash ? splash->hwnd_ : nullptr; }

void CSplashWnd::showSplashScreen(HINSTANCE inst) {
  if (splash) return;
  splash = new CSplashWnd;
  splash->bitmap_ = (HBITMAP)LoadImageA(inst, MAKEINTRESOURCEA(IDB_SPLASH), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  BITMAP b{};
  if (splash->bitmap_) GetObjectA(splash->bitmap_, sizeof b, &b);
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.lpszClassName = splashClass;
  RegisterClassA(&wc);
  // Topmost while it lives: windows that come up after it (the main frame,
  // its documents) cannot cover it.
  HWND w = splash->bitmap_ ? CreateWindowExA(WS_EX_TOPMOST, splashClass, "", WS_POPUP | WS_VISIBLE, 0, 0,
                                             b.bmWidth, b.bmHeight, nullptr, nullptr, inst, nullptr)
                           : nullptr;
  // Without the bitmap no window is made. In that case, or when creation fails, the object and
  // bitmap are released here and the pointer is cleared, so a later call can try again.
  if (!w) {
    if (splash->bitmap_) DeleteObject(splash->bitmap_);
    delete splash;
    splash = nullptr;
    return;
  }
  UpdateWindow(w);
}

bool CSplashWnd::PreTranslateAppMessage(const MSG& m) {
  if (!splash || !splash->hwnd_) return false;
  switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
      // Destroying the window leads to WM_NCDESTROY, which frees the object. Returning true drops
      // the key or click so that it reaches no other window.
      DestroyWindow(splash->hwnd_);
      return true;
  }
  return false;
}

void CSplashWnd::paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap_);
  BITMAP b{};
  GetObjectA(bitmap_, sizeof b, &b);
  HINSTANCE inst = (HINSTANCE)GetWindowLongPtrA(w, GWLP_HINSTANCE);
  char version[128];
  // The version format resource is used as a printf format with one string argument, so it must
  // hold exactly one %s.
  std::snprintf(version, sizeof version, loadText(inst, IDS_VERSION_FORMAT).c_str(), kVersionText);
  // The text is drawn into the memory DC that holds the DIB section, so it changes the bitmap
  // itself and is copied to the screen with it.
  drawSplashText(mem, 10, 126, 114, version);
  drawSplashText(mem, 18, 124, 85, loadText(inst, IDS_PRODUCT_NAME));
  BitBlt(dc, 0, 0, b.bmWidth, b.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  EndPaint(w, &ps);
}

LRESULT CALLBACK CSplashWnd::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      // WM_CREATE arrives inside CreateWindowExA, before that call returns, so the handle is
      // recorded here for PreTranslateAppMessage and window().
      splash->hwnd_ = w;
      RECT r;
      GetWindowRect(w, &r);
      int width = r.right - r.left, height = r.bottom - r.top;
      // Centres the window on the primary screen: a 400-pixel-wide bitmap on a 1920-pixel-wide
      // screen lands at x = 760.
      SetWindowPos(w, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SetTimer(w, splashTimer, 10000, nullptr);
      return 0;
    }
    case WM_TIMER:
      if (wp == splashTimer) DestroyWindow(w);
      return 0;
    case WM_PAINT:
      if (splash) splash->paint(w);
      return 0;
    case WM_DESTROY:
      KillTimer(w, splashTimer);
      return 0;
    case WM_NCDESTROY:
      // This is the last message the window receives, so the object and bitmap are freed here
      // whether the timer or input closed it.
      if (splash) {
        if (splash->bitmap_) DeleteObject(splash->bitmap_);
        delete splash;
        splash = nullptr;
      }
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// ---------------------------------------------------------------- dialogs

namespace {

struct GoToData {
  std::string* page;
  const std::string* of;
};

std::string windowText(HWND w) {
  int n = GetWindowTextLengthA(w);
  std::string s((size_t)n + 1, '\0');
  GetWindowTextA(w, &s[0], n + 1);
  s.resize((size_t)n);
  return s;
}

INT_PTR CALLBACK goToProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(d, DWLP_USER, lp);
      const GoToData* g = reinterpret_cast<const GoToData*>(lp);
      SetDlgItemTextA(d, IDC_PAGE_TEXT, g->page->c_str());
      SetDlgItemTextA(d, IDC_PAGE_OF, g->of->c_str());
      fw::fitTextsToFont(d);
      return TRUE;  // the focus goes to the edit box, the first tab stop
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        GoToData* g = reinterpret_cast<GoToData*>(GetWindowLongPtrA(d, DWLP_USER));
        *g->page = windowText(GetDlgItem(d, IDC_PAGE_TEXT));
        EndDialog(d, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

INT_PTR CALLBACK passwordProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(d, DWLP_USER, lp);
      fw::fitTextsToFont(d);
      SetForegroundWindow(d);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        HWND edit = GetDlgItem(d, IDC_PASSWORD);
        // Only OK copies the text into the caller's SecretText. runPasswordDialog cleared it
        // beforehand, so Cancel leaves it empty.
        if (LOWORD(wp) == IDOK) reinterpret_cast<SecretText*>(GetWindowLongPtrA(d, DWLP_USER))->takeWindowText(edit);
        // The edit box's own copy goes before the dialog does.
        SetWindowTextA(edit, "");
        EndDialog(d, LOWORD(wp));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

INT_PTR CALLBACK aboutProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    fw::fitTextsToFont(d);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    EndDialog(d, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK defViewerProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(d, DWLP_USER, lp);
      CheckDlgButton(d, IDC_DEFVIEWER_CHECK, *reinterpret_cast<int*>(lp) ? BST_CHECKED : BST_UNCHECKED);
      SendDlgItemMessageA(d, IDC_DEFVIEWER_ICON, STM_SETICON, (WPARAM)LoadIconA(nullptr, MAKEINTRESOURCEA(32515)), 0);
      fw::fitTextsToFont(d);
      SetForegroundWindow(d);
      return TRUE;
    case WM_COMMAND:
      // Only OK writes the box back, as 1 or 0; Cancel leaves the caller's value untouched.
      if (LOWORD(wp) == IDOK) {
        *reinterpret_cast<int*>(GetWindowLongPtrA(d, DWLP_USER)) =
            IsDlgButtonChecked(d, IDC_DEFVIEWER_CHECK) == BST_CHECKED ? 1 : 0;
        EndDialog(d, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

HINSTANCE moduleInstance() { return GetModuleHandleA(nullptr); }

}  // namespace

bool runGoToPageDialog(HWND owner, std::string* pageText, const std::string& ofText) {
  // The structure lives on this stack frame, which outlasts the modal dialog that reads it through
  // DWLP_USER.
  GoToData g{pageText, &ofText};
  return DialogBoxParamA(moduleInstance(), MAKEINTRESOURCEA(IDD_GOTOPAGE), owner, goToProc,
                         reinterpret_cast<LPARAM>(&g)) == IDOK;
}

bool runPasswordDialog(HWND owner, SecretText* password) {
  password->clear();
  return DialogBoxParamA(moduleInstance(), MAKEINTRESOURCEA(IDD_PASSWORD), owner, passwordProc,
                         reinterpret_cast<LPARAM>(password)) == IDOK;
}

void runAboutDialog(HWND owner) {
  DialogBoxParamA(moduleInstance(), MAKEINTRESOURCEA(IDD_ABOUT), owner, aboutProc, 0);
}

bool runDefaultViewerDialog(HWND owner, int* alwaysCheck) {
  return DialogBoxParamA(moduleInstance(), MAKEINTRESOURCEA(IDD_DEFVIEWER), owner, defViewerProc,
                         reinterpret_cast<LPARAM>(alwaysCheck)) == IDOK;
}

}  // namespace pgapp
