// Applies a dialog translation to a dialog window when it is created.
#include <windows.h>

#include "viewer/control/ControlState.h"
#include "viewer/control/DialogTranslation.h"
#include "viewer/control/IniFile.h"
#include "viewer/control/TranslateDialog.h"

namespace viewctl {

namespace {

bool isComboBox(HWND w) {
  char cls[32];
  // Class names are compared case-insensitively; a name longer than the buffer comes back
  // truncated and does not match.
  return GetClassNameA(w, cls, sizeof cls) > 0 && lstrcmpiA(cls, "ComboBox") == 0;
}

// Exchanges the places of two controls in the dialog's client area.
void swapPlaces(HWND dlg, HWND a, HWND b) {
  RECT ra, rb;
  if (!GetWindowRect(a, &ra) || !GetWindowRect(b, &rb)) return;
  // Window rectangles are in screen coordinates; each RECT is mapped as two POINTs into the
  // dialog's client area.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&ra), 2);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rb), 2);
  // Each control moves to the other's top-left corner; sizes and z-order stay.
  SetWindowPos(a, nullptr, rb.left, rb.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(b, nullptr, ra.left, ra.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void translateDialog(HWND dlg, const char* sectionFormat, const TranslationKey* keys, size_t keyCount) {
  ControlState& st = controlState();
  // Without a translation language or a window, the dialog is left untouched.
  if (st.translationLanguage.empty() || !dlg) return;
  IniFile ini;
  // The translation ini is read again on each call.
  if (!ini.load(st.translationIniPath)) return;
  DialogTranslation t = translationFor(ini, st.translationLanguage, sectionFormat, keys, keyCount);
  if (!t.caption.empty()) SetWindowTextA(dlg, t.caption.c_str());
  for (const DialogTranslation::Control& c : t.controls) {
    HWND item = GetDlgItem(dlg, c.id);
    if (!item) continue;
    // Only a combo box whose text has a comma is refilled, with the parts as items; any other
    // control gets the text as it is.
    if (isComboBox(item) && c.text.find(',') != std::string::npos) {
      SendMessageA(item, CB_RESETCONTENT, 0, 0);
      for (const std::string& s : splitComboItems(c.text))
        SendMessageA(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    } else {
      SetWindowTextA(item, c.text.c_str());
    }
  }
  if (t.swapOkCancel) {
    HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
    if (ok && cancel) swapPlaces(dlg, ok, cancel);
  }
}

}  // namespace viewctl
