/*
 * Builds the bookmark tree from outline item dictionaries. Each entry decodes its title, makes its
 * action and keeps its First, Last and Next references, so that children are read only when
 * openChildren is called. readItemList walks one level along Next from First and stops at Last, at
 * a non-reference, at a non-dictionary or at a reference already met. Each level's list and its
 * entries belong to the parent entry or to OutlineTree and are deleted with it.
 */
#include "engine/core/document/Outline.h"

#include "engine/core/document/LinkAction.h"
#include "engine/core/document/TextString.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/PtrList.h"

namespace {

bool sameRef(const PdfObject& a, const PdfObject& b) {
  return a.isRef() && b.isRef() && a.refNumber() == b.refNumber() && a.refGeneration() == b.refGeneration();
}

}  // namespace

OutlineEntry::OutlineEntry(const PdfObject* dict, XrefTable* xref) : xref_(xref) {
  PdfObject obj;
  dict->dictLookup("Title", &obj);
  if (GString* s = obj.stringValue()) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s->cString());
    int n = s->length();
    // A leading FE FF marks big-endian UTF-16: each byte pair becomes one 16-bit unit, with no
    // combining of surrogates, and an odd trailing byte is dropped. For example, FE FF 00 41 gives
    // "A".
    if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) {
      for (int i = 2; i + 1 < n; i += 2)
        title_.push_back(((uint32_t)p[i] << 8) | p[i + 1]);
    } else {
      for (int i = 0; i < n; ++i)
        title_.push_back(pdfDocEncodingToUnicode(p[i]));
    }
  }
  obj.release();

  dict->dictLookup("Dest", &obj);
  // A Dest entry wins over an A action.
  if (!obj.isNull()) {
    action_ = makeGoToActionFromDest(&obj);
  } else {
    obj.release();
    dict->dictLookup("A", &obj);
    action_ = makeLinkAction(&obj);
  }
  obj.release();

  dict->dictLookupRaw("First", &first_);
  dict->dictLookupRaw("Last", &last_);
  dict->dictLookupRaw("Next", &next_);
  dict->dictLookup("Count", &obj);
  // Only a positive Count marks the entry as open; a zero, negative or missing Count leaves it
  // closed.
  open_ = obj.isInt() && obj.intValue() > 0;
  obj.release();
}

OutlineEntry::~OutlineEntry() {
  delete action_;
  // Each child's destructor closes its own children in turn, so the whole subtree is freed.
  closeChildren();
  first_.release();
  last_.release();
  next_.release();
}

void OutlineEntry::openChildren() {
  // Once read, the children stay cached until closeChildren, so a second call does not reread
  // them.
  if (!kids_)
    kids_ = readItemList(&first_, &last_, xref_);
}

void OutlineEntry::closeChildren() {
  if (!kids_)
    return;
  for (int i = 0; i < kids_->count(); ++i)
    delete static_cast<OutlineEntry*>(kids_->get(i));
  delete kids_;
  kids_ = nullptr;
}

PtrList* OutlineEntry::readItemList(const PdfObject* first, const PdfObject* last, XrefTable* xref) {
  PtrList* items = new PtrList();
  // When either end is not a reference, the level is an empty list rather than null.
  if (!first->isRef() || !last->isRef())
    return items;
  // The references met so far: one that comes back ends the level.
  std::vector<PdfObject> seen;
  PdfObject cur;
  first->copyTo(&cur);
  while (true) {
    PdfObject dict;
    cur.resolve(xref, &dict);
    if (!dict.isDict()) {
      dict.release();
      break;
    }
    items->append(new OutlineEntry(&dict, xref));
    dict.release();
    seen.push_back(cur);
    cur = PdfObject();
    // The Last test comes after the append, so the Last item itself is part of the list.
    if (sameRef(seen.back(), *last))
      break;
    const OutlineEntry* added = static_cast<OutlineEntry*>(items->get(items->count() - 1));
    added->next_.copyTo(&cur);
    if (!cur.isRef())
      break;
    bool loop = false;
    // A linear scan over every reference seen at this level, so the check grows with the square of
    // the level's length.
    for (const PdfObject& r : seen)
      loop = loop || sameRef(r, cur);
    if (loop)
      break;
  }
  cur.release();
  for (PdfObject& r : seen)
    r.release();
  return items;
}

OutlineTree::OutlineTree(const PdfObject* outlines, XrefTable* xref) {
  if (!outlines || !outlines->isDict())
    return;
  PdfObject first, last;
  outlines->dictLookupRaw("First", &first);
  outlines->dictLookupRaw("Last", &last);
  // readItemList always returns a list, so items_ stays null only when outlines is missing or is
  // not a dictionary.
  items_ = OutlineEntry::readItemList(&first, &last, xref);
  first.release();
  last.release();
}

OutlineTree::~OutlineTree() {
  if (!items_)
    return;
  for (int i = 0; i < items_->count(); ++i)
    delete static_cast<OutlineEntry*>(items_->get(i));
  delete items_;
}
