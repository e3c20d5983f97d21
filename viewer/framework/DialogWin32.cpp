/*
 * Builds in-memory dialog templates, runs dialogs modal or modeless through one static dialog
 * procedure, and moves values between controls and members. DialogTemplate appends 16-bit words in
 * template order and raises the control count held in word 4 on each add. Dialog keeps either
 * those bytes or a resource id, and passes `this` as the creation parameter so that dialogProc can
 * attach the object at WM_INITDIALOG. onInitDialog and onOK call updateData, which runs the
 * subclass's doDataExchange with a DataExchange that either loads controls or saves them, and
 * which flags a failed number parse. fitTextsToFont widens text controls and the dialog to the
 * measured text, and messageBox builds and runs a small template with its own procedure.
 */
#include "viewer/framework/Dialog.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/framework/Application.h"
#include "viewer/framework/Frame.h"

namespace fw {

// The control count at index 4 starts at zero and add raises it for each item. Each coordinate is
// cast to WORD, which keeps only its low 16 bits.
DialogTemplate::DialogTemplate(const std::string& title, int x, int y, int width, int height, DWORD style,
                               const std::string& font, int pointSize) {
  // DLGTEMPLATE: style, exstyle, count, x, y, cx, cy, then menu, class,
  // title and (with DS_SETFONT) the point size and face.
  words_.push_back(LOWORD(style));
  words_.push_back(HIWORD(style));
  // Dialog extended style, left zero in both halves.
  words_.push_back(0);
  words_.push_back(0);
  words_.push_back(0);  // control count
  words_.push_back((WORD)x);
  words_.push_back((WORD)y);
  words_.push_back((WORD)width);
  words_.push_back((WORD)height);
  words_.push_back(0);  // no menu
  words_.push_back(0);  // default class
  addText(title);
  // Point size and face are written only when DS_SETFONT is in the style; without the flag the
  // font arguments are ignored.
  if (style & DS_SETFONT) {
    words_.push_back((WORD)pointSize);
    addText(font);
  }
}

// Rewrites only the first two words. The font fields stay as the constructor wrote them, so the
// template stays consistent only while DS_SETFONT keeps the value it had at construction.
void DialogTemplate::setStyle(DWORD style) {
  words_[0] = LOWORD(style);
  words_[1] = HIWORD(style);
}

// Pads with one zero word when the word count is odd, so the next item starts a multiple of 4
// bytes from the start of the data.
void DialogTemplate::align() {
  // Each item starts on a DWORD boundary.
  if (words_.size() % 2) words_.push_back(0);
}

// Converts from the ANSI code page to UTF-16 in two passes, the first for the length and the
// second for the characters. It then appends them followed by a zero word, so an empty string
// yields only the terminator.
void DialogTemplate::addText(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), nullptr, 0);
  std::wstring w((size_t)n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), w.data(), n);
  for (wchar_t c : w) words_.push_back((WORD)c);
  words_.push_back(0);
}

// align puts each item on a DWORD boundary, WS_CHILD is forced into the style, and class and text
// are written as strings. The id goes into one WORD, so only its low 16 bits survive. Returning
// *this lets calls be chained.
DialogTemplate& DialogTemplate::add(const std::string& cls, const std::string& text, int id, int x, int y, int width,
                                    int height, DWORD style, DWORD exStyle) {
  align();
  style |= WS_CHILD;
  words_.push_back(LOWORD(style));
  words_.push_back(HIWORD(style));
  words_.push_back(LOWORD(exStyle));
  words_.push_back(HIWORD(exStyle));
  words_.push_back((WORD)x);
  words_.push_back((WORD)y);
  words_.push_back((WORD)width);
  words_.push_back((WORD)height);
  words_.push_back((WORD)id);
  addText(cls);
  addText(text);
  words_.push_back(0);  // no creation data
  // Raises the count word that the constructor set to zero; the dialog is built with as many items
  // as this word says.
  words_[4] = (WORD)(words_[4] + 1);
  return *this;
}

// Does nothing when the id has no control. Saving asks for the length, reads into a buffer one
// byte longer to hold the terminator, then trims to the count actually copied, so a read of 0 or
// less leaves an empty string.
void DataExchange::text(int id, std::string& value) {
  HWND c = GetDlgItem(dialog_, id);
  if (!c) return;
  if (save_) {
    int n = GetWindowTextLengthA(c);
    std::string s((size_t)n + 1, '\0');
    n = GetWindowTextA(c, s.data(), n + 1);
    s.resize((size_t)(n > 0 ? n : 0));
    value = s;
  } else {
    SetWindowTextA(c, value.c_str());
  }
}

// Saving parses base-10 text with strtol. Empty text or any trailing character sets failed_ and
// leaves value untouched: "42" stores 42 but "42 " fails. A missing control leaves s empty, so it
// also counts as a failure. Loading writes the decimal form through text.
void DataExchange::number(int id, int& value) {
  if (save_) {
    std::string s;
    text(id, s);
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || (end && *end)) {
      failed_ = true;
      return;
    }
    value = (int)v;
  } else {
    std::string s = std::to_string(value);
    text(id, s);
  }
}

// Stores the button state as returned, so a three-state button can store BST_INDETERMINATE.
// Loading passes the int straight back.
void DataExchange::check(int id, int& value) {
  if (save_)
    value = (int)IsDlgButtonChecked(dialog_, id);
  else
    CheckDlgButton(dialog_, id, (UINT)value);
}

// The buttons are count consecutive ids starting at firstId. Saving yields the index of the last
// checked one, or -1 when none is checked. Loading checks only the button whose index equals value
// and clears the rest, so -1 or an out-of-range value clears them all.
void DataExchange::radio(int firstId, int count, int& value) {
  if (save_) {
    value = -1;
    for (int i = 0; i < count; ++i)
      if (IsDlgButtonChecked(dialog_, firstId + i) == BST_CHECKED) value = i;
  } else {
    for (int i = 0; i < count; ++i) CheckDlgButton(dialog_, firstId + i, i == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

// Saving stores the selected index, which is CB_ERR (-1) when nothing is selected; loading sends
// value as the new selection.
void DataExchange::comboIndex(int id, int& value) {
  if (save_)
    value = (int)SendDlgItemMessageA(dialog_, id, CB_GETCURSEL, 0, 0);
  else
    SendDlgItemMessageA(dialog_, id, CB_SETCURSEL, (WPARAM)value, 0);
}

// Same as comboIndex, for a list box, with LB_ERR when nothing is selected.
void DataExchange::listIndex(int id, int& value) {
  if (save_)
    value = (int)SendDlgItemMessageA(dialog_, id, LB_GETCURSEL, 0, 0);
  else
    SendDlgItemMessageA(dialog_, id, LB_SETCURSEL, (WPARAM)value, 0);
}

// Makes the template host a child: a resource template is first copied into memoryTemplate_, then
// its style DWORD is patched in place. Popup, caption, frame, visibility and centring bits are
// cleared, and WS_CHILD and DS_CONTROL are set. It takes effect only if called before
// createModeless or doModal, and templates under 18 bytes are left unchanged.
void Dialog::useAsChild() {
  // Copies only once; a template already in memory or a zero id skips the load.
  if (memoryTemplate_.empty() && templateId_) {
    HINSTANCE m = moduleHandle();
    HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(templateId_), MAKEINTRESOURCEA(5));
    HGLOBAL g = r ? LoadResource(m, r) : nullptr;
    const BYTE* p = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
    if (p) memoryTemplate_.assign(p, p + SizeofResource(m, r));
  }
  std::vector<BYTE>& t = memoryTemplate_;
  if (t.size() < 18) return;
  // The flag picks where the style lies: byte 0 normally, byte 12 when the second word is all
  // ones.
  bool extended = t[2] == 0xFF && t[3] == 0xFF;
  size_t at = extended ? 12 : 0;
  // Assembles the style little-endian from four bytes and writes it back the same way below, so no
  // other byte changes.
  DWORD style = (DWORD)t[at] | (DWORD)t[at + 1] << 8 | (DWORD)t[at + 2] << 16 | (DWORD)t[at + 3] << 24;
  style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE | WS_THICKFRAME | DS_CENTER);
  style |= WS_CHILD | DS_CONTROL;
  for (int i = 0; i < 4; ++i) t[at + (size_t)i] = (BYTE)(style >> (8 * i));
}

Dialog::Dialog(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

Dialog::Dialog(const DialogTemplate& tmpl, HWND parent) : parent_(parent) {
  memoryTemplate_ = tmpl.bytes();
}

// Only modeless dialogs are added to the application's list, so only they are removed here; the
// window itself is not destroyed.
Dialog::~Dialog() {
  if (hwnd_ && !modal_) {
    if (Application* app = Application::instance()) app->removeModeless(hwnd_);
  }
}

// modal_ is set before the dialog runs, so endDialog called inside it chooses EndDialog. Without
// an explicit parent, the main frame window owns the dialog. The call blocks until EndDialog and
// returns its code, and modal_ is cleared afterwards.
INT_PTR Dialog::doModal() {
  modal_ = true;
  HWND parent = parent_;
  if (!parent)
    if (Application* app = Application::instance())
      if (FrameWindow* w = app->mainWindow()) parent = w->hwnd();
  INT_PTR r;
  // An in-memory template, from a DialogTemplate or from useAsChild, takes precedence over the
  // resource id.
  if (!memoryTemplate_.empty())
    r = DialogBoxIndirectParamA(moduleHandle(), reinterpret_cast<const DLGTEMPLATE*>(memoryTemplate_.data()), parent,
                                dialogProc, reinterpret_cast<LPARAM>(this));
  else
    r = DialogBoxParamA(moduleHandle(), MAKEINTRESOURCEA(templateId_), parent, dialogProc,
                        reinterpret_cast<LPARAM>(this));
  modal_ = false;
  return r;
}

// A non-null parent replaces the stored one. Only windows without WS_CHILD, so not after
// useAsChild, are added to the application's modeless list. Returns false when creation fails.
bool Dialog::createModeless(HWND parent) {
  if (parent) parent_ = parent;
  HWND w;
  if (!memoryTemplate_.empty())
    w = CreateDialogIndirectParamA(moduleHandle(), reinterpret_cast<const DLGTEMPLATE*>(memoryTemplate_.data()),
                                   parent_, dialogProc, reinterpret_cast<LPARAM>(this));
  else
    w = CreateDialogParamA(moduleHandle(), MAKEINTRESOURCEA(templateId_), parent_, dialogProc,
                           reinterpret_cast<LPARAM>(this));
  if (!w) return false;
  if (!(GetWindowLongA(w, GWL_STYLE) & WS_CHILD))
    if (Application* app = Application::instance()) app->addModeless(w);
  return true;
}

// A modal dialog ends through EndDialog, and code becomes doModal's result. A modeless one is
// unregistered and destroyed, and code is dropped. Nothing happens before a window is attached.
void Dialog::endDialog(INT_PTR code) {
  if (!hwnd_) return;
  if (modal_) {
    EndDialog(hwnd_, code);
  } else {
    if (Application* app = Application::instance()) app->removeModeless(hwnd_);
    DestroyWindow(hwnd_);
  }
}

// Loads members into controls; returning TRUE lets the system set the default focus.
bool Dialog::onInitDialog() {
  updateData(false);
  return true;
}

// Closes only when saving succeeds, so a bad number in a field keeps the dialog open.
void Dialog::onOK() {
  if (updateData(true)) endDialog(IDOK);
}

void Dialog::onCancel() { endDialog(IDCANCEL); }

// failed_ does not stop the later calls that doDataExchange makes, so fields after a failed one
// are still exchanged; the result is false only when some step flagged failure.
bool Dialog::updateData(bool save) {
  DataExchange dx(hwnd_, save);
  doDataExchange(dx);
  return !dx.failed();
}

// Reads through a saving DataExchange, so an id without a control gives an empty string.
std::string Dialog::itemText(int id) const {
  std::string s;
  DataExchange dx(hwnd_, true);
  dx.text(id, s);
  return s;
}

void Dialog::setItemText(int id, const std::string& text) { SetDlgItemTextA(hwnd_, id, text.c_str()); }

// onMessage gets the first chance, and its result goes into DWLP_MSGRESULT, except at
// WM_INITDIALOG, where the return value itself is the answer. Commands with code 0 or 1 (menu,
// button click or accelerator) send IDOK and IDCANCEL to onOK and onCancel. Other commands go to
// onControlCommand, then, for those same codes, to handleCommand. WM_CLOSE counts as cancel, and
// FALSE leaves a message to the default dialog handling.
LRESULT Dialog::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  if (onMessage(msg, wParam, lParam, result)) {
    if (msg != WM_INITDIALOG) SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
    return TRUE;
  }
  switch (msg) {
    case WM_INITDIALOG:
      return onInitDialog() ? TRUE : FALSE;
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      HWND control = reinterpret_cast<HWND>(lParam);
      if (code == 0 || code == 1) {
        if (id == IDOK) {
          onOK();
          return TRUE;
        }
        if (id == IDCANCEL) {
          onCancel();
          return TRUE;
        }
      }
      if (onControlCommand(id, code, control)) return TRUE;
      if ((code == 0 || code == 1) && handleCommand((uint32_t)id)) return TRUE;
      return FALSE;
    }
    case WM_CLOSE:
      onCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

// Messages before WM_INITDIALOG find no attached object and return FALSE. At WM_INITDIALOG, lParam
// is the Dialog passed by doModal or createModeless, and it is attached to the handle. WM_NOTIFY
// goes to onNotify first, with its result put in DWLP_MSGRESULT. At WM_NCDESTROY the handle is
// unregistered and detached, and postNcDestroy is the last use of d.
INT_PTR CALLBACK Dialog::dialogProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  Dialog* d = static_cast<Dialog*>(Window::fromHandle(w));
  if (!d && msg == WM_INITDIALOG) {
    d = reinterpret_cast<Dialog*>(lParam);
    d->attach(w);
  }
  if (!d) return FALSE;
  if (msg == WM_NOTIFY) {
    LRESULT result = 0;
    if (d->onNotify(reinterpret_cast<NMHDR*>(lParam), result)) {
      SetWindowLongPtrA(w, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
  INT_PTR r = (INT_PTR)d->windowProc(msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    if (Application* app = Application::instance()) app->removeModeless(w);
    d->detach();
    d->postNcDestroy();
  }
  return r;
}

namespace {

// The width a text control needs for its text in the dc's font; 0 when it
// is not a text control whose width can grow.
int neededTextWidth(HWND w, HDC dc, int width, int height) {
  // A class name longer than 15 characters is cut off and matches neither Static nor Button, so
  // such a control returns 0.
  char cls[16] = "";
  GetClassNameA(w, cls, sizeof cls);
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  int extra = 0;
  UINT flags = DT_CALCRECT;
  // Only the plain text types of static are measured; icons, frames, bitmaps and the rest are
  // never widened.
  if (lstrcmpiA(cls, "Static") == 0) {
    const LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE && type != SS_CENTER && type != SS_RIGHT)
      return 0;
    if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
  } else if (lstrcmpiA(cls, "Button") == 0) {
    // Only check boxes and radio buttons are measured, and only single-line ones; push buttons
    // return 0.
    const LONG type = style & BS_TYPEMASK;
    if (type != BS_CHECKBOX && type != BS_AUTOCHECKBOX && type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON &&
        type != BS_3STATE && type != BS_AUTO3STATE)
      return 0;
    if (style & BS_MULTILINE) return 0;
    flags |= DT_SINGLELINE;
    // The box, the gap after it and the focus frame round the text.
    SIZE space{};
    GetTextExtentPoint32A(dc, " ", 1, &space);
    extra = GetSystemMetrics(SM_CXMENUCHECK) + 2 * space.cx + 4;
  } else {
    return 0;
  }
  // A control with no text needs no width.
  int n = GetWindowTextLengthA(w);
  if (n <= 0) return 0;
  std::string text((size_t)n + 1, '\0');
  GetWindowTextA(w, &text[0], n + 1);
  text.resize((size_t)n);
  RECT r{0, 0, 0, 0};
  // Only word-wrapping statics reach this test: buttons are single-line here, and the two
  // non-wrapping static types skip it.
  if (!(flags & DT_SINGLELINE) && (style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP && (style & SS_TYPEMASK) != SS_SIMPLE) {
    // A wrapping text that its lines hold as they are stays.
    RECT wrapped{0, 0, width, 0};
    DrawTextA(dc, text.c_str(), -1, &wrapped, flags | DT_WORDBREAK);
    // The control fits when the wrapped height is within its height and no word was wider than it;
    // otherwise the unwrapped width is returned.
    if (wrapped.bottom <= height && wrapped.right <= width) return 0;
  }
  // Without DT_WORDBREAK the rectangle grows to the full width of the text on one line; extra then
  // adds the check box space for buttons.
  DrawTextA(dc, text.c_str(), -1, &r, flags);
  return r.right - r.left + extra;
}

}  // namespace

// Widens controls whose text does not fit in its font, then grows the dialog so that the original
// right margin is kept. The first pass finds the rightmost child edge to learn that margin, the
// second measures and widens, and the third moves push buttons right by half the growth. The
// dialog is then widened about its centre. Example: a client 200 wide with the rightmost child at
// 190 gives a margin of 10. If the widest text then ends at 230, grow is 40, buttons move 20
// right, and the window moves 20 left and grows by 40.
void fitTextsToFont(HWND dialog) {
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  HDC dc = GetDC(dialog);
  // Without a DC nothing is measured or changed.
  if (!dc) return;
  // The stock font is selected first so that old holds the DC's original object for the restore
  // below.
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT client;
  GetClientRect(dialog, &client);
  // The template's right margin is kept.
  int right = 0;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(w, &r);
    // Maps screen coordinates to dialog client coordinates so that edges compare with
    // client.right.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    right = std::max(right, (int)r.right);
  }
  const int margin = std::max(0, (int)client.right - right);
  int widest = 0;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    // Each text in the font it is drawn in.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0));
    // A control without its own font uses the dialog's. When neither is set, whatever font is
    // still selected in the DC is used.
    if (!font) font = dialogFont;
    if (font) SelectObject(dc, font);
    const int need = neededTextWidth(w, dc, r.right - r.left, r.bottom - r.top);
    // Controls only grow: a control already wide enough keeps its size, and the height never
    // changes.
    if (need > r.right - r.left) {
      SetWindowPos(w, nullptr, 0, 0, need, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      r.right = r.left + need;
    }
    widest = std::max(widest, (int)r.right);
  }
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  const int grow = widest + margin - (int)client.right;
  // Nothing moves when the widened texts, plus the margin, still fit in the client area.
  if (grow <= 0) return;
  // Push buttons keep their place in the middle.
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof cls);
    const LONG type = GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK;
    // Children other than push buttons stay in place.
    if (lstrcmpiA(cls, "Button") != 0 || (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)) continue;
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    // Halving is integer division: a grow of 41 moves buttons by 20.
    SetWindowPos(w, nullptr, r.left + grow / 2, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT outer;
  GetWindowRect(dialog, &outer);
  // Widened about its middle, as it was placed.
  SetWindowPos(dialog, nullptr, outer.left - grow / 2, outer.top, outer.right - outer.left + grow,
               outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Carries the caller's flags to messageBoxProc as the creation parameter.
struct BoxData {
  UINT flags;
};

// DialogBoxIndirectParamA blocks, so the BoxData local in messageBox outlives every message. At
// WM_INITDIALOG the icon bits pick one system icon for the icon control, with none set when no
// icon flag is given. The box is then fitted to its text and beeps for that icon type.
INT_PTR CALLBACK messageBoxProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      const UINT icon = reinterpret_cast<const BoxData*>(lp)->flags & MB_ICONMASK;
      LPCSTR id = icon == MB_ICONHAND ? IDI_HAND : icon == MB_ICONQUESTION ? IDI_QUESTION
                  : icon == MB_ICONEXCLAMATION ? IDI_EXCLAMATION : icon == MB_ICONASTERISK ? IDI_ASTERISK : nullptr;
      if (id) SendDlgItemMessageA(d, 0x14, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, id)), 0);
      fitTextsToFont(d);
      // Gets only the icon bits, so a box without an icon gives the default beep.
      MessageBeep(icon);
      return TRUE;
    }
    case WM_COMMAND:
      // Only the four answer ids end the dialog; other commands return FALSE.
      switch (LOWORD(wp)) {
        case IDOK: case IDCANCEL: case IDYES: case IDNO:
          // Esc in a Yes/No box answers No.
          if (LOWORD(wp) == IDCANCEL && !GetDlgItem(d, IDCANCEL) && GetDlgItem(d, IDNO)) {
            EndDialog(d, IDNO);
            return TRUE;
          }
          // The button id becomes the return value of DialogBoxIndirectParamA.
          EndDialog(d, LOWORD(wp));
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

// Builds a template in dialog units. The text gets 8 units per line, and the button row sits 16
// units below the taller of the text and the icon. Buttons are 50 wide with 6 between them, and
// the row is centred. Example: a two-line text with an icon and MB_YESNO gives textHeight 16, top
// 36, width 230, rowWidth 106, and a first button at x 62.
int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  // Laid out in dialog units for "MS Shell Dlg", then fitted to the text.
  int lines = 1 + (int)std::count(text.begin(), text.end(), '\n');
  const bool icon = (flags & MB_ICONMASK) != 0;
  const int left = icon ? 40 : 10, textWidth = 180, textHeight = 8 * lines;
  const int top = std::max(textHeight, icon ? 20 : 0) + 16;
  std::vector<std::pair<int, const char*>> buttons;
  // Any other type, MB_OK included, gets a single OK button.
  switch (flags & MB_TYPEMASK) {
    case MB_YESNO: buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}}; break;
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}; break;
    default: buttons = {{IDOK, "OK"}}; break;
  }
  const int width = left + textWidth + 10, rowWidth = (int)buttons.size() * 56 - 6;
  DialogTemplate t(caption, 0, 0, width, top + 22,
                   DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  // This is the control id that messageBoxProc sets the icon on.
  if (icon) t.add("STATIC", "", 0x14, 10, 10, 20, 20, WS_VISIBLE | SS_ICON);
  t.add("STATIC", text, 0xFFFF, left, 10, textWidth, textHeight, WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX);
  int x = (width - rowWidth) / 2;
  for (size_t i = 0; i < buttons.size(); ++i, x += 56)
    t.add("BUTTON", buttons[i].second, buttons[i].first, x, top, 50, 14,
          WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON));
  BoxData data{flags};
  const std::vector<BYTE> bytes = t.bytes();
  INT_PTR answer = DialogBoxIndirectParamA(moduleHandle(), reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), owner,
                                           messageBoxProc, reinterpret_cast<LPARAM>(&data));
  // A failed call returns 0 or -1, and both are reported as IDCANCEL.
  return answer > 0 ? (int)answer : IDCANCEL;
}

}  // namespace fw
