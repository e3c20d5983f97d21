// Threshold matrix that turns grey values into bits for 1-bit bitmaps.
#pragma once

#include <cstdint>

enum : int {
  splashScreenDispersed = 0,
  splashScreenClustered = 1,
  splashScreenStochasticClustered = 2,
};

struct SplashHalftoneParams {
  int kind;
  int size;
  int dotRadius;
  double gamma;
  double blackThreshold;
  double whiteThreshold;
};

struct SplashHalftoneScreen {
  uint8_t* matrix;  // size x size, row-major, row = y
  int size;
  uint8_t minValue;
  uint8_t maxValue;
};

// The largest matrix side accepted; the stochastic kind costs size^2 times
// the number of dots, so it has a smaller bound.
constexpr int splashMaxScreenSize = 1024;
constexpr int splashMaxStochasticScreenSize = 256;

// The parameter record used when none is given.
SplashHalftoneParams splashHalftoneDefaultParams();
// The screen the raster output device asks for: settingsKind 1 dispersed,
// 2 clustered, 3 stochastic clustered, anything else stochastic clustered
// when both resolutions are above 299.9 dpi and dispersed otherwise. A
// negative size or dot radius takes the kind's default (4, 10 or 100; 2).
SplashHalftoneParams splashHalftoneParamsForDevice(int settingsKind, int size, int dotRadius, double gamma,
                                                  double blackThreshold, double whiteThreshold, double hDPI,
                                                  double vDPI);
// A new screen, or null when allocation fails or the parameters are refused:
// an unknown kind, a dispersed matrix below 2 cells, a stochastic dot radius
// below 1, or a side above the bounds above.
SplashHalftoneScreen* splashHalftoneScreenCreate(const SplashHalftoneParams* params);
SplashHalftoneScreen* splashHalftoneScreenCopy(const SplashHalftoneScreen* screen);
int splashHalftoneScreenFree(SplashHalftoneScreen* screen);
// 1 white, 0 black.
inline int splashHalftoneScreenTest(const SplashHalftoneScreen* screen, int x, int y, uint8_t v) {
  if (v < screen->minValue) return 0;
  if (v >= screen->maxValue) return 1;
  int s = screen->size;
  int xx = x % s, yy = y % s;
  if (xx < 0) xx = -xx;
  if (yy < 0) yy = -yy;
  return v >= screen->matrix[yy * s + xx] ? 1 : 0;
}

// Fill steps, exposed for tests.
void splashHalftoneFillDispersed(uint8_t* matrix, int size);
void splashHalftoneFillClustered(uint8_t* matrix, int size);
// 0, or splashErrNoMemory when a work array cannot be allocated.
int splashHalftoneFillStochastic(uint8_t* matrix, int size, int dotRadius);
int splashHalftoneWrapDistance(int x0, int y0, int x1, int y1, int size);
