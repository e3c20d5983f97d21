#pragma once
// The abstract output device driven by the content interpreter. Devices
// override what they need; every other operation keeps the body given here.
// The order of the virtual operations is fixed: devices elsewhere are
// written against it.

#include <cstdint>

class GString;
class GfxGraphicsState;
class GfxFont;
class GfxFunctionShading;
class GfxAxialShading;
class GfxRadialShading;
class GfxImageColorTable;
class GfxColorSpace;
class Function;
class GfxDrawPath;
struct GfxColorValue;
class PdfObject;
class PdfDict;
class Stream;
class PdfPage;
class DocCatalog;

// What a device renders for; tested against the optional-content usage mask.
typedef int OutputPurpose;
constexpr OutputPurpose outputPurposeView = 1;
constexpr OutputPurpose outputPurposePrint = 2;
constexpr OutputPurpose outputPurposeExport = 4;

typedef int (*AbortCallback)(void* data);

class OutputDev {
public:
  OutputDev();
  virtual ~OutputDev();

  virtual bool isOk() { return true; }
  virtual bool isTopDown() = 0;
  virtual bool wantsCharByChar() = 0;
  virtual bool paintsTilingPatterns() { return false; }
  virtual bool paintsShadings() { return false; }
  virtual bool drawsFormsByReference() { return false; }
  virtual bool runsType3Glyphs() = 0;
  virtual bool wantsNonText() { return true; }
  virtual int annotationKindMask() { return 0x7fffff; }

  // Stores the matrix and its inverse (zero when singular).
  virtual void setDefaultMatrix(const double* m);
  virtual bool acceptPageSlice(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                               int sliceX, int sliceY, int sliceW, int sliceH, bool printing, DocCatalog* catalog,
                               AbortCallback abortCheck, void* abortData) {
    return true;
  }
  virtual void beginPage(int pageNum, GfxGraphicsState* state) {}
  virtual void finishPage() {}
  // True while the page being drawn (or just finished) has to be drawn once
  // more: the raster device draws on opaque paper until it meets what needs
  // the page's own transparency. The page drawer may stop the drawing early
  // and draws the page again.
  virtual bool wantsPageAgain() { return false; }
  virtual void flush() {}

  virtual void deviceToUser(double dx, double dy, double* ux, double* uy);
  virtual void userToDevice(double ux, double uy, int* dx, int* dy);

  virtual void onSaveState(GfxGraphicsState* state) {}
  virtual void onRestoreState(GfxGraphicsState* state) {}
  virtual void refreshAllState(GfxGraphicsState* state);
  virtual void onMatrixChange(GfxGraphicsState* state, double a, double b, double c, double d, double e, double f) {}
  virtual void onLineDashChange(GfxGraphicsState* state) {}
  virtual void onFlatnessChange(GfxGraphicsState* state) {}
  virtual void onLineJoinChange(GfxGraphicsState* state) {}
  virtual void onLineCapChange(GfxGraphicsState* state) {}
  virtual void onMiterLimitChange(GfxGraphicsState* state) {}
  virtual void onLineWidthChange(GfxGraphicsState* state) {}
  virtual void onStrokeAdjustChange(GfxGraphicsState* state) {}
  virtual void onFillColorSpaceChange(GfxGraphicsState* state) {}
  virtual void onStrokeColorSpaceChange(GfxGraphicsState* state) {}
  virtual void onFillColorChange(GfxGraphicsState* state) {}
  virtual void onStrokeColorChange(GfxGraphicsState* state) {}
  virtual void onBlendModeChange(GfxGraphicsState* state) {}
  virtual void onFillOpacityChange(GfxGraphicsState* state) {}
  virtual void onStrokeOpacityChange(GfxGraphicsState* state) {}
  virtual void onFillOverprintChange(GfxGraphicsState* state) {}
  virtual void onStrokeOverprintChange(GfxGraphicsState* state) {}
  virtual void onTransferChange(GfxGraphicsState* state) {}
  virtual void onFontChange(GfxGraphicsState* state) {}
  virtual void onTextMatrixChange(GfxGraphicsState* state) {}
  virtual void onCharSpacingChange(GfxGraphicsState* state) {}
  virtual void onRenderModeChange(GfxGraphicsState* state) {}
  virtual void onTextRiseChange(GfxGraphicsState* state) {}
  virtual void onWordSpacingChange(GfxGraphicsState* state) {}
  virtual void onHorizontalScalingChange(GfxGraphicsState* state) {}
  virtual void onTextPositionChange(GfxGraphicsState* state) {}
  virtual void onTextShift(GfxGraphicsState* state, double amount) {}

  virtual void strokePath(GfxGraphicsState* state) {}
  virtual void fillPath(GfxGraphicsState* state) {}
  virtual void fillPathEvenOdd(GfxGraphicsState* state) {}
  virtual void fillTilingPattern(GfxGraphicsState* state, PdfObject* content, int paintType, PdfDict* resources,
                                 const double* matrix, const double* bbox, int x0, int y0, int x1, int y1,
                                 double xStep, double yStep) {}
  virtual bool fillFunctionShading(GfxGraphicsState* state, GfxFunctionShading* shading) { return false; }
  virtual bool fillAxialShading(GfxGraphicsState* state, GfxAxialShading* shading) { return false; }
  virtual bool fillRadialShading(GfxGraphicsState* state, GfxRadialShading* shading) { return false; }
  // One triangle of a mesh in the fill colour space, its colour interpolated
  // across it (a colour space where that is linear, no function); false
  // when the device cannot, and the triangle is split into flat pieces.
  virtual bool fillGouraudTriangle(GfxGraphicsState* state, const double* x, const double* y,
                                   const GfxColorValue* colors) {
    return false;
  }
  // With a function: colors[0 .. count) are its colours at evenly spaced
  // parameters (count 0 forgets them); false when the device cannot use
  // them. Then each triangle comes with its corners' places in that list
  // (0 .. count - 1), interpolated across it before the lookup.
  virtual bool setGouraudLookup(GfxGraphicsState* state, const GfxColorValue* colors, int count) { return false; }
  virtual bool fillGouraudTriangleLookup(GfxGraphicsState* state, const double* x, const double* y,
                                         const double* params) {
    return false;
  }
  // A closed outline of cubic curves (x, y: its start, then three points a
  // curve, the last ending at the start) filled in the fill colour by the
  // nonzero rule, as fillPath fills that path; false when the device has no
  // such fill (then the path is built and filled).
  virtual bool fillClosedCurves(GfxGraphicsState* state, const double* x, const double* y, int curves) {
    return false;
  }
  virtual void clipToPath(GfxGraphicsState* state) {}
  virtual void clipToPathEvenOdd(GfxGraphicsState* state) {}
  virtual void clipToStrokeOutline(GfxGraphicsState* state) {}

  virtual void beginTextOperator(GfxGraphicsState* state) {}
  virtual void endTextOperator(GfxGraphicsState* state) {}
  virtual void beginShownString(GfxGraphicsState* state, GString* s) {}
  virtual void endShownString(GfxGraphicsState* state) {}
  virtual void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double originX,
                             double originY, int code, int nBytes, const uint32_t* unicode, int unicodeCount) {}
  virtual void drawWholeString(GfxGraphicsState* state, GString* s) {}
  virtual bool beginType3Glyph(GfxGraphicsState* state, double x, double y, double dx, double dy, int code,
                               const uint32_t* unicode, int unicodeCount) {
    return false;
  }
  virtual void endType3Glyph(GfxGraphicsState* state) {}
  virtual void endTextObject(GfxGraphicsState* state) {}

  // The defaults consume an inline image's data so that the content after
  // it still parses.
  virtual void paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                bool invert, bool inlineImg);
  virtual void paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                          GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg);
  virtual void drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                 GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                                 bool maskInvert);
  virtual void drawImageWithSoftMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                     GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth,
                                     int maskHeight, GfxImageColorTable* maskColorTable);
  virtual void beginOpiImage(GfxGraphicsState* state, PdfDict* opiDict) {}
  virtual void endOpiImage(GfxGraphicsState* state, PdfDict* opiDict) {}

  virtual void setType3GlyphWidth(GfxGraphicsState* state, double wx, double wy) {}
  virtual void setType3GlyphMetrics(GfxGraphicsState* state, double wx, double wy, double llx, double lly,
                                    double urx, double ury) {}
  // A device that draws forms by reference draws the form of that object;
  // false when it has none of that name (the interpreter draws the form's
  // content in place).
  virtual bool drawFormByReference(int num, int gen) { return false; }
  virtual void emitPostScriptXObject(Stream* psStream, Stream* level1Stream) {}

  virtual void openGroup(GfxGraphicsState* state, const double* bbox, GfxColorSpace* blendingSpace, bool isolated,
                         bool knockout, bool forSoftMask) {}
  virtual void closeGroup(GfxGraphicsState* state) {}
  virtual void compositeGroup(GfxGraphicsState* state, const double* bbox) {}
  virtual void installSoftMask(GfxGraphicsState* state, const double* bbox, bool alpha, Function* transfer,
                               const int32_t* backdropColor) {}
  virtual void removeSoftMask(GfxGraphicsState* state) {}
  virtual bool vectorAntialias() { return false; }
  virtual void setVectorSmoothing(bool on) {}
  // Whether strokes are adjusted to whole pixels, and the switch for it
  // (pattern cells draw without it).
  virtual bool strokeAdjusting() { return false; }
  virtual void setStrokeAdjusting(bool on) {}
  virtual int resultCode() { return result; }
  // Outlines (user space) of the glyphs shown since the last call that the
  // device left unpainted because their fill or stroke is a pattern; the
  // caller owns the path and paints it. Devices that paint all text
  // themselves keep none.
  virtual GfxDrawPath* takePatternTextOutline(GfxGraphicsState* state) { return nullptr; }
  // Devices that keep no outlines (takePatternTextOutline gives none): for
  // each side of the text just shown that the render mode paints (fill,
  // then stroke), inside a saved state, the device clips to that side of the
  // text when pattern is true and returns true with a user-space box that
  // covers it (the caller paints the pattern over the box); for a side in a
  // plain colour it paints the text itself. The text is the device's to drop
  // at the end of the showing operator.
  virtual bool clipToShownText(GfxGraphicsState* state, bool stroke, bool pattern, double* box) { return false; }

  OutputPurpose purpose() const { return purposeBits; }
  void setPurpose(OutputPurpose p) { purposeBits = p; }
  const double* defaultMatrix() const { return defMatrix; }
  const double* inverseDefaultMatrix() const { return defInverse; }

protected:
  int result = 0;
  OutputPurpose purposeBits = outputPurposeView;
  double defMatrix[6] = {1, 0, 0, 1, 0, 0};
  double defInverse[6] = {1, 0, 0, 1, 0, 0};
};
