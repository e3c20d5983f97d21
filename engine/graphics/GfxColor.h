#pragma once
// Colour values of the graphics model: 16.16 fixed-point components.

#include <cmath>
#include <cstdint>

typedef int32_t GfxColorComponent;

constexpr int gfxMaxColorComponents = 32;
constexpr GfxColorComponent gfxColorOne = 65536;

struct GfxColorValue {
  GfxColorComponent c[gfxMaxColorComponents];
};

typedef GfxColorComponent GfxGrayValue;

struct GfxRGBValue {
  GfxColorComponent r, g, b;
};

struct GfxCMYKValue {
  GfxColorComponent c, m, y, k;
};

// Truncates toward zero. Values a file can push out of the 32-bit range
// (huge function outputs, NaN) saturate instead of overflowing.
inline GfxColorComponent gfxTruncToComponent(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return (GfxColorComponent)-2147483647 - 1;
  return (GfxColorComponent)x;
}

// A real number (1.0 = full) as a component.
inline GfxColorComponent gfxDoubleToColor(double x) { return gfxTruncToComponent(x * 65536.0); }

inline double gfxColorToDouble(GfxColorComponent c) { return c / 65536.0; }

// Limits to 0..65536.
inline GfxColorComponent gfxClampColor(GfxColorComponent c) {
  return c < 0 ? 0 : (c > gfxColorOne ? gfxColorOne : c);
}

// Limits a real to 0..1.
inline double gfxClip01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
