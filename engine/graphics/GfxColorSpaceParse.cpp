// Colour spaces built from PDF objects.

#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxObjectUtil.h"

namespace {

// Maps a device family name, full or abbreviated, to a new space, or returns null so callers can
// try other families. For example, "RGB" gives DeviceRGB, while "Indexed" gives null.
GfxColorSpace* deviceSpace(const char* name) {
  if (!strcmp(name, "DeviceGray") || !strcmp(name, "G")) return new GfxDeviceGrayColorSpace();
  if (!strcmp(name, "DeviceRGB") || !strcmp(name, "RGB")) return new GfxDeviceRGBColorSpace();
  if (!strcmp(name, "DeviceCMYK") || !strcmp(name, "CMYK")) return new GfxDeviceCMYKColorSpace();
  return nullptr;
}

// Element 1 of a calibrated space: its dictionary, or null.
PdfDict* paramDict(PdfObject* arr, ScopedObject& holder) {
  // The returned dictionary is held by holder, so it stays usable only while the caller keeps
  // holder alive. Each parseArray below declares holder before it takes dict.
  arr->arrayGet(1, holder.get());
  return holder->isDict() ? holder->dictValue() : nullptr;
}

// Writes x, y and z only when the key yields three numbers. A missing or malformed entry leaves
// the fields with whatever values they already held.
void readTriple(PdfDict* dict, const char* key, double& x, double& y, double& z) {
  std::vector<double> v;
  if (gfxLookupNumbers(dict, key, 3, v)) {
    x = v[0];
    y = v[1];
    z = v[2];
  }
}

}  // namespace

// depth counts nesting through base, alternate and underlying spaces. Every nested parse passes
// depth + 1, so a chain of spaces that refer to each other stops with null once it passes
// gfxMaxColorSpaceNesting.
GfxColorSpace* GfxColorSpace::parseObject(PdfObject* obj, int depth) {
  if (depth > gfxMaxColorSpaceNesting) return nullptr;
  if (obj->isName()) {
    // A bare Pattern name has no underlying space; only the array form can carry one.
    if (obj->isNameEqual("Pattern")) return new GfxPatternColorSpace(nullptr);
    return deviceSpace(obj->nameValue());
  }
  // An empty array has no family name to dispatch on, so it is rejected before element 0 is read.
  if (!obj->isArray() || obj->arrayCount() < 1) return nullptr;
  ScopedObject first;
  obj->arrayGet(0, first.get());
  if (!first->isName()) return nullptr;
  const char* name = first->nameValue();
  // Array forms such as [/DeviceRGB] give the same device spaces as the bare names, so they are
  // tried before the parameterised families.
  if (GfxColorSpace* cs = deviceSpace(name)) return cs;
  // The calibrated and Lab families take no depth because they never parse a nested space.
  if (!strcmp(name, "CalGray")) return GfxCalGrayColorSpace::parseArray(obj);
  if (!strcmp(name, "CalRGB")) return GfxCalRGBColorSpace::parseArray(obj);
  if (!strcmp(name, "Lab")) return GfxLabColorSpace::parseArray(obj);
  if (!strcmp(name, "ICCBased")) return GfxICCBasedColorSpace::parseArray(obj, depth);
  if (!strcmp(name, "Indexed") || !strcmp(name, "I")) return GfxIndexedColorSpace::parseArray(obj, depth);
  if (!strcmp(name, "Separation")) return GfxSeparationColorSpace::parseArray(obj, depth);
  if (!strcmp(name, "DeviceN")) return GfxDeviceNColorSpace::parseArray(obj, depth);
  if (!strcmp(name, "Pattern")) return GfxPatternColorSpace::parseArray(obj, depth);
  return nullptr;
}

GfxColorSpace* GfxCalGrayColorSpace::parseArray(PdfObject* arr) {
  ScopedObject holder;
  PdfDict* dict = paramDict(arr, holder);
  // With no parameter dictionary, the space is rejected rather than built from defaults.
  if (!dict) return nullptr;
  GfxCalGrayColorSpace* cs = new GfxCalGrayColorSpace();
  readTriple(dict, "WhitePoint", cs->whiteX, cs->whiteY, cs->whiteZ);
  readTriple(dict, "BlackPoint", cs->blackX, cs->blackY, cs->blackZ);
  ScopedObject g;
  dict->lookup("Gamma", g.get());
  // A missing or non-numeric Gamma keeps the value the constructor set.
  if (g->isNumber()) cs->gamma = g->numberValue();
  return cs;
}

GfxColorSpace* GfxCalRGBColorSpace::parseArray(PdfObject* arr) {
  ScopedObject holder;
  PdfDict* dict = paramDict(arr, holder);
  if (!dict) return nullptr;
  GfxCalRGBColorSpace* cs = new GfxCalRGBColorSpace();
  readTriple(dict, "WhitePoint", cs->whiteX, cs->whiteY, cs->whiteZ);
  readTriple(dict, "BlackPoint", cs->blackX, cs->blackY, cs->blackZ);
  readTriple(dict, "Gamma", cs->gammaR, cs->gammaG, cs->gammaB);
  std::vector<double> v;
  // The matrix is copied only when the lookup succeeds for nine numbers; otherwise mat keeps its
  // earlier contents.
  if (gfxLookupNumbers(dict, "Matrix", 9, v))
    for (int i = 0; i < 9; ++i) cs->mat[i] = v[i];
  return cs;
}

GfxColorSpace* GfxLabColorSpace::parseArray(PdfObject* arr) {
  ScopedObject holder;
  PdfDict* dict = paramDict(arr, holder);
  if (!dict) return nullptr;
  GfxLabColorSpace* cs = new GfxLabColorSpace();
  readTriple(dict, "WhitePoint", cs->whiteX, cs->whiteY, cs->whiteZ);
  // A white point must have a positive luminance; nothing sensible comes
  // of converting against one without.
  if (!(cs->whiteY > 0)) {
    delete cs;
    return nullptr;
  }
  readTriple(dict, "BlackPoint", cs->blackX, cs->blackY, cs->blackZ);
  std::vector<double> v;
  // Range is read in the order aMin, aMax, bMin, bMax, and is taken only when four numbers are
  // found.
  if (gfxLookupNumbers(dict, "Range", 4, v)) {
    cs->aMin = v[0];
    cs->aMax = v[1];
    cs->bMin = v[2];
    cs->bMax = v[3];
  }
  // Runs after the white point, black point and range have all been read.
  cs->computeScale();
  return cs;
}

GfxColorSpace* GfxICCBasedColorSpace::parseArray(PdfObject* arr, int depth) {
  // The raw element keeps the indirect reference that arrayGet resolves, so its object and
  // generation numbers are recorded first. An inline stream leaves both numbers at 0.
  int refNum = 0, refGen = 0;
  {
    ScopedObject raw;
    arr->arrayGetRaw(1, raw.get());
    if (raw->isRef()) {
      refNum = raw->refNumber();
      refGen = raw->refGeneration();
    }
  }
  ScopedObject str;
  arr->arrayGet(1, str.get());
  if (!str->isStream()) return nullptr;
  PdfDict* dict = str->streamDictValue();
  if (!dict) return nullptr;
  ScopedObject nObj;
  dict->lookup("N", nObj.get());
  if (!nObj->isInt()) return nullptr;
  int n = nObj->intValue();
  // A large N is cut to gfxMaxColorComponents, so later loops and the constructor never see more
  // components than that.
  if (n > gfxMaxColorComponents) n = gfxMaxColorComponents;
  // A negative count is read as none rather than carried into loops.
  if (n < 0) n = 0;
  GfxColorSpace* alt = nullptr;
  {
    ScopedObject altObj;
    dict->lookup("Alternate", altObj.get());
    // An Alternate that is present but fails to parse leaves alt null and falls through to the
    // defaults below, just as a missing one does.
    if (!altObj->isNull()) alt = GfxColorSpace::parseObject(altObj.get(), depth + 1);
  }
  // The default alternate is picked by component count. Counts of 1, 3 and 4 give Gray, RGB and
  // CMYK. Any other count, including 0 or 2 after clamping, rejects the space.
  if (!alt) {
    if (n == 1) alt = new GfxDeviceGrayColorSpace();
    else if (n == 3) alt = new GfxDeviceRGBColorSpace();
    else if (n == 4) alt = new GfxDeviceCMYKColorSpace();
    else return nullptr;
  }
  GfxICCBasedColorSpace* cs = new GfxICCBasedColorSpace(n, alt, refNum, refGen);
  std::vector<double> v;
  // Range needs 2n numbers, and only the first four components receive a pair. For example, with n
  // = 3 the pairs are (v0,v1), (v2,v3) and (v4,v5).
  if (n > 0 && gfxLookupNumbers(dict, "Range", 2 * n, v)) {
    for (int i = 0; i < n && i < 4; ++i) cs->setRange(i, v[2 * i], v[2 * i + 1]);
  }
  return cs;
}

GfxColorSpace* GfxIndexedColorSpace::parseArray(PdfObject* arr, int depth) {
  // Only the exact form [/Indexed base hival lookup] is accepted.
  if (arr->arrayCount() != 4) return nullptr;
  GfxColorSpace* base;
  {
    ScopedObject b;
    arr->arrayGet(1, b.get());
    base = GfxColorSpace::parseObject(b.get(), depth + 1);
  }
  if (!base) return nullptr;
  ScopedObject hi;
  arr->arrayGet(2, hi.get());
  // hival must lie in 0..255, so the palette has at most 256 entries.
  if (!hi->isInt() || hi->intValue() < 0 || hi->intValue() > 255) {
    delete base;
    return nullptr;
  }
  GfxIndexedColorSpace* cs = new GfxIndexedColorSpace(base, hi->intValue());
  // A negative component count from the base is treated as 0, which makes needed 0.
  const int count = base->componentCount() > 0 ? base->componentCount() : 0;
  // needed is the palette size in bytes. For example, hival 255 over an RGB base needs 256 * 3 =
  // 768 bytes.
  const int needed = (hi->intValue() + 1) * count;
  ScopedObject pal;
  arr->arrayGet(3, pal.get());
  if (pal->isStream()) {
    Stream* s = pal->streamValue();
    s->rewind();
    // When needed is 0 the stream is not read at all, and got is 0, which matches.
    int got = needed > 0 ? s->readBlock(cs->palette(), needed) : 0;
    s->finish();
    // A stream that delivers fewer than needed bytes rejects the whole space.
    if (got != needed) {
      delete cs;
      return nullptr;
    }
  } else if (pal->isString()) {
    const GString* str = pal->stringValue();
    // A string longer than needed is accepted, and its extra bytes are ignored.
    if (str->length() < needed) {
      delete cs;
      return nullptr;
    }
    if (needed > 0) memcpy(cs->palette(), str->cString(), (size_t)needed);
  } else {
    delete cs;
    return nullptr;
  }
  return cs;
}

namespace {

// A tint transform fits when it takes the space's components (the identity
// takes any) and writes at least the alternate's.
bool tintFits(const Function* f, int nIn, const GfxColorSpace* alt) {
  // Type -1 is exempt from the input check. For example, a DeviceN with three names and a
  // one-input function fails here unless that function has type -1.
  if (f->type() != -1 && f->inputCount() != nIn) return false;
  return f->outputsWritten() >= alt->componentCount();
}

// The alternate space (item 2) and tint transform (item 3) of a Separation
// or DeviceN array for nIn components; false, with nothing kept, when
// either does not parse or the transform does not fit.
bool parseAlternateAndTint(PdfObject* arr, int nIn, int depth, GfxColorSpace** alt, Function** func) {
  {
    ScopedObject a;
    arr->arrayGet(2, a.get());
    *alt = GfxColorSpace::parseObject(a.get(), depth + 1);
  }
  if (!*alt) return false;
  {
    ScopedObject f;
    arr->arrayGet(3, f.get());
    *func = Function::parseObject(f.get(), depth + 1);
  }
  if (!*func || !tintFits(*func, nIn, *alt)) {
    delete *func;
    delete *alt;
    return false;
  }
  return true;
}

}  // namespace

GfxColorSpace* GfxSeparationColorSpace::parseArray(PdfObject* arr, int depth) {
  if (arr->arrayCount() != 4) return nullptr;
  ScopedObject nameObj;
  arr->arrayGet(1, nameObj.get());
  // The colorant name must be a PDF name; anything else rejects the space.
  if (!nameObj->isName()) return nullptr;
  GfxColorSpace* alt;
  Function* func;
  // A Separation always has exactly one tint input.
  if (!parseAlternateAndTint(arr, 1, depth, &alt, &func)) return nullptr;
  return new GfxSeparationColorSpace(nameObj->nameValue(), alt, func);
}

GfxColorSpace* GfxDeviceNColorSpace::parseArray(PdfObject* arr, int depth) {
  // A fifth element is allowed but never read.
  if (arr->arrayCount() != 4 && arr->arrayCount() != 5) return nullptr;
  std::vector<std::string> names;
  {
    ScopedObject list;
    arr->arrayGet(1, list.get());
    if (!list->isArray()) return nullptr;
    // Names beyond gfxMaxColorComponents are dropped rather than rejected. The tint transform is
    // then checked against the shortened count.
    const int n = list->arrayCount() < gfxMaxColorComponents ? list->arrayCount() : gfxMaxColorComponents;
    for (int i = 0; i < n; ++i) {
      ScopedObject item;
      list->arrayGet(i, item.get());
      // A single non-name entry rejects the whole space.
      if (!item->isName()) return nullptr;
      names.push_back(item->nameValue());
    }
  }
  GfxColorSpace* alt;
  Function* func;
  if (!parseAlternateAndTint(arr, (int)names.size(), depth, &alt, &func)) return nullptr;
  GfxDeviceNColorSpace* cs = new GfxDeviceNColorSpace((int)names.size(), alt, func);
  cs->setNames(names);
  return cs;
}

GfxColorSpace* GfxPatternColorSpace::parseArray(PdfObject* arr, int depth) {
  const int n = arr->arrayCount();
  // Only [/Pattern] or [/Pattern base] are accepted.
  if (n != 1 && n != 2) return nullptr;
  GfxColorSpace* under = nullptr;
  if (n == 2) {
    ScopedObject u;
    arr->arrayGet(1, u.get());
    under = GfxColorSpace::parseObject(u.get(), depth + 1);
    // An underlying space that is present but cannot be parsed fails the whole Pattern space; it
    // does not fall back to none.
    if (!under) return nullptr;
  }
  return new GfxPatternColorSpace(under);
}
