/*
 * Holds a page's geometry and attributes and maps pixel slices into page space. PageAttributes
 * starts from a parent node's attributes (or fixed defaults), overrides them from the node's own
 * dictionary and clips every box to the media box. PdfPage keeps Annots and Contents unresolved
 * and resolves them only on request. It owns its attributes and an annotation list; the list is
 * freed through the deleter registered with setAnnotListDeleter.
 */
#include "engine/core/document/PdfPage.h"

#include <algorithm>
#include <atomic>

namespace {

// Atomic so that registering the deleter and reading it from different threads do not race; while
// it is null, replaced lists are not freed here.
std::atomic<AnnotListDeleter> gAnnotListDeleter{nullptr};

// C++ % keeps the sign, so negatives are shifted up: -90 gives 270 and 450 gives 90. Values that
// are not multiples of 90 are kept as they are.
int normaliseRotation(int64_t r) {
  r %= 360;
  if (r < 0)
    r += 360;
  return (int)r;
}

}  // namespace

void setAnnotListDeleter(AnnotListDeleter deleter) { gAnnotListDeleter = deleter; }

PageAttributes::PageAttributes(const PageAttributes* parent, const PdfObject* dict) {
  if (parent) {
    mediaBox_ = parent->mediaBox_;
    // The crop box as written: a node's own media box must not cut what
    // its pages inherit (a Pages node with a CropBox and no MediaBox).
    cropBox_ = parent->givenCropBox_;
    haveCropBox_ = parent->haveCropBox_;
    rotation_ = parent->rotation_;
    parent->resources_.copyTo(&resources_);
  } else {
    // With no parent, the media box defaults to 612 by 792 points (US Letter).
    mediaBox_ = PdfRect{0, 0, 612, 792};
    cropBox_ = PdfRect{0, 0, 0, 0};
    haveCropBox_ = false;
    rotation_ = 0;
    resources_.makeNull();
  }
  readBox(dict, "MediaBox", &mediaBox_);
  if (readBox(dict, "CropBox", &cropBox_))
    haveCropBox_ = true;
  // givenCropBox_ keeps the crop box before it falls back to the media box and before clipping,
  // and that is the box children inherit.
  givenCropBox_ = cropBox_;
  if (!haveCropBox_)
    cropBox_ = mediaBox_;
  // Bleed, trim and art boxes are not inherited: each defaults to this node's crop box.
  bleedBox_ = trimBox_ = artBox_ = cropBox_;
  readBox(dict, "BleedBox", &bleedBox_);
  readBox(dict, "TrimBox", &trimBox_);
  readBox(dict, "ArtBox", &artBox_);
  // Clipping comes after the defaults, so a box lying wholly outside the media box collapses onto
  // its edge.
  clipToMediaBox(&cropBox_);
  clipToMediaBox(&bleedBox_);
  clipToMediaBox(&trimBox_);
  clipToMediaBox(&artBox_);

  PdfObject obj;
  dict->dictLookup("Rotate", &obj);
  // A missing or non-integer Rotate keeps the inherited rotation.
  if (obj.isInt())
    rotation_ = normaliseRotation(obj.intValue());
  obj.release();

  dict->dictLookup("LastModified", &lastModified_);
  dict->dictLookup("BoxColorInfo", &boxColorInfo_);
  dict->dictLookup("Group", &group_);
  dict->dictLookup("Metadata", &metadata_);
  dict->dictLookup("PieceInfo", &pieceInfo_);
  dict->dictLookup("SeparationInfo", &separationInfo_);
  dict->dictLookup("Resources", &obj);
  // Resources that are not a dictionary leave the inherited ones in place.
  if (obj.isDict()) {
    resources_.release();
    obj.moveTo(&resources_);
  }
  obj.release();
}

PageAttributes::~PageAttributes() {
  lastModified_.release();
  boxColorInfo_.release();
  group_.release();
  metadata_.release();
  pieceInfo_.release();
  separationInfo_.release();
  resources_.release();
}

bool PageAttributes::readBox(const PdfObject* dict, const char* key, PdfRect* box) {
  PdfObject arr;
  dict->dictLookup(key, &arr);
  bool ok = false;
  // Only an array of exactly four numbers is accepted; otherwise the box is left untouched and
  // false is returned. The corners are put in order, so [612 792 0 0] gives {0, 0, 612, 792}.
  if (arr.isArray() && arr.arrayCount() == 4) {
    double v[4];
    ok = true;
    for (int i = 0; i < 4; ++i) {
      PdfObject item;
      arr.arrayGet(i, &item);
      if (item.isNumber())
        v[i] = item.numberValue();
      else
        ok = false;
      item.release();
    }
    if (ok)
      *box = PdfRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
  }
  arr.release();
  return ok;
}

void PageAttributes::clipToMediaBox(PdfRect* box) const {
  auto clamp = [](double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; };
  box->x1 = clamp(box->x1, mediaBox_.x1, mediaBox_.x2);
  box->x2 = clamp(box->x2, mediaBox_.x1, mediaBox_.x2);
  box->y1 = clamp(box->y1, mediaBox_.y1, mediaBox_.y2);
  box->y2 = clamp(box->y2, mediaBox_.y1, mediaBox_.y2);
}

PdfPage::PdfPage(XrefTable* xref, int pageNum, const PdfObject* pageDict, PageAttributes* attrs)
    : xref_(xref), pageNum_(pageNum), attrs_(attrs), ok_(true) {
  // Raw lookups keep references as references, to be resolved only by fetchAnnots and
  // fetchContents.
  pageDict->dictLookupRaw("Annots", &annots_);
  pageDict->dictLookupRaw("Contents", &contents_);
  // The size of a unit of the page's space in points: a positive number,
  // at most 10,000 (a page already beyond the limit of 14,400 units then
  // exceeds every pixel budget).
  PdfObject unit;
  pageDict->dictLookup("UserUnit", &unit);
  if (unit.isNumber() && unit.numberValue() > 0 && unit.numberValue() <= 10000) userUnit_ = unit.numberValue();
  unit.release();
  // Any other type, such as a number or a dictionary, marks the page as not ok and nulls both
  // entries.
  auto usable = [](const PdfObject& o) { return o.isNull() || o.isArray() || o.isRef(); };
  if (!usable(annots_) || !usable(contents_)) {
    annots_.release();
    contents_.release();
    annots_.makeNull();
    contents_.makeNull();
    ok_ = false;
  }
}

PdfPage::~PdfPage() {
  delete attrs_;
  // Passing null frees the current list through the registered deleter.
  setAnnotList(nullptr);
  annots_.release();
  contents_.release();
}

void PdfPage::setRotation(int degrees) {
  // Negative angles are taken as their size, so -90 becomes 90.
  int64_t d = degrees;  // no overflow for the most negative value
  if (d < 0)
    d = -d;
  attrs_->setRotation((int)(d % 360));
}

PdfObject* PdfPage::fetchAnnots(PdfObject* out) const { return annots_.resolve(xref_, out); }

PdfObject* PdfPage::fetchContents(PdfObject* out) const { return contents_.resolve(xref_, out); }

void PdfPage::setAnnotList(AnnotList* list) {
  // Setting the same list again does not free it; without a registered deleter the old list is
  // just let go.
  if (annotList_ && annotList_ != list) {
    if (AnnotListDeleter del = gAnnotListDeleter.load())
      del(annotList_);
  }
  annotList_ = list;
  // Any set clears the flag; dropAnnotList sets it again afterwards, and only when there was a
  // list to drop.
  annotListDropped_ = false;
}

void PdfPage::dropAnnotList() {
  if (!annotList_)
    return;
  setAnnotList(nullptr);
  annotListDropped_ = true;
}

void PdfPage::computeSliceBox(double hDPI, double vDPI, int rotation, bool useMediaBox, bool topDown, int sliceX,
                              int sliceY, int sliceW, int sliceH, PdfRect* box, bool* crop) const {
  const PdfRect& src = useMediaBox ? mediaBox() : cropBox();
  // A negative slice width or height means the whole box, and crop (which may be null) is then
  // cleared only when the crop box was used. Otherwise kx and ky turn pixels into points: at 144
  // DPI, rotation 0, top-down, a slice of (0, 0, 100, 50) on box 0 0 612 792 gives x from 0 to 50
  // and y from 767 to 792.
  if (sliceW >= 0 && sliceH >= 0) {
    double kx = 72.0 / hDPI, ky = 72.0 / vDPI;
    double sx = sliceX, sy = sliceY, sw = sliceW, sh = sliceH;
    double x0 = src.x1, y0 = src.y1, x1 = src.x2, y1 = src.y2;
    // At 90 and 270 degrees the axes swap: pixel x runs along page y and pixel y along page x. Any
    // rotation other than 90, 180 or 270 is treated as 0.
    switch (rotation) {
      case 90:
        if (topDown) {
          box->x1 = x0 + ky * sy;
          box->x2 = x0 + ky * (sy + sh);
        } else {
          box->x1 = x1 - ky * (sy + sh);
          box->x2 = x1 - ky * sy;
        }
        box->y1 = y0 + kx * sx;
        box->y2 = y0 + kx * (sx + sw);
        break;
      case 180:
        box->x1 = x1 - kx * (sx + sw);
        box->x2 = x1 - kx * sx;
        if (topDown) {
          box->y1 = y0 + ky * sy;
          box->y2 = y0 + ky * (sy + sh);
        } else {
          box->y1 = y1 - ky * (sy + sh);
          box->y2 = y1 - ky * sy;
        }
        break;
      case 270:
        if (topDown) {
          box->x1 = x1 - ky * (sy + sh);
          box->x2 = x1 - ky * sy;
        } else {
          box->x1 = x0 + ky * sy;
          box->x2 = x0 + ky * (sy + sh);
        }
        box->y1 = y1 - kx * (sx + sw);
        box->y2 = y1 - kx * sx;
        break;
      default:
        box->x1 = x0 + kx * sx;
        box->x2 = x0 + kx * (sx + sw);
        if (topDown) {
          box->y1 = y1 - ky * (sy + sh);
          box->y2 = y1 - ky * sy;
        } else {
          box->y1 = y0 + ky * sy;
          box->y2 = y0 + ky * (sy + sh);
        }
        break;
    }
  } else {
    *box = src;
    if (!useMediaBox && crop)
      *crop = false;
  }
}
