// The Find dialog, built in memory: a find-what box, whole-word and case
// check boxes, the direction, Find Next and Cancel.
#include "viewer/control/FindDialog.h"

#include <richedit.h>

#include <string>
#include <vector>

#include "viewer/control/ControlState.h"
#include "viewer/control/DialogTemplateWin32.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/TranslateDialog.h"
#include "viewer/control/ViewFind.h"
#include "viewer/control/ViewHost.h"

namespace viewctl {

namespace {

// Control ids of the dialog; the label's id is used only to place it in the template and to find
// it for translation.
enum : int {
  idFindWhatLabel = -1,
  idFindWhat = 1152,
  idWholeWord = 1140,
  idMatchCase = 1141,
  idDirection = 1072,
  idUp = 1156,
  idDown = 1157,
};

// Passed as the dialog's creation parameter and kept in DWLP_USER, so each message can reach the
// host and the owning control window.
struct DialogData {
  ViewHost* host;
  HWND control;
};

// Writes the DLGTEMPLATE header and then the items: the style, no extended style, nine items,
// position 0,0, a size of 236 by 62 dialog units, then the caption and, because of DS_SETFONT, the
// point size and face name.
void buildTemplate(TemplateWriter& t) {
  t.dword(DS_MODALFRAME | DS_SETFONT | DS_CONTEXTHELP | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.dword(0);
  // The item count; it must equal the number of item calls below.
  t.word(9);
  t.word(0);
  t.word(0);
  t.word(236);
  t.word(62);
  t.word(0);  // no menu
  t.word(0);  // standard class
  t.text("Find");
  t.word(8);
  t.text("MS Shell Dlg");
  t.item(SS_LEFT, 4, 8, 42, 8, idFindWhatLabel, staticAtom, nullptr, "Fi&nd what:");
  // The find-what box names the rich edit class, which is why showFindDialog checks that the class
  // exists first.
  t.item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 47, 5, 128, 13, idFindWhat, 0, "RichEdit20A", "");
  t.item(BS_AUTOCHECKBOX | WS_TABSTOP, 4, 26, 100, 12, idWholeWord, buttonAtom, nullptr, "Match &whole word only");
  t.item(BS_AUTOCHECKBOX | WS_TABSTOP, 4, 42, 64, 12, idMatchCase, buttonAtom, nullptr, "Match &case");
  t.item(BS_GROUPBOX, 107, 26, 68, 28, idDirection, buttonAtom, nullptr, "Direction");
  t.item(BS_AUTORADIOBUTTON | WS_GROUP, 111, 38, 25, 12, idUp, buttonAtom, nullptr, "&Up");
  t.item(BS_AUTORADIOBUTTON, 138, 38, 35, 12, idDown, buttonAtom, nullptr, "&Down");
  // Find Next starts disabled; WM_INITDIALOG enables it only when there is find text.
  t.item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_DISABLED, 182, 5, 50, 14, IDOK, buttonAtom, nullptr,
         "&Find Next");
  t.item(BS_PUSHBUTTON | WS_TABSTOP, 182, 23, 50, 14, IDCANCEL, buttonAtom, nullptr, "Cancel");
}

void putFindText(HWND edit, const std::u16string& text) {
  std::wstring w(text.begin(), text.end());
  // Code page 1200 marks the text as UTF-16, so the char16_t units pass through wchar_t unchanged.
  SETTEXTEX set{ST_DEFAULT, 1200};
  SendMessageW(edit, EM_SETTEXTEX, (WPARAM)&set, (LPARAM)w.c_str());
}

std::u16string readFindText(HWND edit) {
  wchar_t buffer[findTextUnits] = {};
  GETTEXTEX get{};
  get.cb = sizeof buffer;
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  SendMessageW(edit, EM_GETTEXTEX, (WPARAM)&get, (LPARAM)buffer);
  // The terminator is forced in case the box filled the buffer; the loop then copies at most
  // findTextUnits - 1 units, which keeps findText within its limit.
  buffer[findTextUnits - 1] = 0;
  std::u16string out;
  for (size_t i = 0; i + 1 < findTextUnits && buffer[i]; ++i) out.push_back((char16_t)buffer[i]);
  return out;
}

// data is null until WM_INITDIALOG stores it, so WM_COMMAND messages that arrive earlier return
// FALSE.
INT_PTR CALLBACK findDialogProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  ControlState& st = controlState();
  DialogData* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(d, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      static const TranslationKey keys[] = {{"FindWhat", idFindWhatLabel}, {"MatchWholeWordOnly", idWholeWord},
                                            {"MatchCase", idMatchCase},    {"Direction", idDirection},
                                            {"Up", idUp},                  {"Down", idDown},
                                            {"FindNext", IDOK}};
      // Stored first so that each later message reads it back from DWLP_USER.
      SetWindowLongPtrA(d, DWLP_USER, lp);
      data = reinterpret_cast<DialogData*>(lp);
      translateDialog(d, "FindDlg.Lang.%s", keys, sizeof keys / sizeof keys[0]);
      // Clears a stop request left by an earlier search, then makes this dialog the one the find
      // thread reads through findDialogWindow.
      st.findStopRequested = false;
      st.findDialogWindow = d;
      HWND edit = GetDlgItem(d, idFindWhat);
      putFindText(edit, st.findText);
      // ENM_CHANGE makes the rich edit box send EN_CHANGE, which the WM_COMMAND branch needs to
      // track the text and the Find Next state.
      SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_CHANGE);
      EnableWindow(GetDlgItem(d, IDOK), !st.findText.empty());
      CheckDlgButton(d, idWholeWord, (st.findOptions & findWholeWords) ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(d, idMatchCase, (st.findOptions & findMatchCase) ? BST_CHECKED : BST_UNCHECKED);
      // Up is checked whenever the findDown bit is clear.
      CheckRadioButton(d, idUp, idDown, (st.findOptions & findDown) ? idDown : idUp);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!data) return FALSE;
      int id = LOWORD(wp);
      // Each change stores the box's text in the shared state and enables Find Next only while
      // that text is non-empty.
      if (id == idFindWhat && HIWORD(wp) == EN_CHANGE) {
        st.findText = readFindText(GetDlgItem(d, idFindWhat));
        EnableWindow(GetDlgItem(d, IDOK), !st.findText.empty());
        return TRUE;
      }
      if (id == IDOK) {
        // The options are rebuilt from the three controls alone, so any other bits of findOptions
        // are dropped.
        st.findOptions = (IsDlgButtonChecked(d, idWholeWord) ? findWholeWords : 0) |
                         (IsDlgButtonChecked(d, idMatchCase) ? findMatchCase : 0) |
                         (IsDlgButtonChecked(d, idDown) ? findDown : 0);
        // The record of the owner control window; with none, Find Next does nothing beyond saving
        // the options.
        if (DocRecord* r = st.docs.findByWindow(data->control)) {
          // Disabled once a search starts, so it is not started twice from here; editing the text
          // enables it again.
          if (startFindThread(*data->host, *r)) EnableWindow(GetDlgItem(d, IDOK), FALSE);
        }
        return TRUE;
      }
      if (id == IDCANCEL) {
        if (DocRecord* r = st.docs.findByWindow(data->control)) {
          // A running search is asked to stop and is waited for before the dialog ends, so the
          // thread is finished before findDialogWindow is cleared.
          if (findRunning(*r)) {
            st.findStopRequested = true;
            data->host->waitForFind(*static_cast<FindJob*>(r->findThread));
          }
        }
        // Reset so that this stop request does not carry over into a later search.
        st.findStopRequested = false;
        st.findDialogWindow = nullptr;
        EndDialog(d, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

}  // namespace

void showFindDialog(ViewHost& host, HWND control) {
  // The find-what box is a rich edit box: without the library that
  // registers its class the dialog cannot be made.
  WNDCLASSA probe;
  if (!GetClassInfoA(nullptr, "RichEdit20A", &probe)) return;
  TemplateWriter t;
  buildTemplate(t);
  DialogData data{&host, control};
  // The dialog's instance comes from the control window. The call blocks until EndDialog, and data
  // lives in this stack frame for the whole time.
  DialogBoxIndirectParamA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(control, GWLP_HINSTANCE)), t.get(), control,
                          findDialogProc, reinterpret_cast<LPARAM>(&data));
  // Cleared again after the dialog ends, whatever way it closed, so no dialog window stays
  // published.
  controlState().findDialogWindow = nullptr;
}

}  // namespace viewctl
