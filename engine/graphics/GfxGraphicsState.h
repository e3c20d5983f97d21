#pragma once
// The graphics state of a content run, with its save chain.

#include <memory>
#include <vector>

#include "engine/graphics/GfxColor.h"
#include "engine/graphics/GfxDrawPath.h"

class GfxColorSpace;
class GfxPattern;
class GfxFont;
class Function;
class PdfObject;

// A rectangle in default user space.
struct PageBox {
  double x1, y1, x2, y2;
};

enum GfxBlendMode {
  gfxBlendNormal = 0,
  gfxBlendMultiply,
  gfxBlendScreen,
  gfxBlendOverlay,
  gfxBlendDarken,
  gfxBlendLighten,
  gfxBlendColorDodge,
  gfxBlendColorBurn,
  gfxBlendHardLight,
  gfxBlendSoftLight,
  gfxBlendDifference,
  gfxBlendExclusion,
  gfxBlendHue,
  gfxBlendSaturation,
  gfxBlendColor,
  gfxBlendLuminosity,
};

class GfxGraphicsState {
public:
  GfxGraphicsState(double hDPI, double vDPI, const PageBox& pageBox, int rotate, bool upsideDown);
  // Deletes the owned objects and the whole saved chain below.
  ~GfxGraphicsState();
  GfxGraphicsState& operator=(const GfxGraphicsState&) = delete;

  // Deep copy except the path and font, which are shared. The path is
  // reference-counted, so either side may later replace or drop it.
  GfxGraphicsState* copy() const;
  GfxGraphicsState* save();
  // The state below (this one is deleted), or this one when none is saved.
  GfxGraphicsState* restore();
  GfxGraphicsState* savedState() const { return saved; }
  bool hasSaved() const { return saved != nullptr; }

  void setCTM(double a, double b, double c, double d, double e, double f);
  void concatCTM(double a, double b, double c, double d, double e, double f);
  void shiftCTM(double tx, double ty);

  GfxColorSpace* getFillColorSpace() const { return fillColorSpace; }
  GfxColorSpace* getStrokeColorSpace() const { return strokeColorSpace; }
  void setFillColorSpace(GfxColorSpace* cs);
  void setStrokeColorSpace(GfxColorSpace* cs);
  GfxPattern* getFillPattern() const { return fillPattern; }
  GfxPattern* getStrokePattern() const { return strokePattern; }
  void setFillPattern(GfxPattern* p);
  void setStrokePattern(GfxPattern* p);
  Function* getTransfer(int i) const { return transfer[i]; }
  void setTransferFunctions(Function* f0, Function* f1, Function* f2, Function* f3);
  const double* getLineDash() const { return lineDash.empty() ? nullptr : lineDash.data(); }
  int getLineDashLength() const { return (int)lineDash.size(); }
  double getLineDashStart() const { return lineDashStart; }
  void setLineDash(std::vector<double> dash, double phase);

  GfxDrawPath* getPath() const { return path.get(); }
  // Takes ownership of a path that nothing else owns (a new one or a
  // GfxDrawPath::copyFrom result), never of another state's getPath().
  void setPath(GfxDrawPath* p);
  // Drops this state's reference; copies sharing the old path keep it.
  void clearPath();
  void moveTo(double x, double y) { path->moveTo(x, y); }
  void lineTo(double x, double y) { path->lineTo(x, y); }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    path->curveTo(x1, y1, x2, y2, x3, y3);
  }
  void closeSubpath() { path->closePath(); }
  bool hasCurrentPoint() const { return path->hasCurrentPoint(); }

  void clipToPath();
  void clipToStrokeBox();
  // With a singular CTM no user-space box exists: all four come back 0.
  void userClipBox(double& xMin, double& yMin, double& xMax, double& yMax) const;

  void transform(double x, double y, double& tx, double& ty) const {
    tx = ctm[0] * x + ctm[2] * y + ctm[4];
    ty = ctm[1] * x + ctm[3] * y + ctm[5];
  }
  double transformWidth(double w) const;
  double transformedFontSize() const;
  void fontTransform(double& m11, double& m12, double& m21, double& m22) const;
  void textShift(double tx, double ty);
  void shiftPosition(double dx, double dy) {
    curX += dx;
    curY += dy;
  }

  void fillColorToRGB(GfxRGBValue& rgb) const;
  void strokeColorToRGB(GfxRGBValue& rgb) const;

  // Name or array of names to a mode; false (and mode unchanged) when the
  // object is not a blend mode.
  static bool parseBlendMode(PdfObject* obj, int& mode);

  // Values read and written directly by the interpreter and the devices.
  double hDPI, vDPI;
  double ctm[6];
  PageBox pageBox;
  double pageWidth, pageHeight;
  int rotate;
  GfxColorValue fillColor, strokeColor;
  int blendMode = gfxBlendNormal;
  double fillOpacity = 1, strokeOpacity = 1;
  // A soft mask is installed (ExtGState /SMask), so every fill composites
  // through it.
  bool softMasked = false;
  int fillOverprint = 0, strokeOverprint = 0;
  double lineWidth = 1;
  int flatness = 1;
  int lineJoin = 0;
  int lineCap = 0;
  double miterLimit = 10;
  int strokeAdjust = 0;
  GfxFont* font = nullptr;  // not owned
  double fontSize = 0;
  double textMatrix[6] = {1, 0, 0, 1, 0, 0};
  double charSpace = 0, wordSpace = 0;
  double horizScaling = 1;
  double leading = 0, rise = 0;
  int renderMode = 0;
  // Whether the render mode fills, strokes the glyphs (0 to 7; others do neither).
  bool renderModeFills() const { return renderMode == 0 || renderMode == 2 || renderMode == 4 || renderMode == 6; }
  bool renderModeStrokes() const {
    return renderMode >= 0 && renderMode <= 7 && ((renderMode & 3) == 1 || (renderMode & 3) == 2);
  }
  double curX = 0, curY = 0;
  double lineX = 0, lineY = 0;
  // The Type 3 glyph nesting at which the fill and stroke patterns were
  // selected: a pattern's matrix is relative to the content that chose it.
  int fillPatternGlyph = 0, strokePatternGlyph = 0;
  double clipXMin, clipYMin, clipXMax, clipYMax;

private:
  GfxGraphicsState(const GfxGraphicsState& from);
  void pathBox(double& xMin, double& yMin, double& xMax, double& yMax) const;
  void intersectClip(double xMin, double yMin, double xMax, double yMax);

  GfxColorSpace* fillColorSpace;
  GfxColorSpace* strokeColorSpace;
  GfxPattern* fillPattern = nullptr;
  GfxPattern* strokePattern = nullptr;
  Function* transfer[4] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<double> lineDash;
  double lineDashStart = 0;
  std::shared_ptr<GfxDrawPath> path;
  GfxGraphicsState* saved = nullptr;
};
