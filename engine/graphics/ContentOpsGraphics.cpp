// Graphics-state, colour, path, painting and clipping operators.

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxPattern.h"

// ----------------------------------------------------- graphics-state params

void ContentInterpreter::opConcat(PdfObject* args, int) {
  // The six operands are multiplied into the current transformation in the state, and the device
  // gets the same six numbers. fontChanged is raised because of this matrix change, so text shown
  // next treats the font as changed.
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = args[i].numberValue();
  state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
  out->onMatrixChange(state, m[0], m[1], m[2], m[3], m[4], m[5]);
  fontChanged = true;
}

void ContentInterpreter::opSetLineWidth(PdfObject* args, int) {
  state->lineWidth = args[0].numberValue();
  out->onLineWidthChange(state);
}

void ContentInterpreter::opSetLineCap(PdfObject* args, int) {
  // The operator table has already checked the operand types, so args[0] is known to be an integer
  // here.
  state->lineCap = args[0].intValue();
  out->onLineCapChange(state);
}

void ContentInterpreter::opSetLineJoin(PdfObject* args, int) {
  state->lineJoin = args[0].intValue();
  out->onLineJoinChange(state);
}

void ContentInterpreter::opSetMiterLimit(PdfObject* args, int) {
  state->miterLimit = args[0].numberValue();
  out->onMiterLimitChange(state);
}

void ContentInterpreter::opSetDash(PdfObject* args, int) {
  // Builds the dash array from the first operand and takes the phase from the second.
  std::vector<double> dash;
  int n = args[0].arrayCount();
  bool anyOn = false, anyNegative = false;
  dash.reserve((size_t)n);
  for (int i = 0; i < n; ++i) {
    PdfObject item;
    args[0].arrayGet(i, &item);
    // A non-number entry reads as 0, so it can only make a pattern all zeros. It can never make a
    // length negative.
    double v = item.numberValue();  // a non-number counts as 0
    item.release();
    if (!std::isfinite(v) || v < 0) anyNegative = true;
    // Examples: [3 0] keeps both lengths; [0 0] has no positive length and [-1 2] has a negative
    // one, so both stroke solid.
    if (v > 0) anyOn = true;
    dash.push_back(v);
  }
  // A pattern that is all zeros or has a negative length cannot be drawn
  // as dashes; it strokes solid.
  if (!anyOn || anyNegative) dash.clear();
  // The phase is passed as read, even when the array was cleared.
  state->setLineDash(std::move(dash), args[1].numberValue());
  out->onLineDashChange(state);
}

void ContentInterpreter::opSetFlatness(PdfObject* args, int) {
  // Clamped first: a huge or NaN value has no integer form.
  double v = args[0].numberValue();
  // The test is written as !(v >= 0) so that NaN also becomes 0. Examples: 250 becomes 100, and
  // 2.7 truncates to 2.
  if (!(v >= 0))
    v = 0;
  else if (v > 100)
    v = 100;
  state->flatness = (int)v;
  out->onFlatnessChange(state);
}

// --------------------------------------------------------------- ExtGState

void ContentInterpreter::setTransfer(PdfObject* obj) {
  // Either name removes all four transfer functions. A name other than these two goes to
  // Function::parseObject further down.
  if (obj->isNameEqual("Default") || obj->isNameEqual("Identity")) {
    state->setTransferFunctions(nullptr, nullptr, nullptr, nullptr);
    out->onTransferChange(state);
    return;
  }
  if (obj->isArray()) {
    // Only an array of exactly four functions is accepted. Any other count leaves the current
    // transfer untouched.
    if (obj->arrayCount() != 4) return;
    Function* funcs[4] = {nullptr, nullptr, nullptr, nullptr};
    bool ok = true;
    // The loop stops at the first entry that does not parse, so the slots after it stay null.
    for (int i = 0; i < 4 && ok; ++i) {
      PdfObject item;
      obj->arrayGet(i, &item);
      funcs[i] = Function::parseObject(&item);
      item.release();
      ok = funcs[i] != nullptr;
    }
    if (!ok) {
      // If any entry fails, all four slots are deleted (null ones included, where delete does
      // nothing) and the state keeps its old functions.
      for (Function* f : funcs) delete f;
      return;
    }
    state->setTransferFunctions(funcs[0], funcs[1], funcs[2], funcs[3]);
    out->onTransferChange(state);
    return;
  }
  // One function goes in the first slot and the other three are null. Any other object type is
  // ignored.
  if (obj->isDict() || obj->isStream() || obj->isName()) {
    Function* f = Function::parseObject(obj);
    if (!f) return;
    state->setTransferFunctions(f, nullptr, nullptr, nullptr);
    out->onTransferChange(state);
  }
}

void ContentInterpreter::opSetExtGState(PdfObject* args, int) {
  PdfObject dict;
  // A name that no resource scope holds, or whose entry is not a dictionary, changes nothing.
  if (!res->findGraphicsStateDict(args[0].nameValue(), &dict) || !dict.isDict()) {
    dict.release();
    return;
  }
  if (trace) {
    printf("  gfx state dict: ");
    dict.dumpTo(stdout);
    printf("\n");
    fflush(stdout);
  }
  PdfObject v;
  // dictLookup returns &v, so both tests look at BM. If parseBlendMode rejects the value, the
  // current mode stays.
  if (dict.dictLookup("BM", &v)->isName() || v.isArray()) {
    int mode;
    if (GfxGraphicsState::parseBlendMode(&v, mode)) {
      state->blendMode = mode;
      out->onBlendModeChange(state);
    }
  }
  v.release();
  // Only numeric values change the opacities. The value is stored as read, without clamping.
  if (dict.dictLookup("ca", &v)->isNumber()) {
    state->fillOpacity = v.numberValue();
    out->onFillOpacityChange(state);
  }
  v.release();
  if (dict.dictLookup("CA", &v)->isNumber()) {
    state->strokeOpacity = v.numberValue();
    out->onStrokeOpacityChange(state);
  }
  v.release();
  // op is read before OP, so OP knows whether op was given. Examples: {OP true} sets both
  // overprints to true; {op false, OP true} leaves fill false and sets stroke true.
  bool haveFillOP = false;
  if (dict.dictLookup("op", &v)->isBool()) {
    haveFillOP = true;
    state->fillOverprint = v.boolValue();
    out->onFillOverprintChange(state);
  }
  v.release();
  if (dict.dictLookup("OP", &v)->isBool()) {
    state->strokeOverprint = v.boolValue();
    out->onStrokeOverprintChange(state);
    if (!haveFillOP) {
      state->fillOverprint = v.boolValue();
      out->onFillOverprintChange(state);
    }
  }
  v.release();
  if (dict.dictLookup("SA", &v)->isBool()) {
    state->strokeAdjust = v.boolValue();
    out->onStrokeAdjustChange(state);
  }
  v.release();
  // TR2 wins over TR. TR is consulted only when TR2 is absent or null.
  dict.dictLookup("TR2", &v);
  if (v.isNull() || v.isNone()) {
    v.release();
    dict.dictLookup("TR", &v);
  }
  if (!v.isNull() && !v.isNone()) setTransfer(&v);
  v.release();
  // /None drops the soft mask and a dictionary installs a new one. Any other value leaves the mask
  // as it is.
  if (dict.dictLookup("SMask", &v)->isNameEqual("None")) {
    out->removeSoftMask(state);
    state->softMasked = false;
  }
  else if (v.isDict())
    setSoftMaskFromDict(&v);
  v.release();
  dict.release();
}

// ------------------------------------------------------------------ colour

void ContentInterpreter::notifyColorSpace(bool stroke) {
  // These route one change to the stroke or fill callback of the device.
  if (stroke)
    out->onStrokeColorSpaceChange(state);
  else
    out->onFillColorSpaceChange(state);
}

void ContentInterpreter::notifyColor(bool stroke) {
  if (stroke)
    out->onStrokeColorChange(state);
  else
    out->onFillColorChange(state);
}

void ContentInterpreter::setColorFromArgs(GfxColorValue& color, PdfObject* args, int numArgs) {
  // Every component is zeroed first, and at most gfxMaxColorComponents operands are copied. For
  // example, rg sets c[0..2] and the remaining components stay 0.
  for (int i = 0; i < gfxMaxColorComponents; ++i) color.c[i] = 0;
  for (int i = 0; i < numArgs && i < gfxMaxColorComponents; ++i) color.c[i] = gfxDoubleToColor(args[i].numberValue());
}

void ContentInterpreter::setDeviceColor(bool stroke, int kind, PdfObject* args, int numArgs) {
  // Inside an uncoloured tiling cell, colour comes from the pattern, so this operator does
  // nothing.
  if (colorOpsIgnored) return;
  // Content often repeats g/rg/k thousands of times: the space in place is
  // kept when it already is that device space. The device still hears of
  // the space each time (the PostScript output writes it with each colour).
  GfxColorSpace* cur = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
  GfxColorSpace* cs = cur;
  // Example: after 1 0 0 rg, a later 0 1 0 rg finds DeviceRGB already in place and reuses that
  // object. Switching to g makes a new DeviceGray space.
  if (!cur || cur->kind() != kind) {
    if (kind == csDeviceGray)
      cs = new GfxDeviceGrayColorSpace();
    else if (kind == csDeviceRGB)
      cs = new GfxDeviceRGBColorSpace();
    else
      cs = new GfxDeviceCMYKColorSpace();
  }
  // A device colour always replaces a pattern on that side.
  if (stroke) {
    state->setStrokePattern(nullptr);
    state->setStrokeColorSpace(cs);
  } else {
    state->setFillPattern(nullptr);
    state->setFillColorSpace(cs);
  }
  notifyColorSpace(stroke);
  // The device hears of the space before the colour, and the colour is written only after the
  // space is set.
  setColorFromArgs(stroke ? state->strokeColor : state->fillColor, args, numArgs);
  notifyColor(stroke);
}

void ContentInterpreter::opSetFillGray(PdfObject* a, int n) { setDeviceColor(false, csDeviceGray, a, n); }
void ContentInterpreter::opSetStrokeGray(PdfObject* a, int n) { setDeviceColor(true, csDeviceGray, a, n); }
void ContentInterpreter::opSetFillRGB(PdfObject* a, int n) { setDeviceColor(false, csDeviceRGB, a, n); }
void ContentInterpreter::opSetStrokeRGB(PdfObject* a, int n) { setDeviceColor(true, csDeviceRGB, a, n); }
void ContentInterpreter::opSetFillCMYK(PdfObject* a, int n) { setDeviceColor(false, csDeviceCMYK, a, n); }
void ContentInterpreter::opSetStrokeCMYK(PdfObject* a, int n) { setDeviceColor(true, csDeviceCMYK, a, n); }

void ContentInterpreter::setColorSpace(bool stroke, PdfObject* args) {
  // The pattern is dropped even when the new space then fails to parse, which leaves the old space
  // in place.
  if (colorOpsIgnored) return;
  if (stroke)
    state->setStrokePattern(nullptr);
  else
    state->setFillPattern(nullptr);
  PdfObject obj;
  // When no scope holds the name, obj is null, and the operand itself is parsed instead (as with a
  // device space name).
  res->findColorSpace(args[0].nameValue(), &obj);
  GfxColorSpace* cs = (obj.isNull() || obj.isNone()) ? GfxColorSpace::parseObject(&args[0])
                                                     : GfxColorSpace::parseObject(&obj);
  obj.release();
  if (!cs) return;
  if (stroke)
    state->setStrokeColorSpace(cs);
  else
    state->setFillColorSpace(cs);
  notifyColorSpace(stroke);
  // A new space starts with its own default colour, not with the previous components.
  cs->defaultColor(stroke ? state->strokeColor : state->fillColor);
  notifyColor(stroke);
}

void ContentInterpreter::opSetFillColorSpace(PdfObject* a, int) { setColorSpace(false, a); }
void ContentInterpreter::opSetStrokeColorSpace(PdfObject* a, int) { setColorSpace(true, a); }

void ContentInterpreter::setColor(bool stroke, PdfObject* args, int numArgs) {
  if (colorOpsIgnored) return;
  GfxColorSpace* cs = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
  // The operand count must equal the space's component count exactly. For example, 2 operands
  // under DeviceRGB change nothing.
  if (numArgs != cs->componentCount()) return;
  if (stroke)
    state->setStrokePattern(nullptr);
  else
    state->setFillPattern(nullptr);
  setColorFromArgs(stroke ? state->strokeColor : state->fillColor, args, numArgs);
  notifyColor(stroke);
}

void ContentInterpreter::opSetFillColor(PdfObject* a, int n) { setColor(false, a, n); }
void ContentInterpreter::opSetStrokeColor(PdfObject* a, int n) { setColor(true, a, n); }

void ContentInterpreter::setColorN(bool stroke, PdfObject* args, int numArgs) {
  if (colorOpsIgnored) return;
  GfxColorSpace* cs = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
  GfxColorValue& color = stroke ? state->strokeColor : state->fillColor;
  // In a pattern space, any leading numbers are components for an uncoloured pattern, and a
  // trailing name selects the pattern.
  if (cs->kind() == csPattern) {
    if (numArgs > 1) {
      GfxColorSpace* under = static_cast<GfxPatternColorSpace*>(cs)->underlying();
      // Example: with a DeviceGray underlying space, 0.5 /P1 scn has 2 operands = 1 + 1 and is
      // accepted. A count mismatch returns before the pattern name is looked up.
      if (!under || numArgs != under->componentCount() + 1) return;
      setColorFromArgs(color, args, numArgs - 1);  // names read as 0
      notifyColor(stroke);
    }
    // A name that does not resolve to a pattern keeps the previous pattern.
    if (numArgs > 0 && args[numArgs - 1].isName()) {
      GfxPattern* pattern = res->findPattern(args[numArgs - 1].nameValue());
      if (pattern) {
        if (stroke) {
          state->setStrokePattern(pattern);
          // The glyph nesting level at selection time is recorded; patternBase uses it to pick the
          // base matrix for this pattern.
          state->strokePatternGlyph = glyphNesting;
        } else {
          state->setFillPattern(pattern);
          state->fillPatternGlyph = glyphNesting;
        }
      }
    }
    return;
  }
  // Outside pattern spaces, this behaves like setColor.
  if (numArgs != cs->componentCount()) return;
  if (stroke)
    state->setStrokePattern(nullptr);
  else
    state->setFillPattern(nullptr);
  setColorFromArgs(color, args, numArgs);
  notifyColor(stroke);
}

void ContentInterpreter::opSetFillColorN(PdfObject* a, int n) { setColorN(false, a, n); }
void ContentInterpreter::opSetStrokeColorN(PdfObject* a, int n) { setColorN(true, a, n); }

// ------------------------------------------------------- path construction

void ContentInterpreter::opMoveTo(PdfObject* a, int) { state->moveTo(a[0].numberValue(), a[1].numberValue()); }

void ContentInterpreter::opLineTo(PdfObject* a, int) {
  // A segment without a current point is ignored. The curve operators below follow the same rule.
  if (!state->hasCurrentPoint()) return;
  state->lineTo(a[0].numberValue(), a[1].numberValue());
}

void ContentInterpreter::opCurveTo(PdfObject* a, int) {
  if (!state->hasCurrentPoint()) return;
  state->curveTo(a[0].numberValue(), a[1].numberValue(), a[2].numberValue(), a[3].numberValue(),
                 a[4].numberValue(), a[5].numberValue());
}

namespace {
// The current point: the end of the last subpath, or a pending move.
void currentPoint(GfxDrawPath* path, double& x, double& y) {
  // After a lone move, or when the path has no subpath yet, the pending move point is the current
  // point. Otherwise it is the end of the last subpath.
  if (path->isJustMoved() || path->subpathCount() == 0) {
    x = path->firstPointX();
    y = path->firstPointY();
  } else {
    GfxDrawSubpath* sp = path->subpath(path->subpathCount() - 1);
    x = sp->lastX();
    y = sp->lastY();
  }
}
}  // namespace

void ContentInterpreter::opCurveTo1(PdfObject* a, int) {
  if (!state->hasCurrentPoint()) return;
  double x1, y1;
  currentPoint(state->getPath(), x1, y1);
  // v: the first control point is the current point.
  state->curveTo(x1, y1, a[0].numberValue(), a[1].numberValue(), a[2].numberValue(), a[3].numberValue());
}

void ContentInterpreter::opCurveTo2(PdfObject* a, int) {
  if (!state->hasCurrentPoint()) return;
  double x3 = a[2].numberValue(), y3 = a[3].numberValue();
  // y: the second control point coincides with the end point.
  state->curveTo(a[0].numberValue(), a[1].numberValue(), x3, y3, x3, y3);
}

void ContentInterpreter::opRectangle(PdfObject* a, int) {
  double x = a[0].numberValue(), y = a[1].numberValue();
  double w = a[2].numberValue(), h = a[3].numberValue();
  // Example: 10 20 30 40 re gives the corners (10,20), (40,20), (40,60), (10,60) and closes the
  // subpath. Negative sizes simply run the other way.
  state->moveTo(x, y);
  state->lineTo(x + w, y);
  state->lineTo(x + w, y + h);
  state->lineTo(x, y + h);
  state->closeSubpath();
}

void ContentInterpreter::opClosePath(PdfObject*, int) {
  if (state->hasCurrentPoint()) state->closeSubpath();
}

// ---------------------------------------------------------- path painting

bool ContentInterpreter::beginPaint() {
  GfxDrawPath* path = state->getPath();
  // Without a current point, the painting operator does nothing and leaves the path as it is.
  if (!path->hasCurrentPoint()) return false;
  // A path holding only a move has nothing to paint. It is still ended, so a pending clip is
  // applied and the path is cleared.
  if (path->subpathCount() == 0) {
    finishPath();
    return false;
  }
  return true;
}

void ContentInterpreter::doFill(bool evenOdd) {
  // A pattern fill space goes to the pattern painters. Any other space is filled by the device
  // with the requested rule.
  if (state->getFillColorSpace()->kind() == csPattern)
    fillWithPattern(evenOdd);
  else if (evenOdd)
    out->fillPathEvenOdd(state);
  else
    out->fillPath(state);
}

void ContentInterpreter::doStroke(bool allowHighlight) {
  if (state->getStrokeColorSpace()->kind() == csPattern) {
    strokeWithPattern();
  } else if (allowHighlight && highlightFill) {
    out->fillPath(state);
    highlightFill = false;
  } else if (smoothCellStrokes) {
    // Smoothing is switched on only around this stroke and turned off again afterwards, leaving
    // the cell's setting for fills.
    out->setVectorSmoothing(true);
    out->strokePath(state);
    out->setVectorSmoothing(false);
  } else {
    out->strokePath(state);
  }
}

void ContentInterpreter::opEndPath(PdfObject*, int) {
  if (!state->hasCurrentPoint()) return;
  finishPath();
}

void ContentInterpreter::opStroke(PdfObject*, int) {
  if (!beginPaint()) return;
  doStroke(false);
  finishPath();
}

void ContentInterpreter::opCloseStroke(PdfObject*, int) {
  if (!beginPaint()) return;
  // The subpath is closed before stroking so the outline includes the closing segment.
  state->closeSubpath();
  doStroke(true);
  finishPath();
}

void ContentInterpreter::opFill(PdfObject*, int) {
  if (!beginPaint()) return;
  doFill(false);
  finishPath();
}

void ContentInterpreter::opEOFill(PdfObject*, int) {
  if (!beginPaint()) return;
  doFill(true);
  finishPath();
}

void ContentInterpreter::opFillStroke(PdfObject*, int) {
  if (!beginPaint()) return;
  // The fill is painted first, so the stroke lies on top of the fill's edge.
  doFill(false);
  doStroke(false);
  finishPath();
}

void ContentInterpreter::opEOFillStroke(PdfObject*, int) {
  if (!beginPaint()) return;
  doFill(true);
  doStroke(false);
  finishPath();
}

void ContentInterpreter::opCloseFillStroke(PdfObject*, int) {
  if (!beginPaint()) return;
  state->closeSubpath();
  doFill(false);
  doStroke(false);
  finishPath();
}

void ContentInterpreter::opCloseEOFillStroke(PdfObject*, int) {
  if (!beginPaint()) return;
  state->closeSubpath();
  doFill(true);
  doStroke(false);
  finishPath();
}

// W and W* only record the rule: 1 for nonzero, 2 for even-odd. finishPath applies the clip after
// the painting operator, so that paint still uses the old clip.
void ContentInterpreter::opClip(PdfObject*, int) { pendingClip = 1; }
void ContentInterpreter::opEOClip(PdfObject*, int) { pendingClip = 2; }

void ContentInterpreter::finishPath() {
  if (state->hasCurrentPoint() && pendingClip != 0) {
    // The state's clip is narrowed before the device is told, so the device reads the new clip
    // from the state.
    state->clipToPath();
    if (pendingClip == 1)
      out->clipToPath(state);
    else
      out->clipToPathEvenOdd(state);
  }
  // Both the pending clip and the path are cleared on every call, clipped or not.
  pendingClip = 0;
  state->clearPath();
}

// ------------------------------------------------------- pattern dispatch

void ContentInterpreter::fillWithPattern(bool evenOdd) {
  // Nothing is painted when the device does not want non-text output, or when a pattern space was
  // set without any pattern being selected.
  if (!out->wantsNonText()) return;
  GfxPattern* pattern = state->getFillPattern();
  if (!pattern) return;
  // Type 1 is tiling and type 2 is shading. Any other type paints nothing.
  if (pattern->type() == 1)
    paintTilingPattern(pattern, false, evenOdd);
  else if (pattern->type() == 2)
    paintShadingPattern(pattern, false, evenOdd);
}

void ContentInterpreter::strokeWithPattern() {
  if (!out->wantsNonText()) return;
  GfxPattern* pattern = state->getStrokePattern();
  if (!pattern) return;
  // Strokes always pass false for the even-odd rule.
  if (pattern->type() == 1)
    paintTilingPattern(pattern, true, false);
  else if (pattern->type() == 2)
    paintShadingPattern(pattern, true, false);
}


