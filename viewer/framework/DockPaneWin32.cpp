#include "viewer/framework/DockPane.h"

#include <algorithm>

#include "viewer/framework/Application.h"
#include "viewer/framework/LookManager.h"
#include "viewer/framework/Toolbar.h"

namespace fw {

namespace {
HFONT paneFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

class PopupItemState : public CommandState {
 public:
  PopupItemState(HMENU m, UINT pos, UINT id) : menu_(m), pos_(pos) { setId(id); }
  void enable(bool on) override { EnableMenuItem(menu_, pos_, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED)); }
  void setCheck(int c) override { CheckMenuItem(menu_, pos_, MF_BYPOSITION | (c ? MF_CHECKED : MF_UNCHECKED)); }
  void setRadio(bool on) override {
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
    if (id == 0 || id == (UINT)-1) continue;
    PopupItemState s(popup, (UINT)i, id);
    routeUpdate(route, s);
  }
  UINT chosen = (UINT)TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, at.x, at.y, 0, owner, nullptr);
  if (chosen) routeCommand(route, chosen);
  return chosen;
}

bool DockPane::createPane(PaneGroup* group, UINT id, const std::string& title) {
  group_ = group;
  id_ = id;
  title_ = title;
  if (!create(0, nullptr, title, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, group->hwnd(),
              reinterpret_cast<HMENU>((UINT_PTR)id)))
    return false;
  group->addPane(this);
  return true;
}

void DockPane::showPane(bool visible) {
  if (group_) group_->setPaneVisible(this, visible);
}

void DockPane::layoutContent(const RECT& area) {
  int top = 0;
  if (toolBar_ && toolBar_->hwnd()) {
    SIZE s = toolBar_->idealSize();
    MoveWindow(toolBar_->hwnd(), 0, 0, area.right, s.cy, TRUE);
    top = s.cy;
  }
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (toolBar_ && c == toolBar_->hwnd()) continue;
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
      if (toolBar_ && h->hwndFrom == toolBar_->hwnd() && toolBar_->onNotify(h, result)) return result;
      // Tooltips and the rest go to the frame.
      HWND top = GetAncestor(hwnd_, GA_ROOT);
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

bool PaneGroup::createGroup(FrameWindow* frame, DockSide side, int width) {
  side_ = side == DockSide::right ? DockSide::right : DockSide::left;
  width_ = std::clamp(width, PaneState::minSize, PaneState::maxSize);
  if (!create(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, width_, 100,
              frame->hwnd(), nullptr))
    return false;
  frame->addBar(this);
  return true;
}

void PaneGroup::setColors(COLORREF caption, COLORREF captionText) {
  caption_ = caption;
  captionText_ = captionText;
  fixedColors_ = true;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void PaneGroup::addPane(DockPane* pane) {
  panes_.push_back(pane);
  if (!active_) active_ = pane;
  updateVisibility();
}

std::vector<DockPane*> PaneGroup::visiblePanes() const {
  std::vector<DockPane*> out;
  for (DockPane* p : panes_)
    if (p->visible_) out.push_back(p);
  return out;
}

void PaneGroup::activatePane(DockPane* pane) {
  if (!pane || !pane->visible_) return;
  active_ = pane;
  updateVisibility();
}

void PaneGroup::setPaneVisible(DockPane* pane, bool visible) {
  pane->visible_ = visible;
  if (visible)
    active_ = pane;
  else if (active_ == pane) {
    std::vector<DockPane*> v = visiblePanes();
    active_ = v.empty() ? pane : v.front();
  }
  updateVisibility();
}

void PaneGroup::updateVisibility() {
  bool any = !visiblePanes().empty();
  for (DockPane* p : panes_)
    if (p->hwnd()) ShowWindow(p->hwnd(), p == active_ && p->visible_ ? SW_SHOW : SW_HIDE);
  if (hwnd_) {
    bool shown = IsWindowVisible(hwnd_) != FALSE || (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE);
    if (shown != any) ShowWindow(hwnd_, any ? SW_SHOW : SW_HIDE);
    layoutPanes();
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  if (frame_) frame_->recalcLayout();
}

void PaneGroup::dockTo(DockSide side) {
  side_ = side == DockSide::right ? DockSide::right : DockSide::left;
  layoutPanes();
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (frame_) frame_->recalcLayout();
}

void PaneGroup::setWidth(int width) {
  width_ = std::clamp(width, PaneState::minSize, PaneState::maxSize);
  if (frame_) frame_->recalcLayout();
}

void PaneGroup::saveState(Profile& profile) const {
  for (DockPane* p : panes_) {
    PaneState s;
    s.side = paneSide();
    s.size = width_;
    s.visible = p->visible_;
    s.save(profile, p->id_);
  }
}

void PaneGroup::loadState(Profile& profile) {
  bool first = true;
  for (DockPane* p : panes_) {
    PaneState defaults;
    defaults.side = paneSide();
    defaults.size = width_;
    defaults.visible = p->visible_;
    PaneState s = PaneState::load(profile, p->id_, defaults);
    if (first) {
      side_ = s.side == PaneSide::right ? DockSide::right : DockSide::left;
      width_ = s.size;
      first = false;
    }
    p->visible_ = s.visible;
  }
  std::vector<DockPane*> v = visiblePanes();
  if (!active_ || !active_->visible_) active_ = v.empty() ? active_ : v.front();
  updateVisibility();
}

RECT PaneGroup::splitterRect() const {
  RECT rc = clientRect();
  if (side_ == DockSide::right) return RECT{0, 0, splitterWidth, rc.bottom};
  return RECT{rc.right - splitterWidth, 0, rc.right, rc.bottom};
}

RECT PaneGroup::captionRect() const {
  RECT rc = clientRect();
  RECT s = splitterRect();
  if (side_ == DockSide::right) rc.left = s.right;
  else rc.right = s.left;
  rc.bottom = captionHeight;
  return rc;
}

RECT PaneGroup::closeButtonRect() const {
  RECT c = captionRect();
  return RECT{c.right - captionHeight + 2, c.top + 2, c.right - 2, c.bottom - 2};
}

std::vector<RECT> PaneGroup::tabRects() const {
  std::vector<RECT> out;
  std::vector<DockPane*> v = visiblePanes();
  if (v.size() < 2) return out;
  RECT rc = clientRect();
  RECT s = splitterRect();
  int left = side_ == DockSide::right ? s.right : 0;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, paneFont());
  int x = left + 2;
  // In a group too short for both, the tab row goes below the caption
  // (and is cut off) rather than over it.
  int top = std::max<int>(rc.bottom - tabHeight, captionHeight);
  for (DockPane* p : v) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, p->title_.c_str(), (int)p->title_.size(), &sz);
    out.push_back(RECT{x, top, x + sz.cx + 16, top + tabHeight - 2});
    x += sz.cx + 17;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return out;
}

RECT PaneGroup::contentRect() const {
  RECT rc = clientRect();
  RECT s = splitterRect();
  if (side_ == DockSide::right) rc.left = s.right;
  else rc.right = s.left;
  rc.top = captionHeight;
  if (visiblePanes().size() >= 2) rc.bottom -= tabHeight;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void PaneGroup::layoutPanes() {
  if (!hwnd_) return;
  RECT c = contentRect();
  for (DockPane* p : panes_)
    if (p->hwnd()) MoveWindow(p->hwnd(), c.left, c.top, c.right - c.left, c.bottom - c.top, TRUE);
}

void PaneGroup::idleUpdate(FrameWindow*) {
  if (active_ && active_->visible_ && IsWindowVisible(hwnd_)) {
    active_->onIdleUpdate();
    if (ToolBar* tb = active_->paneToolBar()) tb->idleUpdate(frame_);
  }
}

void PaneGroup::paint(HDC dc) {
  COLORREF caption_ = fixedColors_ ? this->caption_ : lookColor(currentLook().paneCaption);
  COLORREF captionText_ = fixedColors_ ? this->captionText_ : lookColor(currentLook().paneCaptionText);
  RECT rc = clientRect();
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  RECT cap = captionRect();
  HBRUSH b = CreateSolidBrush(caption_);
  FillRect(dc, &cap, b);
  DeleteObject(b);
  HGDIOBJ oldFont = SelectObject(dc, paneFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, captionText_);
  RECT tr = cap;
  tr.left += 4;
  tr.right -= captionHeight;
  std::string title = active_ ? active_->title_ : std::string();
  DrawTextA(dc, title.c_str(), (int)title.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  RECT x = closeButtonRect();
  HPEN pen = CreatePen(PS_SOLID, 1, captionText_);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, x.left + 3, x.top + 3, nullptr);
  LineTo(dc, x.right - 3, x.bottom - 3);
  MoveToEx(dc, x.right - 4, x.top + 3, nullptr);
  LineTo(dc, x.left + 2, x.bottom - 3);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  std::vector<RECT> tabs = tabRects();
  std::vector<DockPane*> v = visiblePanes();
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < tabs.size(); ++i) {
    RECT t = tabs[i];
    FillRect(dc, &t, GetSysColorBrush(v[i] == active_ ? COLOR_WINDOW : COLOR_BTNFACE));
    FrameRect(dc, &t, GetSysColorBrush(COLOR_BTNSHADOW));
    DrawTextA(dc, v[i]->title_.c_str(), (int)v[i]->title_.size(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  RECT s = splitterRect();
  FillRect(dc, &s, GetSysColorBrush(COLOR_BTNSHADOW));
  SelectObject(dc, oldFont);
}

LRESULT PaneGroup::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      layoutPanes();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_SETCURSOR: {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(hwnd_, &p);
      RECT s = splitterRect();
      if (PtInRect(&s, p)) {
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32644)));  // west-east
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      RECT s = splitterRect(), x = closeButtonRect();
      if (PtInRect(&s, p)) {
        dragging_ = true;
        POINT sp = p;
        ClientToScreen(hwnd_, &sp);
        dragStartX_ = sp.x;
        dragStartWidth_ = width_;
        SetCapture(hwnd_);
        return 0;
      }
      if (PtInRect(&x, p) && active_) {
        setPaneVisible(active_, false);
        return 0;
      }
      std::vector<RECT> tabs = tabRects();
      std::vector<DockPane*> v = visiblePanes();
      for (size_t i = 0; i < tabs.size(); ++i)
        if (PtInRect(&tabs[i], p)) activatePane(v[i]);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        POINT sp{(short)LOWORD(lParam), (short)HIWORD(lParam)};
        ClientToScreen(hwnd_, &sp);
        int dx = sp.x - dragStartX_;
        setWidth(side_ == DockSide::right ? dragStartWidth_ - dx : dragStartWidth_ + dx);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        ReleaseCapture();
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      dragging_ = false;
      break;
    case WM_RBUTTONDOWN: {
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      RECT cap = captionRect();
      if (!PtInRect(&cap, p)) break;
      HMENU m = CreatePopupMenu();
      AppendMenuA(m, MF_STRING | (side_ == DockSide::left ? MF_CHECKED : 0), dockLeftCommand, "Dock &Left");
      AppendMenuA(m, MF_STRING | (side_ == DockSide::right ? MF_CHECKED : 0), dockRightCommand, "Dock &Right");
      AppendMenuA(m, MF_STRING, hideCommand, "&Hide");
      ClientToScreen(hwnd_, &p);
      UINT c = (UINT)TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, p.x, p.y, 0, hwnd_, nullptr);
      DestroyMenu(m);
      if (c) SendMessageA(hwnd_, WM_COMMAND, c, 0);
      return 0;
    }
    case WM_COMMAND:
      if (lParam == 0) {
        if (LOWORD(wParam) == dockLeftCommand) dockTo(DockSide::left);
        else if (LOWORD(wParam) == dockRightCommand) dockTo(DockSide::right);
        else if (LOWORD(wParam) == hideCommand && active_) setPaneVisible(active_, false);
        return 0;
      }
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace fw
