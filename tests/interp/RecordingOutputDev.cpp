/*
 * Implements an output device that turns each interpreter callback into one text line appended to
 * a trace buffer, so tests can compare the calls as strings. Numbers are printed with %g, colours
 * as the colour space kind followed by the raw integer components, and paths as m, l, c and h
 * tokens. Lines appear in the order the calls arrive. paintStencilMask and paintImage pass the
 * call on to the OutputDev base after recording it. The mask, group and soft mask calls only
 * record.
 */
#include "tests/interp/RecordingOutputDev.h"

#include <cstdio>

#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "engine/core/object/PdfObject.h"
#include "engine/graphics/font/GfxFont.h"

namespace {
std::string num(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Reads only componentCount entries and prints them as stored integers. In the shown traces a
// colour of 1 1 0 prints as "65536 65536 0".
std::string color(GfxColorSpace* cs, const GfxColorValue& c) {
  std::string s = "cs" + std::to_string(cs->kind());
  int n = cs->componentCount();
  for (int i = 0; i < n; ++i) s += " " + std::to_string(c.c[i]);
  return s;
}
}  // namespace

// The purpose is handed to setPurpose and not kept here. Only topDown is stored.
RecordingOutputDev::RecordingOutputDev(OutputPurpose purpose, bool topDown) : topDown(topDown) {
  setPurpose(purpose);
}

// Every line ends in a newline, which the tests' drawing() and count() rely on to split the trace.
void RecordingOutputDev::line(const std::string& s) { text += s + "\n"; }

// A subpath's first point becomes "m". A point with its curve flag set and two more points after
// it becomes "c" with all three points. Anything else becomes "l". For points p0, p1 (curve), p2,
// p3 this gives "m p0 c p1 p2 p3". Closed subpaths end in "h", and subpaths are separated by
// single spaces.
std::string RecordingOutputDev::pathText(GfxGraphicsState* state) {
  std::string s;
  GfxDrawPath* path = state->getPath();
  for (int i = 0; i < path->subpathCount(); ++i) {
    GfxDrawSubpath* sp = path->subpath(i);
    if (!s.empty()) s += " ";
    s += "m " + num(sp->x(0)) + " " + num(sp->y(0));
    for (int j = 1; j < sp->pointCount();) {
      if (sp->curveFlag(j) && j + 2 < sp->pointCount()) {
        s += " c";
        for (int k = 0; k < 3; ++k) s += " " + num(sp->x(j + k)) + " " + num(sp->y(j + k));
        j += 3;
      } else {
        s += " l " + num(sp->x(j)) + " " + num(sp->y(j));
        ++j;
      }
    }
    if (sp->isClosed()) s += " h";
  }
  // A path that holds only a pending move shows that point as "move x y". A path with nothing at
  // all prints "(empty)", so the line is never blank after the operation name.
  if (path->isJustMoved()) s += (s.empty() ? "" : " ") + std::string("move ") + num(path->firstPointX()) + " " +
                                num(path->firstPointY());
  return s.empty() ? "(empty)" : s;
}

void RecordingOutputDev::beginPage(int pageNum, GfxGraphicsState*) { line("beginPage " + std::to_string(pageNum)); }
void RecordingOutputDev::finishPage() { line("finishPage"); }
void RecordingOutputDev::flush() { line("flush"); }

// The base class is updated first, so the device's own default matrix is set before the line is
// recorded.
void RecordingOutputDev::setDefaultMatrix(const double* m) {
  OutputDev::setDefaultMatrix(m);
  std::string s = "setDefaultMatrix";
  for (int i = 0; i < 6; ++i) s += " " + num(m[i]);
  line(s);
}

void RecordingOutputDev::refreshAllState(GfxGraphicsState*) { line("refreshAllState"); }
void RecordingOutputDev::onSaveState(GfxGraphicsState*) { line("saveState"); }
// Records the line width of the state after the restore, which lets tests tell which state came
// back. For example, "lineWidth 1" after a form that set 3 w.
void RecordingOutputDev::onRestoreState(GfxGraphicsState* state) {
  line("restoreState lineWidth " + num(state->lineWidth));
}

// a to f is the matrix that was just concatenated, and the ctm values are the full matrix
// afterwards. A form matrix 2 0 0 2 5 5 applied on the identity prints the same six numbers twice.
void RecordingOutputDev::onMatrixChange(GfxGraphicsState* state, double a, double b, double c, double d, double e,
                                        double f) {
  std::string s = "matrix " + num(a) + " " + num(b) + " " + num(c) + " " + num(d) + " " + num(e) + " " + num(f) +
                  " ctm";
  for (int i = 0; i < 6; ++i) s += " " + num(state->ctm[i]);
  line(s);
}

// Prints the dash array, then the phase. A dash of 3 on, 1 off at phase 0 prints "lineDash [3 1]
// 0".
void RecordingOutputDev::onLineDashChange(GfxGraphicsState* state) {
  std::string s = "lineDash [";
  for (int i = 0; i < state->getLineDashLength(); ++i) s += (i ? " " : "") + num(state->getLineDash()[i]);
  line(s + "] " + num(state->getLineDashStart()));
}

// Integer-valued state fields go through std::to_string. Real-valued ones go through num.
void RecordingOutputDev::onFlatnessChange(GfxGraphicsState* state) { line("flatness " + std::to_string(state->flatness)); }
void RecordingOutputDev::onLineJoinChange(GfxGraphicsState* state) { line("lineJoin " + std::to_string(state->lineJoin)); }
void RecordingOutputDev::onLineCapChange(GfxGraphicsState* state) { line("lineCap " + std::to_string(state->lineCap)); }
void RecordingOutputDev::onMiterLimitChange(GfxGraphicsState* state) { line("miterLimit " + num(state->miterLimit)); }
void RecordingOutputDev::onLineWidthChange(GfxGraphicsState* state) { line("lineWidth " + num(state->lineWidth)); }
void RecordingOutputDev::onStrokeAdjustChange(GfxGraphicsState* state) {
  line("strokeAdjust " + std::to_string(state->strokeAdjust));
}
void RecordingOutputDev::onFillColorSpaceChange(GfxGraphicsState* state) {
  line("fillColorSpace cs" + std::to_string(state->getFillColorSpace()->kind()));
}
void RecordingOutputDev::onStrokeColorSpaceChange(GfxGraphicsState* state) {
  line("strokeColorSpace cs" + std::to_string(state->getStrokeColorSpace()->kind()));
}
void RecordingOutputDev::onFillColorChange(GfxGraphicsState* state) {
  line("fillColor " + color(state->getFillColorSpace(), state->fillColor));
}
void RecordingOutputDev::onStrokeColorChange(GfxGraphicsState* state) {
  line("strokeColor " + color(state->getStrokeColorSpace(), state->strokeColor));
}
void RecordingOutputDev::onBlendModeChange(GfxGraphicsState* state) { line("blendMode " + std::to_string(state->blendMode)); }
void RecordingOutputDev::onFillOpacityChange(GfxGraphicsState* state) { line("fillOpacity " + num(state->fillOpacity)); }
void RecordingOutputDev::onStrokeOpacityChange(GfxGraphicsState* state) {
  line("strokeOpacity " + num(state->strokeOpacity));
}
void RecordingOutputDev::onFillOverprintChange(GfxGraphicsState* state) {
  line("fillOverprint " + std::to_string(state->fillOverprint));
}
void RecordingOutputDev::onStrokeOverprintChange(GfxGraphicsState* state) {
  line("strokeOverprint " + std::to_string(state->strokeOverprint));
}
// Each of the four transfer slots prints "f" followed by its function type, or "-" when it is
// empty.
void RecordingOutputDev::onTransferChange(GfxGraphicsState* state) {
  std::string s = "transfer";
  for (int i = 0; i < 4; ++i) s += state->getTransfer(i) ? " f" + std::to_string(state->getTransfer(i)->type()) : " -";
  line(s);
}
// The path operations all share pathText, so only the operation name differs between these lines.
void RecordingOutputDev::strokePath(GfxGraphicsState* state) { line("stroke " + pathText(state)); }
void RecordingOutputDev::fillPath(GfxGraphicsState* state) { line("fill " + pathText(state)); }
void RecordingOutputDev::fillPathEvenOdd(GfxGraphicsState* state) { line("eofill " + pathText(state)); }
void RecordingOutputDev::clipToPath(GfxGraphicsState* state) { line("clip " + pathText(state)); }
void RecordingOutputDev::clipToPathEvenOdd(GfxGraphicsState* state) { line("eoclip " + pathText(state)); }
void RecordingOutputDev::removeSoftMask(GfxGraphicsState*) { line("removeSoftMask"); }

namespace {
// Prints the decode low value and range of the first component only. A gray image with /Decode [1
// 0] shows "decode 1 -1", and the other components' decode values never appear.
std::string tableText(GfxImageColorTable* t) {
  return "cs" + std::to_string(t->colorSpace()->kind()) + " bpc " + std::to_string(t->bitsPerComponent()) +
         " decode " + num(t->decodeLowAt(0)) + " " + num(t->decodeRangeAt(0));
}
// Only indirect references add " ref N", with the object number and no generation. Inline images
// pass no reference, so nothing is appended.
std::string refText(PdfObject* ref) {
  return ref && ref->isRef() ? " ref " + std::to_string(ref->refNumber()) : std::string();
}
std::string boxText(const double* b) { return num(b[0]) + " " + num(b[1]) + " " + num(b[2]) + " " + num(b[3]); }
}  // namespace

// Records the call, then forwards it to OutputDev so the base behaviour still runs.
void RecordingOutputDev::paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width,
                                          int height, bool invert, bool inlineImg) {
  line("paintStencilMask " + std::to_string(width) + "x" + std::to_string(height) + (invert ? " invert" : "") +
       (inlineImg ? " inline" : "") + refText(ref));
  OutputDev::paintStencilMask(state, ref, str, width, height, invert, inlineImg);
}

// maskColors holds a minimum and maximum for each component, hence twice componentCount entries. A
// gray image with /Mask [0 10] prints "keys 0 10", placed before "inline" and the reference.
void RecordingOutputDev::paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                    GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) {
  std::string keys;
  if (maskColors) {
    keys = " keys";
    for (int i = 0; i < 2 * colorTable->componentCount(); ++i) keys += " " + std::to_string(maskColors[i]);
  }
  line("paintImage " + std::to_string(width) + "x" + std::to_string(height) + " " + tableText(colorTable) + keys +
       (inlineImg ? " inline" : "") + refText(ref));
  OutputDev::paintImage(state, ref, str, width, height, colorTable, maskColors, inlineImg);
}

// Records only. Neither stream is read, and the call is not forwarded.
void RecordingOutputDev::drawImageWithMask(GfxGraphicsState*, PdfObject* ref, Stream*, int width, int height,
                                           GfxImageColorTable* colorTable, Stream*, int maskWidth, int maskHeight,
                                           bool maskInvert) {
  line("drawImageWithMask " + std::to_string(width) + "x" + std::to_string(height) + " " + tableText(colorTable) +
       " mask " + std::to_string(maskWidth) + "x" + std::to_string(maskHeight) + (maskInvert ? " invert" : "") +
       refText(ref));
}

void RecordingOutputDev::drawImageWithSoftMask(GfxGraphicsState*, PdfObject* ref, Stream*, int width, int height,
                                               GfxImageColorTable* colorTable, Stream*, int maskWidth,
                                               int maskHeight, GfxImageColorTable* maskColorTable) {
  line("drawImageWithSoftMask " + std::to_string(width) + "x" + std::to_string(height) + " " +
       tableText(colorTable) + " smask " + std::to_string(maskWidth) + "x" + std::to_string(maskHeight) + " " +
       tableText(maskColorTable) + refText(ref));
}

// The blending space is printed only when one is given. Blend mode and opacities are read from the
// state at the moment the group opens, so the trace shows the values the group is opened with.
void RecordingOutputDev::openGroup(GfxGraphicsState* state, const double* bbox, GfxColorSpace* blendingSpace,
                                   bool isolated, bool knockout, bool forSoftMask) {
  line("openGroup " + boxText(bbox) + (blendingSpace ? " cs" + std::to_string(blendingSpace->kind()) : "") +
       (isolated ? " isolated" : "") + (knockout ? " knockout" : "") + (forSoftMask ? " softmask" : "") +
       " bm " + std::to_string(state->blendMode) + " ca " + num(state->fillOpacity) + " CA " +
       num(state->strokeOpacity));
}

void RecordingOutputDev::closeGroup(GfxGraphicsState*) { line("closeGroup"); }

void RecordingOutputDev::compositeGroup(GfxGraphicsState*, const double* bbox) {
  line("compositeGroup " + boxText(bbox));
}

// Expects at least three backdrop entries and prints them as raw integers. A /BC of [0.5 1 0]
// showed as "32768 65536 0". For the transfer function only its presence is printed.
void RecordingOutputDev::installSoftMask(GfxGraphicsState*, const double* bbox, bool alpha, Function* transfer,
                                         const int32_t* backdropColor) {
  line("installSoftMask " + boxText(bbox) + (alpha ? " alpha" : " luminosity") + (transfer ? " transfer" : "") +
       " backdrop " + std::to_string(backdropColor[0]) + " " + std::to_string(backdropColor[1]) + " " +
       std::to_string(backdropColor[2]));
}

void RecordingOutputDev::beginOpiImage(GfxGraphicsState*, PdfDict*) { line("beginOpiImage"); }
void RecordingOutputDev::endOpiImage(GfxGraphicsState*, PdfDict*) { line("endOpiImage"); }
// ------------------------------------------------------------------ text

namespace {
// curX and curY are the current text point, printed after the text-related events.
std::string pos(GfxGraphicsState* state) { return "at " + num(state->curX) + " " + num(state->curY); }

// Writes each byte as two lowercase hex digits inside angle brackets. The cast to unsigned char
// keeps bytes of 0x80 and above from producing a negative shift or index. An empty string prints
// "<>".
std::string bytesText(GString* s) {
  static const char* hex = "0123456789abcdef";
  std::string t = "<";
  for (int i = 0; i < s->length(); ++i) {
    unsigned char c = (unsigned char)s->charAt(i);
    t += hex[c >> 4];
    t += hex[c & 15];
  }
  return t + ">";
}
}  // namespace

// The tag is always printed. The name prints as "-" when it is missing, and "none" stands in for
// both when no font is set.
void RecordingOutputDev::onFontChange(GfxGraphicsState* state) {
  std::string s = "font ";
  if (state->font)
    s += std::string(state->font->tag()->cString()) + " " +
         (state->font->name() ? state->font->name()->cString() : "-");
  else
    s += "none";
  line(s + " size " + num(state->fontSize));
}
void RecordingOutputDev::onTextMatrixChange(GfxGraphicsState* state) {
  std::string s = "textMatrix";
  for (int i = 0; i < 6; ++i) s += " " + num(state->textMatrix[i]);
  line(s);
}
void RecordingOutputDev::onCharSpacingChange(GfxGraphicsState* state) { line("charSpacing " + num(state->charSpace)); }
void RecordingOutputDev::onRenderModeChange(GfxGraphicsState* state) {
  line("renderMode " + std::to_string(state->renderMode));
}
void RecordingOutputDev::onTextRiseChange(GfxGraphicsState* state) { line("rise " + num(state->rise)); }
void RecordingOutputDev::onWordSpacingChange(GfxGraphicsState* state) { line("wordSpacing " + num(state->wordSpace)); }
void RecordingOutputDev::onHorizontalScalingChange(GfxGraphicsState* state) {
  line("horizScaling " + num(state->horizScaling));
}
void RecordingOutputDev::onTextPositionChange(GfxGraphicsState* state) {
  line("textPosition line " + num(state->lineX) + " " + num(state->lineY) + " " + pos(state));
}
void RecordingOutputDev::onTextShift(GfxGraphicsState* state, double amount) {
  line("textShift " + num(amount) + " " + pos(state));
}
void RecordingOutputDev::beginTextOperator(GfxGraphicsState*) { line("beginTextOp"); }
void RecordingOutputDev::endTextOperator(GfxGraphicsState* state) { line("endTextOp " + pos(state)); }
void RecordingOutputDev::beginShownString(GfxGraphicsState*, GString* s) { line("beginString " + bytesText(s)); }
void RecordingOutputDev::endShownString(GfxGraphicsState* state) { line("endString " + pos(state)); }
// Each Unicode value is printed as at least four uppercase hex digits. With unicodeCount 0 the
// line simply ends in " u".
void RecordingOutputDev::drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy,
                                       double originX, double originY, int code, int nBytes,
                                       const uint32_t* unicode, int unicodeCount) {
  std::string s = "char " + std::to_string(code) + " bytes " + std::to_string(nBytes) + " at " + num(x) + " " +
                  num(y) + " adv " + num(dx) + " " + num(dy) + " origin " + num(originX) + " " + num(originY) +
                  " render " + std::to_string(state->renderMode) + " u";
  for (int i = 0; i < unicodeCount; ++i) {
    char buf[16];
    snprintf(buf, sizeof buf, " %04X", unicode[i]);
    s += buf;
  }
  line(s);
}
void RecordingOutputDev::drawWholeString(GfxGraphicsState* state, GString* s) {
  line("string " + bytesText(s) + " " + pos(state));
}
// The current matrix is included so tests can check how the glyph is placed. The return value is
// the type3Cached field unchanged, so a test decides the interpreter's answer by setting that
// field.
bool RecordingOutputDev::beginType3Glyph(GfxGraphicsState* state, double x, double y, double dx, double dy, int code,
                                         const uint32_t* unicode, int unicodeCount) {
  std::string s = "beginType3Glyph " + std::to_string(code) + " at " + num(x) + " " + num(y) + " adv " + num(dx) +
                  " " + num(dy) + " ctm";
  for (int i = 0; i < 6; ++i) s += " " + num(state->ctm[i]);
  s += " u";
  for (int i = 0; i < unicodeCount; ++i) {
    char buf[16];
    snprintf(buf, sizeof buf, " %04X", unicode[i]);
    s += buf;
  }
  line(s);
  return type3Cached;
}
void RecordingOutputDev::endType3Glyph(GfxGraphicsState*) { line("endType3Glyph"); }
void RecordingOutputDev::endTextObject(GfxGraphicsState*) { line("endTextObject"); }
// setType3GlyphWidth and setType3GlyphMetrics record only the numbers passed to them. The state
// argument is ignored.
void RecordingOutputDev::setType3GlyphWidth(GfxGraphicsState*, double wx, double wy) {
  line("type3Width " + num(wx) + " " + num(wy));
}
void RecordingOutputDev::setType3GlyphMetrics(GfxGraphicsState*, double wx, double wy, double llx, double lly,
                                              double urx, double ury) {
  line("type3Metrics " + num(wx) + " " + num(wy) + " " + num(llx) + " " + num(lly) + " " + num(urx) + " " + num(ury));
}
