// The drawing context of the rasteriser core and its operations. Every
// operation that can fail returns one of the codes of SplashTypes.h.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashClipRegion.h"
#include "engine/raster/splash/SplashGlyphBitmap.h"
#include "engine/raster/splash/SplashHalftoneScreen.h"
#include "engine/raster/splash/SplashRasterBitmap.h"
#include "engine/raster/splash/SplashRasterPath.h"
#include "engine/raster/splash/SplashRasterState.h"

class SplashFont;

// Contexts and state. A context does not own its bitmap.
SplashRasterContext* splashRasterCreate(SplashRasterBitmap* bitmap, int vectorAntialias,
                                        const SplashHalftoneScreen* screen, const SplashHalftoneParams* params);
int splashRasterDestroy(SplashRasterContext* ctx);
SplashRasterState* splashRasterSaveState(SplashRasterContext* ctx);
int splashRasterRestoreState(SplashRasterContext* ctx);
SplashRasterState* splashRasterCurrentState(SplashRasterContext* ctx);
SplashHalftoneScreen* splashRasterScreen(SplashRasterContext* ctx);
int splashRasterVectorAA(const SplashRasterContext* ctx);
// Switching anti-aliasing on takes effect only on a context created with it.
void splashRasterSetVectorAA(SplashRasterContext* ctx, int flag);
void splashRasterSetMatrix(SplashRasterContext* ctx, const double* matrix);
void splashRasterSetStrokeColor(SplashRasterContext* ctx, SplashPaintColor* paint);
void splashRasterSetFillColor(SplashRasterContext* ctx, SplashPaintColor* paint);
// A solid colour of three bytes, written into the current paint where there is one.
void splashRasterSetStrokeSolid(SplashRasterContext* ctx, const uint8_t* color);
void splashRasterSetFillSolid(SplashRasterContext* ctx, const uint8_t* color);
void splashRasterSetBlendFunction(SplashRasterContext* ctx, SplashBlendFunction fn);
void splashRasterSetStrokeAlpha(SplashRasterContext* ctx, double alpha);
void splashRasterSetFillAlpha(SplashRasterContext* ctx, double alpha);
void splashRasterSetLineWidth(SplashRasterContext* ctx, double width);
void splashRasterSetLineCap(SplashRasterContext* ctx, int cap);
void splashRasterSetLineJoin(SplashRasterContext* ctx, int join);
void splashRasterSetMiterLimit(SplashRasterContext* ctx, double limit);
void splashRasterSetFlatness(SplashRasterContext* ctx, double flatness);
// 0, or 9 when the array cannot be copied (the state then has no dash).
int splashRasterSetLineDash(SplashRasterContext* ctx, const double* dash, int count, double phase);
void splashRasterSetStrokeAdjust(SplashRasterContext* ctx, int flag);
int splashRasterStrokeAdjust(const SplashRasterContext* ctx);
int splashRasterClipToPath(SplashRasterContext* ctx, const SplashRasterPath* path, int evenOdd);
// Takes ownership of mask. 0, or 7 (nothing installed, the caller keeps the
// mask) when the mask is not a top-down grey bitmap at least as large as
// the target: the pipe reads it at every target pixel.
int splashRasterSetSoftMask(SplashRasterContext* ctx, SplashRasterBitmap* mask);
// 0, or 7 (nothing stored) when the target does not lie inside the backdrop
// at the offset.
int splashRasterSetGroupBackdrop(SplashRasterContext* ctx, SplashRasterBitmap* backdrop, int x, int y);
// Whether drawing into the context lands on an opaque backdrop: a target
// without an alpha plane, or a non-isolated group over an opaque backdrop.
int splashRasterOverOpaque(const SplashRasterContext* ctx);
void splashRasterClear(SplashRasterContext* ctx, const uint8_t* color, uint8_t alpha);

// Filling, glyphs and compositing.
int splashRasterFillPath(SplashRasterContext* ctx, const SplashRasterPath* path, int evenOdd);
int splashRasterFillWithPaint(const SplashRasterPath* path, int evenOdd, double alpha, SplashPaintColor* paint,
                              SplashRasterContext* ctx);
// A triangle path filled without anti-aliasing (the pixels a plain fill of
// it covers), each pixel in the colour interpolated at its centre from the
// corners' colours: xs, ys the device corners, colors[i] corner i's
// red, green, blue (grey first in grey modes) in 0..255. Error 7 (nothing
// drawn) under anti-aliasing or for a corner-less (flat) triangle.
int splashRasterFillGouraud(SplashRasterContext* ctx, const SplashRasterPath* path, const double* xs,
                            const double* ys, const double (*colors)[3]);
// The same, each pixel's colour looked up: params[i] is corner i's place in
// table (0 .. count - 1, count >= 1 colours of three bytes), interpolated
// at the pixel's centre, and the colour between the two nearest entries.
int splashRasterFillGouraudLookup(SplashRasterContext* ctx, const SplashRasterPath* path, const double* xs,
                                  const double* ys, const double* params, const uint8_t* table, int count);
int splashRasterFillChar(SplashRasterContext* ctx, double x, double y, int code, SplashFont* font);
int splashRasterFillGlyph(SplashRasterContext* ctx, double x, double y, SplashGlyphBitmap* glyph);
int splashRasterFillGlyphAt(int y0, SplashGlyphBitmap* glyph, SplashRasterContext* ctx, int x0);
int splashRasterComposite(SplashRasterContext* ctx, const SplashRasterBitmap* src, int xSrc, int ySrc, int xDest,
                          int yDest, int w, int h, int noClip, int nonIsolated);
void splashRasterCompositeBackground(SplashRasterContext* ctx, const uint8_t* color);
int splashRasterBlitTransparent(SplashRasterContext* ctx, const SplashRasterBitmap* src, int xSrc, int ySrc,
                                int xDest, int yDest, int w, int h);

// Stroking.
int splashRasterStrokePath(SplashRasterContext* ctx, const SplashRasterPath* path);
// A new path of the dash pieces, or null when memory runs out.
SplashRasterPath* splashRasterMakeDashedPath(SplashRasterContext* ctx, const SplashRasterPath* path);
int splashRasterStrokeNarrow(const SplashRasterPath* path, SplashRasterContext* ctx);
int splashRasterStrokeWide(const SplashRasterPath* path, SplashRasterContext* ctx);
// A new path, the stroke outline, or null when memory runs out.
SplashRasterPath* splashRasterStrokeOutline(SplashRasterContext* ctx, const SplashRasterPath* path, int flatten);
double splashRasterDistance(double x0, double y0, double x1, double y1);

// Images. The callback writes one source row (and its alpha, when asked)
// and returns 1, or 0 when it has no more rows.
typedef int (*SplashImageSource)(void* data, uint8_t* row, uint8_t* alpha);
int splashRasterFillImageMask(SplashRasterContext* ctx, SplashImageSource src, void* srcData, int w, int h,
                              const double* matrix, int glyphMode);
int splashRasterDrawImage(SplashRasterContext* ctx, SplashImageSource src, void* srcData, int srcMode, int srcAlpha,
                          int w, int h, const double* matrix);
// The output grid an image or mask drawn with matrix takes (glyph rule as
// for splashRasterFillImageMask): W output columns by H output rows, each
// output pixel the box average of the source samples the drawing maps to
// it. 0 for a matrix that draws nothing.
int splashRasterImageGrid(const double* matrix, int glyphMode, int64_t* W, int64_t* H);
