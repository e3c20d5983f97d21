// The ribbon's application menu: a column of entries with large pictures
// beside a pane of the recent documents or of the pointed entry's children.
#include "viewer/framework/Ribbon.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>

#include "viewer/framework/Application.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/LookManager.h"

namespace fw {

namespace {
// appMargin insets both the column and the pane. columnMin is the narrowest the column may be.
// arrowRoom is kept free at the right of an entry for its arrow; a click inside that strip only
// shows the entry's children.
constexpr int appMargin = 4, columnMin = 150, arrowRoom = 18;
HFONT appMenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Only an entry with no id, no text and no children counts as a separator. An entry with id 0 that
// has children is a parent, not a separator.
bool isSeparator(const RibbonMenuItem& m) { return m.id == 0 && m.text.empty() && m.children.empty(); }

// Makes the visible form of a menu text: "&Open\tCtrl+O" gives "Open", "R&&D" gives "R&D", and a
// lone '&' at the very end is kept as it is.
std::string shown(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      out += s[++i];
      continue;
    }
    if (s[i] == '\t') break;
    out += s[i];
  }
  return out;
}

// Returns the upper-cased letter after the first single '&', skipping "&&" pairs, so "R&&D &notes"
// gives 'N'. Returns 0 when the text has none.
char mnemonicOf(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '&') {
      if (s[i + 1] != '&') return (char)std::toupper((unsigned char)s[i + 1]);
      ++i;
    }
  return 0;
}

// Button presses that close the popup when they are aimed at any other window; the middle
// non-client button is included here as well.
bool isPressMessage(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
         m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN;
}
}  // namespace

// Registers the class once per process, guarded by the static flag. The window procedure is the
// shared Window entry point, which reaches windowProc below.
const char* ApplicationMenu::windowClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.style = CS_DROPSHADOW;
    wc.lpfnWndProc = Window::entryProc;
    wc.hInstance = moduleHandle();
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = "fwAppMenu";
    RegisterClassA(&wc);
    registered = true;
  }
  return "fwAppMenu";
}

// Reads the ribbon's list on every call, so the ribbon's application menu must not change while
// this popup is open.
const std::vector<RibbonMenuItem>& ApplicationMenu::entries() const { return ribbon_->applicationMenuItems(); }

// Id 0 and the recent-file ids always count as enabled. Any other id takes the first matching
// state captured in open(), and an id with no captured state is treated as enabled.
bool ApplicationMenu::entryEnabled(uint32_t id) const {
  if (id == 0) return true;
  if (id >= cmd::recentFileFirst && id <= cmd::recentFileLast) return true;
  for (const auto& s : states_)
    if (s.first == id) return s.second;
  return true;
}

// Measured on every call, and entryRect and hitEntry call it too. Width is margin + 40 picture
// room + text + arrowRoom + margin, and never less than columnMin; a 120 px text gives
// 4+40+120+18+4 = 186.
int ApplicationMenu::columnWidth() const {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, appMenuFont());
  int w = columnMin;
  for (const RibbonMenuItem& m : entries()) {
    std::string t = shown(m.text);
    SIZE sz{};
    GetTextExtentPoint32A(dc, t.c_str(), (int)t.size(), &sz);
    w = std::max(w, appMargin + 40 + (int)sz.cx + arrowRoom + appMargin);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return w;
}

// Stacks the entries from appMargin downwards, each separator separatorHeight tall and each other
// entry itemHeight tall. An index outside the list gives an empty rect, which no point falls
// inside.
RECT ApplicationMenu::entryRect(int index) const {
  int y = appMargin, w = columnWidth();
  const std::vector<RibbonMenuItem>& items = entries();
  for (int i = 0; i < (int)items.size(); ++i) {
    int h = isSeparator(items[(size_t)i]) ? separatorHeight : itemHeight;
    if (i == index) return RECT{appMargin, y, w, y + h};
    y += h;
  }
  return RECT{};
}

// The pane starts appMargin past the column, is recentWidth wide, and stops appMargin above the
// client bottom.
RECT ApplicationMenu::rightPane() const {
  RECT rc = clientRect();
  int left = columnWidth() + appMargin;
  return RECT{left, appMargin, left + ribbon_->recentWidth(), rc.bottom - appMargin};
}

// With shown_ naming an entry, the pane lists that entry's children, each keeping its own label
// flag. Otherwise it shows a heading followed by one line per recent file, whose ids count up from
// recentFileFirst. With no recent label set, the pane stays empty.
std::vector<ApplicationMenu::Right> ApplicationMenu::rightItems() const {
  std::vector<Right> out;
  if (shown_ >= 0 && shown_ < (int)entries().size()) {
    for (const RibbonMenuItem& c : entries()[(size_t)shown_].children) out.push_back({c.id, c.text, c.image, c.label});
    return out;
  }
  if (ribbon_->recentLabel().empty()) return out;
  out.push_back({0, ribbon_->recentLabel(), -1, true});
  Application* app = Application::instance();
  RecentFileList* mru = app ? app->recentFiles() : nullptr;
  for (size_t i = 0; mru && i < mru->size(); ++i)
    out.push_back({cmd::recentFileFirst + (uint32_t)i, mru->menuText(i), -1, false});
  return out;
}

// Headings are headingHeight tall; other lines are itemHeight tall among children and recentHeight
// tall in the recent list. The list is rebuilt on every call.
RECT ApplicationMenu::rightRect(int index) const {
  RECT pane = rightPane();
  int y = pane.top;
  std::vector<Right> items = rightItems();
  for (int i = 0; i < (int)items.size(); ++i) {
    const Right& r = items[(size_t)i];
    int h = r.label ? headingHeight : (shown_ >= 0 ? itemHeight : recentHeight);
    if (i == index) return RECT{pane.left, y, pane.right, y + h};
    y += h;
  }
  return RECT{};
}

std::string ApplicationMenu::rightHeading() const {
  std::vector<Right> items = rightItems();
  return !items.empty() && items[0].label ? shown(items[0].text) : std::string();
}

std::vector<std::string> ApplicationMenu::rightTexts() const {
  std::vector<std::string> out;
  for (const Right& r : rightItems())
    if (!r.label) out.push_back(shown(r.text));
  return out;
}

// Height is fixed for the life of the window. shown_ is set in turn to the recent list (-1) and to
// each entry that has children, the tallest pane is kept, and shown_ is restored, so changing the
// pane later never needs a resize.
bool ApplicationMenu::open(HWND owner, POINT at, bool byKeyboard, const std::vector<std::pair<uint32_t, bool>>& states) {
  states_ = states;
  bold_ = nullptr;
  LOGFONTA lf{};
  GetObjectA(appMenuFont(), sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  bold_ = CreateFontIndirectA(&lf);
  // As tall as the longer of the column and the right part at its fullest.
  int column = appMargin;
  for (const RibbonMenuItem& m : entries()) column += isSeparator(m) ? separatorHeight : itemHeight;
  int right = 0;
  {
    int saved = shown_;
    for (int s = -1; s < (int)entries().size(); ++s) {
      if (s >= 0 && entries()[(size_t)s].children.empty()) continue;
      shown_ = s;
      int h = 0;
      for (const Right& r : rightItems()) h += r.label ? headingHeight : (s >= 0 ? itemHeight : recentHeight);
      right = std::max(right, h);
    }
    shown_ = saved;
  }
  // Client width is the column, a gap, the pane, and a closing margin.
  int w = columnWidth() + appMargin + ribbon_->recentWidth() + appMargin;
  // column already holds the top margin; right does not, so appMargin is added to it before
  // comparing.
  int h = std::max(column, appMargin + right) + appMargin;
  DWORD style = WS_POPUP | WS_BORDER, exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  RECT r{0, 0, w, h};
  // Grows the rect by the border, so the client area is exactly w by h.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int ww = r.right - r.left, wh = r.bottom - r.top;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // Keeps the whole popup on the work area: with a right edge of 1920, ww 400 and at.x 1700, the
  // popup moves left to 1520.
  if (GetMonitorInfoA(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi)) {
    at.x = std::max(mi.rcWork.left, std::min(at.x, mi.rcWork.right - ww));
    at.y = std::max(mi.rcWork.top, std::min(at.y, mi.rcWork.bottom - wh));
  }
  if (!create(exStyle, windowClass(), "", style, at.x, at.y, ww, wh, owner, nullptr)) return false;
  // Opened from the keyboard, the popup starts with a selectable entry already highlighted.
  if (byKeyboard) moveHot(1);
  // Shown without activation so the owner keeps focus; keys reach the ribbon's loop through the
  // owner, not through this window.
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd_);
  return true;
}

// Separators are never hit; a miss returns -1.
int ApplicationMenu::hitEntry(POINT p) const {
  for (int i = 0; i < (int)entries().size(); ++i) {
    RECT r = entryRect(i);
    if (PtInRect(&r, p) && !isSeparator(entries()[(size_t)i])) return i;
  }
  return -1;
}

// Headings are never hit, so they cannot be highlighted or chosen.
int ApplicationMenu::hitRight(POINT p) const {
  std::vector<Right> items = rightItems();
  for (int i = 0; i < (int)items.size(); ++i) {
    RECT r = rightRect(i);
    if (PtInRect(&r, p) && !items[(size_t)i].label) return i;
  }
  return -1;
}

// Out-of-range entries and entries without children fall back to the recent list (-1). Changing
// the pane clears hotRight_, so an old index is never used against the new list.
void ApplicationMenu::showChildren(int entry) {
  int want = entry >= 0 && entry < (int)entries().size() && !entries()[(size_t)entry].children.empty() ? entry : -1;
  if (want != shown_) {
    shown_ = want;
    hotRight_ = -1;
  }
}

// A point over neither part, such as a margin, a separator or a heading, keeps the current
// highlight.
void ApplicationMenu::point(POINT p) {
  int e = hitEntry(p), r = hitRight(p);
  if (e >= 0) {
    hot_ = e;
    inRight_ = false;
    hotRight_ = -1;
    showChildren(e);
  } else if (r >= 0) {
    inRight_ = true;
    hotRight_ = r;
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// Zero and disabled ids are ignored. Destroying the window ends the ribbon's loop, which then
// routes chosen_.
void ApplicationMenu::choose(uint32_t id) {
  if (!id || !entryEnabled(id)) return;
  chosen_ = id;
  DestroyWindow(hwnd_);
}

// Wraps around in either direction and skips separators or headings: n=5, from 4 with +1 reaches
// 0, and from 0 with -1 reaches 4. With nothing hot, +1 starts at index 0 and -1 at n-1. An empty
// list, or one with nothing selectable, leaves the highlight unchanged.
void ApplicationMenu::moveHot(int step) {
  std::vector<Right> right = inRight_ ? rightItems() : std::vector<Right>{};
  int n = inRight_ ? (int)right.size() : (int)entries().size();
  int from = inRight_ ? hotRight_ : hot_;
  int base = from < 0 ? (step > 0 ? -1 : 0) : from;
  for (int k = 1; k <= n; ++k) {
    int i = ((base + step * k) % n + n) % n;
    if (inRight_ ? right[(size_t)i].label : isSeparator(entries()[(size_t)i])) continue;
    if (inRight_) {
      hotRight_ = i;
    } else {
      hot_ = i;
      showChildren(i);
    }
    break;
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void ApplicationMenu::key(UINT vk) {
  switch (vk) {
    case VK_DOWN: moveHot(1); return;
    case VK_UP: moveHot(-1); return;
    case VK_RIGHT:
      // Entering the pane is allowed only while it shows the hot entry's children, never the
      // recent list.
      if (!inRight_ && hot_ >= 0 && shown_ == hot_) {
        inRight_ = true;
        hotRight_ = -1;
        moveHot(1);
      }
      return;
    case VK_LEFT:
      if (inRight_) {
        inRight_ = false;
        hotRight_ = -1;
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return;
    case VK_ESCAPE:
      if (inRight_) {
        // A first Escape leaves the pane for the column; only a second one closes the menu.
        key(VK_LEFT);
      } else {
        DestroyWindow(hwnd_);
      }
      return;
    case VK_RETURN:
      if (inRight_) {
        std::vector<Right> items = rightItems();
        if (hotRight_ >= 0 && hotRight_ < (int)items.size()) choose(items[(size_t)hotRight_].id);
      } else if (hot_ >= 0) {
        const RibbonMenuItem& m = entries()[(size_t)hot_];
        // An entry with no command but with children is entered instead of chosen.
        if (m.id)
          choose(m.id);
        else if (!m.children.empty())
          key(VK_RIGHT);
      }
      return;
    default:
      return;
  }
}

// Matching ignores case. The first enabled match ends the search.
void ApplicationMenu::character(char c) {
  char up = (char)std::toupper((unsigned char)c);
  // The part in use first: the right one's entries, then the column's.
  if (inRight_ || shown_ < 0)
    for (const Right& r : rightItems())
      if (!r.label && mnemonicOf(r.text) == up && entryEnabled(r.id)) {
        choose(r.id);
        return;
      }
  // A matching entry with a command is chosen; a matching parent is made hot, shown and entered.
  for (int i = 0; i < (int)entries().size(); ++i) {
    const RibbonMenuItem& m = entries()[(size_t)i];
    if (mnemonicOf(m.text) != up || !entryEnabled(m.id)) continue;
    if (m.id) {
      choose(m.id);
    } else if (!m.children.empty()) {
      hot_ = i;
      showChildren(i);
      key(VK_RIGHT);
    }
    return;
  }
}

void ApplicationMenu::paint(HDC dc) {
  const LookColors& look = currentLook();
  RECT rc = clientRect();
  FillRect(dc, &rc, GetSysColorBrush(COLOR_MENU));
  RECT pane = rightPane();
  // The pane is filled with the current look's active tab colour, with a shadow-coloured line
  // drawn just left of it.
  HBRUSH pb = CreateSolidBrush(lookColor(look.activeTab));
  FillRect(dc, &pane, pb);
  DeleteObject(pb);
  HGDIOBJ oldFont = SelectObject(dc, appMenuFont());
  SetBkMode(dc, TRANSPARENT);
  HPEN line = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, line);
  MoveToEx(dc, pane.left - 2, pane.top, nullptr);
  LineTo(dc, pane.left - 2, pane.bottom);
  auto drawLine = [&](const RECT& r, const std::string& text, uint32_t id, int image, bool hot, bool large, bool arrow) {
    bool on = entryEnabled(id);
    if (hot && on) {
      FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, GetSysColor(on ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
    }
    // A picture comes from the entry's own image index, else from the command's image. Large lines
    // always indent their text past the picture room, so the column's texts line up whether or not
    // a picture exists.
    int size = large ? 32 : 16;
    HIMAGELIST list = nullptr;
    int index = -1;
    if (image >= 0) {
      list = ribbon_->imageList(large ? ribbon_->appLarge_ : ribbon_->appSmall_, size);
      index = image;
    }
    if (!list && id) ribbon_->commandImage(id, large, &list, &index);
    int tx = r.left + 8;
    if (large || list) {
      if (list && index >= 0)
        ImageList_Draw(list, index, dc, r.left + 4, (r.top + r.bottom) / 2 - size / 2, on ? ILD_TRANSPARENT : ILD_BLEND50);
      tx = r.left + 4 + size + 8;
    }
    RECT tr{tx, r.top, r.right - (arrow ? arrowRoom : 0), r.bottom};
    std::string t = shown(text);
    DrawTextA(dc, t.c_str(), (int)t.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    if (arrow) {
      int cx = r.right - arrowRoom / 2, cy = (r.top + r.bottom) / 2;
      // Four vertical strokes that shrink by one pixel at each end form a right-pointing triangle:
      // seven pixels tall at cx-2 down to one at cx+1.
      for (int k = 0; k < 4; ++k) {
        MoveToEx(dc, cx - 2 + k, cy - 3 + k, nullptr);
        LineTo(dc, cx - 2 + k, cy + 4 - k);
      }
    }
  };
  const std::vector<RibbonMenuItem>& items = entries();
  for (int i = 0; i < (int)items.size(); ++i) {
    RECT r = entryRect(i);
    const RibbonMenuItem& m = items[(size_t)i];
    if (isSeparator(m)) {
      int y = (r.top + r.bottom) / 2;
      MoveToEx(dc, r.left + 40, y, nullptr);
      LineTo(dc, r.right - 4, y);
      continue;
    }
    drawLine(r, m.text, m.id, m.image, i == hot_ && !inRight_, true, !m.children.empty());
    // Frames the entry whose children are showing while the highlight is elsewhere, so the link to
    // the pane stays visible.
    if (i == shown_ && (i != hot_ || inRight_)) FrameRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  std::vector<Right> right = rightItems();
  for (int i = 0; i < (int)right.size(); ++i) {
    RECT r = rightRect(i);
    const Right& it = right[(size_t)i];
    if (it.label) {
      // A heading in bold over a line.
      HGDIOBJ o = SelectObject(dc, bold_ ? bold_ : appMenuFont());
      SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
      RECT tr{r.left + 8, r.top, r.right - 4, r.bottom - 2};
      std::string t = shown(it.text);
      DrawTextA(dc, t.c_str(), (int)t.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, o);
      MoveToEx(dc, r.left + 4, r.bottom - 2, nullptr);
      LineTo(dc, r.right - 4, r.bottom - 2);
      continue;
    }
    // Only children use large pictures; recent lines are small and never carry an arrow.
    drawLine(r, it.text, it.id, it.image, inRight_ && i == hotRight_, shown_ >= 0, false);
  }
  // The pen was created here and is deleted; the font is a stock object and is only deselected.
  SelectObject(dc, oldPen);
  DeleteObject(line);
  SelectObject(dc, oldFont);
}

LRESULT ApplicationMenu::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const unsigned how = paintBuffered | paintPrintClient | paintNoErase;
  LRESULT painted;
  if (answerPaint(msg, wParam, how, [this](HDC dc) { paint(dc); }, painted)) return painted;
  switch (msg) {
    case WM_MOUSEMOVE:
      // Casting to short keeps coordinates left of or above the client area negative.
      point(POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      return 0;
    // Choosing happens on release. Presses outside the popup never get here because the ribbon's
    // loop swallows them.
    case WM_LBUTTONUP: {
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      point(p);
      int e = hitEntry(p), r = hitRight(p);
      if (e >= 0) {
        const RibbonMenuItem& m = entries()[(size_t)e];
        // The arrow part of an entry with both shows its children only.
        RECT er = entryRect(e);
        bool arrowPart = !m.children.empty() && p.x >= er.right - arrowRoom;
        if (m.id && !arrowPart) choose(m.id);
      } else if (r >= 0) {
        std::vector<Right> items = rightItems();
        choose(items[(size_t)r].id);
      }
      return 0;
    }
    // Clicks must not activate the popup, or the owner would lose focus and its keys.
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ACTIVATEAPP:
      // Losing the application's activation closes the menu through the default handling of
      // WM_CLOSE.
      if (!wParam) PostMessageA(hwnd_, WM_CLOSE, 0, 0);
      break;
    case WM_NCDESTROY:
      if (bold_) DeleteObject(bold_);
      bold_ = nullptr;
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- the ribbon's side

void RibbonBar::openApplicationMenu(bool byKeyboard) {
  // The popup opens under the application button, converted to screen coordinates.
  RECT r = applicationButtonRect();
  POINT at{r.left, r.bottom};
  ClientToScreen(hwnd_, &at);
  std::vector<CommandTarget*> route = frame_ ? frame_->commandRoute() : std::vector<CommandTarget*>{};
  std::vector<std::pair<uint32_t, bool>> states;
  // Recursion needs a std::function. Every command id in the tree, however deep, is asked once
  // through the route, and the answers form the states fixed for this opening.
  std::function<void(const std::vector<RibbonMenuItem>&)> collect = [&](const std::vector<RibbonMenuItem>& items) {
    for (const RibbonMenuItem& m : items) {
      if (m.id) {
        CommandStateRecord s;
        s.reset(m.id);
        routeUpdate(route, s);
        states.push_back({m.id, s.enabled});
      }
      collect(m.children);
    }
  };
  collect(appMenu_);
  ApplicationMenu menu(this);
  if (!menu.open(hwnd_, at, byKeyboard, states)) return;
  HWND popup = menu.hwnd();
  if (appMenuHook_) appMenuHook_(menu);
  // As a menu runs: the keys are the menu's; a press outside it closes it.
  ReleaseCapture();
  while (IsWindow(popup)) {
    MSG m;
    BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) {
      // A WM_QUIT is posted again so the outer loop still sees it and ends; an error result also
      // closes the menu.
      if (got == 0) PostQuitMessage((int)m.wParam);
      DestroyWindow(popup);
      break;
    }
    bool inside = m.hwnd == popup;
    // The outside press closes the menu and is swallowed, not dispatched.
    if (isPressMessage(m.message) && !inside) {
      DestroyWindow(popup);
      continue;
    }
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      // Alt or F10 toggles the menu shut and is swallowed. Any other key goes to the menu
      // whichever window it was aimed at, and TranslateMessage yields the character for the branch
      // below.
      if (m.wParam == VK_MENU || m.wParam == VK_F10) {
        DestroyWindow(popup);
        continue;
      }
      menu.key((UINT)m.wParam);
      TranslateMessage(&m);
      continue;
    }
    if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
      // Only characters above space count, so Enter, Escape and other control characters, already
      // handled at key-down, are not matched twice.
      if ((unsigned char)m.wParam > ' ') menu.character((char)m.wParam);
      continue;
    }
    // Remaining keyboard messages, such as key-ups, are dropped so the frame never sees them while
    // the menu runs.
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
    DispatchMessageA(&m);
  }
  // Runs only after the popup is gone; chosen() stays 0 when the menu closed without a choice.
  if (uint32_t id = menu.chosen()) routeCommand(route, id);
}

}  // namespace fw
