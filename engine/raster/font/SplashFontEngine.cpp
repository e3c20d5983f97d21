/*
 * Routes every load to the FreeType engine when there is one, and keeps two most-recently-used
 * arrays: 64 font-file slots, each holding one reference, and 16 sized fonts, each holding its own
 * reference to its file. A file lives while either of them holds it, and references move only in
 * remember and in cache eviction. Sized fonts returned by sizedFont stay owned by the cache.
 */
#include "engine/raster/font/SplashFontEngine.h"

#include <cmath>
#include <utility>

#include "engine/core/base/GMem.h"
#include "engine/raster/font/SplashFTFont.h"
#include "engine/raster/font/SplashFontFile.h"
#include "engine/raster/splash/SplashFont.h"

SplashFontEngine::SplashFontEngine(bool enableFreeType, bool antialias) {
  for (SplashFont*& f : cache_) f = nullptr;
  for (SplashFontFile*& f : files_) f = nullptr;
  // ft_ stays null when FreeType is disabled or when create fails, and every loader then answers
  // null.
  if (enableFreeType) ft_ = SplashFTFontEngine::create(antialias);
}

SplashFontEngine::~SplashFontEngine() {
  // Sized fonts release their font files (and the files' disk copies)
  // before FreeType goes.
  for (SplashFont*& f : cache_) {
    delete f;
    f = nullptr;
  }
  for (SplashFontFile*& f : files_) {
    if (f) f->decRefCnt();
    f = nullptr;
  }
  delete ft_;
}

SplashFontFile* SplashFontEngine::findFontFile(const SplashFontFileID* id) {
  // The list fills from the front with no gaps, so the first null slot ends the search; a hit
  // rotates entries 0..i-1 down one slot without touching reference counts.
  for (int i = 0; i < fileListSize && files_[i]; ++i) {
    SplashFontFile* file = files_[i];
    if (!file->id()->matches(id)) continue;
    for (int j = i; j > 0; --j) files_[j] = files_[j - 1];
    files_[0] = file;
    return file;
  }
  // A file pushed off the list may still serve sized fonts: it goes back on.
  for (SplashFont* f : cache_) {
    if (!f) continue;
    SplashFontFile* file = f->fontFile();
    // remember adds the list's own reference, alongside the one the sized font already holds.
    if (file && file->id()->matches(id)) return remember(file);
  }
  return nullptr;
}

SplashFontFile* SplashFontEngine::remember(SplashFontFile* file) {
  if (!file) return nullptr;
  // The new reference is taken before the evicted one is dropped; the evicted file is deleted here
  // when no sized font still holds it.
  file->incRefCnt();
  if (files_[fileListSize - 1]) files_[fileListSize - 1]->decRefCnt();
  for (int j = fileListSize - 1; j > 0; --j) files_[j] = files_[j - 1];
  files_[0] = file;
  return file;
}

SplashFontFile* SplashFontEngine::loadType1File(SplashFontFileID* id, const char* fileName, bool deleteFile,
                                                const char* const* encoding) {
  return ft_ ? remember(ft_->loadType1File(id, fileName, deleteFile, encoding)) : nullptr;
}

SplashFontFile* SplashFontEngine::loadCIDFile(SplashFontFileID* id, const char* fileName, bool deleteFile) {
  return ft_ ? remember(ft_->loadCIDFile(id, fileName, deleteFile)) : nullptr;
}

SplashFontFile* SplashFontEngine::loadOpenTypeCIDFile(SplashFontFileID* id, const char* fileName, bool deleteFile) {
  return ft_ ? remember(ft_->loadOpenTypeCFFFile(id, fileName, deleteFile)) : nullptr;
}

SplashFontFile* SplashFontEngine::loadTrueTypeFile(SplashFontFileID* id, const char* fileName, bool deleteFile,
                                                   uint16_t* map, int mapLength) {
  // map is owned here even when nothing loads, so it is freed rather than left to the caller.
  if (!ft_) {
    checkedFree(map);
    return nullptr;
  }
  return remember(ft_->loadTrueTypeFile(id, fileName, deleteFile, map, mapLength));
}

SplashFontFile* SplashFontEngine::loadTrueTypeBytes(SplashFontFileID* id, const uint8_t* bytes, int length,
                                                    uint16_t* map, int mapLength) {
  if (!ft_) {
    checkedFree(map);
    return nullptr;
  }
  return remember(ft_->loadTrueTypeBytes(id, bytes, length, map, mapLength));
}

SplashFontFile* SplashFontEngine::loadType1Bytes(SplashFontFileID* id, std::vector<uint8_t> bytes,
                                                 const char* const* encoding) {
  return ft_ ? remember(ft_->loadType1Bytes(id, std::move(bytes), encoding)) : nullptr;
}

SplashFontFile* SplashFontEngine::loadCIDBytes(SplashFontFileID* id, std::vector<uint8_t> bytes) {
  return ft_ ? remember(ft_->loadCIDBytes(id, std::move(bytes))) : nullptr;
}

SplashFontFile* SplashFontEngine::loadOpenTypeCIDBytes(SplashFontFileID* id, std::vector<uint8_t> bytes) {
  return ft_ ? remember(ft_->loadOpenTypeCFFBytes(id, std::move(bytes))) : nullptr;
}

SplashFont* SplashFontEngine::sizedFont(SplashFontFile* file, const double* t, const double* m) {
  double d[4];
  // d is the text matrix times the CTM with the second column negated: t = {12,0,0,12} and an
  // identity CTM give {12,0,0,-12}, det -144.
  d[0] = t[0] * m[0] + t[1] * m[2];
  d[1] = -(t[0] * m[1] + t[1] * m[3]);
  d[2] = t[2] * m[0] + t[3] * m[2];
  d[3] = -(t[2] * m[1] + t[3] * m[3]);
  // A font too small or degenerate is drawn tiny instead of failing; so is
  // one whose matrix is not a number.
  const double det = d[0] * d[3] - d[1] * d[2];
  // Written as !(>= 0.01) so that a NaN determinant also fails; the isfinite tests catch infinite
  // entries, whose determinant could pass. t = {0.05,0,0,0.05} gives det -0.0025 and falls back.
  if (!(std::fabs(det) >= 0.01) || !std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2]) ||
      !std::isfinite(d[3])) {
    d[0] = 0.01;
    d[1] = 0;
    d[2] = 0;
    d[3] = 0.01;
  }
  for (int i = 0; i < cacheSize; ++i) {
    SplashFont* f = cache_[i];
    if (f && f->matches(file, d, t)) {
      for (int j = i; j > 0; --j) cache_[j] = cache_[j - 1];
      cache_[0] = f;
      return f;
    }
  }
  // A miss deletes the least recently used font, which releases its file's reference; a pointer
  // returned earlier becomes invalid once its font falls out this way.
  SplashFont* font = file->makeFont(d, t);
  delete cache_[cacheSize - 1];
  for (int j = cacheSize - 1; j > 0; --j) cache_[j] = cache_[j - 1];
  cache_[0] = font;
  return font;
}
