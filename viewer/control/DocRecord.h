// The control's per-document record and the list of all records. The list
// and the records are used from the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/control/ControlTypes.h"

namespace viewctl {

struct PageSlot {
  int32_t x = 0, y = 0, width = 0, height = 0;  // layout pixels
  std::vector<ControlRect> selectionRects;      // page user space
  int32_t selectionCount() const { return (int32_t)selectionRects.size(); }
};

enum DisplayMode : uint16_t { displayNormal = 1, displayFullScreen = 2 };

enum LayoutFlag : uint16_t {
  layoutSinglePage = 0x1,
  layoutTwoUp = 0x2,
  layoutContinuous = 0x4,
  layoutVerticalGap = 0x10,
  layoutHorizontalGap = 0x20,
  layoutFirstAlone = 0x40,
};

struct DocRecord {
  DocHandle document = nullptr;
  WindowRef window = nullptr;
  uint16_t displayMode = 0;
  int32_t currentPage = 0;
  int32_t lastVisiblePage = 0;
  int32_t selectionPage = 0;  // 0 none, -1 every page
  ControlRect selectionBounds{0, 0, 0, 0};
  // The page-pixel area a text selection was made from, with the zoom and
  // rotation of that moment: copying reads the text of that very area, so
  // the lines copied are the lines highlighted (the user-space bounds lose
  // up to a point to rounding). Page 0: none.
  struct {
    int32_t page = 0;
    ControlRect pixels{0, 0, 0, 0};
    float zoom = 0.0f;
    int32_t rotation = 0;
  } selectionArea;
  int32_t rotation = 0;
  float zoom = 72.0f;
  int32_t zoomMode = 0;
  uint16_t layoutFlags = 0;
  uint16_t autoScroll = 0;
  uint16_t borderSides = 0;
  uint16_t tool = 0;
  uint16_t linkOptions = 0;
  std::vector<PageSlot> pageSlots;
  void* findThread = nullptr;  // the running search (a FindJob), pointer-sized
  int32_t isCopy = 0;
  DocRecord* next = nullptr;
  int32_t hScrollShown = 0, vScrollShown = 0;
  // The layout flags and rotation the scroll positions were last set for:
  // a point of a page is found from the positions only while these hold.
  uint16_t positionedFlags = 0;
  int32_t positionedRotation = -1;

  // The page count of the document (-1 without one).
  int pageCount() const;
  // True for 1 <= page <= pageCount (compared as unsigned, so negative
  // numbers are bad pages too).
  bool validPage(uint64_t page) const;
  void clearPageSelections();
};

class DocList {
 public:
  DocList() = default;
  DocList(const DocList&) = delete;
  DocList& operator=(const DocList&) = delete;
  // Frees the records (not their documents).
  ~DocList();

  void append(DocRecord* r);
  // Links r in right after 'after' (the tail when 'after' was the tail).
  void insertAfter(DocRecord* after, DocRecord* r);
  // Unlinks r; false when it was not on the list. Does not free it.
  bool unlink(DocRecord* r);
  // The first record of a handle (the one made at open, not a copy).
  DocRecord* findByHandle(DocHandle h) const;
  DocRecord* findByWindow(WindowRef w) const;
  DocRecord* head() const { return head_; }
  DocRecord* tail() const { return tail_; }
  int count() const;
  // Frees every record without touching the documents.
  void clear();

 private:
  DocRecord* head_ = nullptr;
  DocRecord* tail_ = nullptr;
};

// A copy of r for a second window: same fields, then zoom 0, zoomMode 0,
// currentPage 0, lastVisiblePage -1, rotation 0, no find thread, isCopy
// set and no page slots. The caller links it.
DocRecord* makeResetCopy(const DocRecord& r);

}  // namespace viewctl
