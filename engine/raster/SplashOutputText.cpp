// Text on the raster device: the font switch, glyphs in every render mode,
// text clips and Type 3 glyphs with their caches.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/source/DataSource.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxDrawPath.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/stream/Stream.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/FontProgramCache.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/raster/SplashOutFontFileID.h"
#include "engine/raster/SplashOutputDev.h"
#include "engine/raster/font/SplashFontEngine.h"
#include "engine/raster/font/SplashFontFile.h"
#include "engine/raster/splash/SplashFont.h"
#include "engine/raster/splash/SplashRaster.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

// A Type 3 glyph kept as a coverage bitmap. Cached glyphs are drawn, and
// drawn for the cache, with their origin on the nearest whole pixel: what a
// procedure draws depends on the origin's fraction of a pixel (an image
// mask rounds its extent to whole pixels), so a bitmap drawn at one
// fraction and shown at others came out lighter or darker than the
// procedure run there.
struct SplashT3Glyph {
  SplashT3FontCache* cache;
  uint32_t key;        // the character code
  int x, y, w, h;      // the inked part, in pixels of the cache's glyph box
  uint8_t* data;       // h rows of w bytes (grey) or of (w + 7) >> 3 bytes
  int64_t bytes;       // counted against the device's budget
  SplashT3Glyph *newer, *older;
};

struct SplashT3FontCache {
  int num, gen;          // the font's reference
  double matrix[4];      // CTM a, b, c, d when the cache was made
  int glyphX, glyphY;    // glyph box offset from the glyph origin's pixel
  int glyphW, glyphH;
  bool validBBox;
  bool aa;
  bool usable;           // a glyph box of at most 0xFFFFF bytes
  std::unordered_map<uint32_t, SplashT3Glyph*> glyphs;
};

struct SplashT3GlyphFrame {
  int code;
  SplashT3FontCache* cache;
  // The glyph origin rounded to the nearest pixel.
  int x0, y0;
  GfxGraphicsState* state;  // the glyph's own state (d1 must come in it)
  // While a glyph is drawn for the cache: its bitmap and context, what they
  // replaced, the CTM translation they replaced and the groups open then.
  SplashRasterBitmap* glyphBitmap;
  SplashRasterContext* glyphCtx;
  SplashRasterBitmap* savedBitmap;
  SplashRasterContext* savedCtx;
  double savedE, savedF;
  SplashTransparencyGroup* savedGroups;
  SplashT3GlyphFrame* next;
};

namespace {

struct Substitute {
  const char* name;
  double mWidth;
};

const Substitute substitutes[SplashOutputDev::substituteCount] = {
    {"Helvetica", 0.833},      {"Helvetica-Oblique", 0.833}, {"Helvetica-Bold", 0.889},
    {"Helvetica-BoldOblique", 0.889}, {"Times-Roman", 0.788},  {"Times-Italic", 0.722},
    {"Times-Bold", 0.833},     {"Times-BoldItalic", 0.778},  {"Courier", 0.6},
    {"Courier-Oblique", 0.6},  {"Courier-Bold", 0.6},        {"Courier-BoldOblique", 0.6},
};

bool settingFontEngineEnabled() { return theEngineSettings ? theEngineSettings->getFontEngineEnabled() != 0 : true; }
bool settingSmoothText() { return theEngineSettings ? theEngineSettings->smoothText() != 0 : true; }

DisplayFontParam* findDisplayFont(const GString* name) {
  return (theEngineSettings && name) ? theEngineSettings->findDisplayFont(name) : nullptr;
}

void writeToSource(DataSource* src, const uint8_t* p, int n) {
  while (n > 0) {
    int k = src->write(p, n);
    if (k <= 0) break;
    p += k;
    n -= k;
  }
}

// A copy of a 16-bit map into the font layer's allocation.
uint16_t* copyMap(const uint16_t* map, int len) {
  if (!map || len <= 0) return nullptr;
  uint16_t* out = static_cast<uint16_t*>(checkedAllocArray(len, sizeof(uint16_t)));
  std::memcpy(out, map, (size_t)len * sizeof(uint16_t));
  return out;
}

// CID-to-glyph map of a substitute TrueType font: each CID's first Unicode
// value through the font's Unicode cmap.
uint16_t* cidMapThroughUnicode(GfxFont* font, const char* fileName, int* len) {
  *len = 0;
  ToUnicodeTable* table = font->toUnicodeTableRef();
  if (!table) return nullptr;
  FoFiTrueType* ff = FoFiTrueType::loadFromFile(fileName);
  uint16_t* map = nullptr;
  if (ff) {
    int cmap = -1;
    for (int i = 0; i < ff->cmapCount() && cmap < 0; ++i)
      if ((ff->cmapPlatform(i) == 3 && ff->cmapEncoding(i) == 1) || ff->cmapPlatform(i) == 0) cmap = i;
    uint32_t n = table->directLength();
    if (n > 0x10000) n = 0x10000;
    if (cmap >= 0 && n > 0) {
      map = static_cast<uint16_t*>(checkedAllocArray((int)n, sizeof(uint16_t)));
      for (uint32_t cid = 0; cid < n; ++cid) {
        uint32_t u[ToUnicodeTable::maxValues];
        map[cid] = table->lookup(cid, u, ToUnicodeTable::maxValues) > 0 ? (uint16_t)ff->mapCodeToGlyph(cmap, u[0]) : 0;
      }
      *len = (int)n;
    }
    delete ff;
  }
  table->release();
  return map;
}

// The kind of an embedded program by what its first bytes say, where they
// contradict the stream it came in: an OpenType program with CFF outlines
// ("OTTO") in a FontFile2, or in a FontFile3 /OpenType of a TrueType font,
// goes to the CFF loaders (the TrueType path would write nothing of it), and
// TrueType outlines go to the TrueType loaders.
int embeddedProgramKind(int declared, bool cid, const uint8_t* head) {
  const bool otto = !std::memcmp(head, "OTTO", 4);
  const bool trueType = !std::memcmp(head, "\0\1\0\0", 4) || !std::memcmp(head, "true", 4);
  switch (declared) {
    case fontProgramTrueType:
    case fontProgramTrueTypeOT:
    case fontProgramCIDType2:
    case fontProgramCIDType2OT:
      if (otto) return cid ? fontProgramCIDType0COT : fontProgramType1COT;
      break;
    case fontProgramType1COT:
    case fontProgramCIDType0COT:
      if (trueType) return cid ? fontProgramCIDType2OT : fontProgramTrueTypeOT;
      break;
    default:
      break;
  }
  return declared;
}

}  // namespace

const char* SplashOutputDev::substituteName(int index) {
  return (index >= 0 && index < substituteCount) ? substitutes[index].name : nullptr;
}

double SplashOutputDev::substituteMWidth(int index) {
  return (index >= 0 && index < substituteCount) ? substitutes[index].mWidth : 0;
}

void SplashOutputDev::freeFontEngine() {
  font_ = nullptr;
  delete fontEngine_;
  fontEngine_ = nullptr;
}

void SplashOutputDev::beginDocument(XrefTable* xref) {
  xref_ = xref;
  // Deleting the old engine deletes the previous document's temporary font
  // files with it.
  freeFontEngine();
  fontEngine_ = new SplashFontEngine(settingFontEngineEnabled(),
                                     allowAntialias_ && settingSmoothText() && colorMode_ != splashModeMono1);
  while (t3GlyphStack_) popType3Frame();
  freeType3Caches();
  ownImageCache_.clear();
  needFontUpdate_ = true;
}

// ------------------------------------------------------------ font switch

SplashFontFile* SplashOutputDev::loadFontFile(GfxFont* gf, SplashOutFontFileID* id) {
  GString* tmpName = nullptr;
  const GString* fileName = nullptr;
  int type = gf->type();
  DisplayFontParam* dfp = nullptr;

  // Programs up to these sizes load in memory, without temporary files (a
  // document loads dozens of them); a TrueType program is repaired there.
  constexpr int kMemoryProgramLimit = 8 << 20;
  constexpr int kMemoryOtherLimit = 2 << 20;
  std::vector<uint8_t> program;
  if (gf->hasEmbeddedFont()) {
    if (!xref_) return nullptr;
    // A program the font object decoded for its encoding is taken as it is;
    // any other is read from its stream a block at a time: into memory while
    // it may be a small TrueType program, else to the file (a CJK program is
    // megabytes).
    int keptLen = 0;
    FontProgramCache* programs = FontProgramCache::ofDocument(xref_);
    std::unique_ptr<uint8_t[]> kept(programs ? programs->take(gf->embeddedFontRef(), &keptLen) : nullptr);
    ScopedObject obj;
    if (!kept) {
      xref_->fetch(gf->embeddedFontRef().num, gf->embeddedFontRef().gen, obj.get());
      if (!obj->isStream()) return nullptr;
    }
    auto isTrueType = [](int kind) {
      return kind == fontProgramTrueType || kind == fontProgramTrueTypeOT || kind == fontProgramCIDType2 ||
             kind == fontProgramCIDType2OT;
    };
    // The largest program of a kind kept in memory (0: always a file).
    auto memoryLimit = [&](int kind) {
      if (isTrueType(kind)) return kMemoryProgramLimit;
      switch (kind) {
        case fontProgramType1:
        case fontProgramType1C:
        case fontProgramType1COT:
        case fontProgramCIDType0:
        case fontProgramCIDType0C:
        case fontProgramCIDType0COT:
          return kMemoryOtherLimit;
        default:
          return 0;
      }
    };
    uint8_t head[4] = {0, 0, 0, 0};
    if (kept) {
      std::memcpy(head, kept.get(), keptLen < 4 ? (size_t)std::max(keptLen, 0) : 4);
      type = embeddedProgramKind(type, gf->isCIDFont(), head);
      if (keptLen > 0 && keptLen <= memoryLimit(type)) {
        program.assign(kept.get(), kept.get() + keptLen);
      } else {
        DataSource tmp;
        if (!openTempDataSource(&tmpName, &tmp, "wb", nullptr)) return nullptr;
        writeToSource(&tmp, kept.get(), keptLen);
        tmp.close();
      }
      kept.reset();
    } else {
      Stream* str = obj->streamValue();
      // A TrueType program's decoded length (Length1) sizes the copy up front.
      int length1 = 0;
      if (PdfDict* dict = str->streamDict()) {
        ScopedObject v;
        dict->lookup("Length1", v.get());
        if (v->isInt() && v->intValue() > 0 && v->intValue() <= kMemoryProgramLimit) length1 = v->intValue();
      }
      // A stream that decodes past what its stored bytes make plausible (a
      // decoding bomb) is no program: it is read no further.
      BaseStream* root = str->rootStream();
      const int64_t plausible = GfxFont::plausibleProgramBytes(root ? root->storedLength() : -1);
      int64_t decoded = 0;
      str->rewind();
      uint8_t block[16384];
      DataSource tmp;
      bool toFile = false, first = true;
      for (int n; (n = str->readBlock(block, (int)sizeof(block))) > 0; first = false) {
        decoded += n;
        fontProgramBytesDecoded_ += n;
        if (decoded > plausible) {
          str->finish();
          if (tmpName) {
            tmp.close();
            std::remove(tmpName->cString());
            delete tmpName;
          }
          return nullptr;
        }
        if (first) {
          std::memcpy(head, block, n < 4 ? (size_t)n : 4);
          type = embeddedProgramKind(type, gf->isCIDFont(), head);
          toFile = memoryLimit(type) == 0;
          if (!toFile) program.reserve((size_t)std::max(std::min(length1, memoryLimit(type)), n));
        }
        if (!toFile && program.size() + (size_t)n > (size_t)memoryLimit(type)) toFile = true;
        if (toFile && !tmpName) {
          if (!openTempDataSource(&tmpName, &tmp, "wb", nullptr)) {
            str->finish();
            return nullptr;
          }
          writeToSource(&tmp, program.data(), (int)program.size());
          program.clear();
          program.shrink_to_fit();
        }
        if (toFile)
          writeToSource(&tmp, block, n);
        else
          program.insert(program.end(), block, block + n);
      }
      str->finish();
      if (tmpName) {
        tmp.close();
      } else if (program.empty()) {
        // An empty program: the file path's failure, as before.
        DataSource empty;
        if (!openTempDataSource(&tmpName, &empty, "wb", nullptr)) return nullptr;
        empty.close();
      }
    }
    if (tmpName) fileName = tmpName;
  } else if (gf->externalFontFile()) {
    fileName = gf->externalFontFile();
  } else {
    if (gf->isCIDFont()) {
      const GString* coll = static_cast<GfxCIDFont*>(gf)->collectionName();
      if (coll && theEngineSettings) dfp = theEngineSettings->findDisplayCIDFont(gf->name(), coll);
    } else {
      dfp = findDisplayFont(gf->name());
      if (!dfp) {
        int index = gf->isFixedPitch() ? 8 : gf->isSerif() ? 4 : 0;
        if (gf->isBold()) index += 2;
        if (gf->isItalic()) index += 1;
        GString subst(substitutes[index].name);
        dfp = findDisplayFont(&subst);
        id->setSubstIndex(index);
      }
    }
    if (!dfp || !dfp->path) return nullptr;
    fileName = dfp->path;
    if (dfp->kind == DisplayFontParam::type1)
      type = gf->isCIDFont() ? fontProgramCIDType0 : fontProgramType1;
    else
      type = gf->isCIDFont() ? fontProgramCIDType2 : fontProgramTrueType;
  }

  if (!program.empty()) {
    switch (type) {
      case fontProgramType1:
      case fontProgramType1C:
      case fontProgramType1COT:
        if (gf->isCIDFont()) return nullptr;
        return fontEngine_->loadType1Bytes(id, std::move(program), static_cast<Gfx8BitFont*>(gf)->encodingNames());
      case fontProgramCIDType0:
      case fontProgramCIDType0C:
        return fontEngine_->loadCIDBytes(id, std::move(program));
      case fontProgramCIDType0COT:
        return fontEngine_->loadOpenTypeCIDBytes(id, std::move(program));
      default:
        break;
    }
    const int len = (int)program.size();
    uint16_t* map = nullptr;
    int mapLen = 0;
    if (!gf->isCIDFont() && (type == fontProgramTrueType || type == fontProgramTrueTypeOT)) {
      if (FoFiTrueType* tt = FoFiTrueType::loadFromBuffer(reinterpret_cast<const char*>(program.data()), len)) {
        uint16_t* built = static_cast<Gfx8BitFont*>(gf)->buildCodeToGlyphMap(tt);
        map = copyMap(built, 256);
        mapLen = map ? 256 : 0;
        delete[] built;
        delete tt;
      }
    } else if (gf->isCIDFont() && (type == fontProgramCIDType2 || type == fontProgramCIDType2OT)) {
      GfxCIDFont* cf = static_cast<GfxCIDFont*>(gf);
      if (cf->cidToGid()) {
        mapLen = cf->cidToGidLength();
        map = copyMap(cf->cidToGid(), mapLen);
      }
    } else {
      return nullptr;
    }
    return fontEngine_->loadTrueTypeBytes(id, program.data(), len, map, mapLen);
  }

  const bool del = tmpName != nullptr;
  const char* path = fileName->cString();
  SplashFontFile* ff = nullptr;
  switch (type) {
    case fontProgramType1:
    case fontProgramType1C:
    case fontProgramType1COT:
      if (!gf->isCIDFont())
        ff = fontEngine_->loadType1File(id, path, del, static_cast<Gfx8BitFont*>(gf)->encodingNames());
      break;
    case fontProgramTrueType:
    case fontProgramTrueTypeOT:
      if (!gf->isCIDFont()) {
        uint16_t* map = nullptr;
        if (FoFiTrueType* tt = FoFiTrueType::loadFromFile(path)) {
          uint16_t* built = static_cast<Gfx8BitFont*>(gf)->buildCodeToGlyphMap(tt);
          map = copyMap(built, 256);
          delete[] built;
          delete tt;
        }
        ff = fontEngine_->loadTrueTypeFile(id, path, del, map, map ? 256 : 0);
      }
      break;
    case fontProgramCIDType0:
    case fontProgramCIDType0C:
      ff = fontEngine_->loadCIDFile(id, path, del);
      break;
    case fontProgramCIDType0COT:
      ff = fontEngine_->loadOpenTypeCIDFile(id, path, del);
      break;
    case fontProgramCIDType2:
    case fontProgramCIDType2OT:
      if (gf->isCIDFont()) {
        GfxCIDFont* cf = static_cast<GfxCIDFont*>(gf);
        uint16_t* map = nullptr;
        int len = 0;
        if (dfp) {
          map = cidMapThroughUnicode(gf, path, &len);
        } else if (cf->cidToGid()) {
          len = cf->cidToGidLength();
          map = copyMap(cf->cidToGid(), len);
        }
        ff = fontEngine_->loadTrueTypeFile(id, path, del, map, len);
      }
      break;
    default:
      break;
  }
  if (!ff && tmpName) std::remove(tmpName->cString());
  delete tmpName;
  return ff;
}

void SplashOutputDev::doUpdateFont(GfxGraphicsState* state) {
  needFontUpdate_ = false;
  font_ = nullptr;
  GfxFont* gf = state->font;
  if (!gf || gf->type() == fontProgramType3 || !fontEngine_ || !ctx_) return;

  SplashOutFontFileID* id =
      new SplashOutFontFileID(gf->idNum(), gf->idGen(), gf->embeddedFontRef().num, gf->embeddedFontRef().gen,
                              gf->name() ? gf->name()->cString() : "");
  SplashFontFile* ff = fontEngine_->findFontFile(id);
  if (ff) {
    delete id;
  } else {
    ff = loadFontFile(gf, id);
    if (!ff) {
      delete id;
      return;
    }
  }
  const int substIndex = static_cast<SplashOutFontFileID*>(ff->id())->substIndex();

  const double* tm = state->textMatrix;
  const double fs = state->fontSize, h = state->horizScaling;
  double m[4] = {tm[0] * fs * h, tm[1] * fs * h, tm[2] * fs, tm[3] * fs};
  // A substitute narrower in the document than in its program is squeezed
  // to the document's widths.
  if (substIndex >= 0 && !gf->isSymbolic() && !gf->isCIDFont()) {
    Gfx8BitFont* f8 = static_cast<Gfx8BitFont*>(gf);
    const char* const* enc = f8->encodingNames();
    for (int c = 0; c < 256; ++c) {
      if (enc[c] && !std::strcmp(enc[c], "m")) {
        const double w = f8->width(c), W = substitutes[substIndex].mWidth;
        if (w > 0.01 && w < 0.9 * W) {
          m[0] *= w / W;
          m[2] *= w / W;
        }
        break;
      }
    }
  }
  double ctm[4];
  const double* cm = splashRasterCurrentState(ctx_)->matrix;
  for (int i = 0; i < 4; ++i) ctm[i] = cm[i];
  font_ = fontEngine_->sizedFont(ff, m, ctm);
}

// ------------------------------------------------------------ glyphs

SplashRasterPath* SplashOutputDev::glyphPathAt(int code, double x, double y) {
  SplashRasterPath* p = font_ ? font_->getGlyphPath(code) : nullptr;
  if (p) splashRasterPathOffset(p, x, y);
  return p;
}

void SplashOutputDev::drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy,
                                    double originX, double originY, int code, int, const uint32_t*, int) {
  const int mode = state->renderMode;
  if (mode == 3 || !ctx_) return;
  const bool clipMode = mode >= 4 && mode <= 7;
  // A clipping text object clips at its end even when no glyph adds an
  // outline (no font, every glyph culled): to nothing.
  if (clipMode && !textClipPath_) textClipPath_ = splashRasterPathCreate();
  if (needFontUpdate_) doUpdateFont(state);
  if (!font_) return;

  // Glyphs wholly outside the clip box are culled.
  const double* c = state->ctm;
  const double hgt = 1.3 * state->transformedFontSize();
  const double ddx = c[0] * dx + c[2] * dy, ddy = c[1] * dx + c[3] * dy;
  const double ux = x - originX, uy = y - originY;
  const double px = c[0] * ux + c[2] * uy + c[4], py = c[1] * ux + c[3] * uy + c[5];
  const double cx0 = state->clipXMin, cx1 = state->clipXMax, cy0 = state->clipYMin, cy1 = state->clipYMax;
  if (ddx != 0) {
    if (py - hgt > cy1 || py + hgt < cy0) return;
    if (ddx > 0 && (px > cx1 || px + ddx < cx0)) return;
    if (ddx < 0 && (px < cx0 || px + ddx > cx1)) return;
  }
  if (ddy != 0) {
    if (px - hgt > cx1 || px + hgt < cx0) return;
    if (ddy > 0 && (py > cy1 || py + ddy < cy0)) return;
    if (ddy < 0 && (py < cy0 || py + ddy > cy1)) return;
  }

  const bool fills = state->renderModeFills();
  const bool strokes = state->renderModeStrokes();
  // A glyph with a pattern on either side is left whole to the interpreter,
  // which paints fill and stroke in order; a glyph being cached is a shape,
  // drawn as before.
  const GfxColorSpace* fcs = state->getFillColorSpace();
  const GfxColorSpace* scs = state->getStrokeColorSpace();
  if (!cachingType3Glyph() && ((fills && fcs && fcs->kind() == csPattern) ||
                               (strokes && scs && scs->kind() == csPattern))) {
    if (SplashRasterPath* p = glyphPathAt(code, ux, uy)) {
      if (!patternTextPath_) patternTextPath_ = splashRasterPathCreate();
      if (patternTextPath_) splashRasterPathAppend(patternTextPath_, p);
      splashRasterPathFree(p);
    }
  } else {
    drawGlyph(state, code, ux, uy, fills, strokes);
  }
  if (clipMode) {
    // A glyph without an outline adds nothing.
    if (SplashRasterPath* p = glyphPathAt(code, ux, uy)) {
      if (textClipPath_) splashRasterPathAppend(textClipPath_, p);
      splashRasterPathFree(p);
    }
  }
}

void SplashOutputDev::drawGlyph(GfxGraphicsState* state, int code, double ux, double uy, bool fills,
                                bool strokes) {
  if (fills) {
    GfxColorSpace* cs = state->getFillColorSpace();
    if (!cs || !cs->isNonMarking()) {
      if (font_->drawsAsOutlines()) {
        // Too large for bitmaps: filled as an outline.
        if (SplashRasterPath* p = glyphPathAt(code, ux, uy)) {
          splashRasterFillPath(ctx_, p, 0);
          splashRasterPathFree(p);
        }
      } else {
        splashRasterFillChar(ctx_, ux, uy, code, font_);
      }
    }
  }
  if (strokes) {
    GfxColorSpace* cs = state->getStrokeColorSpace();
    if (!cs || !cs->isNonMarking()) {
      if (SplashRasterPath* p = glyphPathAt(code, ux, uy)) {
        splashRasterStrokePath(ctx_, p);
        splashRasterPathFree(p);
      }
    }
  }
}

GfxDrawPath* SplashOutputDev::takePatternTextOutline(GfxGraphicsState*) {
  SplashRasterPath* p = patternTextPath_;
  patternTextPath_ = nullptr;
  if (!p) return nullptr;
  GfxDrawPath* out = toDrawPath(p);
  splashRasterPathFree(p);
  return out;
}

GfxDrawPath* SplashOutputDev::toDrawPath(const SplashRasterPath* p) {
  // An incomplete path would paint part of the text: none is painted.
  if (!p || p->allocFailed || p->length == 0) return nullptr;
  GfxDrawPath* out = new GfxDrawPath();
  for (int i = 0; i < p->length;) {
    const uint8_t f = p->flags[i];
    const SplashPathPoint& pt = p->points[i];
    if (f & splashPathFirst) {
      out->moveTo(pt.x, pt.y);
      ++i;
    } else if ((f & splashPathCurve) && i + 2 < p->length) {
      const SplashPathPoint &c2 = p->points[i + 1], &e = p->points[i + 2];
      out->curveTo(pt.x, pt.y, c2.x, c2.y, e.x, e.y);
      i += 3;
    } else {
      out->lineTo(pt.x, pt.y);
      ++i;
    }
    // The closing point carries the closed flag as the subpath's last one.
    const uint8_t last = p->flags[i - 1];
    if ((last & splashPathClosed) && (last & splashPathLast) && !(last & splashPathFirst)) out->closePath();
  }
  if (out->subpathCount() == 0) {
    delete out;
    return nullptr;
  }
  return out;
}

void SplashOutputDev::endTextObject(GfxGraphicsState*) {
  if (textClipPath_) {
    if (ctx_) splashRasterClipToPath(ctx_, textClipPath_, 0);
    splashRasterPathFree(textClipPath_);
    textClipPath_ = nullptr;
  }
}

// ------------------------------------------------------------ Type 3

namespace {

// A new cache for the glyph box; unusable (nothing cached) when a glyph
// would be larger than 0xFFFFF bytes. Sizes are computed in 64 bits: the
// box comes from the file.
SplashT3FontCache* newT3Cache(int num, int gen, const double* ctm, double xMin, double yMin, double xMax,
                              double yMax, bool validBBox, bool aa, double xt, double yt) {
  SplashT3FontCache* c = new SplashT3FontCache();
  c->num = num;
  c->gen = gen;
  for (int i = 0; i < 4; ++i) c->matrix[i] = ctm[i];
  c->validBBox = validBBox;
  c->aa = aa;
  const int64_t gx = splashFloorToInt(xMin - xt), gy = splashFloorToInt(yMin - yt);
  const int64_t gw = (int64_t)std::ceil(std::fmin(std::fmax(xMax, -splashCoordLimit), splashCoordLimit)) -
                     splashFloorToInt(xMin) + 3;
  const int64_t gh = (int64_t)std::ceil(std::fmin(std::fmax(yMax, -splashCoordLimit), splashCoordLimit)) -
                     splashFloorToInt(yMin) + 3;
  c->glyphX = (int)gx;
  c->glyphY = (int)gy;
  c->glyphW = gw > 0 ? (int)gw : 0;
  c->glyphH = gh > 0 ? (int)gh : 0;
  const int64_t size = aa ? (int64_t)c->glyphH * c->glyphW : (int64_t)c->glyphH * ((c->glyphW + 7) >> 3);
  c->usable = size > 0 && size <= 0xFFFFF;
  return c;
}

// v rounded to the nearest whole pixel.
int nearestPixel(double v) { return splashFloorToInt(v + 0.5); }

}  // namespace

void SplashOutputDev::unlinkType3Glyph(SplashT3Glyph* g) {
  (g->newer ? g->newer->older : t3Newest_) = g->older;
  (g->older ? g->older->newer : t3Oldest_) = g->newer;
  g->newer = g->older = nullptr;
}

void SplashOutputDev::freeType3Glyph(SplashT3Glyph* g) {
  unlinkType3Glyph(g);
  t3Bytes_ -= g->bytes;
  g->cache->glyphs.erase(g->key);
  checkedFree(g->data);
  delete g;
}

void SplashOutputDev::freeType3Cache(SplashT3FontCache* c) {
  while (!c->glyphs.empty()) freeType3Glyph(c->glyphs.begin()->second);
  delete c;
}

void SplashOutputDev::freeType3Caches() {
  for (int i = 0; i < t3CacheCount_; ++i) {
    freeType3Cache(t3Caches_[i]);
    t3Caches_[i] = nullptr;
  }
  t3CacheCount_ = 0;
}

void SplashOutputDev::setType3CacheBudget(int64_t bytes) {
  t3Budget_ = bytes;
  trimType3Glyphs();
}

// Keeps the inked part of a glyph drawn into the cache's glyph box as the
// newest glyph (trimType3Glyphs keeps the budget).
SplashT3Glyph* SplashOutputDev::storeType3Glyph(SplashT3FontCache* cache, uint32_t key,
                                                const SplashRasterBitmap* gb) {
  const int W = gb->width, H = gb->height;
  const uint8_t* rows = gb->data;
  const int rowSize = gb->rowSize;
  // Inked rows and columns (whole bytes of 8 pixels in 1-bit glyphs).
  const int unitW = cache->aa ? W : (W + 7) >> 3;
  int x0 = unitW, x1 = -1, y0 = H, y1 = -1;
  for (int y = 0; y < H; ++y) {
    const uint8_t* r = rows + (int64_t)y * rowSize;
    for (int x = 0; x < unitW; ++x)
      if (r[x]) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        y1 = y;
      }
  }
  SplashT3Glyph* g = new SplashT3Glyph();
  g->cache = cache;
  g->key = key;
  g->data = nullptr;
  g->x = g->y = g->w = g->h = 0;
  int64_t dataBytes = 0;
  if (x1 >= 0) {
    const int units = x1 - x0 + 1;
    g->y = y0;
    g->h = y1 - y0 + 1;
    if (cache->aa) {
      g->x = x0;
      g->w = units;
    } else {
      g->x = x0 * 8;
      g->w = std::min((x1 + 1) * 8, W) - g->x;
    }
    dataBytes = (int64_t)units * g->h;
    g->data = static_cast<uint8_t*>(checkedAllocArray(g->h, units));
    for (int y = 0; y < g->h; ++y)
      std::memcpy(g->data + (int64_t)y * units, rows + (int64_t)(y0 + y) * rowSize + x0, (size_t)units);
  }
  // The record and its hash entry count too: small glyphs are mostly those.
  g->bytes = dataBytes + (int64_t)sizeof(SplashT3Glyph) + 32;
  g->older = t3Newest_;
  g->newer = nullptr;
  (t3Newest_ ? t3Newest_->newer : t3Oldest_) = g;
  t3Newest_ = g;
  t3Bytes_ += g->bytes;
  cache->glyphs[key] = g;
  return g;
}

void SplashOutputDev::trimType3Glyphs() {
  while (t3Bytes_ > t3Budget_ && t3Oldest_) freeType3Glyph(t3Oldest_);
}

void SplashOutputDev::drawType3Glyph(const SplashT3Glyph* glyph, int x0, int y0) {
  if (glyph->w <= 0 || !ctx_) return;
  SplashGlyphBitmap g;
  g.x = -(glyph->cache->glyphX + glyph->x);
  g.y = -(glyph->cache->glyphY + glyph->y);
  g.w = glyph->w;
  g.h = glyph->h;
  g.aa = glyph->cache->aa;
  g.data = glyph->data;
  g.freeData = 0;
  splashRasterFillGlyphAt(y0, &g, ctx_, x0);
}

void SplashOutputDev::popType3Frame() {
  SplashT3GlyphFrame* f = t3GlyphStack_;
  if (!f) return;
  if (f->glyphCtx) {
    // Still drawing for the cache (the glyph never ended): drawing goes
    // back to where it went before, and nothing is cached.
    freeGroups(f->savedGroups);
    if (ctx_ == f->glyphCtx) {
      ctx_ = f->savedCtx;
      bitmap_ = f->savedBitmap;
    }
    splashRasterDestroy(f->glyphCtx);
    splashRasterBitmapFree(f->glyphBitmap);
    needFontUpdate_ = true;
  }
  t3GlyphStack_ = f->next;
  delete f;
  if (t3Depth_ > 0) --t3Depth_;
}

bool SplashOutputDev::beginType3Glyph(GfxGraphicsState* state, double, double, double, double, int code,
                                      const uint32_t*, int) {
  // Every answer of false is followed by endType3Glyph, which pops a
  // frame: push one in every such case, an empty one without a font.
  SplashT3GlyphFrame* frame = new SplashT3GlyphFrame();
  frame->code = code;
  frame->cache = nullptr;
  frame->x0 = frame->y0 = 0;
  frame->state = state;
  frame->glyphBitmap = nullptr;
  frame->glyphCtx = nullptr;
  frame->savedBitmap = nullptr;
  frame->savedCtx = nullptr;
  frame->savedE = frame->savedF = 0;
  frame->savedGroups = nullptr;
  // The frame goes on the stack (with the cache it fills, if any) and the
  // procedure runs.
  auto runProcedure = [&] {
    frame->next = t3GlyphStack_;
    t3GlyphStack_ = frame;
    ++t3Depth_;
    return false;
  };
  GfxFont* gf = state->font;
  // Under a pattern a glyph is no mask of one colour: it runs uncached and
  // its fills and strokes paint the pattern.
  const GfxColorSpace* fcs = state->getFillColorSpace();
  const GfxColorSpace* scs = state->getStrokeColorSpace();
  if (!gf || !ctx_ || (fcs && fcs->kind() == csPattern) || (scs && scs->kind() == csPattern)) return runProcedure();
  const double* ctm = state->ctm;
  const double xt = ctm[4], yt = ctm[5];
  int found = -1;
  for (int i = 0; i < t3CacheCount_ && found < 0; ++i) {
    SplashT3FontCache* c = t3Caches_[i];
    if (c->num == gf->idNum() && c->gen == gf->idGen() && c->matrix[0] == ctm[0] && c->matrix[1] == ctm[1] &&
        c->matrix[2] == ctm[2] && c->matrix[3] == ctm[3])
      found = i;
  }
  if (found > 0) {
    SplashT3FontCache* c = t3Caches_[found];
    for (int j = found; j > 0; --j) t3Caches_[j] = t3Caches_[j - 1];
    t3Caches_[0] = c;
  } else if (found < 0) {
    if (t3CacheCount_ == maxType3Caches) {
      // The least recently used cache no unfinished glyph refers to: a
      // glyph procedure showing glyphs of other sizes nests deeper than the
      // caches go. With all of them in use the glyph runs uncached.
      int victim = -1;
      for (int i = t3CacheCount_ - 1; i >= 0 && victim < 0; --i) {
        bool used = false;
        for (const SplashT3GlyphFrame* f = t3GlyphStack_; f && !used; f = f->next) used = f->cache == t3Caches_[i];
        if (!used) victim = i;
      }
      if (victim < 0) return runProcedure();
      freeType3Cache(t3Caches_[victim]);
      for (int j = victim; j + 1 < t3CacheCount_; ++j) t3Caches_[j] = t3Caches_[j + 1];
      --t3CacheCount_;
    }
    const double* bb = gf->fontBBox();
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool valid = bb[0] != 0 || bb[1] != 0 || bb[2] != 0 || bb[3] != 0;
    if (valid) {
      // The box in glyph space maps through the glyph matrix (the CTM set
      // for the glyph) to device space.
      const double xs[4] = {bb[0], bb[0], bb[2], bb[2]}, ys[4] = {bb[1], bb[3], bb[1], bb[3]};
      for (int i = 0; i < 4; ++i) {
        const double tx = ctm[0] * xs[i] + ctm[2] * ys[i] + xt, ty = ctm[1] * xs[i] + ctm[3] * ys[i] + yt;
        if (i == 0 || tx < xMin) xMin = tx;
        if (i == 0 || tx > xMax) xMax = tx;
        if (i == 0 || ty < yMin) yMin = ty;
        if (i == 0 || ty > yMax) yMax = ty;
      }
    } else {
      xMin = xt - 5;
      xMax = xt + 25;
      yMin = yt - 30;
      yMax = yt + 15;
    }
    for (int j = t3CacheCount_; j > 0; --j) t3Caches_[j] = t3Caches_[j - 1];
    t3Caches_[0] = newT3Cache(gf->idNum(), gf->idGen(), ctm, xMin, yMin, xMax, yMax, valid,
                              colorMode_ != splashModeMono1, xt, yt);
    ++t3CacheCount_;
  }
  SplashT3FontCache* cache = t3Caches_[0];
  frame->x0 = nearestPixel(xt);
  frame->y0 = nearestPixel(yt);
  if (cache->usable && code >= 0 && code <= 0xFFFF) {
    auto it = cache->glyphs.find((uint32_t)code);
    if (it != cache->glyphs.end()) {
      SplashT3Glyph* g = it->second;
      if (g != t3Newest_) {
        unlinkType3Glyph(g);
        g->older = t3Newest_;
        t3Newest_->newer = g;
        t3Newest_ = g;
      }
      drawType3Glyph(g, frame->x0, frame->y0);
      delete frame;
      return true;
    }
  }
  frame->cache = cache;
  return runProcedure();
}

bool SplashOutputDev::cachingType3Glyph() const { return t3GlyphStack_ && t3GlyphStack_->glyphCtx; }

// An uncoloured glyph (d1) whose box fits the font's cache box is drawn
// into a bitmap of its own with its origin on a whole pixel, kept in the
// cache at the glyph's end and drawn from there with the fill colour at the
// pixel nearest to its origin; the next request for its code draws the
// cached bitmap without running the glyph procedure.
void SplashOutputDev::setType3GlyphMetrics(GfxGraphicsState* state, double, double, double llx, double lly,
                                           double urx, double ury) {
  SplashT3GlyphFrame* f = t3GlyphStack_;
  if (!f || !f->cache || f->glyphCtx || f->state != state || !ctx_ || !f->cache->usable) return;
  if (f->code < 0 || f->code > 0xFFFF) return;
  SplashT3FontCache* cache = f->cache;
  const double* ctm = state->ctm;
  // The glyph's own box, in pixels of the glyph bitmap, must lie inside it.
  const double xs[4] = {llx, llx, urx, urx}, ys[4] = {lly, ury, lly, ury};
  for (int i = 0; i < 4; ++i) {
    const double bx = ctm[0] * xs[i] + ctm[2] * ys[i] - cache->glyphX;
    const double by = ctm[1] * xs[i] + ctm[3] * ys[i] - cache->glyphY;
    if (!(bx >= 0 && bx <= cache->glyphW && by >= 0 && by <= cache->glyphH)) return;
  }
  SplashRasterBitmap* gb =
      splashRasterBitmapCreate(cache->glyphW, cache->glyphH, 1, cache->aa ? splashModeMono8 : splashModeMono1, 0, 1);
  if (!gb) return;
  std::memset(gb->data, 0, (size_t)gb->rowSize * gb->height);
  SplashRasterContext* gc = splashRasterCreate(gb, cache->aa && vectorAntialias_, screen(), &screenParams_);
  if (!gc) {
    splashRasterBitmapFree(gb);
    return;
  }
  f->glyphBitmap = gb;
  f->glyphCtx = gc;
  f->savedBitmap = bitmap_;
  f->savedCtx = ctx_;
  f->savedE = ctm[4];
  f->savedF = ctm[5];
  f->savedGroups = groupStack_;
  bitmap_ = gb;
  ctx_ = gc;
  // The glyph's coverage: full paint on an empty bitmap.
  const uint8_t white[3] = {255, 255, 255};
  splashRasterSetFillColor(gc, splashPaintColorCreate(white));
  splashRasterSetStrokeColor(gc, splashPaintColorCreate(white));
  splashRasterSetStrokeAdjust(gc, splashRasterCurrentState(f->savedCtx)->strokeAdjust);
  // The origin on a whole pixel of the glyph bitmap.
  state->setCTM(ctm[0], ctm[1], ctm[2], ctm[3], -cache->glyphX, -cache->glyphY);
  const double* m = state->ctm;
  onMatrixChange(state, m[0], m[1], m[2], m[3], m[4], m[5]);
  needFontUpdate_ = true;
}

void SplashOutputDev::endType3Glyph(GfxGraphicsState* state) {
  SplashT3GlyphFrame* f = t3GlyphStack_;
  if (f && f->glyphCtx && ctx_ == f->glyphCtx && groupStack_ == f->savedGroups) {
    SplashT3Glyph* g = storeType3Glyph(f->cache, (uint32_t)f->code, f->glyphBitmap);
    splashRasterDestroy(f->glyphCtx);
    splashRasterBitmapFree(f->glyphBitmap);
    f->glyphCtx = nullptr;
    f->glyphBitmap = nullptr;
    ctx_ = f->savedCtx;
    bitmap_ = f->savedBitmap;
    needFontUpdate_ = true;
    const double* m = state->ctm;
    state->setCTM(m[0], m[1], m[2], m[3], f->savedE, f->savedF);
    onMatrixChange(state, m[0], m[1], m[2], m[3], m[4], m[5]);
    drawType3Glyph(g, f->x0, f->y0);
    trimType3Glyphs();
  }
  popType3Frame();
}
