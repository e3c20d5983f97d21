/*
 * Implements the blend modes as per-pixel functions of a source and a destination colour, writing
 * one result byte per component. Separable modes run an integer formula on each component. The
 * others convert both colours to hue, saturation and value, mix those and convert back. The table
 * at the end maps mode numbers to the instantiated templates.
 */
#include "engine/raster/splash/SplashBlend.h"

#include <cmath>
#include <cstdlib>

#include "engine/raster/splash/SplashRasterBitmap.h"

namespace {

// Divides by 255 with rounding for products of two bytes: 255 * 255 = 65025 gives (65025 + 254 +
// 128) >> 8 = 255.
inline int q255(int x) { return (x + (x >> 8) + 128) >> 8; }

// Only the two mono modes have one component; every other mode is treated as three.
inline int components(int mode) { return mode == splashModeMono1 || mode == splashModeMono8 ? 1 : 3; }

// Separable modes: one function of a source and a destination byte, to
// each component. Every division truncates toward zero.
template <int (*F)(int, int)>
void separable(const uint8_t* src, const uint8_t* dest, uint8_t* blend, int mode) {
  const int n = components(mode);
  for (int i = 0; i < n; ++i) blend[i] = (uint8_t)F(src[i], dest[i]);
}

int multiply(int s, int d) { return s * d / 255; }
int screen(int s, int d) { return s + d - s * d / 255; }
int overlay(int s, int d) { return d < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255; }
int darken(int s, int d) { return s < d ? s : d; }
int lighten(int s, int d) { return s > d ? s : d; }
// Black stays black under Color Dodge and white stays white under Color
// Burn, whatever the source (as the later PDF standard and other renderers
// have it).
int colorDodge(int s, int d) {
  if (d == 0) return 0;
  if (s == 255) return 255;
  // Grows fast as s nears 255: s = 128, d = 128 gives 128 * 255 / 127 = 257, clamped to 255.
  const int x = d * 255 / (255 - s);
  return x < 255 ? x : 255;
}
int colorBurn(int s, int d) {
  if (d == 255) return 255;
  if (s == 0) return 0;
  // s = 100, d = 0 gives 650, so the result floors at 0.
  const int x = (255 - d) * 255 / s;
  return x >= 256 ? 0 : 255 - x;
}
int hardLight(int s, int d) { return s < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255; }
int softLight(int s, int d) {
  if (s < 128) return d - (255 - 2 * s) * (255 - d) * d / 65025;
  // Below 64 a cubic in d, scaled to 0..255; above it the square root of d/255 scaled back, so d =
  // 255 gives sqrt(65025) = 255.
  const int x = d < 64 ? ((16 * d - 3060) * d / 255 + 1020) * d / 255 : (int)std::sqrt((double)(d * 255));
  return d + (x - d) * (2 * s - 255) / 255;
}
int difference(int s, int d) { return std::abs(s - d); }
int exclusion(int s, int d) { return s + d - 2 * s * d / 255; }

// Non-separable modes take hue, saturation and value from source or
// destination; grey bitmaps keep the destination.
enum Take { fromSrc, fromDest };
template <Take H, Take S, Take V>
void hsvMode(const uint8_t* src, const uint8_t* dest, uint8_t* blend, int mode) {
  // Grey bitmaps have no hue, so the destination byte is kept.
  if (components(mode) == 1) {
    blend[0] = dest[0];
    return;
  }
  int hs, ss, vs, hd, sd, vd;
  splashRgbToHsv(src[0], src[1], src[2], &hs, &ss, &vs);
  splashRgbToHsv(dest[0], dest[1], dest[2], &hd, &sd, &vd);
  splashHsvToRgb(H == fromSrc ? hs : hd, S == fromSrc ? ss : sd, V == fromSrc ? vs : vd, &blend[0], &blend[1],
                 &blend[2]);
}

}  // namespace

void splashRgbToHsv(int r, int g, int b, int* h, int* s, int* v) {
  int mx = r, mn = r;
  if (g > mx) mx = g;
  if (b > mx) mx = b;
  if (g < mn) mn = g;
  if (b < mn) mn = b;
  *v = mx;
  if (mx == mn) {
    *h = *s = 0;
    return;
  }
  // The component that is neither the maximum nor the minimum.
  const int mid = r + g + b - mx - mn;
  int sector;
  // Ties between equal components go to the first test that matches, so each ordering lands in
  // exactly one sector.
  if (r >= g && g >= b)
    sector = 0;
  else if (g > r && r >= b)
    sector = 1;
  else if (g >= b && b > r)
    sector = 2;
  else if (b > g && g > r)
    sector = 3;
  else if (b >= r && r >= g)
    sector = 4;
  else
    sector = 5;
  // Even sectors count the middle component up from mn, odd ones down from mx. For 255, 128, 0:
  // sector 0, off 128, h = 128 * 60 / 255 = 30 and s = 255.
  const int off = (sector & 1) ? mx - mid : mid - mn;
  *h = 60 * sector + off * 60 / (mx - mn);
  *s = (mx - mn) * 255 / mx;
}

void splashHsvToRgb(int h, int s, int v, uint8_t* r, uint8_t* g, uint8_t* b) {
  if (s == 0) {
    *r = *g = *b = (uint8_t)v;
    return;
  }
  // i picks the 60-degree sector and f the position in it. For h = 30, s = 255, v = 255: i = 0, f
  // = 30, p = 0 and t = q255(255 * 128) = 128, so 255, 128, 0 comes back.
  const int i = h / 60, f = h - 60 * i;
  const int p = q255((255 - s) * v);
  const int t = q255(v * (255 - (60 - f) * s / 60));
  const int u = q255(v * (255 - f * s / 60));
  int rr, gg, bb;
  switch (i) {
    case 0: rr = v, gg = t, bb = p; break;
    case 1: rr = u, gg = v, bb = p; break;
    case 2: rr = p, gg = v, bb = t; break;
    case 3: rr = p, gg = u, bb = v; break;
    case 4: rr = t, gg = p, bb = v; break;
    // Covers sector 5 and any i above it.
    default: rr = v, gg = p, bb = u; break;
  }
  *r = (uint8_t)rr;
  *g = (uint8_t)gg;
  *b = (uint8_t)bb;
}

// Index is the blend mode number; entries 12 to 15 take hue, saturation, hue with saturation, and
// value from the source respectively.
const SplashBlendFunction splashBlendFunctions[16] = {
    nullptr,
    separable<multiply>,
    separable<screen>,
    separable<overlay>,
    separable<darken>,
    separable<lighten>,
    separable<colorDodge>,
    separable<colorBurn>,
    separable<hardLight>,
    separable<softLight>,
    separable<difference>,
    separable<exclusion>,
    hsvMode<fromSrc, fromDest, fromDest>,
    hsvMode<fromDest, fromSrc, fromDest>,
    hsvMode<fromSrc, fromSrc, fromDest>,
    hsvMode<fromDest, fromDest, fromSrc>,
};
