// The sh operator, shading-pattern fills and the shading algorithms: each
// shading becomes a sequence of flat-coloured fills on the device.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxDrawPath.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxPattern.h"
#include "engine/graphics/GfxShading.h"
#include "engine/graphics/OutputDev.h"

namespace {

// Tiling cells run from the content decoded once, up to this size (larger
// contents are decoded for each cell as before).
constexpr size_t maxDecodedCellContent = size_t(1) << 20;

// The decoded bytes of a stream object; false when it is not a stream or
// decodes to more than limit bytes.
bool readDecodedContent(PdfObject* obj, std::vector<uint8_t>& out, size_t limit) {
  if (!obj->isStream()) return false;
  Stream* str = obj->streamValue();
  str->rewind();
  uint8_t block[4096];
  bool fits = true;
  for (int n; fits && (n = str->readBlock(block, (int)sizeof(block))) > 0;) {
    if (out.size() + (size_t)n > limit)
      fits = false;
    else
      out.insert(out.end(), block, block + n);
  }
  str->finish();
  return fits;
}

constexpr double kPi = 3.14159265358979323846;
constexpr int shadeMaxDepth = 6;
// Function shadings are cut at least this deep (16 x 16 pieces).
constexpr int shadeFunctionMinDepth = 4;
constexpr int colorDelta = 256;

bool colorsClose(const GfxColorValue& a, const GfxColorValue& b, int n) {
  for (int i = 0; i < n; ++i)
    if (std::abs((int64_t)a.c[i] - (int64_t)b.c[i]) > colorDelta) return false;
  return true;
}

void averageColor(const GfxColorValue& a, const GfxColorValue& b, GfxColorValue& out) {
  for (int i = 0; i < gfxMaxColorComponents; ++i) out.c[i] = (GfxColorComponent)(((int64_t)a.c[i] + b.c[i]) / 2);
}

// Row-vector product: a point is mapped by a, then by b.
void multiplyMatrix(const double* a, const double* b, double* r) {
  double t[6];
  t[0] = a[0] * b[0] + a[1] * b[2];
  t[1] = a[0] * b[1] + a[1] * b[3];
  t[2] = a[2] * b[0] + a[3] * b[2];
  t[3] = a[2] * b[1] + a[3] * b[3];
  t[4] = a[4] * b[0] + a[5] * b[2] + b[4];
  t[5] = a[4] * b[1] + a[5] * b[3] + b[5];
  for (int i = 0; i < 6; ++i) r[i] = t[i];
}

bool invertMatrix(const double* m, double* r) {
  double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || det == 0) return false;
  det = 1 / det;
  r[0] = m[3] * det;
  r[1] = -m[1] * det;
  r[2] = -m[2] * det;
  r[3] = m[0] * det;
  r[4] = (m[2] * m[5] - m[3] * m[4]) * det;
  r[5] = (m[1] * m[4] - m[0] * m[5]) * det;
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(r[i])) return false;
  return true;
}

// Clips to the shading's BBox and leaves the box as the current path;
// false, doing nothing, when the shading has no BBox.
bool clipToShadingBox(GfxGraphicsState* state, OutputDev* out, const GfxShading* shading) {
  if (!shading->hasBBox()) return false;
  double x0, y0, x1, y1;
  shading->bbox(x0, y0, x1, y1);
  state->clearPath();
  state->moveTo(x0, y0);
  state->lineTo(x1, y0);
  state->lineTo(x1, y1);
  state->lineTo(x0, y1);
  state->closeSubpath();
  state->clipToPath();
  out->clipToPath(state);
  return true;
}

}  // namespace

void ContentInterpreter::opShFill(PdfObject* args, int) {
  std::unique_ptr<GfxShading> shading(res->findShading(args[0].nameValue()));
  if (!shading) return;
  GfxDrawPath* kept = GfxDrawPath::copyFrom(state->getPath());
  pushGraphicsState();
  if (clipToShadingBox(state, out, shading.get())) state->clearPath();
  state->setFillColorSpace(shading->colorSpace()->copy());
  out->onFillColorSpaceChange(state);
  shadeAsOneFill(shading.get());
  popGraphicsState();
  state->setPath(kept);
}

void ContentInterpreter::paintShadingPattern(GfxPattern* pattern, bool stroke, bool evenOdd) {
  GfxShadingPattern* sp = static_cast<GfxShadingPattern*>(pattern);
  GfxShading* shading = sp->getShading();
  if (!shading) return;
  GfxDrawPath* kept = GfxDrawPath::copyFrom(state->getPath());
  pushGraphicsState();
  if (clipToShadingBox(state, out, shading)) state->setPath(GfxDrawPath::copyFrom(kept));
  if (stroke) {
    state->clipToStrokeBox();
    out->clipToStrokeOutline(state);
  } else {
    state->clipToPath();
    if (evenOdd)
      out->clipToPathEvenOdd(state);
    else
      out->clipToPath(state);
  }
  state->setFillColorSpace(shading->colorSpace()->copy());
  out->onFillColorSpaceChange(state);
  if (shading->hasBackground()) {
    state->fillColor = shading->background();
    out->onFillColorChange(state);
    out->fillPath(state);
  }
  state->clearPath();
  // Pattern space to the current user space: P x B x C^-1.
  double inv[6], m[6];
  if (invertMatrix(state->ctm, inv)) {
    multiplyMatrix(sp->matrix, patternBase(stroke), m);
    multiplyMatrix(m, inv, m);
    state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
    out->onMatrixChange(state, m[0], m[1], m[2], m[3], m[4], m[5]);
    shadeAsOneFill(shading);
  }
  popGraphicsState();
  state->setPath(kept);
}

void ContentInterpreter::shadeDispatch(GfxShading* shading) {
  bool aa = out->vectorAntialias();
  if (aa) out->setVectorSmoothing(false);
  switch (shading->type()) {
    case 1: shadeFunction(static_cast<GfxFunctionShading*>(shading)); break;
    case 2: shadeAxial(static_cast<GfxAxialShading*>(shading)); break;
    case 3: shadeRadial(static_cast<GfxRadialShading*>(shading)); break;
    case 4:
    case 5: shadeTriangles(static_cast<GfxGouraudTriangleShading*>(shading)); break;
    case 6:
    case 7: shadePatches(static_cast<GfxPatchMeshShading*>(shading)); break;
    default: break;
  }
  if (aa) out->setVectorSmoothing(true);
}

// A shading's pieces share their edges, and a fill without anti-aliasing
// takes every pixel an edge touches, so the pixels along a shared edge are
// painted by both pieces. Opaque, with the normal blend mode, the second
// paint replaces the first; but under a fill opacity, a soft mask or
// another blend mode each piece composites with the backdrop on its own and
// those pixels get it twice: a seam (a soft mask of one half made them half
// again as dark). There the pieces are drawn opaque into an isolated group
// over the clip's box, which is then composited once.
void ContentInterpreter::shadeAsOneFill(GfxShading* shading) {
  if (state->fillOpacity >= 1 && !state->softMasked && state->blendMode == gfxBlendNormal) {
    shadeDispatch(shading);
    return;
  }
  double box[4];
  state->userClipBox(box[0], box[1], box[2], box[3]);
  const double opacity = state->fillOpacity;
  const int blend = state->blendMode;
  pushGraphicsState();
  state->fillOpacity = 1;
  out->onFillOpacityChange(state);
  state->blendMode = gfxBlendNormal;
  out->onBlendModeChange(state);
  out->removeSoftMask(state);
  state->softMasked = false;
  out->openGroup(state, box, nullptr, true, false, false);
  shadeDispatch(shading);
  out->closeGroup(state);
  popGraphicsState();
  if (state->fillOpacity != opacity) {
    state->fillOpacity = opacity;
    out->onFillOpacityChange(state);
  }
  if (state->blendMode != blend) {
    state->blendMode = blend;
    out->onBlendModeChange(state);
  }
  out->compositeGroup(state, box);
}

void ContentInterpreter::fillShadePiece(const GfxColorValue& color) {
  state->fillColor = color;
  out->onFillColorChange(state);
  out->fillPath(state);
  state->clearPath();
}

// ---------------------------------------------------------------- function

void ContentInterpreter::shadeFunction(GfxFunctionShading* shading) {
  if (out->paintsShadings() && out->fillFunctionShading(state, shading)) return;
  const double x0 = shading->x0, y0 = shading->y0, x1 = shading->x1, y1 = shading->y1;
  GfxColorValue c[4];
  shading->colorAt(x0, y0, c[0]);
  shading->colorAt(x0, y1, c[1]);
  shading->colorAt(x1, y0, c[2]);
  shading->colorAt(x1, y1, c[3]);
  shadeFunctionRect(shading, x0, y0, x1, y1, c, 0);
}

// Corners in the order (x0,y0), (x0,y1), (x1,y0), (x1,y1).
void ContentInterpreter::shadeFunctionRect(GfxFunctionShading* shading, double x0, double y0, double x1, double y1,
                                           const GfxColorValue* c, int depth) {
  const int n = shading->colorSpace()->componentCount();
  const double xM = 0.5 * (x0 + x1), yM = 0.5 * (y0 + y1);
  GfxColorValue mid;
  shading->colorAt(xM, yM, mid);
  // Equal corners say little about the inside (a checkerboard's corners
  // are all one colour): the centre must agree too, and the domain is cut
  // into at least 16 x 16 pieces before any piece is taken as flat.
  const bool close = colorsClose(c[0], c[1], n) && colorsClose(c[1], c[2], n) && colorsClose(c[2], c[3], n) &&
                     colorsClose(c[3], c[0], n) && colorsClose(mid, c[0], n);
  if ((close && depth >= shadeFunctionMinDepth) || depth >= shadeMaxDepth) {
    const GfxColorValue& fill = mid;
    const double* m = shading->matrix;
    auto pt = [&](double x, double y, bool first) {
      double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
      if (first)
        state->moveTo(tx, ty);
      else
        state->lineTo(tx, ty);
    };
    pt(x0, y0, true);
    pt(x1, y0, false);
    pt(x1, y1, false);
    pt(x0, y1, false);
    state->closeSubpath();
    fillShadePiece(fill);
    return;
  }
  GfxColorValue l, r, b, t;
  shading->colorAt(x0, yM, l);
  shading->colorAt(x1, yM, r);
  shading->colorAt(xM, y0, b);
  shading->colorAt(xM, y1, t);
  GfxColorValue q0[4] = {c[0], l, b, mid};
  GfxColorValue q1[4] = {l, c[1], mid, t};
  GfxColorValue q2[4] = {b, mid, c[2], r};
  GfxColorValue q3[4] = {mid, t, r, c[3]};
  shadeFunctionRect(shading, x0, y0, xM, yM, q0, depth + 1);
  shadeFunctionRect(shading, x0, yM, xM, y1, q1, depth + 1);
  shadeFunctionRect(shading, xM, y0, x1, yM, q2, depth + 1);
  shadeFunctionRect(shading, xM, yM, x1, y1, q3, depth + 1);
}

// ------------------------------------------------------------------ axial

void ContentInterpreter::shadeAxial(GfxAxialShading* shading) {
  if (out->paintsShadings() && out->fillAxialShading(state, shading)) return;
  const int n = shading->colorSpace()->componentCount();
  double xMin, yMin, xMax, yMax;
  state->userClipBox(xMin, yMin, xMax, yMax);
  const double x0 = shading->x0, y0 = shading->y0;
  double dx = shading->x1 - x0, dy = shading->y1 - y0;
  const bool dxZero = !(std::fabs(dx) >= 0.01), dyZero = !(std::fabs(dy) >= 0.01);
  if (dxZero) dx = 0;
  if (dyZero) dy = 0;
  double tMin = 0, tMax = 0;
  if (!(dxZero && dyZero)) {
    const double mul = 1 / (dx * dx + dy * dy);
    const double cx[4] = {xMin, xMin, xMax, xMax}, cy[4] = {yMin, yMax, yMin, yMax};
    for (int i = 0; i < 4; ++i) {
      double t = ((cx[i] - x0) * dx + (cy[i] - y0) * dy) * mul;
      if (i == 0 || t < tMin) tMin = t;
      if (i == 0 || t > tMax) tMax = t;
    }
    if (tMin < 0 && !shading->extendStart) tMin = 0;
    if (tMax > 1 && !shading->extendEnd) tMax = 1;
  }
  if (!std::isfinite(tMin) || !std::isfinite(tMax)) return;
  const double t0 = shading->t0, t1 = shading->t1;
  auto colorAt = [&](double t, GfxColorValue& c) {
    double p = t < 0 ? t0 : t > 1 ? t1 : t0 + (t1 - t0) * t;
    shading->colorAt(p, c);
  };
  // Along a band edge (points px - s*dy, py + s*dx) a point's s does not
  // depend on t: the clip box's corners span the same s range on every
  // edge. Cutting each edge by the box instead left out a box corner lying
  // between two edges of one band (a triangle of the clip unpainted where a
  // wide band, such as an extend, passes a corner).
  double sLo = 0, sHi = 0;
  if (!dxZero && !dyZero) {
    const double cx[4] = {xMin, xMin, xMax, xMax}, cy[4] = {yMin, yMax, yMin, yMax};
    const double mul = 1 / (dx * dx + dy * dy);
    for (int k = 0; k < 4; ++k) {
      const double sk = (-(cx[k] - x0) * dy + (cy[k] - y0) * dx) * mul;
      if (k == 0 || sk < sLo) sLo = sk;
      if (k == 0 || sk > sHi) sHi = sk;
    }
  }
  // The band edge at t: the perpendicular to the axis across the clip box.
  auto edge = [&](double t, double& ax, double& ay, double& bx, double& by) {
    const double px = x0 + t * dx, py = y0 + t * dy;
    if (dxZero && dyZero) {
      ax = bx = px;
      ay = by = py;
    } else if (dxZero) {
      ax = xMin;
      bx = xMax;
      ay = by = py;
    } else if (dyZero) {
      ay = yMin;
      by = yMax;
      ax = bx = px;
    } else {
      ax = px - sLo * dy;
      ay = py + sLo * dx;
      bx = px - sHi * dy;
      by = py + sHi * dx;
    }
  };
  double ta[257];
  int next[257];
  ta[0] = tMin;
  ta[128] = 0.5 * (tMin + tMax);
  ta[256] = tMax;
  next[0] = 128;
  next[128] = 256;
  GfxColorValue c0, c1, avg, mid;
  colorAt(ta[0], c0);
  double ax0, ay0, bx0, by0, ax1, ay1, bx1, by1;
  edge(tMin, ax0, ay0, bx0, by0);
  int i = 0;
  while (i < 256) {
    int j = next[i];
    while (j > i + 1) {
      colorAt(ta[j], c1);
      // Equal ends say nothing of the inside (a function can come back to
      // an earlier colour): the middle must agree too. No cap on a band's
      // span: each extra band edge of a smooth gradient is a place where
      // an unsmoothed fill can leave a seam (soft-mask gradients showed them).
      if (colorsClose(c0, c1, n)) {
        colorAt(0.5 * (ta[i] + ta[j]), mid);
        if (colorsClose(c0, mid, n)) break;
      }
      int k = (i + j) / 2;
      ta[k] = 0.5 * (ta[i] + ta[j]);
      next[i] = k;
      next[k] = j;
      j = k;
    }
    if (j == i + 1) colorAt(ta[j], c1);
    averageColor(c0, c1, avg);
    edge(ta[j], ax1, ay1, bx1, by1);
    state->moveTo(ax0, ay0);
    state->lineTo(bx0, by0);
    state->lineTo(bx1, by1);
    state->lineTo(ax1, ay1);
    state->closeSubpath();
    fillShadePiece(avg);
    ax0 = ax1;
    ay0 = ay1;
    bx0 = bx1;
    by0 = by1;
    c0 = c1;
    i = next[i];
  }
}

// ----------------------------------------------------------------- radial

void ContentInterpreter::shadeRadial(GfxRadialShading* shading) {
  if (out->paintsShadings() && out->fillRadialShading(state, shading)) return;
  const int nComps = shading->colorSpace()->componentCount();
  const double x0 = shading->x0, y0 = shading->y0, r0 = shading->r0;
  const double x1 = shading->x1, y1 = shading->y1, r1 = shading->r1;
  bool enclosed;
  double theta = 0, alpha = 0, sz = 0;
  if (x0 == x1 && y0 == y1) {
    enclosed = true;
  } else if (r0 == r1) {
    enclosed = false;
  } else {
    sz = -r0 / (r1 - r0);
    const double xz = x0 + sz * (x1 - x0), yz = y0 + sz * (y1 - y0);
    enclosed = (xz - x0) * (xz - x0) + (yz - y0) * (yz - y0) <= r0 * r0;
    double q = r0 / std::sqrt((x0 - xz) * (x0 - xz) + (y0 - yz) * (y0 - yz));
    // Rounding can put the ratio just past 1.
    q = std::isfinite(q) ? std::max(-1.0, std::min(1.0, q)) : 0;
    theta = std::asin(q);
    if (r0 > r1) theta = -theta;
  }
  if (!enclosed) alpha = std::atan2(y1 - y0, x1 - x0);

  double xMin, yMin, xMax, yMax;
  state->userClipBox(xMin, yMin, xMax, yMax);
  double sMin, sMax;
  if (enclosed) {
    sMin = 0;
    sMax = 1;
  } else {
    sMin = 1;
    sMax = 0;
    const double dxs = x1 - x0, dys = y1 - y0, drs = r1 - r0;
    auto solve = [&](double num, double den) {
      if (den == 0) return;
      double s = num / den;
      if (s < sMin)
        sMin = s;
      else if (s > sMax)
        sMax = s;
    };
    solve(xMin - x0 - r0, dxs + drs);  // x(s) + r(s) = xMin
    solve(xMax - x0 + r0, dxs - drs);  // x(s) - r(s) = xMax
    solve(yMin - y0 - r0, dys + drs);
    solve(yMax - y0 + r0, dys - drs);
    if (r0 < r1 && sMin < sz) sMin = sz;
    if (r0 > r1 && sMax > sz) sMax = sz;
  }
  if (!shading->extendStart && sMin < 0) sMin = 0;
  if (!shading->extendEnd && sMax > 1) sMax = 1;
  if (!std::isfinite(sMin) || !std::isfinite(sMax)) return;

  double t = 0;
  for (int i = 0; i < 4; ++i) t = std::max(t, std::fabs(state->ctm[i]));
  t *= std::max(std::fabs(r0), std::fabs(r1));
  int n = 3;
  if (t >= 1) {
    double sides = std::floor(kPi / std::acos(1 - 0.1 / t));
    // NaN and huge values stay away from the integer cast.
    n = !(sides > 3) ? 3 : sides > 200 ? 200 : (int)sides;
  }

  const double ta0 = shading->t0, ta1 = shading->t1;
  auto colorAt = [&](double s, GfxColorValue& c) {
    double p = ta0 + s * (ta1 - ta0);
    p = ta0 < ta1 ? std::max(ta0, std::min(ta1, p)) : std::max(ta1, std::min(ta0, p));
    shading->colorAt(p, c);
  };
  auto circle = [&](double s, double& cx, double& cy, double& r) {
    cx = x0 + s * (x1 - x0);
    cy = y0 + s * (y1 - y0);
    r = r0 + s * (r1 - r0);
  };

  int a = 0;
  double sa = sMin;
  GfxColorValue ca, cb, avg, mid;
  colorAt(sa, ca);
  while (a < 256) {
    int b = 256;
    double sb = sMax;
    colorAt(sb, cb);
    while (b - a > 1) {
      // As for axial bands: the middle must agree with the ends too.
      if (colorsClose(ca, cb, nComps) && b < 256) {
        colorAt(0.5 * (sa + sb), mid);
        if (colorsClose(ca, mid, nComps)) break;
      }
      b = (a + b) / 2;
      sb = sMin + ((double)b / 256) * (sMax - sMin);
      colorAt(sb, cb);
    }
    // A pair that stays close across the whole range is still split once.
    averageColor(ca, cb, avg);
    double xa, ya, ra, xb, yb, rb;
    circle(sa, xa, ya, ra);
    circle(sb, xb, yb, rb);
    if (enclosed) {
      state->moveTo(xa + ra, ya);
      for (int k = 1; k < n; ++k) {
        double ang = 2 * kPi * k / n;
        state->lineTo(xa + ra * std::cos(ang), ya + ra * std::sin(ang));
      }
      state->closeSubpath();
      state->moveTo(xb + rb, yb);
      for (int k = 1; k < n; ++k) {
        double ang = -2 * kPi * k / n;
        state->lineTo(xb + rb * std::cos(ang), yb + rb * std::sin(ang));
      }
      state->closeSubpath();
    } else {
      const double start = alpha + theta + kPi / 2;
      const double back = alpha - theta - kPi / 2;
      for (int side = 0; side < 2; ++side) {
        state->moveTo(xa + ra * std::cos(start), ya + ra * std::sin(start));
        for (int k = 0; k < n; ++k) {
          double f = (double)k / n;
          double ang = side == 0 ? start - f * (2 * theta + kPi) : start + f * (kPi - 2 * theta);
          state->lineTo(xb + rb * std::cos(ang), yb + rb * std::sin(ang));
        }
        for (int k = 0; k < n; ++k) {
          double f = (double)k / n;
          double ang = side == 0 ? back + f * (2 * theta - kPi) : back + f * (2 * theta + kPi);
          state->lineTo(xa + ra * std::cos(ang), ya + ra * std::sin(ang));
        }
        state->closeSubpath();
      }
    }
    fillShadePiece(avg);
    a = b;
    sa = sb;
    ca = cb;
  }

  if (!enclosed) return;
  auto circlePath = [&](double cx, double cy, double r) {
    state->moveTo(cx + r, cy);
    for (int k = 1; k < n; ++k) {
      double ang = 2 * kPi * k / n;
      state->lineTo(cx + r * std::cos(ang), cy + r * std::sin(ang));
    }
    state->closeSubpath();
  };
  GfxColorValue c;
  const bool smallStart = r0 <= r1;
  if (smallStart ? shading->extendStart : shading->extendEnd) {
    shading->colorAt(smallStart ? ta0 : ta1, c);
    if (smallStart)
      circlePath(x0, y0, r0);
    else
      circlePath(x1, y1, r1);
    fillShadePiece(c);
  }
  const bool largeStart = r0 > r1;
  if (largeStart ? shading->extendStart : shading->extendEnd) {
    shading->colorAt(largeStart ? ta0 : ta1, c);
    state->moveTo(xMin, yMin);
    state->lineTo(xMin, yMax);
    state->lineTo(xMax, yMax);
    state->lineTo(xMax, yMin);
    state->closeSubpath();
    if (largeStart)
      circlePath(x0, y0, r0);
    else
      circlePath(x1, y1, r1);
    fillShadePiece(c);
  }
}

// ------------------------------------------------------------------ meshes

namespace {

// Mesh pieces are split no further once the points that hold them span
// less than a device pixel both ways: smaller pieces cost a fill each and
// change nothing a pixel can show. Such a piece is painted with its
// corners' mean colour, the colour at its middle.
bool underOnePixel(const double* ctm, const double* x, const double* y, int count) {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int i = 0; i < count; ++i) {
    const double dx = x[i] * ctm[0] + y[i] * ctm[2], dy = x[i] * ctm[1] + y[i] * ctm[3];
    if (i == 0 || dx < x0) x0 = dx;
    if (i == 0 || dx > x1) x1 = dx;
    if (i == 0 || dy < y0) y0 = dy;
    if (i == 0 || dy > y1) y1 = dy;
  }
  return x1 - x0 < 1 && y1 - y0 < 1;
}

// Colours of a mesh's function sampled for the device: a colour map of
// straight pieces is drawn within a level of its exact value.
const int kGouraudLookupSize = 1024;

// Meshes of many pieces start deeper, so each piece is split less.
int meshStartDepth(int count) { return count > 128 ? 3 : count > 64 ? 2 : count > 16 ? 1 : 0; }

// A triangle cut at its edges' midpoints into four, the colours there the
// corners' averages: the pieces at corners 0 and 1, the middle one, then
// the piece at corner 2.
struct TriangleQuarters {
  double x[4][3], y[4][3];
  GfxColorValue c[4][3];
};

void splitTriangle(const double* x, const double* y, const GfxColorValue* c, TriangleQuarters& q) {
  // Points 0 to 2 are the corners, 3 to 5 the midpoints of edges 01, 12, 20.
  static const int piece[4][3] = {{0, 3, 5}, {3, 1, 4}, {3, 4, 5}, {5, 4, 2}};
  const double px[6] = {x[0], x[1], x[2], 0.5 * (x[0] + x[1]), 0.5 * (x[1] + x[2]), 0.5 * (x[2] + x[0])};
  const double py[6] = {y[0], y[1], y[2], 0.5 * (y[0] + y[1]), 0.5 * (y[1] + y[2]), 0.5 * (y[2] + y[0])};
  GfxColorValue mid[3];
  averageColor(c[0], c[1], mid[0]);
  averageColor(c[1], c[2], mid[1]);
  averageColor(c[2], c[0], mid[2]);
  const GfxColorValue* pc[6] = {&c[0], &c[1], &c[2], &mid[0], &mid[1], &mid[2]};
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < 3; ++k) {
      q.x[p][k] = px[piece[p][k]];
      q.y[p][k] = py[piece[p][k]];
      q.c[p][k] = *pc[piece[p][k]];
    }
}

}  // namespace

void ContentInterpreter::shadeTriangles(GfxGouraudTriangleShading* shading) {
  GfxColorSpace* cs = shading->colorSpace();
  const int n = cs->componentCount();
  const int start = meshStartDepth(shading->triangleCount());
  // Device and grey colours are linear in their components, so a device
  // that interpolates per pixel paints what the shading means in one fill.
  const int kind = cs->kind();
  const bool linear = kind == csDeviceGray || kind == csDeviceRGB;
  const bool direct = linear && shading->functionCount() == 0;
  // Where one number varies linearly (a function's parameter, or the one
  // component of a space such as Separation), the colours over the values
  // the mesh uses go to the device once, converted there, and each triangle
  // is filled from them. An index into a palette is not interpolated so.
  const bool oneValue = shading->functionCount() > 0 || (n == 1 && !linear && kind != csIndexed);
  bool lookup = false;
  double tLow = 0, tStep = 0;
  const int count = shading->triangleCount();
  if (oneValue && count > 0) {
    double tHigh = 0;
    for (int i = 0; i < count; ++i) {
      double x[3], y[3], t[3];
      shading->trianglePoints(i, x, y, t);
      for (int k = 0; k < 3; ++k) {
        if ((i == 0 && k == 0) || t[k] < tLow) tLow = t[k];
        if ((i == 0 && k == 0) || t[k] > tHigh) tHigh = t[k];
      }
    }
    const int entries = tHigh > tLow ? kGouraudLookupSize : 1;
    tStep = entries > 1 ? (tHigh - tLow) / (entries - 1) : 0;
    std::vector<GfxColorValue> table((size_t)entries);
    for (int e = 0; e < entries; ++e) {
      const double v = tLow + tStep * e;
      if (shading->functionCount() > 0) {
        const double in[2] = {v, 0};
        shading->evalFunctions(in, table[(size_t)e]);
      } else {
        table[(size_t)e] = GfxColorValue{};
        table[(size_t)e].c[0] = gfxDoubleToColor(v);
      }
    }
    lookup = std::isfinite(tStep) && out->setGouraudLookup(state, table.data(), entries);
  }
  // Other spaces (CMYK, ICC-based, Lab, DeviceN): the device fills between
  // corners converted to red, green, blue, on pieces small enough for that.
  const bool converted = !linear && !oneValue && kind != csIndexed;
  for (int i = 0; i < count; ++i) {
    if (lookup) {
      double x[3], y[3], t[3];
      shading->trianglePoints(i, x, y, t);
      for (double& v : t) v = tStep > 0 ? (v - tLow) / tStep : 0;
      if (out->fillGouraudTriangleLookup(state, x, y, t)) continue;
    }
    double x[3], y[3];
    GfxColorValue c[3];
    shading->triangleAt(i, x[0], y[0], c[0], x[1], y[1], c[1], x[2], y[2], c[2]);
    if (direct && out->fillGouraudTriangle(state, x, y, c)) continue;
    if (converted && shadeTriangleConverted(x, y, c, n, 0)) continue;
    shadeTriangle(x, y, c, n, start);
  }
  if (lookup) out->setGouraudLookup(state, nullptr, 0);
}

bool ContentInterpreter::shadeTriangleConverted(const double* x, const double* y, const GfxColorValue* c, int n,
                                                int depth) {
  GfxColorSpace* cs = state->getFillColorSpace();
  GfxRGBValue rgb[3];
  for (int k = 0; k < 3; ++k) cs->toRGB(c[k], rgb[k]);
  // The true colour at the edge midpoints and the centre against what the
  // device interpolates there, within half a level of 255.
  const double tolerance = 65536.0 / 510;
  const double w[4][3] = {{0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {1 / 3.0, 1 / 3.0, 1 / 3.0}};
  bool fits = true;
  for (int m = 0; m < 4 && fits; ++m) {
    GfxColorValue v{};
    for (int i = 0; i < n; ++i)
      v.c[i] = (GfxColorComponent)std::lround(w[m][0] * c[0].c[i] + w[m][1] * c[1].c[i] + w[m][2] * c[2].c[i]);
    GfxRGBValue t;
    cs->toRGB(v, t);
    const double r = w[m][0] * rgb[0].r + w[m][1] * rgb[1].r + w[m][2] * rgb[2].r;
    const double g = w[m][0] * rgb[0].g + w[m][1] * rgb[1].g + w[m][2] * rgb[2].g;
    const double b = w[m][0] * rgb[0].b + w[m][1] * rgb[1].b + w[m][2] * rgb[2].b;
    fits = std::abs(t.r - r) <= tolerance && std::abs(t.g - g) <= tolerance && std::abs(t.b - b) <= tolerance;
  }
  if (fits || depth >= shadeMaxDepth || underOnePixel(state->ctm, x, y, 3))
    return out->fillGouraudTriangle(state, x, y, c);
  TriangleQuarters quarters;
  splitTriangle(x, y, c, quarters);
  for (int q = 0; q < 4; ++q) {
    // The device refuses all or nothing: once one piece is filled, the
    // rest must be filled too, so a refusal can only come first.
    if (!shadeTriangleConverted(quarters.x[q], quarters.y[q], quarters.c[q], n, depth + 1)) {
      if (q == 0) return false;
      shadeTriangle(quarters.x[q], quarters.y[q], quarters.c[q], n, depth + 1);
    }
  }
  return true;
}

void ContentInterpreter::shadeTriangle(const double* x, const double* y, const GfxColorValue* c, int n, int depth) {
  if ((colorsClose(c[0], c[1], n) && colorsClose(c[1], c[2], n)) || depth >= shadeMaxDepth ||
      underOnePixel(state->ctm, x, y, 3)) {
    state->moveTo(x[0], y[0]);
    state->lineTo(x[1], y[1]);
    state->lineTo(x[2], y[2]);
    state->closeSubpath();
    if (depth < shadeMaxDepth && !(colorsClose(c[0], c[1], n) && colorsClose(c[1], c[2], n))) {
      GfxColorValue mean = c[0];
      for (int i = 0; i < n; ++i)
        mean.c[i] = (GfxColorComponent)(((int64_t)c[0].c[i] + c[1].c[i] + c[2].c[i]) / 3);
      fillShadePiece(mean);
    } else {
      fillShadePiece(c[0]);
    }
    return;
  }
  TriangleQuarters quarters;
  splitTriangle(x, y, c, quarters);
  for (int q = 0; q < 4; ++q) shadeTriangle(quarters.x[q], quarters.y[q], quarters.c[q], n, depth + 1);
}

void ContentInterpreter::shadePatches(GfxPatchMeshShading* shading) {
  const int count = shading->patchCount();
  const int start = meshStartDepth(count);
  for (int i = 0; i < count; ++i) shadePatch(shading, shading->patch(i), start);
}

// With a function, patch colours hold the parameter in their first entry;
// the colours compared and painted are the function's values.
void ContentInterpreter::shadePatch(GfxPatchMeshShading* shading, const GfxMeshPatch& p, int depth,
                                    const GfxColorValue* real) {
  const int n = shading->colorSpace()->componentCount();
  auto realColor = [&](const GfxColorValue& v, GfxColorValue& c) {
    if (shading->functionCount() == 0) {
      c = v;
      return;
    }
    const double in[2] = {v.c[0] / 65536.0, 0};
    shading->evalFunctions(in, c);
  };
  GfxColorValue c00, c01, c11, c10;
  if (real) {
    c00 = real[0];
    c01 = real[1];
    c11 = real[2];
    c10 = real[3];
  } else {
    realColor(p.color[0][0], c00);
    realColor(p.color[0][1], c01);
    realColor(p.color[1][1], c11);
    realColor(p.color[1][0], c10);
  }
  if ((colorsClose(c00, c01, n) && colorsClose(c01, c11, n) && colorsClose(c11, c10, n) &&
       colorsClose(c10, c00, n)) ||
      depth >= shadeMaxDepth || underOnePixel(state->ctm, &p.x[0][0], &p.y[0][0], 16)) {
    GfxColorValue fill = c00;
    if (depth < shadeMaxDepth && !(colorsClose(c00, c01, n) && colorsClose(c01, c11, n) &&
                                   colorsClose(c11, c10, n) && colorsClose(c10, c00, n))) {
      for (int i = 0; i < n; ++i)
        fill.c[i] = (GfxColorComponent)(((int64_t)c00.c[i] + c01.c[i] + c11.c[i] + c10.c[i]) / 4);
    }
    // The boundary from p00 along row 0, down column 3, back along row 3
    // and up column 0. A device that fills it directly spares building the
    // path (a large mesh fills tens of thousands of pieces); a path left
    // from before the shading is filled with the first piece, as always.
    const double bx[13] = {p.x[0][0], p.x[0][1], p.x[0][2], p.x[0][3], p.x[1][3], p.x[2][3], p.x[3][3],
                           p.x[3][2], p.x[3][1], p.x[3][0], p.x[2][0], p.x[1][0], p.x[0][0]};
    const double by[13] = {p.y[0][0], p.y[0][1], p.y[0][2], p.y[0][3], p.y[1][3], p.y[2][3], p.y[3][3],
                           p.y[3][2], p.y[3][1], p.y[3][0], p.y[2][0], p.y[1][0], p.y[0][0]};
    state->fillColor = fill;
    out->onFillColorChange(state);
    if (state->getPath()->subpathCount() == 0 && out->fillClosedCurves(state, bx, by, 4)) return;
    state->moveTo(bx[0], by[0]);
    for (int k = 0; k < 4; ++k)
      state->curveTo(bx[3 * k + 1], by[3 * k + 1], bx[3 * k + 2], by[3 * k + 2], bx[3 * k + 3], by[3 * k + 3]);
    state->closeSubpath();
    out->fillPath(state);
    state->clearPath();
    return;
  }
  // Split each row at 0.5 (columns 0..6), then each resulting column.
  double xx[4][7], yy[4][7];
  auto split = [](const double* a, double* r, int stride) {
    double m01 = 0.5 * (a[0] + a[stride]), m12 = 0.5 * (a[stride] + a[2 * stride]),
           m23 = 0.5 * (a[2 * stride] + a[3 * stride]);
    double m012 = 0.5 * (m01 + m12), m123 = 0.5 * (m12 + m23);
    r[0] = a[0];
    r[1] = m01;
    r[2] = m012;
    r[3] = 0.5 * (m012 + m123);
    r[4] = m123;
    r[5] = m23;
    r[6] = a[3 * stride];
  };
  for (int i = 0; i < 4; ++i) {
    split(p.x[i], xx[i], 1);
    split(p.y[i], yy[i], 1);
  }
  double gx[7][7], gy[7][7];
  for (int j = 0; j < 7; ++j) {
    double colX[4] = {xx[0][j], xx[1][j], xx[2][j], xx[3][j]}, colY[4] = {yy[0][j], yy[1][j], yy[2][j], yy[3][j]};
    double rx[7], ry[7];
    split(colX, rx, 1);
    split(colY, ry, 1);
    for (int i = 0; i < 7; ++i) {
      gx[i][j] = rx[i];
      gy[i][j] = ry[i];
    }
  }
  // Raw corner values (parameters when a function is present) averaged.
  const GfxColorValue& v00 = p.color[0][0];
  const GfxColorValue& v01 = p.color[0][1];
  const GfxColorValue& v10 = p.color[1][0];
  const GfxColorValue& v11 = p.color[1][1];
  GfxColorValue top, bottom, left, right, centre, tmp;
  averageColor(v00, v01, left);    // edge i = 0
  averageColor(v10, v11, right);   // edge i = 3
  averageColor(v00, v10, bottom);  // edge j = 0
  averageColor(v01, v11, top);     // edge j = 3
  averageColor(v00, v11, tmp);
  averageColor(v01, v10, centre);
  averageColor(tmp, centre, centre);
  // Painted colours of the 3 x 3 grid, each point evaluated once for the
  // four sub-patches that share it.
  GfxColorValue rLeft, rRight, rBottom, rTop, rCentre;
  realColor(left, rLeft);
  realColor(right, rRight);
  realColor(bottom, rBottom);
  realColor(top, rTop);
  realColor(centre, rCentre);
  const GfxColorValue* realGrid[3][3] = {{&c00, &rLeft, &c01}, {&rBottom, &rCentre, &rTop}, {&c10, &rRight, &c11}};
  for (int qi = 0; qi < 2; ++qi) {
    for (int qj = 0; qj < 2; ++qj) {
      GfxMeshPatch sub;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          sub.x[i][j] = gx[3 * qi + i][3 * qj + j];
          sub.y[i][j] = gy[3 * qi + i][3 * qj + j];
        }
      // Corner colours of the 3x3 grid of corners.
      const GfxColorValue* grid[3][3] = {{&v00, &left, &v01}, {&bottom, &centre, &top}, {&v10, &right, &v11}};
      sub.color[0][0] = *grid[qi][qj];
      sub.color[0][1] = *grid[qi][qj + 1];
      sub.color[1][0] = *grid[qi + 1][qj];
      sub.color[1][1] = *grid[qi + 1][qj + 1];
      const GfxColorValue subReal[4] = {*realGrid[qi][qj], *realGrid[qi][qj + 1], *realGrid[qi + 1][qj + 1],
                                        *realGrid[qi + 1][qj]};
      shadePatch(shading, sub, depth + 1, subReal);
    }
  }
}

// ------------------------------------------------------------------ tiling

const double* ContentInterpreter::patternBase(bool stroke) const {
  const int level = stroke ? state->strokePatternGlyph : state->fillPatternGlyph;
  if (level >= 0 && level < glyphNesting && (size_t)level < glyphBases.size()) return glyphBases[level].data();
  return baseMtx;
}

void ContentInterpreter::paintTilingPattern(GfxPattern* pattern, bool stroke, bool evenOdd) {
  GfxTilingPattern* tp = static_cast<GfxTilingPattern*>(pattern);
  // Cells that paint with patterns share the nesting limit of forms.
  if (formNesting > maxFormDepth) return;
  // Pattern space to device space (m1), to the current user space (m) and
  // back from device space (inv); a singular matrix draws nothing.
  double m1[6], m[6], inv[6], ctmInv[6];
  multiplyMatrix(tp->matrix, patternBase(stroke), m1);
  if (!invertMatrix(state->ctm, ctmInv) || !invertMatrix(m1, inv)) return;
  multiplyMatrix(m1, ctmInv, m);

  GfxDrawPath* kept = GfxDrawPath::copyFrom(state->getPath());
  pushGraphicsState();
  GfxColorSpace* patternSpace = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
  GfxColorSpace* under =
      patternSpace->kind() == csPattern ? static_cast<GfxPatternColorSpace*>(patternSpace)->underlying() : nullptr;
  if (tp->paintType == 2 && under) {
    // The cells paint in the colour given with the pattern on the side
    // being painted.
    // Both copies first: the pattern space (and its underlying space) goes
    // away with the first replacement.
    const GfxColorValue color = stroke ? state->strokeColor : state->fillColor;
    GfxColorSpace* fillSpace = under->copy();
    GfxColorSpace* strokeSpace = under->copy();
    state->setFillColorSpace(fillSpace);
    out->onFillColorSpaceChange(state);
    state->setStrokeColorSpace(strokeSpace);
    out->onStrokeColorSpaceChange(state);
    state->fillColor = color;
    state->strokeColor = color;
  } else {
    state->setFillColorSpace(new GfxDeviceGrayColorSpace());
    out->onFillColorSpaceChange(state);
    state->setStrokeColorSpace(new GfxDeviceGrayColorSpace());
    out->onStrokeColorSpaceChange(state);
  }
  state->setFillPattern(nullptr);
  out->onFillColorChange(state);
  state->setStrokePattern(nullptr);
  out->onStrokeColorChange(state);

  if (stroke) {
    state->clipToStrokeBox();
    out->clipToStrokeOutline(state);
  } else {
    state->lineWidth = 0;
    out->onLineWidthChange(state);
    state->clipToPath();
    if (evenOdd)
      out->clipToPathEvenOdd(state);
    else
      out->clipToPath(state);
  }
  state->clearPath();

  const double cxMin = state->clipXMin, cyMin = state->clipYMin, cxMax = state->clipXMax, cyMax = state->clipYMax;
  const double xs = std::fabs(tp->xStep), ys = std::fabs(tp->yStep);
  // A zero or unusable step has no cells to repeat.
  if (cxMax >= cxMin && cyMax >= cyMin && xs > 0 && ys > 0 && std::isfinite(xs) && std::isfinite(ys)) {
    double pxMin = 0, pyMin = 0, pxMax = 0, pyMax = 0;
    const double cx[4] = {cxMin, cxMin, cxMax, cxMax}, cy[4] = {cyMin, cyMax, cyMin, cyMax};
    for (int i = 0; i < 4; ++i) {
      const double px = inv[0] * cx[i] + inv[2] * cy[i] + inv[4], py = inv[1] * cx[i] + inv[3] * cy[i] + inv[5];
      if (i == 0 || px < pxMin) pxMin = px;
      if (i == 0 || px > pxMax) pxMax = px;
      if (i == 0 || py < pyMin) pyMin = py;
      if (i == 0 || py > pyMax) pyMax = py;
    }
    const double* bb = tp->bbox;
    const double xi0 = std::ceil((pxMin - bb[2]) / xs), xi1 = std::floor((pxMax - bb[0]) / xs) + 1;
    const double yi0 = std::ceil((pyMin - bb[3]) / ys), yi1 = std::floor((pyMax - bb[1]) / ys) + 1;
    // Cell counts are judged in doubles: NaN and huge values never reach
    // an integer.
    const double cells = (xi1 - xi0) * (yi1 - yi0);
    const double budget = (double)(maxTilingCells - tilingCellsRun);
    if (xi1 > xi0 && yi1 > yi0 && cells <= budget && std::fabs(xi0) < 1e9 && std::fabs(xi1) < 1e9 &&
        std::fabs(yi0) < 1e9 && std::fabs(yi1) < 1e9) {
      const int ix0 = (int)xi0, ix1 = (int)xi1, iy0 = (int)yi0, iy1 = (int)yi1;
      PdfDict* resources = tp->resources()->isDict() ? tp->resources()->dictValue() : nullptr;
      if (out->paintsTilingPatterns()) {
        out->fillTilingPattern(state, tp->contentStream(), tp->paintType, resources, m, bb, ix0, iy0, ix1, iy1, xs,
                               ys);
      } else {
        // Fills in cells are hard-edged, so that cells that meet leave no
        // seam. Strokes keep the smoothing: hard-edged, a line takes every
        // pixel it touches, and lines thinner than a pixel in cells a few
        // pixels apart (hatching) merge into a solid area. Nor are they
        // adjusted: widened to a whole pixel and moved to whole pixels, a
        // grid of such lines comes out twice as dark and unevenly spaced.
        const bool aa = out->vectorAntialias();
        if (aa) out->setVectorSmoothing(false);
        const bool outerSmoothStrokes = smoothCellStrokes;
        smoothCellStrokes = smoothCellStrokes || aa;
        const bool adjusting = out->strokeAdjusting();
        if (adjusting) out->setStrokeAdjusting(false);
        // One nesting level for all cells, counted as forms are.
        FormLevel level(this);
        const bool outerIgnored = colorOpsIgnored;
        colorOpsIgnored = tp->paintType == 2;
        // Seeking, reading and inflating the stream again for every cell
        // cost more than drawing small cells. The bytes outlive the
        // stream object that reads them.
        std::vector<uint8_t> decoded;
        ScopedObject cached;
        PdfObject* cellContent = tp->contentStream();
        if (level && readDecodedContent(cellContent, decoded, maxDecodedCellContent)) {
          cached->makeStream(new MemStream(decoded.data(), 0, (int64_t)decoded.size(), nullptr));
          cellContent = cached.get();
        }
        // Cells nested in these cells spend the same total.
        for (int yi = iy0; level && yi < iy1 && tilingCellsRun < maxTilingCells; ++yi) {
          for (int xi = ix0; xi < ix1 && tilingCellsRun < maxTilingCells; ++xi) {
            ++tilingCellsRun;
            double cell[6] = {m[0], m[1], m[2], m[3], xi * xs * m[0] + yi * ys * m[2] + m[4],
                              xi * xs * m[1] + yi * ys * m[3] + m[5]};
            runForm(cellContent, resources, cell, bb, false, false, nullptr, false, false, false, nullptr, nullptr);
          }
        }
        colorOpsIgnored = outerIgnored;
        if (adjusting) out->setStrokeAdjusting(true);
        smoothCellStrokes = outerSmoothStrokes;
        if (aa) out->setVectorSmoothing(true);
      }
    }
  }
  popGraphicsState();
  state->setPath(kept);
}
