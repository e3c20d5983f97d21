#include "viewer/framework/MenuBar.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "viewer/framework/Application.h"
#include "viewer/framework/BarDock.h"
#include "viewer/framework/LookManager.h"
#include "viewer/framework/MenuDisplay.h"
#include "viewer/framework/MiniFrame.h"
#include "viewer/framework/StatusBar.h"

namespace fw {

MenuBar* MenuBar::tracking_ = nullptr;
HHOOK MenuBar::hook_ = nullptr;

namespace {

constexpr int padAlong = 16;   // around an item's text along the bar
constexpr int leadSpace = 2;   // before the first item (the site's gripper is outside)
constexpr int iconEntry = 22;  // the maximized child's icon
constexpr int buttonSize = 16; // its minimize, restore and close buttons
constexpr int buttonsWidth = 3 * (buttonSize + 2) + 4;
// A rest this long on a short menu's expand entry expands the menus; so
// does a pause this long with a short menu open, when the user wants it.
constexpr UINT expandTimer = 1;
constexpr UINT expandRest = 600;
constexpr UINT pauseTimer = 2;
constexpr UINT menuPause = 4000;

// Prompts of the maximized child's buttons and system menu.
std::string systemPrompt(UINT sc) {
  switch (sc & 0xFFF0) {
    case SC_RESTORE: return "Restore the document window to its size";
    case SC_MOVE: return "Move the document window";
    case SC_SIZE: return "Change the size of the document window";
    case SC_MINIMIZE: return "Minimize the document window";
    case SC_MAXIMIZE: return "Maximize the document window";
    case SC_CLOSE: return "Close the document window";
    case SC_NEXTWINDOW: return "Go to the next document window";
    default: return std::string();
  }
}

const UINT childButtonCommands[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};

// The item of an open menu at a screen point: its popup window and the
// item's position there; no window when no menu is there.
std::pair<HWND, int> menuItemAtScreen(POINT at) {
  HWND w = WindowFromPoint(at);
  char cls[16] = "";
  if (!w || !GetClassNameA(w, cls, sizeof cls) || lstrcmpA(cls, "#32768") != 0) return {nullptr, -1};
  HMENU m = reinterpret_cast<HMENU>(SendMessageA(w, MN_GETHMENU, 0, 0));
  return {w, m ? MenuItemFromPoint(nullptr, m, at) : -1};
}

HFONT menuFont(bool vertical) {
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  LOGFONTA lf{};
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
    lf = ncm.lfMenuFont;
  else
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  return createSideFont(lf, vertical);
}

}  // namespace

MenuBar::MenuBar() = default;

MenuBar::~MenuBar() {
  if (tracking_ == this) tracking_ = nullptr;
  if (tips_ && IsWindow(tips_)) DestroyWindow(tips_);
  if (Application* app = Application::instance()) app->removeMessageFilter(this);
  if (font_) DeleteObject(font_);
  if (verticalFont_) DeleteObject(verticalFont_);
}

bool MenuBar::createMenuBar(FrameWindow* frame, UINT id) {
  side_ = DockSide::top;
  font_ = menuFont(false);
  verticalFont_ = menuFont(true);
  if (!create(0, nullptr, "Menu Bar", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, frame->hwnd(),
              reinterpret_cast<HMENU>((UINT_PTR)id)))
    return false;
  if (Application* app = Application::instance()) app->addMessageFilter(this);
  // Tooltips of the maximized child's buttons (placed with the buttons).
  tips_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                          hwnd_, nullptr, moduleHandle(), nullptr);
  for (int b = 0; tips_ && b < 3; ++b) {
    static std::string texts[3];
    texts[b] = childButtonTip((ChildButton)b);
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = hwnd_;
    ti.uId = (UINT_PTR)b + 1;
    ti.lpszText = &texts[b][0];
    SendMessageA(tips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  if (auto* mdi = dynamic_cast<MdiFrame*>(frame)) {
    mdi->setMenuBar(this);
  } else {
    setMenu(GetMenu(frame->hwnd()));
    SetMenu(frame->hwnd(), nullptr);
  }
  frame->addBar(this);
  return true;
}

void MenuBar::joinDockSite(BarRow* site) {
  if (!site || site_ || !hwnd_) return;
  FrameWindow* frame = frame_;
  // The site places the bar from now on (the frame lays out its strips).
  if (frame) frame->removeBar(this);
  frame_ = frame;
  site_ = site;
  site->addDockable(this, true);
}

UINT MenuBar::dockId() const { return hwnd_ ? (UINT)GetDlgCtrlID(hwnd_) : 0; }

bool MenuBar::isFloating() const { return site_ && site_->isFloating(dockId()); }

SIZE MenuBar::dockSize(Shape shape, int wrapWidth) const {
  bool vert = shape == Shape::vertical;
  MenuBarPlacement p = place(shape == Shape::floating ? wrapWidth : 0, vert);
  return vert ? SIZE{p.thickness, p.extent} : SIZE{p.extent, p.thickness};
}

void MenuBar::setDockShape(Shape shape, int wrapWidth) {
  shape_ = shape;
  // The side it docks on: where its menus open, how the keys move.
  BarSide side = BarSide::top;
  if (site_ && shape != Shape::floating) site_->dockedAt(dockId(), &side, nullptr);
  side_ = static_cast<DockSide>((int)side);
  SIZE s = dockSize(shape, wrapWidth);
  RECT rc = clientRect();
  if (rc.right != s.cx || rc.bottom != s.cy)
    SetWindowPos(hwnd_, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  relayout();
}

std::string MenuBar::childButtonTip(ChildButton b) {
  static const char* const tips[] = {"Minimize", "Restore", "Close"};
  return tips[(int)b];
}

void MenuBar::placeTips() {
  for (int b = 0; tips_ && b < 3; ++b) {
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = hwnd_;
    ti.uId = (UINT_PTR)b + 1;
    ti.rect = childButtonRect((ChildButton)b);
    SendMessageA(tips_, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

void MenuBar::showButtonFlyby(POINT p) {
  for (int b = 0; childMax_ && b < 3; ++b) {
    RECT br = childButtonRect((ChildButton)b);
    if (PtInRect(&br, p)) {
      showFlybyText(hwnd_, systemPrompt(childButtonCommands[b]));
      return;
    }
  }
  showFlybyText(hwnd_, std::string());
}

HMENU MenuBar::sourceMenu(HMENU shown) const {
  auto at = shownPaths_.find(shown);
  if (at == shownPaths_.end()) return shown;
  HMENU m = shownSource_;
  for (int position : at->second) m = m ? GetSubMenu(m, position) : nullptr;
  return m;
}

void MenuBar::setAlwaysShown(const std::vector<uint32_t>& ids) {
  personal_ = !ids.empty();
  menuUsage().setAlwaysShown(ids);
  if (Application* app = Application::instance()) menuUsage().load(app->profile());
}

void MenuBar::setMenu(HMENU menu) {
  if (open_ >= 0 && menu != menu_) EndMenu();
  menu_ = menu;
  leaveKeyboardMode();
  rebuild();
}

void MenuBar::rebuild() {
  entries_.clear();
  if (childMax_) {
    Entry e;
    e.kind = Entry::childSystem;
    entries_.push_back(e);
  }
  int n = menu_ ? GetMenuItemCount(menu_) : 0;
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
    if (!GetMenuItemInfoA(menu_, (UINT)i, TRUE, &mi) || (mi.fType & MFT_SEPARATOR)) continue;
    char text[256] = "";
    GetMenuStringA(menu_, (UINT)i, text, sizeof text, MF_BYPOSITION);
    Entry e;
    e.kind = mi.hSubMenu ? Entry::popup : Entry::command;
    e.position = i;
    e.id = mi.wID;
    e.sub = mi.hSubMenu;
    e.text = text;
    entries_.push_back(e);
  }
  if (hot_ >= (int)entries_.size()) hot_ = -1;
  relayout();
}

MenuBarPlacement MenuBar::place(int length, bool vert) const {
  MenuBarMetrics m;
  m.orientation = vert ? BarOrientation::vertical : BarOrientation::horizontal;
  m.length = length;
  m.lead = leadSpace;
  m.trail = childMax_ ? buttonsWidth : 0;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  m.itemThickness = std::max<int>(20, tm.tmHeight + 6);
  for (const Entry& e : entries_) {
    if (e.kind == Entry::childSystem) {
      m.itemLengths.push_back(iconEntry);
      continue;
    }
    std::string t = menuTextWithoutPrefix(e.text);
    SIZE sz{};
    GetTextExtentPoint32A(dc, t.c_str(), (int)t.size(), &sz);
    m.itemLengths.push_back(sz.cx + padAlong);
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return layoutMenuBar(m);
}

int MenuBar::thickness(int length) const { return place(length).thickness; }

void MenuBar::relayout() {
  if (!hwnd_) return;
  RECT rc = clientRect();
  int length = vertical() ? rc.bottom : rc.right;
  MenuBarPlacement p = place(length);
  bool grew = p.thickness != placed_.thickness;
  placed_ = p;
  placeTips();
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (site_) {
    // New entries (the maximized child's) change the bar's size: the site
    // places it again.
    if (!isFloating()) {
      SIZE s = dockSize(shape_, 0);
      if (rc.right != s.cx || rc.bottom != s.cy) site_->layoutBars();
    } else if (grew || p.extent > length) {
      site_->layoutBars();
    }
  } else if (grew && frame_) {
    frame_->recalcLayout();
  }
}

RECT MenuBar::gripperRect() const {
  if (!site_ || isFloating()) return RECT{};
  RECT rc = clientRect();
  const int g = BarRow::gripperSize;
  return vertical() ? RECT{0, -g, rc.right, 0} : RECT{-g, 0, 0, rc.bottom};
}

int MenuBar::entryOfMenuItem(int position) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].position == position && entries_[i].kind != Entry::childSystem) return (int)i;
  return -1;
}

RECT MenuBar::entryRect(int entry) const {
  if (entry < 0 || entry >= (int)placed_.items.size()) return RECT{};
  const BarBox& b = placed_.items[(size_t)entry];
  return RECT{b.left, b.top, b.right, b.bottom};
}

std::string MenuBar::entryText(int entry) const {
  if (entry < 0 || entry >= (int)entries_.size()) return std::string();
  return entries_[(size_t)entry].text;
}

RECT MenuBar::childButtonRect(ChildButton b) const {
  if (!childMax_) return RECT{};
  RECT rc = clientRect();
  if (vertical()) {
    // Down the end of the column, centred across it.
    int thick = placed_.items.empty() ? 20 : placed_.items[0].width();
    int left = (thick - buttonSize) / 2;
    int bottom = rc.bottom - 2 - (2 - (int)b) * (buttonSize + 2);
    return RECT{left, bottom - buttonSize, left + buttonSize, bottom};
  }
  int thick = placed_.items.empty() ? 20 : placed_.items[0].height();
  int top = (thick - buttonSize) / 2;
  int right = rc.right - 2 - (2 - (int)b) * (buttonSize + 2);
  return RECT{right - buttonSize, top, right, top + buttonSize};
}

std::vector<std::string> MenuBar::mnemonicTexts() const {
  std::vector<std::string> texts;
  for (const Entry& e : entries_) texts.push_back(e.kind == Entry::childSystem ? std::string() : e.text);
  return texts;
}

MdiChildFrame* MenuBar::maximizedChild() const {
  auto* mdi = dynamic_cast<MdiFrame*>(frame_);
  if (!mdi || mdi->tabsEnabled()) return nullptr;
  MdiChildFrame* c = mdi->activeChild();
  return c && c->hwnd() && IsZoomed(c->hwnd()) ? c : nullptr;
}

void MenuBar::idleUpdate(FrameWindow*) {
  MdiChildFrame* c = maximizedChild();
  if (c != childMax_) {
    childMax_ = c;
    rebuild();
  }
  if (keyboard_ && frame_ && MiniFrame::keyRoot(GetActiveWindow()) != frame_->hwnd()) leaveKeyboardMode();
}

void MenuBar::setHot(int entry) {
  if (entry == hot_) return;
  hot_ = entry;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void MenuBar::enterKeyboardMode(int entry) {
  if (entries_.empty()) return;
  keyboard_ = true;
  hot_ = std::clamp(entry, 0, (int)entries_.size() - 1);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void MenuBar::leaveKeyboardMode() {
  if (!keyboard_ && hot_ < 0) return;
  keyboard_ = false;
  hot_ = -1;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

int MenuBar::entryAtScreen(POINT screen) const {
  POINT p = screen;
  ScreenToClient(hwnd_, &p);
  RECT rc = clientRect();
  if (!PtInRect(&rc, p)) return -1;
  return menuBarItemAt(placed_, p.x, p.y);
}

UINT MenuBar::trackSystemMenu(HWND child, POINT at, const RECT* exclude) {
  TPMPARAMS tp{};
  tp.cbSize = sizeof tp;
  if (exclude) tp.rcExclude = *exclude;
  bool tabs = false;
  if (auto* mdi = dynamic_cast<MdiFrame*>(frame_)) tabs = mdi->tabsEnabled();
  bool zoomed = IsZoomed(child) != 0, iconic = IsIconic(child) != 0;
  // A copy of the child's system menu (its own texts where it has one):
  // tracked from the bar it behaves as every other menu of the bar. A tab
  // fills the client, so only closing it and going on to the next one
  // are offered there.
  struct Item {
    UINT id;
    const char* text;
    bool on;
  };
  const Item items[] = {{SC_RESTORE, "&Restore", !tabs && (zoomed || iconic)},
                        {SC_MOVE, "&Move", !tabs && !zoomed},
                        {SC_SIZE, "&Size", !tabs && !zoomed && !iconic},
                        {SC_MINIMIZE, "Mi&nimize", !tabs && !iconic},
                        {SC_MAXIMIZE, "Ma&ximize", !tabs && !zoomed},
                        {0, nullptr, !tabs},
                        {SC_CLOSE, "&Close\tCtrl+F4", true},
                        {0, nullptr, true},
                        {SC_NEXTWINDOW, "Nex&t\tCtrl+F6", true}};
  HMENU sys = GetSystemMenu(child, FALSE);
  HMENU popup = CreatePopupMenu();
  for (const Item& it : items) {
    if (!it.id) {
      if (it.on) AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    if (tabs && !it.on) continue;
    char text[128] = "";
    if (!sys || GetMenuStringA(sys, it.id, text, sizeof text, MF_BYCOMMAND) <= 0) lstrcpynA(text, it.text, sizeof text);
    AppendMenuA(popup, MF_STRING | (it.on ? MF_ENABLED : MF_GRAYED), it.id, text);
  }
  SetMenuDefaultItem(popup, SC_CLOSE, FALSE);
  UINT flags = TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL;
  openPopup_ = systemPopup_ = popup;
  UINT cmd = (UINT)TrackPopupMenuEx(popup, flags, at.x, at.y, hwnd_, exclude ? &tp : nullptr);
  systemPopup_ = nullptr;
  DestroyMenu(popup);
  return cmd;
}

void MenuBar::runChildCommand(HWND child, UINT cmd) {
  auto* mdi = dynamic_cast<MdiFrame*>(frame_);
  if (mdi && mdi->tabsEnabled() && cmd == SC_NEXTWINDOW) {
    // Tabs show one child at a time: the frame brings the next one up.
    mdi->activateNextChild(true);
    return;
  }
  PostMessageA(child, WM_SYSCOMMAND, cmd, 0);
}

void MenuBar::openChildSystemMenu() {
  auto* mdi = dynamic_cast<MdiFrame*>(frame_);
  MdiChildFrame* c = mdi ? mdi->activeChild() : nullptr;
  if (!c || !c->hwnd()) return;
  if (childMax_ && !entries_.empty() && entries_[0].kind == Entry::childSystem) {
    openEntry(0, true);
    return;
  }
  leaveKeyboardMode();
  // Under the child's top left corner, as its own icon would open it. The
  // status bar shows its items' prompts meanwhile.
  POINT at{0, 0};
  ClientToScreen(c->hwnd(), &at);
  StatusBar* status = frame_ ? frame_->statusBar() : nullptr;
  savedMessage_ = status ? status->paneText(0) : std::string();
  PostMessageA(hwnd_, WM_KEYDOWN, VK_DOWN, 0);
  UINT cmd = trackSystemMenu(c->hwnd(), at, nullptr);
  if (status) status->setPaneText(0, savedMessage_);
  if (cmd) runChildCommand(c->hwnd(), cmd);
}

void MenuBar::openEntry(int entry, bool byKeyboard) {
  if (!hwnd_ || entry < 0 || entry >= (int)entries_.size() || open_ >= 0) return;
  bool wasKeyboard = keyboard_ || byKeyboard;
  keyboard_ = false;
  StatusBar* status = frame_ ? frame_->statusBar() : nullptr;
  savedMessage_ = status ? status->paneText(0) : std::string();
  int current = entry;
  bool keys = byKeyboard;
  int endEntry = -1;  // the entry that stays selected in keyboard mode afterwards
  expanded_ = false;
  pressAtExpand_ = false;
  // Opened by a press on the bar: the button is down until the menu loop
  // sees its release (under Wine the thread's key state does not say so).
  leftDown_ = !byKeyboard;
  GetCursorPos(&pointerAt_);
  std::vector<int> reopen;  // after expanding: the submenu to open again
  while (current >= 0 && current < (int)entries_.size()) {
    Entry e = entries_[(size_t)current];
    if (e.kind == Entry::command) {
      // A plain item on the bar runs at once.
      hot_ = -1;
      InvalidateRect(hwnd_, nullptr, FALSE);
      if (frame_) PostMessageA(frame_->hwnd(), WM_COMMAND, e.id, 0);
      break;
    }
    open_ = current;
    hot_ = current;
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    RECT r = entryRect(current);
    RECT screen = r;
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    UINT flags = TPM_RETURNCMD | TPM_LEFTBUTTON;
    POINT at{screen.left, screen.bottom};
    if (side_ == DockSide::left) {
      at = POINT{screen.right, screen.top};
      flags |= TPM_LEFTALIGN | TPM_TOPALIGN | TPM_HORIZONTAL;
    } else if (side_ == DockSide::right) {
      at = POINT{screen.left, screen.top};
      flags |= TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_HORIZONTAL;
    } else if (side_ == DockSide::bottom) {
      at = POINT{screen.left, screen.top};
      flags |= TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_VERTICAL;
    } else {
      flags |= TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL;
    }
    TPMPARAMS tp{};
    tp.cbSize = sizeof tp;
    tp.rcExclude = screen;
    next_ = -1;
    nextByKeyboard_ = false;
    escaped_ = false;
    selMenu_ = nullptr;
    selFlags_ = 0;
    selItem_ = 0;
    expandFrom_ = nullptr;
    expandNow_ = false;
    lastByKeys_ = keys;
    GetCursorPos(&keysAt_);
    openPopup_ = e.sub;
    if (e.kind == Entry::popup) {
      // The frame puts its states, recent files and window list into the
      // menu first; the bar shows a copy: whole or short, with pictures.
      if (frame_) SendMessageA(frame_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(e.sub), MAKELPARAM(e.position, FALSE));
      shownPaths_.clear();
      shownSource_ = e.sub;
      shown_ = copyMenuForDisplay(e.sub, personal_ && menuUsage().personalised() && !expanded_, &shownPaths_);
      if (shown_) openPopup_ = shown_;
      pausing_ = false;
      for (const auto& m : shownPaths_)
        if (GetMenuState(m.first, expandMenuId, MF_BYCOMMAND) != (UINT)-1) pausing_ = menuUsage().expandAfterPause();
      if (pausing_) SetTimer(hwnd_, pauseTimer, menuPause, nullptr);
      GetCursorPos(&pauseAt_);
    }
    // Opened by the keyboard, the menu shows its first item selected; after
    // expanding from a submenu the keys go back into that submenu.
    if (keys || !reopen.empty()) PostMessageA(hwnd_, WM_KEYDOWN, VK_DOWN, 0);
    HMENU level = e.sub;
    for (int position : reopen) {
      int before = 0;
      for (int i = 0; level && i < position; ++i) {
        MENUITEMINFOA mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE;
        if (GetMenuItemInfoA(level, (UINT)i, TRUE, &mi) && !(mi.fType & MFT_SEPARATOR)) ++before;
      }
      for (int i = 0; i < before; ++i) PostMessageA(hwnd_, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageA(hwnd_, WM_KEYDOWN, VK_RIGHT, 0);
      level = level ? GetSubMenu(level, position) : nullptr;
    }
    reopen.clear();
    tracking_ = this;
    hook_ = SetWindowsHookExA(WH_MSGFILTER, menuHook, nullptr, GetCurrentThreadId());
    UINT cmd = 0;
    HWND child = childMax_ ? childMax_->hwnd() : nullptr;
    if (e.kind == Entry::childSystem)
      cmd = child ? trackSystemMenu(child, at, &screen) : 0;
    else
      cmd = (UINT)TrackPopupMenuEx(openPopup_, flags, at.x, at.y, hwnd_, &tp);
    if (hook_) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    tracking_ = nullptr;
    open_ = -1;
    openPopup_ = nullptr;
    KillTimer(hwnd_, expandTimer);
    KillTimer(hwnd_, pauseTimer);
    pausing_ = false;
    bool expand = e.kind == Entry::popup && (cmd == expandMenuId || expandNow_);
    if (expand) {
      auto at = shownPaths_.find(expandFrom_);
      if (at != shownPaths_.end()) reopen = at->second;
    }
    if (shown_) DestroyMenu(shown_);
    shown_ = nullptr;
    shownPaths_.clear();
    if (expand) {
      // The same menu again, whole, and every menu opened until they close.
      // A press still down goes on into it (its release not yet seen).
      expanded_ = true;
      keys = lastByKeys_;
      pressAtExpand_ = leftDown_;
      expandedAt_ = pointerAt_;
      expandedTick_ = GetTickCount();
      continue;
    }
    if (cmd) {
      if (e.kind == Entry::childSystem) {
        if (child) runChildCommand(child, cmd);
      } else if (frame_) {
        if (personal_) menuUsage().recordUse(cmd);
        PostMessageA(frame_->hwnd(), WM_COMMAND, cmd, 0);
      }
      break;
    }
    if (next_ >= 0) {
      current = next_;
      keys = nextByKeyboard_;
      continue;
    }
    // Esc in the first level of a menu opened from the keyboard steps back
    // to the bar.
    if (escaped_ && (keys || wasKeyboard)) endEntry = current;
    break;
  }
  open_ = -1;
  pressAtExpand_ = false;
  if (endEntry >= 0) {
    keyboard_ = true;
    hot_ = endEntry;
  } else {
    keyboard_ = false;
    POINT p;
    GetCursorPos(&p);
    hot_ = entryAtScreen(p);
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
  if (status) status->setPaneText(0, savedMessage_);
}

LRESULT CALLBACK MenuBar::menuHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_MENU && tracking_ && lParam)
    if (tracking_->menuLoopMessage(*reinterpret_cast<MSG*>(lParam))) return 1;
  return CallNextHookEx(hook_, code, wParam, lParam);
}

bool MenuBar::menuLoopMessage(MSG& m) {
  int n = (int)entries_.size();
  if (open_ < 0 || n == 0) return false;
  // Where the menus last saw the pointer (under Wine the cursor position
  // the program reads can still be an earlier one).
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) pointerAt_ = m.pt;
  // Whether the keys or the pointer moved last: an expanded menu opens
  // again the way its expand entry was reached.
  if (m.message == WM_KEYDOWN) {
    lastByKeys_ = true;
    GetCursorPos(&keysAt_);
  }
  // The user is not pausing: the pause starts again (a pointer that has
  // not moved does not count).
  if (pausing_ && (m.message == WM_KEYDOWN || m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONDOWN)) {
    POINT now;
    GetCursorPos(&now);
    if (m.message != WM_MOUSEMOVE || now.x != pauseAt_.x || now.y != pauseAt_.y)
      SetTimer(hwnd_, pauseTimer, menuPause, nullptr);
    pauseAt_ = now;
  }
  switch (m.message) {
    case WM_KEYDOWN: {
      bool firstLevel = selMenu_ == nullptr || selMenu_ == openPopup_;
      // Up and Down move inside the open menu whatever side the bar is on
      // (a menu opened by the keyboard gets a Down to select its first
      // item); Left and Right go to the menu before or after it.
      if (m.wParam == VK_LEFT && firstLevel) {
        next_ = (open_ + n - 1) % n;
      } else if (m.wParam == VK_RIGHT && !(selFlags_ & MF_POPUP)) {
        next_ = (open_ + 1) % n;
      } else {
        if (m.wParam == VK_ESCAPE && firstLevel) escaped_ = true;
        return false;
      }
      nextByKeyboard_ = true;
      EndMenu();
      return true;
    }
    case WM_MOUSEMOVE: {
      // Where the pointer is now: a late move from where it was must not
      // send the menu back.
      POINT now = m.pt;
      GetCursorPos(&now);
      if (now.x != keysAt_.x || now.y != keysAt_.y) lastByKeys_ = false;
      int at = entryAtScreen(now);
      if (at >= 0 && at != open_) {
        next_ = at;
        nextByKeyboard_ = false;
        EndMenu();
        return true;
      }
      return false;
    }
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONDOWN: {
      // A press that follows the expansion at once, on the item that came
      // under the pointer, was meant for the expand entry: the user could
      // not see the whole menu yet (a rest expanded it just before, or this
      // is the second click of a double-click on the entry).
      leftDown_ = true;
      pressAtExpand_ = expanded_ && (LONG)(m.time - expandedTick_) < (LONG)GetDoubleClickTime() &&
                       menuItemAtScreen(m.pt) == menuItemAtScreen(expandedAt_);
      if (m.message == WM_LBUTTONDBLCLK) return false;
      // A click on the open item closes its menu.
      if (entryAtScreen(m.pt) == open_) {
        EndMenu();
        return true;
      }
      return false;
    }
    case WM_LBUTTONUP: {
      // The release of a press aimed at the expand entry: the item that
      // came under the pointer was not picked. Dragged onto another item,
      // the release chooses that one as in any menu.
      leftDown_ = false;
      if (!pressAtExpand_) return false;
      pressAtExpand_ = false;
      return menuItemAtScreen(m.pt) == menuItemAtScreen(expandedAt_);
    }
    default:
      return false;
  }
}

bool MenuBar::keyboardKey(MSG& m) {
  int n = (int)entries_.size();
  UINT key = (UINT)m.wParam;
  UINT back = vertical() ? VK_UP : VK_LEFT, forward = vertical() ? VK_DOWN : VK_RIGHT;
  UINT open1 = vertical() ? (side_ == DockSide::right ? VK_LEFT : VK_RIGHT) : VK_DOWN;
  if (key == back) {
    setHot((hot_ + n - 1) % n);
  } else if (key == forward) {
    setHot((hot_ + 1) % n);
  } else if (key == open1 || key == VK_RETURN || (!vertical() && key == VK_UP)) {
    openEntry(hot_, true);
  } else if (key == VK_ESCAPE) {
    leaveKeyboardMode();
  } else {
    // Letters pick an item through WM_CHAR; the view does not see them.
    TranslateMessage(&m);
  }
  return true;
}

bool MenuBar::filterMessage(MSG& m) {
  if (!hwnd_ || !frame_ || !IsWindowVisible(hwnd_) || open_ >= 0) return false;
  // The frame's windows, the bar's own when it floats, and the panes and
  // bars floating for the frame.
  HWND root = MiniFrame::keyRoot(m.hwnd);
  if (!root || (root != frame_->hwnd() && root != GetAncestor(hwnd_, GA_ROOT))) return false;
  switch (altKeys_.see(m)) {
    case AltKeys::Seen::altDown:
      return keyboard_;
    case AltKeys::Seen::toggle:
      if (keyboard_)
        leaveKeyboardMode();
      else
        enterKeyboardMode(childMax_ ? 1 : 0);
      return true;
    case AltKeys::Seen::altUp:  // the window would open its system menu
    case AltKeys::Seen::f10Up:
      return true;
    case AltKeys::Seen::key:
      if (keyboard_ && m.message == WM_KEYDOWN) return keyboardKey(m);
      if (keyboard_) leaveKeyboardMode();
      return false;
    case AltKeys::Seen::character: {
      char c = (char)m.wParam;
      if (m.message == WM_CHAR && !keyboard_) return false;
      if (m.message == WM_SYSCHAR && (c == ' ' || (unsigned char)c < ' ')) {
        leaveKeyboardMode();
        return false;  // Alt+Space: the frame's system menu
      }
      if (c == '-' && m.message == WM_SYSCHAR) {
        openChildSystemMenu();
        return true;
      }
      int e = findMenuMnemonic(mnemonicTexts(), c, keyboard_ ? hot_ : -1);
      if (e < 0) {
        MessageBeep(0);
        return true;
      }
      openEntry(e, true);
      return true;
    }
    case AltKeys::Seen::click:
      if (keyboard_ && m.hwnd != hwnd_) leaveKeyboardMode();
      return false;
    case AltKeys::Seen::none:
      break;
  }
  return false;
}

void MenuBar::paint(HDC dc) {
  const LookColors& look = currentLook();
  RECT rc = clientRect();
  // The face the dock site gives the toolbars around it, in a row, a
  // column or a floating window alike.
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  bool vert = vertical();
  HGDIOBJ oldFont = SelectObject(dc, vert ? verticalFont_ : font_);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  for (size_t i = 0; i < entries_.size() && i < placed_.items.size(); ++i) {
    const Entry& e = entries_[i];
    RECT r = entryRect((int)i);
    bool hot = (int)i == hot_, open = (int)i == open_;
    if (hot || open) {
      // Open: pressed in; selected by the keyboard or the pointer: raised.
      HBRUSH fill = CreateSolidBrush(lookColor(open ? look.activeTab : look.tab));
      RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      FillRect(dc, &in, fill);
      DeleteObject(fill);
      HBRUSH edge = CreateSolidBrush(lookColor(look.border));
      FrameRect(dc, &in, edge);
      DeleteObject(edge);
    }
    if (e.kind == Entry::childSystem) {
      HICON icon = childMax_ ? reinterpret_cast<HICON>(SendMessageA(childMax_->hwnd(), WM_GETICON, ICON_SMALL, 0))
                             : nullptr;
      if (!icon && childMax_) icon = reinterpret_cast<HICON>(GetClassLongPtrA(childMax_->hwnd(), GCLP_HICONSM));
      if (!icon && frame_) icon = reinterpret_cast<HICON>(SendMessageA(frame_->hwnd(), WM_GETICON, ICON_SMALL, 0));
      int x = (r.left + r.right) / 2 - 8, y = (r.top + r.bottom) / 2 - 8;
      RECT ir{x, y, x + 16, y + 16};
      if (icon)
        DrawIconEx(dc, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
      else
        DrawFrameControl(dc, &ir, DFC_CAPTION, DFCS_CAPTIONCLOSE);
      continue;
    }
    bool enabled = !(GetMenuState(menu_, (UINT)e.position, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
    SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : hot || open ? lookColor(look.tabText) : GetSysColor(COLOR_BTNTEXT));
    if (vert) {
      // Rotated text: its top faces right, its origin is the top right.
      std::string t = menuTextWithoutPrefix(e.text);
      SIZE sz{};
      GetTextExtentPoint32A(dc, t.c_str(), (int)t.size(), &sz);
      int x = (r.left + r.right + tm.tmHeight) / 2;
      int y = (r.top + r.bottom - sz.cx) / 2;
      TextOutA(dc, x, y, t.c_str(), (int)t.size());
    } else {
      // Mnemonics are underlined while the keyboard drives the bar.
      UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | (keyboard_ || open_ >= 0 ? 0 : DT_HIDEPREFIX);
      DrawTextA(dc, e.text.c_str(), (int)e.text.size(), &r, flags);
    }
  }
  if (childMax_) {
    static const UINT kinds[] = {DFCS_CAPTIONMIN, DFCS_CAPTIONRESTORE, DFCS_CAPTIONCLOSE};
    for (int b = 0; b < 3; ++b) {
      RECT br = childButtonRect((ChildButton)b);
      DrawFrameControl(dc, &br, DFC_CAPTION, kinds[b] | (pressedButton_ == b ? DFCS_PUSHED : 0));
    }
  }
  SelectObject(dc, oldFont);
}

LRESULT MenuBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (tips_ && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)) {
    MSG m{hwnd_, msg, wParam, lParam, (DWORD)GetMessageTime(), {}};
    GetCursorPos(&m.pt);
    SendMessageA(tips_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  const unsigned how = paintBuffered | paintPrintClient | paintNoErase;
  LRESULT painted;
  if (answerPaint(msg, wParam, how, [this](HDC dc) { paint(dc); }, painted)) return painted;
  switch (msg) {
    case WM_SIZE:
      relayout();
      return 0;
    case WM_MOUSEMOVE: {
      showButtonFlyby(POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      if (!trackingMouse_) {
        TRACKMOUSEEVENT t{};
        t.cbSize = sizeof t;
        t.dwFlags = TME_LEAVE;
        t.hwndTrack = hwnd_;
        trackingMouse_ = TrackMouseEvent(&t) != 0;
      }
      if (!keyboard_) setHot(menuBarItemAt(placed_, (short)LOWORD(lParam), (short)HIWORD(lParam)));
      return 0;
    }
    case WM_MOUSELEAVE:
      trackingMouse_ = false;
      endFlyby(hwnd_);
      if (!keyboard_ && open_ < 0) setHot(-1);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      for (int b = 0; childMax_ && b < 3; ++b) {
        RECT br = childButtonRect((ChildButton)b);
        if (PtInRect(&br, p)) {
          pressedButton_ = b;
          SetCapture(hwnd_);
          InvalidateRect(hwnd_, nullptr, FALSE);
          return 0;
        }
      }
      int e = menuBarItemAt(placed_, p.x, p.y);
      if (e < 0) return 0;
      if (msg == WM_LBUTTONDBLCLK && entries_[(size_t)e].kind == Entry::childSystem && childMax_) {
        // A double click on the child's icon closes it, as on its caption.
        PostMessageA(childMax_->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      keyboard_ = false;
      openEntry(e, false);
      return 0;
    }
    case WM_LBUTTONUP:
      if (pressedButton_ >= 0) {
        int b = pressedButton_;
        pressedButton_ = -1;
        ReleaseCapture();
        InvalidateRect(hwnd_, nullptr, FALSE);
        POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
        RECT br = childButtonRect((ChildButton)b);
        if (PtInRect(&br, p) && childMax_) {
          static const UINT cmds[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
          PostMessageA(childMax_->hwnd(), WM_SYSCOMMAND, cmds[b], 0);
        }
      }
      return 0;
    case WM_INITMENUPOPUP:
      // The frame updates the items' states as for its own menus (the
      // child's system commands are the child's: their states are set).
      // The open entry's own copy was made from the updated menu.
      if (frame_ && reinterpret_cast<HMENU>(wParam) != systemPopup_ && reinterpret_cast<HMENU>(wParam) != shown_)
        return SendMessageA(frame_->hwnd(), msg, wParam, lParam);
      return 0;
    case WM_MENUSELECT: {
      UINT flags = HIWORD(wParam), item = LOWORD(wParam);
      selMenu_ = reinterpret_cast<HMENU>(lParam);
      selFlags_ = flags == 0xFFFF ? 0 : flags;
      bool command = flags != 0xFFFF && !(flags & (MF_POPUP | MF_SEPARATOR | MF_SYSMENU));
      selItem_ = command ? item : 0;
      // Resting on a short menu's expand entry expands the menus.
      KillTimer(hwnd_, expandTimer);
      if (command && item == expandMenuId) {
        expandFrom_ = selMenu_;
        SetTimer(hwnd_, expandTimer, expandRest, nullptr);
      }
      // The status bar's first pane shows the prompt of the item under the
      // selection (the text before the tooltip in its string resource).
      StatusBar* status = frame_ ? frame_->statusBar() : nullptr;
      if (status && flags != 0xFFFF) {
        std::string prompt;
        if (command && item == expandMenuId)
          prompt = "Show every command of the menus";
        else if (command && item >= SC_SIZE)
          prompt = systemPrompt(item);
        else if (command)
          prompt = commandPrompt(item);
        status->setPaneText(0, prompt.empty() ? savedMessage_ : prompt);
      }
      return 0;
    }
    case WM_TIMER:
      if (wParam == expandTimer || wParam == pauseTimer) {
        KillTimer(hwnd_, wParam);
        bool rest = wParam == expandTimer && selItem_ == expandMenuId;
        if (open_ >= 0 && (rest || (wParam == pauseTimer && pausing_))) {
          // The menu the user is in opens again whole.
          if (!rest) expandFrom_ = selMenu_;
          expandNow_ = true;
          EndMenu();
        }
        return 0;
      }
      break;
    case WM_DESTROY:
      if (Application* app = Application::instance()) {
        app->removeMessageFilter(this);
        if (personal_) menuUsage().save(app->profile());
      }
      endFlyby(hwnd_);
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace fw
