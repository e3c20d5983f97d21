// One page: what it inherits down the page tree (boxes, rotation,
// resources), its contents and annotations, and the slice geometry.
#pragma once

#include "engine/core/object/PdfObject.h"

class XrefTable;
class AnnotList;

struct PdfRect {
  double x1, y1, x2, y2;  // x min, y min, x max, y max
};

class PageAttributes {
 public:
  // parent may be null (defaults); dict is the page or Pages node.
  PageAttributes(const PageAttributes* parent, const PdfObject* dict);
  PageAttributes(const PageAttributes&) = delete;
  PageAttributes& operator=(const PageAttributes&) = delete;
  ~PageAttributes();

  const PdfRect& mediaBox() const { return mediaBox_; }
  const PdfRect& cropBox() const { return cropBox_; }
  bool hasCropBox() const { return haveCropBox_; }
  const PdfRect& bleedBox() const { return bleedBox_; }
  const PdfRect& trimBox() const { return trimBox_; }
  const PdfRect& artBox() const { return artBox_; }
  int rotation() const { return rotation_; }
  void setRotation(int degrees) { rotation_ = degrees; }
  // The Resources dictionary, or null.
  PdfDict* resourceDict() const { return resources_.dictValue(); }
  const PdfObject* resources() const { return &resources_; }
  const PdfObject* lastModified() const { return &lastModified_; }
  const PdfObject* boxColorInfo() const { return &boxColorInfo_; }
  const PdfObject* group() const { return &group_; }
  const PdfObject* metadata() const { return &metadata_; }
  const PdfObject* pieceInfo() const { return &pieceInfo_; }
  const PdfObject* separationInfo() const { return &separationInfo_; }

 private:
  static bool readBox(const PdfObject* dict, const char* key, PdfRect* box);
  void clipToMediaBox(PdfRect* box) const;

  PdfRect mediaBox_;
  PdfRect cropBox_;
  PdfRect givenCropBox_;  // as the dictionaries give it, before the media box cuts it
  bool haveCropBox_;
  PdfRect bleedBox_, trimBox_, artBox_;
  int rotation_;
  PdfObject lastModified_, boxColorInfo_, group_, metadata_, pieceInfo_, separationInfo_;
  PdfObject resources_;
};

class PdfPage {
 public:
  // Takes over attrs. A page whose "Annots" or "Contents" is of a wrong
  // kind is not ok.
  PdfPage(XrefTable* xref, int pageNum, const PdfObject* pageDict, PageAttributes* attrs);
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;
  virtual ~PdfPage();
  void deleteSelf() { delete this; }

  bool isOk() const { return ok_; }
  int pageNum() const { return pageNum_; }
  XrefTable* xref() const { return xref_; }
  PageAttributes* attrs() const { return attrs_; }
  const PdfRect& mediaBox() const { return attrs_->mediaBox(); }
  const PdfRect& cropBox() const { return attrs_->cropBox(); }
  bool hasCropBox() const { return attrs_->hasCropBox(); }
  double mediaWidth() const { return mediaBox().x2 - mediaBox().x1; }
  double mediaHeight() const { return mediaBox().y2 - mediaBox().y1; }
  double cropWidth() const { return cropBox().x2 - cropBox().x1; }
  double cropHeight() const { return cropBox().y2 - cropBox().y1; }
  int rotation() const { return attrs_->rotation(); }
  // Points per unit of the page's space ("UserUnit", 1 by default): devices
  // draw the page at its resolutions times this.
  double userUnit() const { return userUnit_; }
  // The absolute value of degrees modulo 360.
  void setRotation(int degrees);
  PdfDict* resourceDict() const { return attrs_->resourceDict(); }
  // Unfetched values: null, an array or a reference.
  const PdfObject* annotsObject() const { return &annots_; }
  const PdfObject* contentsObject() const { return &contents_; }
  // The fetched values; out belongs to the caller.
  PdfObject* fetchAnnots(PdfObject* out) const;
  PdfObject* fetchContents(PdfObject* out) const;

  // The annotation list of the last drawing on a device that shows
  // annotations, or null.
  AnnotList* annotList() const { return annotList_; }
  // Takes over list (the previous one is deleted).
  void setAnnotList(AnnotList* list);
  // Deletes the list to save memory; the page remembers that it had one,
  // so that a hit test builds it again (annotListDropped).
  void dropAnnotList();
  bool annotListDropped() const { return annotListDropped_; }

  // The user-space box that a device slice covers (see the table of
  // rotations); without a slice (width or height negative) the whole
  // MediaBox or CropBox. *crop is cleared when the box already is the crop.
  void computeSliceBox(double hDPI, double vDPI, int rotation, bool useMediaBox, bool topDown, int sliceX,
                       int sliceY, int sliceW, int sliceH, PdfRect* box, bool* crop) const;

 private:
  XrefTable* xref_;
  int pageNum_;
  PageAttributes* attrs_;
  PdfObject annots_;
  PdfObject contents_;
  bool ok_;
  double userUnit_ = 1;
  AnnotList* annotList_ = nullptr;
  bool annotListDropped_ = false;
};

// Deletes an annotation list; set by the annotation classes, which live in
// a library above this one.
using AnnotListDeleter = void (*)(AnnotList*);
void setAnnotListDeleter(AnnotListDeleter deleter);
