#include "engine/core/document/Outline.h"

#include "engine/core/document/LinkAction.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/PtrList.h"

namespace {

// PDFDocEncoding where it differs from Latin-1: 0x18-0x1f and 0x80-0xad.
const uint16_t kDocEncodingHigh[0xae - 0x80] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203a, 0x2212, 0x2030,
    0x201e, 0x201c, 0x201d, 0x2018, 0x2019, 0x201a, 0x2122, 0xfb01, 0xfb02, 0x0141, 0x0152, 0x0160,
    0x0178, 0x017d, 0x0131, 0x0142, 0x0153, 0x0161, 0x017e, 0x0000, 0x20ac, 0x00a1, 0x00a2, 0x00a3,
    0x00a4, 0x00a5, 0x00a6, 0x00a7, 0x00a8, 0x00a9, 0x00aa, 0x00ab, 0x00ac, 0x0000};
const uint16_t kDocEncodingLow[8] = {0x02d8, 0x02c7, 0x02c6, 0x02d9, 0x02dd, 0x02db, 0x02da, 0x02dc};

bool sameRef(const PdfObject& a, const PdfObject& b) {
  return a.isRef() && b.isRef() && a.refNumber() == b.refNumber() && a.refGeneration() == b.refGeneration();
}

}  // namespace

uint32_t pdfDocEncodingToUnicode(uint8_t c) {
  if (c >= 1 && c <= 23)
    return 0;
  if (c >= 0x18 && c <= 0x1f)
    return kDocEncodingLow[c - 0x18];
  if (c == 127 || c == 159 || c == 173)
    return 0;
  if (c >= 0x80 && c < 0xae)
    return kDocEncodingHigh[c - 0x80];
  return c;
}

OutlineEntry::OutlineEntry(const PdfObject* dict, XrefTable* xref) : xref_(xref) {
  PdfObject obj;
  dict->dictLookup("Title", &obj);
  if (GString* s = obj.stringValue()) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s->cString());
    int n = s->length();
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
  open_ = obj.isInt() && obj.intValue() > 0;
  obj.release();
}

OutlineEntry::~OutlineEntry() {
  delete action_;
  closeChildren();
  first_.release();
  last_.release();
  next_.release();
}

void OutlineEntry::openChildren() {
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
    if (sameRef(seen.back(), *last))
      break;
    const OutlineEntry* added = static_cast<OutlineEntry*>(items->get(items->count() - 1));
    added->next_.copyTo(&cur);
    if (!cur.isRef())
      break;
    bool loop = false;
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
