// The raster device's transparency groups, soft masks, blend modes and
// opacities.

#include <cmath>
#include <cstring>

#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/raster/SplashOutputDev.h"
#include "engine/raster/splash/SplashBlend.h"
#include "engine/raster/splash/SplashRaster.h"

struct SplashTransparencyGroup {
  int tx, ty;
  SplashRasterBitmap* groupBitmap;
  GfxColorSpace* blendingColorSpace;  // borrowed from the interpreter for the group's run
  bool isolated;
  bool open;  // until closeGroup; then compositeGroup or installSoftMask takes it
  SplashTransparencyGroup* next;
  SplashRasterBitmap* savedBitmap;
  SplashRasterContext* savedContext;
};

namespace {

inline uint8_t colorByte(int32_t c) {
  if (c < 0) c = 0;
  if (c > 65536) c = 65536;
  return (uint8_t)((c * 255 + 32768) >> 16);
}

// The drawing parameters a group's content inherits from the state the
// group was opened in; the clip, soft mask and group backdrop stay the
// group's own.
void inheritState(SplashRasterContext* to, const SplashRasterState* from) {
  splashRasterSetStrokeColor(to, splashPaintColorCopy(from->strokePaint));
  splashRasterSetFillColor(to, splashPaintColorCopy(from->fillPaint));
  splashRasterSetLineWidth(to, from->lineWidth);
  splashRasterSetLineCap(to, from->lineCap);
  splashRasterSetLineJoin(to, from->lineJoin);
  splashRasterSetMiterLimit(to, from->miterLimit);
  splashRasterSetFlatness(to, from->flatness);
  splashRasterSetLineDash(to, from->lineDash, from->lineDashLength, from->lineDashPhase);
  splashRasterSetStrokeAdjust(to, from->strokeAdjust);
  splashRasterSetBlendFunction(to, from->blendFunction);
  splashRasterSetFillAlpha(to, from->fillAlpha);
  splashRasterSetStrokeAlpha(to, from->strokeAlpha);
}

}  // namespace

bool SplashOutputDev::drawingReachesPage() const {
  for (const SplashTransparencyGroup* g = groupStack_; g; g = g->next)
    if (g->open && g->isolated) return false;
  return true;
}

void SplashOutputDev::onBlendModeChange(GfxGraphicsState* state) {
  if (!ctx_) return;
  const int mode = state->blendMode;
  const SplashBlendFunction fn = mode > 0 && mode < 16 ? splashBlendFunctions[mode] : nullptr;
  // Blending with the opaque paper would differ from blending with the
  // page's transparent backdrop: the page is wanted again with an alpha
  // plane (1-bit pages have none in any case).
  if (fn && !pageAlpha_ && colorMode_ != splashModeMono1 && drawingReachesPage()) alphaWanted_ = true;
  splashRasterSetBlendFunction(ctx_, fn);
}

void SplashOutputDev::onFillOpacityChange(GfxGraphicsState* state) {
  if (ctx_) splashRasterSetFillAlpha(ctx_, state->fillOpacity);
}

void SplashOutputDev::onStrokeOpacityChange(GfxGraphicsState* state) {
  if (ctx_) splashRasterSetStrokeAlpha(ctx_, state->strokeOpacity);
}

void SplashOutputDev::openGroup(GfxGraphicsState* state, const double* bbox, GfxColorSpace* blendingSpace,
                                bool isolated, bool, bool) {
  if (!ctx_) {
    // Inside a group that could not be made: a record keeps the calls paired.
    groupStack_ = new SplashTransparencyGroup{0, 0, nullptr, blendingSpace, isolated, true, groupStack_, nullptr,
                                              nullptr};
    return;
  }
  // The box's device extent, limited to the current bitmap.
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  const double xs[4] = {bbox[0], bbox[2], bbox[0], bbox[2]}, ys[4] = {bbox[1], bbox[1], bbox[3], bbox[3]};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    state->transform(xs[i], ys[i], x, y);
    if (i == 0 || x < xMin) xMin = x;
    if (i == 0 || x > xMax) xMax = x;
    if (i == 0 || y < yMin) yMin = y;
    if (i == 0 || y > yMax) yMax = y;
  }
  const int bw = bitmap_->width, bh = bitmap_->height;
  int tx = splashFloorToInt(xMin), ty = splashFloorToInt(yMin);
  tx = tx < 0 ? 0 : tx > bw ? bw : tx;
  ty = ty < 0 ? 0 : ty > bh ? bh : ty;
  const int64_t cx = (int64_t)splashFloorToInt(-xMax) * -1 + 1, cy = (int64_t)splashFloorToInt(-yMax) * -1 + 1;
  int64_t w = cx > bw ? bw - tx : cx - tx;  // ceil(xMax) + 1 - tx
  int64_t h = cy > bh ? bh - ty : cy - ty;
  if (w < 1) w = 1;
  if (h < 1) h = 1;

  SplashRasterBitmap* groupBitmap =
      splashRasterBitmapCreate((int)w, (int)h, rowPad_, colorMode_, 1, topDown_);
  SplashRasterContext* groupCtx =
      groupBitmap ? splashRasterCreate(groupBitmap, vectorAntialias_, splashRasterScreen(ctx_), &screenParams_)
                  : nullptr;
  auto* g = new SplashTransparencyGroup{tx, ty, groupBitmap, blendingSpace, isolated, true, groupStack_, bitmap_, ctx_};
  groupStack_ = g;
  if (!groupCtx) {
    // No memory for the group: its content is drawn nowhere, and the
    // group composites nothing.
    splashRasterBitmapFree(groupBitmap);
    g->groupBitmap = nullptr;
    bitmap_ = nullptr;
    ctx_ = nullptr;
    return;
  }
  inheritState(groupCtx, ctx_->state);
  if (isolated) {
    uint8_t clear[3] = {0, 0, 0};
    if (colorMode_ != splashModeMono1 && colorMode_ != splashModeMono8) clear[0] = clear[1] = clear[2] = 1;
    splashRasterClear(groupCtx, clear, 0);
  } else {
    splashRasterBlitTransparent(groupCtx, bitmap_, tx, ty, 0, 0, (int)w, (int)h);
    // Over the opaque page (or a group over it) the group starts from
    // colours that hold everything under them.
    const int opaque = splashRasterOverOpaque(ctx_);
    splashRasterSetGroupBackdrop(groupCtx, bitmap_, tx, ty);
    groupCtx->groupBackdropOpaque = opaque;
  }
  bitmap_ = groupBitmap;
  ctx_ = groupCtx;
  state->shiftCTM(-tx, -ty);
  const double* m = state->ctm;
  onMatrixChange(state, m[0], m[1], m[2], m[3], m[4], m[5]);
}

void SplashOutputDev::closeGroup(GfxGraphicsState* state) {
  SplashTransparencyGroup* g = groupStack_;
  if (!g || !g->open) return;  // no open group
  if (ctx_) splashRasterDestroy(ctx_);
  bitmap_ = g->savedBitmap;
  ctx_ = g->savedContext;
  g->open = false;
  if (!ctx_) return;
  state->shiftCTM(g->tx, g->ty);
  const double* m = state->ctm;
  onMatrixChange(state, m[0], m[1], m[2], m[3], m[4], m[5]);
}

// The top group once it is closed, or null.
SplashTransparencyGroup* SplashOutputDev::closedGroup() const {
  SplashTransparencyGroup* g = groupStack_;
  return g && !g->open ? g : nullptr;
}

void SplashOutputDev::popGroup() {
  SplashTransparencyGroup* g = groupStack_;
  groupStack_ = g->next;
  splashRasterBitmapFree(g->groupBitmap);
  delete g;
}

void SplashOutputDev::compositeGroup(GfxGraphicsState*, const double*) {
  SplashTransparencyGroup* g = closedGroup();
  if (!g) return;
  if (ctx_ && g->groupBitmap)
    splashRasterComposite(ctx_, g->groupBitmap, 0, 0, g->tx, g->ty, g->groupBitmap->width, g->groupBitmap->height,
                          0, !g->isolated);
  popGroup();
}

void SplashOutputDev::installSoftMask(GfxGraphicsState*, const double*, bool alpha, Function* transfer,
                                      const int32_t* backdropColor) {
  SplashTransparencyGroup* g = closedGroup();
  if (!g) return;
  SplashRasterBitmap* gb = g->groupBitmap;
  if (!ctx_ || !gb) {
    popGroup();
    return;
  }
  if (!alpha && colorMode_ != splashModeMono1 && g->blendingColorSpace) {
    SplashRasterContext* tmp = splashRasterCreate(gb, 0, screen(), &screenParams_);
    if (tmp) {
      GfxColorValue c;
      for (int i = 0; i < gfxMaxColorComponents; ++i) c.c[i] = backdropColor ? backdropColor[i] : 0;
      uint8_t bytes[3];
      if (colorMode_ == splashModeMono8) {
        GfxGrayValue grey;
        g->blendingColorSpace->toGray(c, grey);
        bytes[0] = colorByte(grey);
      } else {
        GfxRGBValue rgb;
        g->blendingColorSpace->toRGB(c, rgb);
        bytes[0] = colorByte(rgb.r);
        bytes[1] = colorByte(rgb.g);
        bytes[2] = colorByte(rgb.b);
      }
      splashRasterCompositeBackground(tmp, bytes);
      splashRasterDestroy(tmp);
    }
  }
  SplashRasterBitmap* mask =
      splashRasterBitmapCreate(bitmap_->width + 1, bitmap_->height + 1, 1, splashModeMono8, 0, 1);
  if (!mask) {
    popGroup();
    return;
  }
  std::memset(mask->data, 0, (size_t)mask->rowSize * mask->height);
  const bool grey = colorMode_ == splashModeMono1 || colorMode_ == splashModeMono8;
  for (int y = 0; y < gb->height; ++y) {
    uint8_t* out = mask->data + (std::ptrdiff_t)(g->ty + y) * mask->rowSize + g->tx;
    const uint8_t* a = gb->alpha ? gb->alpha + (std::ptrdiff_t)y * gb->width : nullptr;
    for (int x = 0; x < gb->width; ++x) {
      double lum;
      if (alpha && a) {
        // An alpha mask is the group's coverage, not its colours.
        lum = a[x] / 255.0;
      } else {
        uint8_t p[3] = {0, 0, 0};
        splashRasterBitmapPixel(gb, x, y, p);
        lum = grey ? p[0] / 255.0
                   : p[0] * 0.001176470588235294 + p[1] * 0.002313725490196078 + p[2] * 0.00043137254901960784;
      }
      if (transfer) {
        double in[funcMaxInputs] = {lum}, res[funcMaxOutputs] = {};
        transfer->transform(in, res);
        lum = res[0];
      }
      if (!(lum > 0)) lum = 0;
      if (lum > 1) lum = 1;
      out[x] = (uint8_t)(int)(lum * 255 + 0.5);
    }
  }
  if (splashRasterSetSoftMask(ctx_, mask) != splashOk) splashRasterBitmapFree(mask);
  popGroup();
}

void SplashOutputDev::removeSoftMask(GfxGraphicsState*) {
  if (ctx_) splashRasterSetSoftMask(ctx_, nullptr);
}

void SplashOutputDev::freeGroups(SplashTransparencyGroup* downTo) {
  while (groupStack_ && groupStack_ != downTo) {
    SplashTransparencyGroup* g = groupStack_;
    if (g->open) {
      // Still open: drawing goes back to the bitmap it was redirected from.
      if (ctx_) splashRasterDestroy(ctx_);
      bitmap_ = g->savedBitmap;
      ctx_ = g->savedContext;
    }
    popGroup();
  }
}
