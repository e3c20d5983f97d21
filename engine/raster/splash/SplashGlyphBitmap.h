// A glyph image handed from the font layer to the rasteriser.
#pragma once

#include <cstdint>

struct SplashGlyphBitmap {
  // Offset of the glyph origin from the top-left pixel: that pixel lands at
  // (x0 - x, y0 - y) when the origin is drawn at (x0, y0).
  int x, y;
  int w, h;
  // Set: one alpha byte per pixel, rows of w bytes. Clear: one bit per
  // pixel, rows of (w + 7) >> 3 bytes, most significant bit first.
  int aa;
  uint8_t* data;
  // Set: data came from malloc and the drawer frees it after drawing.
  int freeData;
};
