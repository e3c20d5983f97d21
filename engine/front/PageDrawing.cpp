/*
 * Draws a page, or a slice of it, on an output device. drawPageSlice scales both resolutions by
 * the page's user unit, lets the device refuse the slice, adds the page's own rotation, then runs
 * up to two passes of drawPagePass. Each pass draws in three layers: visible highlights first,
 * then the content stream, then the other annotations that the device's kind mask and the print or
 * view flags allow. PassAbort wraps the caller's abort check so that a pass also stops as soon as
 * the device asks for the page again; only then does a second pass run. computePageDefaultMatrix
 * gives the same geometry as a six-entry matrix.
 */
#include "engine/front/PageDrawing.h"

#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/PdfPage.h"
#include "engine/graphics/Annot.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxGraphicsState.h"

namespace {

// A single correction brings the sum into 0..359 when it lies between -360 and 719; e.g. 270 + 180
// = 450 becomes 90, and -90 + 0 becomes 270.
int addPageRotation(int rotate, int pageRotation) {
  rotate += pageRotation;
  if (rotate >= 360) rotate -= 360;
  else if (rotate < 0) rotate += 360;
  return rotate;
}

}  // namespace

void computePageDefaultMatrix(const PdfPage* page, double* matrix, double hDPI, double vDPI, int rotate,
                              bool useMediaBox, bool topDown) {
  const PdfRect& r = useMediaBox ? page->mediaBox() : page->cropBox();
  PageBox box{r.x1, r.y1, r.x2, r.y2};
  // The user unit scales the resolutions as drawPageSlice does, so the matrix matches what the
  // device was given.
  hDPI *= page->userUnit();
  vDPI *= page->userUnit();
  GfxGraphicsState state(hDPI, vDPI, box, addPageRotation(rotate, page->rotation()), topDown);
  // The caller's array must hold six doubles; it receives the state's current transformation
  // matrix.
  for (int i = 0; i < 6; ++i) matrix[i] = state.ctm[i];
}

AnnotList* buildPageAnnotList(PdfPage* page, DocCatalog* catalog) {
  PdfObject annotsObj;
  page->fetchAnnots(&annotsObj);
  page->setAnnotList(nullptr);
  AnnotList* annots = new AnnotList(page->xref(), catalog, &annotsObj);
  annotsObj.release();
  page->setAnnotList(annots);
  PdfDict* acroForm = catalog ? catalog->acroForm()->dictValue() : nullptr;
  if (acroForm) {
    PdfObject need;
    acroForm->lookup("NeedAppearances", &need);
    // Form-field appearances are added only when NeedAppearances is the boolean true; a missing or
    // non-boolean entry leaves them out.
    if (need.isBool() && need.boolValue()) annots->addFormFields(acroForm);
    need.release();
  }
  // Without a catalog the list is still handed to the page but is not counted.
  if (catalog) catalog->annotListKept(page);
  return annots;
}

namespace {

// An annotation in an optional-content group that is off is not drawn.
bool annotationShown(const ContentInterpreter& interp, const Annotation* a) {
  // An absent or null OC entry shows the annotation; otherwise the interpreter's optional-content
  // state decides.
  const PdfObject* oc = a->optionalContent();
  return oc->isNone() || oc->isNull() || interp.optionalContentVisible(*oc);
}

// The caller's abort check, and a stop once the device wants the page
// drawn again (what follows would be drawn twice).
struct PassAbort {
  AbortCallback check;
  void* data;
  OutputDev* out;
  bool callerAborted;
  // Answers 1 when the caller asks to stop, recording callerAborted so that no second pass starts,
  // or when the device wants the page again, which cuts the current pass short.
  static int call(void* p) {
    auto* a = static_cast<PassAbort*>(p);
    if (a->check && a->check(a->data)) {
      a->callerAborted = true;
      return 1;
    }
    return a->out->wantsPageAgain() ? 1 : 0;
  }
};

void drawPagePass(PdfPage* page, OutputDev* out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                  int sliceX, int sliceY, int sliceW, int sliceH, DocCatalog* catalog, AbortCallback abortCheck,
                  void* abortData) {
  PdfRect box;
  // computeSliceBox may change crop through its pointer, so cropBox below follows its answer.
  page->computeSliceBox(hDPI, vDPI, rotate, useMediaBox, out->isTopDown(), sliceX, sliceY, sliceW, sliceH, &box,
                        &crop);
  const PdfRect* cropBox = crop ? &page->cropBox() : nullptr;
  int ocMask = catalog ? catalog->optionalContentUsage() : 7;
  ContentInterpreter interp(page->xref(), out, page->pageNum(), page->resourceDict(), hDPI, vDPI, &box, cropBox,
                            rotate, ocMask, abortCheck, abortData);
  if (catalog) interp.setOptionalContent(catalog->optionalContent());
  const int mask = out->annotationKindMask();
  AnnotList* annots = nullptr;
  // A zero mask means the device draws no annotations: no list is built, and the final annotation
  // loop is skipped.
  if (mask != 0) {
    annots = buildPageAnnotList(page, catalog);
    // Highlights lie under the page content, whatever the purpose.
    if (mask & (1 << annotHighlight)) {
      for (int i = 0; i < annots->count(); ++i) {
        Annotation* a = annots->at(i);
        if (a->kind() != annotHighlight || a->isInvisible() || a->isHidden() || a->isNoView()) continue;
        if (!annotationShown(interp, a)) continue;
        interp.pushGraphicsState();
        a->drawAppearance(&interp);
        interp.popGraphicsState();
      }
    }
    // Flushing here finishes the highlights on the device before the content is drawn over them.
    out->flush();
  }
  PdfObject contents;
  page->fetchContents(&contents);
  if (!contents.isNull()) {
    // The push and pop keep the content's graphics-state changes out of the annotation drawing
    // that follows.
    interp.pushGraphicsState();
    interp.runContents(&contents, true);
    interp.popGraphicsState();
  }
  contents.release();
  if (annots && annots->count() > 0) {
    const bool printOnly = out->purpose() == outputPurposePrint;
    for (int i = 0; i < annots->count(); ++i) {
      Annotation* a = annots->at(i);
      // For print output only the printable flag decides; otherwise the invisible, hidden or
      // no-view flag excludes an annotation.
      if (printOnly ? !a->isPrintable() : (a->isInvisible() || a->isHidden() || a->isNoView())) continue;
      // Kinds the table does not list are drawn from their appearance on
      // every device that draws annotations.
      const int k = a->kind();
      const bool listed = k >= 0 && k <= 24;
      // Highlights were already drawn under the content. A kind from 0 to 24 needs its own bit in
      // the mask (kind 3 with mask 8 is drawn). Any other kind is drawn, since the mask is
      // non-zero whenever the list exists.
      if (k == annotHighlight || (listed ? !(mask & (1 << k)) : mask == 0)) continue;
      if (!annotationShown(interp, a)) continue;
      interp.pushGraphicsState();
      a->drawAppearance(&interp);
      interp.popGraphicsState();
    }
    out->flush();
  }
}

}  // namespace

void drawPageSlice(PdfPage* page, OutputDev* out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                   int sliceX, int sliceY, int sliceW, int sliceH, bool printing, DocCatalog* catalog,
                   AbortCallback abortCheck, void* abortData) {
  // A page whose units are larger than a point is drawn larger: every
  // device sees the page at its resolutions times the unit.
  hDPI *= page->userUnit();
  vDPI *= page->userUnit();
  if (!out->acceptPageSlice(page, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, printing,
                            catalog, abortCheck, abortData)) {
    return;
  }
  // The device was shown the caller's rotation; the passes get the total, e.g. 90 plus a page
  // rotation of 270 gives 0.
  rotate = addPageRotation(rotate, page->rotation());
  PassAbort abort{abortCheck, abortData, out, false};
  // A second pass only when the device asks for it during the first.
  for (int pass = 0; pass < 2; ++pass) {
    drawPagePass(page, out, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, catalog,
                 PassAbort::call, &abort);
    // At most two passes are made; the second runs only when the caller did not abort and the
    // device still wants the page.
    if (abort.callerAborted || !out->wantsPageAgain()) break;
  }
}
