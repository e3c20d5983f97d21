/*
 * Holds the per-document record's helpers and DocList, a singly linked list with head and tail
 * pointers that owns its records: clear and the destructor delete them, while unlink only
 * detaches. Lookups walk from the head and return the first match, so a record appended earlier is
 * found before records linked after it. makeResetCopy builds a new record for another window from
 * an existing one, and the caller links it.
 */
#include "viewer/control/DocRecord.h"

#include "engine/front/PDFFile.h"

namespace viewctl {

int DocRecord::pageCount() const { return document ? document->pageCount() : -1; }

bool DocRecord::validPage(uint64_t page) const {
  int n = pageCount();
  // Without a document the count is -1, so n > 0 fails and no page is valid; page 0 fails as well.
  return page >= 1 && n > 0 && page <= (uint64_t)n;
}

void DocRecord::clearPageSelections() {
  for (PageSlot& s : pageSlots) s.selectionRects.clear();
  selectionPage = 0;
  selectionBounds = ControlRect{0, 0, 0, 0};
  // Only the page of selectionArea is reset, since page 0 alone marks it unused; its pixels, zoom
  // and rotation keep their old values.
  selectionArea.page = 0;
}

DocList::~DocList() { clear(); }

void DocList::append(DocRecord* r) {
  r->next = nullptr;
  if (tail_)
    tail_->next = r;
  else
    head_ = r;
  tail_ = r;
}

void DocList::insertAfter(DocRecord* after, DocRecord* r) {
  r->next = after->next;
  after->next = r;
  // Moves tail_ when r goes in after the last record, so a later append links after r.
  if (tail_ == after) tail_ = r;
}

bool DocList::unlink(DocRecord* r) {
  DocRecord* prev = nullptr;
  for (DocRecord* p = head_; p; prev = p, p = p->next) {
    if (p != r) continue;
    if (prev)
      prev->next = p->next;
    else
      head_ = p->next;
    // Removing the last record moves tail_ back to its predecessor, or to null when the list
    // becomes empty.
    if (tail_ == p) tail_ = prev;
    p->next = nullptr;
    return true;
  }
  return false;
}

DocRecord* DocList::findByHandle(DocHandle h) const {
  if (!h) return nullptr;
  for (DocRecord* p = head_; p; p = p->next)
    if (p->document == h) return p;
  return nullptr;
}

DocRecord* DocList::findByWindow(WindowRef w) const {
  if (!w) return nullptr;
  for (DocRecord* p = head_; p; p = p->next)
    if (p->window == w) return p;
  return nullptr;
}

int DocList::count() const {
  int n = 0;
  for (DocRecord* p = head_; p; p = p->next) ++n;
  return n;
}

void DocList::clear() {
  while (head_) {
    DocRecord* p = head_;
    head_ = p->next;
    delete p;
  }
  tail_ = nullptr;
}

// Fields not set here, such as pageSlots and selectionArea, keep their defaults from DocRecord.
DocRecord* makeResetCopy(const DocRecord& r) {
  DocRecord* c = new DocRecord();
  c->document = r.document;
  c->window = r.window;
  c->displayMode = r.displayMode;
  c->selectionPage = 0;
  c->selectionBounds = ControlRect{0, 0, 0, 0};
  c->zoom = 0.0f;
  c->zoomMode = 0;
  c->currentPage = 0;
  c->lastVisiblePage = -1;
  c->rotation = 0;
  c->layoutFlags = r.layoutFlags;
  c->autoScroll = r.autoScroll;
  c->borderSides = r.borderSides;
  c->tool = r.tool;
  c->linkOptions = r.linkOptions;
  c->findThread = nullptr;
  c->isCopy = 1;
  c->next = nullptr;
  c->hScrollShown = r.hScrollShown;
  c->vScrollShown = r.vScrollShown;
  return c;
}

}  // namespace viewctl
