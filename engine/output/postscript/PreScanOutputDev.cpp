#include "engine/output/postscript/PreScanOutputDev.h"

#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxImageColorTable.h"

PreScanOutputDev::PreScanOutputDev() {
  setPurpose(outputPurposeView);
  result = 0;
}

void PreScanOutputDev::checkColor(double opacity, bool blendNotNormal) {
  if (opacity != 1 || blendNotNormal) transparency = true;
}

void PreScanOutputDev::strokePath(GfxGraphicsState* state) {
  checkColor(state->strokeOpacity, state->blendMode != gfxBlendNormal);
}

void PreScanOutputDev::fillPath(GfxGraphicsState* state) {
  checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
}

void PreScanOutputDev::fillPathEvenOdd(GfxGraphicsState* state) {
  checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
}

void PreScanOutputDev::beginTextOperator(GfxGraphicsState* state) {
  const int mode = state->renderMode;
  if (!(mode & 1)) checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
  if ((mode & 3) == 1 || (mode & 3) == 2) checkColor(state->strokeOpacity, state->blendMode != gfxBlendNormal);
}

void PreScanOutputDev::paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                        bool invert, bool inlineImg) {
  checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
  OutputDev::paintStencilMask(state, ref, str, width, height, invert, inlineImg);
}

void PreScanOutputDev::paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                  GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) {
  if (state->blendMode != gfxBlendNormal) transparency = true;
  OutputDev::paintImage(state, ref, str, width, height, colorTable, maskColors, inlineImg);
}

void PreScanOutputDev::drawImageWithMask(GfxGraphicsState* state, PdfObject*, Stream*, int, int,
                                         GfxImageColorTable*, Stream*, int, int, bool) {
  if (state->blendMode != gfxBlendNormal) transparency = true;
}

void PreScanOutputDev::drawImageWithSoftMask(GfxGraphicsState*, PdfObject*, Stream*, int, int, GfxImageColorTable*,
                                             Stream*, int, int, GfxImageColorTable*) {
  transparency = true;
}

void PreScanOutputDev::openGroup(GfxGraphicsState*, const double*, GfxColorSpace*, bool, bool, bool) {
  transparency = true;
}
