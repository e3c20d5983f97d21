#pragma once
// The output device that renders page content into a raster bitmap through
// the rasteriser core: pages, graphics state, paths and clips here; images
// in SplashOutputImages.cpp, groups, soft masks and blend modes in
// SplashOutputGroups.cpp; text, the font switch and Type 3 glyphs in
// SplashOutputText.cpp.

#include <cstdint>
#include <vector>

#include "engine/graphics/OutputDev.h"
#include "engine/raster/SplashImageCache.h"
#include "engine/raster/splash/SplashHalftoneScreen.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

class XrefTable;
struct SplashRasterContext;
struct SplashRasterPath;
class GfxDrawPath;
struct SplashTransparencyGroup;
class SplashFont;
class SplashFontEngine;
class GfxFont;
struct SplashT3FontCache;
struct SplashT3Glyph;
struct SplashT3GlyphFrame;

class SplashOutputDev : public OutputDev {
public:
  SplashOutputDev(int colorMode, int rowPad, bool reverseVideo, const uint8_t* paperColor, bool topDown,
                  bool allowAntialias, OutputPurpose purpose);
  ~SplashOutputDev() override;
  SplashOutputDev(const SplashOutputDev&) = delete;
  SplashOutputDev& operator=(const SplashOutputDev&) = delete;

  bool isOk() override { return true; }
  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return true; }
  bool paintsTilingPatterns() override { return false; }
  bool paintsShadings() override { return false; }
  bool drawsFormsByReference() override { return false; }
  bool runsType3Glyphs() override { return true; }
  bool wantsNonText() override { return true; }

  void beginDocument(XrefTable* xref);
  void setupScreen(double hDPI, double vDPI);
  // The caller owns the returned bitmap; the device goes on with a fresh
  // 1 x 1 one of the same configuration.
  SplashRasterBitmap* detachBitmap();
  SplashRasterBitmap* bitmap() const { return bitmap_; }
  SplashRasterContext* context() const { return ctx_; }
  const SplashHalftoneParams& screenParams() const { return screenParams_; }
  int colorMode() const { return colorMode_; }
  // Soft masks, and images without masks, read from their streams so far
  // (each read decodes one whole).
  int softMaskDecodes() const { return softMaskDecodes_; }
  int imageDecodes() const { return imageDecodes_; }
  // Bytes of embedded font programs read from their streams for loading.
  int64_t fontProgramBytesDecoded() const { return fontProgramBytesDecoded_; }
  // Off, soft masks and images are drawn straight from their streams,
  // neither reduced to their device grid first nor kept: tests compare the
  // two, which give the same bytes.
  void setImageReduction(bool on) { reduceImages_ = on; }
  // Draws with a cache of reduced soft masks and images that the caller
  // keeps and clears (for bands of one page drawn by several devices); null
  // goes back to the device's own, which is dropped at each page's end.
  void shareImageCache(SplashImageCache* cache) { imageCache_ = cache ? cache : &ownImageCache_; }

  void beginPage(int pageNum, GfxGraphicsState* state) override;
  void finishPage() override;
  // Pages are drawn straight onto opaque paper, without an alpha plane, as
  // long as nothing on them blends with what lies under it: a blend mode
  // other than Normal over the page blends with the page's transparent
  // backdrop, not with the paper. Meeting one, the device asks for the page
  // again and draws it with an alpha plane, composited onto the paper at
  // the end.
  bool wantsPageAgain() override { return alphaWanted_; }
  // Every page with an alpha plane (as the page after a request above).
  void setAlphaPages(bool on) { alphaPages_ = on; }
  // Whether the current page has an alpha plane.
  bool pageHasAlpha() const { return pageAlpha_; }

  void onSaveState(GfxGraphicsState* state) override;
  void onRestoreState(GfxGraphicsState* state) override;
  void refreshAllState(GfxGraphicsState* state) override;
  void onMatrixChange(GfxGraphicsState* state, double a, double b, double c, double d, double e,
                      double f) override;
  void onLineDashChange(GfxGraphicsState* state) override;
  void onFlatnessChange(GfxGraphicsState* state) override;
  void onLineJoinChange(GfxGraphicsState* state) override;
  void onLineCapChange(GfxGraphicsState* state) override;
  void onMiterLimitChange(GfxGraphicsState* state) override;
  void onLineWidthChange(GfxGraphicsState* state) override;
  void onFillColorChange(GfxGraphicsState* state) override;
  void onStrokeColorChange(GfxGraphicsState* state) override;
  void onFontChange(GfxGraphicsState* state) override;

  void strokePath(GfxGraphicsState* state) override;
  void fillPath(GfxGraphicsState* state) override;
  void fillPathEvenOdd(GfxGraphicsState* state) override;
  bool fillGouraudTriangle(GfxGraphicsState* state, const double* x, const double* y,
                           const GfxColorValue* colors) override;
  bool setGouraudLookup(GfxGraphicsState* state, const GfxColorValue* colors, int count) override;
  bool fillGouraudTriangleLookup(GfxGraphicsState* state, const double* x, const double* y,
                                 const double* params) override;
  bool fillClosedCurves(GfxGraphicsState* state, const double* x, const double* y, int curves) override;
  void clipToPath(GfxGraphicsState* state) override;
  void clipToPathEvenOdd(GfxGraphicsState* state) override;
  void clipToStrokeOutline(GfxGraphicsState* state) override;

  void drawCharacter(GfxGraphicsState* state, double x, double y, double dx, double dy, double originX,
                     double originY, int code, int nBytes, const uint32_t* unicode, int unicodeCount) override;
  bool beginType3Glyph(GfxGraphicsState* state, double x, double y, double dx, double dy, int code,
                       const uint32_t* unicode, int unicodeCount) override;
  void endType3Glyph(GfxGraphicsState* state) override;
  void setType3GlyphMetrics(GfxGraphicsState* state, double wx, double wy, double llx, double lly, double urx,
                            double ury) override;
  void endTextObject(GfxGraphicsState* state) override;
  GfxDrawPath* takePatternTextOutline(GfxGraphicsState* state) override;

  void paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height, bool invert,
                        bool inlineImg) override;
  void paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                  GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) override;
  void drawImageWithMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                         GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                         bool maskInvert) override;
  void drawImageWithSoftMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                             GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                             GfxImageColorTable* maskColorTable) override;

  void onBlendModeChange(GfxGraphicsState* state) override;
  void onFillOpacityChange(GfxGraphicsState* state) override;
  void onStrokeOpacityChange(GfxGraphicsState* state) override;
  void openGroup(GfxGraphicsState* state, const double* bbox, GfxColorSpace* blendingSpace, bool isolated,
                 bool knockout, bool forSoftMask) override;
  void closeGroup(GfxGraphicsState* state) override;
  void compositeGroup(GfxGraphicsState* state, const double* bbox) override;
  void installSoftMask(GfxGraphicsState* state, const double* bbox, bool alpha, Function* transfer,
                       const int32_t* backdropColor) override;
  void removeSoftMask(GfxGraphicsState* state) override;
  // Open or unconsumed groups.
  bool hasGroups() const { return groupStack_ != nullptr; }

  bool vectorAntialias() override;
  void setVectorSmoothing(bool on) override;
  bool strokeAdjusting() override;
  void setStrokeAdjusting(bool on) override;

  // A solid paint of grey and RGB given as 16.16 components.
  // The paint's three bytes for a colour in a space: grey alone for a grey
  // page, red, green and blue alone otherwise.
  void paintBytes(GfxColorSpace* cs, const GfxColorValue& color, uint8_t* out) const;
  // The state's path as a rasteriser path, or null when memory runs out.
  static SplashRasterPath* convertPath(const GfxDrawPath* path);

  bool needsFontUpdate() const { return needFontUpdate_; }
  // Depth of open Type 3 glyph frames (kept balanced across text objects).
  int type3Depth() const { return t3Depth_; }
  bool hasTextClip() const { return textClipPath_ != nullptr; }
  // A rasteriser path in the engine's path form; null when it has no
  // segments or is incomplete.
  static GfxDrawPath* toDrawPath(const SplashRasterPath* path);
  // The font engine of the current document (none before beginDocument).
  SplashFontEngine* fontEngine() const { return fontEngine_; }
  // The sized font in use, or none.
  SplashFont* currentFont() const { return font_; }
  // Looks the state's font up (the lazy font switch); public for tests.
  void doUpdateFont(GfxGraphicsState* state);
  int type3CacheCount() const { return t3CacheCount_; }
  // Type 3 glyph caches: one per font and size (CTM), most recently used
  // first; their glyph bitmaps share one budget in bytes.
  static constexpr int maxType3Caches = 32;
  static constexpr int64_t defaultType3Budget = 2 << 20;
  int64_t type3CachedBytes() const { return t3Bytes_; }
  // Drops the least recently used glyphs down to the new budget (0: no
  // glyph stays cached, every procedure runs).
  void setType3CacheBudget(int64_t bytes);

  // Standard-font substitutes: names and the width of "m" in text space.
  static constexpr int substituteCount = 12;
  static const char* substituteName(int index);
  static double substituteMWidth(int index);

private:
  void newContext(int width, int height, bool alpha);
  // Whether drawing now reaches the page's own pixels: no open isolated
  // group lies between.
  bool drawingReachesPage() const;
  bool canFillGouraud(GfxGraphicsState* state);
  void fillColorBytes(GfxGraphicsState* state, const GfxColorValue& color, double* out) const;
  // The halftone screen of screenParams_, built once for equal parameters
  // (the stochastic one costs milliseconds): contexts copy it instead of
  // building their own. Null when it cannot be built (contexts then build
  // from the parameters).
  const SplashHalftoneScreen* screen();
  void fillWithRule(GfxGraphicsState* state, int evenOdd);
  // The rasteriser's source mode for image rows: grey for the 1-bit mode.
  int imageSourceMode() const;
  // Which samples of an image XObject a reduced grid comes from.
  enum { softMaskOfImage = 1, maskOfImage, invertedMaskOfImage, imageOfXObject };
  // Draws an image XObject from its reduced grid, kept or made now; false
  // when it is not kept (source: the image's row source).
  bool paintKeptImage(GfxGraphicsState* state, PdfObject* ref, void* source);
  void drawSoftMaskedImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                           GfxImageColorTable* colorTable, Stream* maskStr, int maskWidth, int maskHeight,
                           GfxImageColorTable* maskColorTable, int kind);
  // Draws the soft mask into maskCtx with the image matrix m.
  void drawSoftMaskInto(SplashRasterContext* maskCtx, PdfObject* ref, Stream* maskStr, int maskWidth,
                        int maskHeight, GfxImageColorTable* maskColorTable, int kind, const double* m);
  SplashTransparencyGroup* closedGroup() const;
  void popGroup();
  // Drops the group records above downTo (every one by default), putting
  // back the bitmap of an open one.
  void freeGroups(SplashTransparencyGroup* downTo = nullptr);
  void freeFontEngine();
  void freeType3Caches();
  void popType3Frame();
  // The glyph outline of code moved to (x, y), or null.
  SplashRasterPath* glyphPathAt(int code, double x, double y);
  // Paints a glyph at (x, y) with the state's solid colours.
  void drawGlyph(GfxGraphicsState* state, int code, double x, double y, bool fills, bool strokes);
  // A new font file for the state's font, or null (see doUpdateFont).
  class SplashFontFile* loadFontFile(GfxFont* gfxFont, class SplashOutFontFileID* id);
  void drawType3Glyph(const SplashT3Glyph* glyph, int x0, int y0);
  SplashT3Glyph* storeType3Glyph(SplashT3FontCache* cache, uint32_t key, const SplashRasterBitmap* glyphBitmap);
  void unlinkType3Glyph(SplashT3Glyph* glyph);
  void freeType3Glyph(SplashT3Glyph* glyph);
  void freeType3Cache(SplashT3FontCache* cache);
  // Drops the least recently used glyphs until the cache is within budget.
  void trimType3Glyphs();
  // Whether drawing goes into a Type 3 glyph being cached (colours are
  // ignored there: the glyph is a shape).
  bool cachingType3Glyph() const;

  int colorMode_;
  int rowPad_;
  bool topDown_;
  bool allowAntialias_;
  bool vectorAntialias_;
  bool reverseVideo_;
  bool alphaPages_ = false;
  bool pageAlpha_ = false;
  bool alphaWanted_ = false;
  std::vector<uint8_t> gouraudLookup_;  // setGouraudLookup's colours, 3 bytes each
  uint8_t paperColor_[3];
  SplashHalftoneParams screenParams_;
  SplashHalftoneScreen* screen_ = nullptr;
  SplashHalftoneParams screenBuiltFrom_{};
  XrefTable* xref_ = nullptr;
  SplashRasterBitmap* bitmap_ = nullptr;
  SplashRasterContext* ctx_ = nullptr;
  bool needFontUpdate_ = false;
  SplashRasterPath* textClipPath_ = nullptr;
  // Outlines of glyphs painted with a pattern, until the interpreter takes
  // them.
  SplashRasterPath* patternTextPath_ = nullptr;
  int t3Depth_ = 0;
  SplashFontEngine* fontEngine_ = nullptr;
  SplashFont* font_ = nullptr;
  SplashT3FontCache* t3Caches_[maxType3Caches] = {};
  int t3CacheCount_ = 0;
  // Cached Type 3 glyphs of every font, newest to oldest, and their bytes.
  SplashT3Glyph* t3Newest_ = nullptr;
  SplashT3Glyph* t3Oldest_ = nullptr;
  int64_t t3Bytes_ = 0;
  int64_t t3Budget_ = defaultType3Budget;
  SplashT3GlyphFrame* t3GlyphStack_ = nullptr;
  SplashTransparencyGroup* groupStack_ = nullptr;
  // The grey bitmap soft-masked images draw their masks into.
  SplashRasterBitmap* softMaskScratch_ = nullptr;
  SplashImageCache ownImageCache_;
  SplashImageCache* imageCache_ = &ownImageCache_;
  bool reduceImages_ = true;
  int softMaskDecodes_ = 0;
  int imageDecodes_ = 0;
  int64_t fontProgramBytesDecoded_ = 0;
};
