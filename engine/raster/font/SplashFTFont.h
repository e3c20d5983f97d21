// The raster font layer over FreeType: the library holder, font files as
// FreeType faces and sized fonts as FreeType sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/raster/font/SplashFontFile.h"
#include "engine/raster/splash/SplashFont.h"

class SplashFTFontEngine {
 public:
  // Null when FreeType cannot be set up.
  static SplashFTFontEngine* create(bool antialias);
  ~SplashFTFontEngine();
  SplashFTFontEngine(const SplashFTFontEngine&) = delete;
  SplashFTFontEngine& operator=(const SplashFTFontEngine&) = delete;

  SplashFontFile* loadType1File(SplashFontFileID* id, const char* fileName, bool deleteFile,
                                const char* const* encoding);
  SplashFontFile* loadCIDFile(SplashFontFileID* id, const char* fileName, bool deleteFile);
  SplashFontFile* loadOpenTypeCFFFile(SplashFontFileID* id, const char* fileName, bool deleteFile);
  SplashFontFile* loadTrueTypeFile(SplashFontFileID* id, const char* fileName, bool deleteFile, uint16_t* map,
                                   int mapLength);
  // The same from a program in memory: repaired into memory, no files.
  SplashFontFile* loadTrueTypeBytes(SplashFontFileID* id, const uint8_t* bytes, int length, uint16_t* map,
                                    int mapLength);
  // Type 1, CID-keyed CFF and OpenType CFF programs in memory, kept by the
  // font file for FreeType.
  SplashFontFile* loadType1Bytes(SplashFontFileID* id, std::vector<uint8_t> bytes, const char* const* encoding);
  SplashFontFile* loadCIDBytes(SplashFontFileID* id, std::vector<uint8_t> bytes);
  SplashFontFile* loadOpenTypeCFFBytes(SplashFontFileID* id, std::vector<uint8_t> bytes);

  bool antialias() const { return aa_; }
  // FreeType indexes CID-keyed CFF fonts by CID itself (2.1.8 and later).
  bool indexesByCID() const { return useCIDs_; }
  FT_Library library() const { return lib_; }

  // A face of a program file on disk, shared by every font file loaded from
  // that file: the PDF fonts that a standard font or a substitute stands for
  // (a document's figures bring a font dictionary each) share one face and
  // one mapping of the file, each font with its own size objects and
  // encoding. The face of a repaired TrueType program lives in a temporary
  // copy, deleted with the face.
  struct SharedFace {
    std::string path;   // the program file as the loader was given it
    bool repaired;      // the face reads the repaired copy of the file
    FT_Face face;
    std::string copy;   // the repaired copy, deleted with the face
    int refs;
  };
  // The shared face of path, one more reference; null when none is open.
  SharedFace* findSharedFace(const char* path, bool repaired);
  // Registers face (one reference) as path's shared face.
  SharedFace* addSharedFace(const char* path, bool repaired, FT_Face face, const char* copy);
  // Drops a reference; the last one closes the face (and deletes the copy).
  void releaseSharedFace(SharedFace* shared);
  // Open shared faces (tests).
  int sharedFaceCount() const { return (int)shared_.size(); }

 private:
  SplashFTFontEngine(bool antialias, FT_Library lib);

  bool aa_;
  bool useCIDs_;
  FT_Library lib_;
  std::vector<SharedFace*> shared_;
};

class SplashFTFontFile : public SplashFontFile {
 public:
  // Each null when FT_New_Face fails; the map (checkedAllocArray) is then
  // the caller's.
  static SplashFTFontFile* loadType1File(SplashFTFontEngine* engine, SplashFontFileID* id, const char* fileName,
                                         bool deleteFile, const char* const* encoding);
  static SplashFTFontFile* loadCIDFile(SplashFTFontEngine* engine, SplashFontFileID* id, const char* fileName,
                                       bool deleteFile, uint16_t* map, int mapLength);
  static SplashFTFontFile* loadTrueTypeFile(SplashFTFontEngine* engine, SplashFontFileID* id, const char* fileName,
                                            bool deleteFile, uint16_t* map, int mapLength);
  // Over a program in memory, which the file keeps for the face. With
  // byNames the map (256 codes) comes from the encoding's glyph names.
  static SplashFTFontFile* loadBytes(SplashFTFontEngine* engine, SplashFontFileID* id, std::vector<uint8_t> bytes,
                                     uint16_t* map, int mapLength, bool trueType, bool byNames,
                                     const char* const* encoding);
  // Over a shared face whose reference the new file takes.
  static SplashFTFontFile* withSharedFace(SplashFTFontEngine* engine, SplashFontFileID* id,
                                          SplashFTFontEngine::SharedFace* shared, uint16_t* map, int mapLength,
                                          bool trueType);

  SplashFont* makeFont(const double* matrix, const double* textMatrix) override;

  SplashFTFontEngine* engine() const { return engine_; }
  FT_Face face() const { return face_; }
  // The glyph index of code (through the map when there is one).
  int glyphIndex(int code) const;
  bool isTrueType() const { return trueType_; }

 protected:
  ~SplashFTFontFile() override;

 private:
  SplashFTFontFile(SplashFTFontEngine* engine, SplashFontFileID* id, GString* fileName, bool deleteFile, FT_Face face,
                   uint16_t* map, int mapLength, bool trueType);
  // The face of fileName: the engine's shared one unless the file is a
  // temporary copy of this font's own (deleteFile); false when FreeType
  // refuses the file, or (type1) a CFF program's glyph names fan out.
  static bool openFace(SplashFTFontEngine* engine, const char* fileName, bool deleteFile, bool type1, FT_Face* face,
                       SplashFTFontEngine::SharedFace** shared);

  SplashFTFontEngine* engine_;
  FT_Face face_;
  // The engine's shared face this file uses, or null when it owns face_.
  SplashFTFontEngine::SharedFace* shared_ = nullptr;
  // The program when the face reads it from memory (else empty); freed
  // after the face.
  std::vector<uint8_t> bytes_;
  uint16_t* codeToGID_;
  int codeToGIDLen_;
  bool trueType_;
};

class SplashFTFont : public SplashFont {
 public:
  // Holds one reference to file. A size FreeType refuses leaves a font
  // whose glyph requests all fail.
  SplashFTFont(SplashFTFontFile* file, const double* matrix, const double* textMatrix);
  ~SplashFTFont() override;

  bool getGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* bitmap) override;
  bool makeGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* bitmap) override;
  SplashRasterPath* getGlyphPath(int code) override;

  double textScale() const { return textScale_; }
  bool hasSize() const { return size_ != nullptr; }

 private:
  SplashFTFontFile* ftFile() const { return static_cast<SplashFTFontFile*>(fontFile_); }

  FT_Size size_ = nullptr;
  FT_Matrix glyphMatrix_{0, 0, 0, 0};
  FT_Matrix textOutlineMatrix_{0, 0, 0, 0};
  double textScale_ = 0;
};
