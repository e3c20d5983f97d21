/*
 * Turns the interpreter's drawing calls into calls on a rasteriser context over one bitmap: state
 * changes are forwarded to the context, and each path is converted to a raster path, then filled,
 * stroked or clipped, and freed. newContext is the hub: beginPage sizes the bitmap from the state
 * and calls it, and it rebuilds the context with the cached halftone screen and clears to the
 * paper. detachBitmap hands the bitmap out and starts a fresh 1 x 1 one. Every drawing and state
 * method does nothing without a context. Colours become three bytes through the colour space,
 * inverted under reverse video.
 */
#include "engine/raster/SplashOutputDev.h"

#include <cstring>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/raster/jbig2/JBIG2Stream.h"
#include "engine/raster/jpx/JPXStream.h"
#include "engine/raster/splash/SplashRaster.h"

namespace {

// Dash arrays longer than this reach the context cut to their first 20 entries.
constexpr int maxDashEntries = 20;

// Without engine settings, smooth line art is on and stroke adjustment is 1.
bool settingSmoothLineArt() { return theEngineSettings ? theEngineSettings->smoothLineArt() != 0 : true; }
int settingStrokeAdjust() { return theEngineSettings ? theEngineSettings->getStrokeAdjust() : 1; }

}  // namespace

SplashOutputDev::SplashOutputDev(int colorMode, int rowPad, bool reverseVideo, const uint8_t* paperColor,
                                 bool topDown, bool allowAntialias, OutputPurpose purpose)
    : colorMode_(colorMode), rowPad_(rowPad), topDown_(topDown), allowAntialias_(allowAntialias),
      reverseVideo_(reverseVideo) {
  result = 0;
  // The page's JPEG 2000 images decode through the filter chain.
  installJPXFilter();
  // And its JBIG2 images.
  installJBIG2Filter();
  setPurpose(purpose);
  std::memcpy(paperColor_, paperColor, 3);
  // Vector antialiasing needs the caller's permission and the setting, and is never used in the
  // 1-bit mode.
  vectorAntialias_ = allowAntialias && settingSmoothLineArt() && colorMode != splashModeMono1;
  // A 72 dpi screen and a 1 x 1 bitmap give a usable device before the first beginPage.
  setupScreen(72, 72);
  newContext(1, 1, false);
}

SplashOutputDev::~SplashOutputDev() {
  // Groups go first because freeGroups puts back the bitmap of an open group, which is then freed
  // as bitmap_ below.
  freeGroups();
  while (t3GlyphStack_) popType3Frame();
  freeType3Caches();
  freeFontEngine();
  splashRasterBitmapFree(softMaskScratch_);
  if (textClipPath_) splashRasterPathFree(textClipPath_);
  if (patternTextPath_) splashRasterPathFree(patternTextPath_);
  // The context is destroyed before the bitmap it was created over.
  if (ctx_) splashRasterDestroy(ctx_);
  splashRasterBitmapFree(bitmap_);
  splashHalftoneScreenFree(screen_);
}

// Keeps the bitmap when its size and alpha plane stay; a new context in any
// case, cleared to the paper: transparent over it with an alpha plane, the
// paper itself without.
void SplashOutputDev::newContext(int width, int height, bool alpha) {
  // The context is rebuilt on every call, even when the bitmap is kept.
  if (ctx_) {
    splashRasterDestroy(ctx_);
    ctx_ = nullptr;
  }
  // The 1-bit mode never gets an alpha plane, so a request for one is dropped here.
  alpha = alpha && colorMode_ != splashModeMono1;
  // Reallocates only when the size or the presence of an alpha plane differs: a 612 x 792 page
  // after another 612 x 792 page keeps the bitmap, while the same page redrawn with alpha gets a
  // new one.
  if (!bitmap_ || bitmap_->width != width || bitmap_->height != height || (bitmap_->alpha != nullptr) != alpha) {
    splashRasterBitmapFree(bitmap_);
    bitmap_ = splashRasterBitmapCreate(width, height, rowPad_, colorMode_, alpha, topDown_);
    // The caller limits page sizes; a refused size still leaves a device
    // that can be used.
    if (!bitmap_) bitmap_ = splashRasterBitmapCreate(1, 1, rowPad_, colorMode_, alpha, topDown_);
  }
  // Taken from the bitmap actually made, so it is false when alpha was dropped above.
  pageAlpha_ = bitmap_ && bitmap_->alpha;
  ctx_ = splashRasterCreate(bitmap_, vectorAntialias_, screen(), &screenParams_);
  if (ctx_) splashRasterClear(ctx_, paperColor_, 0);
}

const SplashHalftoneScreen* SplashOutputDev::screen() {
  const SplashHalftoneParams& a = screenParams_;
  const SplashHalftoneParams& b = screenBuiltFrom_;
  // Any changed parameter rebuilds the screen, and equal parameters reuse the one built before, so
  // calling setupScreen on every page costs little while the dpi stays the same.
  if (!screen_ || a.kind != b.kind || a.size != b.size || a.dotRadius != b.dotRadius || a.gamma != b.gamma ||
      a.blackThreshold != b.blackThreshold || a.whiteThreshold != b.whiteThreshold) {
    splashHalftoneScreenFree(screen_);
    screen_ = splashHalftoneScreenCreate(&screenParams_);
    // Remembers what the screen was built from, for the comparison above.
    screenBuiltFrom_ = screenParams_;
  }
  return screen_;
}

void SplashOutputDev::setupScreen(double hDPI, double vDPI) {
  if (theEngineSettings) {
    EngineSettings* s = theEngineSettings;
    screenParams_ = splashHalftoneParamsForDevice(s->getScreenKind(), s->getScreenSize(), s->getScreenDotRadius(),
                                                  s->getScreenGamma(), s->getScreenBlackThreshold(),
                                                  s->getScreenWhiteThreshold(), hDPI, vDPI);
  } else {
    // The values used when there are no engine settings.
    screenParams_ = splashHalftoneParamsForDevice(0, -1, -1, 1.0, 0.0, 1.0, hDPI, vDPI);
  }
}

SplashRasterBitmap* SplashOutputDev::detachBitmap() {
  // Dropping the groups first puts back the page's own bitmap, so that is the one handed out.
  freeGroups();
  SplashRasterBitmap* taken = bitmap_;
  // Nulled so that newContext allocates a new bitmap instead of freeing the one now owned by the
  // caller.
  bitmap_ = nullptr;
  newContext(1, 1, false);
  return taken;
}

void SplashOutputDev::beginPage(int pageNum, GfxGraphicsState* state) {
  int w = 1, h = 1;
  if (state) {
    setupScreen(state->hDPI, state->vDPI);
    // The page size comes from the file: clamp before it becomes an int.
    double pw = state->pageWidth + 0.5, ph = state->pageHeight + 0.5;
    // The negated test also turns NaN, which fails every comparison, into 1.
    if (!(pw >= 1)) pw = 1;
    if (!(ph >= 1)) ph = 1;
    // Clamping before the cast keeps huge sizes from overflowing int; a page wider than
    // splashMaxBitmapSide is drawn at that width.
    if (pw > (double)splashMaxBitmapSide) pw = (double)splashMaxBitmapSide;
    if (ph > (double)splashMaxBitmapSide) ph = (double)splashMaxBitmapSide;
    w = (int)pw;
    h = (int)ph;
  }
  // Text clip and pattern text outlines of the previous page must not carry over into this one.
  if (textClipPath_) {
    splashRasterPathFree(textClipPath_);
    textClipPath_ = nullptr;
  }
  if (patternTextPath_) {
    splashRasterPathFree(patternTextPath_);
    patternTextPath_ = nullptr;
  }
  while (t3GlyphStack_) popType3Frame();
  // Popping every frame above leaves no Type 3 glyph open, so the depth starts again at 0.
  t3Depth_ = 0;
  freeGroups();
  // The same page drawn again with an alpha plane keeps its soft masks.
  if (!alphaWanted_) ownImageCache_.clear();
  // An alpha plane is used for every page under setAlphaPages, or for this page on a repeat.
  newContext(w, h, alphaPages_ || alphaWanted_);
  // Cleared once the new context has read it; drawing this page can set it again.
  alphaWanted_ = false;
  // Without a context the defaults below cannot be set, and every drawing call returns early.
  if (!ctx_) return;
  // The page starts with the state's CTM, black stroke and fill, butt caps, miter joins, no dash,
  // miter limit 10 and flatness 1.
  if (state) splashRasterSetMatrix(ctx_, state->ctm);
  uint8_t black[3] = {0, 0, 0};
  SplashPaintColor* p = splashPaintColorCreate(black);
  splashRasterSetStrokeColor(ctx_, p);
  splashRasterSetFillColor(ctx_, splashPaintColorCreate(black));
  splashRasterSetLineCap(ctx_, splashLineCapButt);
  splashRasterSetLineJoin(ctx_, splashLineJoinMiter);
  splashRasterSetLineDash(ctx_, nullptr, 0, 0);
  splashRasterSetMiterLimit(ctx_, 10);
  splashRasterSetFlatness(ctx_, 1);
  splashRasterSetStrokeAdjust(ctx_, settingStrokeAdjust());
  // newContext cleared the bitmap to the paper already.
  needFontUpdate_ = true;
}

void SplashOutputDev::finishPage() {
  // A page without an alpha plane lies on the paper already.
  if (ctx_ && pageAlpha_) splashRasterCompositeBackground(ctx_, paperColor_);
  // Reduced images live for one page; a shared cache is left to its caller.
  ownImageCache_.clear();
}

void SplashOutputDev::onSaveState(GfxGraphicsState*) {
  if (ctx_) splashRasterSaveState(ctx_);
}

void SplashOutputDev::onRestoreState(GfxGraphicsState*) {
  if (ctx_) splashRasterRestoreState(ctx_);
  // A restore may bring back another font, so the font is looked up again before the next glyph.
  needFontUpdate_ = true;
}

// Pushes every line and colour parameter to the context again; the font is only marked and is
// looked up lazily.
void SplashOutputDev::refreshAllState(GfxGraphicsState* state) {
  onLineDashChange(state);
  onLineJoinChange(state);
  onLineCapChange(state);
  onLineWidthChange(state);
  onFlatnessChange(state);
  onMiterLimitChange(state);
  onStrokeAdjustChange(state);
  onFillColorChange(state);
  onStrokeColorChange(state);
  needFontUpdate_ = true;
}

// The state's full CTM is set rather than the six factors, so the context matrix always equals the
// state's.
void SplashOutputDev::onMatrixChange(GfxGraphicsState* state, double, double, double, double, double, double) {
  if (ctx_) splashRasterSetMatrix(ctx_, state->ctm);
}

void SplashOutputDev::onLineDashChange(GfxGraphicsState* state) {
  if (!ctx_) return;
  int n = state->getLineDashLength();
  if (n > maxDashEntries) n = maxDashEntries;
  double dash[maxDashEntries];
  const double* src = state->getLineDash();
  // Negative lengths become 0: a dash of 3 and -1 reaches the context as 3 and 0.
  for (int i = 0; i < n; ++i) dash[i] = src[i] < 0 ? 0 : src[i];
  // With no entries a null array is passed, which draws solid lines.
  splashRasterSetLineDash(ctx_, n > 0 ? dash : nullptr, n, state->getLineDashStart());
}

void SplashOutputDev::onFlatnessChange(GfxGraphicsState* state) {
  // Flatness below 1 is raised to 1.
  if (ctx_) splashRasterSetFlatness(ctx_, state->flatness < 1 ? 1 : state->flatness);
}
void SplashOutputDev::onLineJoinChange(GfxGraphicsState* state) {
  if (ctx_) splashRasterSetLineJoin(ctx_, state->lineJoin);
}
void SplashOutputDev::onLineCapChange(GfxGraphicsState* state) {
  if (ctx_) splashRasterSetLineCap(ctx_, state->lineCap);
}
void SplashOutputDev::onMiterLimitChange(GfxGraphicsState* state) {
  if (ctx_) splashRasterSetMiterLimit(ctx_, state->miterLimit);
}
void SplashOutputDev::onLineWidthChange(GfxGraphicsState* state) {
  if (ctx_) splashRasterSetLineWidth(ctx_, state->lineWidth);
}

namespace {
// Maps a 16.16 component to a byte with rounding: 65536 gives (65536*255+32768)>>16 = 255, and
// 32768 gives 128.
uint8_t paintByte(int32_t c, bool reverseVideo) {
  // Clamping first keeps c*255 well inside int32 and makes components outside 0..65536 saturate at
  // 0 or 255.
  if (c < 0) c = 0;
  if (c > 65536) c = 65536;
  // Inverted against full scale minus one, so mid grey turns to 127.
  if (reverseVideo) c = 65535 - c;
  return (uint8_t)((c * 255 + 32768) >> 16);
}
}  // namespace

void SplashOutputDev::paintBytes(GfxColorSpace* cs, const GfxColorValue& color, uint8_t* out) const {
  out[0] = out[1] = out[2] = 0;
  // In the grey modes only the first byte carries colour; the other two stay 0.
  if (colorMode_ == splashModeMono1 || colorMode_ == splashModeMono8) {
    GfxGrayValue gray;
    cs->toGray(color, gray);
    out[0] = paintByte(gray, reverseVideo_);
  } else {
    GfxRGBValue rgb;
    cs->toRGB(color, rgb);
    out[0] = paintByte(rgb.r, reverseVideo_);
    out[1] = paintByte(rgb.g, reverseVideo_);
    out[2] = paintByte(rgb.b, reverseVideo_);
  }
}

void SplashOutputDev::onFillColorChange(GfxGraphicsState* state) {
  // A cached Type 3 glyph is a shape drawn later in the fill colour.
  if (!ctx_ || !state->getFillColorSpace() || cachingType3Glyph()) return;
  uint8_t color[3];
  paintBytes(state->getFillColorSpace(), state->fillColor, color);
  splashRasterSetFillSolid(ctx_, color);
}

void SplashOutputDev::onStrokeColorChange(GfxGraphicsState* state) {
  if (!ctx_ || !state->getStrokeColorSpace() || cachingType3Glyph()) return;
  uint8_t color[3];
  paintBytes(state->getStrokeColorSpace(), state->strokeColor, color);
  splashRasterSetStrokeSolid(ctx_, color);
}

void SplashOutputDev::onFontChange(GfxGraphicsState*) { needFontUpdate_ = true; }

SplashRasterPath* SplashOutputDev::convertPath(const GfxDrawPath* path) {
  SplashRasterPath* out = splashRasterPathCreate();
  // With no path an empty raster path is returned, so the caller draws nothing instead of failing.
  if (!out || !path) return out;
  for (int i = 0; i < path->subpathCount(); ++i) {
    const GfxDrawSubpath* sub = path->subpath(i);
    int n = sub->pointCount();
    if (n < 1) continue;
    splashRasterPathMoveTo(out, sub->x(0), sub->y(0));
    int j = 1;
    while (j < n) {
      // A point flagged as a curve takes the next two with it as one Bezier only when all three
      // exist; a flagged point without two points after it is drawn as a line.
      if (sub->curveFlag(j) && j + 2 < n) {
        splashRasterPathCurveTo(out, sub->x(j), sub->y(j), sub->x(j + 1), sub->y(j + 1), sub->x(j + 2),
                                sub->y(j + 2));
        j += 3;
      } else {
        splashRasterPathLineTo(out, sub->x(j), sub->y(j));
        ++j;
      }
    }
    // Only subpaths marked closed get a closing segment.
    if (sub->isClosed()) splashRasterPathClose(out);
  }
  return out;
}

void SplashOutputDev::strokePath(GfxGraphicsState* state) {
  GfxColorSpace* cs = state->getStrokeColorSpace();
  // A non-marking stroke colour space draws nothing; with no colour space the current paint is
  // used.
  if (!ctx_ || (cs && cs->isNonMarking())) return;
  SplashRasterPath* p = convertPath(state->getPath());
  if (!p) return;
  splashRasterStrokePath(ctx_, p);
  splashRasterPathFree(p);
}

// evenOdd is 0 for the nonzero rule and 1 for even-odd, as passed to the rasteriser.
void SplashOutputDev::fillWithRule(GfxGraphicsState* state, int evenOdd) {
  GfxColorSpace* cs = state->getFillColorSpace();
  if (!ctx_ || (cs && cs->isNonMarking())) return;
  SplashRasterPath* p = convertPath(state->getPath());
  if (!p) return;
  splashRasterFillPath(ctx_, p, evenOdd);
  splashRasterPathFree(p);
}

void SplashOutputDev::fillPath(GfxGraphicsState* state) { fillWithRule(state, 0); }

// The raster path convertPath makes of that outline (a closing line only
// where the last point is not the start), without the interpreter's path.
bool SplashOutputDev::fillClosedCurves(GfxGraphicsState* state, const double* x, const double* y, int curves) {
  GfxColorSpace* cs = state->getFillColorSpace();
  // Returns true even when nothing is drawn, so the outline counts as handled.
  if (!ctx_ || (cs && cs->isNonMarking()) || curves < 1) return true;
  SplashRasterPath* p = splashRasterPathCreate();
  if (!p) return true;
  splashRasterPathMoveTo(p, x[0], y[0]);
  // x and y hold 3*curves+1 points: the start, then two control points and an end for each curve;
  // with curves 2, curve 0 uses indices 1..3 and curve 1 uses 4..6.
  for (int i = 0; i < curves; ++i)
    splashRasterPathCurveTo(p, x[3 * i + 1], y[3 * i + 1], x[3 * i + 2], y[3 * i + 2], x[3 * i + 3], y[3 * i + 3]);
  if (x[3 * curves] != x[0] || y[3 * curves] != y[0]) splashRasterPathLineTo(p, x[0], y[0]);
  splashRasterPathClose(p);
  splashRasterFillPath(ctx_, p, 0);
  splashRasterPathFree(p);
  return true;
}

// Gouraud fills go through the context only with a marking fill colour, outside a cached Type 3
// glyph, in a mode other than 1-bit and without vector antialiasing; otherwise the Gouraud methods
// return false.
bool SplashOutputDev::canFillGouraud(GfxGraphicsState* state) {
  GfxColorSpace* cs = state->getFillColorSpace();
  return ctx_ && cs && !cs->isNonMarking() && !cachingType3Glyph() && colorMode_ != splashModeMono1 &&
         !splashRasterVectorAA(ctx_);
}

// Red, green, blue (grey first in grey modes) of a colour in the fill
// colour space, 0..255 before rounding, as a fill of that colour has them.
void SplashOutputDev::fillColorBytes(GfxGraphicsState* state, const GfxColorValue& color, double* out) const {
  GfxColorSpace* cs = state->getFillColorSpace();
  GfxGrayValue gray = 0;
  GfxRGBValue rgb;
  // In the 8-bit grey mode the first entry is grey rather than red, while green and blue still
  // come from the RGB conversion.
  if (colorMode_ == splashModeMono8) cs->toGray(color, gray);
  cs->toRGB(color, rgb);
  const int32_t v[3] = {colorMode_ == splashModeMono8 ? gray : rgb.r, rgb.g, rgb.b};
  for (int k = 0; k < 3; ++k) {
    int32_t c = v[k] < 0 ? 0 : v[k] > 65536 ? 65536 : v[k];
    if (reverseVideo_) c = 65535 - c;
    // Scaled by 255/65536 without rounding, so 32768 gives 127.5; setGouraudLookup rounds to
    // bytes, while fillGouraudTriangle passes the doubles on.
    out[k] = c * (255.0 / 65536.0);
  }
}

namespace {

SplashRasterPath* trianglePath(const double* x, const double* y, const double* m, double* dx, double* dy) {
  for (int i = 0; i < 3; ++i) {
    // dx and dy receive the corners in device space through the CTM, while the path keeps the
    // user-space corners for the context to transform with its own matrix.
    dx[i] = x[i] * m[0] + y[i] * m[2] + m[4];
    dy[i] = x[i] * m[1] + y[i] * m[3] + m[5];
  }
  SplashRasterPath* p = splashRasterPathCreate();
  if (!p) return nullptr;
  splashRasterPathMoveTo(p, x[0], y[0]);
  splashRasterPathLineTo(p, x[1], y[1]);
  splashRasterPathLineTo(p, x[2], y[2]);
  splashRasterPathClose(p);
  return p;
}

}  // namespace

bool SplashOutputDev::fillGouraudTriangle(GfxGraphicsState* state, const double* x, const double* y,
                                          const GfxColorValue* colors) {
  if (!canFillGouraud(state)) return false;
  double corner[3][3];
  for (int i = 0; i < 3; ++i) fillColorBytes(state, colors[i], corner[i]);
  double dx[3], dy[3];
  SplashRasterPath* p = trianglePath(x, y, state->ctm, dx, dy);
  if (!p) return false;
  const int code = splashRasterFillGouraud(ctx_, p, dx, dy, corner);
  splashRasterPathFree(p);
  return code == splashOk;
}

bool SplashOutputDev::setGouraudLookup(GfxGraphicsState* state, const GfxColorValue* colors, int count) {
  // Cleared first, so a failed call leaves no stale table behind for fillGouraudTriangleLookup.
  gouraudLookup_.clear();
  if (count < 1 || !canFillGouraud(state)) return false;
  gouraudLookup_.resize((size_t)count * 3);
  for (int i = 0; i < count; ++i) {
    double b[3];
    fillColorBytes(state, colors[i], b);
    // Rounded to the nearest byte: 127.5 becomes 128.
    for (int k = 0; k < 3; ++k) gouraudLookup_[(size_t)i * 3 + k] = (uint8_t)(int)(b[k] + 0.5);
  }
  return true;
}

bool SplashOutputDev::fillGouraudTriangleLookup(GfxGraphicsState* state, const double* x, const double* y,
                                                const double* params) {
  // Needs a successful setGouraudLookup beforehand; the table then holds size/3 colours.
  if (gouraudLookup_.empty() || !canFillGouraud(state)) return false;
  double dx[3], dy[3];
  SplashRasterPath* p = trianglePath(x, y, state->ctm, dx, dy);
  if (!p) return false;
  const int code = splashRasterFillGouraudLookup(ctx_, p, dx, dy, params, gouraudLookup_.data(),
                                                 (int)(gouraudLookup_.size() / 3));
  splashRasterPathFree(p);
  return code == splashOk;
}
void SplashOutputDev::fillPathEvenOdd(GfxGraphicsState* state) { fillWithRule(state, 1); }

void SplashOutputDev::clipToPath(GfxGraphicsState* state) {
  if (!ctx_) return;
  SplashRasterPath* p = convertPath(state->getPath());
  if (!p) return;
  splashRasterClipToPath(ctx_, p, 0);
  splashRasterPathFree(p);
}

void SplashOutputDev::clipToPathEvenOdd(GfxGraphicsState* state) {
  if (!ctx_) return;
  SplashRasterPath* p = convertPath(state->getPath());
  if (!p) return;
  splashRasterClipToPath(ctx_, p, 1);
  splashRasterPathFree(p);
}

void SplashOutputDev::clipToStrokeOutline(GfxGraphicsState* state) {
  if (!ctx_) return;
  SplashRasterPath* p = convertPath(state->getPath());
  if (!p) return;
  // The stroke's outline is clipped to with the nonzero rule; when no outline can be made, the
  // clip stays as it was.
  SplashRasterPath* outline = splashRasterStrokeOutline(ctx_, p, 1);
  if (outline) {
    splashRasterClipToPath(ctx_, outline, 0);
    splashRasterPathFree(outline);
  }
  splashRasterPathFree(p);
}

// Without a context both queries below report false, and the setters do nothing.
bool SplashOutputDev::vectorAntialias() { return ctx_ ? splashRasterVectorAA(ctx_) != 0 : false; }

void SplashOutputDev::setVectorSmoothing(bool on) {
  if (ctx_) splashRasterSetVectorAA(ctx_, on ? 1 : 0);
}

bool SplashOutputDev::strokeAdjusting() { return ctx_ ? splashRasterStrokeAdjust(ctx_) != 0 : false; }

void SplashOutputDev::setStrokeAdjusting(bool on) {
  if (ctx_) splashRasterSetStrokeAdjust(ctx_, on ? 1 : 0);
}
