// The navigation panes: pane base, outline tree and page thumbnails.
#include "viewer/app/NavPanes.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "viewer/app/AppResources.h"
#include "viewer/app/AppWindows.h"
#include "viewer/app/ToolBoxRules.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/ViewWindow.h"

namespace pgapp {

using namespace viewctl;

namespace {

// Command identifiers for the pane menus and toolbar, the child window ids of the tree and the
// thumbnail grid, and msgRenderSlice, the private message the grid posts to itself to render
// thumbnails a few at a time.
enum : UINT {
  cmdPaneMenu = 32830,
  cmdPaneSync = 325,
  cmdExpandCurrent = 32833,
  cmdTopLevel = 32838,
  cmdHighlight = 32840,
  cmdGoToBookmark = 32841,
  cmdPrintMarked = 32842,
  cmdPrintPages = 57607,
  cmdReduce = 32835,
  cmdEnlarge = 32836,
  treeId = 100,
  pagesWndId = 110,
  msgRenderSlice = WM_APP + 40,
};

// Whole however long (a label cut to a small buffer loses its prefix).
std::string pageLabel(DocHandle doc, int page) {
  std::string label;
  readPageLabel(doc, page, &label);
  return label;
}

std::string rangeText(DocHandle doc, const std::vector<int>& pages) {
  // Pages appear in the range text through their labels, each read whole by pageLabel.
  return buildPageRangeText(pages, [doc](int p) { return pageLabel(doc, p); });
}

// Bytes of a 32-bit thumbnail, with negative sizes counting as 0: 100 by 140 pixels gives 56000.
size_t thumbBytes(int w, int h) { return size_t(std::max(0, w)) * size_t(std::max(0, h)) * 4; }

}  // namespace

// ---------------------------------------------------------------- base

CViewPaneBase::CViewPaneBase() {
  // The button itself opens the menu as well as its arrow.
  onCommand(cmdPaneMenu, [this](uint32_t) {
    RECT r = {};
    if (!toolBar_.hwnd()) return;
    // The rectangle is the button's own, mapped to screen coordinates, so the menu opens under the
    // button just as it does from the drop-down arrow.
    SendMessageA(toolBar_.hwnd(), TB_GETRECT, cmdPaneMenu, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(toolBar_.hwnd(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    openMenu(r);
  });
}
CViewPaneBase::~CViewPaneBase() {
  // The image list is shared by the tree and the pane tab, and lives as long as the pane object.
  if (images_) ImageList_Destroy(images_);
}

CZPdfDoc* CViewPaneBase::activeDocument() {
  // Null when the main window is not the application's main frame, as well as when no document
  // window is active.
  auto* main = dynamic_cast<CMainFrame*>(theApp.mainWindow());
  return main ? main->activeDoc() : nullptr;
}

LRESULT CViewPaneBase::windowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    // The dock pane's own creation runs first; the image list, tab icon and toolbar are then set
    // up on the window it made.
    LRESULT r = fw::DockPane::windowProc(msg, wp, lp);
    // Made once per pane object, so a window that is created again reuses the list.
    if (!images_) {
      // 24-bit colour (the drawn colours as they are), grey 192 transparent.
      images_ = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2);
      HBITMAP strip = static_cast<HBITMAP>(
          LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_PANE_IMAGES), IMAGE_BITMAP, 0, 0, 0));
      if (images_ && strip) ImageList_AddMasked(images_, strip, RGB(192, 192, 192));
      // ImageList_AddMasked copies the strip, so the loaded bitmap is deleted either way.
      if (strip) DeleteObject(strip);
    }
    // Their tabs show image 0 (bookmarks) or 2 (pages).
    setIcon(images_, paneId() == ID_VIEW_PAGES ? 2 : 0);
    // The menu button's picture is registered only once, for all panes.
    if (fw::CommandImages::instance().imageOf(cmdPaneMenu) < 0)
      fw::CommandImages::instance().addBitmapResource(334, {cmdPaneMenu});
    // Without the toolbar the pane has no menu button, but the pane itself still comes up.
    if (toolBar_.createOwned(hwnd_, 334, {cmdPaneMenu}, this)) {
      toolBar_.setDropDown(cmdPaneMenu, [this](fw::ToolBar*, uint32_t, const RECT& at) { openMenu(at); });
      setPaneToolBar(&toolBar_);
    }
    return r;
  }
  return fw::DockPane::windowProc(msg, wp, lp);
}

void CViewPaneBase::openMenu(const RECT& at) {
  HMENU popup = buildMenu();
  if (!popup) return;
  // The menu opens at the button's bottom-left corner, with this pane handling its commands, and
  // is destroyed once tracking returns.
  fw::trackCommandMenu(popup, hwnd_, POINT{at.left, at.bottom}, {this});
  DestroyMenu(popup);
}

void CViewPaneBase::onIdleUpdate() {
  // The pane's private command 325: follow the view.
  syncWithView();
}

// ---------------------------------------------------------------- bookmarks

CBookmarksPane::CBookmarksPane() {
  onCommand(cmdExpandCurrent, [this](uint32_t) {
    // Expands only the selected entry itself, by one level.
    if (HTREEITEM s = TreeView_GetSelection(tree_)) TreeView_Expand(tree_, s, TVE_EXPAND);
  });
  onCommandUpdate(cmdExpandCurrent, [this](fw::CommandState& s) {
    HTREEITEM sel = tree_ ? TreeView_GetSelection(tree_) : nullptr;
    // Enabled only for a selected entry that has children.
    s.enable(sel && TreeView_GetChild(tree_, sel));
  });
  onCommand(cmdHighlight, [this](uint32_t) {
    highlight_ = !highlight_;
    // Turning highlighting off also clears the selection, and syncWithView then stops choosing
    // one.
    if (!highlight_) TreeView_SelectItem(tree_, nullptr);
  });
  onCommandUpdate(cmdHighlight, [this](fw::CommandState& s) {
    s.enable(tree_ && TreeView_GetRoot(tree_));
    s.setCheck(highlight_ ? 1 : 0);
  });
  onCommand(cmdTopLevel, [this](uint32_t) {
    // The direction comes from topLevelExpand_ as its update handler last set it: expand when no
    // top-level entry with children is open, otherwise collapse.
    for (HTREEITEM i = TreeView_GetRoot(tree_); i; i = TreeView_GetNextSibling(tree_, i))
      TreeView_Expand(tree_, i, topLevelExpand_ ? TVE_EXPAND : TVE_COLLAPSE);
  });
  onCommandUpdate(cmdTopLevel, [this](fw::CommandState& s) {
    topLevelExpand_ = !anyTopLevelExpanded();
    s.setText(topLevelExpand_ ? "&Expand Top-Level Bookmarks" : "&Collapse Top-Level Bookmarks");
    s.enable(anyTopLevelHasChildren());
  });
  onCommand(cmdGoToBookmark, [this](uint32_t) { goToSelected(); });
  onCommandUpdate(cmdGoToBookmark,
                  [this](fw::CommandState& s) { s.enable(tree_ && TreeView_GetSelection(tree_) != nullptr); });
  onCommand(cmdPrintMarked, [this](uint32_t) {
    std::string text = markedPagesText();
    // Nothing is printed when no marked entry leads to a page of this document.
    if (text.empty() || !controlWindow) return;
    printOnControl(controlWindow, 0, text.c_str());
  });
  onCommandUpdate(cmdPrintMarked, [this](fw::CommandState& s) { s.enable(!marks_.items().empty()); });
}

// Returns a new popup each time; openMenu destroys it after tracking.
HMENU CBookmarksPane::buildMenu() {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, cmdExpandCurrent, "E&xpand Current Bookmark");
  AppendMenuA(m, MF_STRING, cmdHighlight, "Highlight Current Book&mark");
  AppendMenuA(m, MF_STRING, cmdTopLevel, "Bookmark Operation");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, cmdGoToBookmark, "&Go to Bookmark");
  AppendMenuA(m, MF_STRING, cmdPrintMarked, "Print page(s)");
  return m;
}

LRESULT CBookmarksPane::windowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      // The base creates the image list here, so the tree is made afterwards and can take that
      // list.
      LRESULT r = CViewPaneBase::windowProc(msg, wp, lp);
      tree_ = CreateWindowExA(0, WC_TREEVIEWA, "",
                              WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                  TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS | TVS_TRACKSELECT,
                              0, 0, 10, 10, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(treeId)),
                              GetModuleHandleA(nullptr), nullptr);
      if (tree_ && images_) TreeView_SetImageList(tree_, images_, TVSIL_NORMAL);
      return r;
    }
    case WM_DESTROY:
      // Entries are freed while the tree window still exists, so their lParam pointers can still
      // be read back.
      clearTree();
      tree_ = nullptr;
      break;
    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lp);
      if (tree_ && h->hwndFrom == tree_) {
        // Both notification codes are accepted; hItem sits at the same place in the ANSI and wide
        // structures, so the ANSI cast reads either one.
        if (h->code == TVN_SELCHANGEDA || h->code == TVN_SELCHANGEDW) {
          auto* tv = reinterpret_cast<NMTREEVIEWA*>(lp);
          onSelChanged(tv->itemOld.hItem, tv->itemNew.hItem);
        }
        // Every other notification from the tree is answered here and goes no further.
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return CViewPaneBase::windowProc(msg, wp, lp);
}

// Enter follows the selected entry; a press on a label arms the follow
// flag so that the selection change it causes follows; arrows and the
// second press of a double-click do not.
bool CBookmarksPane::preTranslateMessage(MSG& m) {
  if (!tree_ || m.hwnd != tree_) return false;
  if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN) {
    goToSelected();
    return true;
  }
  if (m.message == WM_LBUTTONDOWN) {
    TVHITTESTINFO hit = {};
    // The signed casts keep coordinates left of or above the tree negative.
    hit.pt.x = (short)LOWORD(m.lParam);
    hit.pt.y = (short)HIWORD(m.lParam);
    // Only a press on the label arms following; a press on the expand button or beside the text
    // only selects.
    if (TreeView_HitTest(tree_, &hit) && (hit.flags & TVHT_ONITEMLABEL)) follow_ = true;
    // The selection change this press makes takes Ctrl from the press
    // itself, not from the key state when the tree gets round to it.
    clickCtrl_ = (m.wParam & MK_CONTROL) ? 1 : 0;
    // Dispatched here so that the selection change fires while clickCtrl_ holds the press's Ctrl;
    // returning true keeps the message from being dispatched a second time.
    DispatchMessageA(&m);
    clickCtrl_ = -1;
    return true;
  }
  return false;
}

// Follows the selected entry even when the selection itself does not change, by replaying a change
// onto it with no old item.
void CBookmarksPane::goToSelected() {
  HTREEITEM s = tree_ ? TreeView_GetSelection(tree_) : nullptr;
  if (!s) return;
  follow_ = true;
  onSelChanged(nullptr, s);
}

void CBookmarksPane::SetDocument(DocHandle doc, HWND control) {
  // The old tree is cleared before the new handles are stored, so the old document's entries are
  // freed first.
  clearTree();
  CViewPaneBase::SetDocument(doc, control);
  if (!doc || !tree_) return;
  nesting_.clear();
  // Redraw is off while the whole outline is inserted, and is turned back on with a full repaint
  // at the end.
  SendMessageA(tree_, WM_SETREDRAW, FALSE, 0);
  openItems_.clear();
  pdfEnumOutline(doc, &CBookmarksPane::addOutlineItem, this);
  // The nesting is cleared before and after the walk, so it never holds item handles from a past
  // tree.
  nesting_.clear();
  for (HTREEITEM i : openItems_) TreeView_Expand(tree_, i, TVE_EXPAND);
  openItems_.clear();
  SendMessageA(tree_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(tree_, nullptr, TRUE);
}

int CBookmarksPane::addOutlineItem(const uint16_t* title, int depth, AnnotLinkAction* action, int isOpen,
                                   void* self) {
  auto* p = static_cast<CBookmarksPane*>(self);
  // The title goes in as UTF-16: through the ANSI code page, letters outside
  // it (CJK titles on a Western system) became question marks.
  static const wchar_t none[] = L"";
  TVINSERTSTRUCTW ins = {};
  // nesting_ gives the last item inserted at the level above, or 0 at the top level, which goes to
  // the root.
  HTREEITEM parent = reinterpret_cast<HTREEITEM>(p->nesting_.parentFor(depth));
  ins.hParent = parent ? parent : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.iImage = 0;
  // Image 0 normally, image 1 while selected.
  ins.item.iSelectedImage = 1;
  ins.item.pszText = const_cast<wchar_t*>(title ? reinterpret_cast<const wchar_t*>(title) : none);
  // Each item owns one Entry through its lParam, with target page -1 until first requested;
  // freeEntries deletes it.
  ins.item.lParam = reinterpret_cast<LPARAM>(new Entry{action, -1});
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(p->tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  if (!item) {
    // A failed insertion frees its Entry here, since no item holds it.
    delete reinterpret_cast<Entry*>(ins.item.lParam);
    return 1;
  }
  p->nesting_.inserted(depth, reinterpret_cast<intptr_t>(item));
  // Expanded once the walk is over: an item has no children yet here.
  if (isOpen) p->openItems_.push_back(item);
  return 1;
}

}  // namespace pgapp

namespace pgapp {

CBookmarksPane::Entry* CBookmarksPane::entryOf(HTREEITEM item) const {
  // Null for no item, no tree, or an item the tree no longer knows.
  if (!item || !tree_) return nullptr;
  TVITEMA it = {};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  if (!TreeView_GetItem(tree_, &it)) return nullptr;
  return reinterpret_cast<Entry*>(it.lParam);
}

void CBookmarksPane::freeEntries(HTREEITEM item) {
  // Siblings in a loop, children by recursion: depth is the outline's, and
  // the tree holds what the engine's own depth limit let through.
  for (HTREEITEM i = item; i; i = TreeView_GetNextSibling(tree_, i)) {
    freeEntries(TreeView_GetChild(tree_, i));
    TVITEMA it = {};
    it.mask = TVIF_PARAM;
    it.hItem = i;
    if (TreeView_GetItem(tree_, &it)) {
      delete reinterpret_cast<Entry*>(it.lParam);
      // The pointer is cleared after deletion so that a later walk over the same item deletes
      // nothing twice.
      it.lParam = 0;
      TreeView_SetItem(tree_, &it);
    }
  }
}

void CBookmarksPane::clearTree() {
  if (tree_) {
    // Entries are freed before the items are deleted, while their lParams can still be read.
    freeEntries(TreeView_GetRoot(tree_));
    TreeView_DeleteAllItems(tree_);
  }
  // The marks and the follow flag refer to items of the tree that was just emptied.
  marks_.clear();
  follow_ = false;
}

int CBookmarksPane::targetPage(HTREEITEM item) {
  Entry* e = entryOf(item);
  if (!e) return 0;
  // Resolved on first request by asking the control; any answer of 0 or less is kept as 0, so each
  // entry asks at most once.
  if (e->targetPage < 0) {
    LRESULT r = controlWindow && e->action
                    ? SendMessageA(controlWindow, msgLinkTargetPage, 0, reinterpret_cast<LPARAM>(e->action))
                    : 0;
    e->targetPage = r > 0 ? int(r) : 0;
  }
  return e->targetPage;
}

void CBookmarksPane::setHighlight(HTREEITEM item, bool on) {
  // Marks use the drop-highlight state, which is separate from the selection, so an entry can be
  // marked without being selected.
  TreeView_SetItemState(tree_, item, on ? TVIS_DROPHILITED : 0, TVIS_DROPHILITED);
}

void CBookmarksPane::onSelChanged(HTREEITEM oldItem, HTREEITEM newItem) {
  // Inside a press handled by preTranslateMessage, Ctrl comes from that press; otherwise it comes
  // from the current key state.
  bool ctrl = clickCtrl_ >= 0 ? clickCtrl_ != 0 : GetKeyState(VK_CONTROL) < 0;
  marks_.selectionChanged(reinterpret_cast<intptr_t>(oldItem), reinterpret_cast<intptr_t>(newItem), ctrl,
                          [this](intptr_t i, bool on) { setHighlight(reinterpret_cast<HTREEITEM>(i), on); });
  if (follow_ && newItem) {
    // Following is one-shot: the flag is cleared before the link action is sent, so later
    // selection changes do not move the view.
    follow_ = false;
    Entry* e = entryOf(newItem);
    if (e && e->action && controlWindow)
      SendMessageA(controlWindow, msgLinkAction, 0, reinterpret_cast<LPARAM>(e->action));
  }
}

bool CBookmarksPane::anyTopLevelExpanded() const {
  for (HTREEITEM i = TreeView_GetRoot(tree_); i; i = TreeView_GetNextSibling(tree_, i))
    if (TreeView_GetChild(tree_, i) && (TreeView_GetItemState(tree_, i, TVIS_EXPANDED) & TVIS_EXPANDED)) return true;
  return false;
}

bool CBookmarksPane::anyTopLevelHasChildren() const {
  if (!tree_) return false;
  for (HTREEITEM i = TreeView_GetRoot(tree_); i; i = TreeView_GetNextSibling(tree_, i))
    if (TreeView_GetChild(tree_, i)) return true;
  return false;
}

std::string CBookmarksPane::markedPagesText() {
  std::vector<int> pages;
  for (intptr_t i : marks_.items()) {
    int p = targetPage(reinterpret_cast<HTREEITEM>(i));
    if (p > 0) pages.push_back(p);  // an entry leading nowhere prints nothing
  }
  // When no marked entry leads anywhere the result is empty, and the print command does nothing.
  return pages.empty() ? std::string() : rangeText(docHandle, pages);
}

void CBookmarksPane::syncWithView() {
  // The tree is left alone while it has focus, so keyboard or mouse navigation there is not
  // overridden.
  if (!tree_ || !highlight_ || GetFocus() == tree_) return;
  CZPdfDoc* doc = activeDocument();
  // Only a pane showing the active document's handle follows the view.
  if (!doc || doc->docHandle != docHandle || !docHandle) return;
  std::vector<HTREEITEM> shown;
  // Only visible entries are candidates, so collapsed children are never selected from here.
  for (HTREEITEM i = TreeView_GetFirstVisible(tree_); i; i = TreeView_GetNextVisible(tree_, i)) shown.push_back(i);
  // Each candidate's target page is resolved on demand through targetPage while entryForPage
  // searches for the current page.
  int at = entryForPage(shown.size(), [&](size_t k) { return targetPage(shown[k]); }, doc->state.currentPage);
  HTREEITEM want = at >= 0 ? shown[size_t(at)] : nullptr;
  if (TreeView_GetSelection(tree_) != want) {
    // follow_ is cleared so that this programmatic selection does not send a link action back to
    // the view.
    follow_ = false;
    TreeView_SelectItem(tree_, want);
  }
}

}  // namespace pgapp

namespace pgapp {

// ---------------------------------------------------------------- thumbnails

CPagesWnd::CPagesWnd() = default;
// Reset frees every bitmap the window owns.
CPagesWnd::~CPagesWnd() { Reset(); }

void CPagesWnd::Reset() {
  // Bitmaps go before cells_ is cleared, since dropBitmap indexes into it.
  for (size_t i = 0; i < cells_.size(); ++i) dropBitmap(int(i));
  dropSpares();
  cells_.clear();
  lru_.clear();
  pending_.clear();
  extentW_ = extentH_ = 0;
  columns_ = 0;
  // With columns_ at 0, the next layOut assigns every cell's rectangle even when the column count
  // comes out the same.
  focus_ = frameCell_ = -1;
  zone_ = 0;
  dragging_ = false;
}

void CPagesWnd::dropBitmap(int index) {
  Cell& c = cells_[size_t(index)];
  if (c.bitmap) DeleteObject(c.bitmap);
  c.bitmap = nullptr;
  // The cell also leaves the memory bound's accounting, so its bytes no longer count.
  lru_.forget(index);
}

// Cells keep their measured bitmap size and resolution, so each thumbnail is rendered again at the
// same size when next drawn; pending_ is cleared because drawing queues those cells anew.
void CPagesWnd::dropBitmaps() {
  for (size_t i = 0; i < cells_.size(); ++i) dropBitmap(int(i));
  dropSpares();
  pending_.clear();
}

// A thumbnail the bound let go: its section is kept for the next one of
// its size; of more than a slice's worth the oldest goes.
void CPagesWnd::evict(int index) {
  Cell& c = cells_[size_t(index)];
  if (!c.bitmap) return;
  // At most four spares are kept, the same as renderSome's per-message count; the oldest is
  // deleted to make room.
  if (spares_.size() >= 4) {
    DeleteObject(spares_.front().bitmap);
    spares_.erase(spares_.begin());
  }
  spares_.push_back(Spare{c.bitmap, c.bmW, c.bmH});
  // The cell keeps bmW and bmH, so it is drawn with a placeholder and queued again if it comes
  // back on screen.
  c.bitmap = nullptr;
}

void CPagesWnd::dropSpares() {
  for (const Spare& s : spares_) DeleteObject(s.bitmap);
  spares_.clear();
}

void CPagesWnd::SetDocument(DocHandle doc) {
  Reset();
  doc_ = doc;
  // A missing document or a negative page count leaves no cells.
  int n = doc ? pdfGetPageCount(doc) : 0;
  cells_.resize(size_t(std::max(0, n)));
  RECT rc = clientRect();
  layOut(rc.right, rc.bottom);
  updateScrollBars();
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void CPagesWnd::layOut(int width, int height) {
  (void)height;
  // Cell rectangles are recomputed only when the column count changes; cell-size changes depend on
  // callers zeroing columns_ first.
  int cols = gridColumns(width, cellW_);
  if (cols != columns_) {
    columns_ = cols;
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i].rect = gridCellRect(int(i), cols, cellW_, cellH_);
  }
  gridExtent(int(cells_.size()), columns_, cellW_, cellH_, &extentW_, &extentH_);
  // Bitmaps kept: kBitmapBytes, never fewer than twice the cells a
  // screenful shows (else drawing would evict what it just rendered).
  size_t onScreen = size_t(width / std::max(1, cellW_) + 2) * size_t(height / std::max(1, cellH_) + 2);
  lru_.setMinKept(onScreen * 2);
}

void CPagesWnd::updateScrollBars() {
  if (!hwnd_) return;
  // Re-entry comes through WM_SIZE, sent by ShowScrollBar inside applyScrollBars.
  if (inScrollUpdate_) {
    // Showing or hiding a bar resized the window and laid the grid out
    // again: the outer update decides once more for the new extent.
    scrollUpdateAgain_ = true;
    return;
  }
  inScrollUpdate_ = true;
  // Up to four passes let bars settle when showing one changes the layout; the loop ends at the
  // first pass that causes no new layout.
  for (int pass = 0; pass < 4; ++pass) {
    scrollUpdateAgain_ = false;
    applyScrollBars();
    if (!scrollUpdateAgain_) break;
  }
  inScrollUpdate_ = false;
}

void CPagesWnd::applyScrollBars() {
  RECT wr;
  // The window size is used rather than the client size, with the bar widths taken off here, so
  // the decision does not depend on which bars are shown now.
  GetWindowRect(hwnd_, &wr);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  bool hn, vn;
  gridScrollNeeds(extentW_, extentH_, w, h, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL), &hn, &vn);
  if (vn) w -= GetSystemMetrics(SM_CXVSCROLL);
  if (hn) h -= GetSystemMetrics(SM_CYHSCROLL);
  auto apply = [&](int bar, bool need, int extent, int page) {
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (need) {
      SCROLLINFO cur = {};
      cur.cbSize = sizeof cur;
      cur.fMask = SIF_POS;
      GetScrollInfo(hwnd_, bar, &cur);
      si.nMin = 0;
      si.nMax = extent;
      si.nPage = UINT(std::max(0, page));
      // The old position is kept, but not past the new extent.
      si.nPos = std::min(extent, cur.nPos);
    }
    // When no bar is needed, the zeroed structure sets range and position to 0 before the bar is
    // hidden.
    SetScrollInfo(hwnd_, bar, &si, TRUE);
    ShowScrollBar(hwnd_, bar, need);
  };
  apply(SB_HORZ, hn, extentW_, w);
  apply(SB_VERT, vn, extentH_, h);
  hNeeded_ = hn;
  vNeeded_ = vn;
}

POINT CPagesWnd::origin() const {
  // A hidden bar counts as position 0, whatever it last held.
  int hp = hNeeded_ ? GetScrollPos(hwnd_, SB_HORZ) : 0;
  int vp = vNeeded_ ? GetScrollPos(hwnd_, SB_VERT) : 0;
  // Grid coordinates put the first cell at kThumbMargin; scrolling moves the origin up and left.
  return POINT{kThumbMargin - hp, kThumbMargin - vp};
}

void CPagesWnd::measureCell(Cell& c, int index, HDC dc) {
  // Labels are read once per cell; a page without a label shows its number, for example "7" for
  // index 6.
  if (c.label.empty()) {
    c.label = pageLabel(doc_, index + 1);
    if (c.label.empty()) c.label = std::to_string(index + 1);
  }
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE ts = {};
  GetTextExtentPoint32A(dc, "Ag", 2, &ts);
  SelectObject(dc, oldFont);
  // The label line's height comes from the GUI font's extent for "Ag", and is the same for every
  // cell.
  c.labelHeight = ts.cy;
  // bmW 0 means not measured yet: the resolution is chosen to fit the page's 72-dpi size into the
  // cell, minus its 3-pixel borders and the label line.
  if (c.bmW == 0 && doc_) {
    int picW = c.rect.width() - 6, picH = c.rect.height() - 6 - c.labelHeight;
    int pw = 0, ph = 0;
    pdfGetPageSizeAtDpi(doc_, index + 1, 72.0f, &pw, &ph);
    c.dpi = thumbnailDpi(pw, ph, rotation, picW, picH);
    if (c.dpi > 0) {
      pdfGetPageSizeAtDpi(doc_, index + 1, c.dpi, &pw, &ph);
      // At 90 or 270 degrees the rendered picture is the page turned on its side, so width and
      // height swap.
      if (rotation == 90 || rotation == 270) std::swap(pw, ph);
      c.bmW = std::max(1, pw);
      // A page that yields no positive resolution keeps bmW 0 and is drawn without a picture.
      c.bmH = std::max(1, ph);
    }
  }
}

PaneRect CPagesWnd::bitmapRect(int index) const {
  const Cell& c = cells_[size_t(index)];
  PaneRect inner{c.rect.left + 3, c.rect.top + 3, c.rect.right - 3, c.rect.bottom - 3};
  int picW = inner.width(), picH = inner.height() - c.labelHeight;
  PaneRect b;
  // The picture is centred above the label: a 120-wide cell has 114 inner pixels, so a 90-wide
  // bitmap starts 3 + 12 = 15 pixels from the cell's left edge.
  b.left = inner.left + (picW - c.bmW) / 2;
  b.top = inner.top + (picH - c.bmH) / 2;
  b.right = b.left + c.bmW;
  b.bottom = b.top + c.bmH;
  return b;
}

// flags: 1 background, 2 label, 4 bitmap, 8 frame. Cells without a bitmap
// are queued; the bitmap comes in a later slice.
void CPagesWnd::drawCell(int index, HDC dc, int flags) {
  Cell& c = cells_[size_t(index)];
  RECT cr = {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom};
  // A selected cell is always filled with the highlight colour, whatever the flags.
  if (c.selected || (flags & 1)) FillRect(dc, &cr, GetSysColorBrush(c.selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  measureCell(c, index, dc);
  RECT inner = {cr.left + 3, cr.top + 3, cr.right - 3, cr.bottom - 3};
  if (flags & 2) {
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, GetSysColor(c.selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT lr = inner;
    DrawTextA(dc, c.label.c_str(), -1, &lr, DT_SINGLELINE | DT_CENTER | DT_BOTTOM | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
  // Without a measured picture size, only the background and label are drawn.
  if (c.bmW == 0) return;
  PaneRect b = bitmapRect(index);
  if (!c.bitmap) {
    // Each waiting cell is queued once, and only one render message is posted at a time; a grey
    // placeholder stands in until then.
    if (std::find(pending_.begin(), pending_.end(), index) == pending_.end()) pending_.push_back(index);
    if (!renderPosted_ && hwnd_) renderPosted_ = PostMessageA(hwnd_, msgRenderSlice, 0, 0) != 0;
    RECT br = {b.left, b.top, b.right, b.bottom};
    FillRect(dc, &br, GetSysColorBrush(COLOR_BTNFACE));
  } else if (flags & 4) {
    // Drawing a picture marks it as recently used; whatever the bound gives up is moved to the
    // spares, except the cell being drawn.
    for (int gone : lru_.touch(index, thumbBytes(c.bmW, c.bmH)))
      if (gone != index) evict(gone);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, c.bitmap);
    BitBlt(dc, b.left, b.top, c.bmW, c.bmH, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  // The one-pixel black border surrounds the picture whether or not it has been rendered yet.
  Rectangle(dc, b.left - 1, b.top - 1, b.right + 1, b.bottom + 1);
  if ((flags & 8) && !c.frame.empty()) {
    HPEN red = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    SelectObject(dc, red);
    // The view's visible part, in the cell's bitmap pixels, is outlined in red over the picture.
    PaneRect o = frameOutline(b.left, b.top, c.frame);
    Rectangle(dc, o.left, o.top, o.right, o.bottom);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(red);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

// A few thumbnails per message, only those still on screen, so that the
// window keeps answering while a large grid fills.
void CPagesWnd::renderSome() {
  // Cleared first so that a cell drawn during this slice can post the next one.
  renderPosted_ = false;
  if (!hwnd_ || !doc_) {
    // Without a window or a document, the queue is dropped.
    pending_.clear();
    return;
  }
  RECT rc = clientRect();
  POINT o = origin();
  HDC dc = GetDC(hwnd_);
  int done = 0;
  DWORD start = GetTickCount();
  // At most four thumbnails or 40 milliseconds per message; the unsigned tick difference stays
  // correct across the counter's wrap.
  while (!pending_.empty() && done < 4 && GetTickCount() - start < 40) {
    int i = pending_.front();
    pending_.erase(pending_.begin());
    if (i < 0 || size_t(i) >= cells_.size()) continue;
    Cell& c = cells_[size_t(i)];
    RECT cr = {c.rect.left + o.x, c.rect.top + o.y, c.rect.right + o.x, c.rect.bottom + o.y}, x;
    // Cells already rendered, cells without a resolution, and cells scrolled out of view since
    // they were queued are skipped; they queue again when drawn.
    if (c.bitmap || c.dpi <= 0 || !IntersectRect(&x, &cr, &rc)) continue;
    EngineCallScope call;
    // A DIB section: its pixels are in the process's own memory, where the
    // bound on kept thumbnails holds and can be measured. A spare one is
    // filled again when it has the page's size (the cell's size may be a
    // pixel off the rendered one until the first render: the last spare
    // is offered then).
    auto spare = std::find_if(spares_.begin(), spares_.end(),
                              [&](const Spare& s) { return s.w == c.bmW && s.h == c.bmH; });
    // Without a spare of the exact size, the newest spare is offered.
    if (spare == spares_.end() && !spares_.empty()) spare = spares_.end() - 1;
    HBITMAP reuse = spare != spares_.end() ? spare->bitmap : nullptr;
    c.bitmap = pdfRenderPageSection(doc_, dc, i + 1, rotation, c.dpi, &c.bmW, &c.bmH, &reuse);
    // When reuse comes back null, the spare's section went into this render, so it leaves the
    // spare list.
    if (spare != spares_.end() && !reuse) spares_.erase(spare);
    if (!c.bitmap) continue;
    // The new thumbnail's bytes are counted, and whatever the bound then gives up becomes a spare.
    for (int gone : lru_.touch(i, thumbBytes(c.bmW, c.bmH))) evict(gone);
    // Only the cell's rectangle is invalidated, without erasing the background, so the picture
    // replaces the placeholder alone.
    InvalidateRect(hwnd_, &cr, FALSE);
    ++done;
  }
  ReleaseDC(hwnd_, dc);
  if (!pending_.empty()) renderPosted_ = PostMessageA(hwnd_, msgRenderSlice, 0, 0) != 0;
  // The next step is already posted, and a paint waits for an empty queue:
  // without this the grid would show nothing until the last thumbnail.
  if (done > 0) UpdateWindow(hwnd_);
}

void CPagesWnd::redrawCell(int index, int flags, bool noSelection) {
  if (!hwnd_ || index < 0 || size_t(index) >= cells_.size()) return;
  HDC dc = GetDC(hwnd_);
  POINT o = origin();
  // The viewport origin maps the cell's grid coordinates onto the scrolled client area.
  SetViewportOrgEx(dc, o.x, o.y, nullptr);
  bool sel = cells_[size_t(index)].selected;
  // With noSelection, the cell is drawn as unselected for this redraw only; the flag is restored
  // afterwards.
  if (noSelection) cells_[size_t(index)].selected = false;
  drawCell(index, dc, flags);
  cells_[size_t(index)].selected = sel;
  ReleaseDC(hwnd_, dc);
}

void CPagesWnd::Rescale(double factor) {
  // The thumbnail at the top stays there (the position in pixels would
  // show another page in cells of another size).
  int oldColumns = columns_, oldCellH = cellH_;
  // The scroll position is taken before anything changes, so keptGridScrollPos can find the top
  // thumbnail in the old layout.
  int pos = hwnd_ && vNeeded_ ? GetScrollPos(hwnd_, SB_VERT) : 0;
  dropSpares();
  for (size_t i = 0; i < cells_.size(); ++i) {
    dropBitmap(int(i));
    // Sizes and resolutions are cleared so that every cell is measured again at the new cell size
    // or rotation.
    cells_[i].bmW = cells_[i].bmH = 0;
    cells_[i].dpi = 0;
    cells_[i].frame = PaneRect{};
  }
  pending_.clear();
  extentW_ = extentH_ = 0;
  // Zeroing columns_ makes layOut reassign every cell's rectangle.
  columns_ = 0;
  rescaleCell(&cellW_, &cellH_, factor);
  RECT rc = clientRect();
  layOut(rc.right, rc.bottom);
  updateScrollBars();
  if (hwnd_ && vNeeded_ && pos > 0)
    scrollTo(SB_VERT, keptGridScrollPos(pos, oldColumns, oldCellH, columns_, cellH_, int(cells_.size())));
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

int CPagesWnd::ShowVisiblePart(int index, const PaneRect& rect, float viewDpi) {
  if (index < 0 || size_t(index) >= cells_.size()) return 0;
  ensureVisible(index);
  Cell& c = cells_[size_t(index)];
  // The view's rectangle is scaled by the cell's resolution over the view's: cell dpi 12 and view
  // 144 turn (0, 0, 1224, 1584) into (0, 0, 102, 132). Without both resolutions the frame is
  // empty.
  PaneRect s = viewDpi > 0 && c.dpi > 0 ? scaleRect(rect, double(c.dpi) / double(viewDpi)) : PaneRect{};
  // Moving to another cell clears the frame left on the old one and repaints that cell.
  if (index != frameCell_ && c.frame.empty()) {
    for (size_t i = 0; i < cells_.size(); ++i)
      if (!cells_[i].frame.empty()) {
        cells_[i].frame = PaneRect{};
        redrawCell(int(i), 15, false);
        break;
      }
  }
  // The frame is clipped to the picture's right and bottom edges.
  if (s.right > c.bmW) s.right = c.bmW;
  if (s.bottom > c.bmH) s.bottom = c.bmH;
  if (c.frame != s) {
    c.frame = s;
    // Redrawn whole but without its highlight, so the frame shows on a plain background.
    redrawCell(index, 4 | 8 | 1 | 2, true);
  }
  // This becomes the cell that mouse moves and frame drags act on.
  frameCell_ = index;
  return 1;
}

bool CPagesWnd::frameOf(int index, PaneRect* frame, float* dpi) const {
  // False only for an index outside the grid, -1 included.
  if (index < 0 || size_t(index) >= cells_.size()) return false;
  *frame = cells_[size_t(index)].frame;
  *dpi = cells_[size_t(index)].dpi;
  return true;
}

std::vector<int> CPagesWnd::selectedPages() const {
  std::vector<int> pages;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i].selected) pages.push_back(int(i) + 1);
  return pages;
}

void CPagesWnd::scrollTo(int bar, int pos) {
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(hwnd_, bar, &si);
  // The largest position shows the last page of content: an extent of 1000 with a 300-pixel page
  // stops at 700.
  int maxPos = std::max(si.nMin, si.nMax - int(si.nPage));
  pos = std::clamp(pos, si.nMin, maxPos);
  // An unchanged position does not repaint.
  if (pos == si.nPos) return;
  SetScrollPos(hwnd_, bar, pos, TRUE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void CPagesWnd::scrollBy(int bar, int code, int track) {
  // A hidden bar does not scroll.
  if ((bar == SB_HORZ && !hNeeded_) || (bar == SB_VERT && !vNeeded_)) return;
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(hwnd_, bar, &si);
  RECT rc = clientRect();
  // A line is a quarter of a cell; a page is the client's width or height.
  int line = bar == SB_HORZ ? cellW_ / 4 : cellH_ / 4;
  int page = bar == SB_HORZ ? rc.right : rc.bottom;
  int pos = si.nPos;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK: pos = track; break;
    case SB_TOP: pos = 0; break;
    // Bottom asks for the maximum, and scrollTo brings it back to the last full page.
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
  }
  scrollTo(bar, pos);
}

void CPagesWnd::ensureVisible(int index) {
  if (!hwnd_ || index < 0 || size_t(index) >= cells_.size()) return;
  RECT rc = clientRect();
  POINT o = origin();
  int top = cells_[size_t(index)].rect.top + o.y, bottom = cells_[size_t(index)].rect.bottom + o.y;
  // Without a vertical bar, nothing is scrolled.
  if (!vNeeded_) return;
  int pos = GetScrollPos(hwnd_, SB_VERT);
  // A cell above the top is brought to the top; a cell below the bottom is scrolled just far
  // enough for its bottom edge to show.
  if (top < 0) scrollTo(SB_VERT, pos + top);
  else if (bottom > rc.bottom) scrollTo(SB_VERT, pos + bottom - rc.bottom);
}

int CPagesWnd::hitTest(int x, int y) const {
  POINT o = origin();
  RECT rc = clientRect();
  // Points outside the client area hit no cell, even where grid cells lie.
  if (x < 0 || y < 0 || x >= rc.right || y >= rc.bottom) return -1;
  return gridHitTest(int(cells_.size()), columns_, cellW_, cellH_, x - o.x, y - o.y);
}

void CPagesWnd::notify(int code) {
  HWND owner = GetParent(hwnd_);
  if (!owner) return;
  NMHDR h = {};
  h.hwndFrom = hwnd_;
  h.idFrom = UINT_PTR(GetDlgCtrlID(hwnd_));
  // Codes 2 and 3 are handled by CPagesPane::onNotify: 2 goes to the focused page, and 3 zooms the
  // view to a dragged frame.
  h.code = UINT(code);
  SendMessageA(owner, WM_NOTIFY, h.idFrom, reinterpret_cast<LPARAM>(&h));
}

void CPagesWnd::moveFocus(int key) {
  int n = int(cells_.size());
  int selectedBefore = 0;
  // Keyboard moves clear every selection and select the focused cell alone.
  for (Cell& c : cells_) {
    selectedBefore += c.selected;
    c.selected = false;
  }
  // Up and down move a whole row of columns_ cells; left and right move one cell.
  int delta = key == VK_UP ? -columns_ : key == VK_DOWN ? columns_ : key == VK_LEFT ? -1 : 1;
  int old = focus_;
  focus_ = moveFocusIndex(focus_, delta, n);
  if (focus_ >= 0) cells_[size_t(focus_)].selected = true;
  InvalidateRect(hwnd_, nullptr, TRUE);
  (void)old;
  (void)selectedBefore;
  ensureVisible(focus_);
}

LRESULT CPagesWnd::windowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      // A minimised window keeps its layout.
      if (wp != SIZE_MINIMIZED) {
        layOut(LOWORD(lp), HIWORD(lp));
        updateScrollBars();
        InvalidateRect(hwnd_, nullptr, TRUE);
        // Painted at once so the grid does not wait for an empty queue after the resize.
        UpdateWindow(hwnd_);
      }
      return 0;
    case WM_ERASEBKGND: {
      RECT rc = clientRect();
      FillRect(reinterpret_cast<HDC>(wp), &rc, GetSysColorBrush(COLOR_WINDOW));
      // Returning 1 reports the background as erased.
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      POINT o = origin();
      SetViewportOrgEx(dc, o.x, o.y, nullptr);
      RECT upd = ps.rcPaint;
      // The update area is moved into grid coordinates so it can be compared with cell rectangles.
      OffsetRect(&upd, -o.x, -o.y);
      // Every cell that meets the update area, not only a leading run.
      for (size_t i = 0; i < cells_.size(); ++i) {
        const PaneRect& r = cells_[i].rect;
        RECT cr = {r.left, r.top, r.right, r.bottom}, x;
        // The walk stops at the first cell whose top is at or below the update area.
        if (cr.top >= upd.bottom) break;
        if (IntersectRect(&x, &cr, &upd)) drawCell(int(i), dc, 2 | 4 | 8);
      }
      // The focus rectangle is drawn only while the window has the keyboard focus.
      if (focus_ >= 0 && size_t(focus_) < cells_.size() && GetFocus() == hwnd_) {
        const PaneRect& r = cells_[size_t(focus_)].rect;
        RECT fr = {r.left, r.top, r.right, r.bottom};
        DrawFocusRect(dc, &fr);
      }
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case msgRenderSlice:
      renderSome();
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      SCROLLINFO si = {};
      si.cbSize = sizeof si;
      // The 32-bit track position replaces the 16-bit one in wParam, which cannot carry positions
      // past 65535.
      si.fMask = SIF_TRACKPOS;
      int bar = msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
      GetScrollInfo(hwnd_, bar, &si);
      scrollBy(bar, LOWORD(wp), si.nTrackPos);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // One line is scrolled per wheel message, downward for a zero or negative delta; a grid with
      // only a horizontal bar scrolls sideways.
      int code = GET_WHEEL_DELTA_WPARAM(wp) <= 0 ? SB_LINEDOWN : SB_LINEUP;
      if (vNeeded_) scrollBy(SB_VERT, code, 0);
      else if (hNeeded_) scrollBy(SB_HORZ, code, 0);
      return 0;
    }
    case WM_KEYDOWN:
      switch (wp) {
        case VK_RETURN: notify(2); return 0;
        case VK_PRIOR: scrollBy(SB_VERT, SB_PAGEUP, 0); return 0;
        case VK_NEXT: scrollBy(SB_VERT, SB_PAGEDOWN, 0); return 0;
        case VK_HOME: scrollBy(SB_HORZ, SB_TOP, 0); scrollBy(SB_VERT, SB_TOP, 0); return 0;
        case VK_END: scrollBy(SB_HORZ, SB_BOTTOM, 0); scrollBy(SB_VERT, SB_BOTTOM, 0); return 0;
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
          // With a focused cell, the arrows move the focus; otherwise they scroll by a line.
          if (focus_ >= 0) moveFocus(int(wp));
          else if (wp == VK_LEFT || wp == VK_RIGHT) scrollBy(SB_HORZ, wp == VK_LEFT ? SB_LINEUP : SB_LINEDOWN, 0);
          else scrollBy(SB_VERT, wp == VK_UP ? SB_LINEUP : SB_LINEDOWN, 0);
          return 0;
        default: break;
      }
      break;
    case WM_MOUSEACTIVATE:
      // Taking focus on a click lets the keys reach the grid.
      SetFocus(hwnd_);
      return MA_ACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {  // a quick second click (the class takes double clicks) is a click too
      int x = (short)LOWORD(lp), y = (short)HIWORD(lp);
      // A press over a frame zone found by the last mouse move starts dragging the frame instead
      // of selecting; capture keeps the moves coming even outside the window.
      if (zone_ != 0 && frameCell_ >= 0) {
        anchor_ = POINT{x, y};
        dragging_ = true;
        dragStart_ = cells_[size_t(frameCell_)].frame;
        SetCapture(hwnd_);
        return 0;
      }
      bool ctrl = (wp & MK_CONTROL) != 0;
      int hit = hitTest(x, y);
      bool changed = false;
      // Without Ctrl, every other selection goes; with Ctrl, the hit cell toggles and the rest
      // stay.
      if (!ctrl)
        for (size_t i = 0; i < cells_.size(); ++i)
          if (cells_[i].selected && int(i) != hit) {
            cells_[i].selected = false;
            changed = true;
          }
      if (hit >= 0) {
        Cell& c = cells_[size_t(hit)];
        bool before = c.selected;
        c.selected = ctrl ? !c.selected : true;
        changed |= before != c.selected;
        if (c.selected) {
          changed |= focus_ != hit;
          focus_ = hit;
          // Selecting a cell sends code 2, so the view goes to that page.
          notify(2);
        }
      }
      if (changed) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Without a frame cell, the move is left to the default handling.
      if (frameCell_ < 0) break;
      int x = (short)LOWORD(lp), y = (short)HIWORD(lp);
      Cell& c = cells_[size_t(frameCell_)];
      PaneRect b = bitmapRect(frameCell_);
      POINT o = origin();
      if (!dragging_) {
        // Outside a drag, the pointer's zone over the frame decides the cursor and what a press
        // will do.
        zone_ = hitTestFrame(c.bmW, c.bmH, b.left, b.top, c.frame, x - o.x, y - o.y);
        int cur = 0;
        switch (zone_) {
          case zoneMove: cur = 1; break;
          case zoneLeft: case zoneRight: cur = 5; break;
          case zoneTop: case zoneBottom: cur = 3; break;
          case zoneTopLeft: case zoneBottomRight: cur = 4; break;
          case zoneTopRight: case zoneBottomLeft: cur = 2; break;
          default: cur = 0; break;
        }
        // The cursor index runs from 0 to 5; an index whose cursor is missing leaves the cursor as
        // it is.
        if (sizingCursors[cur]) SetCursor(sizingCursors[cur]);
        return 0;
      }
      int dx = x - anchor_.x, dy = y - anchor_.y;
      // Resizes are measured from the press, against the frame as it was at the start; a move
      // shifts the anchor to the pointer each time, so each step applies only the distance since
      // the last one.
      c.frame = dragFrame(zone_, dragStart_, c.frame, dx, dy, c.bmW, c.bmH);
      if (zone_ == zoneMove) anchor_ = POINT{x, y};
      // The picture and the frame only: a selected cell keeps its highlight.
      redrawCell(frameCell_, 4 | 8, true);
      return 0;
    }
    case WM_LBUTTONUP:
      if (dragging_) {
        ReleaseCapture();
        // Code 3 tells the pane that the drag ended, and the view zooms to the frame.
        notify(3);
        dragging_ = false;
      }
      return 0;
    case WM_KILLFOCUS: {
      HWND to = reinterpret_cast<HWND>(wp);
      HWND pane = GetParent(hwnd_);
      // The selection is dropped when focus goes elsewhere within this application. It is kept
      // when focus moves to the pane itself, or when this thread has no active window, as after
      // switching to another application.
      if (to != pane && GetActiveWindow()) {
        for (Cell& c : cells_) c.selected = false;
        focus_ = -1;
        InvalidateRect(hwnd_, nullptr, TRUE);
      }
      break;
    }
    case WM_DESTROY:
      Reset();
      break;
    default:
      break;
  }
  return fw::Window::windowProc(msg, wp, lp);
}

// ---------------------------------------------------------------- pages pane

CPagesPane::CPagesPane() {
  onCommand(cmdPrintPages, [this](uint32_t) { printSelected(); });
  onCommandUpdate(cmdPrintPages, [this](fw::CommandState& s) { s.enable(!wnd_.selectedPages().empty()); });
  onCommand(cmdReduce, [this](uint32_t) {
    // 0.8 and 1.25 undo each other (0.8 × 1.25 = 1), so reducing and then enlarging asks for the
    // starting size again.
    if (canReduceCells(wnd_.cellWidth())) wnd_.Rescale(0.8);
  });
  onCommandUpdate(cmdReduce, [this](fw::CommandState& s) { s.enable(canReduceCells(wnd_.cellWidth())); });
  onCommand(cmdEnlarge, [this](uint32_t) {
    if (canEnlargeCells(wnd_.cellWidth())) wnd_.Rescale(1.25);
  });
  onCommandUpdate(cmdEnlarge, [this](fw::CommandState& s) { s.enable(canEnlargeCells(wnd_.cellWidth())); });
}

HMENU CPagesPane::buildMenu() {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, cmdPrintPages, "&Print Pages...\tCtrl+P");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, cmdReduce, "&Reduce Page Thumbnails");
  AppendMenuA(m, MF_STRING, cmdEnlarge, "&Enlarge Page Thumbnails");
  return m;
}

LRESULT CPagesPane::windowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    LRESULT r = CViewPaneBase::windowProc(msg, wp, lp);
    // Created after the base's WM_CREATE, as a child of the pane with the id pagesWndId.
    wnd_.create(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, 0, 0, 10, 10,
                hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(pagesWndId)));
    return r;
  }
  if (msg == WM_NOTIFY) {
    auto* h = reinterpret_cast<NMHDR*>(lp);
    LRESULT result = 0;
    // Notifications from the thumbnail window go to onNotify; anything else continues to the base.
    if (wnd_.hwnd() && h->hwndFrom == wnd_.hwnd() && onNotify(h, result)) return result;
  }
  // A closed pane keeps no thumbnails; they come back when it is drawn again.
  if (msg == WM_SHOWWINDOW && !wp) wnd_.dropBitmaps();
  return CViewPaneBase::windowProc(msg, wp, lp);
}

// Keys in the pane, the thumbnail window's own included, go to the
// thumbnail window and no further: the frame's accelerators would turn
// Page Up and Page Down into the view's page commands.
bool CPagesPane::preTranslateMessage(MSG& m) {
  if (m.message != WM_KEYDOWN || !wnd_.hwnd()) return false;
  if (m.hwnd == hwnd_ || IsChild(hwnd_, m.hwnd)) {
    // Sent straight to the thumbnail window whichever child had it, and returning true keeps the
    // message from being translated or dispatched.
    SendMessageA(wnd_.hwnd(), m.message, m.wParam, m.lParam);
    return true;
  }
  return false;
}

void CPagesPane::SetDocument(DocHandle doc, HWND control) {
  // The old thumbnails are freed before the handles change.
  wnd_.Reset();
  CViewPaneBase::SetDocument(doc, control);
  wnd_.SetDocument(doc);
}

bool CPagesPane::onNotify(NMHDR* h, LRESULT& result) {
  if (h->hwndFrom != wnd_.hwnd()) return false;
  result = 0;
  CZPdfDoc* doc = activeDocument();
  // Notifications are swallowed when the pane's document is not the active one or there is no
  // view.
  if (!doc || doc->docHandle != docHandle || !controlWindow) return true;
  if (h->code == 2 && wnd_.focus() >= 0) {
    int page = wnd_.focus() + 1;
    SendMessageA(controlWindow, msgGoToPage, WPARAM(page), 0);
    ControlRect r = {};
    // After going to the page, the view reports that page's visible part, which the thumbnail
    // outlines at the view's zoom.
    SendMessageA(controlWindow, msgVisiblePart, WPARAM(page), reinterpret_cast<LPARAM>(&r));
    wnd_.ShowVisiblePart(wnd_.focus(), PaneRect{r.left, r.top, r.right, r.bottom}, doc->state.zoom);
  } else if (h->code == 3) {
    PaneRect f;
    float dpi = 0;
    if (wnd_.frameOf(wnd_.frameCell(), &f, &dpi) && dpi > 0) {
      // The frame goes from thumbnail pixels back to the view's zoom: dpi 12 and zoom 144 scale
      // (10, 20, 60, 80) by 12 to (120, 240, 720, 960).
      PaneRect z = scaleRect(f, double(doc->state.zoom) / double(dpi));
      ControlRect r = {z.left, z.top, z.right, z.bottom};
      SendMessageA(controlWindow, msgZoomToRect, WPARAM(wnd_.frameCell() + 1), reinterpret_cast<LPARAM>(&r));
      doc->state.zoomMode = 0;
      // Focus returns to the view once it has zoomed.
      SetFocus(controlWindow);
    }
  }
  return true;
}

void CPagesPane::syncWithView() {
  // Nothing follows the view during a frame drag, so the frame under the pointer is not replaced.
  if (wnd_.dragging() || !wnd_.hwnd()) return;
  CZPdfDoc* doc = activeDocument();
  if (!doc || doc->docHandle != docHandle || !docHandle || !controlWindow) return;
  // The rotation index is clamped to the table's four entries before the lookup.
  int rot = kRotationTable[std::clamp(doc->state.rotationIndex, 0, 3)];
  if (rot != wnd_.rotation) {
    wnd_.rotation = rot;
    // A new rotation re-renders every thumbnail at the same cell size.
    wnd_.Rescale(1.0);
  }
  // While the grid has focus, its selection and frame follow the user, not the view.
  if (GetFocus() == wnd_.hwnd()) return;
  int page = doc->state.currentPage;
  ControlRect r = {};
  SendMessageA(controlWindow, msgVisiblePart, WPARAM(page), reinterpret_cast<LPARAM>(&r));
  // currentPage is 1-based and cell indices are 0-based.
  wnd_.ShowVisiblePart(page - 1, PaneRect{r.left, r.top, r.right, r.bottom}, doc->state.zoom);
}

void CPagesPane::printSelected() {
  std::vector<int> pages = wnd_.selectedPages();
  if (pages.empty() || !controlWindow) return;
  // The selected pages are printed as a range text built from their labels.
  std::string text = rangeText(docHandle, pages);
  printOnControl(controlWindow, 0, text.c_str());
}

}  // namespace pgapp
