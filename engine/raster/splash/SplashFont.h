// A font program at one size and transform as the rasteriser sees it: glyph
// bitmaps at quarter-pixel offsets, kept in a set-associative cache, and
// glyph outlines. The font layer derives its FreeType fonts from this
// class; the rasteriser core knows nothing of FreeType.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashGlyphBitmap.h"
#include "engine/raster/splash/SplashRasterPath.h"

// The font layer's loaded font program; only compared by address here.
class SplashFontFile;

class SplashFont {
 public:
  // One cached glyph may take at most this many bytes; fonts whose glyph
  // box is larger keep no bitmap cache and are drawn as filled outlines
  // (a 2000-pixel glyph would otherwise cost 8 x 4 MB of cache per font).
  static constexpr int64_t maxCachedGlyphBytes = int64_t(1) << 16;
  static constexpr int cacheWays = 8;
  // The sets of a cache: at least 8, 4, 2 or 1 by glyph size, and more
  // (powers of two) while the whole cache, counted at the glyph box's size,
  // stays within the budget: a page of small text needs some sixty glyphs
  // at four sub-pixel positions. A slot holds its glyph's own bitmap, which
  // is mostly far smaller than the font's box.
  static constexpr int64_t cacheBudgetBytes = int64_t(1) << 20;
  static constexpr int maxCacheSets = 128;

  virtual ~SplashFont();
  SplashFont(const SplashFont&) = delete;
  SplashFont& operator=(const SplashFont&) = delete;

  // The glyph of code at x and y offsets of 0..3 quarter pixels; false when
  // the font cannot deliver it. A bitmap without freeData points into the
  // cache and stays valid until the next request on the same font.
  virtual bool getGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* bitmap);
  // Renders a glyph afresh (data from malloc, freeData set); false on failure.
  virtual bool makeGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* bitmap) = 0;
  // The outline in text space scaled by the text scale, or null.
  virtual SplashRasterPath* getGlyphPath(int code) = 0;

  // Same file and exactly the same device and text matrices.
  bool matches(const SplashFontFile* file, const double* matrix, const double* textMatrix) const;
  SplashFontFile* fontFile() const { return fontFile_; }
  const double* matrix() const { return matrix_; }
  const double* textMatrix() const { return textMatrix_; }
  bool antialias() const { return aa_; }
  // Glyph box relative to the glyph origin, device pixels.
  int xMin() const { return xMin_; }
  int yMin() const { return yMin_; }
  int xMax() const { return xMax_; }
  int yMax() const { return yMax_; }
  // Cache geometry: glyph width and height with their margin, bytes per
  // glyph, sets (0 when the font keeps no cache).
  int glyphW() const { return glyphW_; }
  int glyphH() const { return glyphH_; }
  int64_t glyphSize() const { return glyphSize_; }
  int cacheSets() const { return cacheSets_; }
  // Glyphs too large to cache: the device fills their outlines instead.
  bool drawsAsOutlines() const { return outlinesOnly_; }

 protected:
  // A font of no file with no cache (every request renders afresh).
  SplashFont();
  SplashFont(SplashFontFile* file, const double* matrix, const double* textMatrix, bool aa);
  // Sizes the cache from the glyph box; call once the box is known.
  void initCache();

  SplashFontFile* fontFile_ = nullptr;
  double matrix_[4] = {0, 0, 0, 0};
  double textMatrix_[4] = {0, 0, 0, 0};
  bool aa_ = false;
  int xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;

 private:
  struct CacheTag {
    uint32_t code;
    int16_t xFrac, yFrac;
    uint32_t state;  // bit 31 valid; bits 0-30 age within the set, 0 newest
    int x, y, w, h;
    uint8_t* data;  // the glyph's bitmap (malloc), or null
  };
  static constexpr uint32_t tagValid = 0x80000000u;

  // One pointer per set; a set's slots are allocated when a glyph first
  // goes into it (a text font fills a few dozen of its 128 sets).
  CacheTag** sets_ = nullptr;
  int glyphW_ = 0, glyphH_ = 0;
  int64_t glyphSize_ = 0;
  int cacheSets_ = 0;
  bool outlinesOnly_ = false;
};
