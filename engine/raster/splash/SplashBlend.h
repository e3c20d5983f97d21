// The sixteen blend functions of the pixel pipe, indexed by blend mode
// number (0 Normal has none), and the hue, saturation and value
// conversions of the four non-separable modes.
#pragma once

#include <cstdint>

#include "engine/raster/splash/SplashRasterState.h"

// Entry 0 is null: Normal installs no blend function.
extern const SplashBlendFunction splashBlendFunctions[16];

// Bytes to hue 0..359, saturation 0..255 and value 0..255.
void splashRgbToHsv(int r, int g, int b, int* h, int* s, int* v);
// Hue, saturation and value back to three bytes.
void splashHsvToRgb(int h, int s, int v, uint8_t* r, uint8_t* g, uint8_t* b);
