#include "viewer/framework/Dialog.h"

#include <cstdlib>

#include "viewer/framework/Application.h"
#include "viewer/framework/Frame.h"

namespace fw {

DialogTemplate::DialogTemplate(const std::string& title, int x, int y, int width, int height, DWORD style,
                               const std::string& font, int pointSize) {
  // DLGTEMPLATE: style, exstyle, count, x, y, cx, cy, then menu, class,
  // title and (with DS_SETFONT) the point size and face.
  words_.push_back(LOWORD(style));
  words_.push_back(HIWORD(style));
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
  if (style & DS_SETFONT) {
    words_.push_back((WORD)pointSize);
    addText(font);
  }
}

void DialogTemplate::setStyle(DWORD style) {
  words_[0] = LOWORD(style);
  words_[1] = HIWORD(style);
}

void DialogTemplate::align() {
  // Each item starts on a DWORD boundary.
  if (words_.size() % 2) words_.push_back(0);
}

void DialogTemplate::addText(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), nullptr, 0);
  std::wstring w((size_t)n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), w.data(), n);
  for (wchar_t c : w) words_.push_back((WORD)c);
  words_.push_back(0);
}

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
  words_[4] = (WORD)(words_[4] + 1);
  return *this;
}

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

void DataExchange::check(int id, int& value) {
  if (save_)
    value = (int)IsDlgButtonChecked(dialog_, id);
  else
    CheckDlgButton(dialog_, id, (UINT)value);
}

void DataExchange::radio(int firstId, int count, int& value) {
  if (save_) {
    value = -1;
    for (int i = 0; i < count; ++i)
      if (IsDlgButtonChecked(dialog_, firstId + i) == BST_CHECKED) value = i;
  } else {
    for (int i = 0; i < count; ++i) CheckDlgButton(dialog_, firstId + i, i == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

void DataExchange::comboIndex(int id, int& value) {
  if (save_)
    value = (int)SendDlgItemMessageA(dialog_, id, CB_GETCURSEL, 0, 0);
  else
    SendDlgItemMessageA(dialog_, id, CB_SETCURSEL, (WPARAM)value, 0);
}

void DataExchange::listIndex(int id, int& value) {
  if (save_)
    value = (int)SendDlgItemMessageA(dialog_, id, LB_GETCURSEL, 0, 0);
  else
    SendDlgItemMessageA(dialog_, id, LB_SETCURSEL, (WPARAM)value, 0);
}

void Dialog::useAsChild() {
  if (memoryTemplate_.empty() && templateId_) {
    HINSTANCE m = moduleHandle();
    HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(templateId_), MAKEINTRESOURCEA(5));
    HGLOBAL g = r ? LoadResource(m, r) : nullptr;
    const BYTE* p = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
    if (p) memoryTemplate_.assign(p, p + SizeofResource(m, r));
  }
  std::vector<BYTE>& t = memoryTemplate_;
  if (t.size() < 18) return;
  bool extended = t[2] == 0xFF && t[3] == 0xFF;
  size_t at = extended ? 12 : 0;
  DWORD style = (DWORD)t[at] | (DWORD)t[at + 1] << 8 | (DWORD)t[at + 2] << 16 | (DWORD)t[at + 3] << 24;
  style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE | WS_THICKFRAME | DS_CENTER);
  style |= WS_CHILD | DS_CONTROL;
  for (int i = 0; i < 4; ++i) t[at + (size_t)i] = (BYTE)(style >> (8 * i));
}

Dialog::Dialog(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

Dialog::Dialog(const DialogTemplate& tmpl, HWND parent) : parent_(parent) {
  memoryTemplate_ = tmpl.bytes();
}

Dialog::~Dialog() {
  if (hwnd_ && !modal_) {
    if (Application* app = Application::instance()) app->removeModeless(hwnd_);
  }
}

INT_PTR Dialog::doModal() {
  modal_ = true;
  HWND parent = parent_;
  if (!parent)
    if (Application* app = Application::instance())
      if (FrameWindow* w = app->mainWindow()) parent = w->hwnd();
  INT_PTR r;
  if (!memoryTemplate_.empty())
    r = DialogBoxIndirectParamA(moduleHandle(), reinterpret_cast<const DLGTEMPLATE*>(memoryTemplate_.data()), parent,
                                dialogProc, reinterpret_cast<LPARAM>(this));
  else
    r = DialogBoxParamA(moduleHandle(), MAKEINTRESOURCEA(templateId_), parent, dialogProc,
                        reinterpret_cast<LPARAM>(this));
  modal_ = false;
  return r;
}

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

void Dialog::endDialog(INT_PTR code) {
  if (!hwnd_) return;
  if (modal_) {
    EndDialog(hwnd_, code);
  } else {
    if (Application* app = Application::instance()) app->removeModeless(hwnd_);
    DestroyWindow(hwnd_);
  }
}

bool Dialog::onInitDialog() {
  updateData(false);
  return true;
}

void Dialog::onOK() {
  if (updateData(true)) endDialog(IDOK);
}

void Dialog::onCancel() { endDialog(IDCANCEL); }

bool Dialog::updateData(bool save) {
  DataExchange dx(hwnd_, save);
  doDataExchange(dx);
  return !dx.failed();
}

std::string Dialog::itemText(int id) const {
  std::string s;
  DataExchange dx(hwnd_, true);
  dx.text(id, s);
  return s;
}

void Dialog::setItemText(int id, const std::string& text) { SetDlgItemTextA(hwnd_, id, text.c_str()); }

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

}  // namespace fw
