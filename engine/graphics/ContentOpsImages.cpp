// XObjects, inline images, the common image step, forms, transparency
// groups and soft masks from the graphics state.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/object/PdfParser.h"
#include "engine/core/stream/ImagePixelReader.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/base/GMem.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxDrawPath.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "engine/graphics/GfxObjectUtil.h"

namespace {

// The long key, or its inline-image abbreviation when the long key is absent.
PdfObject* lookupImageKey(PdfDict* dict, const char* key, const char* abbrev, PdfObject* out) {
  dict->lookup(key, out);
  if ((out->isNull() || out->isNone()) && abbrev) {
    out->release();
    dict->lookup(abbrev, out);
  }
  return out;
}

bool isPresent(const PdfObject* obj) { return !obj->isNull() && !obj->isNone(); }

// An image's ColorSpace (or CS) entry; a name the resources define becomes
// their value, any other name stays as it is.
void lookupImageColorSpace(ResourceScope* res, PdfDict* dict, ScopedObject* out) {
  lookupImageKey(dict, "ColorSpace", "CS", out->get());
  if (!(*out)->isName()) return;
  ScopedObject found;
  res->findColorSpace((*out)->nameValue(), found.get());
  if (isPresent(found.get())) {
    out->reset();
    found->moveTo(out->get());
  }
}

// Sizes an image must have before any device sees it: positive sides, a
// row that fits an int, and a sample count within the pixel budget.
bool imageSizeOk(int width, int height, int components, int bits) {
  if (width <= 0 || height <= 0) return false;
  const int64_t rowBits = (int64_t)width * components * bits;
  if (rowBits / 8 + 1 > (int64_t)INT_MAX / 2) return false;
  return (int64_t)width * height <= ContentInterpreter::maxImagePixels;
}

bool bitsOk(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Reads the six numbers of a Matrix entry; the identity when it is not an
// array of six. Items that are not numbers count as 0.
void readMatrix(PdfDict* dict, double* m) {
  static const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) m[i] = identity[i];
  ScopedObject obj;
  dict->lookup("Matrix", obj.get());
  if (!obj->isArray() || obj->arrayCount() != 6) return;
  for (int i = 0; i < 6; ++i) {
    ScopedObject item;
    obj->arrayGet(i, item.get());
    m[i] = item->numberValue();
  }
}

// BBox as four numbers; false when it is not an array of four numbers.
bool readBBox(PdfDict* dict, double* bbox) {
  std::vector<double> v;
  if (!gfxLookupNumbers(dict, "BBox", 4, v)) return false;
  for (int i = 0; i < 4; ++i) bbox[i] = v[i];
  return true;
}

// What every drawing of a form needs from its dictionary.
struct FormParts {
  double bbox[4];
  double matrix[6];
  ScopedObject resObj;
  PdfDict* resources = nullptr;  // in resObj; null when not a dictionary
};

// False when the form has no dictionary or no usable BBox.
bool readFormParts(PdfObject* form, FormParts* parts) {
  PdfDict* dict = form->streamDictValue();
  if (!dict || !readBBox(dict, parts->bbox)) return false;
  readMatrix(dict, parts->matrix);
  dict->lookup("Resources", parts->resObj.get());
  parts->resources = parts->resObj->isDict() ? parts->resObj->dictValue() : nullptr;
  return true;
}

// A transparency group's blending space (CS) and its I and K flags; each
// is left as it was when its entry is missing or of the wrong type.
void readGroupAttributes(PdfObject* group, std::unique_ptr<GfxColorSpace>* blendingSpace, bool* isolated,
                         bool* knockout) {
  ScopedObject v;
  group->dictLookup("CS", v.get());
  if (isPresent(v.get())) blendingSpace->reset(GfxColorSpace::parseObject(v.get()));
  v.reset();
  if (group->dictLookup("I", v.get())->isBool()) *isolated = v->boolValue();
  v.reset();
  if (group->dictLookup("K", v.get())->isBool()) *knockout = v->boolValue();
}

}  // namespace

// ------------------------------------------------------------------- Do

void ContentInterpreter::opXObject(PdfObject* args, int) {
  const char* name = args[0].nameValue();
  ScopedObject obj;
  if (!res->findXObject(name, obj.get()) || !obj->isStream()) return;
  PdfDict* dict = obj->streamDictValue();
  // An image or form in a group that is off is not drawn.
  ScopedObject oc;
  dict->lookupRaw("OC", oc.get());
  if (!oc->isNull() && !oc->isNone() && !optionalContentVisible(*oc.get())) return;
  ScopedObject opi;
  dict->lookup("OPI", opi.get());
  PdfDict* opiDict = opi->isDict() ? opi->dictValue() : nullptr;
  if (opiDict) out->beginOpiImage(state, opiDict);
  ScopedObject subtype;
  dict->lookup("Subtype", subtype.get());
  if (subtype->isNameEqual("Image")) {
    if (out->wantsNonText()) {
      ScopedObject ref;
      res->findXObjectRef(name, ref.get());
      renderImage(ref.get(), obj->streamValue(), false);
    }
  } else if (subtype->isNameEqual("Form")) {
    ScopedObject ref;
    res->findXObjectRef(name, ref.get());
    if (!(out->drawsFormsByReference() && ref->isRef() &&
          out->drawFormByReference(ref->refNumber(), ref->refGeneration())))
      drawFormXObject(obj.get());
  } else if (subtype->isNameEqual("PS")) {
    ScopedObject level1;
    dict->lookup("Level1", level1.get());
    out->emitPostScriptXObject(obj->streamValue(), level1->isStream() ? level1->streamValue() : nullptr);
  }
  if (opiDict) out->endOpiImage(state, opiDict);
}

// ------------------------------------------------------------ inline images

Stream* ContentInterpreter::readInlineImage() {
  if (!parser) return nullptr;
  PdfObject dict;
  dict.makeDict(xref);
  PdfObject obj;
  parser->readObject(&obj);
  bool ended = false;  // reached ID (or a parse error as a value)
  while (!obj.isEOF()) {
    if (obj.isCommandEqual("ID")) {
      ended = true;
      break;
    }
    if (obj.isName()) {
      char* key = duplicateCString(obj.nameValue());
      obj.release();
      parser->readObject(&obj);
      if (obj.isEOF()) {
        checkedFree(key);
        break;
      }
      if (obj.isError() || obj.isCommandEqual("ID")) {
        // Either way the data starts here; an ID as a value is no value.
        checkedFree(key);
        ended = true;
        break;
      }
      dict.dictValue()->append(key, &obj);
      obj.release();
    } else {
      obj.release();
    }
    parser->readObject(&obj);
  }
  obj.release();
  Stream* enclosing = parser->currentStream();
  if (!ended || !enclosing) {
    dict.release();
    return nullptr;
  }
  PdfObject filterDict;
  dict.copyTo(&filterDict);
  Stream* str = new EmbedStream(enclosing, &dict, false, 0);
  str = Stream::addFilters(str, &filterDict);
  filterDict.release();
  dict.release();
  return str;
}

// Skips to the end of the data: the first E followed by I in the bytes
// the image left unread.
static void skipInlineImageData(Stream* str) {
  Stream* raw = str->rawStream();
  int prev = -1;
  for (;;) {
    int c = raw->readByte();
    if (c < 0) break;
    if (c == 'I' && prev == 'E') break;
    prev = c;
  }
}

void ContentInterpreter::opBeginImage(PdfObject*, int) { doInlineImage(true); }

void ContentInterpreter::doInlineImage(bool draw) {
  Stream* str = readInlineImage();
  if (!str) return;
  struct Owner {
    Stream* s;
    ~Owner() { delete s; }
  } owner{str};
  if (draw) renderImage(nullptr, str, true);
  skipInlineImageData(str);
}

// ------------------------------------------------------- the image step

namespace {

// A mask of more runs than this is painted as a solid stencil: a path that
// large costs more than the picture is worth.
constexpr size_t kMaxStencilRects = 250000;

struct StencilRun {
  int x0, x1, firstRow;
};

// The image's unit square, rows from the top: samples x0..x1 of rows
// first..end (exclusive).
void addStencilRect(GfxDrawPath* path, const StencilRun& r, int endRow, int width, int height) {
  const double x0 = double(r.x0) / width, x1 = double(r.x1) / width;
  const double y0 = 1 - double(endRow) / height, y1 = 1 - double(r.firstRow) / height;
  path->moveTo(x0, y0);
  path->lineTo(x1, y0);
  path->lineTo(x1, y1);
  path->lineTo(x0, y1);
  path->closePath();
}

}  // namespace

void ContentInterpreter::fillStencilWithPattern(Stream* str, int width, int height, bool invert, bool inlineImg) {
  ImagePixelReader reader(str, width, 1, 1);
  reader.reset();
  if (!reader.isOk()) return;
  const uint8_t painted = invert ? 1 : 0;
  GfxDrawPath* path = new GfxDrawPath();
  size_t rects = 0;
  // Runs of painted samples; a run that goes on unchanged in the next row
  // grows downward instead of starting a rectangle of its own.
  std::vector<StencilRun> open, next;
  for (int y = 0; y <= height; ++y) {
    next.clear();
    const uint8_t* row = y < height ? reader.readLine() : nullptr;
    size_t k = 0;
    for (int x = 0; row && x < width;) {
      if ((row[x] != 0) != (painted != 0)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < width && (row[end] != 0) == (painted != 0)) ++end;
      while (k < open.size() && open[k].x0 < x) addStencilRect(path, open[k++], y, width, height), ++rects;
      if (rects > kMaxStencilRects) break;
      if (k < open.size() && open[k].x0 == x && open[k].x1 == end)
        next.push_back(open[k++]);
      else
        next.push_back(StencilRun{x, end, y});
      x = end;
    }
    while (k < open.size()) addStencilRect(path, open[k++], y, width, height), ++rects;
    open.swap(next);
    if (rects > kMaxStencilRects) break;
  }
  if (rects > kMaxStencilRects) {
    // Painted solid instead (an inline image's data is spent: left out).
    delete path;
    if (!inlineImg) out->paintStencilMask(state, nullptr, str, width, height, invert, false);
    return;
  }
  str->finish();
  GfxDrawPath* kept = GfxDrawPath::copyFrom(state->getPath());
  state->setPath(path);
  fillWithPattern(false);
  state->setPath(kept);
}

bool ContentInterpreter::renderImage(PdfObject* ref, Stream* str, bool inlineImg) {
  PdfDict* dict = str->streamDict();
  if (!dict) return false;
  int streamBits = 0;
  StreamColorSpaceMode csMode = streamCSNone;
  str->queryImageParams(&streamBits, &csMode);

  ScopedObject obj;
  if (!lookupImageKey(dict, "Width", "W", obj.get())->isInt()) return false;
  const int width = obj->intValue();
  obj.reset();
  if (!lookupImageKey(dict, "Height", "H", obj.get())->isInt()) return false;
  const int height = obj->intValue();
  obj.reset();
  bool mask = false;
  lookupImageKey(dict, "ImageMask", "IM", obj.get());
  if (obj->isBool())
    mask = obj->boolValue();
  else if (isPresent(obj.get()))
    return false;
  obj.reset();

  int bits = streamBits;
  if (bits == 0) {
    lookupImageKey(dict, "BitsPerComponent", "BPC", obj.get());
    if (obj->isInt())
      bits = obj->intValue();
    else if (mask && !isPresent(obj.get()))
      bits = 1;
    else
      return false;
    obj.reset();
  }
  if (!bitsOk(bits)) return false;

  if (mask) {
    if (bits != 1 || !imageSizeOk(width, height, 1, 1)) return false;
    bool invert = false;
    lookupImageKey(dict, "Decode", "D", obj.get());
    if (obj->isArray()) {
      ScopedObject first;
      obj->arrayGet(0, first.get());
      invert = first->isInt() && first->intValue() == 1;
    } else if (isPresent(obj.get())) {
      return false;
    }
    obj.reset();
    if (state->getFillColorSpace()->kind() == csPattern && state->getFillPattern())
      fillStencilWithPattern(str, width, height, invert, inlineImg);
    else
      out->paintStencilMask(state, ref, str, width, height, invert, inlineImg);
  } else {
    // The colour space: a resource name first, else the stream's own kind.
    ScopedObject csObj;
    lookupImageColorSpace(res, dict, &csObj);
    GfxColorSpace* cs = nullptr;
    if (!isPresent(csObj.get())) {
      if (csMode == streamCSDeviceGray)
        cs = new GfxDeviceGrayColorSpace();
      else if (csMode == streamCSDeviceRGB)
        cs = new GfxDeviceRGBColorSpace();
      else if (csMode == streamCSDeviceCMYK)
        cs = new GfxDeviceCMYKColorSpace();
    } else {
      cs = GfxColorSpace::parseObject(csObj.get());
    }
    if (!cs) return false;
    const int comps = cs->componentCount();
    if (!imageSizeOk(width, height, comps, bits)) {
      delete cs;
      return false;
    }
    lookupImageKey(dict, "Decode", "D", obj.get());
    std::unique_ptr<GfxImageColorTable> table(new GfxImageColorTable(bits, obj.get(), cs));
    obj.reset();
    if (!table->isOk()) return false;

    ScopedObject maskObj, smaskObj;
    dict->lookup("Mask", maskObj.get());
    dict->lookup("SMask", smaskObj.get());
    if (smaskObj->isStream()) {
      if (inlineImg) return false;
      Stream* maskStr = smaskObj->streamValue();
      PdfDict* mdict = maskStr->streamDict();
      int maskBits = 0;
      StreamColorSpaceMode maskCsMode = streamCSNone;
      maskStr->queryImageParams(&maskBits, &maskCsMode);
      if (!lookupImageKey(mdict, "Width", "W", obj.get())->isInt()) return false;
      const int maskWidth = obj->intValue();
      obj.reset();
      if (!lookupImageKey(mdict, "Height", "H", obj.get())->isInt()) return false;
      const int maskHeight = obj->intValue();
      obj.reset();
      if (maskBits == 0) {
        if (!lookupImageKey(mdict, "BitsPerComponent", "BPC", obj.get())->isInt()) return false;
        maskBits = obj->intValue();
        obj.reset();
      }
      if (!bitsOk(maskBits) || !imageSizeOk(maskWidth, maskHeight, 1, maskBits)) return false;
      ScopedObject maskCsObj;
      lookupImageColorSpace(res, mdict, &maskCsObj);
      GfxColorSpace* maskCs = GfxColorSpace::parseObject(maskCsObj.get());
      if (!maskCs || maskCs->kind() != csDeviceGray) {
        delete maskCs;
        return false;
      }
      lookupImageKey(mdict, "Decode", "D", obj.get());
      std::unique_ptr<GfxImageColorTable> maskTable(new GfxImageColorTable(maskBits, obj.get(), maskCs));
      obj.reset();
      if (!maskTable->isOk()) return false;
      out->drawImageWithSoftMask(state, ref, str, width, height, table.get(), maskStr, maskWidth, maskHeight,
                                 maskTable.get());
    } else if (maskObj->isArray()) {
      int ranges[2 * gfxMaxColorComponents];
      int n = maskObj->arrayCount();
      if (n > 2 * gfxMaxColorComponents) n = 2 * gfxMaxColorComponents;
      for (int i = 0; i < n; ++i) {
        ScopedObject item;
        maskObj->arrayGet(i, item.get());
        ranges[i] = item->isInt() ? item->intValue() : (int)item->numberValue();
      }
      // The device reads a range for every component: a shorter array
      // would send it past the ranges given, so it keys nothing.
      out->paintImage(state, ref, str, width, height, table.get(), n >= 2 * comps ? ranges : nullptr, inlineImg);
    } else if (maskObj->isStream()) {
      if (inlineImg) return false;
      Stream* maskStr = maskObj->streamValue();
      PdfDict* mdict = maskStr->streamDict();
      if (!lookupImageKey(mdict, "Width", "W", obj.get())->isInt()) return false;
      const int maskWidth = obj->intValue();
      obj.reset();
      if (!lookupImageKey(mdict, "Height", "H", obj.get())->isInt()) return false;
      const int maskHeight = obj->intValue();
      obj.reset();
      if (!lookupImageKey(mdict, "ImageMask", "IM", obj.get())->isBool() || !obj->boolValue()) return false;
      obj.reset();
      if (!imageSizeOk(maskWidth, maskHeight, 1, 1)) return false;
      bool maskInvert = false;
      lookupImageKey(mdict, "Decode", "D", obj.get());
      if (obj->isArray()) {
        ScopedObject first;
        obj->arrayGet(0, first.get());
        maskInvert = first->isInt() && first->intValue() == 1;
      }
      obj.reset();
      out->drawImageWithMask(state, ref, str, width, height, table.get(), maskStr, maskWidth, maskHeight,
                             maskInvert);
    } else {
      out->paintImage(state, ref, str, width, height, table.get(), nullptr, inlineImg);
    }
  }
  const int64_t pixels = (int64_t)width * height;
  addToCounter(pixels > 1000 ? 1000 : (int)pixels);
  return true;
}

// ----------------------------------------------------------------- forms

bool ContentInterpreter::enterForm() {
  if (formNesting > maxFormDepth) return false;
  if (formNesting == 0)
    nestedFormRuns = 0;
  else if (++nestedFormRuns > maxNestedFormRuns)
    return false;
  ++formNesting;
  return true;
}

void ContentInterpreter::drawFormXObject(PdfObject* form) {
  if (formNesting > maxFormDepth) return;
  FormParts parts;
  if (!readFormParts(form, &parts)) return;

  bool group = false, isolated = false, knockout = false;
  std::unique_ptr<GfxColorSpace> blendingSpace;
  ScopedObject groupObj;
  form->streamDictValue()->lookup("Group", groupObj.get());
  if (groupObj->isDict()) {
    ScopedObject s;
    groupObj->dictLookup("S", s.get());
    if (s->isNameEqual("Transparency")) {
      group = true;
      readGroupAttributes(groupObj.get(), &blendingSpace, &isolated, &knockout);
    }
  }
  FormLevel level(this);
  if (!level) return;
  runForm(form, parts.resources, parts.matrix, parts.bbox, group, false, blendingSpace.get(), isolated, knockout,
          false, nullptr, nullptr);
}

void ContentInterpreter::runForm(PdfObject* content, PdfDict* resources, const double* matrix, const double* bbox,
                                 bool group, bool softMask, GfxColorSpace* blendingSpace, bool isolated,
                                 bool knockout, bool alpha, Function* transfer, const int32_t* backdrop,
                                 const AnnotationDrawData* annot) {
  // The text position survives a restore, so the form's own text objects
  // would move the text around it (a soft mask set inside a text object, a
  // tiling cell of pattern-filled text); and text the form shows leaves
  // the device with the form's font.
  const double textX = state->curX, textY = state->curY, textLineX = state->lineX, textLineY = state->lineY;
  pushResourceScope(resources);
  pushGraphicsState();
  // Unbalanced q or Q in the form stays inside it.
  const int oldFloor = stateFloor, oldSkipped = skippedSaves;
  const int depth = saveDepth;
  stateFloor = depth;
  skippedSaves = 0;
  state->clearPath();
  PdfParser* outerParser = parser;

  if (annot && annot->kind == AnnotationDrawData::kindHighlight) {
    // A highlight with a colour fills its first closed stroke in that colour.
    highlightFill = false;
    if (annot->color[0] >= 0 && annot->color[1] >= 0 && annot->color[2] >= 0) {
      highlightFill = true;
      state->setFillPattern(nullptr);
      state->setFillColorSpace(new GfxDeviceRGBColorSpace());
      out->onFillColorSpaceChange(state);
      GfxColorValue c{};
      for (int i = 0; i < 3; ++i) c.c[i] = gfxDoubleToColor(annot->color[i]);
      state->fillColor = c;
      out->onFillColorChange(state);
    }
  }

  state->concatCTM(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  out->onMatrixChange(state, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);

  state->moveTo(bbox[0], bbox[1]);
  state->lineTo(bbox[2], bbox[1]);
  state->lineTo(bbox[2], bbox[3]);
  state->lineTo(bbox[0], bbox[3]);
  state->closeSubpath();
  state->clipToPath();
  out->clipToPath(state);
  state->clearPath();

  if (group || softMask) {
    if (state->blendMode != gfxBlendNormal) {
      state->blendMode = gfxBlendNormal;
      out->onBlendModeChange(state);
    }
    if (state->fillOpacity != 1) {
      state->fillOpacity = 1;
      out->onFillOpacityChange(state);
    }
    if (state->strokeOpacity != 1) {
      state->strokeOpacity = 1;
      out->onStrokeOpacityChange(state);
    }
    out->removeSoftMask(state);
    state->softMasked = false;
    out->openGroup(state, bbox, blendingSpace, isolated, knockout, softMask);
  }

  double oldBase[6];
  for (int i = 0; i < 6; ++i) {
    oldBase[i] = baseMtx[i];
    baseMtx[i] = state->ctm[i];
  }
  runContents(content, false);
  // The group's CTM shift is undone by closeGroup on the state the group
  // was opened with: bring the form's own states back first.
  skippedSaves = 0;
  while (saveDepth > depth) popGraphicsState();
  if (group || softMask) out->closeGroup(state);
  for (int i = 0; i < 6; ++i) baseMtx[i] = oldBase[i];
  parser = outerParser;
  if (annot) highlightFill = false;
  stateFloor = oldFloor;
  skippedSaves = oldSkipped;
  popGraphicsState();
  popResourceScope();
  state->curX = textX;
  state->curY = textY;
  state->lineX = textLineX;
  state->lineY = textLineY;
  fontChanged = true;

  if (softMask) {
    out->installSoftMask(state, bbox, alpha, transfer, backdrop);
    state->softMasked = true;
  }
  else if (group)
    out->compositeGroup(state, bbox);
}

// ------------------------------------------------------------- soft masks

void ContentInterpreter::setSoftMaskFromDict(PdfObject* smask) {
  bool alpha = false;
  ScopedObject v;
  if (smask->dictLookup("S", v.get())->isNameEqual("Alpha")) alpha = true;
  v.reset();
  std::unique_ptr<Function> transfer;
  smask->dictLookup("TR", v.get());
  if (isPresent(v.get())) {
    transfer.reset(Function::parseObject(v.get()));
    if (transfer && (transfer->inputCount() != 1 || transfer->outputCount() != 1)) transfer.reset();
  }
  v.reset();
  int32_t backdrop[gfxMaxColorComponents] = {};
  bool haveBackdrop = false;
  if (smask->dictLookup("BC", v.get())->isArray()) {
    haveBackdrop = true;
    int n = v->arrayCount();
    if (n > gfxMaxColorComponents) n = gfxMaxColorComponents;
    for (int i = 0; i < n; ++i) {
      ScopedObject item;
      v->arrayGet(i, item.get());
      backdrop[i] = item->isNumber() ? gfxDoubleToColor(item->numberValue()) : 0;
    }
  }
  v.reset();
  ScopedObject g;
  if (!smask->dictLookup("G", g.get())->isStream()) return;
  ScopedObject groupObj;
  if (!g->streamDictValue()->lookup("Group", groupObj.get())->isDict()) return;
  std::unique_ptr<GfxColorSpace> cs;
  bool isolated = false, knockout = false;
  readGroupAttributes(groupObj.get(), &cs, &isolated, &knockout);
  if (!haveBackdrop && cs) {
    GfxColorValue c;
    cs->defaultColor(c);
    for (int i = 0; i < gfxMaxColorComponents; ++i) backdrop[i] = c.c[i];
  }
  drawSoftMaskForm(g.get(), alpha, cs.get(), isolated, knockout, transfer.get(), backdrop);
}

void ContentInterpreter::drawSoftMaskForm(PdfObject* form, bool alpha, GfxColorSpace* blendingSpace, bool isolated,
                                          bool knockout, Function* transfer, const int32_t* backdrop) {
  if (formNesting > maxFormDepth) return;
  FormParts parts;
  if (!readFormParts(form, &parts)) return;
  FormLevel level(this);
  if (!level) return;
  // A mask's colours are its values, even when an uncoloured cell sets it.
  struct Restore {
    bool& ignored;
    bool outer;
    ~Restore() { ignored = outer; }
  } restore{colorOpsIgnored, colorOpsIgnored};
  colorOpsIgnored = false;
  runForm(form, parts.resources, parts.matrix, parts.bbox, true, true, blendingSpace, isolated, knockout, alpha,
          transfer, backdrop);
}

// ------------------------------------------------------ annotation drawing

namespace {

int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Inverse of a matrix; false when it is singular.
bool invert(const double* m, double* inv) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0 || !(det == det)) return false;
  const double k = 1 / det;
  inv[0] = m[3] * k;
  inv[1] = -m[1] * k;
  inv[2] = -m[2] * k;
  inv[3] = m[0] * k;
  inv[4] = (m[2] * m[5] - m[3] * m[4]) * k;
  inv[5] = (m[1] * m[4] - m[0] * m[5]) * k;
  return true;
}

void apply(const double* m, double x, double y, double* ox, double* oy) {
  *ox = m[0] * x + m[2] * y + m[4];
  *oy = m[1] * x + m[3] * y + m[5];
}

}  // namespace

void ContentInterpreter::drawAnnotationAppearance(PdfObject* appearance, const AnnotationDrawData& annot) {
  double x0 = annot.rect[0], y0 = annot.rect[1], x1 = annot.rect[2], y1 = annot.rect[3];
  const double w = x1 - x0, h = y1 - y0;
  double* ctm = state->ctm;
  if (annot.flags & AnnotationDrawData::flagNoRotate) {
    if (ctm[0] < 0) {
      ctm[0] = -ctm[0];
      ctm[3] = -ctm[3];
    } else if (ctm[1] != 0) {
      ctm[0] = std::fabs(ctm[1]);
      ctm[3] = -std::fabs(ctm[2]);
      ctm[1] = ctm[2] = 0;
      x1 = x0 + h;
      y1 = y0 + w;
    }
  }
  double inv[6];
  if (!invert(ctm, inv)) return;
  // The near corner through the base matrix to the device and back to
  // user space of the current CTM.
  double dx0, dy0, ax0, ay0, ax1, ay1;
  apply(baseMtx, x0, y0, &dx0, &dy0);
  apply(inv, dx0, dy0, &ax0, &ay0);
  const double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
  double dx1, dy1;
  if ((annot.flags & AnnotationDrawData::flagNoZoom) && std::fabs(1 / det) < 1) {
    // The rectangle keeps its size in device pixels.
    dx1 = dx0 + sign(ctm[0]) * w + sign(ctm[2]) * h;
    dy1 = dy0 + sign(ctm[1]) * w + sign(ctm[3]) * h;
  } else {
    apply(baseMtx, x1, y1, &dx1, &dy1);
  }
  apply(inv, dx1, dy1, &ax1, &ay1);
  if (ax0 > ax1) std::swap(ax0, ax1);
  if (ay0 > ay1) std::swap(ay0, ay1);

  if (appearance->isStream()) {
    FormParts parts;
    if (!readFormParts(appearance, &parts)) return;
    const double* bbox = parts.bbox;
    const double* m = parts.matrix;
    double fx0, fy0, fx1, fy1;
    apply(m, bbox[0], bbox[1], &fx0, &fy0);
    apply(m, bbox[2], bbox[3], &fx1, &fy1);
    if (fx0 > fx1) std::swap(fx0, fx1);
    if (fy0 > fy1) std::swap(fy0, fy1);
    const double sx = fx1 - fx0 != 0 ? (ax1 - ax0) / (fx1 - fx0) : 1;
    const double sy = fy1 - fy0 != 0 ? (ay1 - ay0) / (fy1 - fy0) : 1;
    const double fm[6] = {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, ax0 + sx * (m[4] - fx0),
                          ay0 + sy * (m[5] - fy0)};
    if (FormLevel level{this}) {
      runForm(appearance, parts.resources, fm, bbox, false, false, nullptr, false, false, false, nullptr, nullptr,
              &annot);
    }
  }

  if (annot.kind != AnnotationDrawData::kindLink || !(annot.borderWidth > 0)) return;
  if (state->getStrokeColorSpace()->kind() != csDeviceRGB) {
    state->setStrokePattern(nullptr);
    state->setStrokeColorSpace(new GfxDeviceRGBColorSpace());
    out->onStrokeColorSpaceChange(state);
  }
  GfxColorValue c{};
  for (int i = 0; i < 3; ++i) c.c[i] = gfxDoubleToColor(annot.borderColor[i]);
  state->strokeColor = c;
  out->onStrokeColorChange(state);
  // The border keeps its width in the base (page) space.
  const double bx = (baseMtx[0] + baseMtx[2]) * inv[0] + (baseMtx[1] + baseMtx[3]) * inv[2];
  const double by = (baseMtx[0] + baseMtx[2]) * inv[1] + (baseMtx[1] + baseMtx[3]) * inv[3];
  const double scale = std::sqrt(0.5 * (bx * bx + by * by));
  state->lineWidth = scale * annot.borderWidth;
  out->onLineWidthChange(state);
  if (annot.borderStyle == AnnotationDrawData::borderDashed && !annot.borderDash.empty()) {
    std::vector<double> dash(annot.borderDash);
    for (double& d : dash) d *= scale;
    state->setLineDash(std::move(dash), 0);
    out->onLineDashChange(state);
  }
  state->clearPath();
  const double ya = out->isTopDown() ? ay1 : ay0, yb = out->isTopDown() ? ay0 : ay1;
  state->moveTo(ax0, ya);
  state->lineTo(ax1, ya);
  if (annot.borderStyle != AnnotationDrawData::borderUnderline) {
    state->lineTo(ax1, yb);
    state->lineTo(ax0, yb);
    state->closeSubpath();
  }
  out->strokePath(state);
  state->clearPath();
}
