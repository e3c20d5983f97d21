// Shadings built from PDF objects.

#include <memory>

#include "engine/core/stream/Stream.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/GfxShading.h"

namespace {

// Returns true only when the entry is an integer; otherwise value is left untouched, so callers
// must test the result before using it (the uninitialised type in parseObject relies on this).
bool lookupInt(PdfDict* dict, const char* key, int& value) {
  ScopedObject obj;
  dict->lookup(key, obj.get());
  if (!obj->isInt()) return false;
  value = obj->intValue();
  return true;
}

// Domain [t0 t1] and Extend [b0 b1] of axial and radial shadings.
void readDomainAndExtend(PdfDict* dict, double& t0, double& t1, bool& e0, bool& e1) {
  // A missing or malformed Domain leaves t0 and t1 at whatever the shading already held.
  std::vector<double> v;
  if (gfxLookupNumbers(dict, "Domain", 2, v)) {
    t0 = v[0];
    t1 = v[1];
  }
  ScopedObject ext;
  dict->lookup("Extend", ext.get());
  // Extend is applied only when it is exactly two booleans; any other form leaves e0 and e1
  // unchanged.
  if (ext->isArray() && ext->arrayCount() == 2) {
    ScopedObject a, b;
    ext->arrayGet(0, a.get());
    ext->arrayGet(1, b.get());
    if (a->isBool() && b->isBool()) {
      e0 = a->boolValue();
      e1 = b->boolValue();
    }
  }
}

}  // namespace

GfxShading* GfxShading::parseObject(PdfObject* obj, int depth) {
  // Nested colour spaces and functions are parsed with depth + 1, so this bounds how deep a chain
  // of nested objects may go before the shading is rejected.
  if (depth > funcMaxNesting) return nullptr;
  // Types 1 to 3 may be a plain dictionary or a stream, so the dictionary is taken from whichever
  // form the object has.
  PdfDict* dict = obj->isDict() ? obj->dictValue() : obj->isStream() ? obj->streamDictValue() : nullptr;
  if (!dict) return nullptr;
  int type;
  if (!lookupInt(dict, "ShadingType", type)) return nullptr;
  switch (type) {
  case 1:
    return GfxFunctionShading::parse(dict, depth);
  case 2:
    return GfxAxialShading::parse(dict, depth);
  case 3:
    return GfxRadialShading::parse(dict, depth);
  case 4:
  case 5:
    // Mesh types read their vertices from the stream data, so a plain dictionary cannot describe
    // one.
    if (!obj->isStream()) return nullptr;
    return GfxGouraudTriangleShading::parse(type, dict, obj->streamValue(), depth);
  case 6:
  case 7:
    if (!obj->isStream()) return nullptr;
    return GfxPatchMeshShading::parse(type, dict, obj->streamValue(), depth);
  default:
    return nullptr;
  }
}

// Called after the type-specific entries are read; a ColorSpace entry that does not parse makes
// the whole shading fail.
bool GfxShading::init(PdfDict* dict, int depth) {
  {
    ScopedObject csObj;
    dict->lookup("ColorSpace", csObj.get());
    GfxColorSpace* space = GfxColorSpace::parseObject(csObj.get(), depth + 1);
    if (!space) return false;
    setColorSpace(space);
  }
  // Reset first so a shading without Background reports hasBg false with an all-zero colour.
  hasBg = false;
  bg = GfxColorValue{};
  {
    std::vector<double> v;
    // Background must have one number per component of the colour space just set, which is why
    // this follows setColorSpace.
    if (gfxLookupNumbers(dict, "Background", cs->componentCount(), v)) {
      // At most gfxMaxColorComponents values are copied, keeping writes inside bg.c.
      for (size_t i = 0; i < v.size() && i < (size_t)gfxMaxColorComponents; ++i) bg.c[i] = gfxDoubleToColor(v[i]);
      hasBg = true;
    }
  }
  // Same pattern as Background: without a valid four-number BBox, hasBox stays false and the box
  // is all zeros.
  hasBox = false;
  bxMin = byMin = bxMax = byMax = 0;
  {
    std::vector<double> v;
    if (gfxLookupNumbers(dict, "BBox", 4, v)) {
      bxMin = v[0];
      byMin = v[1];
      bxMax = v[2];
      byMax = v[3];
      hasBox = true;
    }
  }
  return true;
}

// Function is either an array holding one function per entry, capped at gfxMaxColorComponents, or
// a single function. A missing entry passes only when required is false, as the mesh shadings call
// it. The first bad entry fails the whole call.
bool GfxShading::parseFunctions(PdfDict* dict, bool required, int depth) {
  ScopedObject obj;
  dict->lookup("Function", obj.get());
  if (obj->isArray()) {
    const int n = obj->arrayCount();
    if (n > gfxMaxColorComponents) return false;
    for (int i = 0; i < n; ++i) {
      ScopedObject item;
      obj->arrayGet(i, item.get());
      Function* f = Function::parseObject(item.get(), depth + 1);
      if (!f || !addFunction(f)) return false;
    }
    return true;
  }
  if (obj->isNull()) return !required;
  Function* f = Function::parseObject(obj.get(), depth + 1);
  return f && addFunction(f);
}

// Domain and Matrix are optional and keep the constructor's values when absent. The unique_ptr
// deletes the shading on any failure; release hands ownership to the caller only on success.
GfxFunctionShading* GfxFunctionShading::parse(PdfDict* dict, int depth) {
  std::unique_ptr<GfxFunctionShading> sh(new GfxFunctionShading());
  std::vector<double> v;
  if (gfxLookupNumbers(dict, "Domain", 4, v)) {
    sh->x0 = v[0];
    sh->x1 = v[1];
    sh->y0 = v[2];
    sh->y1 = v[3];
  }
  if (gfxLookupNumbers(dict, "Matrix", 6, v))
    for (int i = 0; i < 6; ++i) sh->matrix[i] = v[i];
  bool ok = sh->parseFunctions(dict, true, depth);
  if (!ok || !sh->init(dict, depth)) return nullptr;
  return sh.release();
}

GfxAxialShading* GfxAxialShading::parse(PdfDict* dict, int depth) {
  std::unique_ptr<GfxAxialShading> sh(new GfxAxialShading());
  std::vector<double> v;
  // Coords is required: x0 y0 x1 y1 give the two ends of the axis, and without them the shading is
  // rejected.
  bool ok = gfxLookupNumbers(dict, "Coords", 4, v);
  if (ok) {
    sh->x0 = v[0];
    sh->y0 = v[1];
    sh->x1 = v[2];
    sh->y1 = v[3];
    readDomainAndExtend(dict, sh->t0, sh->t1, sh->extendStart, sh->extendEnd);
    ok = sh->parseFunctions(dict, true, depth);
  }
  if (!ok || !sh->init(dict, depth)) return nullptr;
  return sh.release();
}

GfxRadialShading* GfxRadialShading::parse(PdfDict* dict, int depth) {
  std::unique_ptr<GfxRadialShading> sh(new GfxRadialShading());
  std::vector<double> v;
  // Six numbers give two circles, for example [0 0 10 50 50 100]: centre (0,0) with radius 10, and
  // centre (50,50) with radius 100.
  bool ok = gfxLookupNumbers(dict, "Coords", 6, v);
  if (ok) {
    sh->x0 = v[0];
    sh->y0 = v[1];
    sh->r0 = v[2];
    sh->x1 = v[3];
    sh->y1 = v[4];
    sh->r1 = v[5];
    readDomainAndExtend(dict, sh->t0, sh->t1, sh->extendStart, sh->extendEnd);
    ok = sh->parseFunctions(dict, true, depth);
  }
  if (!ok || !sh->init(dict, depth)) return nullptr;
  return sh.release();
}

namespace {

// The packing entries shared by the four mesh types.
bool readMeshParams(int type, PdfDict* dict, ShadingMeshParams& p) {
  // fb stays 0 for type 5 and vpr stays 0 for the other types, since each reads only its own
  // entry.
  int cb, kb, fb = 0, vpr = 0;
  if (!lookupInt(dict, "BitsPerCoordinate", cb) || !lookupInt(dict, "BitsPerComponent", kb)) return false;
  // Type 5 (lattice) needs VerticesPerRow and has no flags; types 4, 6 and 7 need BitsPerFlag
  // between 1 and 32.
  if (type == 5) {
    if (!lookupInt(dict, "VerticesPerRow", vpr)) return false;
  } else {
    if (!lookupInt(dict, "BitsPerFlag", fb) || fb < 1 || fb > 32) return false;
  }
  std::vector<double> decode;
  // Decode may have any length (-1), but at least six numbers are required: the x and y ranges
  // plus at least one further pair of values.
  if (!gfxLookupNumbers(dict, "Decode", -1, decode) || decode.size() < 6) return false;
  // setUp decides whether the bit widths and Decode fit together; its refusal rejects the shading.
  if (!p.setUp(cb, kb, fb, decode.data(), (int)decode.size())) return false;
  p.vertsPerRow = vpr;
  int length = 0;
  // streamLength is set only for a positive integer Length and otherwise keeps its default.
  if (lookupInt(dict, "Length", length) && length > 0) p.streamLength = length;
  ScopedObject filter;
  dict->lookup("Filter", filter.get());
  // Any Filter entry, whatever its value, marks the data as filtered.
  p.filtered = !filter->isNull();
  return true;
}

}  // namespace

GfxGouraudTriangleShading* GfxGouraudTriangleShading::parse(int type, PdfDict* dict, Stream* str, int depth) {
  ShadingMeshParams p;
  // Packing entries are checked before anything is allocated, so a bad dictionary costs no shading
  // object.
  if (!readMeshParams(type, dict, p)) return nullptr;
  std::unique_ptr<GfxGouraudTriangleShading> sh(new GfxGouraudTriangleShading(type));
  if (!sh->parseFunctions(dict, false, depth)) return nullptr;
  // readMesh reports nothing back, so the shading is kept whatever the stream holds; only init can
  // still reject it afterwards.
  sh->readMesh(str, p);
  if (!sh->init(dict, depth)) return nullptr;
  return sh.release();
}

GfxPatchMeshShading* GfxPatchMeshShading::parse(int type, PdfDict* dict, Stream* str, int depth) {
  ShadingMeshParams p;
  if (!readMeshParams(type, dict, p)) return nullptr;
  std::unique_ptr<GfxPatchMeshShading> sh(new GfxPatchMeshShading(type));
  if (!sh->parseFunctions(dict, false, depth)) return nullptr;
  sh->readMesh(str, p);
  if (!sh->init(dict, depth)) return nullptr;
  return sh.release();
}
