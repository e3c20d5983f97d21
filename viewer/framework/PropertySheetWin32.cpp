/*
 * Win32 property pages and the sheet that hosts them. The sheet starts from a small in-memory
 * template. onInitDialog sizes the sheet around the largest page template, builds a list box or
 * tab control and the buttons, centres the sheet, creates each page as a modeless child in the
 * page area and shows the initial page. setActivePage asks the leaving page's onKillActive, then
 * the new page's onSetActive, before swapping visibility and moving the navigation. Pages report
 * edits through setModified to pageModified, which enables Apply while any page is modified;
 * applyAll and onCancel visit only pages whose shown_ is set.
 */
#include "viewer/framework/PropertySheet.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "viewer/framework/Looks.h"
#include "viewer/framework/LookManager.h"

namespace fw {

namespace {
constexpr int margin = 7;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 23;

}  // namespace

PropertyPage::PropertyPage(UINT templateId, const std::string& title) : Dialog(templateId), title_(title) {
  // Both constructors mark the page for use as a child window.
  useAsChild();
}

PropertyPage::PropertyPage(const DialogTemplate& tmpl, const std::string& title) : Dialog(tmpl), title_(title) {
  useAsChild();
}

SIZE PropertyPage::templateSize() const {
  SIZE s{0, 0};
  const std::vector<BYTE>& t = memoryTemplate_;
  // A template shorter than 26 bytes, including an empty one, gives 0 by 0 and so adds nothing to
  // the sheet's page size. Otherwise cx and cy are read as little-endian 16-bit signed values at
  // an offset chosen by the extended-template check.
  if (t.size() < 26) return s;
  bool extended = t[2] == 0xFF && t[3] == 0xFF;
  size_t at = extended ? 22 : 14;
  s.cx = (SHORT)(t[at] | t[at + 1] << 8);
  s.cy = (SHORT)(t[at + 2] | t[at + 3] << 8);
  return s;
}

std::string PropertyPage::title() const {
  // An explicit title wins. Without one the page's window text is used once the window exists;
  // before that the result is empty.
  if (!title_.empty() || !hwnd_) return title_;
  return text();
}

LRESULT PropertyPage::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return Dialog::windowProc(msg, wParam, lParam);
  // The flag is set only while WM_INITDIALOG is handled, so setModified calls caused by filling
  // the controls are ignored.
  initialising_ = true;
  LRESULT r = Dialog::windowProc(msg, wParam, lParam);
  initialising_ = false;
  return r;
}

void PropertyPage::setModified(bool modified) {
  if (initialising_) return;
  modified_ = modified;
  // Clearing the flag also notifies the sheet, so Apply can turn off again.
  if (sheet_) sheet_->pageModified();
}

bool PropertyPage::createInSheet(PropertySheetDialog* sheet) {
  sheet_ = sheet;
  // sheet_ is set even when the page cannot be made. A page without a memory template gets no
  // window: onInitDialog skips it and setActivePage refuses it.
  if (memoryTemplate_.empty()) return false;
  return createModeless(sheet->hwnd());
}

// The 100 by 60 size is only a starting point; onInitDialog resizes the sheet around its pages.
PropertySheetDialog::PropertySheetDialog(const std::string& caption, HWND parent, int initialPage)
    : Dialog(DialogTemplate(caption, 0, 0, 100, 60,
                            DS_CENTER | DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU),
             parent),
      caption_(caption),
      initial_(initialPage) {}

void PropertySheetDialog::addPage(PropertyPage* page) { pages_.push_back(page); }

PropertySheetDialog::Style PropertySheetDialog::effectiveStyle() const {
  if (style_ != Style::automatic) return style_;
  return currentLook().sheetListStyle ? Style::list : Style::tabs;
}

bool PropertySheetDialog::onInitDialog() {
  HINSTANCE m = moduleHandle();
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0));
  // Page size: the largest template, in this sheet's dialog units.
  int pw = 0, ph = 0;
  for (PropertyPage* p : pages_) {
    SIZE s = p->templateSize();
    RECT r{0, 0, s.cx, s.cy};
    // Mapping through the sheet's window uses the sheet's font, so every page is measured in the
    // sheet's dialog units.
    MapDialogRect(hwnd_, &r);
    pw = std::max(pw, (int)r.right);
    ph = std::max(ph, (int)r.bottom);
  }
  int clientW, clientH;
  if (effectiveStyle() == Style::list) {
    nav_ = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                           margin, margin, listWidth, ph, hwnd_, reinterpret_cast<HMENU>((UINT_PTR)navigationId), m, nullptr);
    // The list box and the page area sit side by side with margins around them; clientH adds no
    // bottom margin because the button row starts a margin lower.
    pageArea_ = RECT{margin + listWidth + margin, margin, margin + listWidth + margin + pw, margin + ph};
    clientW = pageArea_.right + margin;
    clientH = pageArea_.bottom;
  } else {
    nav_ = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, margin, margin, 10, 10,
                           hwnd_, reinterpret_cast<HMENU>((UINT_PTR)navigationId), m, nullptr);
    SendMessageA(nav_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    for (size_t i = 0; i < pages_.size(); ++i) {
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      // Pages without an explicit title get "Page n" tabs, numbered from 1.
      std::string t = pages_[i]->title_.empty() ? "Page " + std::to_string(i + 1) : pages_[i]->title_;
      item.pszText = const_cast<char*>(t.c_str());
      SendMessageA(nav_, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    // The tab control around the page area.
    RECT r{0, 0, pw, ph};
    // TCM_ADJUSTRECT with TRUE turns the wanted display area into the window size the tab control
    // needs. With FALSE it turns that window rectangle back into the display area, so pages sit
    // inside the borders and below the tabs.
    SendMessageA(nav_, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    int tw = r.right - r.left, th = r.bottom - r.top;
    MoveWindow(nav_, margin, margin, tw, th, FALSE);
    RECT d{margin, margin, margin + tw, margin + th};
    SendMessageA(nav_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&d));
    pageArea_ = d;
    clientW = margin + tw + margin;
    clientH = margin + th;
  }
  // For the list style this gives the list box its font; the tab control already had it before its
  // tabs were measured.
  SendMessageA(nav_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  // Buttons right-aligned below: OK, Cancel, Apply.
  int by = clientH + margin;
  // Buttons are placed right to left, 6 pixels apart: Apply (when shown) at the right edge, then
  // Cancel, then OK.
  int x = clientW - margin - buttonWidth;
  std::vector<std::pair<int, const char*>> buttons;
  if (applyShown_) buttons.push_back({applyId, "&Apply"});
  buttons.push_back({IDCANCEL, "Cancel"});
  buttons.push_back({IDOK, "OK"});
  for (auto& b : buttons) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b.first == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND w = CreateWindowExA(0, "BUTTON", b.second, style, x, by, buttonWidth, buttonHeight, hwnd_,
                             reinterpret_cast<HMENU>((UINT_PTR)b.first), m, nullptr);
    SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    x -= buttonWidth + 6;
  }
  // Apply starts disabled until some page reports a change.
  if (applyShown_) EnableWindow(item(applyId), FALSE);
  if (okHidden_) ShowWindow(item(IDOK), SW_HIDE);
  // Size the sheet around it all.
  RECT want{0, 0, clientW, by + buttonHeight + margin};
  // The wanted client size becomes a window size under the sheet's current styles; the sheet has
  // no menu.
  AdjustWindowRectEx(&want, (DWORD)GetWindowLongA(hwnd_, GWL_STYLE), FALSE, (DWORD)GetWindowLongA(hwnd_, GWL_EXSTYLE));
  SetWindowPos(hwnd_, nullptr, 0, 0, want.right - want.left, want.bottom - want.top, SWP_NOMOVE | SWP_NOZORDER);
  // Centre again over the parent or the screen.
  RECT pr;
  // The sheet is centred again because it was resized after DS_CENTER had centred the placeholder
  // size.
  HWND parent = GetParent(hwnd_) ? GetParent(hwnd_) : GetDesktopWindow();
  GetWindowRect(parent, &pr);
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  SetWindowPos(hwnd_, nullptr, pr.left + ((pr.right - pr.left) - (wr.right - wr.left)) / 2,
               pr.top + ((pr.bottom - pr.top) - (wr.bottom - wr.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  for (PropertyPage* p : pages_) {
    if (!p->createInSheet(this)) continue;
    MoveWindow(p->hwnd(), pageArea_.left, pageArea_.top, pageArea_.right - pageArea_.left,
               pageArea_.bottom - pageArea_.top, FALSE);
    if (nav_ && effectiveStyle() == Style::list) {
      std::string t = p->title();
      SendMessageA(nav_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
  }
  // The initial index is clamped: initialPage 5 with 3 pages gives 2, and a negative one gives 0.
  int first = std::clamp(initial_, 0, std::max(0, (int)pages_.size() - 1));
  if (!pages_.empty() && !setActivePage(first)) {
    // The first page refused: take the first that accepts.
    for (int i = 0; i < (int)pages_.size(); ++i)
      if (setActivePage(i)) break;
  }
  return true;
}

bool PropertySheetDialog::setActivePage(int i) {
  // An index out of range or a page without a window is refused; choosing the page already shown
  // succeeds without asking either page.
  if (i < 0 || i >= (int)pages_.size() || !pages_[(size_t)i]->hwnd()) return false;
  if (i == active_) return true;
  // The leaving page is asked first; when it refuses, nothing changes.
  if (active_ >= 0 && !pages_[(size_t)active_]->onKillActive()) return false;
  PropertyPage* p = pages_[(size_t)i];
  if (!p->onSetActive()) {
    // Stay where we are; the navigation shows it.
    if (nav_ && active_ >= 0) {
      // The click has already moved the navigation's selection, so it is moved back to the page
      // still shown.
      if (effectiveStyle() == Style::list) SendMessageA(nav_, LB_SETCURSEL, (WPARAM)active_, 0);
      else SendMessageA(nav_, TCM_SETCURSEL, (WPARAM)active_, 0);
    }
    return false;
  }
  if (active_ >= 0) ShowWindow(pages_[(size_t)active_]->hwnd(), SW_HIDE);
  active_ = i;
  // shown_ makes this page take part in applyAll and onCancel from now on.
  p->shown_ = true;
  // HWND_TOP together with SWP_SHOWWINDOW shows the page above its siblings in the page area.
  SetWindowPos(p->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  if (nav_) {
    if (effectiveStyle() == Style::list) SendMessageA(nav_, LB_SETCURSEL, (WPARAM)i, 0);
    else SendMessageA(nav_, TCM_SETCURSEL, (WPARAM)i, 0);
  }
  return true;
}

void PropertySheetDialog::pageModified() {
  bool any = false;
  for (PropertyPage* p : pages_) any = any || p->modified_;
  // Nothing happens before the window exists or when the sheet has no Apply button.
  if (hwnd_ && item(applyId)) EnableWindow(item(applyId), any);
}

bool PropertySheetDialog::applyAll() {
  // The shown page gives up its controls' data before anything is applied. A later page's refusal
  // leaves the earlier pages applied, with their modified flags cleared.
  if (active_ >= 0 && !pages_[(size_t)active_]->onKillActive()) return false;
  for (PropertyPage* p : pages_) {
    if (!p->shown_) continue;
    if (!p->onApply()) return false;
    p->modified_ = false;
  }
  pageModified();
  return true;
}

void PropertySheetDialog::onOK() {
  // The sheet closes only when every shown page accepted the apply.
  if (applyAll()) endDialog(IDOK);
}

void PropertySheetDialog::onCancel() {
  // Only pages that were shown are reset before the sheet closes.
  for (PropertyPage* p : pages_)
    if (p->shown_) p->onReset();
  endDialog(IDCANCEL);
}

bool PropertySheetDialog::onControlCommand(int id, int code, HWND) {
  if (id == applyId && code == BN_CLICKED) {
    // Apply keeps the sheet open whatever the result.
    applyAll();
    return true;
  }
  if (id == navigationId && code == LBN_SELCHANGE) {
    int sel = (int)SendMessageA(nav_, LB_GETCURSEL, 0, 0);
    // This puts the list back when the leaving page refuses; a refusal by the new page already
    // resets the list inside setActivePage.
    if (!setActivePage(sel)) SendMessageA(nav_, LB_SETCURSEL, (WPARAM)active_, 0);
    return true;
  }
  return false;
}

bool PropertySheetDialog::onNotify(NMHDR* header, LRESULT& result) {
  // Only notifications from the navigation control are handled here; a tab change is handled like
  // a list selection.
  if (header->hwndFrom != nav_) return false;
  if (header->code == (UINT)TCN_SELCHANGE) {
    int sel = (int)SendMessageA(nav_, TCM_GETCURSEL, 0, 0);
    if (!setActivePage(sel)) SendMessageA(nav_, TCM_SETCURSEL, (WPARAM)active_, 0);
    result = 0;
    return true;
  }
  return false;
}

}  // namespace fw
