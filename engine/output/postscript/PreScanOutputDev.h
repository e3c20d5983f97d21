#pragma once
// A device that draws nothing: a page run through it tells whether it uses
// transparency (opacity below 1, a blend mode other than Normal, soft
// masks, transparency groups), which PostScript cannot draw, and what the
// page would cost as PostScript.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "engine/graphics/OutputDev.h"

class XrefTable;

class PreScanOutputDev : public OutputDev {
public:
  // Without an xref the interpreter tiles patterns through the device cell
  // by cell; with one the device runs each pattern's cell once and counts
  // it for every cell, as the PostScript job draws it. level: the
  // PostScript level code whose job the costs are estimated for.
  explicit PreScanOutputDev(XrefTable* xref = nullptr, int level = 2);

  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return true; }
  bool runsType3Glyphs() override { return true; }
  bool paintsTilingPatterns() override { return xref != nullptr; }

  void strokePath(GfxGraphicsState* state) override;
  void fillPath(GfxGraphicsState* state) override;
  void fillPathEvenOdd(GfxGraphicsState* state) override;
  void fillTilingPattern(GfxGraphicsState* state, PdfObject* content, int paintType, PdfDict* resources,
                         const double* matrix, const double* bbox, int x0, int y0, int x1, int y1, double xStep,
                         double yStep) override;
  void clipToPath(GfxGraphicsState* state) override;
  void clipToPathEvenOdd(GfxGraphicsState* state) override;
  void clipToStrokeOutline(GfxGraphicsState* state) override;
  void beginTextOperator(GfxGraphicsState* state) override;
  void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double originX,
                     double originY, int code, int nBytes, const uint32_t* unicode, int unicodeCount) override;
  bool beginType3Glyph(GfxGraphicsState* state, double x, double y, double dx, double dy, int code,
                       const uint32_t* unicode, int unicodeCount) override;
  void endType3Glyph(GfxGraphicsState* state) override;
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
  // What the page costs as PostScript, counted wherever content runs again
  // (forms, pattern cells, glyphs), the first placement of each image
  // XObject excepted (the job then holds what the document holds): the
  // bytes the job gets for it (jobBytes; a glyph's content is in its font,
  // written once a job), and the work of making and printing it
  // (workBytes: image data decoded, once a placement; the job's text run
  // for every cell and glyph).
  double jobBytes() const { return job; }
  double workBytes() const { return work; }

private:
  void checkColor(double opacity, bool blendNotNormal);
  void notePath(GfxGraphicsState* state);
  // Counts one placement; true when it is the first of an image XObject
  // (or first is given: a mask that goes with such an image).
  bool noteImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height, int comps, int bits,
                 bool first = false);
  void addCost(double jobBytes, double workBytes);

  bool transparency = false;
  XrefTable* xref;
  int level;
  double job = 0, work = 0;
  // Work counted as if no image had been placed before (what one more run
  // of the same content costs).
  double repeatWork = 0;
  int glyphDepth = 0;
  int cellDepth = 0;
  std::vector<int64_t> cellsOpen;
  std::set<std::pair<int, int>> imagesPlaced;
};
