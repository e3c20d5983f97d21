// The two navigation panes of a document window: the pane base with its
// one-button toolbar and drop-down menu, the outline tree and the page
// thumbnails. They read the document through the handle API and act on
// the view through control messages only. Windows only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "viewer/app/PaneLogic.h"
#include "viewer/control/ControlTypes.h"
#include "viewer/framework/DockPane.h"
#include "viewer/framework/Toolbar.h"

namespace pgapp {

class CZPdfDoc;

class CViewPaneBase : public fw::DockPane {
 public:
  CViewPaneBase();
  ~CViewPaneBase() override;
  virtual void SetDocument(viewctl::DocHandle doc, HWND control) {
    docHandle = doc;
    controlWindow = control;
  }
  viewctl::DocHandle docHandle = nullptr;
  HWND controlWindow = nullptr;
  LRESULT windowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void onIdleUpdate() override;

 protected:
  // The pane's drop-down menu (a new popup the caller destroys).
  virtual HMENU buildMenu() { return nullptr; }
  // Follows the view at idle.
  virtual void syncWithView() {}
  void openMenu(const RECT& screenRect);
  // The document of the main frame's active document window, or none.
  static CZPdfDoc* activeDocument();
  fw::ToolBar toolBar_;
  // Bitmap 333's three images: outline entry, selected entry, pages pane.
  HIMAGELIST images_ = nullptr;
};

class CBookmarksPane : public CViewPaneBase {
 public:
  CBookmarksPane();
  void SetDocument(viewctl::DocHandle doc, HWND control) override;
  LRESULT windowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  bool preTranslateMessage(MSG& m) override;
  HWND tree() const { return tree_; }
  const MarkList& marks() const { return marks_; }
  // Page list of the marked entries, as the print message gets it.
  std::string markedPagesText();

 protected:
  HMENU buildMenu() override;
  void syncWithView() override;

 private:
  struct Entry {
    AnnotLinkAction* action;
    int targetPage;  // -1 unresolved, 0 none in this document
  };
  static int addOutlineItem(const uint16_t* title, int depth, AnnotLinkAction* action, int isOpen, void* self);
  void clearTree();
  void freeEntries(HTREEITEM item);
  Entry* entryOf(HTREEITEM item) const;
  int targetPage(HTREEITEM item);
  void onSelChanged(HTREEITEM oldItem, HTREEITEM newItem);
  void goToSelected();
  void setHighlight(HTREEITEM item, bool on);
  bool anyTopLevelExpanded() const;
  bool anyTopLevelHasChildren() const;

  HWND tree_ = nullptr;
  MarkList marks_;
  OutlineNesting nesting_;
  std::vector<HTREEITEM> openItems_;
  bool follow_ = false;
  int clickCtrl_ = -1;  // Ctrl of the press being handled, -1 outside one
  bool highlight_ = true;
  bool topLevelExpand_ = true;
};

// The thumbnail grid.
class CPagesWnd : public fw::Window {
 public:
  // Memory for kept thumbnails: 24 MiB of 32-bit pixels, held in the
  // process's own memory (DIB sections), least recently drawn go first;
  // never fewer than twice the cells a screenful shows.
  static constexpr size_t kBitmapBytes = size_t(24) << 20;
  CPagesWnd();
  ~CPagesWnd() override;
  void SetDocument(viewctl::DocHandle doc);
  void Reset();
  // Frees every thumbnail bitmap (cells, labels and frames stay).
  void dropBitmaps();
  void Rescale(double factor);
  int ShowVisiblePart(int index, const PaneRect& rect, float viewDpi);
  LRESULT windowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  int cellWidth() const { return cellW_; }
  int cellHeight() const { return cellH_; }
  int columns() const { return columns_; }
  int focus() const { return focus_; }
  int frameCell() const { return frameCell_; }
  int rotation = 0;
  std::vector<int> selectedPages() const;
  size_t bitmapCount() const { return lru_.size(); }
  size_t bitmapBytes() const { return lru_.bytes(); }
  bool dragging() const { return dragging_; }
  // The frame cell's frame and render resolution (for the pane).
  bool frameOf(int index, PaneRect* frame, float* dpi) const;

 private:
  struct Cell {
    PaneRect rect;
    bool selected = false;
    float dpi = 0;
    std::string label;
    int bmW = 0, bmH = 0;
    HBITMAP bitmap = nullptr;
    PaneRect frame;
    int labelHeight = 0;
  };
  void layOut(int width, int height);
  void updateScrollBars();
  void applyScrollBars();
  POINT origin() const;
  void drawCell(int index, HDC dc, int flags);
  void redrawCell(int index, int flags, bool noSelection);
  void measureCell(Cell& c, int index, HDC dc);
  void renderSome();
  void dropBitmap(int index);
  void evict(int index);
  void dropSpares();
  void scrollTo(int bar, int pos);
  void scrollBy(int bar, int code, int track);
  void ensureVisible(int index);
  void moveFocus(int key);
  void notify(int code);
  int hitTest(int x, int y) const;
  PaneRect bitmapRect(int index) const;

  viewctl::DocHandle doc_ = nullptr;
  int cellW_ = kThumbCellWidth, cellH_ = kThumbCellHeight;
  int extentW_ = 0, extentH_ = 0;
  std::vector<Cell> cells_;
  bool hNeeded_ = false, vNeeded_ = false;
  int columns_ = 0;
  int focus_ = -1;
  int zone_ = 0;
  bool dragging_ = false;
  POINT anchor_{0, 0};
  PaneRect dragStart_;
  int frameCell_ = -1;
  ThumbnailLru lru_{kBitmapBytes};
  // Sections of thumbnails the bound evicted, filled again by the next
  // thumbnails of their size (at most a slice's worth).
  struct Spare {
    HBITMAP bitmap;
    int w, h;
  };
  std::vector<Spare> spares_;
  std::vector<int> pending_;  // cells waiting for their bitmap
  bool renderPosted_ = false;
  bool inScrollUpdate_ = false;
  bool scrollUpdateAgain_ = false;
};

class CPagesPane : public CViewPaneBase {
 public:
  CPagesPane();
  void SetDocument(viewctl::DocHandle doc, HWND control) override;
  LRESULT windowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  bool preTranslateMessage(MSG& m) override;
  bool onNotify(NMHDR* header, LRESULT& result) override;
  CPagesWnd& pagesWnd() { return wnd_; }

 protected:
  HMENU buildMenu() override;
  void syncWithView() override;

 private:
  void printSelected();
  CPagesWnd wnd_;
};

}  // namespace pgapp
