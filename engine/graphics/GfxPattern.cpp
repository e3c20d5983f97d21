/*
 * Builds pattern objects from a PDF value: parseObject reads PatternType and passes type 1 to the
 * tiling parser and type 2 to the shading-pattern parser. Either parser gives null for unusable
 * input. Tiling patterns keep copies of their content stream and Resources for later painting, and
 * shading patterns own a parsed shading. copy gives an independent pattern of the same kind.
 */
#include "engine/graphics/GfxPattern.h"

#include <vector>

#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/GfxShading.h"

namespace {

// An array of exactly n items: each numeric item replaces its default.
void readOptionalNumbers(PdfDict* dict, const char* key, int n, double* values) {
  // A missing value, a non-array or a wrong length keeps every default. Within the array, each
  // non-number keeps its own default, so BBox [0 0 /x 10] gives {0, 0, 1, 10}.
  ScopedObject arr;
  dict->lookup(key, arr.get());
  if (!arr->isArray() || arr->arrayCount() != n) return;
  for (int i = 0; i < n; ++i) {
    ScopedObject item;
    arr->arrayGet(i, item.get());
    if (item->isNumber()) values[i] = item->numberValue();
  }
}

// Both a plain dictionary and a stream's dictionary are accepted here.
PdfDict* dictOf(PdfObject* obj) {
  if (obj->isDict()) return obj->dictValue();
  if (obj->isStream()) return obj->streamDictValue();
  return nullptr;
}

}  // namespace

GfxPattern::~GfxPattern() {}

GfxPattern* GfxPattern::parseObject(PdfObject* obj, int depth) {
  PdfDict* dict = dictOf(obj);
  if (!dict) return nullptr;
  ScopedObject type;
  dict->lookup("PatternType", type.get());
  // A missing or non-integer PatternType, or any value other than 1 or 2, gives null.
  if (!type->isInt()) return nullptr;
  if (type->intValue() == 1) return GfxTilingPattern::parse(obj);
  if (type->intValue() == 2) return GfxShadingPattern::parse(obj, depth);
  return nullptr;
}

// ---- tiling ----

GfxTilingPattern::~GfxTilingPattern() {
  resourcesObj.release();
  streamObj.release();
}

GfxTilingPattern* GfxTilingPattern::parse(PdfObject* obj) {
  if (!obj->isStream()) return nullptr;
  PdfDict* dict = obj->streamDictValue();
  if (!dict) return nullptr;
  // Past the stream check the parse never fails: each missing or ill-typed entry keeps the
  // member's default.
  GfxTilingPattern* p = new GfxTilingPattern();
  ScopedObject v;
  dict->lookup("PaintType", v.get());
  if (v->isInt()) p->paintType = v->intValue();
  // The slot is released before each reuse, since lookup fills it afresh.
  v.reset();
  dict->lookup("TilingType", v.get());
  if (v->isInt()) p->tilingType = v->intValue();
  v.reset();
  readOptionalNumbers(dict, "BBox", 4, p->bbox);
  dict->lookup("XStep", v.get());
  if (v->isNumber()) p->xStep = v->numberValue();
  v.reset();
  dict->lookup("YStep", v.get());
  if (v->isNumber()) p->yStep = v->numberValue();
  v.reset();
  dict->lookup("Resources", v.get());
  if (v->isDict()) v->moveTo(&p->resourcesObj);
  else p->resourcesObj.makeNull();
  readOptionalNumbers(dict, "Matrix", 6, p->matrix);
  obj->copyTo(&p->streamObj);
  return p;
}

GfxPattern* GfxTilingPattern::copy() const {
  GfxTilingPattern* p = new GfxTilingPattern();
  p->paintType = paintType;
  p->tilingType = tilingType;
  for (int i = 0; i < 4; ++i) p->bbox[i] = bbox[i];
  p->xStep = xStep;
  p->yStep = yStep;
  for (int i = 0; i < 6; ++i) p->matrix[i] = matrix[i];
  resourcesObj.copyTo(&p->resourcesObj);
  streamObj.copyTo(&p->streamObj);
  return p;
}

// ---- shading pattern ----

GfxShadingPattern::~GfxShadingPattern() { delete shading; }

GfxShadingPattern* GfxShadingPattern::parse(PdfObject* obj, int depth) {
  // Only a dictionary is accepted, so a stream with PatternType 2 gives null here.
  if (!obj->isDict()) return nullptr;
  PdfDict* dict = obj->dictValue();
  ScopedObject sh;
  dict->lookup("Shading", sh.get());
  GfxShading* shading = GfxShading::parseObject(sh.get(), depth);
  if (!shading) return nullptr;
  GfxShadingPattern* p = new GfxShadingPattern(shading);
  readOptionalNumbers(dict, "Matrix", 6, p->matrix);
  return p;
}

GfxPattern* GfxShadingPattern::copy() const {
  // The shading is copied too, since each pattern deletes its own.
  GfxShadingPattern* p = new GfxShadingPattern(shading->copy());
  for (int i = 0; i < 6; ++i) p->matrix[i] = matrix[i];
  return p;
}
