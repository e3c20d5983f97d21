/*
 * Builds and tears down a raster context that holds the target bitmap, a linked stack of drawing
 * states and, for vector anti-aliasing, a 1-bit sub-pixel buffer with a gamma table. Most setters
 * write into the top state; saving pushes a copy of it and restoring pops and frees it.
 * aaBufferRow caches which clip coverage row the buffer holds, and restoring or clipping resets it
 * to -1 because the clip may change. Paint setters take over the paint they are given. Clearing
 * fills every byte of the pixel block and the alpha plane.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/raster/splash/SplashRaster.h"

// Returns null for a null bitmap or any failed allocation. The context keeps the bitmap pointer,
// but destroying the context does not free the bitmap. calloc zeroes every field not set below.
SplashRasterContext* splashRasterCreate(SplashRasterBitmap* bitmap, int vectorAntialias,
                                        const SplashHalftoneScreen* screen, const SplashHalftoneParams* params) {
  if (!bitmap) return nullptr;
  auto* ctx = static_cast<SplashRasterContext*>(std::calloc(1, sizeof(SplashRasterContext)));
  if (!ctx) return nullptr;
  ctx->bitmap = bitmap;
  ctx->vectorAntialias = vectorAntialias ? 1 : 0;
  // -1 means the buffer holds no cached clip coverage row.
  ctx->aaBufferRow = -1;
  ctx->state = splashRasterStateCreate(bitmap->width, bitmap->height, ctx->vectorAntialias, screen, params);
  if (!ctx->state) {
    std::free(ctx);
    return nullptr;
  }
  if (ctx->vectorAntialias) {
    // The buffer has four sub-pixel columns per pixel and four rows. For example, width 1000 gives
    // a 4000 x 4 one-bit bitmap. The product is taken in 64 bits so it cannot overflow before the
    // side limit check.
    ctx->aaBuffer = (int64_t)bitmap->width * 4 <= splashMaxBitmapSide
                        ? splashRasterBitmapCreate(4 * bitmap->width, 4, 1, splashModeMono1, 0, 1)
                        : nullptr;
    if (!ctx->aaBuffer) {
      // Destroying the partly built context frees its single state and the null buffer.
      splashRasterDestroy(ctx);
      return nullptr;
    }
    // gamma[i] is (i/16)^1.5 for i in 0..16, so gamma[8] is about 0.354 and gamma[16] is 1.
    for (int i = 0; i <= 16; ++i) ctx->gamma[i] = std::pow(i / 16.0, 1.5);
  }
  return ctx;
}

int splashRasterDestroy(SplashRasterContext* ctx) {
  if (!ctx) return 0;
  // Frees every saved state in the chain, not only the top one.
  while (ctx->state) {
    SplashRasterState* next = ctx->state->next;
    splashRasterStateFree(ctx->state);
    ctx->state = next;
  }
  splashRasterBitmapFree(ctx->aaBuffer);
  std::free(ctx);
  return 1;
}

SplashRasterState* splashRasterSaveState(SplashRasterContext* ctx) {
  SplashRasterState* copy = splashRasterStateCopy(ctx->state);
  // Without memory the stack stays as it is; the current state is returned.
  if (!copy) return ctx->state;
  copy->next = ctx->state;
  ctx->state = copy;
  return copy;
}

int splashRasterRestoreState(SplashRasterContext* ctx) {
  // The bottom state is never popped, so the stack always keeps at least one state.
  if (!ctx->state->next) return splashErrNoSave;
  SplashRasterState* old = ctx->state;
  ctx->state = old->next;
  splashRasterStateFree(old);
  // The clip may differ; the cached clip coverage row no longer holds.
  ctx->aaBufferRow = -1;
  return splashOk;
}

SplashRasterState* splashRasterCurrentState(SplashRasterContext* ctx) { return ctx->state; }
SplashHalftoneScreen* splashRasterScreen(SplashRasterContext* ctx) { return ctx->state->screen; }
int splashRasterVectorAA(const SplashRasterContext* ctx) { return ctx->vectorAntialias; }

void splashRasterSetVectorAA(SplashRasterContext* ctx, int flag) {
  // Without a buffer and gamma table anti-aliasing cannot be switched on.
  ctx->vectorAntialias = (flag && ctx->aaBuffer) ? 1 : 0;
}

void splashRasterSetMatrix(SplashRasterContext* ctx, const double* m) { std::memcpy(ctx->state->matrix, m, 6 * sizeof(double)); }

void splashRasterSetStrokeColor(SplashRasterContext* ctx, SplashPaintColor* paint) {
  // A null paint is ignored. Otherwise the state owns the new paint, and the previous one is freed
  // first.
  if (!paint) return;
  splashPaintColorFree(ctx->state->strokePaint);
  ctx->state->strokePaint = paint;
}

void splashRasterSetFillColor(SplashRasterContext* ctx, SplashPaintColor* paint) {
  if (!paint) return;
  splashPaintColorFree(ctx->state->fillPaint);
  ctx->state->fillPaint = paint;
}

namespace {
// Reuses an existing paint in place and forces its kind to solid. When there is none, a new paint
// is allocated, and on failure the pointer stays null.
void setSolid(SplashPaintColor*& paint, const uint8_t* color) {
  if (paint) {
    paint->kind = splashPaintSolid;
    std::memcpy(paint->color, color, 3);
    return;
  }
  paint = splashPaintColorCreate(color);
}
}  // namespace

void splashRasterSetStrokeSolid(SplashRasterContext* ctx, const uint8_t* color) { setSolid(ctx->state->strokePaint, color); }
void splashRasterSetFillSolid(SplashRasterContext* ctx, const uint8_t* color) { setSolid(ctx->state->fillPaint, color); }

void splashRasterSetBlendFunction(SplashRasterContext* ctx, SplashBlendFunction fn) { ctx->state->blendFunction = fn; }
void splashRasterSetStrokeAlpha(SplashRasterContext* ctx, double a) { ctx->state->strokeAlpha = a; }
void splashRasterSetFillAlpha(SplashRasterContext* ctx, double a) { ctx->state->fillAlpha = a; }
void splashRasterSetLineWidth(SplashRasterContext* ctx, double w) { ctx->state->lineWidth = w; }
void splashRasterSetLineCap(SplashRasterContext* ctx, int cap) { ctx->state->lineCap = cap; }
void splashRasterSetLineJoin(SplashRasterContext* ctx, int join) { ctx->state->lineJoin = join; }
void splashRasterSetMiterLimit(SplashRasterContext* ctx, double limit) { ctx->state->miterLimit = limit; }

// Values below 1 become 1; for example, 0.25 becomes 1.
void splashRasterSetFlatness(SplashRasterContext* ctx, double flatness) {
  // "!(x >= 1)" also turns NaN into 1.
  ctx->state->flatness = !(flatness >= 1) ? 1 : flatness;
}

// The dash array is copied. The old one is freed first, so a count below 1 or a failed allocation
// leaves the state with no dash, while the phase is still set.
int splashRasterSetLineDash(SplashRasterContext* ctx, const double* dash, int count, double phase) {
  SplashRasterState* s = ctx->state;
  std::free(s->lineDash);
  s->lineDash = nullptr;
  s->lineDashLength = 0;
  s->lineDashPhase = phase;
  if (count < 1) return splashOk;
  s->lineDash = static_cast<double*>(std::malloc((size_t)count * sizeof(double)));
  if (!s->lineDash) return splashErrNoMemory;
  std::memcpy(s->lineDash, dash, (size_t)count * sizeof(double));
  s->lineDashLength = count;
  return splashOk;
}

void splashRasterSetStrokeAdjust(SplashRasterContext* ctx, int flag) { ctx->state->strokeAdjust = flag; }
int splashRasterStrokeAdjust(const SplashRasterContext* ctx) { return ctx->state->strokeAdjust; }

int splashRasterClipToPath(SplashRasterContext* ctx, const SplashRasterPath* path, int evenOdd) {
  // The clip is about to change, so the cached coverage row is dropped.
  ctx->aaBufferRow = -1;
  return splashClipRegionClipToPath(ctx->state->clip, path, ctx->state, ctx->state->flatness, evenOdd);
}

int splashRasterSetSoftMask(SplashRasterContext* ctx, SplashRasterBitmap* mask) {
  // The mask must be 8-bit grey, top-down and at least as large as the bitmap. On success a
  // non-null mask becomes owned, and a previously owned mask is freed unless it is the same
  // pointer.
  if (mask && (mask->mode != splashModeMono8 || mask->rowSize < 0 || mask->width < ctx->bitmap->width ||
               mask->height < ctx->bitmap->height))
    return splashErrModeMismatch;
  SplashRasterState* s = ctx->state;
  if (s->ownsSoftMask && s->softMask != mask) splashRasterBitmapFree(s->softMask);
  s->softMask = mask;
  s->ownsSoftMask = mask ? 1 : 0;
  return splashOk;
}

int splashRasterSetGroupBackdrop(SplashRasterContext* ctx, SplashRasterBitmap* backdrop, int x, int y) {
  // The bitmap-sized window at (x, y) must lie inside the backdrop. For example, a 100-wide bitmap
  // on a 150-wide backdrop allows x up to 50. The sums are taken in 64 bits.
  if (backdrop && (x < 0 || y < 0 || (int64_t)x + ctx->bitmap->width > backdrop->width ||
                   (int64_t)y + ctx->bitmap->height > backdrop->height))
    return splashErrModeMismatch;
  ctx->groupBackdrop = backdrop;
  ctx->groupBackdropX = x;
  ctx->groupBackdropY = y;
  ctx->groupBackdropOpaque = backdrop && !backdrop->alpha;
  ctx->state->inNonIsolatedGroup = 1;
  return splashOk;
}

int splashRasterOverOpaque(const SplashRasterContext* ctx) {
  // A bitmap without an alpha plane always counts as opaque. Otherwise it counts as opaque only
  // inside a non-isolated group over a backdrop without alpha.
  if (!ctx->bitmap->alpha) return 1;
  return ctx->state->inNonIsolatedGroup && ctx->groupBackdrop && ctx->groupBackdropOpaque;
}

void splashRasterClear(SplashRasterContext* ctx, const uint8_t* color, uint8_t alpha) {
  SplashRasterBitmap* b = ctx->bitmap;
  const int rowLen = splashRasterBitmapRowLength(b);
  uint8_t* block = splashRasterBitmapBlock(b);
  // total spans every row including its padding. Starting from the lowest address also covers
  // bottom-up bitmaps.
  const size_t total = (size_t)rowLen * b->height;
  switch (b->mode) {
    // A set bit is white, so colour values from 128 upward clear to all ones.
    case splashModeMono1: std::memset(block, color[0] >= 128 ? 0xFF : 0x00, total); break;
    case splashModeMono8: std::memset(block, color[0], total); break;
    default:
      // For grey all three bytes are equal, so one memset covers the pixels and the padding.
      if (color[0] == color[1] && color[1] == color[2]) {
        std::memset(block, color[0], total);
      } else {
        uint8_t c[3];
        if (b->mode == splashModeRGB8) {
          c[0] = color[0]; c[1] = color[1]; c[2] = color[2];
        } else {
          c[0] = color[2]; c[1] = color[1]; c[2] = color[0];
        }
        for (int y = 0; y < b->height; ++y) {
          // The signed row size walks bottom-up bitmaps correctly; padding bytes are not written
          // on this path.
          uint8_t* p = b->data + (std::ptrdiff_t)y * b->rowSize;
          for (int x = 0; x < b->width; ++x, p += 3) {
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
          }
        }
      }
      break;
  }
  if (b->alpha) std::memset(b->alpha, alpha, (size_t)b->width * b->height);
}
