#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>

#include "viewer/app/AppResources.h"
#include "viewer/app/AppWindows.h"
#include "viewer/control/HandleApi.h"

namespace pgapp {

using namespace viewctl;

namespace {

const char* frameClass = "PagoraFrame";
const char* childClass = "PagoraChild";
const int windowMenuIndex = 5;  // "&Window" in the document menu
const UINT_PTR updateTimer = 110;

struct ToolbarStrip {
  int resource;
};
// The classic toolbars in their row order.
const int toolbarRow[] = {IDR_TB_STANDARD, IDR_TB_NAVIGATION, IDR_TB_ZOOM, IDR_TB_PAGEDISPLAY, IDR_TB_ROTATE,
                          IDR_TB_TOOLS, IDR_TB_FIND};

// Buttons that stand for edit boxes in the toolbars (page, zoom, find).
bool isBoxButton(int id) { return id == 328 || id == 329 || id == 332; }

std::vector<uint16_t> toolbarTable(HINSTANCE inst, int id) {
  std::vector<uint16_t> ids;
  HRSRC r = FindResourceA(inst, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(RT_PG_TOOLBAR));
  if (!r) return ids;
  const uint16_t* p = static_cast<const uint16_t*>(LockResource(LoadResource(inst, r)));
  DWORD size = SizeofResource(inst, r);
  if (!p || size < 8 || p[0] != 1 || size < 8u + 2u * p[3]) return ids;
  ids.assign(p + 4, p + 4 + p[3]);
  return ids;
}

}  // namespace

// ---------------------------------------------------------------- child frame

bool CChildFrame::registerClass(HINSTANCE inst) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconA(inst, MAKEINTRESOURCEA(IDR_DOCTYPE));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.lpszClassName = childClass;
  return RegisterClassA(&wc) != 0;
}

CChildFrame* CChildFrame::create(HWND mdiClient, CZPdfDoc* doc) {
  CChildFrame* f = new CChildFrame;
  f->doc_ = doc;
  MDICREATESTRUCTA mcs{};
  mcs.szClass = childClass;
  mcs.szTitle = doc->title.c_str();
  mcs.hOwner = GetModuleHandleA(nullptr);
  mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
  mcs.style = WS_MAXIMIZE;
  mcs.lParam = reinterpret_cast<LPARAM>(f);
  HWND w = (HWND)SendMessageA(mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
  if (!w) return nullptr;  // the window's creation failed and deleted f
  return f;
}

LRESULT CALLBACK CChildFrame::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  CChildFrame* f = reinterpret_cast<CChildFrame*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  switch (msg) {
    case WM_CREATE: {
      auto* mcs = static_cast<MDICREATESTRUCTA*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
      f = reinterpret_cast<CChildFrame*>(mcs->lParam);
      SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
      f->hwnd_ = w;
      f->view_ = CZPdfView::create(w, f->doc_);
      if (!f->view_) {
        SetWindowLongPtrA(w, GWLP_USERDATA, 0);
        delete f;
        return -1;
      }
      break;
    }
    case WM_SIZE:
      if (f && f->view_) MoveWindow(f->view_->hwnd(), 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      break;  // the MDI child's own handling follows
    case WM_SETFOCUS:
      if (f && f->view_) SetFocus(f->view_->hwnd());
      return 0;
    case WM_MDIACTIVATE:
      if (theApp.mainFrame) PostMessageA(theApp.mainFrame->hwnd(), WM_APP + 1, 0, 0);
      break;
    case WM_NCDESTROY: {
      LRESULT r = DefMDIChildProcA(w, msg, wp, lp);
      if (f) {
        CZPdfDoc* doc = f->doc_;
        delete f;
        SetWindowLongPtrA(w, GWLP_USERDATA, 0);
        // The last window of a document closes it.
        if (doc && doc->views.empty()) {
          doc->OnCloseDocument();
          auto& docs = theApp.documents;
          for (size_t i = 0; i < docs.size(); ++i)
            if (docs[i] == doc) docs.erase(docs.begin() + (long)i);
          delete doc;
        }
      }
      if (theApp.mainFrame) PostMessageA(theApp.mainFrame->hwnd(), WM_APP + 1, 0, 0);
      return r;
    }
  }
  return DefMDIChildProcA(w, msg, wp, lp);
}

// ---------------------------------------------------------------- main frame

bool CMainFrame::registerClass(HINSTANCE inst) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconA(inst, MAKEINTRESOURCEA(IDR_MAINFRAME));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = frameClass;
  return RegisterClassA(&wc) != 0;
}

bool CMainFrame::LoadFrame(HINSTANCE inst, DWORD style) {
  frameMenu_ = LoadMenuA(inst, MAKEINTRESOURCEA(IDR_MAINFRAME));
  docMenu_ = LoadMenuA(inst, MAKEINTRESOURCEA(IDR_DOCTYPE));
  frameAccel_ = LoadAcceleratorsA(inst, MAKEINTRESOURCEA(IDR_MAINFRAME));
  docAccel_ = LoadAcceleratorsA(inst, MAKEINTRESOURCEA(IDR_DOCTYPE));
  if (!frameMenu_ || !docMenu_) return false;
  std::string title = loadResourceString(IDS_PRODUCT_NAME);
  hwnd_ = CreateWindowExA(WS_EX_ACCEPTFILES, frameClass, title.c_str(), style | WS_CLIPCHILDREN, CW_USEDEFAULT,
                          CW_USEDEFAULT, 1000, 760, nullptr, frameMenu_, inst, this);
  return hwnd_ != nullptr;
}

HACCEL CMainFrame::accelerators() const { return activeChild() ? docAccel_ : frameAccel_; }

CChildFrame* CMainFrame::activeChild() const {
  if (!client_) return nullptr;
  HWND w = (HWND)SendMessageA(client_, WM_MDIGETACTIVE, 0, 0);
  return w ? reinterpret_cast<CChildFrame*>(GetWindowLongPtrA(w, GWLP_USERDATA)) : nullptr;
}

CZPdfView* CMainFrame::activeView() const {
  CChildFrame* c = activeChild();
  return c ? c->view() : nullptr;
}

CZPdfDoc* CMainFrame::activeDocument() const {
  CZPdfView* v = activeView();
  return v ? v->document() : nullptr;
}

LRESULT CMainFrame::onCreate() {
  CLIENTCREATESTRUCT ccs{};
  ccs.hWindowMenu = GetSubMenu(docMenu_, windowMenuIndex);
  ccs.idFirstChild = 0xFF00;
  client_ = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                            WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, hwnd_,
                            (HMENU)(INT_PTR)0xE900, GetModuleHandleA(nullptr), &ccs);
  if (!client_) return -1;
  createToolbar();
  status_ = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, hwnd_,
                            (HMENU)(INT_PTR)ID_VIEW_STATUS_BAR, GetModuleHandleA(nullptr), nullptr);
  if (!status_ || !toolbar_) return -1;
  setMessageText(loadResourceString(IDS_READY).c_str());
  SetTimer(hwnd_, updateTimer, 120000, nullptr);
  return 0;
}

void CMainFrame::createToolbar() {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  toolbar_ = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                             WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, hwnd_,
                             (HMENU)(INT_PTR)ID_VIEW_TOOLBAR, inst, nullptr);
  if (!toolbar_) return;
  SendMessageA(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(toolbar_, TB_SETBITMAPSIZE, 0, MAKELONG(16, 15));
  bool first = true;
  for (int strip : toolbarRow) {
    std::vector<uint16_t> ids = toolbarTable(inst, strip);
    int images = 0;
    for (uint16_t id : ids) images += id != 0;
    TBADDBITMAP ab{inst, (UINT_PTR)strip};
    int base = (int)SendMessageA(toolbar_, TB_ADDBITMAP, images, reinterpret_cast<LPARAM>(&ab));
    std::vector<TBBUTTON> buttons;
    if (!first) buttons.push_back(TBBUTTON{0, 0, TBSTATE_ENABLED, BTNS_SEP, {0}, 0, 0});
    first = false;
    int image = 0;
    for (uint16_t id : ids) {
      if (id == 0) {
        buttons.push_back(TBBUTTON{0, 0, TBSTATE_ENABLED, BTNS_SEP, {0}, 0, 0});
        continue;
      }
      if (!isBoxButton(id)) buttons.push_back(TBBUTTON{base + image, id, TBSTATE_ENABLED, BTNS_BUTTON, {0}, 0, 0});
      ++image;
    }
    SendMessageA(toolbar_, TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  }
  SendMessageA(toolbar_, TB_AUTOSIZE, 0, 0);
}

void CMainFrame::layout() {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  int top = 0, bottom = rc.bottom;
  if (toolbar_ && IsWindowVisible(toolbar_)) {
    SendMessageA(toolbar_, TB_AUTOSIZE, 0, 0);
    RECT t;
    GetWindowRect(toolbar_, &t);
    top = t.bottom - t.top;
  }
  if (status_ && IsWindowVisible(status_)) {
    SendMessageA(status_, WM_SIZE, 0, 0);
    RECT s;
    GetWindowRect(status_, &s);
    bottom -= s.bottom - s.top;
    int parts[3] = {rc.right - 440, rc.right - 220, -1};
    SendMessageA(status_, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  }
  MoveWindow(client_, 0, top, rc.right, bottom - top > 0 ? bottom - top : 0, TRUE);
}

void CMainFrame::setMessageText(const char* text) {
  if (status_) SendMessageA(status_, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
}

void CMainFrame::updateIndicators() {
  if (!status_) return;
  CZPdfDoc* d = activeDocument();
  std::string page, size;
  if (d && d->docHandle) {
    int n = pdfGetPageCount(d->docHandle);
    std::vector<char> label(64);
    char text[128];
    if (pdfGetPageLabel(d->docHandle, d->state.currentPage, label.data(), (int)label.size())) {
      std::snprintf(text, sizeof text, " (%d - %d)", d->state.currentPage, n);
      page = std::string(label.data()) + text;
    } else {
      std::snprintf(text, sizeof text, "%d of %d", d->state.currentPage, n);
      page = text;
    }
    int w = 0, h = 0;
    if (pdfGetPageSizeAtDpi(d->docHandle, d->state.currentPage, 72, &w, &h)) {
      static const struct {
        const char* name;
        const char* format;
        double scale;
      } units[5] = {{"cm", "%.2f x %.2f [%s]", 2.54 / 72}, {"in", "%.2f x %.2f [%s]", 1.0 / 72},
                    {"mm", "%.1f x %.1f [%s]", 25.4 / 72}, {"pic", "%.0f x %.0f [%s]", 1.0 / 12},
                    {"pix", "%.0f x %.0f [%s]", 1.0}};
      int u = theApp.prefs.units >= 0 && theApp.prefs.units < 5 ? theApp.prefs.units : 1;
      std::snprintf(text, sizeof text, units[u].format, w * units[u].scale, h * units[u].scale, units[u].name);
      size = text;
    }
  }
  char old[256] = "";
  SendMessageA(status_, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(old));
  if (page != old) SendMessageA(status_, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>(page.c_str()));
  SendMessageA(status_, SB_GETTEXTA, 2, reinterpret_cast<LPARAM>(old));
  if (size != old) SendMessageA(status_, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>(size.c_str()));
  // Toolbar buttons follow the same update rules as the menus.
  if (toolbar_) {
    int count = (int)SendMessageA(toolbar_, TB_BUTTONCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
      TBBUTTON b{};
      SendMessageA(toolbar_, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
      if (b.fsStyle & BTNS_SEP) continue;
      bool enabled = true, checked = false;
      CZPdfView* v = activeView();
      CZPdfDoc* doc = activeDocument();
      if (!(v && v->OnUpdateCommand(b.idCommand, &enabled, &checked)) &&
          !(doc && doc->OnUpdateCommand(b.idCommand, &enabled, &checked))) {
        enabled = b.idCommand == ID_FILE_OPEN || b.idCommand == ID_APP_ABOUT || b.idCommand == ID_WINDOW_NEW
                      ? (b.idCommand != ID_WINDOW_NEW || doc)
                      : doc != nullptr && b.idCommand != ID_FILE_SEND_MAIL;
        checked = false;
      }
      BYTE state = (BYTE)((enabled ? TBSTATE_ENABLED : 0) | (checked ? TBSTATE_CHECKED : 0));
      if ((b.fsState & (TBSTATE_ENABLED | TBSTATE_CHECKED)) != state)
        SendMessageA(toolbar_, TB_SETSTATE, b.idCommand, MAKELONG(state | (b.fsState & ~(TBSTATE_ENABLED | TBSTATE_CHECKED)), 0));
    }
  }
}

void CMainFrame::updateRecentMenu() {
  for (HMENU menu : {frameMenu_, docMenu_}) {
    HMENU file = GetSubMenu(menu, 0);
    int pos = -1;
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
      UINT id = GetMenuItemID(file, i);
      if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + 16) {
        if (pos < 0) pos = i;
        DeleteMenu(file, i--, MF_BYPOSITION);
      }
    }
    if (pos < 0) continue;
    const auto& entries = theApp.recent->entries();
    if (entries.empty()) {
      InsertMenuA(file, pos, MF_BYPOSITION | MF_STRING | MF_GRAYED, ID_FILE_MRU_FIRST, "Recent File");
      continue;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string text = "&" + std::to_string(i + 1) + " " + entries[i];
      InsertMenuA(file, pos + (int)i, MF_BYPOSITION | MF_STRING, ID_FILE_MRU_FIRST + (UINT)i, text.c_str());
    }
  }
}

void CMainFrame::onInitMenuPopup(HMENU menu) {
  CZPdfView* v = activeView();
  CZPdfDoc* d = activeDocument();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    UINT id = GetMenuItemID(menu, i);
    if (id == 0 || id == (UINT)-1) continue;
    bool enabled = true, checked = false;
    if (!(v && v->OnUpdateCommand((int)id, &enabled, &checked)) &&
        !(d && d->OnUpdateCommand((int)id, &enabled, &checked))) {
      checked = false;
      switch (id) {
        case ID_VIEW_TOOLBAR: checked = toolbar_ && IsWindowVisible(toolbar_); break;
        case ID_VIEW_STATUS_BAR: checked = status_ && IsWindowVisible(status_); break;
        // Not built yet: the panes, preferences, properties, export, mail.
        case ID_VIEW_BOOKMARKS: case ID_VIEW_PAGES: case ID_PREFERENCES: case ID_PROPERTIES:
        case ID_FILE_SAVE_AS: case ID_FILE_SEND_MAIL:
          enabled = false;
          break;
        default:
          if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + 16) enabled = !theApp.recent->entries().empty();
      }
    }
    EnableMenuItem(menu, i, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(menu, i, MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
  }
}

bool CMainFrame::openDocument(const std::string& path, bool addToRecent) {
  CZPdfDoc* doc = new CZPdfDoc;
  if (!doc->OnOpenDocument(path)) {
    delete doc;
    return false;
  }
  theApp.documents.push_back(doc);
  CChildFrame* child = CChildFrame::create(client_, doc);
  if (!child) {
    doc->OnCloseDocument();
    theApp.documents.pop_back();
    delete doc;
    return false;
  }
  child->view()->OnInitialUpdate();
  if (addToRecent) {
    theApp.recent->add(path);
    updateRecentMenu();
  }
  onChildActivated();
  return true;
}

void CMainFrame::onChildActivated() {
  CChildFrame* c = activeChild();
  HMENU want = c ? docMenu_ : frameMenu_;
  if (GetMenu(hwnd_) != want) {
    SendMessageA(client_, WM_MDISETMENU, (WPARAM)want, (LPARAM)(c ? GetSubMenu(docMenu_, windowMenuIndex) : nullptr));
    DrawMenuBar(hwnd_);
  }
  std::string title = loadResourceString(IDS_PRODUCT_NAME);
  CZPdfDoc* d = activeDocument();
  if (d && !IsZoomed(c->hwnd())) title += " - " + d->title;
  SetWindowTextA(hwnd_, title.c_str());
  updateIndicators();
}

void CMainFrame::onCommand(int id) {
  CZPdfView* v = activeView();
  CZPdfDoc* d = activeDocument();
  if (v && v->OnCommand(id)) return;
  if (d && d->OnCommand(id)) return;
  CChildFrame* c = activeChild();
  switch (id) {
    case ID_FILE_CLOSE:
      if (c) SendMessageA(client_, WM_MDIDESTROY, (WPARAM)c->hwnd(), 0);
      return;
    case ID_WINDOW_NEW:
      if (d) openDocument(d->path, false);
      return;
    case ID_CLOSE_ALL:
      while (CChildFrame* a = activeChild()) SendMessageA(client_, WM_MDIDESTROY, (WPARAM)a->hwnd(), 0);
      return;
    case ID_WINDOW_CASCADE: SendMessageA(client_, WM_MDICASCADE, 0, 0); return;
    case ID_WINDOW_TILE_HORZ: SendMessageA(client_, WM_MDITILE, MDITILE_HORIZONTAL, 0); return;
    case ID_VIEW_TOOLBAR:
      ShowWindow(toolbar_, IsWindowVisible(toolbar_) ? SW_HIDE : SW_SHOW);
      layout();
      return;
    case ID_VIEW_STATUS_BAR:
      ShowWindow(status_, IsWindowVisible(status_) ? SW_HIDE : SW_SHOW);
      layout();
      return;
    case ID_APP_ABOUT: theApp.onAbout(); return;
    case ID_FILE_OPEN: theApp.onFileOpen(); return;
    case ID_FILE_PRINT_SETUP: {
      PRINTDLGA pd{};
      pd.lStructSize = sizeof pd;
      pd.hwndOwner = hwnd_;
      pd.Flags = PD_PRINTSETUP;
      if (PrintDlgA(&pd)) {
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
      }
      return;
    }
    case ID_APP_EXIT: SendMessageA(hwnd_, WM_CLOSE, 0, 0); return;
  }
  if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + 16) {
    size_t i = (size_t)(id - ID_FILE_MRU_FIRST);
    if (i < theApp.recent->entries().size()) {
      std::string path = theApp.recent->entries()[i];
      if (!theApp.OpenDocumentFile(path)) {
        theApp.recent->remove(i);
        updateRecentMenu();
      }
    }
  }
}

LRESULT CALLBACK CMainFrame::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  CMainFrame* f = reinterpret_cast<CMainFrame*>(GetWindowLongPtrA(w, GWLP_USERDATA));
  HWND client = f ? f->client_ : nullptr;
  switch (msg) {
    case WM_CREATE: {
      f = static_cast<CMainFrame*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
      SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
      f->hwnd_ = w;
      return f->onCreate();
    }
    case WM_SIZE:
      if (f && f->client_) f->layout();
      return 0;
    case WM_COMMAND:
      if (f && lp == 0) {
        int id = LOWORD(wp);
        if (id >= 0xFF00) break;  // the Window menu's list of windows
        f->onCommand(id);
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const NMHDR* n = reinterpret_cast<const NMHDR*>(lp);
      if (n->code == TTN_GETDISPINFOA) {
        auto* di = reinterpret_cast<NMTTDISPINFOA*>(lp);
        static std::string tip;
        tip = loadResourceString((UINT)n->idFrom);
        size_t nl = tip.find('\n');
        if (nl != std::string::npos) tip = tip.substr(nl + 1);
        di->lpszText = &tip[0];
        return 0;
      }
      break;
    }
    case WM_INITMENUPOPUP:
      if (f && !HIWORD(lp)) f->onInitMenuPopup((HMENU)wp);
      break;
    case WM_MENUSELECT:
      if (f) {
        std::string prompt;
        if (!(HIWORD(wp) & MF_POPUP) && LOWORD(wp) && HIWORD(wp) != 0xFFFF) {
          prompt = loadResourceString(LOWORD(wp));
          prompt = prompt.substr(0, prompt.find('\n'));
        }
        f->setMessageText(prompt.empty() ? loadResourceString(IDS_READY).c_str() : prompt.c_str());
      }
      break;
    case WM_APP + 1:
      if (f) f->onChildActivated();
      return 0;
    case WM_USER + 1:  // find progress: page, searching
      if (f) {
        char text[64];
        if (lp)
          std::snprintf(text, sizeof text, "Searching: %d page", (int)wp);
        else if (wp)
          std::snprintf(text, sizeof text, "Found on %d page", (int)wp);
        else
          std::snprintf(text, sizeof text, "%s", loadResourceString(IDS_READY).c_str());
        f->setMessageText(text);
        if (!wp && !lp) {
          std::string caption = loadResourceString(IDS_PRODUCT_NAME);
          MessageBoxA(w, loadResourceString(IDS_NOT_FOUND).c_str(), caption.c_str(), MB_OK);
        }
      }
      return 0;
    case WM_USER + 2:  // copy progress: page
      if (f) {
        char text[64];
        if (wp)
          std::snprintf(text, sizeof text, "Copying: %d page", (int)wp);
        else
          std::snprintf(text, sizeof text, "%s", loadResourceString(IDS_READY).c_str());
        f->setMessageText(text);
      }
      return 0;
    case WM_DROPFILES: {
      HDROP drop = (HDROP)wp;
      UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        UINT n = DragQueryFileA(drop, i, nullptr, 0);
        std::string path(n + 1, '\0');
        DragQueryFileA(drop, i, &path[0], n + 1);
        path.resize(n);
        theApp.OpenDocumentFile(path);
      }
      DragFinish(drop);
      return 0;
    }
    case WM_TIMER:
      // The timed update check comes with the updater.
      return 0;
    case WM_CLOSE:
      if (client) {
        while (f->activeChild()) SendMessageA(client, WM_MDIDESTROY, (WPARAM)f->activeChild()->hwnd(), 0);
      }
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      KillTimer(w, updateTimer);
      PostQuitMessage(0);
      return 0;
  }
  return DefFrameProcA(w, client, msg, wp, lp);
}

}  // namespace pgapp
