// Font programs through the raster font layer: the first byte picks the
// loader (0 TrueType, 1 Type 1 or CFF, 2 CID-keyed CFF, 3 OpenType CID) and
// whether glyphs are anti-aliased (bit 7); the rest is the font file. Each
// loaded font is sized at a small, a rotated and a huge matrix, and glyph
// bitmaps and outlines of the first codes are made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/source/DataSource.h"
#include "engine/raster/font/SplashFontEngine.h"
#include "engine/raster/font/SplashFontFile.h"
#include "engine/raster/splash/SplashFont.h"

namespace {

class FuzzID : public SplashFontFileID {
 public:
  bool matches(const SplashFontFileID*) const override { return false; }
};

const char* names[256];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 18)) return 0;
  static const char* letters[] = {".notdef", "A", "B", "C", "a", "b", "c", "space", "zero", "one"};
  for (int i = 0; i < 10; ++i) names[32 + i] = letters[i];
  GString* name = nullptr;
  DataSource out;
  if (!openTempDataSource(&name, &out, "wb", nullptr)) return 0;
  out.write(data + 1, (int)(size - 1));
  out.close();
  const int kind = data[0] & 3;
  SplashFontEngine engine(true, (data[0] & 0x80) != 0);
  FuzzID* id = new FuzzID();
  SplashFontFile* file = nullptr;
  switch (kind) {
    case 0: {
      uint16_t* map = static_cast<uint16_t*>(checkedAllocArray(256, sizeof(uint16_t)));
      for (int i = 0; i < 256; ++i) map[i] = (uint16_t)i;
      file = engine.loadTrueTypeFile(id, name->cString(), true, map, 256);
      break;
    }
    case 1:
      file = engine.loadType1File(id, name->cString(), true, names);
      break;
    case 2:
      file = engine.loadCIDFile(id, name->cString(), true);
      break;
    default:
      file = engine.loadOpenTypeCIDFile(id, name->cString(), true);
      break;
  }
  if (!file) {
    delete id;
    std::remove(name->cString());
    delete name;
    return 0;
  }
  delete name;
  const double ctm[4] = {1, 0, 0, -1};
  const double mats[3][4] = {{12, 0, 0, 12}, {10, 5, -5, 10}, {4000, 0, 0, 4000}};
  for (const auto& m : mats) {
    SplashFont* f = engine.sizedFont(file, m, ctm);
    for (int code = 0; code < 48; ++code) {
      SplashGlyphBitmap g;
      if (!f->drawsAsOutlines() && f->getGlyph(code, code & 3, 0, &g) && g.freeData) std::free(g.data);
      if (code < 8 || f->drawsAsOutlines()) {
        if (SplashRasterPath* p = f->getGlyphPath(code)) splashRasterPathFree(p);
      }
    }
  }
  return 0;
}
