// The scenes of RasterBench.cpp drawn by cairo, for comparison in the same
// run. Only cairo's run-time library is needed: the handful of calls used
// are declared here from its stable C interface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/raster/FillScenes.h"

extern "C" {
// Incomplete types: only pointers to them cross the interface. These prototypes are not checked
// against cairo's header, so each must keep cairo's exact signature, or calls still link but pass
// wrong arguments.
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;
cairo_surface_t* cairo_image_surface_create(int format, int width, int height);
cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* data, int format, int width, int height,
                                                     int stride);
void cairo_surface_destroy(cairo_surface_t* surface);
void cairo_surface_flush(cairo_surface_t* surface);
cairo_t* cairo_create(cairo_surface_t* target);
void cairo_destroy(cairo_t* cr);
void cairo_set_source_rgb(cairo_t* cr, double r, double g, double b);
void cairo_set_source_rgba(cairo_t* cr, double r, double g, double b, double a);
void cairo_set_operator(cairo_t* cr, int op);
void cairo_set_line_width(cairo_t* cr, double width);
void cairo_set_line_join(cairo_t* cr, int join);
void cairo_set_antialias(cairo_t* cr, int antialias);
void cairo_move_to(cairo_t* cr, double x, double y);
void cairo_line_to(cairo_t* cr, double x, double y);
void cairo_curve_to(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3);
void cairo_close_path(cairo_t* cr);
void cairo_new_path(cairo_t* cr);
void cairo_fill(cairo_t* cr);
void cairo_fill_preserve(cairo_t* cr);
void cairo_stroke(cairo_t* cr);
void cairo_stroke_preserve(cairo_t* cr);
void cairo_paint(cairo_t* cr);
void cairo_save(cairo_t* cr);
void cairo_restore(cairo_t* cr);
void cairo_scale(cairo_t* cr, double sx, double sy);
void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y);
cairo_pattern_t* cairo_get_source(cairo_t* cr);
void cairo_pattern_set_filter(cairo_pattern_t* pattern, int filter);
}

namespace {
// Side of the square target in pixels.
constexpr int kSize = 512;
// These stand for cairo's enum values passed as plain int; each must equal the value cairo gives
// the matching name.
constexpr int kFormatARGB32 = 0;
constexpr int kFormatRGB24 = 1;
constexpr int kOperatorMultiply = 14;
constexpr int kAntialiasNone = 1;
constexpr int kAntialiasGray = 2;
constexpr int kLineJoinMiter = 0;
constexpr int kLineJoinRound = 1;
constexpr int kFilterGood = 1;

// Owns one image surface and its context: created in that order, painted opaque white so each
// scene starts on the same background, set to grey anti-aliasing, and destroyed in reverse order.
struct CairoTarget {
  cairo_surface_t* surface;
  cairo_t* cr;
  explicit CairoTarget(int format = kFormatRGB24) {
    surface = cairo_image_surface_create(format, kSize, kSize);
    cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_antialias(cr, kAntialiasGray);
  }
  ~CairoTarget() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

void circle(cairo_t* cr) {
  // Four cubic Béziers of radius 240 about the centre 256, so the circle spans 16 to 496; k =
  // 0.5522847498 r is the usual control-point distance for a quarter circle.
  const double c = kSize / 2.0, r = 240, k = 0.5522847498 * r;
  cairo_move_to(cr, c + r, c);
  cairo_curve_to(cr, c + r, c + k, c + k, c + r, c, c + r);
  cairo_curve_to(cr, c - k, c + r, c - r, c + k, c - r, c);
  cairo_curve_to(cr, c - r, c - k, c - k, c - r, c, c - r);
  cairo_curve_to(cr, c + k, c - r, c + r, c - k, c + r, c);
  cairo_close_path(cr);
}

void BM_Cairo_FillCircleAA(benchmark::State& state) {
  const int mode = (int)state.range(0);
  // Mode 3 draws onto an ARGB32 target with an alpha plane, modes 0 to 2 onto RGB24; mode 0 is
  // opaque, the others 0.6 alpha, mode 2 with the multiply operator.
  CairoTarget t(mode == 3 ? kFormatARGB32 : kFormatRGB24);
  cairo_set_source_rgba(t.cr, 160 / 255.0, 90 / 255.0, 40 / 255.0, mode == 0 ? 1.0 : 0.6);
  if (mode == 2) cairo_set_operator(t.cr, kOperatorMultiply);
  // Built once: cairo_fill_preserve keeps the path, so every iteration fills the same circle over
  // the last one's result.
  circle(t.cr);
  for (auto _ : state) {
    cairo_fill_preserve(t.cr);
    // Flushing makes cairo finish the fill inside the timed iteration.
    cairo_surface_flush(t.surface);
  }
  // Area of the radius-240 circle, about 180956 pixels; kIsRate with kInvert turns pixels per
  // second into seconds per pixel.
  const double pixels = 3.14159265 * 240 * 240;
  state.counters["ns_per_pixel"] =
      benchmark::Counter(pixels * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(mode == 0   ? "opaque"
                 : mode == 1 ? "alpha 0.6"
                 : mode == 2 ? "alpha 0.6 + multiply"
                             : "alpha 0.6 onto alpha plane");
}
BENCHMARK(BM_Cairo_FillCircleAA)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The fill scenes of BM_FillScene. As in our scenes, the path is built once
// and kept (the preserving fill and stroke leave it in place).
struct CairoPathOut {
  // Forwards the moveTo, lineTo, curveTo and close calls of fillscenes::build to cairo's current
  // path on cr.
  cairo_t* cr;
  void moveTo(double x, double y) { cairo_move_to(cr, x, y); }
  void lineTo(double x, double y) { cairo_line_to(cr, x, y); }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
  }
  void close() { cairo_close_path(cr); }
};

void BM_Cairo_FillScene(benchmark::State& state) {
  const int scene = (int)state.range(0);
  CairoTarget t;
  cairo_set_source_rgb(t.cr, 160 / 255.0, 90 / 255.0, 40 / 255.0);
  CairoPathOut out{t.cr};
  fillscenes::build(out, scene, kSize);
  for (auto _ : state) {
    cairo_fill_preserve(t.cr);
    cairo_surface_flush(t.surface);
  }
  state.counters["fills_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  // Only scenes 1 and 2 are registered; any scene but 1 gets the star label.
  state.SetLabel(scene == 1 ? "768 glyph-like rings" : "star, 200 edges");
}
BENCHMARK(BM_Cairo_FillScene)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Cairo_StrokeWideAA(benchmark::State& state) {
  CairoTarget t;
  cairo_set_source_rgb(t.cr, 0.6, 0.35, 0.15);
  cairo_set_line_width(t.cr, 6);
  cairo_set_line_join(t.cr, kLineJoinRound);
  cairo_move_to(t.cr, 16, 16);
  // A zig-zag of 41 points: x steps by 12 from 16 to 496 and y is 496 on odd steps and 16 on even
  // ones, stroked 6 wide with round joins.
  for (int i = 1; i <= 40; ++i) cairo_line_to(t.cr, 16 + i * 12, (i % 2) ? 496 : 16);
  for (auto _ : state) {
    cairo_stroke_preserve(t.cr);
    cairo_surface_flush(t.surface);
  }
  state.counters["strokes_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Cairo_StrokeWideAA)->Unit(benchmark::kMicrosecond);

// BM_StrokeHairline's zig-zag as a line one device pixel wide without
// anti-aliasing (our hairlines are never anti-aliased).
void BM_Cairo_StrokeHairline(benchmark::State& state) {
  CairoTarget t;
  // Set after the constructor's grey setting, so it replaces it; with no transform a width of 1 is
  // one device pixel.
  cairo_set_antialias(t.cr, kAntialiasNone);
  cairo_set_source_rgb(t.cr, 0.6, 0.35, 0.15);
  cairo_set_line_width(t.cr, 1);
  cairo_move_to(t.cr, 16, 16);
  for (int i = 1; i <= 40; ++i) cairo_line_to(t.cr, 16 + i * 12, (i % 2) ? 496 : 16);
  for (auto _ : state) {
    cairo_stroke_preserve(t.cr);
    cairo_surface_flush(t.surface);
  }
  state.counters["strokes_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.SetLabel("1 px, not anti-aliased");
}
BENCHMARK(BM_Cairo_StrokeHairline)->Unit(benchmark::kMicrosecond);

// The stroke scenes of BM_StrokeScene (cairo has no stroke adjustment).
void BM_Cairo_StrokeScene(benchmark::State& state) {
  const int scene = (int)state.range(0);
  CairoTarget t;
  cairo_set_source_rgb(t.cr, 0.6, 0.35, 0.15);
  // Widths 3, 1.5 and 1 for the circle, walk and grid.
  cairo_set_line_width(t.cr, scene == 1 ? 3 : scene == 2 ? 1.5 : 1);
  cairo_set_line_join(t.cr, kLineJoinMiter);
  std::vector<double> walk;
  uint32_t seed = 5;
  double x = 256, y = 256;
  // A random walk of 300 points from a fixed seed: each step moves x and y by (seed >> 8) % 41 -
  // 20, between -20 and 20, clamped to 10..500. It is built for every scene but only scene 2 uses
  // it.
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    x = std::fmin(std::fmax(x + (double)((seed >> 8) % 41) - 20, 10), 500);
    seed = seed * 1103515245u + 12345u;
    y = std::fmin(std::fmax(y + (double)((seed >> 8) % 41) - 20, 10), 500);
    walk.push_back(x);
    walk.push_back(y);
  }
  if (scene == 1) {
    // The same four-Bézier circle as circle(), with radius 200.
    const double c = kSize / 2.0, r = 200, k = 0.5522847498 * r;
    cairo_move_to(t.cr, c + r, c);
    cairo_curve_to(t.cr, c + r, c + k, c + k, c + r, c, c + r);
    cairo_curve_to(t.cr, c - k, c + r, c - r, c + k, c - r, c);
    cairo_curve_to(t.cr, c - r, c - k, c - k, c - r, c, c - r);
    cairo_curve_to(t.cr, c + k, c - r, c + r, c - k, c + r, c);
    cairo_close_path(t.cr);
  } else if (scene == 2) {
    cairo_move_to(t.cr, 256, 256);
    for (size_t i = 0; i < walk.size(); i += 2) cairo_line_to(t.cr, walk[i], walk[i + 1]);
  }
  for (auto _ : state) {
    // Circle and walk keep their path across iterations through the preserving stroke;
    // cairo_stroke below clears the path, so each grid line is built again.
    if (scene == 1 || scene == 2) {
      cairo_stroke_preserve(t.cr);
    } else {
      // Fifty paths of two points each: rebuilt per stroke, which costs little.

      for (int i = 0; i < 50; ++i) {
        // Horizontal lines from x 10 to 500 at y 10, 20.3, 30.6 and so on.
        cairo_move_to(t.cr, 10, 10 + i * 10.3);
        cairo_line_to(t.cr, 500, 10 + i * 10.3);
        cairo_stroke(t.cr);
      }
    }
    cairo_surface_flush(t.surface);
  }
  // The grid counts 50 strokes per iteration, the other scenes one.
  state.counters["strokes_per_s"] =
      benchmark::Counter((double)state.iterations() * (scene == 3 ? 50 : 1), benchmark::Counter::kIsRate);
  state.SetLabel(scene == 1 ? "circle" : scene == 2 ? "walk" : "grid");
}
BENCHMARK(BM_Cairo_StrokeScene)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_Cairo_DrawImageScaled(benchmark::State& state) {
  // Source side 64, 512 or 2048 is scaled by 512 / side: 8 times up, 1:1 or a quarter.
  const int side = (int)state.range(0);
  CairoTarget t;
  // Four bytes a pixel, rows side * 4 bytes apart as passed to cairo below.
  std::vector<uint8_t> data((size_t)side * side * 4);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 37 + (i >> 7));
  for (auto _ : state) {
    // The source surface is made per draw: the rasteriser reads its rows afresh too.
    cairo_surface_t* img = cairo_image_surface_create_for_data(data.data(), kFormatRGB24, side, side, side * 4);
    // Save and restore keep the scale from building up across iterations.
    cairo_save(t.cr);
    cairo_scale(t.cr, (double)kSize / side, (double)kSize / side);
    cairo_set_source_surface(t.cr, img, 0, 0);
    // The filter is set on the pattern that cairo_set_source_surface just made the source.
    cairo_pattern_set_filter(cairo_get_source(t.cr), kFilterGood);
    cairo_paint(t.cr);
    cairo_restore(t.cr);
    cairo_surface_flush(t.surface);
    cairo_surface_destroy(img);
  }
  // Counts the 512 × 512 = 262144 target pixels per draw, whatever the source size.
  state.counters["Mpixel_per_s"] =
      benchmark::Counter((double)kSize * kSize * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(side < kSize ? "enlarge" : side > kSize ? "reduce" : "1:1");
}
BENCHMARK(BM_Cairo_DrawImageScaled)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);
}  // namespace
