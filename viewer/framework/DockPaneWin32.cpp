/*
 * Implements the Win32 side of pane windows and tab-group windows, plus a popup helper that routes
 * command updates and choices. A DockPane hosts one content child and forwards what it does not
 * handle. A PaneGroup keeps little state of its own (the splitter strips the manager sets, the
 * caption flag, the current press); mode, edge, thickness and panes are read from the manager's
 * layout on every query. From those it derives caption, button, tab and content rectangles and
 * paints them. Mouse input becomes splitter resizes, a drag handed to DockManager::runDrag, or a
 * command sent to itself as WM_COMMAND and turned into a manager call.
 */
#include "viewer/framework/DockPane.h"

#include <algorithm>

#include "viewer/framework/Application.h"
#include "viewer/framework/LookManager.h"
#include "viewer/framework/MiniFrame.h"
#include "viewer/framework/Toolbar.h"

namespace fw {

namespace {
// A stock object, so it is selected and restored but never deleted; painting and tab measuring
// both use it, so measured and drawn widths agree.
HFONT paneFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Addresses a menu item by position, so the update handlers reached through routeUpdate set
// enabled, check, radio and text state directly on the popup before it opens.
class PopupItemState : public CommandState {
 public:
  PopupItemState(HMENU m, UINT pos, UINT id) : menu_(m), pos_(pos) { setId(id); }
  void enable(bool on) override { EnableMenuItem(menu_, pos_, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED)); }
  void setCheck(int c) override { CheckMenuItem(menu_, pos_, MF_BYPOSITION | (c ? MF_CHECKED : MF_UNCHECKED)); }
  void setRadio(bool on) override {
    // With first, last and checked all equal to this position, only this item gets the radio mark
    // and its neighbours are left alone.
    if (on) CheckMenuRadioItem(menu_, pos_, pos_, pos_, MF_BYPOSITION);
    else CheckMenuItem(menu_, pos_, MF_BYPOSITION | MF_UNCHECKED);
  }
  void setText(const std::string& t) override {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_STRING;
    mi.dwTypeData = const_cast<char*>(t.c_str());
    SetMenuItemInfoA(menu_, pos_, TRUE, &mi);
  }

 private:
  HMENU menu_;
  UINT pos_;
};
}  // namespace

UINT trackCommandMenu(HMENU popup, HWND owner, POINT at, const std::vector<CommandTarget*>& route) {
  int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    UINT id = GetMenuItemID(popup, i);
    // Separators report id 0 and submenus report -1; neither can carry a command state, so both
    // are skipped.
    if (id == 0 || id == (UINT)-1) continue;
    PopupItemState s(popup, (UINT)i, id);
    routeUpdate(route, s);
  }
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY suppresses
  // menu notifications, so the command reaches only the route below; 0 means the menu was
  // dismissed.
  UINT chosen = (UINT)TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, at.x, at.y, 0, owner, nullptr);
  if (chosen) routeCommand(route, chosen);
  return chosen;
}

// ---------------------------------------------------------------- pane

bool DockPane::createPane(DockManager* dock, UINT id, const std::string& title) {
  // Recorded before creation, so a failed create still leaves id, title and manager set; only a
  // successful one registers the pane.
  dock_ = dock;
  id_ = id;
  title_ = title;
  // Made with zero size and without WS_VISIBLE; the pane id doubles as the child-window id.
  if (!dock || !dock->frame() ||
      !create(0, nullptr, title, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, dock->frame()->hwnd(),
              reinterpret_cast<HMENU>((UINT_PTR)id)))
    return false;
  dock->registerPane(this);
  return true;
}

PaneGroup* DockPane::group() const { return dock_ ? dock_->groupWindow(dock_->layout().groupOf(id_)) : nullptr; }

bool DockPane::isPaneVisible() const { return dock_ && dock_->layout().paneVisible(id_); }

void DockPane::showPane(bool visible) {
  if (dock_) dock_->showPane(this, visible);
}

// Treats area.right and area.bottom as width and height from origin 0,0. Example: a 200x150 pane
// with a 24-high toolbar gets the toolbar at 200x24 and the first other child at y=24, 200x126;
// later children are left untouched.
void DockPane::layoutContent(const RECT& area) {
  int top = 0;
  if (toolBar_ && toolBar_->hwnd()) {
    SIZE s = toolBar_->idealSize();
    MoveWindow(toolBar_->hwnd(), 0, 0, area.right, s.cy, TRUE);
    top = s.cy;
  }
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (toolBar_ && c == toolBar_->hwnd()) continue;
    // The max keeps the height from going negative when the toolbar is taller than the pane.
    MoveWindow(c, 0, top, area.right, std::max(0L, area.bottom - top), TRUE);
    break;
  }
}

LRESULT DockPane::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: {
      RECT rc = clientRect();
      layoutContent(rc);
      return 0;
    }
    case WM_COMMAND:
      // The pane's own toolbar and controls: the pane's commands.
      if (HIWORD(wParam) <= 1 && handleCommand(LOWORD(wParam))) return 0;
      break;
    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lParam);
      LRESULT result = 0;
      // The pane's own toolbar answers its notifications first; anything it leaves unhandled goes
      // on to the root window below.
      if (toolBar_ && h->hwndFrom == toolBar_->hwnd() && toolBar_->onNotify(h, result)) return result;
      // Tooltips and the rest go to the main frame.
      HWND top = dock_ && dock_->frame() ? GetAncestor(dock_->frame()->hwnd(), GA_ROOT) : GetAncestor(hwnd_, GA_ROOT);
      return SendMessageA(top, msg, wParam, lParam);
    }
    case WM_ERASEBKGND: {
      RECT rc = clientRect();
      FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_WINDOW));
      return 1;
    }
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- group

const DockGroup* PaneGroup::model() const { return dock_->layout().group(id_); }

// A group missing from the layout reports left.
DockSide PaneGroup::side() const {
  const DockGroup* g = model();
  if (!g) return DockSide::left;
  switch (g->edge) {
    case DockEdge::left: return DockSide::left;
    case DockEdge::right: return DockSide::right;
    case DockEdge::top: return DockSide::top;
    case DockEdge::bottom: return DockSide::bottom;
  }
  return DockSide::left;
}

int PaneGroup::width() const {
  const DockGroup* g = model();
  return g ? g->thickness : 0;
}

// Keeps the model's tab order and skips ids that no registered pane answers to.
std::vector<DockPane*> PaneGroup::panes() const {
  std::vector<DockPane*> out;
  if (const DockGroup* g = model())
    for (uint32_t id : g->panes)
      if (DockPane* p = dock_->pane(id)) out.push_back(p);
  return out;
}

std::vector<DockPane*> PaneGroup::visiblePanes() const {
  std::vector<DockPane*> out;
  for (uint32_t id : dock_->layout().visiblePanes(id_))
    if (DockPane* p = dock_->pane(id)) out.push_back(p);
  return out;
}

DockPane* PaneGroup::activePane() const { return dock_->pane(dock_->layout().shownPane(id_)); }

void PaneGroup::activatePane(DockPane* pane) {
  if (!pane || !pane->isPaneVisible()) return;
  dock_->activatePane(pane);
}

// Removes the splitter strips from the client area. A strip as tall as the area divides it
// vertically, anything else horizontally. Example: client 200x300 with band {196,0,200,300} gives
// right=196; a length strip {0,296,196,300} then gives bottom=296.
RECT PaneGroup::innerRect() const {
  RECT rc = clientRect();
  for (const RECT* s : {&band_, &length_}) {
    if (IsRectEmpty(s)) continue;
    bool across = s->bottom - s->top >= rc.bottom - rc.top;  // a full-height strip
    if (across) {
      if (s->left <= rc.left) rc.left = s->right;
      else rc.right = s->left;
    } else {
      if (s->top <= rc.top) rc.top = s->bottom;
      else rc.bottom = s->top;
    }
  }
  // Overlapping strips collapse the rectangle to empty instead of inverting it.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

RECT PaneGroup::splitterRect() const { return band_; }
RECT PaneGroup::lengthSplitterRect() const { return length_; }

RECT PaneGroup::captionRect() const {
  RECT rc = innerRect();
  // Caption is 18 high but never taller than the inner area, and zero-high when hidden.
  rc.bottom = captionShown_ ? std::min<LONG>(rc.top + captionHeight, rc.bottom) : rc.top;
  return rc;
}

RECT PaneGroup::closeButtonRect() const {
  RECT c = captionRect();
  if (!captionShown_) return RECT{};
  // A square inset 2 pixels at the caption's right end: with right=196 the button spans x
  // 180..194.
  return RECT{c.right - captionHeight + 2, c.top + 2, c.right - 2, c.bottom - 2};
}

RECT PaneGroup::pinButtonRect() const {
  const DockGroup* g = model();
  if (!captionShown_ || !g || g->mode == GroupMode::floating) return RECT{};
  RECT x = closeButtonRect();
  // Placed directly left of the close button: 164..178 in that example.
  return RECT{x.left - captionHeight + 2, x.top, x.left - 2, x.bottom};
}

std::vector<RECT> PaneGroup::tabRects() const {
  std::vector<RECT> out;
  std::vector<DockPane*> v = visiblePanes();
  // A single shown pane gets no tab row, matching contentRect, which reserves tab height only for
  // two or more.
  if (v.size() < 2) return out;
  RECT in = innerRect();
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, paneFont());
  int x = in.left + 2;
  // In a group too short for both, the tab row goes below the caption
  // (and is cut off) rather than over it.
  int top = std::max<int>(in.bottom - tabHeight, captionRect().bottom);
  for (DockPane* p : v) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, p->title().c_str(), (int)p->title().size(), &sz);
    // Each tab is icon width plus text width plus 16 padding; the 17-pixel step leaves a 1-pixel
    // gap. Example: a 40-pixel title without icon gives x..x+56, and the next tab starts at x+57.
    int icon = p->iconList() ? 18 : 0;
    out.push_back(RECT{x, top, x + icon + sz.cx + 16, top + tabHeight - 2});
    x += icon + sz.cx + 17;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return out;
}

// Spans from the caption's bottom to the tab row's top, which tabRects places at the same inner
// bottom minus tabHeight.
RECT PaneGroup::contentRect() const {
  RECT rc = innerRect();
  rc.top = captionRect().bottom;
  if (visiblePanes().size() >= 2) rc.bottom -= tabHeight;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

// Only panes currently parented to this group window are moved; all share the content rectangle
// and just the front one is shown.
void PaneGroup::layoutPanes() {
  if (!hwnd_) return;
  RECT c = contentRect();
  DockPane* shown = activePane();
  for (DockPane* p : panes()) {
    if (!p->hwnd() || GetParent(p->hwnd()) != hwnd_) continue;
    MoveWindow(p->hwnd(), c.left, c.top, c.right - c.left, c.bottom - c.top, TRUE);
    ShowWindow(p->hwnd(), p == shown ? SW_SHOW : SW_HIDE);
  }
}

namespace {

// The pen is made per call and deleted after restoring the old one; the caller selects a null
// brush so Rectangle draws only outlines.
void drawPin(HDC dc, const RECT& r, bool pinned, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  if (pinned) {
    // Upright: the head, the plate, the needle.
    Rectangle(dc, cx - 2, r.top + 2, cx + 3, cy + 1);
    MoveToEx(dc, cx - 4, cy + 1, nullptr);
    LineTo(dc, cx + 5, cy + 1);
    MoveToEx(dc, cx, cy + 1, nullptr);
    LineTo(dc, cx, r.bottom - 2);
  } else {
    // Lying on its side.
    Rectangle(dc, cx, cy - 2, r.right - 2, cy + 3);
    MoveToEx(dc, cx, cy - 4, nullptr);
    LineTo(dc, cx, cy + 5);
    MoveToEx(dc, cx, cy, nullptr);
    LineTo(dc, r.left + 2, cy);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// Draws background, caption, title, close cross, pin, tabs, then splitters last so they lie on top
// of everything else.
void PaneGroup::paint(HDC dc) {
  COLORREF caption = lookColor(currentLook().paneCaption);
  COLORREF captionText = lookColor(currentLook().paneCaptionText);
  RECT rc = clientRect();
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  DockPane* shown = activePane();
  HGDIOBJ oldFont = SelectObject(dc, paneFont());
  SetBkMode(dc, TRANSPARENT);
  if (captionShown_) {
    RECT cap = captionRect();
    HBRUSH b = CreateSolidBrush(caption);
    FillRect(dc, &cap, b);
    DeleteObject(b);
    SetTextColor(dc, captionText);
    RECT tr = cap;
    tr.left += 4;
    RECT pin = pinButtonRect();
    // The title stops at the pin when there is one (docked or auto-hide) and at the close button
    // when floating.
    tr.right = IsRectEmpty(&pin) ? closeButtonRect().left : pin.left;
    std::string title = shown ? shown->title() : std::string();
    DrawTextA(dc, title.c_str(), (int)title.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    RECT x = closeButtonRect();
    HPEN pen = CreatePen(PS_SOLID, 1, captionText);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, x.left + 3, x.top + 3, nullptr);
    LineTo(dc, x.right - 3, x.bottom - 3);
    MoveToEx(dc, x.right - 4, x.top + 3, nullptr);
    LineTo(dc, x.left + 2, x.bottom - 3);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (!IsRectEmpty(&pin)) {
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      const DockGroup* g = model();
      // Upright pin for docked groups, lying pin for auto-hide ones.
      drawPin(dc, pin, g && g->mode == GroupMode::docked, captionText);
      SelectObject(dc, oldBrush);
    }
  }
  std::vector<RECT> tabs = tabRects();
  std::vector<DockPane*> v = visiblePanes();
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  // Tabs and panes are computed separately, so both bounds are checked.
  for (size_t i = 0; i < tabs.size() && i < v.size(); ++i) {
    RECT t = tabs[i];
    FillRect(dc, &t, GetSysColorBrush(v[i] == shown ? COLOR_WINDOW : COLOR_BTNFACE));
    FrameRect(dc, &t, GetSysColorBrush(COLOR_BTNSHADOW));
    if (v[i]->iconList() && v[i]->iconIndex() >= 0) {
      ImageList_Draw(v[i]->iconList(), v[i]->iconIndex(), dc, t.left + 4, (t.top + t.bottom) / 2 - 8, ILD_TRANSPARENT);
      // A 16-pixel icon plus margins takes 18 pixels, the same width tabRects allows.
      t.left += 18;
    }
    DrawTextA(dc, v[i]->title().c_str(), (int)v[i]->title().size(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  for (const RECT* s : {&band_, &length_})
    if (!IsRectEmpty(s)) FillRect(dc, s, GetSysColorBrush(COLOR_BTNSHADOW));
  SelectObject(dc, oldFont);
}

// Rebuilt on each right-click so checks reflect the current mode; an edge is checked only while
// docked. The choice comes back as WM_COMMAND with lParam 0, handled in one place below.
void PaneGroup::contextMenu(POINT screen) {
  const DockGroup* g = model();
  if (!g) return;
  HMENU m = CreatePopupMenu();
  bool docked = g->mode == GroupMode::docked;
  auto check = [&](DockEdge e) { return docked && g->edge == e ? MF_CHECKED : 0u; };
  AppendMenuA(m, MF_STRING | (g->mode == GroupMode::floating ? MF_CHECKED : 0u), floatCommand, "&Floating");
  AppendMenuA(m, MF_STRING | (g->mode == GroupMode::autoHide ? MF_CHECKED : 0u), autoHideCommand, "&Auto Hide");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING | check(DockEdge::left), dockLeftCommand, "Dock &Left");
  AppendMenuA(m, MF_STRING | check(DockEdge::right), dockRightCommand, "Dock &Right");
  AppendMenuA(m, MF_STRING | check(DockEdge::top), dockTopCommand, "Dock &Top");
  AppendMenuA(m, MF_STRING | check(DockEdge::bottom), dockBottomCommand, "Dock &Bottom");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, hideCommand, "&Hide");
  UINT c = (UINT)TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, 0, hwnd_, nullptr);
  DestroyMenu(m);
  if (c) SendMessageA(hwnd_, WM_COMMAND, c, 0);
}

LRESULT PaneGroup::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  if (answerPaint(msg, wParam, paintPrintClient | paintNoErase, [this](HDC dc) { paint(dc); }, painted)) return painted;
  switch (msg) {
    case WM_SIZE:
      // Caption, tabs and splitters all depend on size, so the whole window is repainted.
      layoutPanes();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_TIMER:
      // Timer 1 drives the slide-in check while the group is slid out.
      if (wParam == 1) dock_->checkSlide();
      return 0;
    case WM_SETCURSOR: {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(hwnd_, &p);
      for (const RECT* s : {&band_, &length_}) {
        if (!PtInRect(s, p)) continue;
        bool we = s->bottom - s->top > s->right - s->left;
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(we ? 32644 : 32645)));  // west-east, north-south
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      // The short casts keep negative coordinates, which occur under capture or on monitors left
      // of the primary.
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      POINT sp = p;
      ClientToScreen(hwnd_, &sp);
      // Hit order: splitters, close, pin, caption, then tabs. Close and pin act at once with no
      // capture; the other presses record the screen point and capture the mouse.
      RECT x = closeButtonRect(), pin = pinButtonRect(), cap = captionRect();
      press_ = Press::none;
      if (PtInRect(&band_, p)) {
        press_ = Press::bandSplitter;
        const DockGroup* g = model();
        // The thickness at the press is kept so each move applies the total displacement to it
        // instead of accumulating.
        pressValue_ = g ? g->thickness : 0;
      } else if (PtInRect(&length_, p)) {
        press_ = Press::lengthSplitter;
      } else if (PtInRect(&x, p)) {
        // Close hides only the front pane, not the whole group.
        if (DockPane* a = activePane()) dock_->showPane(a, false);
        return 0;
      } else if (PtInRect(&pin, p)) {
        const DockGroup* g = model();
        // Docked turns auto-hide on; an auto-hide group turns it off. Floating groups have an
        // empty pin rect.
        dock_->setAutoHide(id_, g && g->mode == GroupMode::docked);
        return 0;
      } else if (PtInRect(&cap, p)) {
        press_ = Press::caption;
      } else {
        std::vector<RECT> tabs = tabRects();
        std::vector<DockPane*> v = visiblePanes();
        for (size_t i = 0; i < tabs.size() && i < v.size(); ++i)
          if (PtInRect(&tabs[i], p)) {
            activatePane(v[i]);
            press_ = Press::tab;
            pressPane_ = v[i]->paneId();
          }
      }
      if (press_ != Press::none) {
        pressAt_ = sp;
        SetCapture(hwnd_);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (press_ == Press::none) break;
      POINT sp{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      ClientToScreen(hwnd_, &sp);
      const DockGroup* g = model();
      if (!g) break;
      // The sign is chosen so positive grows the band. Example: a left band pressed at x=300 and
      // moved to 340 gets thickness plus 40; a right band grows when moved left.
      if (press_ == Press::bandSplitter) {
        int d = 0;
        switch (g->edge) {
          case DockEdge::left: d = sp.x - pressAt_.x; break;
          case DockEdge::right: d = pressAt_.x - sp.x; break;
          case DockEdge::top: d = sp.y - pressAt_.y; break;
          case DockEdge::bottom: d = pressAt_.y - sp.y; break;
        }
        // An auto-hide group sets its clamped thickness on the model and slides out again without
        // taking focus; a docked band goes through setBandThickness and a frame relayout.
        if (g->mode == GroupMode::autoHide) {
          if (DockGroup* mg = dock_->layout().group(id_))
            mg->thickness = std::clamp(pressValue_ + d, PaneDockLayout::minThickness, PaneDockLayout::maxThickness);
          dock_->slideOut(id_, false);
        } else {
          dock_->layout().setBandThickness(g->edge, g->band, pressValue_ + d);
          if (dock_->frame()) dock_->frame()->recalcLayout();
        }
        return 0;
      }
      if (press_ == Press::lengthSplitter) {
        // Moves along the band, y on vertical edges; pressAt_ is reset after each move, so this
        // delta is incremental unlike the band's. The length is the sum of the visible group
        // windows in the same band.
        int d = isVertical(g->edge) ? sp.y - pressAt_.y : sp.x - pressAt_.x;
        RECT area;
        GetClientRect(GetParent(hwnd_), &area);
        int length = 0;
        for (const DockGroup& o : dock_->layout().groups())
          if (o.mode == GroupMode::docked && o.edge == g->edge && o.band == g->band && dock_->groupWindow(o.id)) {
            RECT r;
            GetWindowRect(dock_->groupWindow(o.id)->hwnd(), &r);
            if (IsWindowVisible(dock_->groupWindow(o.id)->hwnd())) length += isVertical(g->edge) ? r.bottom - r.top : r.right - r.left;
          }
        dock_->layout().resizeAlong(id_, d, length);
        pressAt_ = sp;
        if (dock_->frame()) dock_->frame()->recalcLayout();
        return 0;
      }
      // A caption or tab pressed and moved past the drag distance: a drag.
      if (std::abs(sp.x - pressAt_.x) > GetSystemMetrics(SM_CXDRAG) ||
          std::abs(sp.y - pressAt_.y) > GetSystemMetrics(SM_CYDRAG)) {
        // Press and capture are dropped before runDrag, which runs its own loop until the button
        // goes up; the later WM_CAPTURECHANGED then finds no press.
        Press what = press_;
        press_ = Press::none;
        ReleaseCapture();
        RECT wr;
        GetWindowRect(hwnd_, &wr);
        SIZE size{wr.right - wr.left, wr.bottom - wr.top};
        // The floating size is the last float rectangle if any, else the group's, clamped to
        // 120..400 by 120..500. The grab is clamped to stay on the caption: a press 390 pixels
        // into a 500-wide group gives grab x 380.
        if (!g->floatRect.empty()) size = {g->floatRect.width(), g->floatRect.height()};
        size.cx = std::clamp<LONG>(size.cx, 120, 400);
        size.cy = std::clamp<LONG>(size.cy, 120, 500);
        POINT grab{std::clamp<LONG>(pressAt_.x - wr.left, 4, size.cx - 20), std::clamp<LONG>(pressAt_.y - wr.top, 2, 16)};
        // A tab press drags that single pane; a caption press passes 0 to drag the whole group.
        dock_->runDrag(id_, what == Press::tab ? pressPane_ : 0, sp, grab, size);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (press_ != Press::none) {
        press_ = Press::none;
        // On a capture change the capture is already gone, so only the press is cleared.
        if (msg == WM_LBUTTONUP) ReleaseCapture();
      }
      break;
    case WM_LBUTTONDBLCLK: {
      // A docked group's caption floats it.
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      RECT cap = captionRect(), x = closeButtonRect(), pin = pinButtonRect();
      const DockGroup* g = model();
      // Only docked groups float this way, and double-clicks on the buttons are excluded.
      if (g && g->mode == GroupMode::docked && PtInRect(&cap, p) && !PtInRect(&x, p) && !PtInRect(&pin, p))
        dock_->floatGroup(id_);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      RECT cap = captionRect();
      if (!PtInRect(&cap, p)) break;
      ClientToScreen(hwnd_, &p);
      contextMenu(p);
      return 0;
    }
    case WM_COMMAND:
      // lParam 0 marks a menu command, either from contextMenu or another menu, not a control
      // notification.
      if (lParam == 0) {
        const DockGroup* g = model();
        DockTarget t;
        t.kind = DockTarget::frameEdge;
        switch (LOWORD(wParam)) {
          case dockLeftCommand: t.edge = DockEdge::left; break;
          case dockRightCommand: t.edge = DockEdge::right; break;
          case dockTopCommand: t.edge = DockEdge::top; break;
          case dockBottomCommand: t.edge = DockEdge::bottom; break;
          case floatCommand:
            // Floating toggles: a floating group docks back, any other floats.
            if (g && g->mode == GroupMode::floating) dock_->dockBack(id_);
            else dock_->floatGroup(id_);
            return 0;
          case autoHideCommand:
            dock_->setAutoHide(id_, g && g->mode != GroupMode::autoHide);
            return 0;
          case hideCommand:
            if (DockPane* a = activePane()) dock_->showPane(a, false);
            return 0;
          // Unknown ids are swallowed without reaching defaultProc.
          default:
            return 0;
        }
        // Docking on the side it is on already keeps it where it is.
        if (g && g->mode == GroupMode::docked && g->edge == t.edge) return 0;
        dock_->moveGroup(id_, t);
        return 0;
      }
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace fw
