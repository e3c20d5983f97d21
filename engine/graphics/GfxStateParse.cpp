// The parts of the graphics state and image colour table read from PDF values.

#include <cstring>

#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "engine/graphics/GfxObjectUtil.h"

namespace {

struct BlendModeName {
  const char* name;
  int mode;
};

// PDF blend-mode names with their modes; Compatible is treated the same as Normal.
const BlendModeName blendModeNames[] = {
  {"Normal", gfxBlendNormal},       {"Compatible", gfxBlendNormal}, {"Multiply", gfxBlendMultiply},
  {"Screen", gfxBlendScreen},       {"Overlay", gfxBlendOverlay},   {"Darken", gfxBlendDarken},
  {"Lighten", gfxBlendLighten},     {"ColorDodge", gfxBlendColorDodge}, {"ColorBurn", gfxBlendColorBurn},
  {"HardLight", gfxBlendHardLight}, {"SoftLight", gfxBlendSoftLight}, {"Difference", gfxBlendDifference},
  {"Exclusion", gfxBlendExclusion}, {"Hue", gfxBlendHue},           {"Saturation", gfxBlendSaturation},
  {"Color", gfxBlendColor},         {"Luminosity", gfxBlendLuminosity},
};

// Exact, case-sensitive match by linear scan; mode is written only when a name is found.
bool lookupBlendMode(const char* name, int& mode) {
  for (const BlendModeName& b : blendModeNames) {
    if (!strcmp(name, b.name)) {
      mode = b.mode;
      return true;
    }
  }
  return false;
}

}  // namespace

bool GfxGraphicsState::parseBlendMode(PdfObject* obj, int& mode) {
  // A single name must be a known mode, otherwise the call fails.
  if (obj->isName()) return lookupBlendMode(obj->nameValue(), mode);
  if (!obj->isArray()) return false;
  // In an array the first known name wins, so [/Foo /Multiply /Screen] gives Multiply; any element
  // that is not a name fails the whole array.
  for (int i = 0, n = obj->arrayCount(); i < n; ++i) {
    ScopedObject item;
    obj->arrayGet(i, item.get());
    if (!item->isName()) return false;
    if (lookupBlendMode(item->nameValue(), mode)) return true;
  }
  // An empty array, or one whose names are all unknown, falls back to Normal and still succeeds.
  mode = gfxBlendNormal;
  return true;
}

GfxImageColorTable::GfxImageColorTable(int bitsA, PdfObject* decode, GfxColorSpace* spaceA)
    : space(spaceA), bits(bitsA) {
  // A null Decode builds the table with no decode array.
  if (decode->isNull()) {
    build(nullptr);
    return;
  }
  std::vector<double> v;
  if (!gfxReadNumbers(decode, -1, v)) return;  // not an array, or a non-number in it
  build(&v);
}
