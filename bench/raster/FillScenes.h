// The geometry of the fill scenes, written once for both rasterisers: `out`
// takes moveTo, lineTo, curveTo and close in device space.
#pragma once

#include <cmath>

namespace fillscenes {

template <class Out>
void ellipse(Out& out, double cx, double cy, double rx, double ry, bool reverse) {
  const double kx = 0.5522847498 * rx, ky = 0.5522847498 * ry, s = reverse ? -1 : 1;
  out.moveTo(cx + rx, cy);
  out.curveTo(cx + rx, cy + s * ky, cx + kx, cy + s * ry, cx, cy + s * ry);
  out.curveTo(cx - kx, cy + s * ry, cx - rx, cy + s * ky, cx - rx, cy);
  out.curveTo(cx - rx, cy - s * ky, cx - kx, cy - s * ry, cx, cy - s * ry);
  out.curveTo(cx + kx, cy - s * ry, cx + rx, cy - s * ky, cx + rx, cy);
  out.close();
}

// 1: a page of glyph-like shapes (768 small rings of four arcs each way,
// with a stem, as one path); 2: a star of 100 points (200 straight edges)
// centred in a `size` square.
template <class Out>
void build(Out& out, int scene, int size) {
  if (scene == 1) {
    for (int row = 0; row < 24; ++row)
      for (int col = 0; col < 32; ++col) {
        const double cx = col * 16 + 6.3, cy = row * 21 + 11.7;
        ellipse(out, cx, cy, 4.6, 5.8, false);
        ellipse(out, cx, cy, 2.4, 3.6, true);
        out.moveTo(cx + 5.6, cy - 8.3);
        out.lineTo(cx + 7.4, cy - 8.3);
        out.lineTo(cx + 7.4, cy + 5.8);
        out.lineTo(cx + 5.6, cy + 5.8);
        out.close();
      }
  } else {
    for (int i = 0; i < 200; ++i) {
      const double a = i * 3.14159265358979 / 100, r = (i & 1) ? 150 : 240;
      const double x = size / 2.0 + r * std::cos(a), y = size / 2.0 + r * std::sin(a);
      if (i == 0)
        out.moveTo(x, y);
      else
        out.lineTo(x, y);
    }
    out.close();
  }
}

}  // namespace fillscenes
