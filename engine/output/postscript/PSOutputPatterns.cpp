// PostScript output: tiling patterns (one-glyph Type 3 fonts shown in a
// grid), function, axial and radial shadings (variables and a call of the
// procedure set's recursive fills), forms as named procedures, PostScript
// XObjects.
#include <cmath>

#include "engine/core/document/PdfPage.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/GfxShading.h"
#include "engine/output/postscript/PSOutputDev.h"

namespace {

// Pattern cells drawn as glyphs nest at most this deep.
constexpr int maxTilingDepth = 8;
// Columns times rows of one pattern fill; a larger grid is drawn no further.
constexpr int64_t maxTilingCells = int64_t(1) << 22;
// Cells that grids nested in cells show in all, under one outermost
// pattern: each nested glyph runs (and defines its own tile font) once per
// cell around it, uncached, so a cell that paints its own pattern would
// multiply the printer's work at every level. A sixteenth of the raster
// device's cells per page: gs takes about a second for these.
constexpr double maxNestedTilingCells = double(int64_t(1) << 14);

bool okNum(double v) { return std::isfinite(v); }

}  // namespace

void PSOutputDev::fillTilingPattern(GfxGraphicsState* state, PdfObject* content, int paintType, PdfDict* resources,
                                    const double* matrix, const double* bbox, int x0, int y0, int x1, int y1,
                                    double xStep, double yStep) {
  if (tilingDepth >= maxTilingDepth || x1 <= x0 || y1 <= y0 || abandoned()) return;
  if ((int64_t)(x1 - x0) * (int64_t)(y1 - y0) > maxTilingCells) return;
  for (int i = 0; i < 6; ++i)
    if (!okNum(matrix[i])) return;
  if (!okNum(xStep) || !okNum(yStep)) return;
  // A cell that paints its own pattern (directly, through another pattern
  // or a form) paints nothing at the second level.
  Stream* data = content->isStream() ? content->streamValue() : nullptr;
  const int64_t start = data && data->rootStream() ? data->rootStream()->startOffset() : -1;
  for (int64_t open : tilingCellsOpen)
    if (open == start && start >= 0) return;
  const double cells = double(x1 - x0) * double(y1 - y0);
  if (tilingDepth == 0) {
    tilingNestedCells = 0;
  } else {
    const double shown = tilingOuterCells * cells;
    if (tilingNestedCells + shown > maxNestedTilingCells) return;
    tilingNestedCells += shown;
  }
  printText("8 dict begin\n");
  printText("/FontType 3 def\n");
  printText("/FontMatrix [1 0 0 1 0 0] def\n");
  printFormatted("/FontBBox [{0:.4g} {1:.4g} {2:.4g} {3:.4g}] def\n", bbox[0], bbox[1], bbox[2], bbox[3]);
  printText("/Encoding 256 array def\n");
  printText("  0 1 255 { Encoding exch /.notdef put } for\n");
  printText("  Encoding 120 /x put\n");
  printText("/BuildGlyph {\n");
  printText("  exch /CharProcs get exch\n");
  printText("  2 copy known not { pop /.notdef } if\n");
  printText("  get exec\n");
  printText("} bind def\n");
  printText("/BuildChar {\n");
  printText("  1 index /Encoding get exch get\n");
  printText("  1 index /BuildGlyph get exec\n");
  printText("} bind def\n");
  printText("/CharProcs 1 dict def\n");
  printText("CharProcs begin\n");
  PdfRect box{bbox[0], bbox[1], bbox[2], bbox[3]};
  {
    ContentInterpreter interp(xref, this, resources, &box, nullptr, stopCheck, this);
    printText("/x ");
    beginProcedure();
    printText("\n");
    if (paintType == 2) {
      printFormatted("{0:.4g} 0 {1:.4g} {2:.4g} {3:.4g} {4:.4g} setcachedevice\n", xStep, bbox[0], bbox[1],
                     bbox[2], bbox[3]);
    } else if (x0 < x1 - 1) {
      printFormatted("{0:.4g} 0 setcharwidth\n", xStep);
    } else {
      printText("1 0 setcharwidth\n");
    }
    // The cell runs in a state dictionary of its own; an uncoloured cell
    // never sets a colour.
    printText(paintType == 2 ? "q /_lf true def /_ls true def\n" : "q /_lf false def /_ls false def\n");
    const bool wasInType3 = inType3;
    const int savedDepth = gsDepth;
    gsDepth = 0;
    const double outerCells = tilingOuterCells;
    tilingOuterCells = tilingDepth == 0 ? cells : outerCells * cells;
    ++tilingDepth;
    inType3 = true;
    tilingCellsOpen.push_back(start);
    interp.runContents(content, false);
    tilingCellsOpen.pop_back();
    --tilingDepth;
    tilingOuterCells = outerCells;
    inType3 = wasInType3;
    while (gsDepth > 0) {
      printText("Q\n");
      --gsDepth;
    }
    gsDepth = savedDepth;
    printText("Q\n");
    endProcedure();
    printText(" def\n");
  }
  printText("end\n");
  printText("currentdict end\n");
  printFormatted("/PDFTile{0:d} exch definefont pop\n", tilingDepth);
  printFormatted("/PDFTile{0:d} findfont setfont\n", tilingDepth);
  // An uncoloured cell shows in the current fill colour.
  if (paintType == 2) printText("fCol\n");
  printFormatted("gsave [{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g}] concat\n", matrix[0], matrix[1],
                 matrix[2], matrix[3], matrix[4], matrix[5]);
  printFormatted("{0:d} 1 {1:d} {{ {2:.4g} exch {3:.4g} mul m {4:d} 1 {5:d} {{ pop (x) show }} for }} for\n", y0,
                 y1 - 1, xStep * x0, yStep, x0, x1 - 1);
  printText("grestore\n");
  // The font the text operators set stays in force after the pattern.
  if (state->font) onFontChange(state);
}

// Separable levels print only CMYK shadings (their colours go straight to
// the process plates); every shading needs a function here.
bool PSOutputDev::shadingPrintable(GfxShading* shading) {
  GfxColorSpace* cs = shading->colorSpace();
  if (level == psLevel2Sep || level == psLevel3Sep) {
    if (!cs || cs->kind() != csDeviceCMYK) return false;
    processColors |= 15;
  }
  if (shading->functionCount() < 1) return false;
  // A shading sets its own colours, which a cached glyph (d1) may not do:
  // gs stops the job at the first one.
  t3Cacheable = false;
  return true;
}

// The colour's component count (n) and the function (func). A function
// that gives more values than it should or fewer (one for an RGB shading)
// is cut or filled with 0 to the count, as the raster device takes its
// values: more or fewer would stop the job in funcCol's astore.
void PSOutputDev::emitShadingFunctions(GfxShading* shading, bool axial) {
  GfxColorSpace* cs = shading->colorSpace();
  const int n = cs ? cs->componentCount() : 1;
  printFormatted("/n {0:d} def\n", n);
  auto values = [&](Function* f) {
    // An empty procedure (no function, the identity) leaves its inputs.
    return !f || f->type() == -1 ? (axial ? 1 : 2) : f->outputsWritten();
  };
  auto fit = [&](int have, int want) {
    for (int i = want; i < have; ++i) printText("pop ");
    for (int i = have; i < want; ++i) printText("0 ");
    if (have != want) printText("\n");
  };
  const int count = shading->functionCount();
  if (count == 1) {
    const int have = values(shading->function(0));
    printText(have == n ? "/func " : "/func {\n");
    emitFunction(shading->function(0));
    if (have != n) {
      printText("exec\n");
      fit(have, n);
      printText("}\n");
    }
    printText("def\n");
    return;
  }
  printText("/func {\n");
  for (int i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    if (!last) printText(axial ? "dup\n" : "2 copy\n");
    emitFunction(shading->function(i));
    printText("exec\n");
    fit(values(shading->function(i)), 1);
    if (!last) printText(axial ? "exch\n" : "3 1 roll\n");
  }
  fit(count, n);
  printText("} def\n");
}

bool PSOutputDev::fillFunctionShading(GfxGraphicsState*, GfxFunctionShading* shading) {
  // Nothing more of what was abandoned is written (nor drawn elsewhere).
  if (abandoned()) return true;
  if (!shadingPrintable(shading)) return false;
  const double* m = shading->matrix;
  for (int i = 0; i < 6; ++i)
    if (!okNum(m[i])) return false;
  printFormatted("/mat [{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g}] def\n", m[0], m[1], m[2], m[3], m[4], m[5]);
  emitShadingFunctions(shading, false);
  printFormatted("{0:.4g} {1:.4g} {2:.4g} {3:.4g} 0 funcSH\n", shading->x0, shading->y0, shading->x1, shading->y1);
  return true;
}

bool PSOutputDev::fillAxialShading(GfxGraphicsState* state, GfxAxialShading* shading) {
  if (abandoned()) return true;
  if (!shadingPrintable(shading)) return false;
  const double x0 = shading->x0, y0 = shading->y0, x1 = shading->x1, y1 = shading->y1;
  const double dx = x1 - x0, dy = y1 - y0;
  if (!okNum(dx) || !okNum(dy)) return true;
  if (std::fabs(dx) < 0.01 && std::fabs(dy) < 0.01) return true;
  double xMin, yMin, xMax, yMax;
  state->userClipBox(xMin, yMin, xMax, yMax);
  const double len2 = dx * dx + dy * dy;
  double tMin = 0, tMax = 0;
  const double cx[4] = {xMin, xMin, xMax, xMax}, cy[4] = {yMin, yMax, yMin, yMax};
  for (int i = 0; i < 4; ++i) {
    const double t = ((cx[i] - x0) * dx + (cy[i] - y0) * dy) / len2;
    if (i == 0 || t < tMin) tMin = t;
    if (i == 0 || t > tMax) tMax = t;
  }
  if (!shading->extendStart && tMin < 0) tMin = 0;
  if (!shading->extendEnd && tMax > 1) tMax = 1;
  if (!okNum(tMin) || !okNum(tMax)) return true;
  printFormatted("/t0 {0:.4g} def\n", shading->t0);
  printFormatted("/t1 {0:.4g} def\n", shading->t1);
  printFormatted("/dt {0:.4g} def\n", shading->t1 - shading->t0);
  printFormatted("/x0 {0:.4g} def\n", x0);
  printFormatted("/y0 {0:.4g} def\n", y0);
  printFormatted("/dx {0:.4g} def\n", dx);
  printFormatted("/x1 {0:.4g} def\n", x1);
  printFormatted("/y1 {0:.4g} def\n", y1);
  printFormatted("/dy {0:.4g} def\n", dy);
  printFormatted("/xMin {0:.4g} def\n", xMin);
  printFormatted("/yMin {0:.4g} def\n", yMin);
  printFormatted("/xMax {0:.4g} def\n", xMax);
  printFormatted("/yMax {0:.4g} def\n", yMax);
  emitShadingFunctions(shading, true);
  printFormatted("{0:.4g} {1:.4g} 0 axialSH\n", tMin, tMax);
  return true;
}

bool PSOutputDev::fillRadialShading(GfxGraphicsState* state, GfxRadialShading* shading) {
  if (abandoned()) return true;
  if (!shadingPrintable(shading)) return false;
  const double x0 = shading->x0, y0 = shading->y0, r0 = shading->r0;
  const double x1 = shading->x1, y1 = shading->y1, r1 = shading->r1;
  // Non-finite centres or radii would give the recursion nothing to end on.
  if (!okNum(x0) || !okNum(y0) || !okNum(r0) || !okNum(x1) || !okNum(y1) || !okNum(r1)) return true;
  double s, theta;
  bool enclosed;
  if (r0 != r1) {
    s = -r0 / (r1 - r0);
    const double xs = x0 + s * (x1 - x0), ys = y0 + s * (y1 - y0);
    const double d2 = (xs - x0) * (xs - x0) + (ys - y0) * (ys - y0);
    enclosed = d2 <= r0 * r0;
    const double dist = std::sqrt(d2);
    double ratio = dist > 0 ? r0 / dist : 1;
    if (ratio > 1) ratio = 1;
    if (ratio < -1) ratio = -1;
    theta = std::asin(ratio);
    if (r1 < r0) theta = -theta;
  } else {
    s = 0;
    theta = 0;
    enclosed = x0 == x1 && y0 == y1;
  }
  double a1, a2;
  if (enclosed) {
    a1 = 0, a2 = 360;
  } else {
    const double alpha = std::atan2(y1 - y0, x1 - x0);
    a1 = (alpha + theta) * 57.29577951308232 + 90;
    a2 = (alpha - theta) * 57.29577951308232 - 90;
    if (!okNum(a1) || !okNum(a2)) return true;
    // Brought up in one step: a loop adding 360 would not end for a huge
    // difference.
    if (a2 < a1) a2 += 360 * std::ceil((a1 - a2) / 360);
  }
  double xMin, yMin, xMax, yMax;
  state->userClipBox(xMin, yMin, xMax, yMax);
  double sMin, sMax;
  if (enclosed) {
    sMin = 0, sMax = 1;
  } else {
    sMin = 1, sMax = 0;
    const double num[4] = {xMin - (x0 + r0), xMax - (x0 - r0), yMin - (y0 + r0), yMax - (y0 - r0)};
    const double den[4] = {(x1 + r1) - (x0 + r0), (x1 - r1) - (x0 - r0), (y1 + r1) - (y0 + r0),
                           (y1 - r1) - (y0 - r0)};
    for (int i = 0; i < 4; ++i) {
      if (den[i] == 0) continue;
      const double v = num[i] / den[i];
      if (v < sMin) sMin = v;
      else if (v > sMax) sMax = v;
    }
    if (r1 > r0 && sMin < s) sMin = s;
    if (r1 < r0 && sMax > s) sMax = s;
  }
  if (!shading->extendStart && sMin < 0) sMin = 0;
  if (!shading->extendEnd && sMax > 1) sMax = 1;
  if (!okNum(sMin) || !okNum(sMax)) return true;
  printFormatted("/x0 {0:.4g} def\n", x0);
  printFormatted("/x1 {0:.4g} def\n", x1);
  printFormatted("/dx {0:.4g} def\n", x1 - x0);
  printFormatted("/y0 {0:.4g} def\n", y0);
  printFormatted("/y1 {0:.4g} def\n", y1);
  printFormatted("/dy {0:.4g} def\n", y1 - y0);
  printFormatted("/r0 {0:.4g} def\n", r0);
  printFormatted("/r1 {0:.4g} def\n", r1);
  printFormatted("/dr {0:.4g} def\n", r1 - r0);
  printFormatted("/t0 {0:.4g} def\n", shading->t0);
  printFormatted("/t1 {0:.4g} def\n", shading->t1);
  printFormatted("/dt {0:.4g} def\n", shading->t1 - shading->t0);
  printFormatted("/encl {0:s} def\n", enclosed ? "true" : "false");
  printFormatted("/a1 {0:.4g} def\n", a1);
  printFormatted("/a2 {0:.4g} def\n", a2);
  emitShadingFunctions(shading, true);
  printFormatted("{0:.4g} {1:.4g} 0 radialSH\n", sMin, sMax);
  if (enclosed) {
    const bool sep = level == psLevel2Sep || level == psLevel3Sep;
    const char* colorLine = sep ? "{0:.4g} radialCol aload pop k\n" : "{0:.4g} radialCol sc\n";
    // The inside of the smaller circle, then the clip box outside the
    // larger one.
    if ((shading->extendStart && r0 <= r1) || (shading->extendEnd && r0 > r1)) {
      const bool start = shading->extendStart && r0 <= r1;
      printFormatted(colorLine, start ? shading->t0 : shading->t1);
      printFormatted("newpath {0:.4g} {1:.4g} {2:.4g} 0 360 arc h f*\n", start ? x0 : x1, start ? y0 : y1,
                     start ? r0 : r1);
    }
    if ((shading->extendStart && r0 > r1) || (shading->extendEnd && r0 <= r1)) {
      const bool start = shading->extendStart && r0 > r1;
      const double cx = start ? x0 : x1, cy = start ? y0 : y1, r = start ? r0 : r1;
      printFormatted(colorLine, start ? shading->t0 : shading->t1);
      printFormatted("newpath {0:.4g} {1:.4g} {2:.4g} 0 360 arc h\n", cx, cy, r);
      printFormatted("{0:.4g} {1:.4g} m {2:.4g} {3:.4g} l {4:.4g} {5:.4g} l {6:.4g} {7:.4g} l h f*\n", xMin, yMin,
                     xMin, yMax, xMax, yMax, xMax, yMin);
    }
  }
  return true;
}

// ------------------------------------------------------------------- forms

void PSOutputDev::preloadForms(PdfDict* resources) {
  if (!preload || !resources) return;
  if (!firstResourceWalk(resources, "XObject", ResourceWalk::forms)) return;
  forEachXObject(resources, "Form", &formsTried, [this](int num, int gen, PdfObject* obj) { defineForm(num, gen, obj); });
}

void PSOutputDev::defineForm(int num, int gen, PdfObject* form) {
  if (formsDefined.count(psRefKey(num, gen))) return;
  PdfDict* dict = form->streamValue()->streamDict();
  std::vector<double> bbox, matrix;
  if (!gfxLookupNumbers(dict, "BBox", 4, bbox)) return;
  if (!gfxLookupNumbers(dict, "Matrix", 6, matrix)) matrix = {1, 0, 0, 1, 0, 0};
  // Past the room of the set-up's dictionary the form is drawn in place.
  if (!setupNameRoom()) return;
  // Recorded before the content runs, so a form that draws itself ends.
  formsDefined.insert(psRefKey(num, gen));
  const bool item = beginSetupItem({SetupKind::form, num, gen});
  ++setupNames;
  formsOpen.emplace_back(num, gen);
  ScopedObject res;
  dict->lookup("Resources", res.get());
  printFormatted("/f_{0:d}_{1:d} ", num, gen);
  beginProcedure();
  printText("\nq\n");
  printFormatted("[{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g}] cm\n", matrix[0], matrix[1], matrix[2], matrix[3],
                 matrix[4], matrix[5]);
  PdfRect box{bbox[0], bbox[1], bbox[2], bbox[3]};
  {
    ContentInterpreter interp(xref, this, res->isDict() ? res->dictValue() : nullptr, &box, nullptr, stopCheck,
                              this);
    const int savedDepth = gsDepth;
    gsDepth = 0;
    interp.runContents(form, false);
    while (gsDepth > 0) {
      printText("Q\n");
      --gsDepth;
    }
    gsDepth = savedDepth;
  }
  formsOpen.pop_back();
  printText("Q\n");
  endProcedure();
  printText(" def\n");
  if (item) endSetupItem();
}

bool PSOutputDev::drawFormByReference(int num, int gen) {
  // A form drawn inside its own procedure would recurse without end.
  for (const auto& f : formsOpen)
    if (f.first == num && f.second == gen) return true;
  const SetupKey key{SetupKind::form, num, gen};
  if (formsDefined.count(psRefKey(num, gen)) && !itemLeftOut(key)) {
    noteUse(key);
    printFormatted("f_{0:d}_{1:d}\n", num, gen);
    return true;
  }
  // Not among the set-up's procedures (the set-up had no room for it, or
  // it has none): its content is drawn in place.
  return false;
}

void PSOutputDev::emitPostScriptXObject(Stream* psStream, Stream* level1Stream) {
  if (!allowPostScriptXObjects) return;
  Stream* s = (level <= psLevel1Sep && level1Stream) ? level1Stream : psStream;
  if (!s) return;
  s->rewind();
  // The code is the document's: none of its lines may pass for a comment
  // of the job's structure.
  PSDocumentCodeFilter lines;
  std::string text;
  char buf[4096];
  int n = 0, c, last = '\n';
  while ((c = s->readByte()) >= 0) {
    buf[n++] = (char)c;
    last = c;
    if (n == (int)sizeof buf) {
      lines.feed(buf, (size_t)n, &text);
      printBytes(text.data(), (int)text.size());
      text.clear();
      n = 0;
    }
  }
  lines.feed(buf, (size_t)n, &text);
  lines.finish(&text);
  printBytes(text.data(), (int)text.size());
  // A last line of its own must not take the device's next line into a
  // comment.
  if (last != '\n' && last != '\r') printChar('\n');
  s->finish();
}
