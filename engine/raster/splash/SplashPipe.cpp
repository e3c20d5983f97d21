#include "engine/raster/splash/SplashPipe.h"

#include <cmath>
#include <cstring>

#include "engine/raster/splash/SplashClipRegion.h"
#include "engine/raster/splash/SplashHalftoneScreen.h"

void splashPipeInit(SplashRasterContext* ctx, int x, SplashPaintColor* paint, const uint8_t* colorBuf, double aInput,
                    int usesShape, int nonIsolated, int y, SplashPipe* pipe) {
  const SplashRasterState* state = ctx->state;
  std::memset(pipe, 0, sizeof(*pipe));
  pipe->x = x;
  pipe->y = y;
  if (!(aInput >= 0)) aInput = 0;
  if (aInput > 1) aInput = 1;
  if (paint) {
    if (splashPaintColorIsSolid(paint))
      splashPaintColorGet(paint, pipe->colorBuf);
    else
      pipe->paint = paint;
    pipe->srcColor = pipe->colorBuf;
  } else {
    pipe->srcColor = colorBuf ? colorBuf : pipe->colorBuf;
  }
  pipe->usesShape = usesShape ? 1 : 0;
  pipe->shape = 1;
  pipe->noTransparency = aInput == 1 && !state->softMask && !usesShape && !state->inNonIsolatedGroup;
  pipe->aInput = aInput;
  if (!state->softMask) {
    if (usesShape)
      pipe->aInput = aInput * 255;
    else
      pipe->aSrcByte = (uint8_t)std::floor(aInput * 255 + 0.5);
  }
  const bool grey = ctx->bitmap->mode == splashModeMono1 || ctx->bitmap->mode == splashModeMono8;
  if (pipe->noTransparency)
    pipe->type = grey ? splashPipeOpaqueGrey : splashPipeOpaqueColor;
  else if (!state->blendFunction)
    pipe->type = grey ? splashPipeAlphaGrey : splashPipeAlphaColor;
  else
    pipe->type = grey ? splashPipeBlendGrey : splashPipeBlendColor;
  pipe->nonIsolatedComps = nonIsolated ? (grey ? 1 : 3) : 0;
  splashPipeSetPosition(pipe, x, ctx, y);
}

void splashPipeSetPosition(SplashPipe* pipe, int x, SplashRasterContext* ctx, int y) {
  const SplashRasterBitmap* b = ctx->bitmap;
  const SplashRasterState* state = ctx->state;
  pipe->x = x;
  pipe->y = y;
  uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
  switch (b->mode) {
    case splashModeMono1:
      pipe->dest = row + (x >> 3);
      pipe->destMask = (uint8_t)(0x80 >> (x & 7));
      break;
    case splashModeMono8: pipe->dest = row + x; break;
    default: pipe->dest = row + (std::ptrdiff_t)3 * x; break;
  }
  pipe->destAlpha = b->alpha ? b->alpha + (std::ptrdiff_t)y * b->width + x : nullptr;
  pipe->softMaskPtr =
      state->softMask ? state->softMask->data + (std::ptrdiff_t)y * state->softMask->rowSize + x : nullptr;
  const SplashRasterBitmap* bd = ctx->groupBackdrop;
  pipe->alpha0 = (state->inNonIsolatedGroup && bd && bd->alpha)
                     ? bd->alpha + (std::ptrdiff_t)(y + ctx->groupBackdropY) * bd->width + ctx->groupBackdropX + x
                     : nullptr;
}

static inline void advance(SplashPipe* pipe, int mode) {
  ++pipe->x;
  switch (mode) {
    case splashModeMono1:
      pipe->destMask >>= 1;
      if (!pipe->destMask) {
        pipe->destMask = 0x80;
        ++pipe->dest;
      }
      break;
    case splashModeMono8: ++pipe->dest; break;
    default: pipe->dest += 3; break;
  }
  if (pipe->destAlpha) ++pipe->destAlpha;
  if (pipe->softMaskPtr) ++pipe->softMaskPtr;
  if (pipe->alpha0) ++pipe->alpha0;
}

static inline void store(SplashPipe* pipe, SplashRasterContext* ctx, const uint8_t* c) {
  switch (ctx->bitmap->mode) {
    case splashModeMono1:
      if (splashHalftoneScreenTest(ctx->state->screen, pipe->x, pipe->y, c[0]))
        *pipe->dest |= pipe->destMask;
      else
        *pipe->dest &= (uint8_t)~pipe->destMask;
      break;
    case splashModeMono8: pipe->dest[0] = c[0]; break;
    case splashModeRGB8:
      pipe->dest[0] = c[0];
      pipe->dest[1] = c[1];
      pipe->dest[2] = c[2];
      break;
    default:
      pipe->dest[0] = c[2];
      pipe->dest[1] = c[1];
      pipe->dest[2] = c[0];
      break;
  }
}

void splashPipeRun(SplashPipe* pipe, SplashRasterContext* ctx) {
  const int mode = ctx->bitmap->mode;
  const SplashRasterState* state = ctx->state;
  if (pipe->paint) splashPaintColorGet(pipe->paint, pipe->colorBuf);
  const uint8_t* src = pipe->srcColor;
  if (pipe->noTransparency && !state->blendFunction) {
    store(pipe, ctx, src);
    if (pipe->destAlpha) *pipe->destAlpha = 255;
    advance(pipe, mode);
    return;
  }
  uint8_t dest[3] = {0, 0, 0};
  switch (mode) {
    case splashModeMono1: dest[0] = (*pipe->dest & pipe->destMask) ? 255 : 0; break;
    case splashModeMono8: dest[0] = pipe->dest[0]; break;
    case splashModeRGB8:
      dest[0] = pipe->dest[0];
      dest[1] = pipe->dest[1];
      dest[2] = pipe->dest[2];
      break;
    default:
      dest[0] = pipe->dest[2];
      dest[1] = pipe->dest[1];
      dest[2] = pipe->dest[0];
      break;
  }
  const int aDest = pipe->destAlpha ? *pipe->destAlpha : 255;
  uint8_t blend[3] = {0, 0, 0};
  if (state->blendFunction) state->blendFunction(src, dest, blend, mode);

  // Alpha, shape and mask values are never negative, so adding 0.5 and
  // truncating is the floor the arithmetic asks for.
  int aSrc;
  if (pipe->softMaskPtr) {
    const int s = *pipe->softMaskPtr;
    aSrc = pipe->usesShape ? (int)(s * pipe->aInput * pipe->shape + 0.5) : (int)(s * pipe->aInput + 0.5);
  } else {
    aSrc = pipe->usesShape ? (int)(pipe->aInput * pipe->shape + 0.5) : pipe->aSrcByte;
  }
  if (aSrc < 0) aSrc = 0;
  if (aSrc > 255) aSrc = 255;

  // Over an opaque destination without a group backdrop the result is
  // opaque and the quotients are by the constant 255.
  if (!pipe->destAlpha && !pipe->alpha0 && !pipe->nonIsolatedComps && !pipe->noTransparency &&
      (pipe->type == splashPipeAlphaGrey || pipe->type == splashPipeAlphaColor)) {
    const int comps = (mode == splashModeMono1 || mode == splashModeMono8) ? 1 : 3;
    uint8_t out[3] = {0, 0, 0};
    const int inv = 255 - aSrc;
    for (int i = 0; i < comps; ++i) out[i] = (uint8_t)((inv * dest[i] + aSrc * src[i]) / 255);
    store(pipe, ctx, out);
    advance(pipe, mode);
    return;
  }

  int aResult, alphaI;
  if (pipe->noTransparency) {
    aResult = alphaI = 255;
  } else {
    aResult = (aSrc + aDest - splashDiv255(aSrc * aDest)) & 0xFF;
    alphaI = aResult;
    if (pipe->alpha0) {
      const int a0 = *pipe->alpha0;
      alphaI = a0 + aResult - splashDiv255(a0 * aResult);
    }
  }
  const int comps = (mode == splashModeMono1 || mode == splashModeMono8) ? 1 : 3;
  uint8_t out[3] = {0, 0, 0};
  for (int i = 0; i < comps; ++i) {
    int c;
    switch (pipe->type) {
      case splashPipeOpaqueGrey:
      case splashPipeOpaqueColor: c = splashDiv255((255 - aDest) * src[i] + aDest * blend[i]); break;
      case splashPipeAlphaGrey:
      case splashPipeAlphaColor:
        c = alphaI == 0 ? 0 : ((alphaI - aSrc) * dest[i] + aSrc * src[i]) / alphaI;
        break;
      default:
        c = alphaI == 0 ? 0
                        : ((aSrc * ((255 - aDest) * src[i] + aDest * blend[i])) / 255 + (alphaI - aSrc) * dest[i]) /
                              alphaI;
        break;
    }
    if (i < pipe->nonIsolatedComps && aResult != 0) {
      // The correction can push past either end of the byte range; clamp it.
      c = c + ((c - dest[i]) * (255 - aResult) * aDest) / (255 * aResult);
      if (c < 0) c = 0;
      if (c > 255) c = 255;
    }
    out[i] = (uint8_t)c;
  }
  store(pipe, ctx, out);
  if (pipe->destAlpha) *pipe->destAlpha = (uint8_t)aResult;
  advance(pipe, mode);
}

void splashPipeSkip(SplashPipe* pipe, SplashRasterContext* ctx) { advance(pipe, ctx->bitmap->mode); }

void splashRasterDrawPixel(int y, SplashRasterContext* ctx, SplashPipe* pipe, int x, int noClip) {
  const SplashRasterBitmap* b = ctx->bitmap;
  if (x < 0 || y < 0 || x >= b->width || y >= b->height) return;
  if (noClip || splashClipRegionTestPoint(ctx->state->clip, x, y)) {
    splashPipeSetPosition(pipe, x, ctx, y);
    splashPipeRun(pipe, ctx);
  }
}

void splashRasterDrawSpan(SplashRasterContext* ctx, SplashPipe* pipe, int x0, int x1, int y, int noClip) {
  SplashRasterBitmap* b = ctx->bitmap;
  if (y < 0 || y >= b->height) return;
  if (x0 < 0) x0 = 0;
  if (x1 >= b->width) x1 = b->width - 1;
  if (x0 > x1) return;
  splashPipeSetPosition(pipe, x0, ctx, y);
  if (noClip && pipe->noTransparency && !ctx->state->blendFunction && !pipe->paint && b->mode != splashModeMono1) {
    // Opaque run: plain stores.
    const uint8_t* c = pipe->srcColor;
    const int n = x1 - x0 + 1;
    if (b->mode == splashModeMono8) {
      std::memset(pipe->dest, c[0], (size_t)n);
    } else {
      uint8_t s0 = c[0], s1 = c[1], s2 = c[2];
      if (b->mode == splashModeBGR8) {
        s0 = c[2];
        s2 = c[0];
      }
      uint8_t* d = pipe->dest;
      for (int i = 0; i < n; ++i, d += 3) {
        d[0] = s0;
        d[1] = s1;
        d[2] = s2;
      }
    }
    if (pipe->destAlpha) std::memset(pipe->destAlpha, 255, (size_t)n);
    pipe->x = x1 + 1;
    return;
  }
  for (int x = x0; x <= x1; ++x) {
    if (noClip || splashClipRegionTestPoint(ctx->state->clip, x, y))
      splashPipeRun(pipe, ctx);
    else
      splashPipeSkip(pipe, ctx);
  }
}

static const uint8_t bitCount4[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

int splashAABufferCoverage(const SplashRasterBitmap* aaBuf, int x) {
  const int shift = (x & 1) ? 0 : 4;
  const uint8_t* p = aaBuf->data + (x >> 1);
  const int rs = aaBuf->rowSize;
  return bitCount4[(p[0] >> shift) & 15] + bitCount4[(p[rs] >> shift) & 15] + bitCount4[(p[2 * rs] >> shift) & 15] +
         bitCount4[(p[3 * rs] >> shift) & 15];
}

void splashRasterDrawAALine(int x0, SplashRasterContext* ctx, SplashPipe* pipe, int x1, int y) {
  const SplashRasterBitmap* b = ctx->bitmap;
  if (y < 0 || y >= b->height) return;
  if (x0 < 0) x0 = 0;
  if (x1 >= b->width) x1 = b->width - 1;
  if (x0 > x1) return;
  splashPipeSetPosition(pipe, x0, ctx, y);
  const int mode = ctx->bitmap->mode;
  const SplashRasterBitmap* aa = ctx->aaBuffer;
  // Fully covered pixels of a plain fill (no mask, group, blend or per-pixel
  // paint) composite with one constant source alpha: handle their runs here.
  const bool plain = pipe->usesShape && !pipe->softMaskPtr && !pipe->alpha0 && !pipe->paint &&
                     !pipe->nonIsolatedComps && !ctx->state->blendFunction && mode != splashModeMono1;
  const int aFull = (int)(pipe->aInput * ctx->gamma[16] + 0.5);
  // Opaque: the result is the source colour with full alpha. Translucent
  // over an opaque target: a constant-weight mix, the quotient by 255.
  const bool opaqueRun = plain && aFull >= 255;
  const bool mixRun = plain && !opaqueRun && !pipe->destAlpha;
  const int rs = aa->rowSize;
  uint8_t c[3];
  const uint8_t* src = pipe->srcColor;
  if (mode == splashModeBGR8) {
    c[0] = src[2];
    c[1] = src[1];
    c[2] = src[0];
  } else {
    c[0] = src[0];
    c[1] = src[1];
    c[2] = src[2];
  }
  const int bpp = mode == splashModeMono8 ? 1 : 3;
  uint8_t pattern[48];
  bool patternReady = false;
  int x = x0;
  while (x <= x1) {
    if ((opaqueRun || mixRun) && !(x & 1)) {
      // Whole bytes of the buffer set in all four sub-rows: two full pixels each.
      const uint8_t* b = aa->data + (x >> 1);
      int n = 0;
      while (x + n + 1 <= x1 && b[0] == 0xFF && b[rs] == 0xFF && b[2 * rs] == 0xFF && b[3 * rs] == 0xFF) {
        n += 2;
        ++b;
      }
      if (n > 0) {
        uint8_t* d = pipe->dest;
        if (opaqueRun) {
          if (bpp == 1) {
            std::memset(d, c[0], (size_t)n);
          } else {
            // Sixteen pixels of the colour at a time.
            if (!patternReady) {
              for (int i = 0; i < 16; ++i) std::memcpy(pattern + 3 * i, c, 3);
              patternReady = true;
            }
            int i = 0;
            for (; i + 16 <= n; i += 16, d += 48) std::memcpy(d, pattern, 48);
            if (i < n) std::memcpy(d, pattern, (size_t)(n - i) * 3);
          }
          if (pipe->destAlpha) std::memset(pipe->destAlpha, 255, (size_t)n);
        } else {
          const int a = aFull < 0 ? 0 : aFull, inv = 255 - a;
          const int s0 = a * c[0], s1 = a * c[1], s2 = a * c[2];
          if (bpp == 1) {
            for (int i = 0; i < n; ++i) d[i] = (uint8_t)((inv * d[i] + s0) / 255);
          } else {
            for (int i = 0; i < n; ++i, d += 3) {
              d[0] = (uint8_t)((inv * d[0] + s0) / 255);
              d[1] = (uint8_t)((inv * d[1] + s1) / 255);
              d[2] = (uint8_t)((inv * d[2] + s2) / 255);
            }
          }
        }
        pipe->dest += (std::ptrdiff_t)n * bpp;
        if (pipe->destAlpha) pipe->destAlpha += n;
        pipe->x += n;
        x += n;
        continue;
      }
    }
    const int t = splashAABufferCoverage(aa, x);
    if (t == 0) {
      splashPipeSkip(pipe, ctx);
    } else {
      pipe->shape = ctx->gamma[t];
      splashPipeRun(pipe, ctx);
    }
    ++x;
  }
}

void splashRasterDrawAAPixel(int y, SplashRasterContext* ctx, SplashPipe* pipe, int x) {
  SplashClipRegion* clip = ctx->state->clip;
  if (x < 0 || x >= ctx->bitmap->width || y < clip->yMinI || y > clip->yMaxI || y < 0 || y >= ctx->bitmap->height)
    return;
  if (!ctx->aaBuffer) return;
  if (y != ctx->aaBufferRow) {
    SplashRasterBitmap* aa = ctx->aaBuffer;
    std::memset(aa->data, 0xFF, (size_t)aa->rowSize * 4);
    int x0 = 0, x1 = ctx->bitmap->width - 1;
    splashClipRegionMaskAALine(clip, aa, &x0, &x1, y);
    ctx->aaBufferRow = y;
  }
  int t = splashAABufferCoverage(ctx->aaBuffer, x);
  if (t == 0) return;
  splashPipeSetPosition(pipe, x, ctx, y);
  pipe->shape *= ctx->gamma[t];
  splashPipeRun(pipe, ctx);
}

void splashRasterResetAARow(SplashRasterContext* ctx) { ctx->aaBufferRow = -1; }
