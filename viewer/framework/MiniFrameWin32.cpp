/*
 * Runs a floating tool window with no non-client area. Its border, caption and close button are
 * painted and hit-tested inside the client rectangle, using border and captionHeight to convert
 * between content and window rectangles. A left press in windowProc starts one of three modes,
 * each holding the mouse capture: border sizing, a press on the close button, or a caption press.
 * Sizing uses the file-level sizeDrag and sizingWindow, which all mini frames share. A caption
 * press becomes a drag once the pointer passes the system drag distance. Callbacks report moves,
 * sizes and closing. Esc or losing the capture cancels a drag and puts the window back.
 */
#include "viewer/framework/MiniFrame.h"

#include <windowsx.h>

#include <algorithm>

#include "viewer/framework/LookManager.h"

namespace fw {

namespace {
// The sizing border, drawn inside the client area: the window has no
// non-client parts, so it looks and sizes the same on every system.
constexpr int border = 4;
// Within 12 pixels of a corner, the border counts as that corner.
constexpr int cornerSize = 12;
// The smallest content size, applied before the sizing callback sees the proposal.
constexpr int minContent = 16;

// Which edges a client point is on, as WMSZ_* (0: none).
int edgeAt(const RECT& rc, POINT p) {
  // Example: in a rectangle 200 wide, a point at x 2, y 10 is on the left border and near the top,
  // so it gives WMSZ_TOPLEFT.
  bool left = p.x < rc.left + border, right = p.x >= rc.right - border;
  bool top = p.y < rc.top + border, bottom = p.y >= rc.bottom - border;
  if (!(left || right || top || bottom)) return 0;
  // Near a corner, the border counts as the corner.
  bool nearLeft = p.x < rc.left + cornerSize, nearRight = p.x >= rc.right - cornerSize;
  bool nearTop = p.y < rc.top + cornerSize, nearBottom = p.y >= rc.bottom - cornerSize;
  if ((top && nearLeft) || (left && nearTop)) return WMSZ_TOPLEFT;
  if ((top && nearRight) || (right && nearTop)) return WMSZ_TOPRIGHT;
  if ((bottom && nearLeft) || (left && nearBottom)) return WMSZ_BOTTOMLEFT;
  if ((bottom && nearRight) || (right && nearBottom)) return WMSZ_BOTTOMRIGHT;
  if (left) return WMSZ_LEFT;
  if (right) return WMSZ_RIGHT;
  if (top) return WMSZ_TOP;
  return WMSZ_BOTTOM;
}

LPCSTR edgeCursor(int edge) {
  switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_RIGHT: return IDC_SIZEWE;
    case WMSZ_TOP:
    case WMSZ_BOTTOM: return IDC_SIZENS;
    case WMSZ_TOPLEFT:
    case WMSZ_BOTTOMRIGHT: return IDC_SIZENWSE;
    // The default covers WMSZ_TOPRIGHT and WMSZ_BOTTOMLEFT.
    default: return IDC_SIZENESW;
  }
}

// These split a WMSZ_* value into the edges it moves.
bool hasLeft(int edge) { return edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT; }
bool hasRight(int edge) { return edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT; }
bool hasTop(int edge) { return edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT; }
bool hasBottom(int edge) { return edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT; }

POINT screenPoint(HWND w, LPARAM lParam) {
  // GET_X_LPARAM keeps negative coordinates, which plain LOWORD would not.
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(w, &p);
  return p;
}

// The border being dragged: which edges, where the pointer went down, the
// window then.
struct SizeDrag {
  int edge = 0;
  POINT from{};
  RECT start{};
};
// One shared state, so only one window is sized at a time. sizingWindow names the window being
// sized.
SizeDrag sizeDrag;
HWND sizingWindow = nullptr;
}  // namespace

// Example: a window inside a mini frame whose key target is the frame window gives that frame's
// root. The loop follows at most 8 hops.
HWND MiniFrame::keyRoot(HWND w) {
  HWND root = w ? GetAncestor(w, GA_ROOT) : nullptr;
  // A floating window may float for another floating window's owner; the
  // bound stops a chain that loops.
  for (int i = 0; i < 8 && root; ++i) {
    auto* mini = dynamic_cast<MiniFrame*>(Window::fromHandle(root));
    HWND next = mini ? mini->keyTarget() : nullptr;
    if (!next) break;
    next = GetAncestor(next, GA_ROOT);
    // Stops when the target is inside the same root.
    if (next == root) break;
    root = next;
  }
  return root;
}

MiniFrame::~MiniFrame() {
  if (hwnd_) DestroyWindow(hwnd_);
}

bool MiniFrame::createMini(HWND owner, const std::string& title, const RECT& contentOnScreen, bool activates) {
  title_ = title;
  activates_ = activates;
  RECT r = windowRectFor(contentOnScreen);
  // Together with the MA_NOACTIVATE answer in windowProc, this keeps clicks from activating the
  // window.
  DWORD ex = WS_EX_TOOLWINDOW | (activates ? 0 : WS_EX_NOACTIVATE);
  // WS_POPUP without caption or frame styles has no non-client area, so the window rectangle and
  // client rectangle are the same size.
  return create(ex, nullptr, title, WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, r.left, r.top, r.right - r.left,
                r.bottom - r.top, owner, nullptr);
}

void MiniFrame::setTitle(const std::string& title) {
  title_ = title;
  if (!hwnd_) return;
  setText(title);
  RECT c = captionRect();
  // Only the caption shows the title, so only it is repainted.
  InvalidateRect(hwnd_, &c, FALSE);
}

void MiniFrame::setColors(COLORREF caption, COLORREF captionText) {
  caption_ = caption;
  captionText_ = captionText;
  fixedColors_ = true;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

RECT MiniFrame::captionRect() const {
  RECT rc = clientRect();
  return {rc.left + border, rc.top + border, rc.right - border, rc.top + border + captionHeight};
}

void MiniFrame::setClosable(bool closable) {
  closable_ = closable;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

RECT MiniFrame::closeButtonRect() const {
  // When not closable, the empty rectangle means PtInRect never hits a close button.
  if (!closable_) return RECT{};
  RECT c = captionRect();
  return {c.right - captionHeight, c.top, c.right, c.bottom};
}

RECT MiniFrame::contentRect() const {
  RECT rc = clientRect();
  RECT r{rc.left + border, rc.top + border + captionHeight, rc.right - border, rc.bottom - border};
  // A window smaller than its border plus caption gives zero-size content, not a negative one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

RECT MiniFrame::windowRectFor(const RECT& content) const {
  // The inverse of contentRect. Content (100,100,200,150) gives the window (96,80,204,154).
  return {content.left - border, content.top - border - captionHeight, content.right + border, content.bottom + border};
}

void MiniFrame::setContentSize(int width, int height) {
  if (!hwnd_) return;
  // Adds 2 * 4 pixels across and 2 * 4 + 16 pixels down to the content size. Negative sizes count
  // as 0.
  SetWindowPos(hwnd_, nullptr, 0, 0, std::max(width, 0) + 2 * border, std::max(height, 0) + 2 * border + captionHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MiniFrame::moveContentTo(POINT screen) {
  if (!hwnd_) return;
  SetWindowPos(hwnd_, nullptr, screen.x - border, screen.y - border - captionHeight, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MiniFrame::paint(HDC dc) {
  // Fixed colours win over the look's pane caption colours.
  COLORREF cap = fixedColors_ ? caption_ : lookColor(currentLook().paneCaption);
  COLORREF capText = fixedColors_ ? captionText_ : lookColor(currentLook().paneCaptionText);
  RECT rc = clientRect();
  // The border: face colour inside a raised edge; the content's own
  // windows paint the rest.
  RECT content = contentRect();
  // The content area is cut out of the fill region so the content's windows are not painted over.
  HRGN all = CreateRectRgnIndirect(&rc), inner = CreateRectRgnIndirect(&content);
  CombineRgn(all, all, inner, RGN_DIFF);
  FillRgn(dc, all, GetSysColorBrush(COLOR_BTNFACE));
  DeleteObject(all);
  DeleteObject(inner);
  DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT);
  RECT c = captionRect();
  HBRUSH b = CreateSolidBrush(cap);
  FillRect(dc, &c, b);
  DeleteObject(b);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, capText);
  RECT tr = c;
  tr.left += 3;
  // The title stops short of the close button's square.
  tr.right -= captionHeight;
  DrawTextA(dc, title_.c_str(), (int)title_.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  // The close button: a cross, sunken while pressed.
  if (!closable_) return;
  RECT x = closeButtonRect();
  if (closePressed_) DrawEdge(dc, &x, BDR_SUNKENOUTER, BF_RECT);
  HPEN pen = CreatePen(PS_SOLID, 2, capText);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The cross moves one pixel down and right while the button is pressed.
  int d = closePressed_ ? 1 : 0;
  MoveToEx(dc, x.left + 4 + d, x.top + 4 + d, nullptr);
  LineTo(dc, x.right - 4 + d, x.bottom - 4 + d);
  MoveToEx(dc, x.right - 5 + d, x.top + 4 + d, nullptr);
  LineTo(dc, x.left + 3 + d, x.bottom - 4 + d);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void MiniFrame::endDrag(POINT screen, bool cancelled) {
  // Only a drag the mini frame runs itself is ended here. A drag the receiver took over in
  // dragStart never sets dragging_.
  if (!dragging_) return;
  // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED it triggers doesn't end the drag a
  // second time.
  dragging_ = false;
  // A cancelled drag puts the window back at its start rectangle, taken when the drag began.
  if (cancelled)
    SetWindowPos(hwnd_, nullptr, dragStartRect_.left, dragStartRect_.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (GetCapture() == hwnd_) ReleaseCapture();
  if (callbacks_.dragEnd) callbacks_.dragEnd(screen, cancelled);
}

LRESULT MiniFrame::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  if (answerPaint(msg, wParam, paintDirect, [this](HDC dc) { paint(dc); }, painted)) return painted;
  switch (msg) {
    case WM_MOUSEACTIVATE:
      if (!activates_) return MA_NOACTIVATE;
      break;
    case WM_ERASEBKGND: {
      // The content's windows that draw no background of their own (flat
      // toolbars) ask their parent for it.
      RECT rc = clientRect();
      FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_SIZE: {
      // The border and caption move with the size, so the whole window is repainted.
      InvalidateRect(hwnd_, nullptr, FALSE);
      RECT c = contentRect();
      if (callbacks_.resized) callbacks_.resized(c.right - c.left, c.bottom - c.top);
      return 0;
    }
    case WM_SETCURSOR:
      // Only the window's own client area gets sizing cursors. Its child windows keep their own.
      if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == hwnd_) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd_, &p);
        int edge = edgeAt(clientRect(), p);
        SetCursor(LoadCursorA(nullptr, edge ? edgeCursor(edge) : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT cap = captionRect(), x = closeButtonRect();
      // Border first, then close button, then caption. A press on the content starts none of them.
      if (int edge = edgeAt(clientRect(), p)) {
        sizeDrag.edge = edge;
        GetCursorPos(&sizeDrag.from);
        // The start rectangle and pointer position are what later moves are measured from.
        GetWindowRect(hwnd_, &sizeDrag.start);
        sizingWindow = hwnd_;
        SetCapture(hwnd_);
      } else if (PtInRect(&x, p)) {
        closePressed_ = true;
        InvalidateRect(hwnd_, &x, FALSE);
        SetCapture(hwnd_);
      } else if (PtInRect(&cap, p)) {
        pressed_ = true;
        pressAt_ = screenPoint(hwnd_, lParam);
        RECT w;
        GetWindowRect(hwnd_, &w);
        // The pointer's offset from the window's top left, kept fixed while dragging.
        grab_ = {pressAt_.x - w.left, pressAt_.y - w.top};
        SetCapture(hwnd_);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT s = screenPoint(hwnd_, lParam);
      // Sizing applies only while this window is the one being sized and still holds the capture.
      if (sizingWindow == hwnd_ && GetCapture() == hwnd_) {
        const SizeDrag& d = sizeDrag;
        RECT r = d.start;
        // Example: the right edge dragged 20 pixels on a window 200 wide gives 220, so the
        // proposed content width is 220 - 8 = 212.
        int dx = s.x - d.from.x, dy = s.y - d.from.y;
        if (hasLeft(d.edge)) r.left += dx;
        if (hasRight(d.edge)) r.right += dx;
        if (hasTop(d.edge)) r.top += dy;
        if (hasBottom(d.edge)) r.bottom += dy;
        SIZE content{std::max<LONG>(minContent, r.right - r.left - 2 * border),
                     std::max<LONG>(minContent, r.bottom - r.top - 2 * border - captionHeight)};
        if (callbacks_.sizing) callbacks_.sizing(content, d.edge);
        // The edge the pointer does not hold stays where it was.
        int w = content.cx + 2 * border, h = content.cy + 2 * border + captionHeight;
        // The width and height are rebuilt from the possibly adjusted content, anchored at the
        // edge the pointer does not hold.
        if (hasLeft(d.edge))
          r.left = r.right - w;
        else
          r.right = r.left + w;
        if (hasTop(d.edge))
          r.top = r.bottom - h;
        else
          r.bottom = r.top + h;
        SetWindowPos(hwnd_, nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      if (pressed_) {
        int dx = std::abs(s.x - pressAt_.x), dy = std::abs(s.y - pressAt_.y);
        // Moves within the system drag distance keep it a press.
        if (dx <= GetSystemMetrics(SM_CXDRAG) && dy <= GetSystemMetrics(SM_CYDRAG)) return 0;
        pressed_ = false;
        if (callbacks_.dragStart) {
          // The receiver may take the window away: release first.
          ReleaseCapture();
          // True means the receiver runs the drag, and the mini frame drops it.
          if (callbacks_.dragStart(s, grab_)) return 0;
          // False takes the capture back so this window follows the pointer.
          SetCapture(hwnd_);
        }
        dragging_ = true;
        GetWindowRect(hwnd_, &dragStartRect_);
      }
      if (dragging_) {
        // The window's top left stays at grab_ from the pointer.
        SetWindowPos(hwnd_, nullptr, s.x - grab_.x, s.y - grab_.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (callbacks_.dragMove) callbacks_.dragMove(s);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      POINT s = screenPoint(hwnd_, lParam);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (sizingWindow == hwnd_) {
        // Sizing ends with no callback; the final size was already reported through WM_SIZE.
        sizingWindow = nullptr;
        if (GetCapture() == hwnd_) ReleaseCapture();
        return 0;
      }
      if (closePressed_) {
        closePressed_ = false;
        RECT x = closeButtonRect();
        InvalidateRect(hwnd_, &x, FALSE);
        if (GetCapture() == hwnd_) ReleaseCapture();
        // Closes only if the button is released over the close button.
        if (PtInRect(&x, p)) {
          if (callbacks_.close)
            callbacks_.close();
          else
            ShowWindow(hwnd_, SW_HIDE);
        }
        return 0;
      }
      // A press that never passed the drag distance ends here with no callback.
      pressed_ = false;
      if (dragging_) {
        endDrag(s, false);
        return 0;
      }
      if (GetCapture() == hwnd_) ReleaseCapture();
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT cap = captionRect(), x = closeButtonRect();
      // Double-clicks on the close button are left out. pressed_ is cleared so the second press
      // can't turn into a drag.
      if (PtInRect(&cap, p) && !PtInRect(&x, p) && callbacks_.captionDoubleClick) {
        pressed_ = false;
        callbacks_.captionDoubleClick();
      }
      return 0;
    }
    case WM_KEYDOWN:
      // Esc cancels only a drag the mini frame runs itself.
      if (wParam == VK_ESCAPE && dragging_) {
        POINT s;
        GetCursorPos(&s);
        endDrag(s, true);
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      // Only losing the capture to another window or to none counts. It ends sizing, the close
      // press and the caption press, and cancels a drag.
      if (reinterpret_cast<HWND>(lParam) != hwnd_) {
        if (sizingWindow == hwnd_) sizingWindow = nullptr;
        pressed_ = false;
        if (closePressed_) {
          closePressed_ = false;
          InvalidateRect(hwnd_, nullptr, FALSE);
        }
        if (dragging_) {
          POINT s;
          GetCursorPos(&s);
          endDrag(s, true);
        }
      }
      break;
    case WM_CONTEXTMENU:
      if (callbacks_.contextMenu) {
        callbacks_.contextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      }
      break;
    case WM_DESTROY:
      // Runs while the content's windows still exist.
      if (callbacks_.destroying) callbacks_.destroying();
      break;
    case WM_CLOSE:
      // Not closable: WM_CLOSE, as from Alt+F4, is swallowed.
      if (!closable_) return 0;
      if (callbacks_.close) {
        callbacks_.close();
        return 0;
      }
      ShowWindow(hwnd_, SW_HIDE);
      return 0;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace fw
