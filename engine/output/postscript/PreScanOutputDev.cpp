#include "engine/output/postscript/PreScanOutputDev.h"

#include <algorithm>
#include <cmath>

#include "engine/core/document/PdfPage.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/output/postscript/PSOutputDev.h"

namespace {

// Bytes the job takes for one point of a path ("123.4 567.8 l\n") and one
// shown character.
constexpr double kPathPointBytes = 14, kCharBytes = 2;
// Pattern cells drawn as glyphs nest at most this deep (as in the job).
constexpr int kMaxCellDepth = 8;

}  // namespace

PreScanOutputDev::PreScanOutputDev(XrefTable* xrefIn, int levelIn) : xref(xrefIn), level(levelIn) {
  setPurpose(outputPurposeView);
  result = 0;
}

void PreScanOutputDev::checkColor(double opacity, bool blendNotNormal) {
  if (opacity != 1 || blendNotNormal) transparency = true;
}

void PreScanOutputDev::addCost(double jobBytes, double workBytes) {
  // A glyph's procedure is in its font, written once a job; the printer
  // runs it for every glyph shown.
  if (glyphDepth == 0) job += jobBytes;
  work += workBytes;
  repeatWork += workBytes;
}

void PreScanOutputDev::notePath(GfxGraphicsState* state) {
  const GfxDrawPath* path = state->getPath();
  if (!path) return;
  double points = 0;
  for (int i = 0; i < path->subpathCount(); ++i) points += path->subpath(i)->pointCount();
  addCost(points * kPathPointBytes, points * kPathPointBytes);
}

void PreScanOutputDev::strokePath(GfxGraphicsState* state) {
  checkColor(state->strokeOpacity, state->blendMode != gfxBlendNormal);
  notePath(state);
}

void PreScanOutputDev::fillPath(GfxGraphicsState* state) {
  checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
  notePath(state);
}

void PreScanOutputDev::fillPathEvenOdd(GfxGraphicsState* state) {
  checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
  notePath(state);
}

void PreScanOutputDev::clipToPath(GfxGraphicsState* state) { notePath(state); }

void PreScanOutputDev::clipToPathEvenOdd(GfxGraphicsState* state) { notePath(state); }

void PreScanOutputDev::clipToStrokeOutline(GfxGraphicsState* state) { notePath(state); }

void PreScanOutputDev::fillTilingPattern(GfxGraphicsState* state, PdfObject* content, int, PdfDict* resources,
                                         const double*, const double* bbox, int x0, int y0, int x1, int y1, double,
                                         double) {
  // The cells are drawn in the state of the fill, stroke or fill.
  checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
  checkColor(state->strokeOpacity, false);
  if (x1 <= x0 || y1 <= y0 || cellDepth >= kMaxCellDepth) return;
  // A cell that paints its own pattern paints nothing at the second level.
  Stream* data = content->isStream() ? content->streamValue() : nullptr;
  const int64_t start = data && data->rootStream() ? data->rootStream()->startOffset() : -1;
  if (start >= 0 && std::find(cellsOpen.begin(), cellsOpen.end(), start) != cellsOpen.end()) return;
  const double cells = double(x1 - x0) * double(y1 - y0);
  const double before = repeatWork;
  PdfRect box{bbox[0], bbox[1], bbox[2], bbox[3]};
  {
    ContentInterpreter interp(xref, this, resources, &box, nullptr, nullptr, nullptr);
    ++cellDepth;
    cellsOpen.push_back(start);
    interp.runContents(content, false);
    cellsOpen.pop_back();
    --cellDepth;
  }
  // The job holds the cell once a fill; the printer draws it in every
  // cell, images that were placed before included.
  const double cell = repeatWork - before;
  work += cell * (cells - 1);
  repeatWork += cell * (cells - 1);
}

void PreScanOutputDev::beginTextOperator(GfxGraphicsState* state) {
  const int mode = state->renderMode;
  if (!(mode & 1)) checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
  if ((mode & 3) == 1 || (mode & 3) == 2) checkColor(state->strokeOpacity, state->blendMode != gfxBlendNormal);
}

void PreScanOutputDev::drawCharacter(GfxGraphicsState*, double, double, double, double, double, double, int, int,
                                     const uint32_t*, int) {
  addCost(kCharBytes, kCharBytes);
}

bool PreScanOutputDev::beginType3Glyph(GfxGraphicsState*, double, double, double, double, int, const uint32_t*,
                                       int) {
  addCost(kCharBytes, kCharBytes);
  ++glyphDepth;
  return false;
}

void PreScanOutputDev::endType3Glyph(GfxGraphicsState*) {
  if (glyphDepth > 0) --glyphDepth;
}

bool PreScanOutputDev::noteImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                 int comps, int bits, bool first) {
  if (width <= 0 || height <= 0) return false;
  const double rowBytes = std::ceil((double)width * comps * bits / 8);
  // The decoded data there is: no more than the stream's filters can make
  // of its bytes (data that ends early is padding, which neither the job
  // nor the printer decodes sample by sample).
  double length = -1, ratio = 1;
  if (str && str->streamDict()) {
    ScopedObject filter, len;
    str->streamDict()->lookup("Length", len.get());
    if (len->isNumber()) length = std::max(0.0, len->numberValue());
    str->streamDict()->lookup("Filter", filter.get());
    auto expand = [&](PdfObject* f) {
      if (f->isNameEqual("FlateDecode") || f->isNameEqual("Fl")) ratio *= 1032;
      else if (f->isNameEqual("LZWDecode") || f->isNameEqual("LZW")) ratio *= 4096;
      else if (f->isNameEqual("RunLengthDecode") || f->isNameEqual("RL")) ratio *= 64;
      else if (!f->isNameEqual("ASCIIHexDecode") && !f->isNameEqual("AHx") && !f->isNameEqual("ASCII85Decode") &&
               !f->isNameEqual("A85"))
        ratio = HUGE_VAL;
    };
    if (filter->isArray()) {
      for (int i = 0; i < filter->arrayCount(); ++i) {
        ScopedObject f;
        filter->arrayGet(i, f.get());
        expand(f.get());
      }
    } else if (!filter->isNull() && !filter->isNone()) {
      expand(filter.get());
    }
  }
  const double claimed = rowBytes * height;
  const double decoded = length >= 0 ? std::min(claimed, length * ratio) : claimed;
  first = first || (ref && ref->isRef() && imagesPlaced.insert({ref->refNumber(), ref->refGeneration()}).second);
  repeatWork += decoded;
  if (first) return true;
  work += decoded;
  // The samples the job holds: where the page is drawn (not in a cell),
  // those the printer's resolution needs at the image's placed size in
  // the part the clip shows, as the job's images are reduced; of them the
  // share the data fills.
  double samples = (double)width * height * (decoded / claimed);
  const double* m = state->ctm;
  if (cellDepth == 0 && glyphDepth == 0) {
    const double xs[4] = {m[4], m[4] + m[0], m[4] + m[2], m[4] + m[0] + m[2]};
    const double ys[4] = {m[5], m[5] + m[1], m[5] + m[3], m[5] + m[1] + m[3]};
    const double bx0 = *std::min_element(xs, xs + 4), bx1 = *std::max_element(xs, xs + 4);
    const double by0 = *std::min_element(ys, ys + 4), by1 = *std::max_element(ys, ys + 4);
    const double vx = std::min(bx1, state->clipXMax) - std::max(bx0, state->clipXMin);
    const double vy = std::min(by1, state->clipYMax) - std::max(by0, state->clipYMin);
    const double area = (bx1 - bx0) * (by1 - by0);
    if (std::isfinite(area) && area > 0) {
      const double visible = std::max(0.0, vx) * std::max(0.0, vy);
      const double perPoint = PSOutputDev::imageDpi * (bits == 1 ? 2 : 1) / 72;
      samples = std::min(samples * std::min(1.0, visible / area), visible * perPoint * perPoint + 1);
    }
  }
  // Level 1: a grey byte (four planes at 1sep) a sample, or a mask's bit,
  // in hexadecimal; levels 2 and 3: the samples, ASCII85 of run-length.
  double perSample;
  if (level == psLevel1) perSample = bits == 1 && comps == 1 ? 0.25 : 2;
  else if (level == psLevel1Sep) perSample = bits == 1 && comps == 1 ? 0.25 : 8;
  else perSample = rowBytes / width * 1.26;
  double bytes = samples * perSample;
  // Levels 2 and 3 send an image XObject's data with its own filters as
  // the document holds it, at any size.
  if (level >= psLevel2 && ref && ratio > 1 && length >= 0) bytes = std::max(bytes, length * 1.26);
  if (glyphDepth == 0) job += bytes;
  return false;
}

void PreScanOutputDev::paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                        bool invert, bool inlineImg) {
  checkColor(state->fillOpacity, state->blendMode != gfxBlendNormal);
  noteImage(state, ref, str, width, height, 1, 1);
  OutputDev::paintStencilMask(state, ref, str, width, height, invert, inlineImg);
}

void PreScanOutputDev::paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                  GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) {
  if (state->blendMode != gfxBlendNormal) transparency = true;
  if (colorTable)
    noteImage(state, ref, str, width, height, colorTable->componentCount(), colorTable->bitsPerComponent());
  OutputDev::paintImage(state, ref, str, width, height, colorTable, maskColors, inlineImg);
}

void PreScanOutputDev::drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width,
                                         int height, GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth,
                                         int maskHeight, bool) {
  if (state->blendMode != gfxBlendNormal) transparency = true;
  // The mask of an image placed the first time goes with it.
  const bool first = colorTable && noteImage(state, ref, str, width, height, colorTable->componentCount(),
                                             colorTable->bitsPerComponent());
  noteImage(state, nullptr, maskStr, maskWidth, maskHeight, 1, 1, first);
}

void PreScanOutputDev::drawImageWithSoftMask(GfxGraphicsState*, PdfObject*, Stream*, int, int, GfxImageColorTable*,
                                             Stream*, int, int, GfxImageColorTable*) {
  transparency = true;
}

void PreScanOutputDev::openGroup(GfxGraphicsState*, const double*, GfxColorSpace*, bool, bool, bool) {
  transparency = true;
}
