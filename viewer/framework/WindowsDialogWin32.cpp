/*
 * Shows the Windows dialog for an MDI frame: a multi-select list of the frame's child windows,
 * built from an in-memory template. Each list entry stores the child's handle as its item data.
 * The command handler reads the selection back from the list to either activate one child or close
 * all selected ones.
 */
#include "viewer/framework/WindowsDialog.h"

#include "viewer/framework/Frame.h"

namespace fw {

namespace {
// Coordinates are in dialog units; the list fills the left side and the buttons form a column on
// the right.
DialogTemplate windowsTemplate() {
  DialogTemplate t("Windows", 0, 0, 250, 140, DS_CENTER | DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.add("LISTBOX", "", WindowsDialog::listId, 7, 7, 170, 126,
        WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT);
  t.add("BUTTON", "&Activate", WindowsDialog::activateId, 185, 7, 58, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
  t.add("BUTTON", "&Save", WindowsDialog::saveId, 185, 25, 58, 14, WS_VISIBLE | WS_TABSTOP);
  t.add("BUTTON", "&Close Window(s)", WindowsDialog::closeId, 185, 43, 58, 14, WS_VISIBLE | WS_TABSTOP);
  t.add("BUTTON", "OK", IDCANCEL, 185, 119, 58, 14, WS_VISIBLE | WS_TABSTOP);
  return t;
}
}  // namespace

// The dialog is owned by the frame's window, or by no window when no frame is given.
WindowsDialog::WindowsDialog(MdiFrame* frame) : Dialog(windowsTemplate(), frame ? frame->hwnd() : nullptr), frame_(frame) {}

void WindowsDialog::fillList() {
  HWND list = item(listId);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // Each entry shows the child's title and keeps its handle as item data; the active child starts
  // out selected.
  for (MdiChildFrame* c : frame_->children()) {
    int i = (int)SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->frameTitle().c_str()));
    SendMessageA(list, LB_SETITEMDATA, (WPARAM)i, reinterpret_cast<LPARAM>(c->hwnd()));
    if (c == frame_->activeChild()) SendMessageA(list, LB_SETSEL, TRUE, i);
  }
}

bool WindowsDialog::onInitDialog() {
  fillList();
  return Dialog::onInitDialog();
}

bool WindowsDialog::onControlCommand(int id, int code, HWND) {
  HWND list = item(listId);
  // Only the first selected entry is activated, and the dialog then ends with IDOK; with nothing
  // selected, the dialog stays open.
  if (id == activateId || (id == listId && code == LBN_DBLCLK)) {
    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i)
      if (SendMessageA(list, LB_GETSEL, (WPARAM)i, 0) > 0) {
        HWND w = reinterpret_cast<HWND>(SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0));
        // The handle may belong to a window closed since the list was filled; then fromHandle
        // finds no object and nothing is activated.
        if (auto* c = dynamic_cast<MdiChildFrame*>(Window::fromHandle(w))) frame_->activateChild(c);
        endDialog(IDOK);
        return true;
      }
    return true;
  }
  if (id == closeId) {
    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    std::vector<HWND> gone;
    for (int i = 0; i < n; ++i)
      if (SendMessageA(list, LB_GETSEL, (WPARAM)i, 0) > 0)
        gone.push_back(reinterpret_cast<HWND>(SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0)));
    for (HWND w : gone)
      if (IsWindow(w)) SendMessageA(w, WM_CLOSE, 0, 0);
    fillList();
    return true;
  }
  // Any other id is reported as unhandled here.
  return false;
}

}  // namespace fw
