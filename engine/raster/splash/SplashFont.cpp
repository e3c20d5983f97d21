// The glyph cache of a sized font: 8-way sets indexed by the low bits of
// the code, least recently used slot replaced.
#include "engine/raster/splash/SplashFont.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/base/GMem.h"

SplashFont::SplashFont() = default;

SplashFont::SplashFont(SplashFontFile* file, const double* matrix, const double* textMatrix, bool aa)
    : fontFile_(file), aa_(aa) {
  std::memcpy(matrix_, matrix, sizeof(matrix_));
  std::memcpy(textMatrix_, textMatrix, sizeof(textMatrix_));
}

SplashFont::~SplashFont() {
  if (sets_)
    for (int i = 0; i < cacheSets_; ++i) {
      if (!sets_[i]) continue;
      for (int j = 0; j < cacheWays; ++j) std::free(sets_[i][j].data);
      checkedFree(sets_[i]);
    }
  checkedFree(sets_);
}

void SplashFont::initCache() {
  // The box comes from the font file: widths in 64 bits, so that a huge
  // box cannot wrap into a small cache.
  const int64_t w = (int64_t)xMax_ - xMin_ + 3, h = (int64_t)yMax_ - yMin_ + 3;
  const int64_t size = aa_ ? w * h : ((w + 7) / 8) * h;
  if (w <= 0 || h <= 0 || w > (1 << 20) || h > (1 << 20) || size > maxCachedGlyphBytes) {
    outlinesOnly_ = true;
    glyphW_ = glyphH_ = 0;
    glyphSize_ = 0;
    cacheSets_ = 0;
    return;
  }
  glyphW_ = (int)w;
  glyphH_ = (int)h;
  glyphSize_ = size;
  cacheSets_ = size <= 256 ? 8 : size <= 512 ? 4 : size <= 1024 ? 2 : 1;
  while (cacheSets_ < maxCacheSets && (int64_t)cacheSets_ * 2 * cacheWays * size <= cacheBudgetBytes) cacheSets_ *= 2;
  sets_ = static_cast<CacheTag**>(checkedAllocArray(cacheSets_, (int)sizeof(CacheTag*)));
  std::memset(sets_, 0, sizeof(CacheTag*) * (size_t)cacheSets_);
}

bool SplashFont::matches(const SplashFontFile* file, const double* matrix, const double* textMatrix) const {
  if (file != fontFile_) return false;
  for (int i = 0; i < 4; ++i)
    if (matrix[i] != matrix_[i] || textMatrix[i] != textMatrix_[i]) return false;
  return true;
}

bool SplashFont::getGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* bitmap) {
  // Sub-pixel placement only pays for small anti-aliased glyphs.
  if (!aa_ || glyphH_ > 50) xFrac = yFrac = 0;
  if (cacheSets_ == 0) return makeGlyph(code, xFrac, yFrac, bitmap);

  const int setIndex = (int)((uint32_t)code % (uint32_t)cacheSets_);
  CacheTag* set = sets_[setIndex];
  for (int i = 0; set && i < cacheWays; ++i) {
    CacheTag& t = set[i];
    if ((t.state & tagValid) && t.code == (uint32_t)code && t.xFrac == xFrac && t.yFrac == yFrac) {
      const uint32_t age = t.state & ~tagValid;
      for (int j = 0; j < cacheWays; ++j)
        if (j != i && (set[j].state & ~tagValid) < age) ++set[j].state;
      t.state = tagValid;
      bitmap->x = t.x;
      bitmap->y = t.y;
      bitmap->w = t.w;
      bitmap->h = t.h;
      bitmap->aa = aa_;
      bitmap->data = t.data;
      bitmap->freeData = 0;
      return true;
    }
  }

  SplashGlyphBitmap made;
  std::memset(&made, 0, sizeof(made));
  if (!makeGlyph(code, xFrac, yFrac, &made)) return false;
  // A glyph reaching beyond the box is handed out as made, uncached.
  if (made.w > glyphW_ || made.h > glyphH_ || made.w < 0 || made.h < 0) {
    *bitmap = made;
    return true;
  }
  if (!set) {
    set = static_cast<CacheTag*>(checkedAllocArray(cacheWays, (int)sizeof(CacheTag)));
    for (int i = 0; i < cacheWays; ++i) {
      std::memset(&set[i], 0, sizeof(CacheTag));
      set[i].state = (uint32_t)i;
    }
    sets_[setIndex] = set;
  }
  int slot = 0;
  for (int i = 0; i < cacheWays; ++i)
    if ((set[i].state & ~tagValid) == cacheWays - 1) slot = i;
  for (int j = 0; j < cacheWays; ++j)
    if (j != slot) set[j].state = (set[j].state & tagValid) | ((set[j].state & ~tagValid) + 1);
  CacheTag& t = set[slot];
  t.state = tagValid;
  t.code = (uint32_t)code;
  t.xFrac = (int16_t)xFrac;
  t.yFrac = (int16_t)yFrac;
  t.x = made.x;
  t.y = made.y;
  t.w = made.w;
  t.h = made.h;
  // makeGlyph delivers the font's own format (grey or 1-bit); the slot
  // keeps the made bitmap itself when it may.
  std::free(t.data);
  t.data = nullptr;
  const int64_t bytes = (aa_ ? made.w : (made.w + 7) / 8) * (int64_t)made.h;
  if (made.freeData) {
    t.data = made.data;
  } else if (made.data && bytes > 0) {
    t.data = static_cast<uint8_t*>(checkedAlloc((int)bytes));
    std::memcpy(t.data, made.data, (size_t)bytes);
  }
  bitmap->x = t.x;
  bitmap->y = t.y;
  bitmap->w = t.w;
  bitmap->h = t.h;
  bitmap->aa = aa_;
  bitmap->data = t.data;
  bitmap->freeData = 0;
  return true;
}
