// The graphics state of the rasteriser and the drawing context that ties a
// bitmap to a stack of states.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashClipRegion.h"
#include "engine/raster/splash/SplashHalftoneScreen.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

// Blends source and destination (red, green, blue, or one grey byte for
// modes 0 and 1) into blend.
typedef void (*SplashBlendFunction)(const uint8_t* src, const uint8_t* dest, uint8_t* blend, int mode);

enum : int { splashLineCapButt = 0, splashLineCapRound = 1, splashLineCapProjecting = 2 };
enum : int { splashLineJoinMiter = 0, splashLineJoinRound = 1, splashLineJoinBevel = 2 };

struct SplashRasterState {
  double matrix[6];
  SplashHalftoneScreen* screen;
  SplashPaintColor* strokePaint;
  SplashPaintColor* fillPaint;
  int strokeAdjust;
  double lineWidth;
  int lineCap;
  int lineJoin;
  double miterLimit;
  double flatness;
  double* lineDash;
  int lineDashLength;
  double lineDashPhase;
  SplashClipRegion* clip;
  SplashBlendFunction blendFunction;
  double strokeAlpha;
  double fillAlpha;
  SplashRasterBitmap* softMask;
  int ownsSoftMask;
  int inNonIsolatedGroup;
  SplashRasterState* next;
};

struct SplashRasterContext {
  SplashRasterBitmap* bitmap;
  SplashRasterState* state;
  SplashRasterBitmap* aaBuffer;
  int aaBufferRow;
  SplashRasterBitmap* groupBackdrop;
  int groupBackdropX, groupBackdropY;
  // The backdrop is opaque everywhere: a bitmap without an alpha plane, or
  // a non-isolated group over such a one (its colours hold what lies
  // under it). Its alpha plane, if any, is then not the backdrop's alpha.
  int groupBackdropOpaque;
  double gamma[17];
  int vectorAntialias;
};

// A new state for a width x height target, or null when a part of it cannot
// be made. Parameters the screen refuses fall back to the default screen.
SplashRasterState* splashRasterStateCreate(int width, int height, int vectorAntialias,
                                           const SplashHalftoneScreen* screen,
                                           const SplashHalftoneParams* params);
SplashRasterState* splashRasterStateCopy(const SplashRasterState* state);
int splashRasterStateFree(SplashRasterState* state);
