/*
 * Draws and drives a ribbon bar, its hover tips and a ribbon-style status bar on Win32. RibbonBar
 * keeps categories, tab-row elements, quick-access commands and an application menu. layoutItems
 * recomputes every element's rectangle on demand from those lists and the stock font. Painting,
 * clicks, hover tips, key tips and idle state updates all walk that one ordered list: quick-access
 * buttons first, then tab-row elements placed from the right, then the active category's panel
 * items. Keyboard access runs through an application message filter that shows key tips on two
 * levels and matches the letters typed. RibbonStatusBar lays out text panes and an optional zoom
 * slider from the right edge, and both bars send chosen commands to the frame's command route.
 */
#include "viewer/framework/Ribbon.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <map>

#include "viewer/framework/Application.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/DockPane.h"
#include "viewer/framework/KeyTips.h"
#include "viewer/framework/LookManager.h"
#include "viewer/framework/MenuDisplay.h"
#include "viewer/framework/MiniFrame.h"
#include "viewer/framework/Toolbar.h"

namespace fw {

namespace {
// Width of the application button; the quick-access row and the category tabs both start 10 pixels
// to the right of it, at x 64.
constexpr int appButtonWidth = 54;
// Height of one small panel element; stacked small elements advance by this plus 2 pixels each.
constexpr int smallButtonHeight = 22;
// Height kept free at the bottom of each panel for its name; element columns stop above it.
constexpr int panelCaption = 16;
// The stock GUI font is shared and never deleted here. Layout and painting both select it, so
// measured widths match what is drawn.
HFONT ribbonFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The width in pixels depends on the font currently selected into dc, so callers select ribbonFont
// first.
int textWidth(HDC dc, const std::string& s) {
  SIZE sz{};
  GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
  return sz.cx;
}

// Drops single ampersands, which mark mnemonics, and keeps one of each doubled pair: "&File" gives
// "File", "a&&b" gives "a&b". A trailing '&' is kept.
std::string withoutAmpersands(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // For "a&&b" the '&' at index 1 is kept because its next character is '&'. The one at index 2
    // is skipped because 'b' follows it.
    if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&') continue;
    out += s[i];
  }
  return out;
}
}  // namespace

// ---------------------------------------------------------------- tips

const char* TipWindow::windowClass() {
  // The class is registered on the first call only; later calls just return its name.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    // With CS_SAVEBITS the system restores the screen under the tip when it hides, instead of
    // asking the windows beneath to repaint.
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = Window::entryProc;
    wc.hInstance = moduleHandle();
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = "fwTip";
    RegisterClassA(&wc);
    registered = true;
  }
  return "fwTip";
}

// The bold font is created lazily in show, so it may still be null here.
TipWindow::~TipWindow() {
  if (bold_) DeleteObject(bold_);
}

// Measures the title (bold, one line) and the wrapped text (normal font) with DT_CALCRECT, then
// moves both into place: the title at margin,margin and the text below it. show uses this to size
// the window and WM_PAINT uses it to draw, so sizes and positions agree.
void TipWindow::layout(HDC dc, RECT* title, RECT* text) const {
  HGDIOBJ old = SelectObject(dc, bold_);
  *title = RECT{0, 0, 0, 0};
  // DT_CALCRECT only measures: it sets right and bottom to the text's extent without drawing.
  if (!title_.empty()) DrawTextA(dc, title_.c_str(), -1, title, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, ribbonFont());
  *text = RECT{0, 0, maxTextWidth, 0};
  if (!text_.empty())
    DrawTextA(dc, text_.c_str(), -1, text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  else
    *text = RECT{0, 0, 0, 0};
  // The caller's DC gets its original font back before returning.
  SelectObject(dc, old);
  OffsetRect(title, margin, margin);
  // The text starts at title->bottom, which is margin plus the title height. The gap is added only
  // when a title exists, so a tip without a title starts its text at margin.
  OffsetRect(text, margin, title->bottom + (title_.empty() ? 0 : gap));
}

// Stores the two strings and creates the bold font and the window on first use. It then sizes the
// window to the content, clamps it to the monitor's work area and shows it topmost without taking
// focus.
void TipWindow::show(HWND owner, POINT at, const std::string& title, const std::string& text) {
  title_ = title;
  text_ = text;
  if (!bold_) {
    LOGFONTA lf{};
    GetObjectA(ribbonFont(), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    bold_ = CreateFontIndirectA(&lf);
  }
  // The window is created once and reused. If creation fails the tip is simply not shown.
  // WS_EX_NOACTIVATE keeps the focus where it was.
  if (!hwnd_ && !create(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, windowClass(), "", WS_POPUP | WS_BORDER,
                        0, 0, 0, 0, owner, nullptr))
    return;
  // Readable from outside as one text: the title, a line end, the text.
  setText(title_.empty() || text_.empty() ? title_ + text_ : title_ + "\n" + text_);
  // Measuring needs a DC of the tip window; it is released as soon as layout returns.
  HDC dc = GetDC(hwnd_);
  RECT t, d;
  layout(dc, &t, &d);
  ReleaseDC(hwnd_, dc);
  // Both rectangles start at margin, so adding margin on the far side gives equal padding.
  // Example: text right 180 and margin m gives a client width of 180+m.
  RECT r{0, 0, std::max(t.right, d.right) + margin, std::max(t.bottom, d.bottom) + margin};
  // Turns the client size into the window size, border included.
  AdjustWindowRectEx(&r, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOOLWINDOW);
  int w = r.right - r.left, h = r.bottom - r.top;
  // On the monitor of the element, never past its edges.
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // Example: work area right 1920, tip width 300, at.x 1800 gives min(1800,1620) = 1620. For a tip
  // wider than the work area the outer max wins and its left edge sits at rcWork.left.
  if (GetMonitorInfoA(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi)) {
    at.x = std::max(mi.rcWork.left, std::min(at.x, mi.rcWork.right - w));
    at.y = std::max(mi.rcWork.top, std::min(at.y, mi.rcWork.bottom - h));
  }
  SetWindowPos(hwnd_, HWND_TOPMOST, at.x, at.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // The window may already be visible with older text, so it is repainted in full.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Only hides; the window and font stay for the next show.
void TipWindow::hide() {
  if (hwnd_ && IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
}

// Paints the background and both texts in the system tooltip colours. Mouse clicks and hit tests
// pass through the tip.
LRESULT TipWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT rc = clientRect();
      FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      RECT t, d;
      // The layout is redone with the paint DC so positions match the size chosen in show.
      layout(dc, &t, &d);
      HGDIOBJ old = SelectObject(dc, bold_);
      if (!title_.empty()) DrawTextA(dc, title_.c_str(), -1, &t, DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, ribbonFont());
      if (!text_.empty()) DrawTextA(dc, text_.c_str(), -1, &d, DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    // Clicking the tip never activates it.
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    // HTTRANSPARENT hands mouse input to the window below in the same thread, so the ribbon keeps
    // getting WM_MOUSEMOVE while the pointer is over its own tip.
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- ribbon

RibbonBar::~RibbonBar() {
  // The application's message filter list holds this pointer, so it is taken out before the object
  // goes away.
  if (Application* app = Application::instance()) app->removeMessageFilter(this);
  if (appButtonImage_) DeleteObject(appButtonImage_);
}

// Creates the ribbon as a child of the frame docked at the top. It registers the ribbon as one of
// the frame's bars and as an application message filter, which is how key tips see keystrokes.
bool RibbonBar::createRibbon(FrameWindow* frame, UINT id) {
  side_ = DockSide::top;
  if (!create(0, nullptr, "Ribbon", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, frame->hwnd(),
              reinterpret_cast<HMENU>((UINT_PTR)id)))
    return false;
  frame->addBar(this);
  if (Application* app = Application::instance()) app->addMessageFilter(this);
  // The application button's menu takes the menu bar's place.
  if (auto* mdi = dynamic_cast<MdiFrame*>(frame)) mdi->hideMenuBar();
  return true;
}

void RibbonBar::setApplicationButton(const std::string& caption, const std::vector<RibbonMenuItem>& menu,
                                     const std::string& recentLabel, int recentWidth) {
  appCaption_ = caption;
  appMenu_ = menu;
  recentLabel_ = recentLabel;
  // Negative widths become 0.
  recentWidth_ = std::max(0, recentWidth);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void RibbonBar::setApplicationImages(UINT buttonBitmap, UINT smallImages, UINT largeImages) {
  // The previous bitmap is deleted first. A zero resource id leaves no picture, and the caption
  // alone is drawn.
  if (appButtonImage_) DeleteObject(appButtonImage_);
  appButtonImage_ = buttonBitmap ? static_cast<HBITMAP>(LoadImageA(moduleHandle(), MAKEINTRESOURCEA(buttonBitmap),
                                                                   IMAGE_BITMAP, 0, 0, 0))
                                 : nullptr;
  // These are bitmap resource ids; image lists are built from them on demand by imageList.
  appSmall_ = smallImages;
  appLarge_ = largeImages;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

// This strip serves elements outside any category, such as tab-row elements, and only at small
// size.
void RibbonBar::setPanelImages(UINT smallImages) { panelImages_ = smallImages; }

// Caches one image list per (bitmap id, size) pair for the life of the process, shared by every
// ribbon. A failed load is cached as null too, so it is not retried.
HIMAGELIST RibbonBar::imageList(UINT bitmap, int size) {
  static std::map<std::pair<UINT, int>, HIMAGELIST> lists;
  if (!bitmap) return nullptr;
  auto it = lists.find({bitmap, size});
  if (it != lists.end()) return it->second;
  HIMAGELIST list = nullptr;
  HBITMAP b = static_cast<HBITMAP>(LoadImageA(moduleHandle(), MAKEINTRESOURCEA(bitmap), IMAGE_BITMAP, 0, 0, 0));
  if (b) {
    BITMAP bm{};
    GetObjectA(b, sizeof bm, &bm);
    // The bitmap is a horizontal strip of square images: a strip 160 pixels wide at size 16 holds
    // 10.
    int count = bm.bmWidth / size;
    // A strip narrower than one image, or shorter than the size, gives no list.
    if (count > 0 && bm.bmHeight >= size) {
      list = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, count, 0);
      // Pixels of this grey become transparent. If adding fails the half-built list is destroyed
      // and null is cached.
      if (list && ImageList_AddMasked(list, b, RGB(192, 192, 192)) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
      }
    }
    // The list holds its own images after ImageList_AddMasked, so the loaded bitmap is deleted.
    DeleteObject(b);
  }
  lists[{bitmap, size}] = list;
  return list;
}

// Picks the category's large or small strip, or panelImages_ when category is not a valid index.
// Large pictures exist only for categories. It fails for a negative image index, a missing list or
// an index past the list's count.
bool RibbonBar::elementImage(const RibbonItem& item, int category, bool large, HIMAGELIST* list, int* index) const {
  if (item.image < 0) return false;
  UINT bitmap = panelImages_;
  if (category >= 0 && category < (int)categories_.size())
    bitmap = large ? categories_[(size_t)category].largeImages : categories_[(size_t)category].smallImages;
  else if (large)
    return false;
  HIMAGELIST l = imageList(bitmap, large ? 32 : 16);
  if (!l || item.image >= ImageList_GetImageCount(l)) return false;
  *list = l;
  *index = item.image;
  return true;
}

// Looks for a picture in this order: panel items and hidden items of each category, tab-row
// elements, the application menu at any depth, then the shared command images. An entry with the
// id but no usable picture does not stop the search, so a later entry with a picture can still
// supply one.
bool RibbonBar::commandImage(uint32_t id, bool large, HIMAGELIST* list, int* index) const {
  if (!id) return false;
  for (size_t c = 0; c < categories_.size(); ++c) {
    for (const RibbonPanel& p : categories_[c].panels)
      for (const RibbonItem& it : p.items)
        if (it.id == id && elementImage(it, (int)c, large, list, index)) return true;
    for (const RibbonItem& it : categories_[c].hidden)
      if (it.id == id && elementImage(it, (int)c, large, list, index)) return true;
  }
  for (const RibbonItem& it : tabElements_)
    if (it.id == id && elementImage(it, -1, large, list, index)) return true;
  // The application menu's entries, their children too.
  std::function<bool(const std::vector<RibbonMenuItem>&)> inMenu = [&](const std::vector<RibbonMenuItem>& items) {
    for (const RibbonMenuItem& m : items) {
      if (m.id == id && m.image >= 0) {
        HIMAGELIST l = imageList(large ? appLarge_ : appSmall_, large ? 32 : 16);
        if (l && m.image < ImageList_GetImageCount(l)) {
          *list = l;
          *index = m.image;
          return true;
        }
      }
      if (inMenu(m.children)) return true;
    }
    return false;
  };
  if (inMenu(appMenu_)) return true;
  // The shared command images hold small pictures only, so a large request ends here.
  if (large) return false;
  int image = CommandImages::instance().imageOf(id);
  if (image < 0) return false;
  *list = CommandImages::instance().list();
  *index = image;
  return true;
}

// The category is stored by value; the new tab shows after the repaint.
void RibbonBar::addCategory(const RibbonCategory& category) {
  categories_.push_back(category);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

// Tab-row elements appear on the next layout; there is no repaint here.
void RibbonBar::addTabElement(const RibbonItem& item) { tabElements_.push_back(item); }

// Visits every command, in the order used for name lookups: panel items with their menus, hidden
// items, tab-row elements, then the application menu. Ids of 0 and repeated ids are visited too,
// so callers filter.
void RibbonBar::forEachCommand(const std::function<void(uint32_t id, const std::string& text)>& visit) const {
  std::function<void(const std::vector<RibbonMenuItem>&)> inMenu = [&](const std::vector<RibbonMenuItem>& items) {
    for (const RibbonMenuItem& m : items) {
      visit(m.id, m.text);
      inMenu(m.children);
    }
  };
  auto inItem = [&](const RibbonItem& it) {
    visit(it.id, it.text);
    inMenu(it.menu);
  };
  for (const RibbonCategory& c : categories_) {
    for (const RibbonPanel& p : c.panels)
      for (const RibbonItem& it : p.items) inItem(it);
    for (const RibbonItem& it : c.hidden) inItem(it);
  }
  for (const RibbonItem& it : tabElements_) inItem(it);
  inMenu(appMenu_);
}

// A tracker_ set on the bar replaces the modal TrackPopupMenu. TPM_RETURNCMD makes the call return
// the chosen id, or 0 when cancelled, and TPM_NONOTIFY sends no command messages.
UINT RibbonBar::chooseFromMenu(HMENU menu, POINT screen) {
  return tracker_ ? tracker_(menu, hwnd_, screen)
                  : (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, screen.x, screen.y, 0,
                                         hwnd_, nullptr);
}

// The given ids become the defaults. known adds every nonzero command of the ribbon, so the saved
// profile may hold any of them, not just the defaults.
void RibbonBar::setQuickAccess(const std::vector<uint32_t>& ids) {
  quick_ = QuickAccessList(ids);
  // Any command of the ribbon may stand there.
  std::vector<uint32_t> known = ids;
  forEachCommand([&](uint32_t id, const std::string&) {
    if (id) known.push_back(id);
  });
  // The saved list is read from the application profile, with known passed as the ids this ribbon
  // can place.
  if (Application* app = Application::instance()) quick_.load(app->profile(), known);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

// Runs after every add or remove: it saves to the profile, forgets the hovered element and
// repaints.
void RibbonBar::quickAccessChanged() {
  if (Application* app = Application::instance()) quick_.save(app->profile());
  // tipItem_ indexes the layout list, and every quick button added or removed shifts all later
  // indexes.
  tipItem_ = -1;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

bool RibbonBar::addToQuickAccess(uint32_t id) {
  if (!quick_.add(id)) return false;
  quickAccessChanged();
  return true;
}

bool RibbonBar::removeFromQuickAccess(uint32_t id) {
  if (!quick_.remove(id)) return false;
  quickAccessChanged();
  return true;
}

// The defaults come first, then each category's hidden items not already listed. The order gives
// the 1-based menu ids in openQuickAccessMenu.
std::vector<uint32_t> RibbonBar::quickAccessOffers() const {
  std::vector<uint32_t> offers = quick_.defaults();
  for (const RibbonCategory& c : categories_)
    for (const RibbonItem& it : c.hidden)
      if (it.id && std::find(offers.begin(), offers.end(), it.id) == offers.end()) offers.push_back(it.id);
  return offers;
}

// Uses the first nonempty text in forEachCommand order, then the command tooltip, then "Command
// <id>". Example: "&Save As..." becomes "Save As".
std::string RibbonBar::commandName(uint32_t id) const {
  std::string found;
  forEachCommand([&](uint32_t at, const std::string& text) {
    if (found.empty() && at == id && !text.empty()) found = text;
  });
  if (found.empty()) found = commandTooltip(id);
  if (found.empty()) return "Command " + std::to_string(id);
  // As a name: no mnemonic, no dots of a dialog.
  found = withoutAmpersands(found);
  while (!found.empty() && found.back() == '.') found.pop_back();
  return found;
}

// The title falls back from the element's tooltip to the command tooltip, then the text without
// mnemonics, then commandName. The description falls back to the command prompt. A description
// equal to the title is dropped so it is not shown twice.
void RibbonBar::elementTip(const RibbonItem& item, std::string* title, std::string* description) const {
  *title = item.tooltip;
  if (title->empty() && item.id) *title = commandTooltip(item.id);
  if (title->empty()) *title = withoutAmpersands(item.text);
  if (title->empty() && item.id) *title = commandName(item.id);
  *description = item.description;
  if (description->empty() && item.id) *description = commandPrompt(item.id);
  if (*description == *title) description->clear();
}

// The arrow sits right after the last quick button. With 3 commands, x = 54+10+72 = 136, and the
// rectangle spans 136..149.
RECT RibbonBar::quickCustomizeRect() const {
  int x = appButtonWidth + 10 + 24 * (int)quick_.commands().size();
  return RECT{x, 2, x + 13, quickRowHeight - 1};
}

// Menu ids are 1-based indexes into offers. Id 0 goes to the greyed heading, so 0 from a cancelled
// menu matches nothing.
void RibbonBar::openQuickAccessMenu() {
  RECT r = quickCustomizeRect();
  POINT at{r.left, r.bottom};
  ClientToScreen(hwnd_, &at);
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING | MF_GRAYED, 0, "Customize Quick Access Toolbar");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  std::vector<uint32_t> offers = quickAccessOffers();
  for (size_t i = 0; i < offers.size(); ++i) {
    std::string name = commandName(offers[i]);
    std::string text;
    // Ampersands are doubled so names show literally instead of as mnemonics.
    for (char c : name) text += c == '&' ? std::string("&&") : std::string(1, c);
    AppendMenuA(m, MF_STRING | (quick_.contains(offers[i]) ? MF_CHECKED : 0), i + 1, text.c_str());
  }
  UINT chosen = chooseFromMenu(m, at);
  DestroyMenu(m);
  if (chosen < 1 || chosen > offers.size()) return;
  uint32_t id = offers[chosen - 1];
  // Choosing an entry toggles it: it is removed if present, otherwise added.
  if (!removeFromQuickAccess(id)) addToQuickAccess(id);
}

// Quick-access buttons come first in the layout list, so a hit at index i below their count is on
// the toolbar. The local menu ids are 1 for add and 2 for remove.
void RibbonBar::contextMenu(POINT p) {
  uint32_t id = 0;
  bool onQuick = false;
  std::vector<Placed> placed = layoutItems();
  for (size_t i = 0; i < placed.size(); ++i)
    if (PtInRect(&placed[i].rect, p)) {
      id = placed[i].item.id;
      onQuick = i < quick_.commands().size();
      break;
    }
  // Elements without a command have nothing to put on the toolbar, so no menu opens.
  if (!id) return;
  HMENU m = CreatePopupMenu();
  if (onQuick)
    AppendMenuA(m, MF_STRING, 2, "&Remove from Quick Access Toolbar");
  else
    AppendMenuA(m, MF_STRING | (quick_.contains(id) ? MF_GRAYED : 0), 1, "&Add to Quick Access Toolbar");
  POINT at = p;
  ClientToScreen(hwnd_, &at);
  UINT chosen = chooseFromMenu(m, at);
  DestroyMenu(m);
  if (chosen == 1) addToQuickAccess(id);
  if (chosen == 2) removeFromQuickAccess(id);
}

// The hover target is -2 for the customise arrow, -1 for nothing, otherwise a layout index. Only a
// change of target restarts the delay. Leave tracking is asked for again on each change because
// TME_LEAVE ends after one WM_MOUSELEAVE.
void RibbonBar::trackTip(POINT p) {
  int at = -1;
  RECT arrow = quickCustomizeRect();
  if (PtInRect(&arrow, p)) {
    at = -2;
  } else {
    std::vector<Placed> placed = layoutItems();
    for (size_t i = 0; i < placed.size(); ++i)
      if (PtInRect(&placed[i].rect, p)) {
        at = (int)i;
        break;
      }
  }
  // Moving within the same element keeps the running delay.
  if (at == tipItem_) return;
  // Another element: its tip after a rest on it.
  tipItem_ = at;
  tip_.hide();
  KillTimer(hwnd_, tipTimer);
  if (at != -1) SetTimer(hwnd_, tipTimer, tipDelay, nullptr);
  TRACKMOUSEEVENT t{};
  t.cbSize = sizeof t;
  t.dwFlags = TME_LEAVE;
  t.hwndTrack = hwnd_;
  TrackMouseEvent(&t);
}

// Runs when the delay ends. The layout is recomputed and the index checked again, since the ribbon
// may have changed during the wait.
void RibbonBar::showTip() {
  std::string title, text;
  RECT r{};
  if (tipItem_ == -2) {
    title = "Customize Quick Access Toolbar";
    r = quickCustomizeRect();
  } else if (tipItem_ >= 0) {
    std::vector<Placed> placed = layoutItems();
    if (tipItem_ >= (int)placed.size()) return;
    elementTip(placed[(size_t)tipItem_].item, &title, &text);
    r = placed[(size_t)tipItem_].rect;
  }
  // Elements with no tooltip, text or name show no tip.
  if (title.empty() && text.empty()) return;
  // The tip opens 2 pixels below the element's lower left corner, in screen coordinates.
  POINT at{r.left, r.bottom + 2};
  ClientToScreen(hwnd_, &at);
  tip_.show(hwnd_, at, title, text);
}

// Indexes outside the categories are ignored.
void RibbonBar::setActiveCategory(int index) {
  if (index < 0 || index >= (int)categories_.size()) return;
  active_ = index;
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// The button spans both the quick-access row and the tab row at the left edge.
RECT RibbonBar::applicationButtonRect() const {
  return RECT{2, 2, 2 + appButtonWidth, quickRowHeight + tabRowHeight - 2};
}

// Each tab is its name's width plus 20, with 2 pixels between tabs; an index out of range gives an
// empty rectangle. Example: names 40 and 60 pixels wide put tab 0 at 64..124 and tab 1 at
// 126..206.
RECT RibbonBar::categoryTabRect(int index) const {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, ribbonFont());
  int x = appButtonWidth + 10;
  RECT r{};
  for (int i = 0; i < (int)categories_.size(); ++i) {
    int w = textWidth(dc, withoutAmpersands(categories_[(size_t)i].name)) + 20;
    if (i == index) r = RECT{x, quickRowHeight, x + w, quickRowHeight + tabRowHeight};
    x += w + 2;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return r;
}

// Builds the ordered list of placed elements: quick-access buttons, then tab-row elements from the
// right, then panel items panel by panel. tipTargets, contextMenu and paint count on this order to
// tell the groups apart.
std::vector<RibbonBar::Placed> RibbonBar::layoutItems() const {
  std::vector<Placed> out;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, ribbonFont());
  RECT rc = clientRect();
  // Quick access: small square buttons right of the application button.
  int x = appButtonWidth + 10;
  for (uint32_t id : quick_.commands()) {
    // The element's picture alone, a button; one whose command only names
    // its menu opens the menu from there too.
    RibbonItem it;
    // A quick button copies its element, so it keeps the picture and menu. Its text is cleared,
    // leaving a picture-only button.
    if (const RibbonItem* e = element(id)) it = *e;
    it.id = id;
    it.text.clear();
    // Elements whose command only opens a menu stay menu buttons, so a click on the quick button
    // still opens the menu.
    if (!it.menuOnly) it.kind = RibbonItem::Kind::button;
    out.push_back({it, RECT{x, 2, x + 22, quickRowHeight - 1}});
    x += 24;
  }
  // Tab-row elements from the right edge; on a narrow ribbon those that
  // would cover the category tabs are left out.
  int right = rc.right - 4;
  // New tab-row elements must stay right of this x, the right edge of the last category tab.
  int tabsEnd = categories_.empty() ? appButtonWidth + 10 : (int)categoryTabRect((int)categories_.size() - 1).right;
  for (auto it = tabElements_.rbegin(); it != tabElements_.rend(); ++it) {
    HIMAGELIST list;
    int index;
    // The width is the text plus 12, or plus 22 with a menu arrow, plus 20 when there is a small
    // picture.
    int w = textWidth(dc, withoutAmpersands(it->text)) + (it->kind == RibbonItem::Kind::menuButton ? 22 : 12) +
            (commandImage(it->id, false, &list, &index) ? 20 : 0);
    // The first element that does not fit ends the loop, so it and every element further left are
    // left out.
    if (right - w < tabsEnd + 4) break;
    out.push_back({*it, RECT{right - w, quickRowHeight + 1, right, quickRowHeight + tabRowHeight - 1}});
    right -= w + 4;
  }
  // Panels of the active category, left to right.
  if (active_ >= 0 && active_ < (int)categories_.size()) {
    // Panels start 4 pixels in; elements start 3 pixels below the tab row.
    int px = 4;
    int top = quickRowHeight + tabRowHeight + 3;
    for (const RibbonPanel& p : categories_[(size_t)active_].panels) {
      int ix = px + 4, iy = top;
      // A panel is at least as wide as its caption plus 12.
      int panelRight = px + textWidth(dc, p.name) + 12;
      for (const RibbonItem& item : p.items) {
        int w;
        RECT r;
        // A large button fills the panel's height above the caption area and starts a fresh column
        // after it.
        if (item.kind == RibbonItem::Kind::largeButton) {
          // A large button is at least 40 pixels wide.
          w = std::max(40, textWidth(dc, withoutAmpersands(item.text)) + 10);
          r = RECT{ix, top, ix + w, top + panelHeight - panelCaption - 6};
          ix += w + 4;
          iy = top;
        } else {
          // A small element is its text plus 26 for picture and padding, plus 12 more for a menu
          // arrow.
          w = textWidth(dc, withoutAmpersands(item.text)) + 26 + (item.kind == RibbonItem::Kind::menuButton ? 12 : 0);
          // A column of small elements is full when the next one would reach into the caption
          // area; the next element starts again at the top.
          if (iy + smallButtonHeight > top + panelHeight - panelCaption - 6) {
            iy = top;
            ix += 4;
          }
          r = RECT{ix, iy, ix + w, iy + smallButtonHeight};
          iy += smallButtonHeight + 2;
        }
        out.push_back({item, r});
        // The panel grows to cover its elements plus 4 pixels.
        panelRight = std::max(panelRight, (int)r.right + 4);
      }
      // Panels are 6 pixels apart.
      px = panelRight + 6;
    }
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return out;
}

// Returns the first element with the id, searching panels, hidden items, then tab-row elements. Id
// 0 never matches. The pointer refers into categories_ or tabElements_ and is valid only until
// they change.
const RibbonItem* RibbonBar::element(uint32_t id) const {
  if (!id) return nullptr;
  for (const RibbonCategory& c : categories_) {
    for (const RibbonPanel& p : c.panels)
      for (const RibbonItem& it : p.items)
        if (it.id == id) return &it;
    for (const RibbonItem& it : c.hidden)
      if (it.id == id) return &it;
  }
  for (const RibbonItem& it : tabElements_)
    if (it.id == id) return &it;
  return nullptr;
}

// An id that is not placed gives an empty rectangle.
RECT RibbonBar::itemRect(uint32_t id) const {
  for (const Placed& p : layoutItems())
    if (p.item.id == id) return p.rect;
  return RECT{};
}

// States come from the last idleUpdate; ids without a state count as enabled.
bool RibbonBar::itemEnabled(uint32_t id) const {
  for (const auto& s : states_)
    if (s.first == id) return s.second.enabled;
  return true;
}

// Ids without a state count as unchecked.
bool RibbonBar::itemChecked(uint32_t id) const {
  for (const auto& s : states_)
    if (s.first == id) return s.second.check != 0;
  return false;
}

// Asks the frame's command route for the state of each placed element, in layout order. It
// repaints only when the list or an enabled or check value differs position by position from the
// previous update.
void RibbonBar::idleUpdate(FrameWindow* target) {
  std::vector<CommandTarget*> route = target->commandRoute();
  bool changed = false;
  std::vector<std::pair<uint32_t, CommandStateRecord>> now;
  for (const Placed& p : layoutItems()) {
    CommandStateRecord r;
    r.reset(p.item.id);
    // Menu buttons with no command, or whose command only names a menu, have nothing to ask about.
    // They get no state and so count as enabled.
    if (p.item.kind == RibbonItem::Kind::menuButton && (p.item.id == 0 || p.item.menuOnly)) continue;
    routeUpdate(route, r);
    now.push_back({p.item.id, r});
  }
  if (now.size() != states_.size()) changed = true;
  for (size_t i = 0; !changed && i < now.size(); ++i)
    changed = now[i].first != states_[i].first || now[i].second.enabled != states_[i].second.enabled ||
              now[i].second.check != states_[i].second.check;
  states_ = std::move(now);
  // No erase is asked for; painting is buffered over the whole client area.
  if (changed) InvalidateRect(hwnd_, nullptr, FALSE);
}

// The menu tree is built first; addMenuPictures then adds pictures to it.
HMENU RibbonBar::buildMenu(const std::vector<RibbonMenuItem>& items) const {
  HMENU m = buildMenuItems(items);
  addMenuPictures(m, true);
  return m;
}

// Entries with children become submenus, and their own id is not used. An entry with id 0 and no
// text becomes a separator. Submenus belong to the parent menu and are destroyed with it.
HMENU RibbonBar::buildMenuItems(const std::vector<RibbonMenuItem>& items) const {
  HMENU m = CreatePopupMenu();
  for (const RibbonMenuItem& it : items) {
    if (!it.children.empty()) {
      HMENU sub = buildMenuItems(it.children);
      AppendMenuA(m, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), it.text.c_str());
    } else if (it.id == 0 && it.text.empty()) {
      AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(m, MF_STRING, it.id, it.text.c_str());
    }
  }
  return m;
}

// With a tracker_ the enabled states are set first from the command route, and a chosen command is
// routed here. Without one, trackCommandMenu runs the menu with the route.
void RibbonBar::runMenu(const std::vector<RibbonMenuItem>& items, POINT at, bool byKeyboard) {
  HMENU m = buildMenu(items);
  // Opened from the keyboard, the menu shows its first item selected.
  if (byKeyboard) PostMessageA(hwnd_, WM_KEYDOWN, VK_DOWN, 0);
  std::vector<CommandTarget*> route = frame_ ? frame_->commandRoute() : std::vector<CommandTarget*>{};
  UINT chosen;
  if (tracker_) {
    // The states first, as the real menu shows them.
    std::function<void(HMENU)> update = [&](HMENU menu) {
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
          update(sub);
          continue;
        }
        UINT id = GetMenuItemID(menu, i);
        // 0 is a separator and -1 marks no command, so neither is queried.
        if (id == 0 || id == (UINT)-1) continue;
        CommandStateRecord r;
        r.reset(id);
        routeUpdate(route, r);
        EnableMenuItem(menu, (UINT)i, MF_BYPOSITION | (r.enabled ? MF_ENABLED : MF_GRAYED));
      }
    };
    update(m);
    chosen = tracker_(m, hwnd_, at);
    if (chosen) routeCommand(route, chosen);
  } else {
    chosen = trackCommandMenu(m, hwnd_, at, route);
  }
  DestroyMenu(m);
}

// Builds the key-tip targets of the current level and asks assignKeyTips for their tips in the
// same order. Level 0 is the application button, quick buttons, category tabs and tab-row
// elements; level 1 is the active category's panel items. Example: 10 placed, 3 quick, 5 panel
// items gives tabCount = 10-3-5 = 2.
std::vector<RibbonBar::TipTarget> RibbonBar::tipTargets(std::vector<std::string>* tips) const {
  std::vector<TipTarget> targets;
  std::vector<KeyTipRequest> requests;
  std::vector<Placed> placed = layoutItems();
  size_t panelCount = 0;
  if (active_ >= 0 && active_ < (int)categories_.size())
    for (const RibbonPanel& p : categories_[(size_t)active_].panels) panelCount += p.items.size();
  size_t quickCount = std::min(quick_.commands().size(), placed.size());
  // The min keeps the subtraction from wrapping when fewer elements were placed than the panels
  // hold.
  size_t tabCount = placed.size() - quickCount - std::min(placed.size() - quickCount, panelCount);
  // An element without text takes the part of its string resource after the first line break:
  // "Saves the file\nSave" gives "Save".
  auto labelOf = [](const RibbonItem& it) {
    if (!it.text.empty()) return it.text;
    // A picture alone: the command's tooltip names it.
    std::string s = loadStringResource(it.id);
    size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
  };
  if (tipLevel_ == 0) {
    targets.push_back({TipTarget::appButton, 0, RibbonItem{}, applicationButtonRect()});
    // The application button asks for "F" and quick buttons for their position digits, 1, 2 and so
    // on. The other targets pass an empty tip with their label.
    requests.push_back({appCaption_, "F"});
    for (size_t i = 0; i < quickCount; ++i) {
      targets.push_back({TipTarget::quick, (int)i, placed[i].item, placed[i].rect});
      requests.push_back({"", std::to_string(i + 1)});
    }
    for (size_t i = 0; i < categories_.size(); ++i) {
      targets.push_back({TipTarget::category, (int)i, RibbonItem{}, categoryTabRect((int)i)});
      requests.push_back({categories_[i].name, ""});
    }
    for (size_t i = quickCount; i < quickCount + tabCount; ++i) {
      targets.push_back({TipTarget::tabElement, (int)i, placed[i].item, placed[i].rect});
      requests.push_back({labelOf(placed[i].item), ""});
    }
  } else if (tipLevel_ == 1) {
    for (size_t i = quickCount + tabCount; i < placed.size(); ++i) {
      targets.push_back({TipTarget::panelItem, (int)i, placed[i].item, placed[i].rect});
      requests.push_back({labelOf(placed[i].item), ""});
    }
  }
  // The tips come back parallel to targets, one per request.
  if (tips) *tips = assignKeyTips(requests);
  return targets;
}

std::vector<RibbonBar::KeyTip> RibbonBar::keyTips() const {
  std::vector<KeyTip> out;
  std::vector<std::string> tips;
  std::vector<TipTarget> targets = tipTargets(&tips);
  for (size_t i = 0; i < targets.size(); ++i) out.push_back({tips[i], targets[i].rect});
  return out;
}

// -1 hides the key tips and values above 1 become 1. The typed prefix always starts empty.
void RibbonBar::showKeyTips(int level) {
  tipLevel_ = level < 0 ? -1 : std::min(level, 1);
  typed_.clear();
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// The application button hides the tips, repaints at once so they are gone before the modal menu,
// then opens the menu by keyboard. A category tab switches category and shows level 1. Other
// targets hide the tips and act like a click.
void RibbonBar::runTip(const TipTarget& t) {
  switch (t.kind) {
    case TipTarget::appButton:
      showKeyTips(-1);
      UpdateWindow(hwnd_);
      openApplicationMenu(true);
      return;
    case TipTarget::category:
      setActiveCategory(t.index);
      showKeyTips(1);
      return;
    case TipTarget::quick:
    case TipTarget::tabElement:
    case TipTarget::panelItem: {
      showKeyTips(-1);
      UpdateWindow(hwnd_);
      const RibbonItem& it = t.item;
      // A disabled element does nothing, though its tips are already hidden.
      if (!itemEnabled(it.id)) return;
      // A button with a menu opens it; its command part is a mouse target.
      if (it.kind == RibbonItem::Kind::menuButton && !it.menu.empty()) {
        POINT at{t.rect.left, t.rect.bottom};
        ClientToScreen(hwnd_, &at);
        runMenu(it.menu, at, true);
      } else if (frame_ && it.id) {
        frame_->routeCommandId(it.id);
      }
      return;
    }
  }
}

// Adds c to the typed prefix. An exact match runs its target and clears the prefix. A partial
// match keeps the prefix and repaints so only fitting tips stay. No match beeps and leaves the
// prefix as it was.
void RibbonBar::typeTip(char c) {
  std::vector<std::string> tips;
  std::vector<TipTarget> targets = tipTargets(&tips);
  std::string typed = typed_ + c;
  KeyTipMatch m = matchKeyTip(tips, typed);
  if (m.kind == KeyTipMatch::exact) {
    typed_.clear();
    runTip(targets[(size_t)m.index]);
  } else if (m.kind == KeyTipMatch::partial) {
    typed_ = typed;
    InvalidateRect(hwnd_, nullptr, FALSE);
  } else {
    MessageBeep(0);
  }
}

bool RibbonBar::filterMessage(MSG& m) {
  // Returning true swallows the message. Only a visible ribbon with a frame acts.
  if (!hwnd_ || !frame_ || !IsWindowVisible(hwnd_)) return false;
  // The frame's windows and the panes and bars floating for it.
  if (!m.hwnd || MiniFrame::keyRoot(m.hwnd) != frame_->hwnd()) return false;
  bool shown = tipLevel_ >= 0;
  switch (altKeys_.see(m)) {
    case AltKeys::Seen::altDown:
      // While tips are shown, Alt going down is swallowed.
      return shown;
    case AltKeys::Seen::toggle:
      // Alt tapped alone turns the first level on or off.
      showKeyTips(shown ? -1 : 0);
      return true;
    case AltKeys::Seen::altUp:
    case AltKeys::Seen::f10Up:
      // The release of Alt or F10 never reaches the window.
      return true;
    case AltKeys::Seen::key:
      if (!shown) return false;
      // Another Alt combination closes the tips and passes through.
      if (m.message == WM_SYSKEYDOWN) {
        showKeyTips(-1);
        return false;
      }
      // Escape first clears a typed prefix, then steps back one level; from level 0 it hides the
      // tips.
      if (m.wParam == VK_ESCAPE) {
        if (!typed_.empty()) {
          typed_.clear();
          InvalidateRect(hwnd_, nullptr, FALSE);
        } else {
          showKeyTips(tipLevel_ - 1);
        }
        return true;
      }
      // Letters arrive as WM_CHAR; the view does not see the keys.
      TranslateMessage(&m);
      return true;
    case AltKeys::Seen::character: {
      char c = (char)m.wParam;
      if (m.message == WM_CHAR && !shown) return false;
      // Control characters and space: a system character closes the tips and passes on, and a
      // plain one is swallowed while tips show.
      if ((unsigned char)c <= ' ') {
        if (m.message == WM_SYSCHAR) showKeyTips(-1);
        return m.message == WM_CHAR;
      }
      // Alt+letter: the letter typed over the first level's tips.
      if (m.message == WM_SYSCHAR) showKeyTips(0);
      typeTip(c);
      return true;
    }
    case AltKeys::Seen::click:
      // A click closes the tips but still reaches its window.
      if (shown) showKeyTips(-1);
      return false;
    case AltKeys::Seen::none:
      break;
  }
  return false;
}

// Draws each tip as a white, black-framed box near its target. By default it is centred 2 pixels
// above the bottom edge; panel items put it near the left edge. Boxes are moved up to stay inside
// the client area.
void RibbonBar::paintKeyTips(HDC dc) {
  if (tipLevel_ < 0) return;
  std::vector<std::string> tips;
  std::vector<TipTarget> targets = tipTargets(&tips);
  RECT rc = clientRect();
  for (size_t i = 0; i < targets.size(); ++i) {
    const std::string& t = tips[i];
    // Tips that do not go on with the letters typed so far are left out.
    if (t.empty() || t.compare(0, typed_.size(), typed_) != 0) continue;
    SIZE sz{};
    GetTextExtentPoint32A(dc, t.c_str(), (int)t.size(), &sz);
    int w = sz.cx + 8, h = sz.cy + 4;
    RECT a = targets[i].rect;
    int cx = (a.left + a.right) / 2, cy = a.bottom - 2;
    if (targets[i].kind == TipTarget::panelItem) {
      cx = a.left + 12;
      cy = a.bottom - 4;
    } else if (targets[i].kind == TipTarget::quick) {
      // Beside the picture's lower corner: under it would cover the tabs.
      cx = a.right - 2;
      cy = a.bottom - 6;
    }
    RECT r{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    // A box crossing the bottom is shifted up so it fits fully.
    if (r.bottom > rc.bottom) OffsetRect(&r, 0, rc.bottom - r.bottom);
    HBRUSH back = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &r, back);
    DeleteObject(back);
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextA(dc, t.c_str(), (int)t.size(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// Hit tests run in order: application button, customise arrow, category tabs, then placed
// elements; the first hit wins.
void RibbonBar::click(POINT p) {
  RECT app = applicationButtonRect();
  if (PtInRect(&app, p)) {
    openApplicationMenu();
    return;
  }
  RECT arrow = quickCustomizeRect();
  if (PtInRect(&arrow, p)) {
    openQuickAccessMenu();
    return;
  }
  for (int i = 0; i < (int)categories_.size(); ++i) {
    RECT t = categoryTabRect(i);
    if (PtInRect(&t, p)) {
      setActiveCategory(i);
      return;
    }
  }
  for (const Placed& pl : layoutItems()) {
    if (!PtInRect(&pl.rect, p)) continue;
    // A disabled element swallows the click.
    if (!itemEnabled(pl.item.id)) return;
    const RibbonItem& it = pl.item;
    // The arrow part is the rightmost 14 pixels of a menu button. The whole button counts as the
    // arrow when it has no command or its command only names the menu.
    bool arrowPart = it.kind == RibbonItem::Kind::menuButton && (p.x >= pl.rect.right - 14 || it.id == 0 || it.menuOnly);
    if (arrowPart && !it.menu.empty()) {
      POINT at{pl.rect.left, pl.rect.bottom};
      ClientToScreen(hwnd_, &at);
      runMenu(it.menu, at);
    } else if (frame_ && it.id) {
      frame_->routeCommandId(it.id);
    }
    return;
  }
}

// The colours passed in are unused; the colours come from currentLook, so this only repaints.
void RibbonBar::setColors(COLORREF, COLORREF, COLORREF) { InvalidateRect(hwnd_, nullptr, TRUE); }

// Paints back to front: background, panel area, application button, tabs, panel frames, elements,
// the customise arrow, then key tips. The font and the border pen are selected once and restored
// at the end.
void RibbonBar::paint(HDC dc) {
  const LookColors& look = currentLook();
  COLORREF back = lookColor(look.frame), panel = lookColor(look.tab), text = lookColor(look.tabText);
  COLORREF light = lookColor(look.activeTab), border = lookColor(look.border);
  RECT rc = clientRect();
  HBRUSH b = CreateSolidBrush(back);
  FillRect(dc, &rc, b);
  DeleteObject(b);
  HGDIOBJ oldFont = SelectObject(dc, ribbonFont());
  SetBkMode(dc, TRANSPARENT);
  HPEN pen = CreatePen(PS_SOLID, 1, border);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The panel area.
  RECT area{0, quickRowHeight + tabRowHeight, rc.right, rc.bottom};
  HBRUSH pb = CreateSolidBrush(panel);
  FillRect(dc, &area, pb);
  DeleteObject(pb);
  // Application button: a filled round rectangle with its caption.
  RECT a = applicationButtonRect();
  HBRUSH ab = CreateSolidBrush(RGB(40, 90, 170));
  HGDIOBJ ob = SelectObject(dc, ab);
  RoundRect(dc, a.left, a.top, a.right, a.bottom, 10, 10);
  SelectObject(dc, ob);
  DeleteObject(ab);
  SetTextColor(dc, RGB(255, 255, 255));
  std::string cap = withoutAmpersands(appCaption_);
  RECT capRect = a;
  if (appButtonImage_) {
    // The picture above the caption.
    BITMAP bm{};
    GetObjectA(appButtonImage_, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ o = SelectObject(mem, appButtonImage_);
    int x = (a.left + a.right - bm.bmWidth) / 2, y = a.top + 2;
    // The same grey as the image lists' mask is treated as transparent.
    TransparentBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, RGB(192, 192, 192));
    SelectObject(mem, o);
    DeleteDC(mem);
    // The caption sits below the picture, overlapping it by 2 pixels.
    capRect.top = y + bm.bmHeight - 2;
  }
  DrawTextA(dc, cap.c_str(), (int)cap.size(), &capRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Category tabs.
  for (int i = 0; i < (int)categories_.size(); ++i) {
    RECT t = categoryTabRect(i);
    if (i == active_) {
      HBRUSH tb = CreateSolidBrush(panel);
      FillRect(dc, &t, tb);
      DeleteObject(tb);
      // The active tab is outlined on its left, top and right only, so it stays open into the
      // panel area below.
      MoveToEx(dc, t.left, t.bottom, nullptr);
      LineTo(dc, t.left, t.top);
      LineTo(dc, t.right, t.top);
      LineTo(dc, t.right, t.bottom);
    }
    SetTextColor(dc, i == active_ ? text : lookColor(look.paneCaptionText));
    std::string name = withoutAmpersands(categories_[(size_t)i].name);
    DrawTextA(dc, name.c_str(), (int)name.size(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  // Panel captions and frames.
  std::vector<Placed> items = layoutItems();
  if (active_ >= 0 && active_ < (int)categories_.size()) {
    int px = 4;
    size_t panelItems = 0;
    for (const RibbonPanel& p : categories_[(size_t)active_].panels) panelItems += p.items.size();
    // Panel items are last in the layout list, so they start at its size minus their count; the
    // min guards when fewer were placed.
    size_t k = items.size() - std::min(items.size(), panelItems);
    for (const RibbonPanel& p : categories_[(size_t)active_].panels) {
      // Each panel frame is at least 60 pixels wide.
      int right = px + 60;
      for (size_t j = 0; j < p.items.size() && k + j < items.size(); ++j) right = std::max(right, (int)items[k + j].rect.right + 4);
      k += p.items.size();
      // A short frame cuts the ribbon off: the frames keep their height.
      RECT fr{px, area.top + 1, right, thickness(0) - 2};
      HBRUSH hb = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
      HGDIOBJ o = SelectObject(dc, hb);
      RoundRect(dc, fr.left, fr.top, fr.right, fr.bottom, 6, 6);
      SelectObject(dc, o);
      RECT capr{fr.left, fr.bottom - panelCaption, fr.right, fr.bottom};
      SetTextColor(dc, text);
      DrawTextA(dc, p.name.c_str(), (int)p.name.size(), &capr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      px = right + 6;
    }
  }
  // Items: image (or a check box), text, arrow for menus; grey when
  // disabled, framed when checked.
  for (const Placed& pl : items) {
    const RibbonItem& it = pl.item;
    bool on = itemEnabled(it.id), checked = itemChecked(it.id);
    RECT r = pl.rect;
    // Checked elements other than check boxes are filled with the active-tab colour and framed.
    if (checked && it.kind != RibbonItem::Kind::checkBox) {
      HBRUSH cb = CreateSolidBrush(light);
      FillRect(dc, &r, cb);
      DeleteObject(cb);
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    SetTextColor(dc, on ? text : GetSysColor(COLOR_GRAYTEXT));
    HIMAGELIST images = nullptr;
    int image = -1;
    bool large = it.kind == RibbonItem::Kind::largeButton;
    // A large button without a large picture shows its small one.
    int size = large && commandImage(it.id, true, &images, &image) ? 32 : 16;
    if (size == 16 && !commandImage(it.id, false, &images, &image)) image = -1;
    std::string label = withoutAmpersands(it.text);
    if (large) {
      if (image >= 0) ImageList_Draw(images, image, dc, (r.left + r.right - size) / 2, r.top + 2, ILD_TRANSPARENT);
      RECT tr{r.left, r.top + size + 6, r.right, r.bottom};
      DrawTextA(dc, label.c_str(), (int)label.size(), &tr, DT_CENTER | DT_TOP | DT_WORDBREAK);
    } else {
      int tx = r.left + 4;
      if (it.kind == RibbonItem::Kind::checkBox) {
        RECT box{r.left + 3, r.top + 5, r.left + 15, r.top + 17};
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0) | (on ? 0 : DFCS_INACTIVE));
        tx = r.left + 20;
      } else if (image >= 0) {
        // Disabled pictures are drawn blended at half strength.
        ImageList_Draw(images, image, dc, r.left + 3, r.top + 3, on ? ILD_TRANSPARENT : ILD_BLEND50);
        tx = r.left + 22;
      }
      RECT tr{tx, r.top, r.right, r.bottom};
      if (!label.empty()) DrawTextA(dc, label.c_str(), (int)label.size(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      else if (image < 0 && it.kind != RibbonItem::Kind::checkBox) {
        // Quick access without a picture: a small square.
        RECT sq{r.left + 5, r.top + 5, r.left + 17, r.top + 17};
        FrameRect(dc, &sq, GetSysColorBrush(COLOR_BTNSHADOW));
      }
    }
    // Quick buttons are 22 pixels wide, so they never get an arrow.
    if (it.kind == RibbonItem::Kind::menuButton && r.right - r.left > 24) {
      int cx = r.right - 7, cy = (r.top + r.bottom) / 2 - 1;
      // Three rows 5, 3 and 1 pixels wide draw a small downward triangle.
      for (int k = 0; k < 3; ++k) {
        MoveToEx(dc, cx - 2 + k, cy + k, nullptr);
        LineTo(dc, cx + 3 - k, cy + k);
      }
    }
  }
  // The quick-access toolbar's customise arrow: a bar over a small arrow.
  RECT qa = quickCustomizeRect();
  int ax = (qa.left + qa.right) / 2, ay = (qa.top + qa.bottom) / 2;
  MoveToEx(dc, ax - 3, ay - 3, nullptr);
  LineTo(dc, ax + 4, ay - 3);
  for (int k = 0; k < 3; ++k) {
    MoveToEx(dc, ax - 2 + k, ay + k, nullptr);
    LineTo(dc, ax + 3 - k, ay + k);
  }
  // Key tips are painted last so they cover everything else.
  paintKeyTips(dc);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
}

LRESULT RibbonBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const unsigned how = paintBuffered | paintPrintClient | paintNoErase;
  LRESULT painted;
  if (answerPaint(msg, wParam, how, [this](HDC dc) { paint(dc); }, painted)) return painted;
  switch (msg) {
    case WM_SIZE:
      // Tab-row elements are placed from the right edge, so any resize repaints the whole ribbon.
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_MOUSEMOVE:
      // The short casts keep coordinates signed.
      trackTip(POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      break;
    // The hover target is reset, so coming back to the same element starts the delay again.
    case WM_MOUSELEAVE:
      KillTimer(hwnd_, tipTimer);
      tip_.hide();
      tipItem_ = -1;
      break;
    case WM_TIMER:
      // The timer is one-shot: it is killed before the tip shows.
      if (wParam == tipTimer) {
        KillTimer(hwnd_, tipTimer);
        showTip();
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      // A click first hides key tips and any tip, then acts.
      showKeyTips(-1);
      KillTimer(hwnd_, tipTimer);
      tip_.hide();
      click(POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      return 0;
    // The context menu opens on button release.
    case WM_RBUTTONUP:
      showKeyTips(-1);
      KillTimer(hwnd_, tipTimer);
      tip_.hide();
      contextMenu(POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      return 0;
    case WM_DESTROY:
      // The filter is dropped when the window is destroyed, so it gets no messages afterwards.
      if (Application* app = Application::instance()) app->removeMessageFilter(this);
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------

bool RibbonStatusBar::createBar(FrameWindow* frame, UINT id) {
  // Docked at the bottom and registered with the frame as its ribbon status bar.
  side_ = DockSide::bottom;
  if (!create(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, height, frame->hwnd(),
              reinterpret_cast<HMENU>((UINT_PTR)id)))
    return false;
  frame->addBar(this);
  frame->setRibbonStatusBar(this);
  return true;
}

// The saved visibility is reloaded after each element is added, so every element, including ones
// added later, gets its stored state.
void RibbonStatusBar::addElement(uint32_t id, const std::string& label, StatusShown shown) {
  elements_.add(id, label, shown);
  // The user's choice of an earlier run.
  if (Application* app = Application::instance()) elements_.load(app->profile());
}

void RibbonStatusBar::addPane(uint32_t id, int width, const std::string& label, StatusShown shown) {
  // The text stays empty until idleUpdate fills it in.
  panes_.push_back({id, width, std::string()});
  addElement(id, label, shown);
  // Repositions the slider controls and repaints.
  layout();
}

void RibbonStatusBar::addZoomSlider(uint32_t id, int width, int maxPos, int pos, bool zoomButtons,
                                    const std::string& label, StatusShown shown) {
  sliderId_ = id;
  addElement(id, label, shown);
  sliderWidth_ = width;
  HINSTANCE m = moduleHandle();
  // The trackbar's control id is the slider's command id, but WM_HSCROLL finds it by handle.
  slider_ = CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS | TBS_BOTH, 0, 0, width,
                            height - 2, hwnd_, reinterpret_cast<HMENU>((UINT_PTR)id), m, nullptr);
  SendMessageA(slider_, TBM_SETRANGE, TRUE, MAKELPARAM(0, maxPos));
  SendMessageA(slider_, TBM_SETPOS, TRUE, pos);
  if (zoomButtons) {
    // The buttons get ids 1 and 2; WM_COMMAND tells them apart by handle.
    minus_ = CreateWindowExA(0, "BUTTON", "-", WS_CHILD | WS_VISIBLE | BS_FLAT, 0, 0, 18, height - 4, hwnd_,
                             reinterpret_cast<HMENU>((UINT_PTR)1), m, nullptr);
    plus_ = CreateWindowExA(0, "BUTTON", "+", WS_CHILD | WS_VISIBLE | BS_FLAT, 0, 0, 18, height - 4, hwnd_,
                            reinterpret_cast<HMENU>((UINT_PTR)2), m, nullptr);
    // The bar's own font: the system font a button has by default is too
    // tall for the bar, and the minus sign was clipped to a dot.
    SendMessageA(minus_, WM_SETFONT, reinterpret_cast<WPARAM>(ribbonFont()), FALSE);
    SendMessageA(plus_, WM_SETFONT, reinterpret_cast<WPARAM>(ribbonFont()), FALSE);
  }
  layout();
}

// Without a slider the position reads as 0.
int RibbonStatusBar::sliderPos() const { return slider_ ? (int)SendMessageA(slider_, TBM_GETPOS, 0, 0) : 0; }

void RibbonStatusBar::setSliderPos(int pos) {
  if (slider_) SendMessageA(slider_, TBM_SETPOS, TRUE, pos);
}

// Repaints only when the text really changes, since idle updates set it again and again.
void RibbonStatusBar::setPaneText(uint32_t id, const std::string& text) {
  for (Pane& p : panes_)
    if (p.id == id && p.text != text) {
      p.text = text;
      InvalidateRect(hwnd_, nullptr, TRUE);
    }
}

std::string RibbonStatusBar::paneText(uint32_t id) const {
  for (const Pane& p : panes_)
    if (p.id == id) return p.text;
  return std::string();
}

void RibbonStatusBar::setMessageText(const std::string& text) {
  message_ = text;
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Panes go right to left, to the left of the slider area (slider width plus 44 with buttons, plus
// 4 without) and a 16-pixel margin. Hidden panes take no space, and a hidden or unknown id gives
// an empty rectangle. Example: client 800, slider 100 with buttons, panes 80 and 60 added in that
// order: the 60 pane spans 580..640 and the 80 pane 498..578.
RECT RibbonStatusBar::paneRect(uint32_t id) const {
  RECT rc = clientRect();
  int right = rc.right - (sliderShown() ? sliderWidth_ + (minus_ ? 44 : 4) : 0) - 16;
  for (auto it = panes_.rbegin(); it != panes_.rend(); ++it) {
    if (!elements_.visible(it->id)) continue;
    RECT r{right - it->width, 0, right, rc.bottom};
    if (it->id == id) return r;
    right -= it->width + 2;
  }
  return RECT{};
}

// Fails when the elements list rejects the change; otherwise it saves the choice and lays out
// again.
bool RibbonStatusBar::showElement(uint32_t id, bool visible) {
  if (!elements_.setVisible(id, visible)) return false;
  if (Application* app = Application::instance()) elements_.save(app->profile());
  layout();
  return true;
}

// Menu ids are 1-based indexes into entries. Always-shown elements are greyed. The current value
// follows a tab, in a column on the right.
void RibbonStatusBar::openCustomizeMenu(POINT screen) {
  std::vector<StatusElement> entries = elements_.menuEntries();
  if (entries.empty()) return;
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING | MF_GRAYED, 0, "Customize Status Bar");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < entries.size(); ++i) {
    // The label, and at the right what the element shows now.
    std::string text;
    for (char c : entries[i].label) text += c == '&' ? std::string("&&") : std::string(1, c);
    std::string value = paneText(entries[i].id);
    if (!value.empty()) text += "\t" + value;
    UINT flags = MF_STRING | (entries[i].visible ? MF_CHECKED : 0) |
                 (entries[i].shown == StatusShown::always ? MF_GRAYED : 0);
    AppendMenuA(m, flags, i + 1, text.c_str());
  }
  // TPM_BOTTOMALIGN puts the menu's bottom at the point, so it opens upward from the bar.
  UINT chosen = tracker_ ? tracker_(m, hwnd_, screen)
                         : (UINT)TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_BOTTOMALIGN,
                                                screen.x, screen.y, 0, hwnd_, nullptr);
  DestroyMenu(m);
  if (chosen < 1 || chosen > entries.size()) return;
  // The chosen element's visibility is toggled.
  showElement(entries[chosen - 1].id, !entries[chosen - 1].visible);
}

// Places plus, slider and minus leftward from a 16-pixel right margin, 20 pixels per button.
// Example: client 800, slider 100 puts plus at 764, the slider at 664..764 and minus at 644, 4
// pixels right of where paneRect's panes end at 640.
void RibbonStatusBar::layout() {
  if (!hwnd_) return;
  RECT rc = clientRect();
  for (HWND w : {minus_, slider_, plus_})
    if (w) ShowWindow(w, sliderShown() ? SW_SHOWNA : SW_HIDE);
  int x = rc.right - 16;
  if (plus_) {
    x -= 20;
    MoveWindow(plus_, x, 2, 18, height - 4, TRUE);
  }
  if (slider_) {
    x -= sliderWidth_;
    MoveWindow(slider_, x, 1, sliderWidth_, height - 2, TRUE);
  }
  if (minus_) {
    x -= 20;
    MoveWindow(minus_, x, 2, 18, height - 4, TRUE);
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Asks the command route for each pane's text through a local CommandState that forwards only the
// text.
void RibbonStatusBar::idleUpdate(FrameWindow* target) {
  std::vector<CommandTarget*> route = target->commandRoute();
  for (Pane& p : panes_) {
    // Enable, check and radio updates are ignored; setText goes straight to setPaneText.
    struct PaneText : CommandState {
      RibbonStatusBar* bar;
      uint32_t pane;
      bool on = true;
      void enable(bool e) override { on = e; }
      void setCheck(int) override {}
      void setRadio(bool) override {}
      void setText(const std::string& t) override { bar->setPaneText(pane, t); }
    } s;
    s.bar = this;
    s.pane = p.id;
    s.setId(p.id);
    routeUpdate(route, s, false);
  }
}

LRESULT RibbonStatusBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      layout();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT rc = clientRect();
      HBRUSH b = CreateSolidBrush(lookColor(currentLook().frame));
      FillRect(dc, &rc, b);
      DeleteObject(b);
      HGDIOBJ old = SelectObject(dc, ribbonFont());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, lookColor(currentLook().paneCaptionText));
      // The message text takes the left half of the bar.
      RECT mr{6, 0, rc.right / 2, rc.bottom};
      DrawTextA(dc, message_.c_str(), (int)message_.size(), &mr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      for (const Pane& p : panes_) {
        if (!elements_.visible(p.id)) continue;
        RECT r = paneRect(p.id);
        DrawTextA(dc, p.text.c_str(), (int)p.text.size(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      SelectObject(dc, old);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      for (const Pane& pane : panes_) {
        RECT r = paneRect(pane.id);
        // A click in a visible pane routes the pane's id as a command.
        if (PtInRect(&r, p) && frame_) {
          frame_->routeCommandId(pane.id);
          return 0;
        }
      }
      break;
    }
    case WM_CONTEXTMENU: {
      // From the bar or the slider and its buttons; by the keyboard (-1):
      // at the bar's left end.
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Coordinates of -1,-1 mean the keyboard opened the menu, so it opens at the bar's top-left
      // corner.
      if (at.x == -1 && at.y == -1) {
        at = POINT{0, 0};
        ClientToScreen(hwnd_, &at);
      }
      openCustomizeMenu(at);
      return 0;
    }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == slider_ && frame_) {
        int code = LOWORD(wParam);
        // Every slider notification except the end of a drag routes the slider's id; the handler
        // reads the position through sliderPos.
        if (code != TB_ENDTRACK) frame_->routeCommandId(sliderId_);
        return 0;
      }
      break;
    case WM_COMMAND:
      if (lParam && (reinterpret_cast<HWND>(lParam) == minus_ || reinterpret_cast<HWND>(lParam) == plus_)) {
        // Steps by one, clamped to 0..max. At 0 the minus button leaves the position unchanged, so
        // no command is sent.
        int pos = sliderPos() + (reinterpret_cast<HWND>(lParam) == plus_ ? 1 : -1);
        int maxPos = (int)SendMessageA(slider_, TBM_GETRANGEMAX, 0, 0);
        pos = std::clamp(pos, 0, maxPos);
        if (pos != sliderPos()) {
          setSliderPos(pos);
          if (frame_) frame_->routeCommandId(sliderId_);
        }
        return 0;
      }
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace fw
