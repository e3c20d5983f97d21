#include "engine/raster/splash/SplashPipe.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/base/ThreadExit.h"
#include "engine/raster/splash/SplashClipRegion.h"
#include "engine/raster/splash/SplashHalftoneScreen.h"
#include "engine/raster/splash/SplashMix.h"

static thread_local int generalOnly = 0;
// Per-pixel coverage of one row with several spans per sub-row.
static thread_local std::vector<int32_t>* coverageScratch = nullptr;

void splashPipeSetGeneralOnly(int flag) { generalOnly = flag ? 1 : 0; }

// The run kernels cover a solid paint without soft mask, group or halftone.
// Over an opaque target (no alpha plane) the result alpha is 255 because
// q(a x 255) = a for every byte a, so the general formulas reduce to a mix
// of source (or blend result) and destination weighted by aSrc / 255.
static void chooseRunKind(SplashPipe* pipe, const SplashRasterContext* ctx) {
  const SplashRasterState* state = ctx->state;
  const SplashRasterBitmap* b = ctx->bitmap;
  pipe->runKind = splashPipeKindNone;
  if (generalOnly || pipe->paint || pipe->srcColor != pipe->colorBuf || state->softMask ||
      state->inNonIsolatedGroup || pipe->nonIsolatedComps || b->mode == splashModeMono1)
    return;
  if (pipe->noTransparency)
    pipe->runKind = state->blendFunction ? splashPipeKindNone : splashPipeKindOpaque;
  else if (!state->blendFunction)
    pipe->runKind = b->alpha ? splashPipeKindAlphaDest : splashPipeKindMix;
  else
    pipe->runKind = b->alpha ? splashPipeKindNone : splashPipeKindBlend;
  const uint8_t* c = pipe->colorBuf;
  const bool reversed = b->mode == splashModeBGR8;
  pipe->storeColor[0] = reversed ? c[2] : c[0];
  pipe->storeColor[1] = c[1];
  pipe->storeColor[2] = reversed ? c[0] : c[2];
  for (int i = 0; i < 16; ++i) std::memcpy(pipe->storePattern + 3 * i, pipe->storeColor, 3);
  for (int t = 0; t <= 16; ++t) {
    int a = pipe->aSrcByte;
    if (pipe->usesShape) {
      a = (int)(pipe->aInput * ctx->gamma[t] + 0.5);
      if (a < 0) a = 0;
      if (a > 255) a = 255;
    }
    pipe->aByCoverage[t] = (uint8_t)a;
  }
}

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
  chooseRunKind(pipe, ctx);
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
  pipe->opaqueBackdrop = state->inNonIsolatedGroup && bd && ctx->groupBackdropOpaque;
  pipe->alpha0 = (state->inNonIsolatedGroup && bd && bd->alpha && !pipe->opaqueBackdrop)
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

  // A non-isolated group composited onto an opaque target (no alpha plane,
  // or a group over an opaque backdrop): its colours were drawn over a copy
  // of the target, so they are what its content would have left there; the
  // target takes them at the alpha of the composite alone (state alpha and
  // soft mask), not at the group's own alpha, which taking the backdrop out
  // again would divide by. Where the group drew nothing its colour is the
  // target's already. A target's alpha plane gains the group's coverage.
  if (pipe->nonIsolatedComps && !state->blendFunction &&
      (pipe->opaqueBackdrop || (!pipe->destAlpha && !pipe->alpha0))) {
    if (!pipe->usesShape || pipe->shape > 0) {
      int aMix;
      if (pipe->softMaskPtr)
        aMix = (int)(*pipe->softMaskPtr * pipe->aInput + 0.5);
      else
        aMix = pipe->usesShape ? (int)(pipe->aInput + 0.5) : pipe->aSrcByte;
      if (aMix > 255) aMix = 255;
      const int comps = (mode == splashModeMono1 || mode == splashModeMono8) ? 1 : 3;
      uint8_t out[3] = {0, 0, 0};
      for (int i = 0; i < comps; ++i) out[i] = (uint8_t)(((255 - aMix) * dest[i] + aMix * src[i]) / 255);
      store(pipe, ctx, out);
      if (pipe->destAlpha) *pipe->destAlpha = (uint8_t)((aSrc + aDest - splashDiv255(aSrc * aDest)) & 0xFF);
    }
    advance(pipe, mode);
    return;
  }

  // Over an opaque destination without a group backdrop the result is
  // opaque and the quotients are by the constant 255.
  if (!pipe->destAlpha && !pipe->alpha0 && !pipe->opaqueBackdrop && !pipe->nonIsolatedComps &&
      !pipe->noTransparency && (pipe->type == splashPipeAlphaGrey || pipe->type == splashPipeAlphaColor)) {
    const int comps = (mode == splashModeMono1 || mode == splashModeMono8) ? 1 : 3;
    uint8_t out[3] = {0, 0, 0};
    const int inv = 255 - aSrc;
    for (int i = 0; i < comps; ++i) out[i] = (uint8_t)((inv * dest[i] + aSrc * src[i]) / 255);
    store(pipe, ctx, out);
    advance(pipe, mode);
    return;
  }

  int aResult, alphaI;
  // The weight of the blend: inside a non-isolated group the colour under
  // the source is the group's backdrop as well as the group's content.
  int aBlend = aDest;
  if (pipe->noTransparency) {
    aResult = alphaI = 255;
  } else {
    aResult = (aSrc + aDest - splashDiv255(aSrc * aDest)) & 0xFF;
    alphaI = aResult;
    if (pipe->alpha0 || pipe->opaqueBackdrop) {
      const int a0 = pipe->alpha0 ? *pipe->alpha0 : 255;
      alphaI = a0 + aResult - splashDiv255(a0 * aResult);
      aBlend = a0 + aDest - splashDiv255(a0 * aDest);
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
                        : ((aSrc * ((255 - aBlend) * src[i] + aBlend * blend[i])) / 255 + (alphaI - aSrc) * dest[i]) /
                              alphaI;
        break;
    }
    if (i < pipe->nonIsolatedComps && aResult != 0) {
      // A non-isolated group's colours already hold the backdrop under
      // them: composited at the group's alpha (the shape) they would take
      // the backdrop in twice. The correction takes it out again, so that
      // Normal content looks as it would drawn without the group. It can
      // push past either end of the byte range; clamp it.
      const int shapeByte = pipe->usesShape ? (int)(pipe->shape * 255 + 0.5) : 255;
      if (shapeByte > 0) {
        const int t = aDest * 255 / shapeByte - aDest;
        c = c + ((c - dest[i]) * t) / 255;
      }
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

static inline int exactDiv255(int x) { return splashExactDiv255(x); }

static inline int runBpp(int mode) { return mode == splashModeMono8 ? 1 : 3; }

// d = (inv x d + s) / 255 over nBytes bytes, where s repeats every bpp bytes
// (sc holds aSrc x colour in storage order). The quotient is exact, as the
// pipe's division by 255 is.
static void mixRun(uint8_t* d, int nBytes, int bpp, int inv, const int* sc) {
  int i = 0;
#if defined(__SSE2__)
  if (nBytes >= 48) {
    alignas(16) uint16_t s48[48];
    for (int k = 0; k < 48; ++k) s48[k] = (uint16_t)(sc[bpp == 1 ? 0 : k % 3] + 1);
    __m128i sv[6];
    for (int k = 0; k < 6; ++k) sv[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(s48 + 8 * k));
    const __m128i vinv = _mm_set1_epi16((short)inv), zero = _mm_setzero_si128();
    for (; i + 48 <= nBytes; i += 48) {
      for (int k = 0; k < 3; ++k) {
        __m128i* p = reinterpret_cast<__m128i*>(d + i + 16 * k);
        const __m128i v = _mm_loadu_si128(p);
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), vinv), sv[2 * k]);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), vinv), sv[2 * k + 1]);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
      }
    }
  }
#endif
  if (bpp == 1) {
    for (; i < nBytes; ++i) d[i] = (uint8_t)exactDiv255(inv * d[i] + sc[0]);
  } else {
    // i is a multiple of 48 here, so pixels stay aligned with sc.
    for (; i < nBytes; i += 3) {
      d[i] = (uint8_t)exactDiv255(inv * d[i] + sc[0]);
      d[i + 1] = (uint8_t)exactDiv255(inv * d[i + 1] + sc[1]);
      d[i + 2] = (uint8_t)exactDiv255(inv * d[i + 2] + sc[2]);
    }
  }
}

// The number of leading bytes equal to 255 among a[0 .. n - 1].
static inline int opaqueCount(const uint8_t* a, int n) {
  int j = 0;
#if defined(__SSE2__)
  const __m128i full = _mm_set1_epi8((char)0xFF);
  while (j + 16 <= n &&
         _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)), full)) == 0xFFFF)
    j += 16;
#endif
  while (j < n && a[j] == 255) ++j;
  return j;
}

// Draws n pixels from the pipe's position with one source alpha, by the
// pipe's run kernel, and advances the pipe past them.
static void runPixels(SplashPipe* pipe, SplashRasterContext* ctx, int n, int aSrc) {
  const int mode = ctx->bitmap->mode;
  const int bpp = runBpp(mode);
  uint8_t* d = pipe->dest;
  uint8_t* da = pipe->destAlpha;
  const uint8_t* c = pipe->storeColor;
  const int kind = pipe->runKind;
  if (kind == splashPipeKindOpaque || (aSrc == 255 && kind != splashPipeKindBlend)) {
    // Full alpha leaves the paint colour and an opaque pixel.
    splashStoreColorRun(d, n, bpp, c, pipe->storePattern);
    if (da) std::memset(da, 255, (size_t)n);
  } else if (kind == splashPipeKindMix) {
    // Alpha 0 leaves the destination as it is.
    if (aSrc != 0) {
      const int sc[3] = {aSrc * c[0], aSrc * c[1], aSrc * c[2]};
      mixRun(d, n * bpp, bpp, 255 - aSrc, sc);
    }
  } else if (kind == splashPipeKindAlphaDest) {
    const int sc[3] = {aSrc * c[0], aSrc * c[1], aSrc * c[2]};
    for (int i = 0; i < n;) {
      // Over opaque pixels the result alpha is 255 again and the colour is
      // the constant-alpha mix: take such stretches as one run.
      const int opaque = opaqueCount(da + i, n - i);
      if (opaque > 0) {
        if (aSrc != 0) mixRun(d + (std::ptrdiff_t)i * bpp, opaque * bpp, bpp, 255 - aSrc, sc);
        i += opaque;
        continue;
      }
      uint8_t* p = d + (std::ptrdiff_t)i * bpp;
      const int aDest = da[i];
      const int aResult = (aSrc + aDest - splashDiv255(aSrc * aDest)) & 0xFF;
      for (int k = 0; k < bpp; ++k)
        p[k] = (uint8_t)(aResult == 0 ? 0 : ((aResult - aSrc) * p[k] + aSrc * c[k]) / aResult);
      da[i] = (uint8_t)aResult;
      ++i;
    }
  } else {
    const SplashBlendFunction blendFn = ctx->state->blendFunction;
    const uint8_t* src = pipe->colorBuf;
    const int inv = 255 - aSrc;
    for (int i = 0; i < n; ++i, d += bpp) {
      uint8_t dest[3] = {0, 0, 0}, blend[3] = {0, 0, 0};
      if (mode == splashModeMono8) {
        dest[0] = d[0];
      } else if (mode == splashModeRGB8) {
        dest[0] = d[0];
        dest[1] = d[1];
        dest[2] = d[2];
      } else {
        dest[0] = d[2];
        dest[1] = d[1];
        dest[2] = d[0];
      }
      blendFn(src, dest, blend, mode);
      if (mode == splashModeMono8) {
        d[0] = (uint8_t)exactDiv255(aSrc * blend[0] + inv * dest[0]);
      } else {
        const int k0 = mode == splashModeRGB8 ? 0 : 2;
        d[k0] = (uint8_t)exactDiv255(aSrc * blend[0] + inv * dest[0]);
        d[1] = (uint8_t)exactDiv255(aSrc * blend[1] + inv * dest[1]);
        d[2 - k0] = (uint8_t)exactDiv255(aSrc * blend[2] + inv * dest[2]);
      }
    }
  }
  pipe->dest += (std::ptrdiff_t)n * bpp;
  if (pipe->destAlpha) pipe->destAlpha += n;
  pipe->x += n;
}

static inline void skipPixels(SplashPipe* pipe, int n, int bpp) {
  pipe->dest += (std::ptrdiff_t)n * bpp;
  if (pipe->destAlpha) pipe->destAlpha += n;
  pipe->x += n;
}

void splashRasterDrawSpan(SplashRasterContext* ctx, SplashPipe* pipe, int x0, int x1, int y, int noClip) {
  SplashRasterBitmap* b = ctx->bitmap;
  if (y < 0 || y >= b->height) return;
  if (x0 < 0) x0 = 0;
  if (x1 >= b->width) x1 = b->width - 1;
  if (x0 > x1) return;
  splashPipeSetPosition(pipe, x0, ctx, y);
  if (noClip && pipe->runKind) {
    int aSrc = pipe->aSrcByte;
    if (pipe->usesShape) {
      aSrc = (int)(pipe->aInput * pipe->shape + 0.5);
      if (aSrc < 0) aSrc = 0;
      if (aSrc > 255) aSrc = 255;
    }
    runPixels(pipe, ctx, x1 - x0 + 1, aSrc);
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

static inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void splashRasterDrawShapeRow(SplashRasterContext* ctx, SplashPipe* pipe, int x, int y, const uint8_t* shape, int n) {
  splashPipeSetPosition(pipe, x, ctx, y);
  const int kind = pipe->runKind;
  if (!pipe->usesShape || (kind != splashPipeKindMix && kind != splashPipeKindAlphaDest)) {
    for (int i = 0; i < n; ++i) {
      if (shape[i] == 0) {
        splashPipeSkip(pipe, ctx);
        continue;
      }
      pipe->shape = shape[i] / 255.0;
      splashPipeRun(pipe, ctx);
    }
    return;
  }
  // Glyph rows: one pixel at a time by the constant-paint kernels, without
  // the general pipe's per-pixel dispatch.
  const int bpp = runBpp(ctx->bitmap->mode);
  const uint8_t* c = pipe->storeColor;
  uint8_t* d = pipe->dest;
  uint8_t* da = pipe->destAlpha;
  const double aInput = pipe->aInput;
  if (!da && bpp == 3 && aInput == 255.0) {
    // Opaque paint over the opaque page (most text): the source alpha is the
    // coverage itself, (int)(255 * (v / 255.0) + 0.5) == v for every byte.
    for (int i = 0; i < n; ++i, d += 3) {
      const int v = shape[i];
      if (v == 0) continue;
      if (v == 255) {
        d[0] = c[0];
        d[1] = c[1];
        d[2] = c[2];
      } else {
        splashMixPixel3(d, v, c);
      }
    }
    skipPixels(pipe, n, bpp);
    return;
  }
  for (int i = 0; i < n; ++i, d += bpp) {
    const int v = shape[i];
    if (v == 0) continue;
    int aSrc = (int)(aInput * (v / 255.0) + 0.5);
    if (aSrc > 255) aSrc = 255;
    if (aSrc == 255) {
      for (int k = 0; k < bpp; ++k) d[k] = c[k];
      if (da) da[i] = 255;
      continue;
    }
    if (!da || da[i] == 255) {
      // Over an opaque pixel the result stays opaque.
      const int inv = 255 - aSrc;
      for (int k = 0; k < bpp; ++k) d[k] = (uint8_t)exactDiv255(inv * d[k] + aSrc * c[k]);
      continue;
    }
    const int aDest = da[i];
    const int aResult = (aSrc + aDest - splashDiv255(aSrc * aDest)) & 0xFF;
    for (int k = 0; k < bpp; ++k)
      d[k] = (uint8_t)(aResult == 0 ? 0 : ((aResult - aSrc) * d[k] + aSrc * c[k]) / aResult);
    da[i] = (uint8_t)aResult;
  }
  skipPixels(pipe, n, bpp);
}

void splashRasterDrawAALine(int x0, SplashRasterContext* ctx, SplashPipe* pipe, int x1, int y) {
  const SplashRasterBitmap* b = ctx->bitmap;
  if (y < 0 || y >= b->height) return;
  if (x0 < 0) x0 = 0;
  if (x1 >= b->width) x1 = b->width - 1;
  if (x0 > x1) return;
  splashPipeSetPosition(pipe, x0, ctx, y);
  const SplashRasterBitmap* aa = ctx->aaBuffer;
  if (!pipe->runKind) {
    for (int x = x0; x <= x1; ++x) {
      const int t = splashAABufferCoverage(aa, x);
      if (t == 0) {
        splashPipeSkip(pipe, ctx);
      } else {
        pipe->shape = ctx->gamma[t];
        splashPipeRun(pipe, ctx);
      }
    }
    return;
  }
  // Each byte of the buffer holds two pixels of one sub-row: whole bytes set
  // in all four sub-rows are full pixels drawn as one run, whole clear bytes
  // are skipped as one run, and only the pixels between are counted.
  const int bpp = runBpp(b->mode);
  const int rs = aa->rowSize;
  const uint8_t* r0 = aa->data;
  const uint8_t* r1 = r0 + rs;
  const uint8_t* r2 = r1 + rs;
  const uint8_t* r3 = r2 + rs;
  const int aFull = pipe->aByCoverage[16];
  const int byteEnd = (x1 + 1) >> 1;  // bytes whose both pixels lie in x0..x1
  int x = x0;
  while (x <= x1) {
    if (!(x & 1)) {
      const int first = x >> 1;
      int k = first;
      while (k + 8 <= byteEnd && (load64(r0 + k) & load64(r1 + k) & load64(r2 + k) & load64(r3 + k)) == ~(uint64_t)0)
        k += 8;
      while (k < byteEnd && (r0[k] & r1[k] & r2[k] & r3[k]) == 0xFF) ++k;
      if (k > first) {
        runPixels(pipe, ctx, 2 * (k - first), aFull);
        x = 2 * k;
        continue;
      }
      while (k + 8 <= byteEnd && (load64(r0 + k) | load64(r1 + k) | load64(r2 + k) | load64(r3 + k)) == 0) k += 8;
      while (k < byteEnd && (r0[k] | r1[k] | r2[k] | r3[k]) == 0) ++k;
      if (k > first) {
        skipPixels(pipe, 2 * (k - first), bpp);
        x = 2 * k;
        continue;
      }
    }
    const int t = splashAABufferCoverage(aa, x);
    if (t == 0)
      skipPixels(pipe, 1, bpp);
    else
      runPixels(pipe, ctx, 1, pipe->aByCoverage[t]);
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

int splashPipeGeneralOnly() { return generalOnly; }

// Draws the pixel at pipe x with coverage t (1..16).
static inline void drawCovered(SplashPipe* pipe, SplashRasterContext* ctx, int t) {
  if (pipe->runKind == splashPipeKindMix && ctx->bitmap->mode != splashModeMono8) {
    // The common edge pixel: one colour pixel mixed over an opaque target.
    splashMixPixel3(pipe->dest, pipe->aByCoverage[t], pipe->storeColor);
    pipe->dest += 3;
    ++pipe->x;
  } else if (pipe->runKind) {
    runPixels(pipe, ctx, 1, pipe->aByCoverage[t]);
  } else {
    pipe->shape = ctx->gamma[t];
    splashPipeRun(pipe, ctx);
  }
}

// Draws n pixels from pipe x, all with coverage t (1..16).
static inline void drawCoveredRun(SplashPipe* pipe, SplashRasterContext* ctx, int n, int t) {
  if (pipe->runKind) {
    runPixels(pipe, ctx, n, pipe->aByCoverage[t]);
  } else {
    for (int i = 0; i < n; ++i) {
      pipe->shape = ctx->gamma[t];
      splashPipeRun(pipe, ctx);
    }
  }
}

static inline void moveTo(SplashPipe* pipe, SplashRasterContext* ctx, int x, int y) {
  if (x == pipe->x) return;
  if (pipe->runKind)
    skipPixels(pipe, x - pipe->x, runBpp(ctx->bitmap->mode));
  else
    splashPipeSetPosition(pipe, x, ctx, y);
}

// Pixels x0..x1 of a row whose four sub-rows hold one span each.
static inline void drawCoveredPixels(SplashPipe* pipe, SplashRasterContext* ctx, int x0, int x1, int y,
                                     const int* a, const int* b) {
  if (x0 > x1) return;
  if (pipe->runKind == splashPipeKindMix && ctx->bitmap->mode != splashModeMono8) {
    // Colour pixels mixed over an opaque target, the usual edge: one pass.
    moveTo(pipe, ctx, x0, y);
    uint8_t* d = pipe->dest;
    const uint8_t* c = pipe->storeColor;
    const bool zeroLeaves = pipe->aByCoverage[0] == 0;
    for (int x = x0; x <= x1; ++x, d += 3) {
      const int l = 4 * x, r = l + 4;
      int t = 0;
      for (int i = 0; i < 4; ++i) {
        const int o = (b[i] < r ? b[i] : r) - (a[i] > l ? a[i] : l);
        t += o > 0 ? o : 0;
      }
      // Where coverage 0 maps to alpha 0 the mix leaves the pixel as it is,
      // so there is nothing to test per pixel.
      if (!zeroLeaves && t == 0) continue;
      splashMixPixel3(d, pipe->aByCoverage[t], c);
    }
    pipe->dest = d;
    pipe->x = x1 + 1;
    return;
  }
  for (int x = x0; x <= x1; ++x) {
    const int l = 4 * x, r = l + 4;
    int t = 0;
    for (int i = 0; i < 4; ++i) {
      const int o = (b[i] < r ? b[i] : r) - (a[i] > l ? a[i] : l);
      t += o > 0 ? o : 0;
    }
    if (t > 0) {
      moveTo(pipe, ctx, x, y);
      drawCovered(pipe, ctx, t);
    }
  }
}

// Draws row y from spans of which some sub-row holds several: each
// sub-row's span ends form an ascending stream (start, end, start, ...);
// merged, they give the positions where the number of sub-rows covering a
// sub-pixel column (the depth) changes. Whole pixels inside a stretch of
// constant depth are runs of coverage 4 x depth; a pending pixel collects
// the partial coverage of the stretches that touch it.
static void drawSparseSpans(SplashRasterContext* ctx, SplashPipe* pipe, int y, const int* spans,
                            const int* subRowStart) {
  const int* ev[4];
  int len[4], idx[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    ev[i] = spans + 2 * subRowStart[i];
    len[i] = 2 * (subRowStart[i + 1] - subRowStart[i]);
  }
  auto next = [&]() {
    int p = INT_MAX;
    for (int i = 0; i < 4; ++i)
      if (idx[i] < len[i] && ev[i][idx[i]] < p) p = ev[i][idx[i]];
    return p;
  };
  int pendX = -1, pendCov = 0, depth = 0;
  int p = next();
  splashPipeSetPosition(pipe, p >> 2, ctx, y);
  while (p != INT_MAX) {
    for (int i = 0; i < 4; ++i)
      while (idx[i] < len[i] && ev[i][idx[i]] == p) depth += (idx[i]++ & 1) ? -1 : 1;
    const int q = next();
    if (depth > 0 && q != INT_MAX) {
      // Sub-pixels p .. q - 1 have this depth.
      const int px0 = p >> 2, px1 = (q - 1) >> 2;
      if (px0 != pendX) {
        if (pendCov > 0) {
          moveTo(pipe, ctx, pendX, y);
          drawCovered(pipe, ctx, pendCov);
        }
        pendX = px0;
        pendCov = 0;
      }
      if (px0 == px1) {
        pendCov += depth * (q - p);
      } else {
        pendCov += depth * (4 - (p & 3));
        moveTo(pipe, ctx, pendX, y);
        drawCovered(pipe, ctx, pendCov);
        if (px1 > px0 + 1) drawCoveredRun(pipe, ctx, px1 - px0 - 1, 4 * depth);
        pendX = px1;
        pendCov = depth * (((q - 1) & 3) + 1);
      }
    }
    p = q;
  }
  if (pendCov > 0) {
    moveTo(pipe, ctx, pendX, y);
    drawCovered(pipe, ctx, pendCov);
  }
}

// One int at a time: the scanner has just stored the spans so, and a wider
// load of several of them waits until those stores are done.
static inline int loadSpanEnd(const int* q) { return __atomic_load_n(q, __ATOMIC_RELAXED); }

// The extent of one span per sub-row (a[i] .. b[i] - 1): pixels xs .. xe
// touched, fullFrom .. fullTo wholly covered.
struct SpanRowExtent {
  int xs, xe, fullFrom, fullTo;
};
static inline SpanRowExtent spanRowExtent(const int* a, const int* b) {
  const int minA = std::min(std::min(a[0], a[1]), std::min(a[2], a[3]));
  const int maxA = std::max(std::max(a[0], a[1]), std::max(a[2], a[3]));
  const int minB = std::min(std::min(b[0], b[1]), std::min(b[2], b[3]));
  const int maxB = std::max(std::max(b[0], b[1]), std::max(b[2], b[3]));
  return {minA >> 2, (maxB - 1) >> 2, (maxA + 3) >> 2, (minB >> 2) - 1};
}

// Whether rows go through mixSpanRow: colour pixels mixed over an opaque
// target by a constant-alpha kernel, which has no alpha plane, soft mask or
// group backdrop to follow (the position is the colour byte alone).
static inline bool mixRows(const SplashPipe* pipe, const SplashRasterContext* ctx) {
  return pipe->runKind == splashPipeKindMix && ctx->bitmap->mode != splashModeMono8;
}

// The usual row of a filled shape over an opaque colour target, with some
// whole pixels (e.fullFrom <= e.fullTo); row points at the row's first
// colour byte. Left of the whole pixels every sub-row's span runs on past
// the pixel, so sub-row i covers min(max(4 x + 4 - a[i], 0), 4) of it;
// right of them every span starts before it, covering
// min(max(b[i] - 4 x, 0), 4). Each such pixel has some coverage; the sums
// need no branch.
static inline __attribute__((always_inline)) void mixSpanRow(SplashRasterContext* ctx, SplashPipe* pipe,
                                                             uint8_t* row, const int* a, const int* b,
                                                             const SpanRowExtent& e) {
  const int xs = e.xs, xe = e.xe, fullFrom = e.fullFrom, fullTo = e.fullTo;
  pipe->x = xs;
  pipe->dest = row + (std::ptrdiff_t)3 * xs;
  const uint8_t* c = pipe->storeColor;
  const uint8_t* alphaOf = pipe->aByCoverage;
  auto mix = [&](uint8_t* d, int t) { splashMixPixel3(d, alphaOf[t], c); };
  uint8_t* d = pipe->dest;
#if defined(__SSE2__)
  // The four sub-rows' shares side by side, clamped as 16-bit lanes
  // (saturating keeps far-off values beyond the clamp) and summed.
  const __m128i zero = _mm_setzero_si128(), four = _mm_set1_epi16(4), ones = _mm_set1_epi16(1);
  auto coverage = [&](__m128i v) {
    const __m128i share = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(v, v), zero), four);
    const __m128i pairs = _mm_madd_epi16(share, ones);
    return _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_srli_si128(pairs, 4)));
  };
  const __m128i step = _mm_set1_epi32(4);
  __m128i v = _mm_sub_epi32(_mm_set1_epi32(4 * xs + 4), _mm_setr_epi32(a[0], a[1], a[2], a[3]));
  for (int x = xs; x < fullFrom; ++x, d += 3, v = _mm_add_epi32(v, step)) mix(d, coverage(v));
#else
  auto clamp4 = [](int v) { return v < 0 ? 0 : v > 4 ? 4 : v; };
  for (int x = xs; x < fullFrom; ++x, d += 3) {
    const int r = 4 * x + 4;
    mix(d, clamp4(r - a[0]) + clamp4(r - a[1]) + clamp4(r - a[2]) + clamp4(r - a[3]));
  }
#endif
  const int full = fullTo - fullFrom + 1;
  if (full <= 8) {
    // A few whole pixels (a thin stroke's side): no call.
    const int aFull = alphaOf[16];
    for (int k = 0; k < full; ++k, d += 3) {
      if (aFull == 255) {
        d[0] = c[0];
        d[1] = c[1];
        d[2] = c[2];
      } else {
        mix(d, 16);
      }
    }
  } else {
    pipe->dest = d;
    pipe->x = fullFrom;
    runPixels(pipe, ctx, full, alphaOf[16]);
    d = pipe->dest;
  }
#if defined(__SSE2__)
  v = _mm_sub_epi32(_mm_setr_epi32(b[0], b[1], b[2], b[3]), _mm_set1_epi32(4 * fullTo + 4));
  for (int x = fullTo + 1; x <= xe; ++x, d += 3, v = _mm_sub_epi32(v, step)) mix(d, coverage(v));
#else
  for (int x = fullTo + 1; x <= xe; ++x, d += 3) {
    const int l = 4 * x;
    mix(d, clamp4(b[0] - l) + clamp4(b[1] - l) + clamp4(b[2] - l) + clamp4(b[3] - l));
  }
#endif
  pipe->dest = d;
  pipe->x = xe + 1;
}

// Draws the pixels of row y covered by one span a[i] .. b[i] - 1 in each
// sub-row i (any convex shape): the pixels between the last span start and
// the first span end are whole, the rest is counted.
static inline void drawOneSpanRow(SplashRasterContext* ctx, SplashPipe* pipe, int y, const int* a, const int* b) {
  const SpanRowExtent e = spanRowExtent(a, b);
  const int xs = e.xs, xe = e.xe, fullFrom = e.fullFrom, fullTo = e.fullTo;
  if (fullFrom <= fullTo && mixRows(pipe, ctx)) {
    pipe->y = y;
    mixSpanRow(ctx, pipe, ctx->bitmap->data + (std::ptrdiff_t)y * ctx->bitmap->rowSize, a, b, e);
    return;
  }
  splashPipeSetPosition(pipe, xs, ctx, y);
  if (fullFrom > fullTo) {
    drawCoveredPixels(pipe, ctx, xs, xe, y, a, b);
  } else {
    drawCoveredPixels(pipe, ctx, xs, fullFrom - 1, y, a, b);
    moveTo(pipe, ctx, fullFrom, y);
    drawCoveredRun(pipe, ctx, fullTo - fullFrom + 1, 16);
    drawCoveredPixels(pipe, ctx, fullTo + 1, xe, y, a, b);
  }
}

void splashRasterDrawAASpans(SplashRasterContext* ctx, SplashPipe* pipe, int y, const int* spans,
                             const int* subRowStart) {
  if (y < 0 || y >= ctx->bitmap->height) return;
  if (subRowStart[4] == subRowStart[0]) return;
  int perSubRow = subRowStart[1] - subRowStart[0];
  for (int i = 1; i < 4; ++i)
    if (subRowStart[i + 1] - subRowStart[i] != perSubRow) perSubRow = 0;
  if (perSubRow == 1) {
    const int* sp = spans + 2 * subRowStart[0];
    const int a[4] = {loadSpanEnd(sp), loadSpanEnd(sp + 2), loadSpanEnd(sp + 4), loadSpanEnd(sp + 6)};
    const int b[4] = {loadSpanEnd(sp + 1), loadSpanEnd(sp + 3), loadSpanEnd(sp + 5), loadSpanEnd(sp + 7)};
    drawOneSpanRow(ctx, pipe, y, a, b);
    return;
  }
  if (perSubRow == 2) {
    // Two spans per sub-row (the two sides of a ring, say): where every
    // first span ends in a pixel left of every second span's first pixel,
    // no pixel takes coverage from both, and each side is a one-span row.
    const int* sp = spans + 2 * subRowStart[0];
    int a0[4], b0[4], a1[4], b1[4];
    for (int i = 0; i < 4; ++i) {
      a0[i] = loadSpanEnd(sp + 4 * i);
      b0[i] = loadSpanEnd(sp + 4 * i + 1);
      a1[i] = loadSpanEnd(sp + 4 * i + 2);
      b1[i] = loadSpanEnd(sp + 4 * i + 3);
    }
    const int leftEnd = std::max(std::max(b0[0], b0[1]), std::max(b0[2], b0[3]));
    const int rightStart = std::min(std::min(a1[0], a1[1]), std::min(a1[2], a1[3]));
    if ((leftEnd - 1) >> 2 < rightStart >> 2) {
      const SpanRowExtent e0 = spanRowExtent(a0, b0), e1 = spanRowExtent(a1, b1);
      if (e0.fullFrom <= e0.fullTo && e1.fullFrom <= e1.fullTo && mixRows(pipe, ctx)) {
        // Both sides of a ring with whole pixels: one row start, no calls.
        uint8_t* row = ctx->bitmap->data + (std::ptrdiff_t)y * ctx->bitmap->rowSize;
        pipe->y = y;
        mixSpanRow(ctx, pipe, row, a0, b0, e0);
        mixSpanRow(ctx, pipe, row, a1, b1, e1);
        return;
      }
      drawOneSpanRow(ctx, pipe, y, a0, b0);
      drawOneSpanRow(ctx, pipe, y, a1, b1);
      return;
    }
  }
  // Several spans in some sub-row: every pixel's coverage is collected
  // first (partial pixels at span ends directly, the whole pixels between
  // as steps of 4 in a running sum), then the row is drawn as runs of equal
  // coverage.
  int xFrom = INT_MAX, xTo = INT_MIN;
  for (int i = 0; i < 4; ++i) {
    if (subRowStart[i + 1] == subRowStart[i]) continue;
    xFrom = std::min(xFrom, spans[2 * subRowStart[i]] >> 2);
    xTo = std::max(xTo, (spans[2 * subRowStart[i + 1] - 1] - 1) >> 2);
  }
  const int w = xTo - xFrom + 1;
  if (w > 16 * (subRowStart[4] - subRowStart[0])) {
    // Sparse spans (the two sides of a ring, say): step from span end to
    // span end instead of over every pixel between.
    drawSparseSpans(ctx, pipe, y, spans, subRowStart);
    return;
  }
  std::vector<int32_t>& acc = pg::threadObject(coverageScratch);
  if ((int)acc.size() < 2 * (w + 1)) acc.resize((size_t)2 * (w + 1));
  int32_t* partial = acc.data();
  int32_t* step = partial + w + 1;
  std::memset(partial, 0, (size_t)2 * (w + 1) * sizeof(int32_t));
  for (int k = subRowStart[0]; k < subRowStart[4]; ++k) {
    const int a = spans[2 * k], b = spans[2 * k + 1];
    const int pa = (a >> 2) - xFrom, pb = ((b - 1) >> 2) - xFrom;
    if (pa == pb) {
      partial[pa] += b - a;
    } else {
      partial[pa] += 4 - (a & 3);
      partial[pb] += ((b - 1) & 3) + 1;
      step[pa + 1] += 4;
      step[pb] -= 4;
    }
  }
  splashPipeSetPosition(pipe, xFrom, ctx, y);
  int whole = 0;
  for (int x = 0; x < w;) {
    whole += step[x];
    const int t = whole + partial[x];
    int e = x + 1;
    // Pixels after x with the same coverage.
    for (int run = whole; e < w; ++e) {
      run += step[e];
      if (run + partial[e] != t) break;
    }
    if (t > 0) {
      moveTo(pipe, ctx, xFrom + x, y);
      drawCoveredRun(pipe, ctx, e - x, t);
    }
    for (int k = x + 1; k < e; ++k) whole += step[k];
    x = e;
  }
}

// Calls op(d, da, x, y) for each pixel (xs[i], y0 + i) of rows iFrom..iTo
// inside the bitmap (and the clip unless noClip), d and da pointing at its
// colour and alpha bytes; returns the last such i, or -1.
template <class Op>
static inline int forColumn(SplashRasterContext* ctx, int y0, int iFrom, int iTo, const int* xs, int noClip,
                            int bpp, Op op) {
  const SplashRasterBitmap* b = ctx->bitmap;
  SplashClipRegion* clip = ctx->state->clip;
  const std::ptrdiff_t rs = b->rowSize;
  const unsigned w = (unsigned)b->width;
  uint8_t* row = b->data + (std::ptrdiff_t)(y0 + iFrom) * rs;
  uint8_t* aRow = b->alpha ? b->alpha + (std::ptrdiff_t)(y0 + iFrom) * b->width : nullptr;
  int last = -1;
  for (int i = iFrom; i <= iTo; ++i, row += rs, aRow = aRow ? aRow + w : nullptr) {
    const int x = xs[i];
    if ((unsigned)x >= w) continue;
    if (!noClip && !splashClipRegionTestPoint(clip, x, y0 + i)) continue;
    op(row + (std::ptrdiff_t)x * bpp, aRow ? aRow + x : nullptr, x, y0 + i);
    last = i;
  }
  return last;
}

void splashRasterDrawPixelColumn(SplashRasterContext* ctx, SplashPipe* pipe, int y0, int n, const int* xs,
                                 int noClip) {
  const SplashRasterBitmap* b = ctx->bitmap;
  if (!pipe->runKind) {
    for (int i = 0; i < n; ++i) splashRasterDrawPixel(y0 + i, ctx, pipe, xs[i], noClip);
    return;
  }
  // Rows inside the bitmap, in 64 bits: y0 + n may pass INT_MAX.
  const int iFrom = (int)std::max<int64_t>(0, -(int64_t)y0);
  const int iTo = (int)std::min<int64_t>(n - 1, (int64_t)b->height - 1 - y0);
  if (iFrom > iTo) return;
  int aSrc = pipe->aSrcByte;
  if (pipe->usesShape) {
    aSrc = (int)(pipe->aInput * pipe->shape + 0.5);
    if (aSrc < 0) aSrc = 0;
    if (aSrc > 255) aSrc = 255;
  }
  const int kind = pipe->runKind;
  const int bpp = runBpp(b->mode);
  const uint8_t* c = pipe->storeColor;
  int last;
  if (kind == splashPipeKindOpaque || (aSrc == 255 && kind != splashPipeKindBlend)) {
    // As runPixels: full alpha stores the colour and an opaque pixel.
    if (bpp == 1)
      last = forColumn(ctx, y0, iFrom, iTo, xs, noClip, 1, [&](uint8_t* d, uint8_t* da, int, int) {
        d[0] = c[0];
        if (da) *da = 255;
      });
    else
      last = forColumn(ctx, y0, iFrom, iTo, xs, noClip, 3, [&](uint8_t* d, uint8_t* da, int, int) {
        d[0] = c[0];
        d[1] = c[1];
        d[2] = c[2];
        if (da) *da = 255;
      });
  } else if (kind == splashPipeKindMix) {
    const int inv = 255 - aSrc, s0 = aSrc * c[0], s1 = aSrc * c[1], s2 = aSrc * c[2];
    last = forColumn(ctx, y0, iFrom, iTo, xs, noClip, bpp, [&](uint8_t* d, uint8_t*, int, int) {
      d[0] = (uint8_t)exactDiv255(inv * d[0] + s0);
      if (bpp == 3) {
        d[1] = (uint8_t)exactDiv255(inv * d[1] + s1);
        d[2] = (uint8_t)exactDiv255(inv * d[2] + s2);
      }
    });
  } else {
    // Alpha plane or blend: one pixel of the run kernel at a time.
    last = forColumn(ctx, y0, iFrom, iTo, xs, noClip, bpp, [&](uint8_t* d, uint8_t* da, int x, int y) {
      pipe->dest = d;
      pipe->destAlpha = da;
      pipe->x = x;
      pipe->y = y;
      runPixels(pipe, ctx, 1, aSrc);
    });
  }
  // The pipe ends where the per-pixel route leaves it: past the last pixel.
  if (last >= 0) {
    splashPipeSetPosition(pipe, xs[last], ctx, y0 + last);
    skipPixels(pipe, 1, bpp);
  }
}
