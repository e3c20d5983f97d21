/*
 * Gives the Win32 behaviour of the menu button, the link control and the desktop alert. MenuButton
 * subclasses a button, opens its popup below the button on a click or key, and reports a choice to
 * its parent as BN_CLICKED. LinkControl paints its own text, switching between a normal and an
 * underlined copy of the button font while the pointer hovers. DesktopAlert is a layered, top-most
 * popup whose timer feeds advanceTime(), which drives place() for the slide or fade and later
 * calls close(). Closing runs close(), then the owner notification, then DestroyWindow, then
 * postNcDestroy(), which deletes the content and the alert itself.
 */
#include "viewer/framework/Controls.h"

#include <algorithm>

#include "viewer/framework/CommandIds.h"

namespace fw {

namespace {
// windowProc advances the alert's time only for timer ticks with this id.
constexpr UINT_PTR alertTimer = 1;
// The animation lasts speed_ times this count, so the default 30 ms per step gives 300 ms.
constexpr int slideSteps = 10;
}  // namespace

bool MenuButton::attach(HWND button, HMENU popup) {
  menu_ = popup;
  return subclass(button);
}

void MenuButton::checkRadio(UINT id) {
  if (!menu_) return;
  int n = GetMenuItemCount(menu_);
  // first starts at the largest value, so a menu with no command items leaves first above last and
  // no radio mark is set.
  UINT first = 0xFFFFFFFF, last = 0;
  for (int i = 0; i < n; ++i) {
    UINT c = GetMenuItemID(menu_, i);
    // Separators (id 0) and submenus (id -1) are skipped.
    if (c == 0 || c == (UINT)-1) continue;
    first = std::min(first, c);
    last = std::max(last, c);
  }
  // The radio group spans from the lowest to the highest command id found in the menu.
  if (first <= last) CheckMenuRadioItem(menu_, first, last, id, MF_BYCOMMAND);
}

std::string MenuButton::itemText(UINT id) const {
  char buf[256] = {};
  // If there is no menu or no item with that id, the zeroed buffer gives an empty string; longer
  // texts are cut to fit 256 bytes.
  if (menu_) GetMenuStringA(menu_, id, buf, sizeof buf, MF_BYCOMMAND);
  return buf;
}

void MenuButton::openMenu() {
  if (!menu_) return;
  RECT r;
  GetWindowRect(hwnd_, &r);
  // The menu opens at the button's bottom-left corner, in screen coordinates.
  POINT at{r.left, r.bottom};
  // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND; a return of 0
  // means the menu was dismissed.
  UINT c = tracker_ ? tracker_(menu_, hwnd_, at)
                    : (UINT)TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, at.x, at.y, 0, hwnd_, nullptr);
  if (!c) return;
  chosen_ = c;
  // The parent sees an ordinary click carrying the button's control id, and chosenId() tells it
  // which item was picked.
  SendMessageA(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd_));
}

LRESULT MenuButton::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      SetFocus(hwnd_);
      // The pressed look is held while the menu runs modally. Default click handling is never
      // reached, and WM_LBUTTONUP is swallowed too, so the button never sends a second click of
      // its own.
      SendMessageA(hwnd_, BM_SETSTATE, TRUE, 0);
      openMenu();
      SendMessageA(hwnd_, BM_SETSTATE, FALSE, 0);
      return 0;
    case WM_LBUTTONUP:
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE || wParam == VK_DOWN || wParam == VK_RETURN) {
        openMenu();
        return 0;
      }
      break;
    case WM_PAINT: {
      // The button paints first; the arrow is then drawn on top through a separate DC.
      LRESULT r = defaultProc(msg, wParam, lParam);
      // The arrow that says a menu opens here.
      HDC dc = GetDC(hwnd_);
      RECT rc = clientRect();
      // The arrow sits 10 pixels in from the right edge, vertically centred; its rows are 5, 3 and
      // 1 pixels wide, forming a downward triangle.
      int cx = rc.right - 10, cy = rc.bottom / 2 - 1;
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
      HGDIOBJ old = SelectObject(dc, pen);
      for (int k = 0; k < 3; ++k) {
        MoveToEx(dc, cx - 2 + k, cy + k, nullptr);
        LineTo(dc, cx + 3 - k, cy + k);
      }
      SelectObject(dc, old);
      DeleteObject(pen);
      ReleaseDC(hwnd_, dc);
      return r;
    }
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

bool LinkControl::attach(HWND button) {
  if (!subclass(button)) return false;
  // Both fonts are copies of the button's font, or of the stock GUI font when the button has none;
  // WM_NCDESTROY deletes both.
  HFONT base = reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0));
  if (!base) base = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTA lf{};
  GetObjectA(base, sizeof lf, &lf);
  normal_ = CreateFontIndirectA(&lf);
  lf.lfUnderline = TRUE;
  underlined_ = CreateFontIndirectA(&lf);
  InvalidateRect(button, nullptr, TRUE);
  return true;
}

void LinkControl::paint(HDC dc) {
  RECT rc = clientRect();
  HWND parent = GetParent(hwnd_);
  // The parent picks the background brush as it would for static text; if it returns none, the
  // button-face brush is used.
  HBRUSH bg = reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)));
  FillRect(dc, &rc, bg ? bg : GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old = SelectObject(dc, hot_ ? underlined_ : normal_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 204));
  std::string t = text();
  // DT_NOPREFIX draws '&' literally rather than as a mnemonic underline.
  DrawTextA(dc, t.c_str(), (int)t.size(), &rc, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
}

LRESULT LinkControl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  if (answerPaint(msg, wParam, paintPrintClient | paintNoErase, [this](HDC dc) { paint(dc); }, painted)) return painted;
  switch (msg) {
    case WM_MOUSEMOVE:
      // Only the first move after the pointer enters asks for a leave notice. WM_MOUSELEAVE clears
      // hot_, so the next entry asks again.
      if (!hot_) {
        hot_ = true;
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&t);
        InvalidateRect(hwnd_, nullptr, TRUE);
      }
      break;
    case WM_MOUSELEAVE:
      hot_ = false;
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_SETCURSOR:
      SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));  // hand
      return TRUE;
    case WM_NCDESTROY:
      if (normal_) DeleteObject(normal_);
      if (underlined_) DeleteObject(underlined_);
      normal_ = underlined_ = nullptr;
      break;
    case BM_SETSTATE:
    case BM_SETSTYLE:
      // The button would draw itself over the link.
      defaultProc(msg, wParam, lParam);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

bool DesktopAlert::createAlert(HWND owner, Dialog* content, POINT position, bool ownsContent) {
  owner_ = owner;
  content_ = content;
  ownsContent_ = ownsContent;
  // The content dialog is placed below the caption strip when one is drawn.
  int top = smallCaption_ ? captionHeight : 0;
  // The window is created at a placeholder size; place() applies the real size and position once
  // the content has been measured.
  if (!create(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED, nullptr, caption_, WS_POPUP | WS_BORDER, 0, 0, 10, 10, owner,
              nullptr))
    return false;
  SetLayeredWindowAttributes(hwnd_, 0, alpha_, LWA_ALPHA);
  if (content_) {
    content_->useAsChild();
    if (!content_->createModeless(hwnd_)) return false;
    RECT cr;
    GetWindowRect(content_->hwnd(), &cr);
    SetWindowPos(content_->hwnd(), nullptr, 0, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(content_->hwnd(), SW_SHOW);
    // Two extra pixels each way leave room for WS_BORDER, and the height also includes the caption
    // strip.
    size_.cx = cr.right - cr.left + 2;
    size_.cy = cr.bottom - cr.top + top + 2;
  } else {
    size_ = SIZE{200, 100};
  }
  if (position.x == -1 && position.y == -1) {
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Worked example: a work area ending at 1920 by 1040 and a 300 by 120 alert give a final place
    // of (1612, 912).
    final_ = POINT{work.right - size_.cx - 8, work.bottom - size_.cy - 8};
  } else {
    final_ = position;
  }
  last_ = final_;
  elapsed_ = 0;
  // With no animation, the alert counts as shown from time 0, so the auto-close countdown starts
  // at once.
  shownAt_ = animation_ == Animation::none ? 0 : -1;
  place();
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  lastTick_ = GetTickCount();
  SetTimer(hwnd_, alertTimer, (UINT)speed_, nullptr);
  return true;
}

void DesktopAlert::place() {
  if (!hwnd_) return;
  int total = speed_ * slideSteps;
  // Progress is elapsed time over the whole animation, capped at 1. Worked example: speed 30 at
  // elapsed 150 gives 0.5, so a slide sits half its height below the final place.
  double progress = shownAt_ >= 0 ? 1.0 : std::min(1.0, elapsed_ / (double)total);
  int x = final_.x, y = final_.y;
  BYTE alpha = alpha_;
  switch (animation_) {
    case Animation::slide: {
      // From just below the final place up into it.
      y = final_.y + (int)((1.0 - progress) * size_.cy);
      break;
    }
    case Animation::fade:
      // Worked example: an alpha_ of 200 at progress 0.25 gives 50; unfold and none take the
      // default branch, which uses the final place and full alpha.
      alpha = (BYTE)(alpha_ * progress);
      break;
    default:
      break;
  }
  SetLayeredWindowAttributes(hwnd_, 0, alpha, LWA_ALPHA);
  SetWindowPos(hwnd_, HWND_TOPMOST, x, y, size_.cx, size_.cy, SWP_NOACTIVATE);
}

void DesktopAlert::advanceTime(int ms) {
  if (closed_ || !hwnd_) return;
  elapsed_ += ms;
  // shownAt_ records the elapsed time at which the animation finished; the auto-close delay counts
  // from there.
  if (shownAt_ < 0 && elapsed_ >= speed_ * slideSteps) shownAt_ = elapsed_;
  place();
  // Worked example: with speed 30 and autoClose_ 5000, the alert is shown from 300 ms and closes
  // on the first tick at or after 5300 ms. A drag in progress holds it open, and an autoClose_ of
  // 0 or less turns auto-close off.
  if (shownAt_ >= 0 && autoClose_ > 0 && elapsed_ - shownAt_ >= autoClose_ && !dragging_) close();
}

void DesktopAlert::close() {
  if (closed_ || !hwnd_) return;
  // closed_ is set first, so later timer ticks, and calls made while the owner handles the notice,
  // return at once.
  closed_ = true;
  KillTimer(hwnd_, alertTimer);
  RECT r;
  GetWindowRect(hwnd_, &r);
  // last_ takes the on-screen place only when the animation had finished; otherwise it keeps the
  // value set at creation.
  if (shownAt_ >= 0) last_ = POINT{r.left, r.top};
  // The notice is sent, not posted, so the owner can still read the alert through lParam before
  // the window is destroyed.
  if (owner_) SendMessageA(owner_, msg::alertClosed, 0, reinterpret_cast<LPARAM>(this));
  // DestroyWindow ends in postNcDestroy(), which deletes this object, so no member may be touched
  // after this call.
  DestroyWindow(hwnd_);
}

RECT DesktopAlert::closeRect() const {
  RECT rc = clientRect();
  // The close box is a caption-high square at the top-right corner of the client area.
  return RECT{rc.right - captionHeight, 0, rc.right, captionHeight};
}

void DesktopAlert::paintCaption(HDC dc) {
  if (!smallCaption_) return;
  RECT rc = clientRect();
  RECT cap{0, 0, rc.right, captionHeight};
  FillRect(dc, &cap, GetSysColorBrush(COLOR_ACTIVECAPTION));
  int x = 2;
  if (icon_) {
    DrawIconEx(dc, 1, 0, icon_, 16, 16, 0, nullptr, DI_NORMAL);
    x = 20;
  }
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  // The caption text stops short of the close box.
  RECT tr{x, 0, rc.right - captionHeight, captionHeight};
  DrawTextA(dc, caption_.c_str(), (int)caption_.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  RECT c = closeRect();
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_CAPTIONTEXT));
  HGDIOBJ op = SelectObject(dc, pen);
  MoveToEx(dc, c.left + 4, c.top + 4, nullptr);
  LineTo(dc, c.right - 4, c.bottom - 4);
  MoveToEx(dc, c.right - 5, c.top + 4, nullptr);
  LineTo(dc, c.left + 3, c.bottom - 4);
  SelectObject(dc, op);
  DeleteObject(pen);
  SelectObject(dc, old);
}

LRESULT DesktopAlert::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == alertTimer) {
        DWORD now = GetTickCount();
        // Unsigned subtraction keeps the interval correct across a GetTickCount wrap-around.
        int ms = (int)(now - lastTick_);
        lastTick_ = now;
        // The pointer over the alert holds it open.
        POINT p;
        GetCursorPos(&p);
        RECT r;
        GetWindowRect(hwnd_, &r);
        // Time spent under the pointer is dropped rather than deferred, because lastTick_ moves on
        // either way.
        if (!PtInRect(&r, p)) advanceTime(ms);
        return 0;
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT rc = clientRect();
      FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
      paintCaption(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      // A click on the alert does not take activation from the window the user is working in.
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN: {
      // The signed casts matter because coordinates can be negative while the mouse is captured
      // during a drag.
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      RECT c = closeRect();
      if (PtInRect(&c, p)) {
        close();
        return 0;
      }
      if (p.y < captionHeight) {
        dragging_ = true;
        dragFrom_ = p;
        SetCapture(hwnd_);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
        RECT r;
        GetWindowRect(hwnd_, &r);
        // The window moves by the pointer's offset from the grab point. final_ is updated so that
        // place() keeps the new spot on later ticks.
        final_ = POINT{r.left + p.x - dragFrom_.x, r.top + p.y - dragFrom_.y};
        SetWindowPos(hwnd_, nullptr, final_.x, final_.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        ReleaseCapture();
      }
      return 0;
    case WM_COMMAND:
      // The hosted dialog's commands go to the owner when it does not
      // handle them itself.
      if (owner_) return SendMessageA(owner_, msg, wParam, lParam);
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

void DesktopAlert::postNcDestroy() {
  // This runs after the window's last message. content_ is deleted only when owned, and then the
  // alert deletes itself, as it was made with new.
  if (ownsContent_) delete content_;
  content_ = nullptr;
  delete this;
}

}  // namespace fw
