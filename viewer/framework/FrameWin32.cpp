#include "viewer/framework/Frame.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "viewer/framework/Application.h"
#include "viewer/framework/BarState.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/DocumentTabs.h"
#include "viewer/framework/MenuBar.h"
#include "viewer/framework/MenuDisplay.h"
#include "viewer/framework/MiniFrame.h"
#include "viewer/framework/Ribbon.h"
#include "viewer/framework/StatusBar.h"
#include "viewer/framework/WindowsDialog.h"

namespace fw {

namespace {

// Update handler target for one menu item.
class MenuItemState : public CommandState {
 public:
  MenuItemState(HMENU menu, UINT pos, UINT id) : menu_(menu), pos_(pos) { setId(id); }
  void enable(bool on) override { EnableMenuItem(menu_, pos_, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED)); }
  void setCheck(int check) override {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE;
    GetMenuItemInfoA(menu_, pos_, TRUE, &mi);
    mi.fType &= ~MFT_RADIOCHECK;
    mi.fState = (mi.fState & ~MFS_CHECKED) | (check ? MFS_CHECKED : 0);
    SetMenuItemInfoA(menu_, pos_, TRUE, &mi);
  }
  void setRadio(bool on) override {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE;
    GetMenuItemInfoA(menu_, pos_, TRUE, &mi);
    mi.fType |= MFT_RADIOCHECK;
    mi.fState = (mi.fState & ~MFS_CHECKED) | (on ? MFS_CHECKED : 0);
    SetMenuItemInfoA(menu_, pos_, TRUE, &mi);
  }
  void setText(const std::string& text) override {
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_STRING;
    mi.dwTypeData = const_cast<char*>(text.c_str());
    SetMenuItemInfoA(menu_, pos_, TRUE, &mi);
  }

 private:
  HMENU menu_;
  UINT pos_;
};

bool isMdiChildId(UINT id) { return id >= cmd::firstMdiChild; }
// The window list's ids: its entries from firstMdiChild, its separator.
constexpr UINT windowListSeparator = cmd::firstMdiChild + 0xFE;
constexpr size_t windowListMax = 0xF0;

// Replaces the recent-file placeholder of a popup by the list's entries.
void fillRecentFiles(HMENU popup) {
  Application* app = Application::instance();
  int count = GetMenuItemCount(popup);
  int at = -1;
  for (int i = 0; i < count; ++i) {
    UINT id = GetMenuItemID(popup, i);
    if (id >= cmd::recentFileFirst && id <= cmd::recentFileLast) {
      if (at < 0) at = i;
      DeleteMenu(popup, (UINT)i, MF_BYPOSITION);
      --i;
      --count;
    }
  }
  if (at < 0) return;
  RecentFileList* mru = app ? app->recentFiles() : nullptr;
  if (!mru || mru->size() == 0) {
    InsertMenuA(popup, (UINT)at, MF_BYPOSITION | MF_STRING | MF_GRAYED, cmd::recentFileFirst, "Recent File");
    return;
  }
  for (size_t i = 0; i < mru->size(); ++i)
    InsertMenuA(popup, (UINT)(at + (int)i), MF_BYPOSITION | MF_STRING, cmd::recentFileFirst + i,
                mru->menuText(i).c_str());
}

BOOL CALLBACK collectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoA(monitor, &mi))
    reinterpret_cast<std::vector<FramePlacement::Box>*>(data)->push_back(
        {(int)mi.rcWork.left, (int)mi.rcWork.top, (int)mi.rcWork.right, (int)mi.rcWork.bottom});
  return TRUE;
}

// Frames of the framework's class other than self: captioned, unowned,
// shown and neither minimized nor maximized (other starts of the program).
struct OtherFrames {
  HWND self;
  std::string cls;
  std::vector<FramePlacement::Box> boxes;
};

BOOL CALLBACK collectOtherFrame(HWND w, LPARAM data) {
  auto* o = reinterpret_cast<OtherFrames*>(data);
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  LONG style = GetWindowLongA(w, GWL_STYLE), ex = GetWindowLongA(w, GWL_EXSTYLE);
  if (w == o->self || o->cls != cls || !IsWindowVisible(w) || IsIconic(w) || IsZoomed(w) || GetWindow(w, GW_OWNER) ||
      (style & WS_CAPTION) != WS_CAPTION || (ex & WS_EX_TOOLWINDOW))
    return TRUE;
  RECT wr;
  GetWindowRect(w, &wr);
  o->boxes.push_back({(int)wr.left, (int)wr.top, (int)wr.right, (int)wr.bottom});
  return TRUE;
}

// The restored rectangle of a window placement is in workspace
// coordinates: relative to the primary monitor's work area.
POINT workspaceOrigin() {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  POINT zero{0, 0};
  if (!GetMonitorInfoA(MonitorFromPoint(zero, MONITOR_DEFAULTTOPRIMARY), &mi)) return zero;
  return {mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top};
}

}  // namespace

std::vector<FramePlacement::Box> screenWorkAreas() {
  std::vector<FramePlacement::Box> areas;
  EnumDisplayMonitors(nullptr, nullptr, collectWorkArea, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

void FrameWindow::savePlacement(Profile& profile) const {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!hwnd_ || !GetWindowPlacement(hwnd_, &wp)) return;
  POINT o = workspaceOrigin();
  FramePlacement p;
  p.rect = {(int)(wp.rcNormalPosition.left + o.x), (int)(wp.rcNormalPosition.top + o.y),
            (int)(wp.rcNormalPosition.right + o.x), (int)(wp.rcNormalPosition.bottom + o.y)};
  // The style, not showCmd: the frame is already hidden while it is destroyed.
  p.maximized = IsZoomed(hwnd_) || (IsIconic(hwnd_) && (wp.flags & WPF_RESTORETOMAXIMIZED));
  p.save(profile);
}

int FrameWindow::restorePlacement(Profile& profile) {
  FramePlacement p;
  if (!hwnd_) return SW_SHOW;
  bool saved = FramePlacement::load(profile, &p);
  FramePlacement::Box r;
  if (saved) {
    r = FramePlacement::onScreen(p.rect, screenWorkAreas());
  } else {
    RECT now;
    GetWindowRect(hwnd_, &now);
    r = {(int)now.left, (int)now.top, (int)now.right, (int)now.bottom};
  }
  // Another start of the program already stands there: this one steps
  // aside, or it would hide the first.
  OtherFrames others{hwnd_, std::string(Window::className()), {}};
  EnumWindows(collectOtherFrame, reinterpret_cast<LPARAM>(&others));
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  RECT want{r.left, r.top, r.right, r.bottom};
  FramePlacement::Box area;
  if (GetMonitorInfoA(MonitorFromRect(&want, MONITOR_DEFAULTTONEAREST), &mi))
    area = {(int)mi.rcWork.left, (int)mi.rcWork.top, (int)mi.rcWork.right, (int)mi.rcWork.bottom};
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME);
  FramePlacement::Box moved = FramePlacement::cascaded(r, others.boxes, area, step);
  if (saved || !(moved == r))
    SetWindowPos(hwnd_, nullptr, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return saved && p.maximized ? SW_SHOWMAXIMIZED : SW_SHOW;
}

void ControlBar::show(bool visible) {
  if (!hwnd_) return;
  ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
  if (frame_) frame_->recalcLayout();
}

FrameWindow::~FrameWindow() = default;

void FrameWindow::addBar(ControlBar* bar) {
  if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end()) bars_.push_back(bar);
  bar->frame_ = this;
  recalcLayout();
}

void FrameWindow::removeBar(ControlBar* bar) {
  bars_.erase(std::remove(bars_.begin(), bars_.end(), bar), bars_.end());
  if (statusBar_ == bar) statusBar_ = nullptr;
  if (static_cast<ControlBar*>(ribbonStatus_) == bar) ribbonStatus_ = nullptr;
  recalcLayout();
}

ControlBar* FrameWindow::barById(UINT id) const {
  for (ControlBar* b : bars_)
    if (b->hwnd() && (UINT)GetDlgCtrlID(b->hwnd()) == id) return b;
  return nullptr;
}

void FrameWindow::recalcLayout() {
  if (!hwnd_) return;
  RECT rc = clientRect();
  // Outermost first: each bar takes its strip off what is left. The status
  // bar goes first whatever its place: a short frame cuts the toolbars, not
  // it (the status control would keep its height and cover them).
  std::vector<ControlBar*> order;
  for (ControlBar* b : bars_)
    if (b == statusBar_ || b == static_cast<ControlBar*>(ribbonStatus_)) order.push_back(b);
  for (ControlBar* b : bars_)
    if (b != statusBar_ && b != static_cast<ControlBar*>(ribbonStatus_)) order.push_back(b);
  for (ControlBar* b : order) {
    if (!b->isVisible()) continue;
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    switch (b->side()) {
      case DockSide::top: {
        int t = std::min(b->thickness(w), std::max(0, h));
        MoveWindow(b->hwnd(), rc.left, rc.top, w, t, TRUE);
        rc.top += t;
        break;
      }
      case DockSide::bottom: {
        int t = std::min(b->thickness(w), std::max(0, h));
        MoveWindow(b->hwnd(), rc.left, rc.bottom - t, w, t, TRUE);
        rc.bottom -= t;
        break;
      }
      case DockSide::left: {
        int t = std::min(b->thickness(h), std::max(0, w));
        MoveWindow(b->hwnd(), rc.left, rc.top, t, h, TRUE);
        rc.left += t;
        break;
      }
      case DockSide::right: {
        int t = std::min(b->thickness(h), std::max(0, w));
        MoveWindow(b->hwnd(), rc.right - t, rc.top, t, h, TRUE);
        rc.right -= t;
        break;
      }
    }
  }
  inner_ = rc;
  layoutClient(rc);
}

std::vector<CommandTarget*> FrameWindow::commandRoute() {
  View* v = activeView();
  Document* d = v ? v->document() : nullptr;
  return {v, d, this, Application::instance()};
}

bool FrameWindow::routeCommandId(uint32_t id) { return routeCommand(commandRoute(), id); }

Document* FrameWindow::activeDocument() const {
  View* v = activeView();
  return v ? v->document() : nullptr;
}

void FrameWindow::updateMenuStates(HMENU popup) {
  fillRecentFiles(popup);
  std::vector<CommandTarget*> route = commandRoute();
  int count = GetMenuItemCount(popup);
  for (int i = 0; i < count; ++i) {
    UINT id = GetMenuItemID(popup, i);
    // Separators, submenus, the window list, a short menu's expand entry.
    if (id == 0 || id == (UINT)-1 || isMdiChildId(id) || id == expandMenuId) continue;
    MenuItemState state(popup, (UINT)i, id);
    routeUpdate(route, state);
  }
}

void FrameWindow::idleUpdate() {
  for (ControlBar* b : bars_)
    if (b->isVisible()) b->idleUpdate(this);
  // Floating windows shown before the frame (a floating bar or pane at
  // start) can end up under it once it is shown and activated.
  keepFloatingAbove();
}

void FrameWindow::setMessageText(const std::string& text) {
  if (statusBar_) statusBar_->setPaneText(0, text);
  if (ribbonStatus_) ribbonStatus_->setMessageText(text);
}

std::string FrameWindow::messageText() const {
  if (statusBar_) return statusBar_->paneText(0);
  if (ribbonStatus_) return ribbonStatus_->messageText();
  return std::string();
}

namespace {
struct Flyby {
  HWND from = nullptr;
  std::string before;  // the status text the help covers
  std::string shown;
};
Flyby flyby;

FrameWindow* flybyFrame() {
  Application* app = Application::instance();
  return app ? app->mainWindow() : nullptr;
}
}  // namespace

void showFlyby(HWND from, uint32_t id) { showFlybyText(from, id ? commandPrompt(id) : std::string()); }

void showFlybyText(HWND from, const std::string& prompt) {
  FrameWindow* f = flybyFrame();
  if (!f || !from) return;
  std::string now = f->messageText();
  // The text before the help, unless the help shows now: the text changed
  // under it (a search reported) or no help was showing.
  if (!flyby.from || now != flyby.shown) flyby.before = now;
  flyby.from = from;
  flyby.shown = prompt.empty() ? flyby.before : prompt;
  if (flyby.shown != now) f->setMessageText(flyby.shown);
}

void endFlyby(HWND from) {
  if (!flyby.from || flyby.from != from) return;
  FrameWindow* f = flybyFrame();
  if (f && f->messageText() == flyby.shown) f->setMessageText(flyby.before);
  flyby = Flyby();
}

bool FrameWindow::preTranslateMessage(MSG& msg) {
  if (accel_ && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
    return TranslateAcceleratorA(hwnd_, accel_, &msg) != 0;
  return false;
}

bool FrameWindow::onCommandMessage(uint32_t id, uint32_t code, HWND control) {
  // Menus (0), accelerators (1) and bar buttons (BN_CLICKED from a bar).
  if (code > 1) return false;
  return routeCommandId(id);
}

void FrameWindow::keepFloatingAbove() {
  if (!hwnd_ || !IsWindowVisible(hwnd_)) return;
  struct Owned {
    HWND frame;
    std::vector<HWND> floats;
  } owned{hwnd_, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM lp) CALLBACK -> BOOL {
        auto* o = reinterpret_cast<Owned*>(lp);
        if (GetWindow(w, GW_OWNER) == o->frame && IsWindowVisible(w) && dynamic_cast<MiniFrame*>(Window::fromHandle(w)))
          o->floats.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&owned));
  for (HWND f : owned.floats) {
    bool below = false;
    for (HWND w = GetWindow(hwnd_, GW_HWNDNEXT); w && !below; w = GetWindow(w, GW_HWNDNEXT)) below = w == f;
    if (!below) continue;
    // Right above the frame: after the window above it, or at the top.
    HWND above = GetWindow(hwnd_, GW_HWNDPREV);
    if (above && (GetWindowLongA(above, GWL_EXSTYLE) & WS_EX_TOPMOST)) above = nullptr;
    SetWindowPos(f, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

LRESULT FrameWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // A command sent from another thread or process runs inside the
      // message loop's wait, which then starts no idle pass: a posted
      // message wakes it so the bars show what the command changed.
      if (InSendMessage()) PostMessageA(hwnd_, WM_NULL, 0, 0);
      if (onCommandMessage(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) return 0;
      break;
    case WM_INITMENUPOPUP:
      if (!HIWORD(lParam)) updateMenuStates(reinterpret_cast<HMENU>(wParam));
      break;
    case WM_SIZE:
      recalcLayout();
      break;
    case WM_WINDOWPOSCHANGED: {
      // Shown, or moved in the stack: floating windows shown before their
      // frame was (a floating bar at start) must not stay under it.
      // The system may still restack the frame after this (when it is
      // first shown): the idle pass checks again.
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if ((wp->flags & SWP_SHOWWINDOW) || !(wp->flags & SWP_NOZORDER)) keepFloatingAbove();
      break;
    }
    case WM_NOTIFY: {
      // Tooltips of bars: the text of the command's string resource after
      // its newline.
      auto* h = reinterpret_cast<NMHDR*>(lParam);
      if (h->code == (UINT)TTN_GETDISPINFOA) {
        auto* di = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        if (!(di->uFlags & TTF_IDISHWND)) {
          static std::string tip;
          std::string s = loadStringResource((UINT)h->idFrom);
          size_t nl = s.find('\n');
          tip = nl == std::string::npos ? s : s.substr(nl + 1);
          di->lpszText = const_cast<char*>(tip.c_str());
          return 0;
        }
      }
      break;
    }
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------

MdiFrame::MdiFrame() {
  onCommand(cmd::windowCascade, [this](uint32_t) { SendMessageA(mdiClient_, WM_MDICASCADE, 0, 0); });
  onCommand(cmd::windowTileHorz, [this](uint32_t) { SendMessageA(mdiClient_, WM_MDITILE, MDITILE_HORIZONTAL, 0); });
  onCommand(cmd::windowTileVert, [this](uint32_t) { SendMessageA(mdiClient_, WM_MDITILE, MDITILE_VERTICAL, 0); });
  onCommand(cmd::windowArrange, [this](uint32_t) { SendMessageA(mdiClient_, WM_MDIICONARRANGE, 0, 0); });
  onCommand(cmd::windowNew, [this](uint32_t) {
    Document* d = activeDocument();
    if (!d || !d->docTemplate()) return;
    MdiChildFrame* f = d->docTemplate()->createNewFrame(d);
    if (f) d->docTemplate()->initialUpdateFrame(f, d);
  });
  auto needChild = [this](CommandState& s) { s.enable(activeChild() != nullptr); };
  onCommandUpdate(cmd::windowCascade, needChild);
  onCommandUpdate(cmd::windowTileHorz, needChild);
  onCommandUpdate(cmd::windowTileVert, needChild);
  onCommandUpdate(cmd::windowArrange, needChild);
  onCommandUpdate(cmd::windowNew, needChild);
}

MdiFrame::~MdiFrame() {
  // A window whose creation failed may have had no WM_DESTROY (Wine sends
  // none then): its filter goes here as well.
  if (Application* app = Application::instance()) app->removeMessageFilter(this);
  delete tabs_;
}

bool MdiFrame::loadFrame(UINT resourceId, DWORD style) {
  HINSTANCE m = moduleHandle();
  Application* app = Application::instance();
  std::string s = loadStringResource(resourceId, m);
  baseTitle_ = s.substr(0, s.find('\n'));
  if (baseTitle_.empty() && app) baseTitle_ = app->title();
  addToTitle_ = (style & frameAddToTitle) != 0;
  defaultMenu_ = LoadMenuA(m, MAKEINTRESOURCEA(resourceId));
  currentMenu_ = defaultMenu_;
  // The commands of every menu the frame shows, for customisation: the
  // document windows' menus first (they hold the most), then its own.
  menuCommands().clear();
  if (app)
    for (DocTemplate* t : app->docTemplates()) addMenusToCatalog(menuCommands(), t->menu());
  addMenusToCatalog(menuCommands(), defaultMenu_);
  if (HACCEL a = LoadAcceleratorsA(m, MAKEINTRESOURCEA(resourceId))) accel_ = a;
  bool setMain = app && !app->mainWindow();
  if (setMain) app->setMainWindow(this);
  creating_ = true;
  bool ok = create(0, nullptr, baseTitle_, (style & ~frameAddToTitle) | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                   CW_USEDEFAULT, CW_USEDEFAULT, nullptr, defaultMenu_);
  creating_ = false;
  if (!ok) {
    if (setMain) app->setMainWindow(nullptr);
    return false;
  }
  if (HICON icon = LoadIconA(m, MAKEINTRESOURCEA(resourceId))) {
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  return true;
}

int MdiFrame::onCreate(CREATESTRUCTA*) {
  // No window menu for the MDI client: the frame keeps the window list
  // itself (the system's list skipped hidden tabs and numbered the
  // windows apart from the frame's order).
  CLIENTCREATESTRUCT ccs{};
  ccs.hWindowMenu = nullptr;
  ccs.idFirstChild = cmd::firstMdiChild;
  mdiClient_ = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                               WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL |
                                   MDIS_ALLCHILDSTYLES,
                               0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>((UINT_PTR)wid::mdiClient), moduleHandle(),
                               &ccs);
  if (!mdiClient_) return -1;
  if (Application* app = Application::instance()) app->addMessageFilter(this);
  return 0;
}

HMENU MdiFrame::windowSubmenu(HMENU menu) const {
  if (!menu) return nullptr;
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    HMENU sub = GetSubMenu(menu, i);
    if (!sub) continue;
    int m = GetMenuItemCount(sub);
    for (int k = 0; k < m; ++k) {
      UINT id = GetMenuItemID(sub, k);
      if ((id >= cmd::windowNew && id <= cmd::windowTileVert) || (windowsDialogId_ && id == windowsDialogId_))
        return sub;
    }
  }
  return nullptr;
}

MdiChildFrame* MdiFrame::activeChild() const {
  if (!mdiClient_) return nullptr;
  HWND w = reinterpret_cast<HWND>(SendMessageA(mdiClient_, WM_MDIGETACTIVE, 0, 0));
  return dynamic_cast<MdiChildFrame*>(Window::fromHandle(w));
}

std::vector<MdiChildFrame*> MdiFrame::children() const { return children_; }

bool MdiFrame::activateNextChild(bool forward) {
  std::vector<MdiChildFrame*> kids;
  for (MdiChildFrame* c : children_)
    if (c->hwnd()) kids.push_back(c);
  if (kids.size() < 2) return false;
  size_t n = kids.size(), at = 0;
  for (size_t i = 0; i < n; ++i)
    if (kids[i] == activeChild()) at = i;
  activateChild(kids[forward ? (at + 1) % n : (at + n - 1) % n]);
  return true;
}

bool MdiFrame::filterMessage(MSG& m) {
  if (m.message != WM_KEYDOWN || (m.wParam != VK_TAB && m.wParam != VK_F6)) return false;
  if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return false;
  // Keys of this frame's windows (and of what floats for it) only.
  if (!hwnd_ || MiniFrame::keyRoot(m.hwnd) != hwnd_ || !IsWindowEnabled(hwnd_)) return false;
  activateNextChild(!(GetKeyState(VK_SHIFT) & 0x8000));
  return activeChild() != nullptr;
}

void MdiFrame::updateMenuStates(HMENU popup) {
  if (popup && (popup == windowSubmenu(currentMenu_) || popup == windowSubmenu(defaultMenu_))) fillWindowList(popup);
  FrameWindow::updateMenuStates(popup);
}

void MdiFrame::fillWindowList(HMENU popup) {
  // The entries of the last opening go, with their separator.
  for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) {
    UINT id = GetMenuItemID(popup, i);
    if (id != (UINT)-1 && isMdiChildId(id)) DeleteMenu(popup, (UINT)i, MF_BYPOSITION);
  }
  windowList_.clear();
  MdiChildFrame* active = activeChild();
  for (MdiChildFrame* c : children_) {
    if (!c->hwnd()) continue;
    if (windowList_.empty()) AppendMenuA(popup, MF_SEPARATOR, windowListSeparator, nullptr);
    std::string title;
    for (char ch : c->frameTitle()) {
      if (ch == '&') title += '&';
      title += ch;
    }
    size_t n = windowList_.size() + 1;
    std::string text = n < 10 ? "&" + std::to_string(n) + " " + title : std::to_string(n) + " " + title;
    AppendMenuA(popup, MF_STRING | (c == active ? MF_CHECKED : MF_UNCHECKED), cmd::firstMdiChild + windowList_.size(),
                text.c_str());
    windowList_.push_back(c->hwnd());
    if (windowList_.size() >= windowListMax) break;
  }
}

void MdiFrame::activateChild(MdiChildFrame* child) {
  if (!child || !child->hwnd()) return;
  SendMessageA(mdiClient_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->hwnd()), 0);
  if (tabsOn_) {
    // Tabs show one document at a time over the whole client.
    for (MdiChildFrame* c : children_)
      if (c != child && c->hwnd()) ShowWindow(c->hwnd(), SW_HIDE);
    ShowWindow(child->hwnd(), SW_SHOW);
  }
  if (View* v = child->activeView()) SetFocus(v->hwnd());
  if (tabs_) tabs_->refresh();
}

View* MdiFrame::activeView() const {
  MdiChildFrame* c = activeChild();
  return c ? c->activeView() : nullptr;
}

std::vector<CommandTarget*> MdiFrame::commandRoute() {
  std::vector<CommandTarget*> route;
  if (MdiChildFrame* c = activeChild()) {
    View* v = c->activeView();
    route.push_back(v);
    route.push_back(v ? v->document() : nullptr);
    route.push_back(c);
  }
  route.push_back(this);
  route.push_back(Application::instance());
  return route;
}

void MdiFrame::idleUpdate() {
  FrameWindow::idleUpdate();
  for (MdiChildFrame* c : children_) c->idleUpdate();
}

void MdiFrame::enableMdiTabs(bool on, const TabOptions& options) {
  tabsOn_ = on;
  tabOptions_ = options;
  if (on && !tabs_ && hwnd_) {
    tabs_ = new DocumentTabs(this, options.closeButtonOnActive, options.documentMenu);
    tabs_->createTabs(hwnd_);
  }
  if (tabs_) tabs_->setStyle(options.style, options.autoColors);
  if (tabs_ && tabs_->hwnd()) ShowWindow(tabs_->hwnd(), on ? SW_SHOW : SW_HIDE);
  if (mdiClient_) {
    // No sunken border around the documents in tab mode, and no scroll
    // bars: each document fills the client.
    LONG ex = GetWindowLongA(mdiClient_, GWL_EXSTYLE);
    SetWindowLongA(mdiClient_, GWL_EXSTYLE, on ? (ex & ~WS_EX_CLIENTEDGE) : (ex | WS_EX_CLIENTEDGE));
    LONG st = GetWindowLongA(mdiClient_, GWL_STYLE);
    SetWindowLongA(mdiClient_, GWL_STYLE, on ? (st & ~(WS_HSCROLL | WS_VSCROLL)) : (st | WS_HSCROLL | WS_VSCROLL));
    if (on) ShowScrollBar(mdiClient_, SB_BOTH, FALSE);
    SetWindowPos(mdiClient_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  recalcLayout();
}

void MdiFrame::layoutClient(const RECT& rect) {
  RECT rc = rect;
  if (tabsOn_ && tabs_ && tabs_->hwnd()) {
    // No taller than the room the bars leave (it would cover the status bar).
    int h = std::min<int>(DocumentTabs::height, std::max<int>(0, rc.bottom - rc.top));
    MoveWindow(tabs_->hwnd(), rc.left, rc.top, rc.right - rc.left, h, TRUE);
    rc.top += h;
  }
  if (mdiClient_) MoveWindow(mdiClient_, rc.left, rc.top, std::max(0L, rc.right - rc.left), std::max(0L, rc.bottom - rc.top), TRUE);
  if (tabsOn_ && mdiClient_) {
    RECT cr;
    GetClientRect(mdiClient_, &cr);
    for (MdiChildFrame* c : children_)
      if (c->hwnd()) MoveWindow(c->hwnd(), 0, 0, cr.right, cr.bottom, TRUE);
  }
}

void MdiFrame::enableWindowsDialog(uint32_t id, const std::string& menuText) {
  windowsDialogId_ = id;
  onCommand(id, [this](uint32_t) { onWindowsDialog(); });
  // The item goes at the end of the window menus that lack it.
  auto addTo = [&](HMENU menu) {
    HMENU sub = windowSubmenu(menu);
    if (sub && GetMenuState(sub, id, MF_BYCOMMAND) == (UINT)-1) AppendMenuA(sub, MF_STRING, id, menuText.c_str());
  };
  addTo(defaultMenu_);
  if (Application* app = Application::instance())
    for (DocTemplate* t : app->docTemplates()) addTo(t->menu());
}

void MdiFrame::onWindowsDialog() {
  WindowsDialog d(this);
  d.doModal();
}

void MdiFrame::acceptDroppedFiles(bool on) { DragAcceptFiles(hwnd_, on ? TRUE : FALSE); }

void MdiFrame::updateFrameTitle() {
  if (!hwnd_) return;
  std::string t = baseTitle_;
  MdiChildFrame* c = activeChild();
  if (addToTitle_ && c) t += " - " + c->frameTitle();
  if (text() != t) setText(t);
}

void MdiFrame::hideMenuBar() {
  menuHidden_ = true;
  if (menuBar_) menuBar_->show(false);
  if (hwnd_ && GetMenu(hwnd_)) {
    SetMenu(hwnd_, nullptr);
    recalcLayout();
  }
}

void MdiFrame::setMenuBar(MenuBar* bar) {
  menuBar_ = bar;
  if (!bar) return;
  if (hwnd_ && GetMenu(hwnd_)) SetMenu(hwnd_, nullptr);
  bar->setMenu(currentMenu_);
  if (menuHidden_) bar->show(false);
}

void MdiFrame::showMenuFor(MdiChildFrame* child) {
  if (menuHidden_) return;
  HMENU menu = defaultMenu_;
  if (child) {
    Document* d = child->activeDocument();
    if (d && d->docTemplate() && d->docTemplate()->menu()) menu = d->docTemplate()->menu();
  }
  if (menuBar_) {
    // The MDI client keeps the window list in the shown menu's window
    // menu; the frame itself has no menu.
    if (menu && menu != currentMenu_) {
      currentMenu_ = menu;
      menuBar_->setMenu(menu);
    }
    return;
  }
  if (menu) currentMenu_ = menu;
  if (menu && GetMenu(hwnd_) != menu) {
    SendMessageA(mdiClient_, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu), 0);
    DrawMenuBar(hwnd_);
  }
}

void MdiFrame::onChildCreated(MdiChildFrame* child) {
  children_.push_back(child);
  if (tabs_) tabs_->refresh();
}

void MdiFrame::onChildDestroyed(MdiChildFrame* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  if (tabs_) tabs_->refresh();
  MdiChildFrame* next = nullptr;
  for (MdiChildFrame* c : children_)
    if (c->hwnd()) next = c;
  if (!next) {
    showMenuFor(nullptr);
    updateFrameTitle();
  } else if (tabsOn_) {
    activateChild(next);
  }
}

void MdiFrame::onChildActivated(MdiChildFrame* child) {
  showMenuFor(child);
  updateFrameTitle();
  if (tabs_) tabs_->refresh();
}

bool MdiFrame::onCommandMessage(uint32_t id, uint32_t code, HWND control) {
  if (isMdiChildId(id)) {
    // An entry of the window list: the window it named when the menu
    // opened, if it is still there (tabs show it alone).
    size_t index = id - cmd::firstMdiChild;
    if (index < windowList_.size())
      for (MdiChildFrame* c : children_)
        if (c->hwnd() && c->hwnd() == windowList_[index]) activateChild(c);
    return true;
  }
  return FrameWindow::onCommandMessage(id, code, control);
}

bool MdiFrame::preTranslateMessage(MSG& msg) {
  if (mdiClient_ && !tabsOn_ && TranslateMDISysAccel(mdiClient_, &msg)) return true;
  // Keys outside the document windows (a toolbar's box, a floating bar)
  // get the active document window's keys first, as keys in it do.
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    MdiChildFrame* child = activeChild();
    HWND c = child ? child->hwnd() : nullptr;
    if (c && child->accelerators() && msg.hwnd != c && !IsChild(c, msg.hwnd) &&
        TranslateAcceleratorA(c, child->accelerators(), &msg))
      return true;
  }
  return FrameWindow::preTranslateMessage(msg);
}

LRESULT MdiFrame::defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefFrameProcA(hwnd_, mdiClient_, msg, wParam, lParam);
}

LRESULT MdiFrame::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  Application* app = Application::instance();
  switch (msg) {
    case WM_CREATE:
      return onCreate(reinterpret_cast<CREATESTRUCTA*>(lParam));
    case WM_SIZE:
      // Not DefFrameProc: it would give the MDI client the whole area.
      recalcLayout();
      return 0;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
      std::vector<std::string> files;
      for (UINT i = 0; i < n; ++i) {
        UINT len = DragQueryFileA(drop, i, nullptr, 0);
        std::string f((size_t)len + 1, '\0');
        DragQueryFileA(drop, i, f.data(), len + 1);
        f.resize(len);
        files.push_back(f);
      }
      DragFinish(drop);
      SetForegroundWindow(hwnd_);
      for (const std::string& f : files)
        if (app) app->openDocumentFile(f);
      return 0;
    }
    case WM_CLOSE: {
      // Asked from outside while a menu is tracked (a bar's, a tab's): the
      // menu ends first and the frame closes after it, or its bars would
      // go while their menu loop still runs on them.
      GUITHREADINFO gi{};
      gi.cbSize = sizeof gi;
      if (GetGUIThreadInfo(GetCurrentThreadId(), &gi) && (gi.flags & GUI_INMENUMODE)) {
        EndMenu();
        PostMessageA(hwnd_, WM_CLOSE, wParam, lParam);
        return 0;
      }
      if (app) app->closeAllDocuments(false);
      DestroyWindow(hwnd_);
      return 0;
    }
    case WM_DESTROY:
      if (app) app->removeMessageFilter(this);
      // A creation that failed ends no program: the caller decides.
      if (app && app->mainWindow() == this && !creating_) PostQuitMessage(0);
      break;
    default:
      break;
  }
  return FrameWindow::windowProc(msg, wParam, lParam);
}

void MdiFrame::postNcDestroy() {
  Application* app = Application::instance();
  if (app && app->mainWindow() == this) app->setMainWindow(nullptr);
  // A window whose creation failed leaves the object to loadFrame's caller.
  if (!creating_) delete this;
}

// ---------------------------------------------------------------------------

MdiChildFrame::MdiChildFrame() = default;
MdiChildFrame::~MdiChildFrame() = default;

bool MdiChildFrame::createChild(MdiFrame* frame, CreateContext* context) {
  mdiFrame_ = frame;
  context_ = context;
  if (context && context->docTemplate) accel_ = context->docTemplate->accelerators();
  DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
  if (frame->tabsEnabled()) {
    RECT cr;
    GetClientRect(frame->mdiClient(), &cr);
    x = y = 0;
    w = cr.right;
    h = cr.bottom;
  } else {
    style |= WS_OVERLAPPEDWINDOW;
  }
  std::string title = context && context->document ? context->document->title() : std::string();
  bool made = false;
  windowMade_ = &made;
  HWND hwnd = CreateWindowExA(WS_EX_MDICHILD, Window::className(), title.c_str(), style, x, y, w, h,
                              frame->mdiClient(), nullptr, moduleHandle(), this);
  if (hwnd) {
    context_ = nullptr;
    return true;
  }
  // A window made and destroyed again deleted this object with it; one
  // never made leaves the object to be deleted here, its only owner.
  if (!made) delete this;
  return false;
}

bool MdiChildFrame::onCreateClient(CREATESTRUCTA*, CreateContext* context) {
  return createView(context, wid::paneFirst) != nullptr;
}

View* MdiChildFrame::createView(CreateContext* context, UINT id) {
  if (!context || !context->newView) return nullptr;
  View* v = context->newView();
  if (!v) return nullptr;
  if (context->document) context->document->addView(v);
  if (!v->create(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, hwnd_,
                 reinterpret_cast<HMENU>((UINT_PTR)id))) {
    // A view whose creation failed was destroyed with its window, or never
    // had one.
    if (!v->hwnd() && context->document) {
      auto& views = context->document->views();
      if (std::find(views.begin(), views.end(), v) != views.end()) {
        context->document->removeView(v);
        delete v;
      }
    }
    return nullptr;
  }
  if (!activeView_) activeView_ = v;
  return v;
}

std::vector<CommandTarget*> MdiChildFrame::commandRoute() {
  View* v = activeView_;
  return {v, v ? v->document() : nullptr, this, mdiFrame_, Application::instance()};
}

std::string MdiChildFrame::frameTitle() const {
  Document* d = activeDocument();
  if (!d) return text();
  std::string t = d->title();
  // Several windows on one document are numbered.
  std::vector<MdiChildFrame*> frames;
  for (View* v : d->views())
    if (MdiChildFrame* f = v->parentFrame())
      if (std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
  if (frames.size() > 1)
    for (size_t i = 0; i < frames.size(); ++i)
      if (frames[i] == this) t += ":" + std::to_string(i + 1);
  return t;
}

void MdiChildFrame::updateFrameTitle() {
  if (!hwnd_) return;
  std::string t = frameTitle();
  if (text() != t) setText(t);
  if (mdiFrame_) {
    if (mdiFrame_->documentTabs()) mdiFrame_->documentTabs()->refresh();
    if (mdiFrame_->activeChild() == this) mdiFrame_->updateFrameTitle();
  }
}

void MdiChildFrame::activate() {
  if (mdiFrame_) mdiFrame_->activateChild(this);
}

bool MdiChildFrame::isActive() const { return mdiFrame_ && mdiFrame_->activeChild() == this; }

void MdiChildFrame::idleUpdate() {
  FrameWindow::idleUpdate();
  if (paneSite_) paneSite_->idleUpdate();
}

void MdiChildFrame::layoutClient(const RECT& area) {
  RECT rect = paneSite_ ? paneSite_->arrangeDocked(area) : area;
  // Every view fills the area the panes leave.
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (dynamic_cast<View*>(Window::fromHandle(c)))
      MoveWindow(c, rect.left, rect.top, std::max(0L, rect.right - rect.left), std::max(0L, rect.bottom - rect.top), TRUE);
}

LRESULT MdiChildFrame::defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefMDIChildProcA(hwnd_, msg, wParam, lParam);
}

LRESULT MdiChildFrame::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (windowMade_) {
    *windowMade_ = true;
    windowMade_ = nullptr;
  }
  switch (msg) {
    case WM_CREATE: {
      if (!onCreateClient(reinterpret_cast<CREATESTRUCTA*>(lParam), context_)) return -1;
      if (mdiFrame_) mdiFrame_->onChildCreated(this);
      recalcLayout();
      return 0;
    }
    case WM_SIZE: {
      LRESULT r = defaultProc(msg, wParam, lParam);
      recalcLayout();
      return r;
    }
    case WM_MDIACTIVATE:
      if (reinterpret_cast<HWND>(lParam) == hwnd_) {
        if (mdiFrame_) mdiFrame_->onChildActivated(this);
        if (activeView_) activeView_->onActivateView(true);
      } else if (reinterpret_cast<HWND>(wParam) == hwnd_ && activeView_) {
        activeView_->onActivateView(false);
      }
      break;
    case WM_SETFOCUS:
      if (activeView_ && activeView_->hwnd()) {
        SetFocus(activeView_->hwnd());
        return 0;
      }
      break;
    case WM_CLOSE: {
      Document* d = activeDocument();
      // The last window on a document closes the document.
      bool last = true;
      if (d)
        for (View* v : d->views())
          if (v->parentFrame() != this) last = false;
      if (d && last) {
        d->onCloseDocument();
        return 0;
      }
      SendMessageA(GetParent(hwnd_), WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd_), 0);
      return 0;
    }
    case WM_DESTROY:
      if (mdiFrame_) mdiFrame_->onChildDestroyed(this);
      break;
    default:
      break;
  }
  return FrameWindow::windowProc(msg, wParam, lParam);
}

void MdiChildFrame::postNcDestroy() { delete this; }

}  // namespace fw
