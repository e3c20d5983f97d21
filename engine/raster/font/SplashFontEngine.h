// The front of the raster font layer: loaders for font programs, the list
// of loaded font files and the cache of sized fonts (16, most recently used
// first). The engine holds a reference to each of the last 64 font files it
// loaded or found, so a page that switches between more fonts than the
// sized-font cache holds does not decode and load its programs again; a file
// that left both the list and the sized fonts is gone (disk copy included)
// and is loaded again when next needed.
#pragma once

#include <cstdint>
#include <vector>

class SplashFont;
class SplashFontFile;
class SplashFontFileID;
class SplashFTFontEngine;

class SplashFontEngine {
 public:
  static constexpr int cacheSize = 16;
  static constexpr int fileListSize = 64;

  // Without FreeType every loader answers null.
  SplashFontEngine(bool enableFreeType, bool antialias);
  ~SplashFontEngine();
  SplashFontEngine(const SplashFontEngine&) = delete;
  SplashFontEngine& operator=(const SplashFontEngine&) = delete;

  bool hasFreeType() const { return ft_ != nullptr; }
  // The loaded font file whose id matches id (moved to the front of the
  // file list), or null.
  SplashFontFile* findFontFile(const SplashFontFileID* id);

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
  // The same from a program in memory (the caller keeps the bytes): repaired
  // into memory, without temporary files.
  SplashFontFile* loadTrueTypeBytes(SplashFontFileID* id, const uint8_t* bytes, int length, uint16_t* map,
                                    int mapLength);
  // Type 1 and simple CFF, CID-keyed CFF and OpenType CFF programs in
  // memory; the font file keeps the bytes.
  SplashFontFile* loadType1Bytes(SplashFontFileID* id, std::vector<uint8_t> bytes, const char* const* encoding);
  SplashFontFile* loadCIDBytes(SplashFontFileID* id, std::vector<uint8_t> bytes);
  SplashFontFile* loadOpenTypeCIDBytes(SplashFontFileID* id, std::vector<uint8_t> bytes);

  // The sized font of file for the text matrix and CTM (2 x 2 parts each).
  SplashFont* sizedFont(SplashFontFile* file, const double* textMatrix, const double* ctm);
  // Slot i of the sized-font cache (tests).
  SplashFont* cachedFont(int i) const { return (i >= 0 && i < cacheSize) ? cache_[i] : nullptr; }
  // Entry i of the font-file list, most recently used first (tests).
  SplashFontFile* listedFile(int i) const { return (i >= 0 && i < fileListSize) ? files_[i] : nullptr; }

 private:
  // Puts a newly loaded file at the front of the list (null passes through).
  SplashFontFile* remember(SplashFontFile* file);

  SplashFont* cache_[cacheSize];
  SplashFontFile* files_[fileListSize];
  SplashFTFontEngine* ft_ = nullptr;
};
