#pragma once
// A device that draws nothing: a page run through it tells whether it uses
// transparency (opacity below 1, a blend mode other than Normal, soft
// masks, transparency groups), which PostScript cannot draw.

#include "engine/graphics/OutputDev.h"

class PreScanOutputDev : public OutputDev {
public:
  PreScanOutputDev();

  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return true; }
  bool runsType3Glyphs() override { return true; }

  void strokePath(GfxGraphicsState* state) override;
  void fillPath(GfxGraphicsState* state) override;
  void fillPathEvenOdd(GfxGraphicsState* state) override;
  void beginTextOperator(GfxGraphicsState* state) override;
  void paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height, bool invert,
                        bool inlineImg) override;
  void paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                  GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) override;
  void drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                         GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                         bool maskInvert) override;
  void drawImageWithSoftMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                             GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                             GfxImageColorTable* maskColorTable) override;
  void openGroup(GfxGraphicsState* state, const double* bbox, GfxColorSpace* blendingSpace, bool isolated,
                 bool knockout, bool forSoftMask) override;

  bool usesTransparency() const { return transparency; }

private:
  void checkColor(double opacity, bool blendNotNormal);
  bool transparency = false;
};
