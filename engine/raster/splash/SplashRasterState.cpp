/*
 * Builds, duplicates and releases rasteriser graphics states. Create starts from zeroed memory
 * with an identity matrix, black paints and a clip over the whole target. Copy gives the new state
 * its own screen, paints, clip and dash array, so either state can be freed alone. On any failure,
 * both free the half-built state through splashRasterStateFree and return null.
 */
#include "engine/raster/splash/SplashRasterState.h"

#include <cstdlib>
#include <cstring>

SplashRasterState* splashRasterStateCreate(int width, int height, int vectorAntialias,
                                           const SplashHalftoneScreen* screen,
                                           const SplashHalftoneParams* params) {
  auto* s = static_cast<SplashRasterState*>(std::calloc(1, sizeof(SplashRasterState)));
  if (!s) return nullptr;
  s->matrix[0] = 1;
  s->matrix[3] = 1;
  if (screen) {
    s->screen = splashHalftoneScreenCopy(screen);
  } else {
    s->screen = splashHalftoneScreenCreate(params);
    // Retry with the default screen only when non-null params were refused; with null params this
    // would repeat the same call.
    if (!s->screen && params) s->screen = splashHalftoneScreenCreate(nullptr);
  }
  const uint8_t black[3] = {0, 0, 0};
  s->strokePaint = splashPaintColorCreate(black);
  s->fillPaint = splashPaintColorCreate(black);
  s->miterLimit = 10;
  s->flatness = 1;
  // Clip edges stop just short of width and height, e.g. width 100 gives 99.999, so the last pixel
  // is inside.
  s->clip = splashClipRegionCreate(0, 0, width - 0.001, height - 0.001, vectorAntialias);
  s->strokeAlpha = 1;
  s->fillAlpha = 1;
  if (!s->screen || !s->strokePaint || !s->fillPaint || !s->clip) {
    splashRasterStateFree(s);
    return nullptr;
  }
  return s;
}

SplashRasterState* splashRasterStateCopy(const SplashRasterState* state) {
  auto* s = static_cast<SplashRasterState*>(std::malloc(sizeof(SplashRasterState)));
  if (!s) return nullptr;
  *s = *state;
  s->screen = splashHalftoneScreenCopy(state->screen);
  s->strokePaint = splashPaintColorCopy(state->strokePaint);
  s->fillPaint = splashPaintColorCopy(state->fillPaint);
  s->clip = splashClipRegionCopy(state->clip);
  // Cleared first so a skipped or failed dash copy never leaves the source's array here to be
  // freed twice.
  s->lineDash = nullptr;
  bool dashOk = true;
  if (state->lineDash && state->lineDashLength > 0) {
    s->lineDash = static_cast<double*>(std::malloc((size_t)state->lineDashLength * sizeof(double)));
    if (s->lineDash)
      std::memcpy(s->lineDash, state->lineDash, (size_t)state->lineDashLength * sizeof(double));
    else
      dashOk = false;
  }
  // The soft mask pointer is shared but not owned, and the copy is unlinked from any state stack.
  s->ownsSoftMask = 0;
  s->next = nullptr;
  if (!s->screen || !s->strokePaint || !s->fillPaint || !s->clip || !dashOk) {
    splashRasterStateFree(s);
    return nullptr;
  }
  return s;
}

int splashRasterStateFree(SplashRasterState* s) {
  // Null input returns 0; a freed state returns 1.
  if (!s) return 0;
  splashHalftoneScreenFree(s->screen);
  splashPaintColorFree(s->strokePaint);
  splashPaintColorFree(s->fillPaint);
  std::free(s->lineDash);
  splashClipRegionFree(s->clip);
  if (s->ownsSoftMask) splashRasterBitmapFree(s->softMask);
  std::free(s);
  return 1;
}
