/*
 * Builds the document-window and main-window frames. Each document window docks its bookmarks and
 * pages panes as tabs at the left and saves their layout when it is destroyed. The main frame
 * wires the menu, ribbon and status-bar commands, creates its bars as the preferences choose, and
 * shows find and copy progress posted to it as private messages. Progress text belongs to the
 * document window that was active when it was set, and falls back to the ready text at idle once
 * that window stops being active. View moves are coalesced into one posted message, which runs an
 * idle update.
 */
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "viewer/app/AppResources.h"
#include "viewer/app/AppSheets.h"
#include "viewer/app/AppWindows.h"
#include "viewer/app/ToolBoxRules.h"
#include "viewer/control/HandleApi.h"
#include "viewer/framework/Dialog.h"
#include "viewer/framework/MenuBar.h"
#include "viewer/framework/MenuDisplay.h"
#include "viewer/framework/Toolbar.h"
#include "viewer/framework/WindowsDialog.h"

namespace pgapp {

using namespace viewctl;

// ---------------------------------------------------------------- child frame

CChildFrame::CChildFrame() {
  onCommand(ID_VIEW_BOOKMARKS, [this](uint32_t) { bookmarks_.showPane(!bookmarks_.isPaneVisible()); });
  onCommand(ID_VIEW_PAGES, [this](uint32_t) { pages_.showPane(!pages_.isPaneVisible()); });
  // Both checks require the pane's window to exist, so a pane that failed to come up shows
  // unchecked.
  onCommandUpdate(ID_VIEW_BOOKMARKS,
                  [this](fw::CommandState& s) { s.setCheck(bookmarks_.hwnd() && bookmarks_.isPaneVisible()); });
  onCommandUpdate(ID_VIEW_PAGES, [this](fw::CommandState& s) { s.setCheck(pages_.hwnd() && pages_.isPaneVisible()); });
}

// The two panes as tabs of one group docked at the left, 160 wide, the
// bookmarks tab in front; the last document window's layout comes back.
bool CChildFrame::onCreateClient(CREATESTRUCTA* cs, fw::CreateContext* context) {
  dock_.create(this);
  // If either pane fails to create, client creation fails, which aborts the document window.
  if (!bookmarks_.createPane(&dock_, ID_VIEW_BOOKMARKS, loadResourceString(IDS_BOOKMARKS)) ||
      !pages_.createPane(&dock_, ID_VIEW_PAGES, loadResourceString(IDS_PAGES)))
    return false;
  // The group is added before the saved state is loaded, so the layout read back applies to panes
  // that are already docked.
  dock_.addGroup({&bookmarks_, &pages_}, fw::DockEdge::left, 160);
  dock_.loadState(theApp.profile());
  return fw::MdiChildFrame::onCreateClient(cs, context);
}

LRESULT CChildFrame::windowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    // The layout is saved while the panes still exist; frameDestroying follows, and then the base
    // class destroys the frame.
    dock_.saveState(theApp.profile());
    dock_.frameDestroying();
  }
  return fw::MdiChildFrame::windowProc(msg, wp, lp);
}

void CChildFrame::setDocumentOnPanes(DocHandle doc, HWND control) {
  bookmarks_.SetDocument(doc, control);
  pages_.SetDocument(doc, control);
}

// ---------------------------------------------------------------- main frame

namespace {

// The framework's Windows dialog without its Save button: documents here
// are never modified, so there is nothing to save.
class CWinManDlg : public fw::WindowsDialog {
 public:
  explicit CWinManDlg(fw::MdiFrame* frame) : fw::WindowsDialog(frame) {}
  bool onInitDialog() override {
    bool focus = fw::WindowsDialog::onInitDialog();
    // The dialog may lack the button, in which case a null item is simply left alone.
    if (HWND save = item(saveId)) {
      ShowWindow(save, SW_HIDE);
      EnableWindow(save, FALSE);  // nor reached by its mnemonic
    }
    return focus;
  }
};

}  // namespace

void CMainFrame::onWindowsDialog() {
  CWinManDlg d(this);
  d.doModal();
}

CMainFrame::CMainFrame() {
  // Without a settings object, the same default look is used as when the key is missing.
  theApp.look = theApp.settings ? theApp.settings->getInt("Workspace", "ApplicationLook", 216) : 216;
  // Preferences at the General page; from the page-size pane at Units.
  onCommand(ID_PREFERENCES, [](uint32_t) { CPreferencesDlg(0).doModal(); });
  onCommand(124, [](uint32_t) { CPreferencesDlg(2).doModal(); });
  onCommand(ID_FILE_CLOSE, [this](uint32_t) {
    // Closing goes through WM_CLOSE so that the child frame runs its usual close path.
    if (fw::MdiChildFrame* c = activeChild()) SendMessageA(c->hwnd(), WM_CLOSE, 0, 0);
  });
  onCommandUpdate(ID_FILE_CLOSE, [this](fw::CommandState& s) { s.enable(activeChild() != nullptr); });
  // New Window: a second, independent document on the same file.
  onCommand(ID_WINDOW_NEW, [this](uint32_t) {
    fw::Document* d = activeDocument();
    // Reopening the path through the template gives a separate document object, not a second view
    // on the first one.
    if (d && d->docTemplate()) d->docTemplate()->openDocumentFile(d->pathName());
  });
  onCommand(ID_CLOSE_ALL, [this](uint32_t) {
    fw::Document* d = activeDocument();
    if (d && d->docTemplate()) d->docTemplate()->closeAllDocuments(true);
  });
  onCommandUpdate(ID_CLOSE_ALL, [this](fw::CommandState& s) { s.enable(activeDocument() != nullptr); });
  onCommand(ID_VIEW_STATUS_BAR, [this](uint32_t) {
    statusBar().show(!statusBar().isVisible());
    // The layout is recomputed so that the client area takes back or gives up the bar's space.
    recalcLayout();
  });
  onCommandUpdate(ID_VIEW_STATUS_BAR, [this](fw::CommandState& s) { s.setCheck(statusBar().isVisible()); });
  // The ribbon's zoom slider: the step's zoom, the zoom mode kept (a fit
  // mode stays and the control's computed zoom comes back), no history.
  onCommand(ID_ZOOM_SLIDER, [this](uint32_t) {
    CZPdfDoc* d = activeDoc();
    int pos = ribbonStatus_.sliderPos();
    // A missing document, or a slider position outside the step table, leaves the zoom unchanged;
    // for example, position 3 takes kZoomSteps[3].
    if (!d || pos < 0 || pos >= (int)kZoomSteps.size()) return;
    d->state.zoom = kZoomSteps[(size_t)pos];
    d->updateAllViews(nullptr, hintPage, 0);
  });
  onCommand(ID_APP_ABOUT, [](uint32_t) {
    extern void showAboutBox();
    showAboutBox();
  });
  // The page indicator and the page-size indicator.
  onCommandUpdate(325, [this](fw::CommandState& s) {
    CZPdfDoc* d = activeDoc();
    s.enable(d != nullptr);
    // A document window without an open document shows an empty indicator rather than the last
    // document's text.
    if (!d || !d->docHandle) {
      s.setText(std::string());
      return;
    }
    // Built whole however long the label (the page box shows it too).
    std::string label;
    // Without a page label, the indicator is given null and is formatted from the page number and
    // page count alone.
    bool labelled = readPageLabel(d->docHandle, d->state.currentPage, &label);
    s.setText(pageIndicatorText(labelled ? &label : nullptr, d->state.currentPage, pdfGetPageCount(d->docHandle)));
  });
  onCommandUpdate(124, [this](fw::CommandState& s) {
    CZPdfDoc* d = activeDoc();
    s.enable(d != nullptr);
    int w = 0, h = 0;
    // Sizes are requested at 72 dots per inch, so w and h arrive in points and formatPageSize
    // converts them to the chosen units.
    if (!d || !d->docHandle || !pdfGetPageSizeAtDpi(d->docHandle, d->state.currentPage, 72, &w, &h)) {
      s.setText(std::string());
      return;
    }
    s.setText(formatPageSize(w, h, theApp.prefs.units));
  });
}

// Test hook: a creation step reports failure only in builds defining PG_FRAME_FAILURE_HOOK, and
// only when the environment variable names exactly this step ("ribbon", "menu bar" or "status
// bar"); in every other case it returns false.
bool frameStepFails(const char* step) {
#ifdef PG_FRAME_FAILURE_HOOK
  const char* failing = std::getenv("PAGORA_FAIL_FRAME_STEP");
  return failing && std::strcmp(failing, step) == 0;
#else
  (void)step;
  return false;
#endif
}

int CMainFrame::onCreate(CREATESTRUCTA* cs) {
  if (fw::MdiFrame::onCreate(cs) < 0) return -1;
  // Preferences are read before the tab and ribbon choices below, because both depend on them.
  readPreferences();
  if (theApp.prefs.tabbedDocuments) {
    fw::MdiTabOptions tabs;
    tabs.style = 4;
    tabs.closeButtonOnActive = true;
    tabs.icons = false;
    tabs.autoColors = true;
    tabs.documentMenu = true;
    enableMdiTabs(true, tabs);
  }
  // Records in words which part failed, for whoever reports it, and returns -1 so that window
  // creation fails.
  auto failed = [this](const char* part) {
    failedPart_ = part;
    return -1;
  };
  if (theApp.prefs.useRibbon) {
    if (frameStepFails("ribbon") || !createRibbonInterface()) return failed("the ribbon");
  } else {
    if (frameStepFails("menu bar") || !menuBar_.createMenuBar(this, 59398)) return failed("the menu bar");
    if (!bars_.create(this)) return failed("the toolbars");
    if (frameStepFails("status bar") || !status_.createBar(this, {0, 325, 124})) return failed("the status bar");
    setMessageText(loadResourceString(IDS_READY));
    // Personalised menus: these show whatever was chosen lately.
    menuBar_.setAlwaysShown({ID_FILE_OPEN, ID_FILE_PRINT, ID_APP_EXIT, ID_APP_ABOUT, ID_VIEW_STATUS_BAR, ID_VIEW_TOOLBAR,
                             59394});
  }
  // Pictures of commands that are on no toolbar, for menus and customisation.
  for (UINT collection : {IDR_TB_PANE, IDR_TB_MORE}) {
    std::vector<uint32_t> ids;
    int width = 16;
    // A collection is added only when its first command has no picture yet, so repeated frame
    // creation does not add the images twice.
    if (fw::loadToolbarResource(collection, ids, &width) && fw::CommandImages::instance().imageOf(ids[0]) < 0)
      fw::CommandImages::instance().addBitmapResource(collection, ids, width);
  }
  enableWindowsDialog(ID_WINDOWS_DIALOG, loadResourceString(IDS_WINDOWS_MENU));
  acceptDroppedFiles(true);
  // Attached last, after every bar exists; it is detached again in WM_DESTROY.
  updates_.attach(hwnd_);
  return 0;
}

bool CMainFrame::onNotify(NMHDR* n, LRESULT& result) {
  if (n->code == TTN_GETDISPINFOA) {
    auto* di = reinterpret_cast<NMTTDISPINFOA*>(n);
    // Static because the tooltip reads lpszText after this handler returns; each later request
    // overwrites the one buffer.
    static std::string tip;
    tip = fw::commandTooltip((UINT)n->idFrom);
    di->lpszText = &tip[0];
    result = 0;
    return true;
  }
  return fw::MdiFrame::onNotify(n, result);
}

void CMainFrame::setProgressText(const char* text, bool done) {
  // With the ribbon on, progress text is not shown here.
  if (ribbonOn()) return;
  setMessageText(text);
  fw::MdiChildFrame* c = activeChild();
  progressShown_ = !done;
  // Remembers which document window the progress belongs to, so that idleUpdate can reset it when
  // another window becomes active.
  progressWindow_ = c ? c->hwnd() : nullptr;
}

void CMainFrame::idleUpdate() {
  if (progressShown_) {
    fw::MdiChildFrame* c = activeChild();
    // Progress still shown for a window that has closed or is no longer active is replaced by the
    // ready text.
    if (!c || c->hwnd() != progressWindow_) setProgressText(loadResourceString(IDS_READY).c_str(), true);
  }
  fw::MdiFrame::idleUpdate();
}

void CMainFrame::viewMoved() {
  if (viewMovedPosted_ || !hwnd_) return;
  // At most one move message is pending: the flag stays set until windowProc handles the message,
  // and a failed post leaves the flag clear so the next call tries again.
  viewMovedPosted_ = PostMessageA(hwnd_, msgViewMoved, 0, 0) != 0;
}

LRESULT CMainFrame::windowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The update helper sees every message first and swallows the ones it handles.
  if (updates_.handle(msg, wp, lp)) return 0;
  switch (msg) {
    case msgViewMoved:
      // Cleared before the idle update, so a view move during that update posts a new message.
      viewMovedPosted_ = false;
      idleUpdate();
      return 0;
    case WM_USER + 1: {  // find progress: page, searching
      char text[64];
      // wp is the page number and lp a nonzero "still searching" flag. wp 5 with lp 1 shows
      // "Searching: 5 page"; wp 5 with lp 0 shows "Found on 5 page"; both zero ends the search
      // with the ready text and the not-found box.
      if (lp)
        std::snprintf(text, sizeof text, "Searching: %d page", (int)wp);
      else if (wp)
        std::snprintf(text, sizeof text, "Found on %d page", (int)wp);
      else
        std::snprintf(text, sizeof text, "%s", loadResourceString(IDS_READY).c_str());
      setProgressText(text, !wp && !lp);
      if (!wp && !lp)
        fw::messageBox(hwnd_, loadResourceString(IDS_NOT_FOUND).c_str(), loadResourceString(IDS_PRODUCT_NAME).c_str(),
                    MB_OK);
      return 0;
    }
    case WM_USER + 2: {  // copy progress: page
      char text[64];
      // A nonzero wp is the page being copied; zero means the copy is over.
      if (wp)
        std::snprintf(text, sizeof text, "Copying: %d page", (int)wp);
      else
        std::snprintf(text, sizeof text, "%s", loadResourceString(IDS_READY).c_str());
      setProgressText(text, !wp);
      return 0;
    }
    case WM_DESTROY:
      updates_.detach();
      // A frame that never came up has no bars or place worth keeping
      // over those of the last run.
      if (!creating()) {
        bars_.saveState();
        savePlacement(theApp.profile());
      }
      break;
  }
  return fw::MdiFrame::windowProc(msg, wp, lp);
}

}  // namespace pgapp
