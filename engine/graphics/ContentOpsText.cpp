// Text operators, the string-showing step and Type 3 glyph runs.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/base/GString.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"

// ------------------------------------------------------------ text state

void ContentInterpreter::opSetCharSpacing(PdfObject* args, int) {
  state->charSpace = args[0].numberValue();
  out->onCharSpacingChange(state);
}

void ContentInterpreter::opSetWordSpacing(PdfObject* args, int) {
  state->wordSpace = args[0].numberValue();
  out->onWordSpacingChange(state);
}

void ContentInterpreter::opSetHorizScaling(PdfObject* args, int) {
  state->horizScaling = args[0].numberValue() * 0.01;
  out->onHorizontalScalingChange(state);
  fontChanged = true;
}

void ContentInterpreter::opSetTextLeading(PdfObject* args, int) { state->leading = args[0].numberValue(); }

void ContentInterpreter::opSetTextRender(PdfObject* args, int) {
  state->renderMode = args[0].intValue();
  out->onRenderModeChange(state);
}

void ContentInterpreter::opSetTextRise(PdfObject* args, int) {
  state->rise = args[0].numberValue();
  out->onTextRiseChange(state);
}

// A name that finds no font, or finds an entry that is no usable font,
// still shows its text: in a standard font, as a font whose program cannot
// be loaded does (other readers do the same; nothing at all would hide it).
GfxFont* ContentInterpreter::fallbackFont() {
  if (!fallbackFont_) {
    PdfObject dict;
    dict.makeDict(xref);
    PdfObject v;
    dict.dictValue()->appendCopy("Type", v.makeName("Font"));
    v.release();
    dict.dictValue()->appendCopy("Subtype", v.makeName("Type1"));
    v.release();
    dict.dictValue()->appendCopy("BaseFont", v.makeName("Times-Roman"));
    v.release();
    // An identity no object of a file can have (generations end at 65535).
    fallbackFont_.reset(GfxFont::createFromDict(xref, "", 0, 65536, dict.dictValue()));
    dict.release();
  }
  return fallbackFont_ && fallbackFont_->isOk() ? fallbackFont_.get() : nullptr;
}

void ContentInterpreter::opSetFont(PdfObject* args, int) {
  GfxFont* font = res->findFont(args[0].nameValue());
  if (!font) font = fallbackFont();
  if (!font) return;
  if (trace) {
    printf("  font: tag=%s name='%s' %g\n", font->tag()->cString(), font->name() ? font->name()->cString() : "???",
           args[1].numberValue());
    fflush(stdout);
  }
  state->font = font;
  state->fontSize = args[1].numberValue();
  fontChanged = true;
}

// ------------------------------------------------- text objects, moves

void ContentInterpreter::moveText(double tx, double ty) {
  const double* m = state->textMatrix;
  state->lineX = tx;
  state->lineY = ty;
  state->curX = tx * m[0] + ty * m[2] + m[4];
  state->curY = tx * m[1] + ty * m[3] + m[5];
}

void ContentInterpreter::opBeginText(PdfObject*, int) {
  double* m = state->textMatrix;
  m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1, m[4] = 0, m[5] = 0;
  moveText(0, 0);
  out->onTextMatrixChange(state);
  out->onTextPositionChange(state);
  fontChanged = true;
}

void ContentInterpreter::opEndText(PdfObject*, int) { out->endTextObject(state); }

void ContentInterpreter::opTextMove(PdfObject* args, int) {
  moveText(state->lineX + args[0].numberValue(), state->lineY + args[1].numberValue());
  out->onTextPositionChange(state);
}

void ContentInterpreter::opTextMoveSet(PdfObject* args, int) {
  state->leading = -args[1].numberValue();
  opTextMove(args, 2);
}

void ContentInterpreter::opSetTextMatrix(PdfObject* args, int) {
  for (int i = 0; i < 6; ++i) state->textMatrix[i] = args[i].numberValue();
  moveText(0, 0);
  out->onTextMatrixChange(state);
  out->onTextPositionChange(state);
  fontChanged = true;
}

void ContentInterpreter::opTextNextLine(PdfObject*, int) {
  moveText(state->lineX, state->lineY - state->leading);
  out->onTextPositionChange(state);
}

// ---------------------------------------------------------------- showing

bool ContentInterpreter::beginShowing() {
  if (!state->font) return false;
  if (fontChanged) {
    out->onFontChange(state);
    fontChanged = false;
  }
  return true;
}

void ContentInterpreter::endShowing() {
  paintPatternText();
  out->endTextOperator(state);
}

// Glyphs filled or stroked with a pattern come back from the device as
// outlines and are painted as a path is, so the pattern goes through the
// same clip-then-tile-or-shade steps as a filled path. Once per showing
// operator: the colours, render mode and CTM cannot change inside one, and
// later text still paints over earlier text. A clipping mode's clip is the
// device's own and takes effect at the end of the text object as before.
void ContentInterpreter::paintPatternText() {
  GfxDrawPath* outline = out->takePatternTextOutline(state);
  const bool fills = state->renderModeFills();
  const bool strokes = state->renderModeStrokes();
  if (!outline) {
    clipPatternText(fills, strokes);
    return;
  }
  GfxDrawPath* kept = GfxDrawPath::copyFrom(state->getPath());
  state->setPath(outline);
  if (fills) doFill(false);
  if (strokes) doStroke(false);
  state->setPath(kept);
}

// A device that keeps no glyph outlines clips to the text it was shown:
// each painted side in turn (fill, then stroke, as glyphs are painted) in a
// saved state; a pattern side is painted over the box the device gives,
// which lies inside its clip, and a side in a plain colour the device paints
// itself.
void ContentInterpreter::clipPatternText(bool fills, bool strokes) {
  const GfxColorSpace* fcs = state->getFillColorSpace();
  const GfxColorSpace* scs = state->getStrokeColorSpace();
  const bool fillPattern = fills && fcs && fcs->kind() == csPattern;
  const bool strokePattern = strokes && scs && scs->kind() == csPattern;
  if (!fillPattern && !strokePattern) return;
  for (int side = 0; side < 2; ++side) {
    const bool stroke = side == 1;
    if (stroke ? !strokes : !fills) continue;
    const bool pattern = stroke ? strokePattern : fillPattern;
    GfxDrawPath* kept = GfxDrawPath::copyFrom(state->getPath());
    pushGraphicsState();
    double box[4];
    if (out->clipToShownText(state, stroke, pattern, box) && pattern) {
      if (stroke) {
        // The stroke's pattern fills the stroked outlines' clip.
        state->setFillColorSpace(state->getStrokeColorSpace()->copy());
        state->fillColor = state->strokeColor;
        state->setFillPattern(state->getStrokePattern() ? state->getStrokePattern()->copy() : nullptr);
        state->fillPatternGlyph = state->strokePatternGlyph;
        out->onFillColorSpaceChange(state);
        out->onFillColorChange(state);
      }
      GfxDrawPath* area = new GfxDrawPath();
      area->moveTo(box[0], box[1]);
      area->lineTo(box[2], box[1]);
      area->lineTo(box[2], box[3]);
      area->lineTo(box[0], box[3]);
      area->closePath();
      state->setPath(area);
      fillWithPattern(false);
    }
    popGraphicsState();
    state->setPath(kept);
  }
}

void ContentInterpreter::opShowText(PdfObject* args, int) {
  if (!beginShowing()) return;
  out->beginTextOperator(state);
  showString(args[0].stringValue());
  endShowing();
}

void ContentInterpreter::opMoveShowText(PdfObject* args, int) {
  if (!beginShowing()) return;
  moveText(state->lineX, state->lineY - state->leading);
  out->onTextPositionChange(state);
  out->beginTextOperator(state);
  showString(args[0].stringValue());
  endShowing();
}

void ContentInterpreter::opMoveSetShowText(PdfObject* args, int) {
  if (!beginShowing()) return;
  state->wordSpace = args[0].numberValue();
  state->charSpace = args[1].numberValue();
  moveText(state->lineX, state->lineY - state->leading);
  out->onWordSpacingChange(state);
  out->onCharSpacingChange(state);
  out->onTextPositionChange(state);
  out->beginTextOperator(state);
  showString(args[2].stringValue());
  endShowing();
}

void ContentInterpreter::opShowSpaceText(PdfObject* args, int) {
  if (!beginShowing()) return;
  out->beginTextOperator(state);
  bool vertical = state->font->writingMode() == 1;
  PdfObject* arr = &args[0];
  for (int i = 0; i < arr->arrayCount(); ++i) {
    ScopedObject item;
    arr->arrayGet(i, item.get());
    if (item->isNumber()) {
      double n = item->numberValue();
      double fs = std::fabs(state->fontSize);
      if (vertical)
        state->textShift(0, -n * 0.001 * fs);
      else
        state->textShift(-n * 0.001 * fs * state->horizScaling, 0);
      out->onTextShift(state, n);
    } else if (item->isString()) {
      showString(item->stringValue());
    }
    // The font can only change through a glyph procedure, which runs in
    // a state of its own; the state's font stays set.
  }
  endShowing();
}

void ContentInterpreter::showString(GString* s) {
  GfxFont* font = state->font;
  if (!font) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s->cString());
  const int len = s->length();
  const bool charByChar = out->wantsCharByChar();
  if (charByChar) out->beginShownString(state, s);

  const double* tm = state->textMatrix;
  const double riseX = state->rise * tm[2], riseY = state->rise * tm[3];
  const double fs = state->fontSize, cs = state->charSpace, ws = state->wordSpace, h = state->horizScaling;
  const bool vertical = font->writingMode() == 1;

  int code, uLen;
  uint32_t u[8];
  double dx, dy, ox, oy;
  if (font->type() == fontProgramType3 && !font->isCIDFont() && out->runsType3Glyphs()) {
    showType3String(static_cast<Gfx8BitFont*>(font), p, len, riseX, riseY);
  } else if (charByChar) {
    for (int pos = 0; pos < len;) {
      int n = font->nextChar(p + pos, len - pos, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
      if (n <= 0) break;
      bool space = n == 1 && p[pos] == 32;
      if (vertical) {
        dx = dx * fs;
        dy = dy * fs + cs + (space ? ws : 0);
      } else {
        dx = (dx * fs + cs + (space ? ws : 0)) * h;
        dy = dy * fs;
      }
      double tdx = dx * tm[0] + dy * tm[2], tdy = dx * tm[1] + dy * tm[3];
      ox *= fs;
      oy *= fs;
      double tox = ox * tm[0] + oy * tm[2], toy = ox * tm[1] + oy * tm[3];
      out->drawCharacter(state, state->curX + riseX, state->curY + riseY, tdx, tdy, tox, toy, code, n, u, uLen);
      state->shiftPosition(tdx, tdy);
      pos += n;
    }
  } else {
    double sx = 0, sy = 0;
    int nc = 0, ns = 0;
    for (int pos = 0; pos < len;) {
      int n = font->nextChar(p + pos, len - pos, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
      if (n <= 0) break;
      sx += dx;
      sy += dy;
      ++nc;
      if (n == 1 && p[pos] == 32) ++ns;
      pos += n;
    }
    if (vertical) {
      dx = sx * fs;
      dy = nc * cs + sy * fs + ns * ws;
    } else {
      dx = (nc * cs + sx * fs + ns * ws) * h;
      dy = sy * fs;
    }
    double tdx = dx * tm[0] + dy * tm[2], tdy = dx * tm[1] + dy * tm[3];
    out->drawWholeString(state, s);
    state->shiftPosition(tdx, tdy);
  }

  if (charByChar) out->endShownString(state);
  opCounter += 10 * len;
}

void ContentInterpreter::showType3String(Gfx8BitFont* font, const uint8_t* p, int len, double riseX, double riseY) {
  const double* tm = state->textMatrix;
  const double fs = state->fontSize, cs = state->charSpace, ws = state->wordSpace, h = state->horizScaling;
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = state->ctm[i];
  const double* fm = font->fontMatrix();
  // The glyph matrix: font matrix, then text matrix and size, then CTM.
  double p0 = tm[0] * m[0] + tm[1] * m[2], p1 = tm[0] * m[1] + tm[1] * m[3];
  double p2 = tm[2] * m[0] + tm[3] * m[2], p3 = tm[2] * m[1] + tm[3] * m[3];
  double g0 = (fm[0] * p0 + fm[1] * p2) * fs * h, g1 = (fm[0] * p1 + fm[1] * p3) * fs;
  double g2 = (fm[2] * p0 + fm[3] * p2) * fs * h, g3 = (fm[2] * p1 + fm[3] * p3) * fs;

  const double lineX = state->lineX, lineY = state->lineY;
  double curX = state->curX, curY = state->curY;
  PdfParser* outerParser = parser;
  int code, uLen;
  uint32_t u[8];
  double dx, dy, ox, oy;
  for (int pos = 0; pos < len;) {
    int n = font->nextChar(p + pos, len - pos, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
    if (n <= 0) break;
    dx = dx * fs + cs;
    if (n == 1 && p[pos] == 32) dx += ws;
    dx *= h;
    dy *= fs;
    double tdx = dx * tm[0] + dy * tm[2], tdy = dx * tm[1] + dy * tm[3];
    double x = curX + riseX, y = curY + riseY;
    int depth = saveDepth;
    pushGraphicsState();
    // No room for another saved state: the glyph cannot run in a state of
    // its own, so it is skipped (the text still advances).
    if (saveDepth > depth) {
      state->setCTM(g0, g1, g2, g3, x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5]);
      out->onMatrixChange(state, 1, 0, 0, 1, 0, 0);
      if (!out->beginType3Glyph(state, x, y, tdx, tdy, code, u, uLen)) {
        ScopedObject proc;
        font->charProc(code, proc.get());
        // Glyph procedures share the nesting limit of forms and pattern
        // cells, so a glyph that shows itself stops there; glyphs nested in
        // a glyph also share one budget of runs.
        bool runIt = proc->isStream();
        if (glyphNesting == 0)
          nestedGlyphRuns = 0;
        else if (runIt && ++nestedGlyphRuns > maxNestedGlyphRuns)
          runIt = false;
        if (runIt) {
          // A pattern the glyph selects maps to glyph space; one it
          // inherits keeps the base of the content that selected it.
          std::array<double, 6> outer;
          std::copy(baseMtx, baseMtx + 6, outer.begin());
          glyphBases.push_back(outer);
          std::copy(state->ctm, state->ctm + 6, baseMtx);
          ++glyphNesting;
          runNested(proc.get(), font->type3Resources());
          --glyphNesting;
          std::copy(outer.begin(), outer.end(), baseMtx);
          glyphBases.pop_back();
        }
        out->endType3Glyph(state);
      }
    }
    popGraphicsState();
    curX += tdx;
    curY += tdy;
    state->curX = curX;
    state->curY = curY;
    state->moveTo(curX, curY);
    state->lineX = lineX;
    state->lineY = lineY;
    pos += n;
  }
  parser = outerParser;
}

// ---------------------------------------------------- Type 3 glyph metrics

void ContentInterpreter::opSetCharWidth(PdfObject* args, int) {
  out->setType3GlyphWidth(state, args[0].numberValue(), args[1].numberValue());
}

void ContentInterpreter::opSetCacheDevice(PdfObject* args, int) {
  out->setType3GlyphMetrics(state, args[0].numberValue(), args[1].numberValue(), args[2].numberValue(),
                            args[3].numberValue(), args[4].numberValue(), args[5].numberValue());
}
