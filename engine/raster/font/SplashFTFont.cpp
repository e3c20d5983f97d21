/*
 * Loads font programs into FreeType faces and turns their glyphs into bitmaps and outline paths
 * for the rasterizer. The engine owns the FreeType library and a list of reference-counted faces,
 * keyed by path and a repaired flag, so that a file that stays on disk is opened once however many
 * fonts use it. The file and byte loaders build SplashFTFontFile objects, each holding a face, an
 * optional code-to-glyph map and, for byte input, the buffer the face reads from. SplashFTFont
 * makes its own FT_Size and matrices for one font matrix. Because sizes of one face share it,
 * every glyph call activates its size and sets the transform again before loading.
 */
#include "engine/raster/font/SplashFTFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include FT_OUTLINE_H
#include FT_GLYPH_H
#include FT_SIZES_H

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/source/DataSource.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

namespace {

// A glyph FreeType would render larger than this many pixels is refused: a
// lying font box cannot make one glyph cost gigabytes.
constexpr int64_t maxGlyphPixels = int64_t(1) << 24;

// Font programs come from files: matrix entries are clamped before they
// become 16.16 numbers.
FT_Fixed toFixed(double v) {
  // `v == v` is false only for NaN, which maps to 0. As an example, 1.5 becomes 98304 (0x18000),
  // and anything past about ±32768 is pinned to the 32-bit limit.
  if (!(v == v)) return 0;
  v *= 65536.0;
  if (v > 2147483647.0) v = 2147483647.0;
  if (v < -2147483647.0) v = -2147483647.0;
  return (FT_Fixed)v;
}

// Also maps NaN to 0 and pins results to ±10,000,000, so the glyph box computed from a font's bbox
// never overflows an int.
int clampToInt(double v) {
  if (!(v == v)) return 0;
  if (v > 1e7) return 10000000;
  if (v < -1e7) return -10000000;
  return (int)v;
}

// Adapter that lets writeRepaired stream into the DataSource passed as `data`.
void writeToSource(void* data, const char* bytes, int length) {
  static_cast<DataSource*>(data)->write(bytes, length);
}

// Adapter that lets writeRepaired append to a byte vector; a zero or negative length adds nothing.
void appendToBytes(void* data, const char* bytes, int length) {
  if (length > 0) static_cast<std::vector<uint8_t>*>(data)->insert(static_cast<std::vector<uint8_t>*>(data)->end(),
                                                                  bytes, bytes + length);
}

}  // namespace

// ---------------------------------------------------------------- engine

SplashFTFontEngine* SplashFTFontEngine::create(bool antialias) {
  FT_Library lib;
  // No engine is made when FreeType cannot start, so callers must handle nullptr.
  if (FT_Init_FreeType(&lib)) return nullptr;
  return new SplashFTFontEngine(antialias, lib);
}

SplashFTFontEngine::SplashFTFontEngine(bool antialias, FT_Library lib) : aa_(antialias), lib_(lib) {
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(lib_, &major, &minor, &patch);
  // True only for FreeType newer than 2.1.7: 2.1.8 or 2.2.0 gives true, and 2.1.7 gives false.
  // When it is false, the CID loaders build a CID-to-GID map from the CFF data themselves.
  useCIDs_ = major > 2 || (major == 2 && (minor > 1 || (minor == 1 && patch > 7)));
}

SplashFTFontEngine::~SplashFTFontEngine() {
  // Every font file has released its face by now; one left over is closed
  // before its copy goes (an open file cannot be deleted on Windows).
  for (SharedFace* s : shared_) {
    FT_Done_Face(s->face);
    if (!s->copy.empty()) std::remove(s->copy.c_str());
    delete s;
  }
  FT_Done_FreeType(lib_);
}

// A hit counts as a new reference, so each non-null result must be paired with one
// releaseSharedFace. Path and repaired flag must both match, so a repaired copy and a direct face
// of one path stay separate entries.
SplashFTFontEngine::SharedFace* SplashFTFontEngine::findSharedFace(const char* path, bool repaired) {
  for (SharedFace* s : shared_) {
    if (s->repaired == repaired && s->path == path) {
      ++s->refs;
      return s;
    }
  }
  return nullptr;
}

SplashFTFontEngine::SharedFace* SplashFTFontEngine::addSharedFace(const char* path, bool repaired, FT_Face face,
                                                                  const char* copy) {
  // The count starts at 1 for the caller that adds the entry. An empty copy means there is no
  // temporary file to remove.
  SharedFace* s = new SharedFace{path, repaired, face, copy ? copy : "", 1};
  shared_.push_back(s);
  return s;
}

void SplashFTFontEngine::releaseSharedFace(SharedFace* shared) {
  // The face is closed, and its temporary copy removed, only when the last reference goes.
  if (--shared->refs > 0) return;
  for (size_t i = 0; i < shared_.size(); ++i) {
    if (shared_[i] != shared) continue;
    shared_.erase(shared_.begin() + (std::ptrdiff_t)i);
    break;
  }
  FT_Done_Face(shared->face);
  if (!shared->copy.empty()) std::remove(shared->copy.c_str());
  delete shared;
}

namespace {

// A CFF program whose glyphs' names together pass its own size and 1 MB (one
// long string shared by every glyph) is not opened: FreeType reads each
// glyph's name as it opens the face, minutes for such a program.
bool cffNamesWithinRoom(FoFiType1C* ff) {
  // Takes ownership of ff and deletes it. A program that FoFiType1C cannot parse counts as
  // fitting, and FreeType alone decides whether it opens.
  if (!ff) return true;
  const bool fits = ff->glyphNamesWithinRoom();
  delete ff;
  return fits;
}
bool cffNamesWithinRoom(const std::vector<uint8_t>& bytes) {
  // A buffer too large to pass as an int skips the check; loadBytes refuses such buffers anyway.
  return bytes.size() > 0x7fffffff ||
         cffNamesWithinRoom(FoFiType1C::loadFromBuffer(reinterpret_cast<const char*>(bytes.data()), (int)bytes.size()));
}

}  // namespace

SplashFontFile* SplashFTFontEngine::loadType1File(SplashFontFileID* id, const char* fileName, bool deleteFile,
                                                  const char* const* encoding) {
  return SplashFTFontFile::loadType1File(this, id, fileName, deleteFile, encoding);
}

SplashFontFile* SplashFTFontEngine::loadCIDFile(SplashFontFileID* id, const char* fileName, bool deleteFile) {
  // Ownership of map passes to the font file on success; on failure it is freed here.
  uint16_t* map = nullptr;
  int len = 0;
  if (!useCIDs_) {
    if (FoFiType1C* ff = FoFiType1C::loadFromFile(fileName)) {
      map = ff->buildCidToGidMap(&len);
      delete ff;
    }
  }
  SplashFontFile* f = SplashFTFontFile::loadCIDFile(this, id, fileName, deleteFile, map, len);
  if (!f) checkedFree(map);
  return f;
}

SplashFontFile* SplashFTFontEngine::loadOpenTypeCFFFile(SplashFontFileID* id, const char* fileName,
                                                        bool deleteFile) {
  uint16_t* map = nullptr;
  int len = 0;
  if (!useCIDs_) {
    if (FoFiTrueType* ff = FoFiTrueType::loadFromFile(fileName)) {
      // Only an OpenType CFF program gets a map. Otherwise map stays null and glyphIndex uses
      // codes as glyph ids.
      if (ff->isOpenTypeCFF()) map = ff->cffCidToGidMap(&len);
      delete ff;
    }
  }
  SplashFontFile* f = SplashFTFontFile::loadCIDFile(this, id, fileName, deleteFile, map, len);
  if (!f) checkedFree(map);
  return f;
}

SplashFontFile* SplashFTFontEngine::loadTrueTypeFile(SplashFontFileID* id, const char* fileName, bool deleteFile,
                                                     uint16_t* map, int mapLength) {
  // A file that stays (a system font) is repaired once for all the fonts
  // that use it.
  if (!deleteFile) {
    // The font file takes a reference on the existing repaired face and owns only the map.
    if (SharedFace* s = findSharedFace(fileName, true))
      return SplashFTFontFile::withSharedFace(this, id, s, map, mapLength, true);
  }
  FoFiTrueType* ff = FoFiTrueType::loadFromFile(fileName);
  if (!ff) {
    checkedFree(map);
    return nullptr;
  }
  GString* tmpName = nullptr;
  DataSource tmp;
  // writeRepaired's output goes to a temporary file, which FreeType then opens by name.
  if (!openTempDataSource(&tmpName, &tmp, "wb", nullptr)) {
    delete ff;
    checkedFree(map);
    return nullptr;
  }
  ff->writeRepaired(&writeToSource, &tmp);
  delete ff;
  tmp.close();
  if (!deleteFile) {
    // For a file that stays, the repaired copy becomes a shared face. The copy is removed only
    // when its last user releases it.
    FT_Face face;
    if (FT_New_Face(lib_, tmpName->cString(), 0, &face)) {
      std::remove(tmpName->cString());
      delete tmpName;
      checkedFree(map);
      return nullptr;
    }
    SharedFace* s = addSharedFace(fileName, true, face, tmpName->cString());
    delete tmpName;
    return SplashFTFontFile::withSharedFace(this, id, s, map, mapLength, true);
  }
  // deleteFile is passed as true, so openFace gives this copy no shared entry and the face belongs
  // to this font file alone.
  SplashFontFile* f = SplashFTFontFile::loadTrueTypeFile(this, id, tmpName->cString(), true, map, mapLength);
  if (!f) {
    std::remove(tmpName->cString());
    delete tmpName;
    checkedFree(map);
    return nullptr;
  }
  delete tmpName;
  // Only the repaired copy is used from here on.
  if (deleteFile) std::remove(fileName);
  return f;
}

SplashFontFile* SplashFTFontEngine::loadTrueTypeBytes(SplashFontFileID* id, const uint8_t* bytes, int length,
                                                      uint16_t* map, int mapLength) {
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(reinterpret_cast<const char*>(bytes), length);
  if (!ff) {
    checkedFree(map);
    return nullptr;
  }
  // Room for the program with a full metrics table and a few added tables,
  // so that the copy is not moved as it grows.
  std::vector<uint8_t> repaired;
  // For example, a 10000-byte program with 500 glyphs reserves 10000 + 2000 + 4096 = 16096 bytes.
  repaired.reserve((size_t)length + 4 * (size_t)std::max(ff->glyphCount(), 0) + 4096);
  ff->writeRepaired(&appendToBytes, &repaired);
  delete ff;
  // The repaired bytes are moved into the font file, which keeps them alive for the memory face.
  SplashFontFile* f = SplashFTFontFile::loadBytes(this, id, std::move(repaired), map, mapLength, true, false, nullptr);
  if (!f) checkedFree(map);
  return f;
}

SplashFontFile* SplashFTFontEngine::loadType1Bytes(SplashFontFileID* id, std::vector<uint8_t> bytes,
                                                   const char* const* encoding) {
  // Refused up front when the names check fails; otherwise the 256-entry map is built from glyph
  // names in loadBytes.
  if (!cffNamesWithinRoom(bytes)) return nullptr;
  return SplashFTFontFile::loadBytes(this, id, std::move(bytes), nullptr, 0, false, true, encoding);
}

SplashFontFile* SplashFTFontEngine::loadCIDBytes(SplashFontFileID* id, std::vector<uint8_t> bytes) {
  uint16_t* map = nullptr;
  int len = 0;
  // The size guard keeps the length within the int that loadFromBuffer takes.
  if (!useCIDs_ && bytes.size() <= 0x7fffffff) {
    if (FoFiType1C* ff = FoFiType1C::loadFromBuffer(reinterpret_cast<const char*>(bytes.data()), (int)bytes.size())) {
      map = ff->buildCidToGidMap(&len);
      delete ff;
    }
  }
  SplashFontFile* f = SplashFTFontFile::loadBytes(this, id, std::move(bytes), map, len, false, false, nullptr);
  if (!f) checkedFree(map);
  return f;
}

SplashFontFile* SplashFTFontEngine::loadOpenTypeCFFBytes(SplashFontFileID* id, std::vector<uint8_t> bytes) {
  uint16_t* map = nullptr;
  int len = 0;
  if (!useCIDs_ && bytes.size() <= 0x7fffffff) {
    if (FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(reinterpret_cast<const char*>(bytes.data()), (int)bytes.size())) {
      if (ff->isOpenTypeCFF()) map = ff->cffCidToGidMap(&len);
      delete ff;
    }
  }
  SplashFontFile* f = SplashFTFontFile::loadBytes(this, id, std::move(bytes), map, len, false, false, nullptr);
  if (!f) checkedFree(map);
  return f;
}

// ---------------------------------------------------------------- font file

SplashFTFontFile::SplashFTFontFile(SplashFTFontEngine* engine, SplashFontFileID* id, GString* fileName,
                                   bool deleteFile, FT_Face face, uint16_t* map, int mapLength, bool trueType)
    : SplashFontFile(id, fileName, deleteFile), engine_(engine), face_(face), codeToGID_(map),
      codeToGIDLen_(map ? mapLength : 0), trueType_(trueType) {}

SplashFTFontFile::~SplashFTFontFile() {
  // A shared face is only released through the engine, since other font files may use it. An owned
  // face is closed directly.
  if (shared_)
    engine_->releaseSharedFace(shared_);
  else
    FT_Done_Face(face_);
  checkedFree(codeToGID_);
}

// On success *face is set, and *shared is non-null exactly when the face is shared, which is the
// case only when deleteFile is false. Every caller stores *shared in the new font file, so the
// destructor knows how to let go of the face.
bool SplashFTFontFile::openFace(SplashFTFontEngine* engine, const char* fileName, bool deleteFile, bool type1,
                                FT_Face* face, SplashFTFontEngine::SharedFace** shared) {
  *shared = nullptr;
  // A shared face passed the check when it was opened.
  if (!deleteFile && (*shared = engine->findSharedFace(fileName, false))) {
    *face = (*shared)->face;
    return true;
  }
  // The names check reads the file with FoFiType1C before FreeType sees it, and runs only for
  // faces opened here.
  if (type1 && !cffNamesWithinRoom(FoFiType1C::loadFromFile(fileName))) return false;
  if (FT_New_Face(engine->library(), fileName, 0, face)) return false;
  // A file that will be deleted is private to this font file and is not shared.
  if (deleteFile) return true;
  *shared = engine->addSharedFace(fileName, false, *face, nullptr);
  return true;
}

SplashFTFontFile* SplashFTFontFile::withSharedFace(SplashFTFontEngine* engine, SplashFontFileID* id,
                                                   SplashFTFontEngine::SharedFace* shared, uint16_t* map,
                                                   int mapLength, bool trueType) {
  // The repaired copy's name is preferred, so the font file names the file its face actually
  // reads.
  const char* name = shared->copy.empty() ? shared->path.c_str() : shared->copy.c_str();
  SplashFTFontFile* f =
      new SplashFTFontFile(engine, id, new GString(name), false, shared->face, map, mapLength, trueType);
  f->shared_ = shared;
  return f;
}

SplashFTFontFile* SplashFTFontFile::loadType1File(SplashFTFontEngine* engine, SplashFontFileID* id,
                                                  const char* fileName, bool deleteFile,
                                                  const char* const* encoding) {
  FT_Face face;
  SplashFTFontEngine::SharedFace* shared;
  if (!openFace(engine, fileName, deleteFile, true, &face, &shared)) return nullptr;
  // Maps each of the 256 codes to a glyph through the encoding's names. A missing encoding, a null
  // name or a name the face lacks gives 0.
  uint16_t* map = static_cast<uint16_t*>(checkedAllocArray(256, sizeof(uint16_t)));
  for (int c = 0; c < 256; ++c) {
    const char* name = encoding ? encoding[c] : nullptr;
    map[c] = name ? (uint16_t)FT_Get_Name_Index(face, const_cast<FT_String*>(name)) : 0;
  }
  SplashFTFontFile* f = new SplashFTFontFile(engine, id, new GString(fileName), deleteFile, face, map, 256, false);
  f->shared_ = shared;
  return f;
}

SplashFTFontFile* SplashFTFontFile::loadCIDFile(SplashFTFontEngine* engine, SplashFontFileID* id,
                                                const char* fileName, bool deleteFile, uint16_t* map,
                                                int mapLength) {
  FT_Face face;
  SplashFTFontEngine::SharedFace* shared;
  if (!openFace(engine, fileName, deleteFile, false, &face, &shared)) return nullptr;
  SplashFTFontFile* f =
      new SplashFTFontFile(engine, id, new GString(fileName), deleteFile, face, map, mapLength, false);
  f->shared_ = shared;
  return f;
}

SplashFTFontFile* SplashFTFontFile::loadTrueTypeFile(SplashFTFontEngine* engine, SplashFontFileID* id,
                                                     const char* fileName, bool deleteFile, uint16_t* map,
                                                     int mapLength) {
  FT_Face face;
  SplashFTFontEngine::SharedFace* shared;
  if (!openFace(engine, fileName, deleteFile, false, &face, &shared)) return nullptr;
  SplashFTFontFile* f =
      new SplashFTFontFile(engine, id, new GString(fileName), deleteFile, face, map, mapLength, true);
  f->shared_ = shared;
  return f;
}

SplashFTFontFile* SplashFTFontFile::loadBytes(SplashFTFontEngine* engine, SplashFontFileID* id,
                                              std::vector<uint8_t> bytes, uint16_t* map, int mapLength, bool trueType,
                                              bool byNames, const char* const* encoding) {
  FT_Face face;
  // FreeType reads a memory face from the caller's buffer. Moving the vector into bytes_ below
  // keeps the same storage, so the face stays valid for the file's lifetime.
  if (bytes.empty() || bytes.size() > 0x7fffffff ||
      FT_New_Memory_Face(engine->library(), bytes.data(), (FT_Long)bytes.size(), 0, &face))
    return nullptr;
  if (byNames) {
    map = static_cast<uint16_t*>(checkedAllocArray(256, sizeof(uint16_t)));
    mapLength = 256;
    for (int c = 0; c < 256; ++c) {
      const char* name = encoding ? encoding[c] : nullptr;
      map[c] = name ? (uint16_t)FT_Get_Name_Index(face, const_cast<FT_String*>(name)) : 0;
    }
  }
  // A byte font has an empty file name and nothing to delete.
  SplashFTFontFile* f = new SplashFTFontFile(engine, id, new GString(), false, face, map, mapLength, trueType);
  f->bytes_ = std::move(bytes);
  return f;
}

SplashFont* SplashFTFontFile::makeFont(const double* matrix, const double* textMatrix) {
  return new SplashFTFont(this, matrix, textMatrix);
}

int SplashFTFontFile::glyphIndex(int code) const {
  // With a map, codes outside it give glyph 0 (for example, code 300 with a 256-entry map).
  // Without one, the code is the glyph index.
  if (codeToGID_) return (code >= 0 && code < codeToGIDLen_) ? codeToGID_[code] : 0;
  return code;
}

// ---------------------------------------------------------------- sized font

SplashFTFont::SplashFTFont(SplashFTFontFile* file, const double* matrix, const double* textMatrix)
    : SplashFont(file, matrix, textMatrix, file->engine()->antialias()) {
  // Paired with decRefCnt in the destructor, so the file outlives every font made from it.
  file->incRefCnt();
  FT_Face face = file->face();
  const double* d = matrix_;
  const double* t = textMatrix_;
  // If no size can be made, size_ stays null, and makeGlyph and getGlyphPath then fail for every
  // glyph.
  if (FT_New_Size(face, &size_)) {
    size_ = nullptr;
    initCache();
    return;
  }
  FT_Activate_Size(size_);
  // The pixel size is the length of the matrix's vertical vector: d = {12,0,0,12} gives 12. It is
  // kept between 0.01 and 65535 before FreeType truncates it.
  double s = std::sqrt(d[2] * d[2] + d[3] * d[3]);
  if (!(s > 0)) s = 0.01;
  if (s > 65535) s = 65535;
  if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)s)) {
    FT_Done_Size(size_);
    size_ = nullptr;
    initCache();
    return;
  }
  // FreeType scales glyphs to the whole pixel size it was given (at least
  // 1): the matrices divide by that size, so that glyphs come out at the
  // true size (a 9.96-pixel font drawn at 9 pixels lost a fifth of its ink).
  const double sFT = s < 1 ? 1 : std::floor(s);
  // For example, a text matrix 9.96 high with s = 9.96 gives sFT = 9 and textScale_ ≈ 1.107.
  textScale_ = std::sqrt(t[2] * t[2] + t[3] * t[3]) / sFT;

  // A face reporting 0 units per em is treated as 1000 units.
  const double u = face->units_per_EM ? face->units_per_EM : 1000;
  const double div = face->bbox.xMax > 20000 ? 65536 : 1;
  const double cx[4] = {(double)face->bbox.xMin, (double)face->bbox.xMin, (double)face->bbox.xMax,
                        (double)face->bbox.xMax};
  const double cy[4] = {(double)face->bbox.yMin, (double)face->bbox.yMax, (double)face->bbox.yMin,
                        (double)face->bbox.yMax};
  // The four bbox corners go through the font matrix in em units. For example, bbox x from -100 to
  // 900, u = 1000 and d = {12,0,0,12} give x from -1.2 to 10.8, clamped to -1..10.
  for (int i = 0; i < 4; ++i) {
    int x = clampToInt((d[0] * cx[i] + d[2] * cy[i]) / (div * u));
    int y = clampToInt((d[1] * cx[i] + d[3] * cy[i]) / (div * u));
    if (i == 0 || x < xMin_) xMin_ = x;
    if (i == 0 || x > xMax_) xMax_ = x;
    if (i == 0 || y < yMin_) yMin_ = y;
    if (i == 0 || y > yMax_) yMax_ = y;
  }
  // A box with no width or height falls back to s wide and 1.2·s high.
  if (xMin_ == xMax_) {
    xMin_ = 0;
    xMax_ = (int)s;
  }
  if (yMin_ == yMax_) {
    yMin_ = 0;
    yMax_ = (int)(1.2 * s);
  }
  initCache();

  // FreeType already scales by sFT, so the matrix is divided by it. For example, d[0] = 12 and sFT
  // = 12 give 1.0, that is 0x10000.
  glyphMatrix_.xx = toFixed(d[0] / sFT);
  glyphMatrix_.xy = toFixed(d[2] / sFT);
  glyphMatrix_.yx = toFixed(d[1] / sFT);
  glyphMatrix_.yy = toFixed(d[3] / sFT);
  // The outline matrix is the text matrix scaled to unit height; getGlyphPath puts the height back
  // through textScale_.
  const double ts = textScale_ * sFT;
  if (ts > 0) {
    textOutlineMatrix_.xx = toFixed(t[0] / ts);
    textOutlineMatrix_.xy = toFixed(t[2] / ts);
    textOutlineMatrix_.yx = toFixed(t[1] / ts);
    textOutlineMatrix_.yy = toFixed(t[3] / ts);
  } else {
    // A text matrix without height: the outline is scaled to nothing anyway.
    textOutlineMatrix_.xx = textOutlineMatrix_.yy = 0x10000;
  }
}

SplashFTFont::~SplashFTFont() {
  if (size_) FT_Done_Size(size_);
  ftFile()->decRefCnt();
}

bool SplashFTFont::getGlyph(int code, int xFrac, int, SplashGlyphBitmap* bitmap) {
  // The vertical fraction is always passed on as 0, since only horizontal offsets are applied.
  return SplashFont::getGlyph(code, xFrac, 0, bitmap);
}

bool SplashFTFont::makeGlyph(int code, int xFrac, int, SplashGlyphBitmap* bitmap) {
  if (!size_) return false;
  SplashFTFontFile* file = ftFile();
  FT_Face face = file->face();
  FT_Activate_Size(size_);
  FT_Vector offset;
  // The offset is in FreeType's 26.6 units, so xFrac 2 shifts the glyph by 32/64, half a pixel.
  offset.x = (FT_Pos)(xFrac * 16);
  offset.y = 0;
  FT_Set_Transform(face, &glyphMatrix_, &offset);
  const int gid = file->glyphIndex(code);
  // TrueType glyph 0 is the .notdef glyph and draws nothing. Other formats still load glyph 0.
  if (file->isTrueType() && gid == 0) return false;
  // Antialiased glyphs skip hinting and embedded bitmaps; 1-bit glyphs use FreeType's defaults.
  if (FT_Load_Glyph(face, (FT_UInt)gid, aa_ ? (FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) : FT_LOAD_DEFAULT))
    return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox cbox;
    FT_Outline_Get_CBox(&slot->outline, &cbox);
    // The outline's box is in 26.6 units, so /64 gives pixels, plus 2 for margin: 0..6400 gives
    // 102. Checking before rendering means an oversized outline is never rasterized.
    const int64_t w = ((int64_t)cbox.xMax - cbox.xMin) / 64 + 2, h = ((int64_t)cbox.yMax - cbox.yMin) / 64 + 2;
    if (w > (1 << 16) || h > (1 << 16) || w * h > maxGlyphPixels) return false;
  }
  if (FT_Render_Glyph(slot, aa_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) return false;
  const FT_Bitmap& src = slot->bitmap;
  const int w = (int)src.width, h = (int)src.rows;
  // Checked again on the result, because non-outline slots skip the test above.
  if (w < 0 || h < 0 || (int64_t)w * h > maxGlyphPixels) return false;
  const bool srcGray = src.pixel_mode == FT_PIXEL_MODE_GRAY;
  if (!srcGray && src.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  // One byte per pixel for gray, packed bits for 1-bit: w = 10 gives 10 or 2 bytes per row.
  const int rowBytes = aa_ ? w : (w + 7) >> 3;
  // The extra byte makes a zero-area glyph still get a non-null allocation, so it is not taken for
  // a failed malloc.
  uint8_t* data = static_cast<uint8_t*>(std::malloc((size_t)rowBytes * h + 1));
  if (!data) return false;
  std::memset(data, 0, (size_t)rowBytes * h + 1);
  // A source with num_grays 256 is copied as is; fewer levels are stretched to 0..255.
  const int maxGray = src.num_grays > 1 ? src.num_grays - 1 : 255;
  // A negative pitch stores rows bottom-up, so output row r reads source row h-1-r.
  const int pitch = src.pitch < 0 ? -src.pitch : src.pitch;
  // A strike of no width comes without a buffer: the glyph stays blank.
  const bool hasPixels = src.buffer && w > 0;
  for (int r = 0; hasPixels && r < h; ++r) {
    const uint8_t* in = src.buffer + (size_t)(src.pitch >= 0 ? r : h - 1 - r) * pitch;
    uint8_t* out = data + (size_t)r * rowBytes;
    if (aa_ && srcGray) {
      if (maxGray == 255)
        std::memcpy(out, in, (size_t)w);
      else
        for (int x = 0; x < w; ++x) out[x] = (uint8_t)(in[x] * 255 / maxGray);
    } else if (aa_) {
      // A 1-bit strike under antialiasing becomes fully on (255) or fully off (0) bytes.
      for (int x = 0; x < w; ++x) out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (srcGray) {
      // A 1-bit request can still bring a grey strike (embedded bitmaps):
      // threshold it into bits.
      for (int x = 0; x < w; ++x)
        if (in[x] * 2 > maxGray) out[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
    } else {
      std::memcpy(out, in, (size_t)rowBytes);
    }
  }
  // x is the negated left bearing and y the distance from the baseline to the top row. freeData
  // marks data as allocated here, to be released with the bitmap.
  bitmap->x = -slot->bitmap_left;
  bitmap->y = slot->bitmap_top;
  bitmap->w = w;
  bitmap->h = h;
  bitmap->aa = aa_;
  bitmap->data = data;
  bitmap->freeData = 1;
  return true;
}

namespace {

// Carries the target path and the scale to the callbacks. open records whether the current contour
// has segments, so the next move-to closes it first.
struct OutlineBuilder {
  SplashRasterPath* path;
  double scale;
  bool open;
};

int glyphPathMoveTo(const FT_Vector* pt, void* data) {
  OutlineBuilder* b = static_cast<OutlineBuilder*>(data);
  if (b->open) {
    splashRasterPathClose(b->path);
    b->open = false;
  }
  // Outline points are 26.6 numbers; scale turns them into path units.
  splashRasterPathMoveTo(b->path, pt->x * b->scale, pt->y * b->scale);
  return 0;
}

int glyphPathLineTo(const FT_Vector* pt, void* data) {
  OutlineBuilder* b = static_cast<OutlineBuilder*>(data);
  splashRasterPathLineTo(b->path, pt->x * b->scale, pt->y * b->scale);
  b->open = true;
  return 0;
}

// A conic is converted to the equal cubic, whose control points lie two-thirds of the way toward
// the conic's control point. For example, P0 (0,0), C (3,3) and P3 (6,0) give (2,2) and (4,2). It
// is skipped when the path has no current point.
int glyphPathConicTo(const FT_Vector* ctrl, const FT_Vector* pt, void* data) {
  OutlineBuilder* b = static_cast<OutlineBuilder*>(data);
  double x0, y0;
  if (!splashRasterPathCurrentPoint(b->path, &x0, &y0)) return 0;
  const double xc = ctrl->x * b->scale, yc = ctrl->y * b->scale;
  const double x3 = pt->x * b->scale, y3 = pt->y * b->scale;
  splashRasterPathCurveTo(b->path, (x0 + 2 * xc) / 3, (y0 + 2 * yc) / 3, (x3 + 2 * xc) / 3, (y3 + 2 * yc) / 3, x3,
                          y3);
  b->open = true;
  return 0;
}

int glyphPathCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* pt, void* data) {
  OutlineBuilder* b = static_cast<OutlineBuilder*>(data);
  splashRasterPathCurveTo(b->path, c1->x * b->scale, c1->y * b->scale, c2->x * b->scale, c2->y * b->scale,
                          pt->x * b->scale, pt->y * b->scale);
  b->open = true;
  return 0;
}

}  // namespace

SplashRasterPath* SplashFTFont::getGlyphPath(int code) {
  if (!size_) return nullptr;
  SplashFTFontFile* file = ftFile();
  FT_Face face = file->face();
  FT_Activate_Size(size_);
  // No offset is applied: outlines are placed by their path coordinates alone.
  FT_Set_Transform(face, &textOutlineMatrix_, nullptr);
  const int gid = file->glyphIndex(code);
  if (file->isTrueType() && gid == 0) return nullptr;
  // Embedded bitmaps are skipped so that an outline is loaded when the face has one.
  if (FT_Load_Glyph(face, (FT_UInt)gid, FT_LOAD_NO_BITMAP)) return nullptr;
  FT_Glyph glyph;
  if (FT_Get_Glyph(face->glyph, &glyph)) return nullptr;
  if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  OutlineBuilder b;
  b.path = splashRasterPathCreate();
  if (!b.path) {
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  // Divides by 64 for 26.6 and restores the text height: textScale_ 1.1 turns 640 into 11.
  b.scale = textScale_ / 64.0;
  b.open = false;
  FT_Outline_Funcs funcs;
  funcs.move_to = &glyphPathMoveTo;
  funcs.line_to = &glyphPathLineTo;
  funcs.conic_to = &glyphPathConicTo;
  funcs.cubic_to = &glyphPathCubicTo;
  // With shift and delta at 0, coordinates reach the callbacks unchanged.
  funcs.shift = 0;
  funcs.delta = 0;
  FT_Outline_Decompose(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &funcs, &b);
  // move-to closes only earlier contours, so the last one is closed here.
  if (b.open) splashRasterPathClose(b.path);
  FT_Done_Glyph(glyph);
  return b.path;
}
