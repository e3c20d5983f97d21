#include "viewer/app/AppResources.h"
#include "viewer/app/AppWindows.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/ViewWindow.h"

namespace pgapp {

using namespace viewctl;

namespace {

const char* viewClass = "PagoraView";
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

}  // namespace

bool CZPdfView::registerClass(HINSTANCE inst) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.lpszClassName = viewClass;
  return RegisterClassA(&wc) != 0;
}

CZPdfView* CZPdfView::create(HWND parent, CZPdfDoc* doc) {
  CZPdfView* v = new CZPdfView;
  v->doc_ = doc;
  RECT rc;
  GetClientRect(parent, &rc);
  HWND w = CreateWindowExA(0, viewClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, rc.right, rc.bottom,
                           parent, (HMENU)(INT_PTR)0xE900, (HINSTANCE)GetWindowLongPtrA(parent, GWLP_HINSTANCE), v);
  if (!w) {
    delete v;
    return nullptr;
  }
  doc->views.push_back(v);
  return v;
}

intptr_t CZPdfView::zoomArgument() const {
  return doc_->state.zoomMode < 0 ? doc_->state.zoomMode : (intptr_t)(int)doc_->state.zoom;
}

void CZPdfView::zoomReadBack(bool ignoreZero) {
  int32_t mode = 0;
  LRESULT z = SendMessageA(control_, msgGetZoom, 0, reinterpret_cast<LPARAM>(&mode));
  if (ignoreZero && z == 0) return;
  if (mode < 0) doc_->state.zoom = (float)z;
}

void CZPdfView::OnInitialUpdate() {
  OnUpdate(nullptr, hintNone, 0);
  lookChanged = true;
  ViewState& s = doc_->state;
  SendMessageA(control_, msgAttach, 0, reinterpret_cast<LPARAM>(doc_->docHandle));
  SendMessageA(control_, msgTool, s.tool, 0);
  SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
  SendMessageA(control_, msgGoToPage, s.currentPage, zoomArgument());
  SendMessageA(control_, msgOpenAction, 0, 0);
  doc_->pushHistory(1);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void CZPdfView::OnUpdate(CZPdfView*, int hint, intptr_t argument) {
  ViewState& s = doc_->state;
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
      HWND desktop = GetDesktopWindow();
      SetParent(control_, desktop);
      RECT r;
      GetWindowRect(desktop, &r);
      SetWindowPos(control_, HWND_TOPMOST, r.left, r.top, r.right, r.bottom, SWP_SHOWWINDOW);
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
  zoomReadBack(false);
  SetFocus(control_);
}

bool CZPdfView::OnCommand(int id) {
  HWND frame = theApp.mainFrame->hwnd();
  switch (id) {
    case ID_EDIT_COPY: SendMessageA(control_, msgCopyText, 1026, reinterpret_cast<LPARAM>(frame)); return true;
    case ID_FILE_PRINT: SendMessageA(control_, msgPrint, 0, 0); return true;
    case ID_QUICK_PRINT: SendMessageA(control_, msgPrint, 0x8F22, 0); return true;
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

bool CZPdfView::OnUpdateCommand(int id, bool* enabled, bool* checked) {
  *checked = false;
  *enabled = true;
  switch (id) {
    case ID_EDIT_COPY: case ID_DESELECT_ALL:
      *enabled = control_ && SendMessageA(control_, msgHasSelection, 0, 0) != 0;
      return true;
    case ID_EDIT_SELECT_ALL: *enabled = doc_->docHandle && (pdfGetPermissions(doc_->docHandle) & 0x10); return true;
    case ID_FILE_PRINT: case ID_QUICK_PRINT: case ID_EDIT_FIND: case ID_FIND_NEXT: return true;
  }
  return false;
}

bool CZPdfView::PreTranslateMessage(const MSG& m) {
  if (m.message != WM_MOUSEWHEEL && m.message != WM_KEYDOWN) return false;
  if (!control_) return false;
  return SendMessageA(control_, m.message, m.wParam, m.lParam) == 0;
}

LRESULT CZPdfView::onNotify(const NMHDR* n) {
  if (n->idFrom != controlId) return 0;
  const ControlNotify* cn = reinterpret_cast<const ControlNotify*>(n);
  ViewState& s = doc_->state;
  switch (n->code) {
    case notifyOpenFile: {
      std::string file = reinterpret_cast<const char*>(cn->value);
      DocHandle old = reinterpret_cast<DocHandle>(SendMessageA(control_, msgDetach, 0, 0));
      // Another path: the document's open step closes the old handle; the
      // same path again: it is closed here.
      bool samePath = lstrcmpiA(file.c_str(), doc_->path.c_str()) == 0;
      if (!doc_->OnOpenDocument(file)) {
        SendMessageA(control_, msgAttach, 0, reinterpret_cast<LPARAM>(old));
        SendMessageA(control_, msgTool, s.tool, 0);
        SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
        return 0;
      }
      if (old && samePath && old != doc_->docHandle) pdfCloseDocument(old);
      s.currentPage = 1;
      SendMessageA(control_, msgAttach, 0, reinterpret_cast<LPARAM>(doc_->docHandle));
      SendMessageA(control_, msgTool, s.tool, 0);
      SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
      SendMessageA(control_, msgGoToPage, 1, zoomArgument());
      SendMessageA(control_, msgOpenAction, 0, 0);
      theApp.recent->add(file);
      doc_->UpdateAllViews(this, hintNone, 0);
      return 0;
    }
    case notifyPage: {
      int old = s.currentPage;
      s.currentPage = (int)cn->value;
      int mode = (int)SendMessageA(control_, msgDisplayMode, 0, 0);
      if (mode != 2 && s.displayMode == 2) {
        s.displayMode = (uint16_t)mode;
        SetParent(control_, hwnd_);
        SendMessageA(control_, msgLayoutFlags, s.layoutFlags, 0);
        RECT rc;
        GetClientRect(hwnd_, &rc);
        SetWindowPos(control_, HWND_NOTOPMOST, 0, 0, rc.right, rc.bottom, SWP_NOACTIVATE);
        SendMessageA(control_, msgGoToPage, s.currentPage, zoomArgument());
        return 0;
      }
      int32_t zmode = 0;
      LRESULT z = SendMessageA(control_, msgGetZoom, 0, reinterpret_cast<LPARAM>(&zmode));
      s.zoom = (float)z;
      if (zmode >= 0) s.zoomMode = 0;
      if (old != s.currentPage) doc_->pushHistory(1);
      return 0;
    }
    case notifyScroll: {
      int old = s.currentPage;
      int page = (int)SendMessageA(control_, msgLargestVisiblePage, 0, 0);
      if (page > 0) s.currentPage = page;
      s.autoScrollFlags = (uint16_t)SendMessageA(control_, msgAutoScroll, 0, 0);
      if (old != s.currentPage && s.displayMode != 2) doc_->pushHistory(1);
      return 1;
    }
  }
  return 0;
}

LRESULT CALLBACK CZPdfView::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  CZPdfView* v = reinterpret_cast<CZPdfView*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  switch (msg) {
    case WM_CREATE: {
      v = static_cast<CZPdfView*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
      SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(v));
      v->hwnd_ = w;
      RECT none{0, 0, 0, 0};
      v->control_ = pdfCreateViewWindow(w, &none, controlId);
      return v->control_ ? 0 : -1;
    }
    case WM_DESTROY:
      if (v && v->control_) {
        DestroyWindow(v->control_);
        v->control_ = nullptr;
      }
      return 0;
    case WM_NCDESTROY:
      if (v) {
        auto& views = v->doc_->views;
        for (size_t i = 0; i < views.size(); ++i)
          if (views[i] == v) views.erase(views.begin() + (long)i);
        delete v;
        SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      }
      return 0;
    case WM_SIZE:
      if (v && v->control_) {
        if (v->doc_->state.displayMode != 2) {
          v->zoomReadBack(true);
          SetWindowPos(v->control_, nullptr, 0, 0, LOWORD(lp), HIWORD(lp), SWP_NOZORDER | SWP_NOACTIVATE);
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (v && v->control_ && v->doc_->state.displayMode != 2) SetFocus(v->control_);
      return 0;
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      if (v && lookChanged && v->control_) {
        COLORREF c = lookColor(theApp.look);
        SendMessageA(v->control_, msgSetColor, 1, (LPARAM)c);
        lookChanged = false;
      }
      return 0;
    }
    case WM_NOTIFY: return v ? v->onNotify(reinterpret_cast<const NMHDR*>(lp)) : 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace pgapp
