/*
 * Builds the classic interface's seven toolbars from barTable, places the page, zoom and find
 * boxes and the two history drop-downs on them whenever a toolbar is reset, and registers the
 * frame's commands for the boxes and the toolbar list. A history drop-down runs in this order:
 * CUndoButton::openDropDown fills strings_ and creates a heap CUndoMenu. Its WM_CREATE builds the
 * CUndoBar, whose own WM_CREATE builds and fills the list box. CUndoMenu::track then runs a local
 * message loop until the popup window is gone. Hovering the list selects entries 0 to h, and
 * releasing the button makes CUndoBar::applySelection step the document history by that count.
 */
#include "viewer/app/ToolBoxes.h"

#include <cstdio>

#include "viewer/app/AppResources.h"
#include "viewer/app/AppWindows.h"
#include "viewer/app/ToolBoxRules.h"
#include "viewer/control/HandleApi.h"
#include "viewer/framework/Application.h"

namespace pgapp {

using namespace viewctl;

namespace {

// The toolbars in row order: resource, window identifier, title.
struct BarEntry {
  UINT resource, windowId, title;
};
// Row order; the first six window identifiers also serve as the View menu's toggle commands (see
// addCommands).
const BarEntry barTable[7] = {
    {IDR_TB_STANDARD, 59392, IDS_TB_STANDARD},      {IDR_TB_NAVIGATION, 32843, IDS_TB_NAVIGATION},
    {IDR_TB_ZOOM, 59394, IDS_TB_ZOOM},              {IDR_TB_PAGEDISPLAY, 59395, IDS_TB_PAGEDISPLAY},
    {IDR_TB_ROTATE, 59396, IDS_TB_ROTATE},          {IDR_TB_TOOLS, 59397, IDS_TB_TOOLS},
    {IDR_TB_FIND, 59393, IDS_TB_FIND},
};

HFONT regularFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

bool isMouseDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
         m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN;
}

// A pointer message of another window whose point lies in the client area
// of one of the popup's windows is made that window's, in its coordinates.
// While the button that opened the popup is held, the system may keep
// giving the pointer to the window it was pressed in (X does, for the whole
// frame): a drag from the arrow onto an entry, released there, must reach
// the list as it does with the button up.
bool retargetToPopup(HWND popup, MSG& m) {
  // Wheel messages are left alone because their lParam holds screen coordinates, not client ones;
  // non-pointer messages and messages without a window are also left alone.
  if (m.message < WM_MOUSEFIRST || m.message > WM_MOUSELAST || m.message == WM_MOUSEWHEEL ||
      m.message == WM_MOUSEHWHEEL || !m.hwnd)
    return false;
  // The casts to short keep negative coordinates, which occur left of or above a window.
  POINT at{(short)LOWORD(m.lParam), (short)HIWORD(m.lParam)};
  ClientToScreen(m.hwnd, &at);
  RECT r;
  if (!GetWindowRect(popup, &r) || !PtInRect(&r, at)) return false;
  HWND target = popup;
  // Walks down to the deepest visible child under the point, e.g. popup, then bar, then list.
  for (;;) {
    POINT c = at;
    ScreenToClient(target, &c);
    HWND child = ChildWindowFromPointEx(target, c, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == target) break;
    target = child;
  }
  POINT c = at;
  ScreenToClient(target, &c);
  RECT client;
  GetClientRect(target, &client);
  // A point over a non-client part, such as a border, leaves the message untouched.
  if (!PtInRect(&client, c)) return false;
  m.hwnd = target;
  m.lParam = MAKELPARAM(c.x, c.y);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- edit boxes

CToolBarEdit::CToolBarEdit(const CToolBarEditBtn* button) : fw::ToolbarEdit(button->commandId()), button_(button) {}

void CToolBarEditBtn::placeOn(fw::ToolBar* bar) const {
  // The factory captures this, so each edit's button pointer refers to the CClassicBars member
  // that placed it.
  bar->replaceWithEdit(id_, width_, centred_,
                       [this](uint32_t) { return std::unique_ptr<fw::ToolbarEdit>(new CToolBarEdit(this)); });
}

// ---------------------------------------------------------------- history drop-down

void CUndoButton::placeOn(fw::ToolBar* bar) {
  bar->setDropDown(id_, [this](fw::ToolBar*, uint32_t, const RECT& r) { openDropDown(r); }, text_);
}

void CUndoButton::openDropDown(const RECT& buttonOnScreen) {
  // Cleared first, so with no active view the list opens empty.
  strings_.clear();
  CMainFrame* frame = theApp.frame();
  if (CZPdfView* view = frame ? frame->activeZView() : nullptr)
    strings_ = isUndo() ? view->doc()->history.olderTexts() : view->doc()->history.newerTexts();
  // On failure the object is deleted here, because live_ is still false and postNcDestroy will not
  // delete it.
  auto* menu = new CUndoMenu(this);
  if (!menu->createMenu(frame ? frame->hwnd() : nullptr, buttonOnScreen)) {
    delete menu;
    return;
  }
  // When this returns, the popup is destroyed and the CUndoMenu has deleted itself, so menu must
  // not be touched.
  CUndoMenu::track(menu->hwnd());
}

const char* CUndoMenu::windowClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    // Gives the popup a drop shadow like a menu's.
    wc.style = CS_DROPSHADOW;
    wc.lpfnWndProc = fw::Window::entryProc;
    wc.hInstance = fw::moduleHandle();
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = "PagoraUndoMenu";
    RegisterClassA(&wc);
    registered = true;
  }
  return "PagoraUndoMenu";
}

bool CUndoMenu::createMenu(HWND owner, const RECT& buttonOnScreen) {
  DWORD style = WS_POPUP | WS_BORDER, exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  RECT r{0, 0, CUndoBar::width, CUndoBar::height};
  // Grows the 200 x 170 client rectangle by the border to get the window size.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  // Below the button, kept inside the work area of its monitor.
  int x = buttonOnScreen.left, y = buttonOnScreen.bottom;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoA(MonitorFromRect(&buttonOnScreen, MONITOR_DEFAULTTONEAREST), &mi)) {
    // Example: work area right edge 1920, button left 1800, window width 202 gives x = 1718; if
    // the window would pass the bottom, it opens above the button instead.
    if (x + w > mi.rcWork.right) x = mi.rcWork.right - w;
    if (x < mi.rcWork.left) x = mi.rcWork.left;
    if (y + h > mi.rcWork.bottom) y = buttonOnScreen.top - h;
    if (y < mi.rcWork.top) y = mi.rcWork.top;
  }
  if (!create(exStyle, windowClass(), "", style, x, y, w, h, owner, nullptr)) return false;
  // Set only after creation succeeds, so a window that failed in WM_CREATE does not delete an
  // object that the caller also deletes.
  live_ = true;
  // Shown without activation; together with MA_NOACTIVATE in windowProc, the frame stays the
  // active window.
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd_);
  return true;
}

void CUndoMenu::track(HWND popup) {
  // As a menu does: the toolbar lets go of the mouse, a press outside the
  // list or Esc closes it and goes no further, other keys are the list's.
  ReleaseCapture();
  while (IsWindow(popup)) {
    MSG m;
    BOOL got = GetMessageA(&m, nullptr, 0, 0);
    // A result of 0 is WM_QUIT, which is posted again so that the outer loop ends too; -1 is an
    // error. Either way the popup is closed.
    if (got <= 0) {
      if (got == 0) PostQuitMessage((int)m.wParam);
      DestroyWindow(popup);
      break;
    }
    // Retargeting is tried only for messages not already addressed to the popup or one of its
    // children.
    bool inside = m.hwnd == popup || IsChild(popup, m.hwnd) || retargetToPopup(popup, m);
    if (isMouseDown(m.message) && !inside) {
      // The press that closes the popup is swallowed rather than dispatched to the window it hit.
      DestroyWindow(popup);
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      DestroyWindow(popup);
      continue;
    }
    // Key messages addressed outside the popup are dropped while it is open.
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST && !inside) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

LRESULT CUndoMenu::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // Returning -1 makes window creation fail, so createMenu returns false.
      if (!bar_.createBar(hwnd_)) return -1;
      return 0;
    case WM_DESTROY:
      // Ends the status-bar prompt started by showPrompt.
      fw::endFlyby(hwnd_);
      break;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ACTIVATEAPP:
      // The drop-down closes when the application loses activation.
      if (!wParam) PostMessageA(hwnd_, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
  return fw::Window::windowProc(msg, wParam, lParam);
}

bool CUndoBar::createBar(HWND menu) {
  menu_ = menu;
  // The bar and the list both use child identifier -1.
  return create(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, menu,
                reinterpret_cast<HMENU>((INT_PTR)-1));
}

void CUndoBar::setLabel(const std::string& text) {
  // Mouse moves call this for every hover, so an unchanged text causes no repaint.
  if (text == label_) return;
  label_ = text;
  setText(text);  // also readable as the bar's window text
  InvalidateRect(hwnd_, &labelRect_, TRUE);
  UpdateWindow(hwnd_);
}

void CUndoBar::applySelection(int selected) {
  CMainFrame* frame = theApp.frame();
  CZPdfView* view = frame ? frame->activeZView() : nullptr;
  if (!view || selected <= 0) return;
  // Posted rather than sent, so the popup closes only after the list's button-up handling has
  // returned.
  PostMessageA(menu_, WM_CLOSE, 0, 0);
  CZPdfDoc* doc = view->doc();
  // Previous View steps back: a selection of 3 on Previous gives step(-3), and the same selection
  // on Next gives step(3). Views are updated only when step returns true.
  if (doc->history.step(button_->isUndo() ? -(long long)selected : (long long)selected, &doc->state))
    doc->updateAllViews(nullptr, hintHistory, 0);
}

void CUndoBar::showPrompt() {
  // Fly-by help: the button's command, while the drop-down is open.
  if (menu_) fw::showFlyby(menu_, button_->commandId());
}

LRESULT CUndoBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE:
      showPrompt();
      break;
    case WM_CREATE: {
      // Measures the font to size the label strip at text height plus 2.
      HDC dc = GetDC(hwnd_);
      HGDIOBJ old = SelectObject(dc, regularFont());
      TEXTMETRICA tm{};
      GetTextMetricsA(dc, &tm);
      SelectObject(dc, old);
      ReleaseDC(hwnd_, dc);
      labelHeight_ = tm.tmHeight + 2;
      // Multiple selection lets a whole range show as selected; LBS_NOINTEGRALHEIGHT makes the
      // list fill its exact height above the label.
      HWND list = CreateWindowExA(0, "LISTBOX", "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_MULTIPLESEL | LBS_NOTIFY,
                                  0, 0, width, height - labelHeight_, hwnd_, reinterpret_cast<HMENU>((INT_PTR)-1),
                                  fw::moduleHandle(), nullptr);
      if (!list) return -1;
      SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(regularFont()), 0);
      // Subclassing routes the list's messages to CUndoListBox::windowProc.
      list_.subclass(list);
      // Entries keep the order of strings(), nearest first, so entry h stands for h + 1 steps.
      for (const std::string& s : button_->strings())
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
      return 0;
    }
    case WM_SIZE: {
      int w = LOWORD(lParam), h = HIWORD(lParam);
      // The label occupies the bottom strip. Example: height 170 and labelHeight_ 18 put the list
      // at rows 0 to 152 and the label at rows 152 to 170.
      labelRect_ = RECT{0, h - labelHeight_, w, h};
      if (list_.hwnd()) MoveWindow(list_.hwnd(), 0, 0, w, h - labelHeight_, TRUE);
      return 0;
    }
    case WM_ERASEBKGND:
      // Erasing is skipped because WM_PAINT fills the whole client area itself.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT rc = clientRect();
      FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
      HGDIOBJ old = SelectObject(dc, regularFont());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      RECT text = labelRect_;
      InflateRect(&text, -1, -1);
      // DT_NOPREFIX draws "&" literally instead of as an underline marker.
      DrawTextA(dc, label_.c_str(), (int)label_.size(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      break;
  }
  return fw::Window::windowProc(msg, wParam, lParam);
}

int CUndoListBox::itemAt(LPARAM point) const {
  // The row comes from the top index plus y divided by the item height. Example: top 2, y 40, item
  // height 16 gives entry 4.
  int y = (short)HIWORD(point), x = (short)LOWORD(point);
  RECT rc = clientRect();
  if (x < 0 || x >= rc.right || y < 0 || y >= rc.bottom) return -1;
  int itemHeight = (int)SendMessageA(hwnd_, LB_GETITEMHEIGHT, 0, 0);
  if (itemHeight <= 0) return -1;
  int h = (int)SendMessageA(hwnd_, LB_GETTOPINDEX, 0, 0) + y / itemHeight;
  return h < (int)SendMessageA(hwnd_, LB_GETCOUNT, 0, 0) ? h : -1;
}

void CUndoListBox::selectThrough(int h) {
  // Redraw is held off during the deselect-then-select, so the list does not flicker on every
  // move.
  SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
  // Index -1 deselects every entry.
  SendMessageA(hwnd_, LB_SETSEL, FALSE, -1);
  if (h == 0)
    SendMessageA(hwnd_, LB_SETSEL, TRUE, 0);
  else
    SendMessageA(hwnd_, LB_SELITEMRANGEEX, 0, h);
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
  char label[96];
  std::string format = loadResourceString(bar_->button()->isUndo() ? IDS_UNDO_ACTIONS : IDS_REDO_ACTIONS);
  // The resource format takes the step count, h + 1; text longer than 95 bytes is cut.
  std::snprintf(label, sizeof label, format.c_str(), h + 1);
  bar_->setLabel(label);
}

LRESULT CUndoListBox::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      bar_->showPrompt();
      // The list's default handling runs first; the range selection is applied over whatever that
      // did.
      LRESULT r = defaultProc(msg, wParam, lParam);
      int h = itemAt(lParam);
      if (h >= 0) selectThrough(h);
      return r;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The press selects as the pointer does; the list's own toggling of
      // one entry would change the count the release takes.
      int h = itemAt(lParam);
      if (h >= 0) selectThrough(h);
      return 0;
    }
    case WM_LBUTTONUP: {
      HWND self = hwnd_;
      // The selected count equals h + 1 after selectThrough. If the window no longer exists
      // afterwards, neither default processing nor members are touched.
      if (itemAt(lParam) >= 0) bar_->applySelection((int)SendMessageA(hwnd_, LB_GETSELCOUNT, 0, 0));
      if (!IsWindow(self)) return 0;
      break;
    }
    default:
      break;
  }
  return fw::Window::windowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- the bars

CClassicBars::CClassicBars() = default;

bool CClassicBars::create(CMainFrame* frame) {
  frame_ = frame;
  if (!row_.createRow(frame)) return false;
  // The menu bar docks and floats with the toolbars, above them at first.
  if (fw::MenuBar* menu = frame->menuBar()) menu->joinDockSite(&row_);
  for (int i = 0; i < 7; ++i) {
    const BarEntry& b = barTable[i];
    // Any toolbar failing stops creation, and the toolbars built so far remain in the row.
    if (!bars_[i].createFromResource(&row_, b.windowId, b.resource, loadResourceString(b.title))) return false;
    bars_[i].addCustomizeButton(ID_CUSTOMIZE, loadResourceString(IDS_CUSTOMIZE));
  }
  if (frameStepFails("toolbars")) return false;
  // The saved layout is loaded after the seven bars exist so it applies to them; user toolbars
  // restored by it then get the Customize entry.
  row_.loadState(theApp.profile());
  for (fw::ToolBar* b : row_.toolbars())
    if (b->isUserToolbar()) onUserToolbarCreated(b);
  addCommands();
  return true;
}

void CClassicBars::saveState() {
  if (created()) row_.saveState(theApp.profile());
}

void CClassicBars::onToolbarReset(fw::ToolBar* bar) {
  // Toolbars are matched by resource, so a reset toolbar gets its boxes back; Standard holds both
  // history buttons.
  switch (bar->resourceId()) {
    case IDR_TB_STANDARD:
      previous_.placeOn(bar);
      next_.placeOn(bar);
      break;
    case IDR_TB_NAVIGATION: pageBox_.placeOn(bar); break;
    case IDR_TB_ZOOM: zoomBox_.placeOn(bar); break;
    case IDR_TB_FIND: findBox_.placeOn(bar); break;
    default: break;
  }
}

void CClassicBars::onUserToolbarCreated(fw::ToolBar* bar) {
  // Adds the entry only when the toolbar has none, so a toolbar never gets a second one.
  if (!bar->customizeCommand()) bar->addCustomizeButton(ID_CUSTOMIZE, loadResourceString(IDS_CUSTOMIZE));
}

fw::ToolbarEdit* CClassicBars::box(uint32_t id) const {
  // The box typed in when customisation put the command on two bars.
  fw::ToolbarEdit* first = nullptr;
  for (fw::ToolBar* b : row_.toolbars())
    if (fw::ToolbarEdit* e = b->edit(id)) {
      // The box that has the focus is preferred; otherwise the first in row order is used.
      if (GetFocus() == e->hwnd()) return e;
      if (!first) first = e;
    }
  return first;
}

void CClassicBars::addCommands() {
  CMainFrame* f = frame_;
  f->onCommand(ID_CUSTOMIZE, [this](uint32_t) {
    // Only one customize dialog can be open at a time; if its window cannot be created, the dialog
    // is deleted.
    if (fw::CustomizeDialog::isCustomizing()) return;
    auto* d = new fw::CustomizeDialog(&row_);
    if (!d->createModeless(frame_->hwnd())) delete d;
  });
  // The View menu's toolbar list: the first six toolbars.
  for (int i = 0; i < 6; ++i) {
    UINT id = barTable[i].windowId;
    f->onCommand(id, [this, id](uint32_t) { row_.showToolbar(id, !row_.toolbarVisible(id)); });
    f->onCommandUpdate(id, [this, id](fw::CommandState& s) { s.setCheck(row_.toolbarVisible(id)); });
  }

  // Zoom box: a percentage from 6.25 to 1600; no history entry.
  f->onCommand(329, [this, f](uint32_t) {
    CZPdfDoc* d = f->activeDoc();
    fw::ToolbarEdit* e = box(329);
    if (!d || !e) return;
    float z = zoomFromBoxText(e->text());
    // A refused percentage changes nothing.
    if (z <= 0) return;
    d->state.zoom = z;
    d->state.zoomMode = 0;
    d->updateAllViews(nullptr, hintPage, 0);
  });
  // Page box: a label when the current page has one, else a number.
  f->onCommand(328, [this, f](uint32_t) {
    CZPdfDoc* d = f->activeDoc();
    fw::ToolbarEdit* e = box(328);
    if (!d || !d->docHandle || !e) return;
    // Example: with the current page labelled, "1" is matched against labels and can name a page
    // other than page 1.
    int page = pageNamedBy(d->docHandle, d->state.currentPage, e->text());
    if (!page) {
      // Ignored; the box goes back to the page shown, the text selected
      // for another try.
      std::string label;
      // Shows the current page's label, or its number when it has none.
      e->setText(readPageLabel(d->docHandle, d->state.currentPage, &label) ? label
                                                                            : std::to_string(d->state.currentPage));
      // Selects the whole text.
      if (e->hwnd()) SendMessageA(e->hwnd(), EM_SETSEL, 0, -1);
      return;
    }
    d->state.currentPage = page;
    d->updateAllViews(nullptr, hintPage, 0);
  });
  // Find box: its text becomes the search text and the next hit is found.
  f->onCommand(332, [this, f](uint32_t) {
    fw::ToolbarEdit* e = box(332);
    if (!e) return;
    // The length passed is the character count of findBoxText, so longer text is cut to fit it.
    GetWindowTextW(e->hwnd(), findBoxText, (int)(sizeof findBoxText / sizeof findBoxText[0]));
    if (CZPdfDoc* d = f->activeDoc()) d->updateAllViews(nullptr, hintFind, 0);
  });

  // The boxes are enabled while a document window is active and show the
  // current page and zoom, except while the user types in them.
  f->onCommandUpdate(328, [this, f](fw::CommandState& s) {
    s.enable(f->activeChild() != nullptr);
    fw::ToolbarEdit* e = box(328);
    if (!e) return;
    CZPdfDoc* d = f->activeDoc();
    std::string text;
    // With no document the text stays empty.
    if (d && d->docHandle && !readPageLabel(d->docHandle, d->state.currentPage, &text))
      text = std::to_string(d->state.currentPage);
    e->setTextUnlessFocused(text);
  });
  f->onCommandUpdate(329, [this, f](fw::CommandState& s) {
    s.enable(f->activeChild() != nullptr);
    fw::ToolbarEdit* e = box(329);
    if (!e) return;
    CZPdfDoc* d = f->activeDoc();
    e->setTextUnlessFocused(d && d->docHandle ? zoomBoxText(d->state.zoom) : std::string());
  });
  f->onCommandUpdate(332, [this, f](fw::CommandState& s) {
    s.enable(f->activeChild() != nullptr);
    fw::ToolbarEdit* e = box(332);
    // Nothing is written while the box has the focus, so typing is not overwritten.
    if (!e || !e->hwnd() || GetFocus() == e->hwnd()) return;
    wchar_t current[128] = {};
    GetWindowTextW(e->hwnd(), current, 128);
    // The text is set only when it differs from findBoxText, which avoids resetting the box at
    // every update.
    if (wcscmp(current, findBoxText) != 0) SetWindowTextW(e->hwnd(), findBoxText);
  });
}

}  // namespace pgapp
