/*
 * Draws the windows a docking drag shows, and the strips of auto-hidden pane tabs. Marker and
 * outline windows share one window procedure that passes hits through and refuses activation. It
 * paints either a marker, from the kind and lit state packed into GWLP_USERDATA, or a hatched
 * frame. DockFeedback keeps a growing pool of marker windows and one outline window. It places and
 * repaints only those whose data, rectangle or visibility changed, and destroys them all when it
 * is destroyed. AutoHideStrip paints each tab with its pane's icon and title, and asks its
 * DockManager to slide a pane out when the pointer is over a tab.
 */
#include "viewer/framework/DockFeedback.h"

#include <algorithm>

#include "viewer/framework/DockPane.h"
#include "viewer/framework/LookManager.h"

namespace fw {

namespace {

constexpr const char* markerClass = "fwDockMarker";
constexpr const char* outlineClass = "fwDockOutline";
constexpr int outlineWidth = 4;

// Marker windows keep their kind and lit state in the user data: kind in
// the low byte, 0x100 when lit.
void paintMarker(HWND w, HDC dc) {
  LONG_PTR data = GetWindowLongPtrA(w, GWLP_USERDATA);
  int kind = (int)(data & 0xFF);
  bool lit = (data & 0x100) != 0;
  const LookColors& look = currentLook();
  // A lit marker takes the caption colours; an unlit one is frame-coloured with a caption-coloured
  // sign, so the lit one stands out.
  COLORREF back = lookColor(lit ? look.paneCaption : look.frame);
  COLORREF border = lookColor(look.border);
  COLORREF sign = lookColor(lit ? look.paneCaptionText : look.paneCaption);
  RECT rc;
  GetClientRect(w, &rc);
  HBRUSH b = CreateSolidBrush(back);
  FillRect(dc, &rc, b);
  DeleteObject(b);
  HBRUSH fb = CreateSolidBrush(border);
  FrameRect(dc, &rc, fb);
  DeleteObject(fb);
  HBRUSH sb = CreateSolidBrush(sign);
  // Brush and pen share the sign colour. Both are selected back out below before they are deleted,
  // since GDI objects are deleted only while not selected.
  HPEN pen = CreatePen(PS_SOLID, 1, sign);
  HGDIOBJ oldBrush = SelectObject(dc, sb), oldPen = SelectObject(dc, pen);
  // s is a quarter of the width, so the sign spans half the marker: a 32-pixel marker gives s 8
  // and a 16-pixel sign.
  int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2, s = (rc.right - rc.left) / 4;
  if (kind == 4) {
    // A window with a tab: where the pane joins the group.
    RECT page{cx - s, cy - s, cx + s, cy + s};
    FrameRect(dc, &page, sb);
    RECT tab{cx - s, cy + s - 4, cx, cy + s};
    FillRect(dc, &tab, sb);
    RECT title{cx - s, cy - s, cx + s, cy - s + 3};
    FillRect(dc, &title, sb);
  } else {
    // An arrow towards the side the pane goes to.
    POINT p[3];
    // Kinds 0 to 2 have their own case, and the default draws the downward arrow for kind 3.
    switch (kind) {
      case 0: p[0] = {cx - s, cy}, p[1] = {cx + s / 2, cy - s}, p[2] = {cx + s / 2, cy + s}; break;
      case 1: p[0] = {cx + s, cy}, p[1] = {cx - s / 2, cy - s}, p[2] = {cx - s / 2, cy + s}; break;
      case 2: p[0] = {cx, cy - s}, p[1] = {cx - s, cy + s / 2}, p[2] = {cx + s, cy + s / 2}; break;
      default: p[0] = {cx, cy + s}, p[1] = {cx - s, cy - s / 2}, p[2] = {cx + s, cy - s / 2}; break;
    }
    Polygon(dc, p, 3);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(sb);
  DeleteObject(pen);
}

// HTTRANSPARENT sends pointer messages to the windows underneath during a drag, and MA_NOACTIVATE
// keeps the frame active. Erasing is skipped because WM_PAINT fills the whole client area.
LRESULT CALLBACK feedbackProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      char cls[32] = "";
      GetClassNameA(w, cls, sizeof cls);
      // The class name decides what is painted, so one procedure serves both classes.
      if (lstrcmpA(cls, markerClass) == 0) {
        paintMarker(w, dc);
      } else {
        RECT rc;
        GetClientRect(w, &rc);
        // The outline in the look's caption colour, hatched like a drag frame.
        HBRUSH b = CreateHatchBrush(HS_BDIAGONAL, lookColor(currentLook().paneCaption));
        // The background colour fills the gaps between the hatch lines.
        SetBkColor(dc, lookColor(currentLook().border));
        FillRect(dc, &rc, b);
        DeleteObject(b);
      }
      EndPaint(w, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(w, msg, wParam, lParam);
  }
}

// The static flag makes every later call return at once.
void registerFeedbackClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const char* name : {markerClass, outlineClass}) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = feedbackProc;
    wc.hInstance = moduleHandle();
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
}

HWND feedbackWindow(const char* cls) {
  registerFeedbackClasses();
  // Created hidden as 1x1 topmost tool windows with no owner; showMarkers and showOutline size and
  // show them later.
  return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, cls, "", WS_POPUP, 0, 0, 1, 1, nullptr,
                         nullptr, moduleHandle(), nullptr);
}

// Gathers visible marker windows; returning TRUE keeps the enumeration going.
BOOL CALLBACK collectMarker(HWND w, LPARAM lp) {
  char cls[32] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (lstrcmpA(cls, markerClass) == 0 && IsWindowVisible(w)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}

}  // namespace

DockFeedback::DockFeedback() = default;

// The windows live exactly as long as this object, so the drag's local DockFeedback removes them
// when the drag returns.
DockFeedback::~DockFeedback() {
  for (HWND m : markers_) DestroyWindow(m);
  if (outline_) DestroyWindow(outline_);
}

void DockFeedback::showMarkers(const std::vector<Marker>& markers) {
  while (markers_.size() < markers.size()) markers_.push_back(feedbackWindow(markerClass));
  for (size_t i = 0; i < markers_.size(); ++i) {
    HWND w = markers_[i];
    if (!w) continue;
    if (i >= markers.size()) {
      ShowWindow(w, SW_HIDE);
      continue;
    }
    const Marker& m = markers[i];
    LONG_PTR data = m.kind | (m.lit ? 0x100 : 0);
    RECT old;
    GetWindowRect(w, &old);
    // Unchanged markers are skipped, so pointer moves that leave them as they are cause no
    // repaint.
    bool changed = GetWindowLongPtrA(w, GWLP_USERDATA) != data || !EqualRect(&old, &m.rect) || !IsWindowVisible(w);
    if (!changed) continue;
    SetWindowLongPtrA(w, GWLP_USERDATA, data);
    SetWindowPos(w, HWND_TOPMOST, m.rect.left, m.rect.top, m.rect.right - m.rect.left, m.rect.bottom - m.rect.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
  }
}

void DockFeedback::showOutline(const RECT& r) {
  // An empty rectangle hides the outline but keeps its window for reuse.
  if (IsRectEmpty(&r)) {
    if (outline_) ShowWindow(outline_, SW_HIDE);
    return;
  }
  if (!outline_) outline_ = feedbackWindow(outlineClass);
  if (!outline_) return;
  // An identical outline that is already visible is not rebuilt.
  if (EqualRect(&r, &outlineRect_) && IsWindowVisible(outline_)) return;
  outlineRect_ = r;
  int w = r.right - r.left, h = r.bottom - r.top;
  // A frame: the rectangle less its inside.
  HRGN outer = CreateRectRgn(0, 0, w, h);
  // std::max keeps the inner rectangle from inverting when the outline is narrower than twice its
  // width. For example, w of 6 gives an inner right edge of 4, making the inner rectangle empty
  // and the region the whole rectangle.
  HRGN inner = CreateRectRgn(outlineWidth, outlineWidth, std::max(outlineWidth, w - outlineWidth),
                             std::max(outlineWidth, h - outlineWidth));
  CombineRgn(outer, outer, inner, RGN_DIFF);
  DeleteObject(inner);
  SetWindowPos(outline_, HWND_TOPMOST, r.left, r.top, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetWindowRgn(outline_, outer, TRUE);  // the window owns the region now
  InvalidateRect(outline_, nullptr, TRUE);
  UpdateWindow(outline_);
}

void DockFeedback::hide() {
  for (HWND m : markers_) ShowWindow(m, SW_HIDE);
  if (outline_) ShowWindow(outline_, SW_HIDE);
}

// Being static, it returns the visible markers of any DockFeedback on the current thread, not just
// of one object.
std::vector<HWND> DockFeedback::shownMarkers() {
  std::vector<HWND> out;
  EnumThreadWindows(GetCurrentThreadId(), collectMarker, reinterpret_cast<LPARAM>(&out));
  return out;
}

// ---------------------------------------------------------------- strip

const PaneDockLayout::StripTab* AutoHideStrip::tabAt(POINT p) const {
  // The first tab containing the point wins; both are in strip client coordinates, as setTabs
  // receives them.
  for (const PaneDockLayout::StripTab& t : tabs_)
    if (t.rect.contains(p.x, p.y)) return &t;
  return nullptr;
}

// The font copies the stock GUI font with another face and is made by createSideFont with the
// vertical flag. It is deleted only after the original font is selected back.
void AutoHideStrip::paint(HDC dc) {
  const LookColors& look = currentLook();
  RECT rc = clientRect();
  HBRUSH back = CreateSolidBrush(lookColor(look.frame));
  FillRect(dc, &rc, back);
  DeleteObject(back);
  bool vertical = isVertical(edge_);
  LOGFONTA lf{};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lstrcpyA(lf.lfFaceName, "Tahoma");
  HFONT font = createSideFont(lf, vertical);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, lookColor(look.tabText));
  HBRUSH tabBrush = CreateSolidBrush(lookColor(look.tab));
  HBRUSH border = CreateSolidBrush(lookColor(look.border));
  for (const PaneDockLayout::StripTab& t : tabs_) {
    RECT r{t.rect.left, t.rect.top, t.rect.right, t.rect.bottom};
    FillRect(dc, &r, tabBrush);
    FrameRect(dc, &r, border);
    DockPane* p = dock_->pane(t.pane);
    // A tab whose pane id is no longer registered is drawn empty.
    if (!p) continue;
    int x = r.left + 3, y = r.top + 3;
    if (p->iconList() && p->iconIndex() >= 0) ImageList_Draw(p->iconList(), p->iconIndex(), dc, x, y, ILD_TRANSPARENT);
    if (vertical) {
      // Vertical titles start 4 pixels in from the right edge, 20 below where the icon is drawn.
      TextOutA(dc, r.right - 4, y + 20, p->title().c_str(), (int)p->title().size());
    } else {
      RECT tr{x + 20, r.top, r.right, r.bottom};
      DrawTextA(dc, p->title().c_str(), (int)p->title().size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  DeleteObject(tabBrush);
  DeleteObject(border);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

LRESULT AutoHideStrip::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  // answerPaint handles painting through paint; all other messages fall through to the switch.
  if (answerPaint(msg, wParam, paintNoErase, [this](HDC dc) { paint(dc); }, painted)) return painted;
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: {
      // Pointing at a tab slides its pane out; a click gives it the focus.
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      if (const PaneDockLayout::StripTab* t = tabAt(p)) {
        DockPane* pane = dock_->pane(t->pane);
        bool click = msg == WM_LBUTTONDOWN;
        // Hovering acts only when it would change something: another group is slid out, or the
        // tab's pane is not its group's active pane. A click always slides out and gives focus.
        if (click || dock_->slidGroup() != t->group || (pane && pane->group() && pane->group()->activePane() != pane)) {
          if (pane) dock_->layout().setActive(pane->paneId());
          dock_->slideOut(t->group, click);
        }
      }
      return 0;
    }
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace fw
