// Image and mask drawing in megapixels of output per second: exact 1:1,
// images with alpha, stencil masks unscaled and scaled, a quarter turn,
// rows shifted sideways and a vertical shear. CairoImageBench.cpp draws the
// same scenes with cairo.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/raster/splash/SplashRaster.h"

namespace {
constexpr int kSize = 512;

struct Target {
  SplashRasterBitmap* bitmap;
  SplashRasterContext* ctx;
  explicit Target(int mode = splashModeBGR8) {
    bitmap = splashRasterBitmapCreate(kSize, kSize, 4, mode, 0, 1);
    ctx = splashRasterCreate(bitmap, 1, nullptr, nullptr);
    const uint8_t white[3] = {255, 255, 255};
    splashRasterClear(ctx, white, 255);
    const uint8_t color[3] = {40, 90, 160};
    splashRasterSetFillColor(ctx, splashPaintColorCreate(color));
  }
  ~Target() {
    splashRasterDestroy(ctx);
    splashRasterBitmapFree(bitmap);
  }
};

// Source rows from memory: colour (three bytes a pixel, with an alpha byte
// each when asked) or mask bytes (0 or 1, in blocks like glyph strokes).
struct Source {
  int w, h, comps, row = 0;
  std::vector<uint8_t> pixels, alpha;
  Source(int w_, int h_, int comps_) : w(w_), h(h_), comps(comps_), pixels((size_t)w_ * h_ * comps_), alpha((size_t)w_ * h_) {
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = comps == 1 ? (uint8_t)((((i % w) / 3) ^ ((i / w) / 5)) & 1) : (uint8_t)(i * 37 + (i >> 7));
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = (uint8_t)(i * 11 + (i >> 9));
  }
  static int read(void* data, uint8_t* out, uint8_t* alphaOut) {
    auto* s = static_cast<Source*>(data);
    const size_t r = (size_t)(s->row % s->h);
    std::memcpy(out, &s->pixels[r * s->w * s->comps], (size_t)s->w * s->comps);
    if (alphaOut) std::memcpy(alphaOut, &s->alpha[r * s->w], (size_t)s->w);
    ++s->row;
    return 1;
  }
};

void report(benchmark::State& state, double area) {
  state.counters["Mpixel_per_s"] = benchmark::Counter(area * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Under the normal extent rule a scale of side - 1 at origin 0.5 covers
// exactly side pixels: each sample lands on one pixel. 0 opaque, 1 with
// alpha, 2 opaque into a red-green-blue target (samples stored as they
// come; the others store blue first, as cairo does).
void BM_ImageExact1to1(benchmark::State& state) {
  const int kind = (int)state.range(0);
  const int mode = kind == 2 ? splashModeRGB8 : splashModeBGR8;
  Target t(mode);
  Source s(kSize, kSize, 3);
  const double m[6] = {kSize - 1, 0, 0, kSize - 1, 0.5, 0.5};
  for (auto _ : state) {
    s.row = 0;
    splashRasterDrawImage(t.ctx, Source::read, &s, mode, kind == 1 ? 1 : 0, kSize, kSize, m);
    benchmark::ClobberMemory();
  }
  report(state, (double)kSize * kSize);
  state.SetLabel(kind == 0 ? "opaque" : kind == 1 ? "with alpha" : "opaque, RGB target");
}
BENCHMARK(BM_ImageExact1to1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A stencil mask of the given side over the whole target.
void BM_ImageMask(benchmark::State& state) {
  const int side = (int)state.range(0);
  Target t;
  Source s(side, side, 1);
  const double m[6] = {kSize, 0, 0, kSize, 0, 0};
  for (auto _ : state) {
    s.row = 0;
    splashRasterFillImageMask(t.ctx, Source::read, &s, side, side, m, 0);
    benchmark::ClobberMemory();
  }
  report(state, (double)kSize * kSize);
  state.SetLabel(side < kSize ? "enlarge" : side > kSize ? "reduce" : "1:1");
}
BENCHMARK(BM_ImageMask)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// A 512 x 512 image under other matrices: 0 quarter turn, 1 rows shifted
// sideways (the top edge 64 pixels right of the bottom one), 2 columns
// sheared vertically (the right edge 48 pixels lower).
void BM_ImageTurned(benchmark::State& state) {
  const int kind = (int)state.range(0);
  Target t;
  Source s(kSize, kSize, 3);
  const double turns[3][6] = {
      {0, kSize, -kSize, 0, kSize, 0}, {kSize - 64, 0, -64, kSize, 64, 0}, {kSize, 48, 0, kSize - 48, 0, 0}};
  const double* m = turns[kind];
  for (auto _ : state) {
    s.row = 0;
    splashRasterDrawImage(t.ctx, Source::read, &s, splashModeBGR8, 0, kSize, kSize, m);
    benchmark::ClobberMemory();
  }
  report(state, std::fabs(m[0] * m[3] - m[1] * m[2]));
  state.SetLabel(kind == 0 ? "quarter turn" : kind == 1 ? "rows shifted" : "vertical shear");
}
BENCHMARK(BM_ImageTurned)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}  // namespace
