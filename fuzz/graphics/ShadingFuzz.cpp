// Pattern and shading parsing, colour evaluation and mesh reading from object text.

#include <memory>

#include "engine/graphics/GfxPattern.h"
#include "engine/graphics/GfxShading.h"
#include "fuzz/graphics/FuzzObjects.h"

namespace {

// Evaluates colour for shading types 1 to 5; any other type is only copied.
void exercise(GfxShading* sh) {
  GfxColorValue c;
  switch (sh->type()) {
  case 1:
    static_cast<GfxFunctionShading*>(sh)->colorAt(0.5, 0.5, c);
    break;
  case 2:
    static_cast<GfxAxialShading*>(sh)->colorAt(0.5, c);
    break;
  case 3:
    static_cast<GfxRadialShading*>(sh)->colorAt(0.5, c);
    break;
  case 4:
  case 5: {
    auto* g = static_cast<GfxGouraudTriangleShading*>(sh);
    // At most 1000 triangles are read, however many the mesh declares.
    for (int i = 0; i < g->triangleCount() && i < 1000; ++i) {
      double x0, y0, x1, y1, x2, y2;
      GfxColorValue c0, c1, c2;
      g->triangleAt(i, x0, y0, c0, x1, y1, c1, x2, y2, c2);
    }
    break;
  }
  default:
    break;
  }
  // A copy is built and freed at the end of the scope.
  std::unique_ptr<GfxShading> copy(sh->copy());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzObjects objs(data, size);
  if (!objs.isOk()) return 0;
  // The same object is tried as a shading and then as a pattern, and each result is deleted on its
  // own.
  if (GfxShading* sh = GfxShading::parseObject(objs.get())) {
    exercise(sh);
    delete sh;
  }
  if (GfxPattern* p = GfxPattern::parseObject(objs.get())) {
    std::unique_ptr<GfxPattern> copy(p->copy());
    // Only type 2 patterns carry a shading; it is not deleted here, only p is.
    if (p->type() == 2) exercise(static_cast<GfxShadingPattern*>(p)->getShading());
    delete p;
  }
  return 0;
}
