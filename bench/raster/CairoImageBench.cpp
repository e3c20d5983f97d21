// The scenes of ImageBench.cpp drawn by cairo, for comparison in the same
// run. Only cairo's run-time library is needed: the calls used are declared
// here from its stable C interface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;
struct cairo_matrix_t {
  double xx, yx, xy, yy, x0, y0;
};
cairo_surface_t* cairo_image_surface_create(int format, int width, int height);
cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* data, int format, int width, int height,
                                                     int stride);
int cairo_format_stride_for_width(int format, int width);
void cairo_surface_destroy(cairo_surface_t* surface);
void cairo_surface_flush(cairo_surface_t* surface);
cairo_t* cairo_create(cairo_surface_t* target);
void cairo_destroy(cairo_t* cr);
void cairo_set_source_rgb(cairo_t* cr, double r, double g, double b);
void cairo_set_antialias(cairo_t* cr, int antialias);
void cairo_paint(cairo_t* cr);
void cairo_save(cairo_t* cr);
void cairo_restore(cairo_t* cr);
void cairo_transform(cairo_t* cr, const cairo_matrix_t* matrix);
void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y);
cairo_pattern_t* cairo_get_source(cairo_t* cr);
cairo_pattern_t* cairo_pattern_create_for_surface(cairo_surface_t* surface);
void cairo_pattern_destroy(cairo_pattern_t* pattern);
void cairo_pattern_set_filter(cairo_pattern_t* pattern, int filter);
void cairo_mask(cairo_t* cr, cairo_pattern_t* pattern);
}

namespace {
constexpr int kSize = 512;
constexpr int kFormatARGB32 = 0;
constexpr int kFormatRGB24 = 1;
constexpr int kFormatA8 = 2;
constexpr int kAntialiasGray = 2;
constexpr int kFilterGood = 1;

struct CairoTarget {
  cairo_surface_t* surface;
  cairo_t* cr;
  CairoTarget() {
    surface = cairo_image_surface_create(kFormatRGB24, kSize, kSize);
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

void report(benchmark::State& state, double area) {
  state.counters["Mpixel_per_s"] = benchmark::Counter(area * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Draws a side x side surface of the given format through the matrix that
// maps its unit square to the target (the rasteriser's image matrix).
void paintThrough(CairoTarget& t, std::vector<uint8_t>& data, int format, int side, const double* m) {
  // The source surface is made per draw: the rasteriser reads its rows afresh too.
  cairo_surface_t* img = cairo_image_surface_create_for_data(data.data(), format, side, side,
                                                             cairo_format_stride_for_width(format, side));
  const cairo_matrix_t mat{m[0] / side, m[1] / side, m[2] / side, m[3] / side, m[4], m[5]};
  cairo_save(t.cr);
  cairo_transform(t.cr, &mat);
  cairo_set_source_surface(t.cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(t.cr), kFilterGood);
  cairo_paint(t.cr);
  cairo_restore(t.cr);
  cairo_surface_flush(t.surface);
  cairo_surface_destroy(img);
}

std::vector<uint8_t> colourData(int side, bool alpha) {
  std::vector<uint8_t> data((size_t)side * side * 4);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 37 + (i >> 7));
  if (alpha)
    for (size_t p = 0; p < data.size() / 4; ++p) {
      // Premultiplied: no colour byte above the alpha byte.
      uint8_t* px = &data[p * 4];
      px[3] = (uint8_t)(p * 11 + (p >> 9));
      for (int c = 0; c < 3; ++c) px[c] = (uint8_t)(px[c] * px[3] / 255);
    }
  return data;
}

void BM_Cairo_ImageExact1to1(benchmark::State& state) {
  const bool alpha = state.range(0) != 0;
  CairoTarget t;
  std::vector<uint8_t> data = colourData(kSize, alpha);
  const double m[6] = {kSize, 0, 0, kSize, 0, 0};
  for (auto _ : state) paintThrough(t, data, alpha ? kFormatARGB32 : kFormatRGB24, kSize, m);
  report(state, (double)kSize * kSize);
  state.SetLabel(alpha ? "with alpha" : "opaque");
}
BENCHMARK(BM_Cairo_ImageExact1to1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The opaque scene above starts from pixels already in cairo's own four-byte
// layout; the rasteriser's starts from rows of three bytes handed over by a
// callback. Here cairo gets the same rows: each draw reads them through a
// row buffer into a fresh surface as a caller of cairo would (cairo has no
// three-byte format; a plain loop packs the pixels), then paints.
void BM_Cairo_ImageExact1to1FromRows(benchmark::State& state) {
  CairoTarget t;
  std::vector<uint8_t> rgb((size_t)kSize * kSize * 3), rowBuf((size_t)kSize * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (uint8_t)(i * 37 + (i >> 7));
  const int stride = cairo_format_stride_for_width(kFormatRGB24, kSize);
  std::vector<uint8_t> data((size_t)stride * kSize);
  const double m[6] = {kSize, 0, 0, kSize, 0, 0};
  for (auto _ : state) {
    for (int y = 0; y < kSize; ++y) {
      std::memcpy(rowBuf.data(), &rgb[(size_t)y * kSize * 3], rowBuf.size());
      auto* px = reinterpret_cast<uint32_t*>(&data[(size_t)y * stride]);
      const uint8_t* s = rowBuf.data();
      for (int x = 0; x < kSize; ++x, s += 3) px[x] = (uint32_t)s[0] << 16 | (uint32_t)s[1] << 8 | s[2];
    }
    paintThrough(t, data, kFormatRGB24, kSize, m);
  }
  report(state, (double)kSize * kSize);
  state.SetLabel("opaque, from three-byte rows");
}
BENCHMARK(BM_Cairo_ImageExact1to1FromRows)->Unit(benchmark::kMicrosecond);

// The opaque scene with its rows delivered as the rasteriser's are: each
// draw first copies every row of cairo's own layout into the surface with
// memcpy (the rasteriser's benchmark source copies each row into its row
// buffer the same way), then paints. No conversion: a lower bound for a
// caller whose pixels arrive row by row.
void BM_Cairo_ImageExact1to1RowsCopied(benchmark::State& state) {
  CairoTarget t;
  std::vector<uint8_t> rows = colourData(kSize, false);
  const int stride = cairo_format_stride_for_width(kFormatRGB24, kSize);
  std::vector<uint8_t> data((size_t)stride * kSize);
  const double m[6] = {kSize, 0, 0, kSize, 0, 0};
  for (auto _ : state) {
    for (int y = 0; y < kSize; ++y) std::memcpy(&data[(size_t)y * stride], &rows[(size_t)y * kSize * 4], kSize * 4);
    paintThrough(t, data, kFormatRGB24, kSize, m);
  }
  report(state, (double)kSize * kSize);
  state.SetLabel("opaque, rows copied in first");
}
BENCHMARK(BM_Cairo_ImageExact1to1RowsCopied)->Unit(benchmark::kMicrosecond);

void BM_Cairo_ImageMask(benchmark::State& state) {
  const int side = (int)state.range(0);
  CairoTarget t;
  const int stride = cairo_format_stride_for_width(kFormatA8, side);
  std::vector<uint8_t> data((size_t)stride * side, 0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) data[(size_t)y * stride + x] = (((x / 3) ^ (y / 5)) & 1) ? 255 : 0;
  cairo_set_source_rgb(t.cr, 160 / 255.0, 90 / 255.0, 40 / 255.0);
  const cairo_matrix_t mat{(double)kSize / side, 0, 0, (double)kSize / side, 0, 0};
  for (auto _ : state) {
    cairo_surface_t* mask = cairo_image_surface_create_for_data(data.data(), kFormatA8, side, side, stride);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
    cairo_pattern_set_filter(pattern, kFilterGood);
    cairo_save(t.cr);
    cairo_transform(t.cr, &mat);
    cairo_mask(t.cr, pattern);
    cairo_restore(t.cr);
    cairo_surface_flush(t.surface);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(mask);
  }
  report(state, (double)kSize * kSize);
  state.SetLabel(side < kSize ? "enlarge" : side > kSize ? "reduce" : "1:1");
}
BENCHMARK(BM_Cairo_ImageMask)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_Cairo_ImageTurned(benchmark::State& state) {
  const int kind = (int)state.range(0);
  CairoTarget t;
  std::vector<uint8_t> data = colourData(kSize, false);
  const double turns[3][6] = {
      {0, kSize, -kSize, 0, kSize, 0}, {kSize - 64, 0, -64, kSize, 64, 0}, {kSize, 48, 0, kSize - 48, 0, 0}};
  const double* m = turns[kind];
  for (auto _ : state) paintThrough(t, data, kFormatRGB24, kSize, m);
  report(state, std::fabs(m[0] * m[3] - m[1] * m[2]));
  state.SetLabel(kind == 0 ? "quarter turn" : kind == 1 ? "rows shifted" : "vertical shear");
}
BENCHMARK(BM_Cairo_ImageTurned)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}  // namespace
