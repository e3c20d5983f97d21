#pragma once
// Drawing a page (or a slice of it) on an output device. The page lives in
// the document core, the interpreter above it, so the drawing sits here
// where both are visible.

#include "engine/graphics/OutputDev.h"

class PdfPage;
class DocCatalog;
class AnnotList;

// Builds the page's annotation list from its "Annots" (the form fields'
// appearances too when the AcroForm asks for them), hands it to the page
// and counts it among the catalog's kept lists; answers the list.
AnnotList* buildPageAnnotList(PdfPage* page, DocCatalog* catalog);

// The device matrix of a page at the resolutions, for the MediaBox or the
// CropBox, with the page's own rotation added to rotate.
void computePageDefaultMatrix(const PdfPage* page, double* matrix, double hDPI, double vDPI, int rotate,
                              bool useMediaBox, bool topDown);

// Draws the slice (sliceW or sliceH negative: the whole page). Nothing is
// drawn when the device refuses the slice.
void drawPageSlice(PdfPage* page, OutputDev* out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                   int sliceX, int sliceY, int sliceW, int sliceH, bool printing, DocCatalog* catalog,
                   AbortCallback abortCheck, void* abortData);

inline void drawPage(PdfPage* page, OutputDev* out, double hDPI, double vDPI, int rotate, bool useMediaBox,
                     bool crop, bool printing, DocCatalog* catalog, AbortCallback abortCheck, void* abortData) {
  drawPageSlice(page, out, hDPI, vDPI, rotate, useMediaBox, crop, -1, -1, -1, -1, printing, catalog, abortCheck,
                abortData);
}
