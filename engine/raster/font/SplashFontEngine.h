// The front of the raster font layer: loaders for font programs and the
// cache of sized fonts (16, most recently used first). Font files are found
// only through the sized fonts in the cache: a file whose sized fonts all
// left the cache is gone (disk copy included) and is loaded again when next
// needed.
#pragma once

#include <cstdint>

class SplashFont;
class SplashFontFile;
class SplashFontFileID;
class SplashFTFontEngine;

class SplashFontEngine {
 public:
  static constexpr int cacheSize = 16;

  // Without FreeType every loader answers null.
  SplashFontEngine(bool enableFreeType, bool antialias);
  ~SplashFontEngine();
  SplashFontEngine(const SplashFontEngine&) = delete;
  SplashFontEngine& operator=(const SplashFontEngine&) = delete;

  bool hasFreeType() const { return ft_ != nullptr; }
  // The file of the first cached sized font whose file's id matches id.
  SplashFontFile* findFontFile(const SplashFontFileID* id) const;

  // Loaders: a loaded file takes ownership of id; on failure (null) the id
  // stays the caller's. With deleteFile set the named file is deleted with
  // the font file (on failure the caller deletes it).
  // Type 1 and simple CFF programs; encoding: 256 glyph names (null for none).
  SplashFontFile* loadType1File(SplashFontFileID* id, const char* fileName, bool deleteFile,
                                const char* const* encoding);
  // CID-keyed CFF programs.
  SplashFontFile* loadCIDFile(SplashFontFileID* id, const char* fileName, bool deleteFile);
  // CID-keyed OpenType programs with CFF outlines.
  SplashFontFile* loadOpenTypeCIDFile(SplashFontFileID* id, const char* fileName, bool deleteFile);
  // TrueType programs, through a repaired temporary copy. Takes ownership of
  // map (from checkedAllocArray, may be null) in every case.
  SplashFontFile* loadTrueTypeFile(SplashFontFileID* id, const char* fileName, bool deleteFile, uint16_t* map,
                                   int mapLength);

  // The sized font of file for the text matrix and CTM (2 x 2 parts each).
  SplashFont* sizedFont(SplashFontFile* file, const double* textMatrix, const double* ctm);
  // Slot i of the sized-font cache (tests).
  SplashFont* cachedFont(int i) const { return (i >= 0 && i < cacheSize) ? cache_[i] : nullptr; }

 private:
  SplashFont* cache_[cacheSize];
  SplashFTFontEngine* ft_ = nullptr;
};
