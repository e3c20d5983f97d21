/*
 * Keeps one level of a page's graphics state. This includes the user-to-device matrix, colours and
 * their spaces, line and text parameters, the current path, and a clip rectangle kept in device
 * space. save pushes a copy whose saved pointer holds the state below, and restore deletes the top
 * and returns that lower state, carrying the path and text position down. Colour spaces, patterns
 * and transfer functions are owned per state and deep-copied on save. The path is shared between
 * copies through a shared_ptr until it is replaced. Setters for owned objects delete the previous
 * object, so callers hand over ownership.
 */
#include "engine/graphics/GfxGraphicsState.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxPattern.h"

namespace {
// Each matrix entry is clamped to ±1e10, so repeated concatenation cannot drive an entry to
// infinity.
constexpr double ctmLimit = 1e10;

double clampCTM(double v) {
  if (v > ctmLimit) return ctmLimit;
  if (v < -ctmLimit) return -ctmLimit;
  return v;  // NaN stays NaN; it makes no box bigger below
}
}  // namespace

// Maps PDF points (1/72 inch) to device pixels at the given DPI and turns by rot. For example,
// upsideDown at 144 DPI with box 0,0,612,792 gives ctm [2,0,0,-2,0,1584]. Under it, (0,792) lands
// at (0,0), and (612,0) lands at (1224,1584).
GfxGraphicsState::GfxGraphicsState(double hDPI, double vDPI, const PageBox& box, int rot, bool upsideDown)
    : hDPI(hDPI), vDPI(vDPI), pageBox(box), rotate(rot) {
  const double kx = hDPI / 72.0, ky = vDPI / 72.0;
  const double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
  // Any rotation other than 90, 180 or 270 takes the unrotated branch.
  if (rotate == 90) {
    ctm[0] = 0;
    ctm[1] = upsideDown ? ky : -ky;
    ctm[2] = kx;
    ctm[3] = 0;
    ctm[4] = -kx * y1;
    ctm[5] = upsideDown ? -ky * x1 : ky * x2;
  } else if (rotate == 180) {
    ctm[0] = -kx;
    ctm[1] = 0;
    ctm[2] = 0;
    ctm[3] = upsideDown ? ky : -ky;
    ctm[4] = kx * x2;
    ctm[5] = upsideDown ? -ky * y1 : ky * y2;
  } else if (rotate == 270) {
    ctm[0] = 0;
    ctm[1] = upsideDown ? -ky : ky;
    ctm[2] = -kx;
    ctm[3] = 0;
    ctm[4] = kx * y2;
    ctm[5] = upsideDown ? ky * x2 : -ky * x1;
  } else {
    ctm[0] = kx;
    ctm[1] = 0;
    ctm[2] = 0;
    ctm[3] = upsideDown ? -ky : ky;
    ctm[4] = -kx * x1;
    ctm[5] = upsideDown ? ky * y2 : -ky * y1;
  }
  // Quarter turns swap the page's width and height in device space.
  if (rotate == 90 || rotate == 270) {
    pageWidth = kx * (y2 - y1);
    pageHeight = ky * (x2 - x1);
  } else {
    pageWidth = kx * (x2 - x1);
    pageHeight = ky * (y2 - y1);
  }
  // Every component starts at 0, not only those DeviceGray reads.
  fillColor = GfxColorValue{};
  strokeColor = GfxColorValue{};
  // Both colours start in a DeviceGray space.
  fillColorSpace = new GfxDeviceGrayColorSpace();
  strokeColorSpace = new GfxDeviceGrayColorSpace();
  path = std::make_shared<GfxDrawPath>();
  // The clip starts as the whole page in device pixels.
  clipXMin = 0;
  clipYMin = 0;
  clipXMax = pageWidth;
  clipYMax = pageHeight;
}

// Copies the path pointer, so both states share one path object, while owned objects are
// deep-copied below. saved is null, so a copy never owns the chain beneath its source.
GfxGraphicsState::GfxGraphicsState(const GfxGraphicsState& from)
    : hDPI(from.hDPI), vDPI(from.vDPI), pageBox(from.pageBox), pageWidth(from.pageWidth),
      pageHeight(from.pageHeight), rotate(from.rotate), fillColor(from.fillColor), strokeColor(from.strokeColor),
      blendMode(from.blendMode), fillOpacity(from.fillOpacity), strokeOpacity(from.strokeOpacity),
      softMasked(from.softMasked),
      fillOverprint(from.fillOverprint), strokeOverprint(from.strokeOverprint), lineWidth(from.lineWidth),
      flatness(from.flatness), lineJoin(from.lineJoin), lineCap(from.lineCap), miterLimit(from.miterLimit),
      strokeAdjust(from.strokeAdjust), font(from.font), fontSize(from.fontSize), charSpace(from.charSpace),
      wordSpace(from.wordSpace), horizScaling(from.horizScaling), leading(from.leading), rise(from.rise),
      renderMode(from.renderMode), curX(from.curX), curY(from.curY), lineX(from.lineX), lineY(from.lineY),
      fillPatternGlyph(from.fillPatternGlyph), strokePatternGlyph(from.strokePatternGlyph),
      clipXMin(from.clipXMin), clipYMin(from.clipYMin), clipXMax(from.clipXMax), clipYMax(from.clipYMax),
      lineDash(from.lineDash), lineDashStart(from.lineDashStart), path(from.path), saved(nullptr) {
  std::copy(from.ctm, from.ctm + 6, ctm);
  std::copy(from.textMatrix, from.textMatrix + 6, textMatrix);
  fillColorSpace = from.fillColorSpace ? from.fillColorSpace->copy() : nullptr;
  strokeColorSpace = from.strokeColorSpace ? from.strokeColorSpace->copy() : nullptr;
  fillPattern = from.fillPattern ? from.fillPattern->copy() : nullptr;
  strokePattern = from.strokePattern ? from.strokePattern->copy() : nullptr;
  // Each transfer slot is copied separately, so slots that shared one function receive distinct
  // copies.
  for (int i = 0; i < 4; ++i) transfer[i] = from.transfer[i] ? from.transfer[i]->copy() : nullptr;
}

GfxGraphicsState::~GfxGraphicsState() {
  delete fillColorSpace;
  delete strokeColorSpace;
  delete fillPattern;
  delete strokePattern;
  for (Function* f : transfer) delete f;
  // A file can save thousands of states; unlink the chain and delete it in
  // a loop rather than by recursion.
  GfxGraphicsState* s = saved;
  saved = nullptr;
  // Each saved state has its link cleared before deletion, so its own destructor does not walk the
  // rest of the chain.
  while (s) {
    GfxGraphicsState* next = s->saved;
    s->saved = nullptr;
    delete s;
    s = next;
  }
}

GfxGraphicsState* GfxGraphicsState::copy() const { return new GfxGraphicsState(*this); }

GfxGraphicsState* GfxGraphicsState::save() {
  // The caller must replace its pointer with the returned top, because this state becomes the
  // saved one.
  GfxGraphicsState* top = copy();
  top->saved = this;
  return top;
}

GfxGraphicsState* GfxGraphicsState::restore() {
  // A restore with nothing saved returns the same state unchanged.
  if (!saved) return this;
  GfxGraphicsState* below = saved;
  // The path and text position survive the restore.
  below->path = path;
  below->curX = curX;
  below->curY = curY;
  below->lineX = lineX;
  below->lineY = lineY;
  saved = nullptr;
  // The old top is deleted, so the caller must switch to the returned pointer.
  delete this;
  return below;
}

void GfxGraphicsState::setCTM(double a, double b, double c, double d, double e, double f) {
  const double m[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i) ctm[i] = clampCTM(m[i]);
}

// Pre-multiplies the new matrix onto the current one. For example, translating by (10,20) under a
// scale of 2 gives e = 10*2 = 20 and f = 20*2 = 40.
void GfxGraphicsState::concatCTM(double a, double b, double c, double d, double e, double f) {
  const double a0 = ctm[0], b0 = ctm[1], c0 = ctm[2], d0 = ctm[3], e0 = ctm[4], f0 = ctm[5];
  ctm[0] = clampCTM(a * a0 + b * c0);
  ctm[1] = clampCTM(a * b0 + b * d0);
  ctm[2] = clampCTM(c * a0 + d * c0);
  ctm[3] = clampCTM(c * b0 + d * d0);
  ctm[4] = clampCTM(e * a0 + f * c0 + e0);
  ctm[5] = clampCTM(e * b0 + f * d0 + f0);
}

// The clip box moves with the matrix because it is kept in device space. This shift is not
// clamped.
void GfxGraphicsState::shiftCTM(double tx, double ty) {
  ctm[4] += tx;
  ctm[5] += ty;
  clipXMin += tx;
  clipXMax += tx;
  clipYMin += ty;
  clipYMax += ty;
}

void GfxGraphicsState::setFillColorSpace(GfxColorSpace* cs) {
  // Passing the installed object back would otherwise delete it before storing it.
  if (cs == fillColorSpace) return;
  delete fillColorSpace;
  fillColorSpace = cs;
}

void GfxGraphicsState::setStrokeColorSpace(GfxColorSpace* cs) {
  if (cs == strokeColorSpace) return;
  delete strokeColorSpace;
  strokeColorSpace = cs;
}

void GfxGraphicsState::setFillPattern(GfxPattern* p) {
  if (p == fillPattern) return;
  delete fillPattern;
  fillPattern = p;
}

void GfxGraphicsState::setStrokePattern(GfxPattern* p) {
  if (p == strokePattern) return;
  delete strokePattern;
  strokePattern = p;
}

void GfxGraphicsState::setTransferFunctions(Function* f0, Function* f1, Function* f2, Function* f3) {
  Function* fs[4] = {f0, f1, f2, f3};
  // Deletes only old functions that are absent from the new set, so the same function may be
  // passed back in any slot.
  for (int i = 0; i < 4; ++i) {
    if (transfer[i] && transfer[i] != fs[0] && transfer[i] != fs[1] && transfer[i] != fs[2] &&
        transfer[i] != fs[3])
      delete transfer[i];
  }
  for (int i = 0; i < 4; ++i) transfer[i] = fs[i];
}

void GfxGraphicsState::setLineDash(std::vector<double> dash, double phase) {
  lineDash = std::move(dash);
  lineDashStart = phase;
}

void GfxGraphicsState::setPath(GfxDrawPath* p) {
  // Without this check, reset would delete the object it was given.
  if (p == path.get()) return;
  path.reset(p);
}

// Installs a new empty path instead of emptying the shared one, so saved states that hold the old
// path keep it.
void GfxGraphicsState::clearPath() { path = std::make_shared<GfxDrawPath>(); }

// The device-space box covers every stored point, including Bezier control points, so a curve's
// box can be larger than the curve. An empty path yields all zeros.
void GfxGraphicsState::pathBox(double& xMin, double& yMin, double& xMax, double& yMax) const {
  bool any = false;
  xMin = yMin = xMax = yMax = 0;
  for (int i = 0; i < path->subpathCount(); ++i) {
    const GfxDrawSubpath* s = path->subpath(i);
    for (int j = 0; j < s->pointCount(); ++j) {
      double tx, ty;
      transform(s->x(j), s->y(j), tx, ty);
      if (!any) {
        xMin = xMax = tx;
        yMin = yMax = ty;
        any = true;
      } else {
        xMin = std::min(xMin, tx);
        yMin = std::min(yMin, ty);
        xMax = std::max(xMax, tx);
        yMax = std::max(yMax, ty);
      }
    }
  }
}

// The clip only ever shrinks. Disjoint boxes leave it inverted, with min greater than max.
void GfxGraphicsState::intersectClip(double xMin, double yMin, double xMax, double yMax) {
  if (xMin > clipXMin) clipXMin = xMin;
  if (yMin > clipYMin) clipYMin = yMin;
  if (xMax < clipXMax) clipXMax = xMax;
  if (yMax < clipYMax) clipYMax = yMax;
}

void GfxGraphicsState::clipToPath() {
  double xMin, yMin, xMax, yMax;
  // The clip is narrowed to the path's bounding box, not its outline. An empty path intersects
  // with the zero box at the origin.
  pathBox(xMin, yMin, xMax, yMax);
  intersectClip(xMin, yMin, xMax, yMax);
}

void GfxGraphicsState::clipToStrokeBox() {
  double xMin, yMin, xMax, yMax;
  pathBox(xMin, yMin, xMax, yMax);
  // The box is widened by half the line width, scaled by the largest matrix coefficient per axis.
  // For example, width 2 under ctm [2,0,0,2] gives dx = dy = 2.
  const double w = 0.5 * lineWidth;
  const double dx = w * std::max(fabs(ctm[0]), fabs(ctm[2]));
  const double dy = w * std::max(fabs(ctm[1]), fabs(ctm[3]));
  intersectClip(xMin - dx, yMin - dy, xMax + dx, yMax + dy);
}

void GfxGraphicsState::userClipBox(double& xMin, double& yMin, double& xMax, double& yMax) const {
  const double a = ctm[0], b = ctm[1], c = ctm[2], d = ctm[3], e = ctm[4], f = ctm[5];
  // den is the determinant of the matrix's linear part. If it is zero or its reciprocal is not
  // finite, the box is reported as all zeros.
  const double den = a * d - b * c;
  const double det = 1 / den;
  if (den == 0 || !std::isfinite(det)) {
    xMin = yMin = xMax = yMax = 0;
    return;
  }
  // These are the inverse matrix entries. Each clip corner is mapped back to user space, and the
  // result is the bounding box of the four mapped corners.
  const double ia = d * det, ib = -b * det, ic = -c * det, id = a * det;
  const double ie = (c * f - d * e) * det, iff = (b * e - a * f) * det;
  const double cx[4] = {clipXMin, clipXMax, clipXMin, clipXMax};
  const double cy[4] = {clipYMin, clipYMin, clipYMax, clipYMax};
  for (int i = 0; i < 4; ++i) {
    double ux = ia * cx[i] + ic * cy[i] + ie;
    double uy = ib * cx[i] + id * cy[i] + iff;
    if (i == 0) {
      xMin = xMax = ux;
      yMin = yMax = uy;
    } else {
      xMin = std::min(xMin, ux);
      yMin = std::min(yMin, uy);
      xMax = std::max(xMax, ux);
      yMax = std::max(yMax, uy);
    }
  }
}

double GfxGraphicsState::transformWidth(double w) const {
  // Maps (1,1) and divides its length by √2, which gives an average scale. For example, a uniform
  // scale of 2 gives √(0.5·8) = 2.
  const double x = ctm[0] + ctm[2], y = ctm[1] + ctm[3];
  return w * sqrt(0.5 * (x * x + y * y));
}

double GfxGraphicsState::transformedFontSize() const {
  // This is the device length of the text-space vector (0, fontSize). For example, an identity
  // text matrix, size 10 and ctm scale 2 give 20.
  const double x = textMatrix[2] * fontSize, y = textMatrix[3] * fontSize;
  const double dx = ctm[0] * x + ctm[2] * y, dy = ctm[1] * x + ctm[3] * y;
  return sqrt(dx * dx + dy * dy);
}

void GfxGraphicsState::fontTransform(double& m11, double& m12, double& m21, double& m22) const {
  const double* t = textMatrix;
  const double s = fontSize;
  // This is the linear part of textMatrix times ctm, scaled by fontSize; any translation is
  // ignored.
  m11 = (t[0] * ctm[0] + t[1] * ctm[2]) * s;
  m12 = (t[0] * ctm[1] + t[1] * ctm[3]) * s;
  m21 = (t[2] * ctm[0] + t[3] * ctm[2]) * s;
  m22 = (t[2] * ctm[1] + t[3] * ctm[3]) * s;
}

void GfxGraphicsState::textShift(double tx, double ty) {
  // The shift is in text space and is mapped through the text matrix's linear part before it moves
  // the current point.
  curX += tx * textMatrix[0] + ty * textMatrix[2];
  curY += tx * textMatrix[1] + ty * textMatrix[3];
}

// Assumes a fill space is set; the copy constructor keeps a null space when its source has none.
void GfxGraphicsState::fillColorToRGB(GfxRGBValue& rgb) const { fillColorSpace->toRGB(fillColor, rgb); }

void GfxGraphicsState::strokeColorToRGB(GfxRGBValue& rgb) const { strokeColorSpace->toRGB(strokeColor, rgb); }
