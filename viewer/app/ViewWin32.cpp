#include "viewer/app/AppResources.h"
#include "viewer/app/AppWindows.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/PrintDialog.h"
#include "viewer/control/ViewWindow.h"
#include "viewer/framework/Dialog.h"

namespace pgapp {

using namespace viewctl;

namespace {

const int controlId = 100;

COLORREF lookColor(int look) {
  switch (look) {
    case 213: case 215: return RGB(95, 133, 183);
    case 216: return RGB(58, 58, 58);
    case 217: return RGB(157, 161, 170);
    case 218: return RGB(131, 140, 165);
  }
  return GetSysColor(COLOR_APPWORKSPACE);
}

// The page box, zoom box, page indicator and thumbnail frame follow every
// move of the view at once: also a move made by a message another thread
// or process sent (no idle pass follows it) or inside a modal loop.
void viewMoved() {
  if (CMainFrame* frame = theApp.frame()) frame->viewMoved();
}

}  // namespace

void tellRefusal(const char* why) {
  fw::Window* frame = theApp.mainWindow();
  fw::messageBox(frame ? frame->hwnd() : nullptr, why, loadResourceString(IDS_PRODUCT_NAME).c_str(),
              MB_OK | MB_ICONWARNING);
}

void printOnControl(HWND control, WPARAM flags, const char* range) {
  if (!control) return;
  takePrintFailure();  // what an earlier print left is not this one's
  SendMessageA(control, msgPrint, flags, reinterpret_cast<LPARAM>(range));
  // Quick Print shows no dialog of its own: it says why it printed nothing.
  const std::string why = takePrintFailure();
  if ((flags & 0x8000) && !why.empty()) tellRefusal(why.c_str());
}

CZPdfView::CZPdfView() {
  static const int viewCommands[] = {ID_EDIT_COPY,       ID_FILE_PRINT,   ID_QUICK_PRINT, ID_EDIT_SELECT_ALL,
                                     ID_DESELECT_ALL,    ID_EDIT_FIND,    ID_FIND_NEXT};
  for (int id : viewCommands) {
    onCommand((uint32_t)id, [this](uint32_t c) { runCommand((int)c); });
    onCommandUpdate((uint32_t)id, [this](fw::CommandState& st) {
      bool enabled = true;
      commandEnabled((int)st.id(), &enabled);
      st.enable(enabled);
    });
  }
}

intptr_t CZPdfView::zoomArgument() const {
  return doc()->state.zoomMode < 0 ? doc()->state.zoomMode : (intptr_t)(int)doc()->state.zoom;
}

void CZPdfView::zoomReadBack(bool ignoreZero) {
  int32_t mode = 0;
  LRESULT z = SendMessageA(control_, msgGetZoom, 0, reinterpret_cast<LPARAM>(&mode));
  if (ignoreZero && z == 0) return;
  if (mode < 0) doc()->state.zoom = (float)z;
}

void CZPdfView::onInitialUpdate() {
  fw::View::onInitialUpdate();
  lookSeen_ = -1;
  ViewState& s = doc()->state;
  SendMessageA(control_, msgAttach, 0, reinterpret_cast<LPARAM>(doc()->docHandle));
  SendMessageA(control_, msgTool, s.tool, 0);
  SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
  SendMessageA(control_, msgGoToPage, s.currentPage, zoomArgument());
  SendMessageA(control_, msgOpenAction, 0, 0);
  doc()->pushHistory(1);
  if (CChildFrame* f = dynamic_cast<CChildFrame*>(parentFrame())) f->setDocumentOnPanes(doc()->docHandle, control_);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void CZPdfView::onUpdate(fw::View*, intptr_t hint, intptr_t argument) {
  ViewState& s = doc()->state;
  if (hint != hintAutoScroll && (s.autoScrollFlags & 1)) SendMessageA(control_, msgAutoScroll, (WPARAM)-2, 0);
  switch (hint) {
    case hintNone: return;
    case hintPage:
      if (argument == -2) s.currentPage = (int)SendMessageA(control_, msgPreviousPage, s.currentPage, 0);
      if (argument == -1) s.currentPage = (int)SendMessageA(control_, msgNextPage, s.currentPage, 0);
      SendMessageA(control_, msgGoToPage, s.currentPage, s.displayMode == 2 ? -3 : zoomArgument());
      break;
    case hintRotation: SendMessageA(control_, msgViewRotation, kRotationTable[s.rotationIndex & 3], 0); break;
    case hintZoomMode: SendMessageA(control_, msgGoToPage, s.currentPage, s.zoomMode); break;
    case hintLayout:
      SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
      SendMessageA(control_, msgGoToPage, s.currentPage, zoomArgument());
      break;
    case hintFullScreen: {
      if (s.displayMode != 2) {
        SendMessageA(control_, msgGoToPage, s.currentPage, zoomArgument());
        break;
      }
      SendMessageA(control_, msgDisplayMode, 2, 0);
      enterFullScreen();
      SendMessageA(control_, msgLayoutFlags, layoutSingle, 0);
      SendMessageA(control_, msgGoToPage, s.currentPage, -3);
      return;
    }
    case hintAutoScroll: SendMessageA(control_, msgAutoScroll, s.autoScrollFlags, theApp.autoScrollSpeed); return;
    case hintTool: SendMessageA(control_, msgTool, s.tool, 0); return;
    case hintHistory:
      PostMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
      PostMessageA(control_, msgGoToPage, s.currentPage, zoomArgument());
      PostMessageA(control_, msgViewRotation, kRotationTable[s.rotationIndex & 3], 0);
      break;
    case hintFind:
      SendMessageA(control_, msgFind, (WPARAM)-3, reinterpret_cast<LPARAM>(findBoxText));
      SendMessageA(control_, msgFind, (WPARAM)-1, 0);
      return;
  }
  // In full screen the control's zoom is the screen's fit, not the
  // document's: read back, it would stay after Esc.
  if (s.displayMode != 2) zoomReadBack(false);
  SetFocus(control_);
  viewMoved();
}

// The control on the desktop as a window of its own over the whole screen,
// owned by the main window (which cannot cover it), active and holding the
// keyboard focus, so that keys reach it; not topmost, so that the dialogs
// its keys open (Find, Go To Page, Open) show above it.
void CZPdfView::enterFullScreen() {
  HWND desktop = GetDesktopWindow();
  // The identifier's place is a menu's in a window of its own.
  SetWindowLongPtrA(control_, GWLP_ID, 0);
  LONG style = GetWindowLongA(control_, GWL_STYLE);
  SetWindowLongA(control_, GWL_STYLE, (style & ~WS_CHILD) | WS_POPUP);
  SetParent(control_, desktop);
  if (fw::FrameWindow* frame = theApp.mainWindow())
    SetWindowLongPtrA(control_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(frame->hwnd()));
  RECT r;
  GetWindowRect(desktop, &r);
  SetWindowPos(control_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  SetForegroundWindow(control_);
  SetActiveWindow(control_);
  SetFocus(control_);
  if (!filtering_) theApp.addMessageFilter(this);
  filtering_ = true;
}

// The control has put itself back into the view (Esc): sized to it again,
// with the main window active and the keys in the view.
void CZPdfView::leftFullScreen() {
  if (filtering_) theApp.removeMessageFilter(this);
  filtering_ = false;
  if (GetParent(control_) != hwnd_) {
    LONG style = GetWindowLongA(control_, GWL_STYLE);
    SetWindowLongA(control_, GWL_STYLE, (style & ~WS_POPUP) | WS_CHILD);
    SetWindowLongPtrA(control_, GWLP_ID, controlId);
    SetParent(control_, hwnd_);
  }
  RECT rc;
  GetClientRect(hwnd_, &rc);
  SetWindowPos(control_, HWND_NOTOPMOST, 0, 0, rc.right, rc.bottom, SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (HWND top = GetAncestor(hwnd_, GA_ROOT)) SetForegroundWindow(top);
  SetFocus(control_);
}

bool CZPdfView::filterMessage(MSG& m) {
  if (!filtering_ || !control_ || m.hwnd != control_) return false;
  bool key = m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST;
  if (!key && m.message != WM_MOUSEWHEEL) return false;
  // As if the view had the key: the control's own keys first, then the
  // document window's accelerators (Page Down, Ctrl+0 ...) and the main
  // window's, which act on this document.
  for (HWND w = hwnd_; w; w = (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr) {
    fw::Window* obj = fw::Window::fromHandle(w);
    if (obj && obj->preTranslateMessage(m)) return true;
    if (!key) break;
  }
  return false;
}

bool CZPdfView::runCommand(int id) {
  HWND frame = theApp.frame()->hwnd();
  switch (id) {
    case ID_EDIT_COPY: SendMessageA(control_, msgCopyText, 1026, reinterpret_cast<LPARAM>(frame)); return true;
    case ID_FILE_PRINT: printOnControl(control_, 0, nullptr); return true;
    case ID_QUICK_PRINT: printOnControl(control_, 0x8F22, nullptr); return true;
    case ID_EDIT_SELECT_ALL: SendMessageA(control_, msgSelectAll, 1, 0); return true;
    case ID_DESELECT_ALL: SendMessageA(control_, msgSelectAll, 0, 0); return true;
    case ID_EDIT_FIND:
      SendMessageA(control_, msgFind, 1025, reinterpret_cast<LPARAM>(frame));
      SendMessageA(control_, msgFind, (WPARAM)-2, reinterpret_cast<LPARAM>(findBoxText));
      return true;
    case ID_FIND_NEXT: SendMessageA(control_, msgFind, (WPARAM)-1, 0); return true;
  }
  return false;
}

bool CZPdfView::commandEnabled(int id, bool* enabled) {
  *enabled = true;
  switch (id) {
    case ID_EDIT_COPY: case ID_DESELECT_ALL:
      // A refusal (-1: the document does not permit copying) is no selection.
      *enabled = control_ && SendMessageA(control_, msgHasSelection, 0, 0) > 0;
      return true;
    case ID_EDIT_SELECT_ALL: *enabled = doc()->docHandle && (pdfGetPermissions(doc()->docHandle) & 0x10); return true;
    case ID_FILE_PRINT: case ID_QUICK_PRINT: case ID_EDIT_FIND: case ID_FIND_NEXT: return true;
  }
  return false;
}

bool CZPdfView::preTranslateMessage(MSG& m) {
  if (m.message != WM_MOUSEWHEEL && m.message != WM_KEYDOWN) return false;
  if (!control_) return false;
  return SendMessageA(control_, m.message, m.wParam, m.lParam) == 0;
}

bool CZPdfView::onNotify(NMHDR* header, LRESULT& result) {
  if (header->idFrom != controlId || header->hwndFrom != control_) return false;
  result = notify(header);
  return true;
}

LRESULT CZPdfView::notify(const NMHDR* n) {
  if (n->idFrom != controlId) return 0;
  const ControlNotify* cn = reinterpret_cast<const ControlNotify*>(n);
  ViewState& s = doc()->state;
  switch (n->code) {
    case notifyOpenFile: {
      std::string file = reinterpret_cast<const char*>(cn->value);
      if (fw::Document::pathTooLong(file)) {
        theApp.reportInvalidPath(file);
        return 0;
      }
      DocHandle old = reinterpret_cast<DocHandle>(SendMessageA(control_, msgDetach, 0, 0));
      // Another path: the document's open step closes the old handle; the
      // same path again: it is closed here.
      bool samePath = lstrcmpiA(file.c_str(), doc()->pathName().c_str()) == 0;
      if (!doc()->onOpenDocument(file)) {
        SendMessageA(control_, msgAttach, 0, reinterpret_cast<LPARAM>(old));
        SendMessageA(control_, msgTool, s.tool, 0);
        SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
        return 0;
      }
      if (old && samePath && old != doc()->docHandle) pdfCloseDocument(old);
      s.currentPage = 1;
      SendMessageA(control_, msgAttach, 0, reinterpret_cast<LPARAM>(doc()->docHandle));
      SendMessageA(control_, msgTool, s.tool, 0);
      SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
      SendMessageA(control_, msgGoToPage, 1, zoomArgument());
      SendMessageA(control_, msgOpenAction, 0, 0);
      doc()->setPathName(file, true);
      doc()->updateAllViews(this, hintNone, 0);
      if (CChildFrame* f = dynamic_cast<CChildFrame*>(parentFrame())) f->setDocumentOnPanes(doc()->docHandle, control_);
      return 0;
    }
    case notifyPage: {
      viewMoved();
      int old = s.currentPage;
      s.currentPage = (int)cn->value;
      int mode = (int)SendMessageA(control_, msgDisplayMode, 0, 0);
      if (mode != 2 && s.displayMode == 2) {
        s.displayMode = (uint16_t)mode;
        leftFullScreen();
        if (fw::FrameWindow* frame = theApp.mainWindow()) frame->recalcLayout();
        SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
        SendMessageA(control_, msgGoToPage, s.currentPage, zoomArgument());
        return 0;
      }
      // In full screen only the page is taken: the zoom there is the
      // screen's fit, not the document's.
      if (s.displayMode == 2) return 0;
      int32_t zmode = 0;
      LRESULT z = SendMessageA(control_, msgGetZoom, 0, reinterpret_cast<LPARAM>(&zmode));
      s.zoom = (float)z;
      if (zmode >= 0) s.zoomMode = 0;
      if (old != s.currentPage) doc()->pushHistory(1);
      return 0;
    }
    case notifyScroll: {
      viewMoved();
      int old = s.currentPage;
      int page = (int)SendMessageA(control_, msgLargestVisiblePage, 0, 0);
      if (page > 0) s.currentPage = page;
      s.autoScrollFlags = (uint16_t)SendMessageA(control_, msgAutoScroll, 0, 0);
      if (old != s.currentPage && s.displayMode != 2) doc()->pushHistory(1);
      return 1;
    }
  }
  return 0;
}

void CZPdfView::onDraw(HDC) {
  if (lookSeen_ != lookGeneration && control_) {
    SendMessageA(control_, msgSetColor, 1, (LPARAM)lookColor(theApp.look));
    lookSeen_ = lookGeneration;
  }
}

LRESULT CZPdfView::windowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      LRESULT r = fw::View::windowProc(msg, wp, lp);
      if (r < 0) return r;
      RECT none{0, 0, 0, 0};
      control_ = pdfCreateViewWindow(hwnd_, &none, controlId);
      return control_ ? 0 : -1;
    }
    case WM_DESTROY:
      if (filtering_) theApp.removeMessageFilter(this);
      filtering_ = false;
      if (control_) {
        DestroyWindow(control_);
        control_ = nullptr;
      }
      break;
    case WM_SIZE: {
      LRESULT r = fw::View::windowProc(msg, wp, lp);
      if (control_ && doc() && doc()->state.displayMode != 2) {
        // The control first: a fit mode computes its zoom for the new size,
        // and the document and the zoom box take that one at once.
        SetWindowPos(control_, nullptr, 0, 0, LOWORD(lp), HIWORD(lp), SWP_NOZORDER | SWP_NOACTIVATE);
        zoomReadBack(true);
        viewMoved();
      }
      return r;
    }
    case WM_SETFOCUS:
      if (control_ && doc() && doc()->state.displayMode != 2) SetFocus(control_);
      return 0;
    case WM_ERASEBKGND: return TRUE;
  }
  return fw::View::windowProc(msg, wp, lp);
}

}  // namespace pgapp
