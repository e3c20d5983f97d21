// The sized font as the rasteriser sees it: something that delivers glyph
// bitmaps at quarter-pixel offsets and glyph outlines. The font layer
// derives its FreeType fonts (with their glyph caches) from this class.
#pragma once

#include "engine/raster/splash/SplashGlyphBitmap.h"
#include "engine/raster/splash/SplashRasterPath.h"

class SplashFont {
 public:
  virtual ~SplashFont() = default;
  // The glyph of code at x and y offsets of 0..3 quarter pixels; false when
  // the font cannot deliver it. A bitmap without freeData stays valid until
  // the next request on the same font.
  virtual bool getGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* bitmap) = 0;
  // Renders a glyph afresh (data with freeData set); false on failure.
  virtual bool makeGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* bitmap) = 0;
  // The outline in text space, or null.
  virtual SplashRasterPath* getGlyphPath(int code) = 0;
};
