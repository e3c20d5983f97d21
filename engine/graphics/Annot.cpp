// Annotation records, their subtypes, the page's list, the hit test and
// drawing of appearances.
#include "engine/graphics/Annot.h"

#include <cstring>

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/LinkAction.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/stream/Stream.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxObjectUtil.h"

// ------------------------------------------------------------ subtypes

AnnotLink::AnnotLink(const PdfObject* dict) {
  ScopedObject dest;
  dict->dictLookup("Dest", dest.get());
  // A present, non-null Dest takes precedence: the action is built from it, and A is not read.
  if (!dest->isNone() && !dest->isNull()) {
    action_ = makeGoToActionFromDest(dest.get());
    return;
  }
  ScopedObject a;
  // An A entry that is missing or is not a dictionary builds no action here.
  if (dict->dictLookup("A", a.get()) && a->isDict()) action_ = makeLinkAction(a.get());
}

// The link owns its action and frees it with itself.
AnnotLink::~AnnotLink() { delete action_; }

namespace {

// Attachments larger than this are not kept: the length is a 32-bit int
// and the bytes sit in memory.
constexpr int maxAttachmentBytes = 1 << 30;

}  // namespace

AnnotFileAttachment::AnnotFileAttachment(const PdfObject* dict) {
  ScopedObject fs, ef, file;
  if (!dict->dictLookup("FS", fs.get()) || !fs->isDict()) return;
  if (!fs->dictLookup("EF", ef.get()) || !ef->isDict()) return;
  if (!ef->dictLookup("F", file.get()) || !file->isStream()) return;
  Stream* s = file->streamValue();
  s->rewind();
  // The buffer doubles as it fills, so a large attachment is not copied
  // once per 256 bytes.
  int capacity = 256;
  // The buffer starts at 256 bytes and grows in the loop below.
  data_ = static_cast<uint8_t*>(checkedAlloc(capacity));
  for (;;) {
    // When the buffer is full, reading stops at the cap; otherwise the capacity doubles.
    if (length_ == capacity) {
      if (capacity >= maxAttachmentBytes) break;
      // The capacity is never doubled past the cap or beyond int range: 2^29 doubles to 2^30, and
      // a full 2^30 buffer ends reading, so further bytes are not kept.
      capacity = capacity > maxAttachmentBytes / 2 ? maxAttachmentBytes : capacity * 2;
      data_ = static_cast<uint8_t*>(checkedRealloc(data_, capacity));
    }
    // Each read asks only for the room left in the buffer.
    int n = s->readBlock(data_ + length_, capacity - length_);
    if (n <= 0) break;
    length_ += n;
  }
  // Only a missing FS, EF or F stream leaves the attachment not ok; an empty or capped read still
  // counts.
  ok_ = true;
}

AnnotFileAttachment::~AnnotFileAttachment() { checkedFree(data_); }

// Copies the smaller of size and the stored length; bytes of the buffer past that are left
// untouched.
void AnnotFileAttachment::copyData(uint8_t* buffer, int size) {
  if (!buffer || size <= 0 || !data_) return;
  memcpy(buffer, data_, size < length_ ? size : length_);
}

AnnotWidget::AnnotWidget(const PdfObject* dict) {
  ScopedObject ft, ff;
  if (dict->dictLookup("FT", ft.get()) && ft->isName()) {
    const char* n = ft->nameValue();
    // Names other than these four give fieldOther; ok_ is set only when FT is a name.
    fieldType_ = !strcmp(n, "Btn")   ? fieldButton
                 : !strcmp(n, "Tx")  ? fieldText
                 : !strcmp(n, "Ch")  ? fieldChoice
                 : !strcmp(n, "Sig") ? fieldSignature
                                     : fieldOther;
    ok_ = true;
  }
  // Ff is read whether or not FT was found.
  if (dict->dictLookup("Ff", ff.get()) && ff->isInt()) fieldFlags_ = ff->intValue();
}

AnnotSubtype* makeAnnotSubtype(const PdfObject* dict) {
  ScopedObject st;
  // A missing or non-name Subtype gives null; the Annotation constructor then substitutes
  // AnnotUnknown.
  if (!dict->dictLookup("Subtype", st.get()) || !st->isName()) return nullptr;
  const char* n = st->nameValue();
  struct Entry {
    const char* name;
    int kind;
  };
  static const Entry readOnlyForms[] = {{"FreeText", annotFreeText}, {"Line", annotLine},       {"Square", annotSquare},
                                        {"Circle", annotCircle},     {"Polygon", annotPolygon}, {"PolyLine", annotPolyLine},
                                        {"Stamp", annotStamp},       {"Ink", annotInk},         {"Popup", annotPopup}};
  static const Entry markups[] = {{"Highlight", annotHighlight}, {"Underline", annotUnderline}, {"StrikeOut", annotStrikeOut}};
  if (!strcmp(n, "Text")) return new AnnotText();
  if (!strcmp(n, "Link")) return new AnnotLink(dict);
  for (const Entry& e : readOnlyForms)
    if (!strcmp(n, e.name)) return new AnnotReadOnlyForm(e.kind);
  for (const Entry& e : markups)
    if (!strcmp(n, e.name)) return new AnnotTextMarkup(e.kind);
  if (!strcmp(n, "FileAttachment")) return new AnnotFileAttachment(dict);
  if (!strcmp(n, "Sound")) return new AnnotSound();
  if (!strcmp(n, "Movie")) return new AnnotMovie();
  if (!strcmp(n, "Widget")) return new AnnotWidget(dict);
  // Any unrecognised subtype name still yields an object, so null only comes from a missing
  // Subtype.
  return new AnnotUnknown();
}

// ---------------------------------------------------------- annotation

namespace {

void readDash(PdfObject* arr, std::vector<double>* dash) {
  dash->clear();
  const int n = arr->arrayCount();
  for (int i = 0; i < n; ++i) {
    ScopedObject v;
    arr->arrayGet(i, v.get());
    // Non-numeric dash entries become 1, so the pattern keeps its length.
    dash->push_back(v->isNumber() ? v->numberValue() : 1);
  }
}

}  // namespace

Annotation::Annotation(XrefTable* xref, PdfDict* acroForm, const PdfObject* dict, PdfRef ref)
    : xref_(xref), ref_(ref) {
  (void)acroForm;
  // The appearance starts null, so an annotation without a usable AP resolves to null when drawn.
  appearance_.makeNull();

  ScopedObject rect;
  // Rect must be an array of exactly four entries, or the annotation is marked not ok and
  // AnnotList drops it; non-numeric entries keep their previous values.
  if (dict->dictLookup("Rect", rect.get()) && rect->isArray() && rect->arrayCount() == 4) {
    for (int i = 0; i < 4; ++i) {
      ScopedObject v;
      rect->arrayGet(i, v.get());
      if (v->isNumber()) rect_[i] = v->numberValue();
    }
    // Corners are ordered so that rect_ holds min x, min y, max x, max y; e.g. [100 50 20 10]
    // becomes [20 10 100 50].
    if (rect_[0] > rect_[2]) std::swap(rect_[0], rect_[2]);
    if (rect_[1] > rect_[3]) std::swap(rect_[1], rect_[3]);
  } else {
    ok_ = false;
  }

  ScopedObject f, contents;
  if (dict->dictLookup("F", f.get()) && f->isInt()) flags_ = f->intValue();
  // OC is kept unresolved, as annotationShown tests it against the optional-content state.
  dict->dictLookupRaw("OC", &oc_);
  if (dict->dictLookup("Contents", contents.get()) && contents->isString())
    contents_ = new GString(*contents->stringValue());

  ScopedObject bs;
  // A BS dictionary takes precedence; Border is read only without one.
  if (dict->dictLookup("BS", bs.get()) && bs->isDict()) {
    ScopedObject s, w, d;
    if (bs->dictLookup("S", s.get()) && s->isName()) {
      const char* n = s->nameValue();
      if (!strcmp(n, "S")) border_.type = AnnotBorderStyle::solid;
      else if (!strcmp(n, "D")) border_.type = AnnotBorderStyle::dashed;
      else if (!strcmp(n, "B")) border_.type = AnnotBorderStyle::beveled;
      else if (!strcmp(n, "I")) border_.type = AnnotBorderStyle::inset;
      else if (!strcmp(n, "U")) border_.type = AnnotBorderStyle::underline;
    }
    if (bs->dictLookup("W", w.get()) && w->isNumber()) border_.width = w->numberValue();
    if (bs->dictLookup("D", d.get()) && d->isArray()) readDash(d.get(), &border_.dash);
  } else {
    ScopedObject border;
    if (dict->dictLookup("Border", border.get()) && border->isArray()) {
      const int n = border->arrayCount();
      // Border with under three entries gives width 0; with four, a dash array makes the border
      // dashed, e.g. [0 0 2 [3 1]] gives width 2 with dash 3, 1, and any other fourth entry gives
      // width 0.
      if (n < 3) {
        border_.width = 0;
      } else {
        ScopedObject w;
        if (border->arrayGet(2, w.get()) && w->isNumber()) border_.width = w->numberValue();
        if (n >= 4) {
          ScopedObject d;
          border->arrayGet(3, d.get());
          if (d->isArray()) {
            border_.type = AnnotBorderStyle::dashed;
            readDash(d.get(), &border_.dash);
          } else {
            border_.width = 0;
          }
        }
      }
    }
  }

  ScopedObject c;
  if (dict->dictLookup("C", c.get()) && c->isArray() && c->arrayCount() == 3) {
    for (int i = 0; i < 3; ++i) {
      ScopedObject v;
      c->arrayGet(i, v.get());
      if (v->isNumber()) color_[i] = v->numberValue();
    }
  }
  // The border colour always copies C, left at its defaults when C is not three entries.
  for (int i = 0; i < 3; ++i) border_.color[i] = color_[i];

  subtype_ = makeAnnotSubtype(dict);
  // The subtype is never null after this line, so kind() and subtype() always have an object.
  if (!subtype_) subtype_ = new AnnotUnknown();

  ScopedObject ap;
  if (dict->dictLookup("AP", ap.get()) && ap->isDict()) {
    // AS chooses among the states of a dictionary of appearances; a single
    // appearance stream is drawn whatever AS says.
    ScopedObject as, n;
    dict->dictLookup("AS", as.get());
    ap->dictLookup("N", n.get());
    if (n->isDict()) {
      ScopedObject entry;
      // Only a state entry stored as a reference is kept; a direct stream under the state name
      // leaves the appearance null.
      if (as->isName() && n->dictLookupRaw(as->nameValue(), entry.get()) && entry->isRef()) {
        appearance_.release();
        entry->moveTo(&appearance_);
      }
    } else if (n->isStream()) {
      ScopedObject raw;
      // The single stream is kept only when N is stored as a reference.
      if (ap->dictLookupRaw("N", raw.get()) && raw->isRef()) {
        appearance_.release();
        raw->moveTo(&appearance_);
      }
    }
  }
}

Annotation::~Annotation() {
  appearance_.release();
  oc_.release();
  delete subtype_;
  delete contents_;
  delete generated_;
}

void Annotation::drawAppearance(ContentInterpreter* interp) {
  AnnotationDrawData data;
  for (int i = 0; i < 4; ++i) data.rect[i] = rect_[i];
  data.flags = flags_;
  data.kind = kind();
  for (int i = 0; i < 3; ++i) {
    data.color[i] = color_[i];
    data.borderColor[i] = border_.color[i];
  }
  data.borderWidth = border_.width;
  data.borderStyle = border_.type;
  data.borderDash = border_.dash;
  ScopedObject ap;
  // The reference is resolved on each draw; an unresolved or null appearance still goes to the
  // interpreter along with the record's data.
  appearance_.resolve(xref_, ap.get());
  interp->drawAnnotationAppearance(ap.get(), data);
}

// ----------------------------------------------------------------- list

namespace {

void deleteAnnotList(AnnotList* list) { delete list; }

}  // namespace

AnnotList::AnnotList(XrefTable* xref, const DocCatalog* catalog, const PdfObject* annots) : xref_(xref) {
  // Pages hold their list through the document core, which cannot see
  // this class; the deleter lets it free one.
  setAnnotListDeleter(deleteAnnotList);
  // A catalog without an AcroForm dictionary passes null to each annotation.
  PdfDict* acroForm = catalog ? catalog->acroForm()->dictValue() : nullptr;
  // A missing or non-array Annots gives an empty list.
  if (!annots || !annots->isArray()) return;
  const int n = annots->arrayCount();
  for (int i = 0; i < n; ++i) {
    ScopedObject raw, item;
    annots->arrayGetRaw(i, raw.get());
    // Direct dictionaries get the reference -1, -1, which findByRef never matches.
    const PdfRef ref = raw->isRef() ? raw->refValue() : PdfRef{-1, -1};
    annots->arrayGet(i, item.get());
    if (!item->isDict()) continue;
    Annotation* a = new Annotation(xref, acroForm, item.get(), ref);
    // Annotations whose Rect was unusable are freed rather than listed.
    if (a->isOk()) annots_.push_back(a);
    else delete a;
  }
}

AnnotList::~AnnotList() {
  for (Annotation* a : annots_) delete a;
}

// Searches in list order with inclusive edges; the first rectangle holding the point decides, and
// when its kind is unknown the answer is null even if a later annotation also holds the point.
AnnotSubtype* AnnotList::subtypeAt(double x, double y) const {
  for (Annotation* a : annots_) {
    if (a->xMin() <= x && x <= a->xMax() && a->yMin() <= y && y <= a->yMax())
      return a->kind() == annotUnknown ? nullptr : a->subtype();
  }
  return nullptr;
}

Annotation* AnnotList::findByRef(int num, int gen) const {
  // A direct dictionary has no object number: two of them are never the
  // same annotation.
  if (num < 0) return nullptr;
  for (Annotation* a : annots_) {
    if (a->ref().num == num && a->ref().gen == gen) return a;
  }
  return nullptr;
}
