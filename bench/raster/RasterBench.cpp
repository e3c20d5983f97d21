// Rasteriser speed: anti-aliased fills per compositing mode (nanoseconds
// per covered pixel), strokes per second, and image scaling (megapixels of
// output per second). CairoBench.cpp draws the same scenes with cairo.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/raster/splash/SplashRaster.h"
#include "engine/raster/splash/SplashRasterStroke.h"
#include "bench/raster/FillScenes.h"

namespace {
constexpr int kSize = 512;

void blendMultiply(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode <= 1 ? 1 : 3;
  for (int i = 0; i < n; ++i) out[i] = (uint8_t)((src[i] * dest[i]) / 255);
}

struct Target {
  SplashRasterBitmap* bitmap;
  SplashRasterContext* ctx;
  explicit Target(bool aa, bool alpha = false) {
    bitmap = splashRasterBitmapCreate(kSize, kSize, 4, splashModeBGR8, alpha ? 1 : 0, 1);
    ctx = splashRasterCreate(bitmap, aa ? 1 : 0, nullptr, nullptr);
    const uint8_t white[3] = {255, 255, 255};
    splashRasterClear(ctx, white, 255);
    const uint8_t color[3] = {40, 90, 160};
    splashRasterSetFillColor(ctx, splashPaintColorCreate(color));
    splashRasterSetStrokeColor(ctx, splashPaintColorCreate(color));
  }
  ~Target() {
    splashRasterDestroy(ctx);
    splashRasterBitmapFree(bitmap);
  }
};

// A circle of radius 240 at the centre as four cubic arcs.
SplashRasterPath* circlePath() {
  SplashRasterPath* p = splashRasterPathCreate();
  const double c = kSize / 2.0, r = 240, k = 0.5522847498 * r;
  splashRasterPathMoveTo(p, c + r, c);
  splashRasterPathCurveTo(p, c + r, c + k, c + k, c + r, c, c + r);
  splashRasterPathCurveTo(p, c - k, c + r, c - r, c + k, c - r, c);
  splashRasterPathCurveTo(p, c - r, c - k, c - k, c - r, c, c - r);
  splashRasterPathCurveTo(p, c + k, c - r, c + r, c - k, c + r, c);
  splashRasterPathClose(p);
  return p;
}

// The compositing mode: 0 opaque, 1 with alpha, 2 with a blend function,
// 3 with alpha onto a target that has an alpha plane.
void BM_FillCircleAA(benchmark::State& state) {
  const int mode = (int)state.range(0);
  Target t(true, mode == 3);
  if (mode >= 1) splashRasterSetFillAlpha(t.ctx, 0.6);
  if (mode == 2) splashRasterSetBlendFunction(t.ctx, blendMultiply);
  SplashRasterPath* p = circlePath();
  for (auto _ : state) {
    splashRasterFillPath(t.ctx, p, 0);
    benchmark::ClobberMemory();
  }
  const double pixels = 3.14159265 * 240 * 240;
  state.counters["ns_per_pixel"] =
      benchmark::Counter(pixels * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(mode == 0   ? "opaque"
                 : mode == 1 ? "alpha 0.6"
                 : mode == 2 ? "alpha 0.6 + blend"
                             : "alpha 0.6 onto alpha plane");
  splashRasterPathFree(p);
}
BENCHMARK(BM_FillCircleAA)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// Fill scenes beyond the one circle: 1 a page of glyph-like shapes (768
// small rings of four arcs each way, with a stem, as one path), 2 a star
// of 100 points (200 straight edges). Both by the non-zero rule, opaque.
struct SplashPathOut {
  SplashRasterPath* p;
  void moveTo(double x, double y) { splashRasterPathMoveTo(p, x, y); }
  void lineTo(double x, double y) { splashRasterPathLineTo(p, x, y); }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    splashRasterPathCurveTo(p, x1, y1, x2, y2, x3, y3);
  }
  void close() { splashRasterPathClose(p); }
};

SplashRasterPath* fillScenePath(int scene) {
  SplashPathOut out{splashRasterPathCreate()};
  fillscenes::build(out, scene, kSize);
  return out.p;
}

void BM_FillScene(benchmark::State& state) {
  const int scene = (int)state.range(0);
  Target t(true);
  SplashRasterPath* p = fillScenePath(scene);
  for (auto _ : state) {
    splashRasterFillPath(t.ctx, p, 0);
    benchmark::ClobberMemory();
  }
  state.counters["fills_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.SetLabel(scene == 1 ? "768 glyph-like rings" : "star, 200 edges");
  splashRasterPathFree(p);
}
BENCHMARK(BM_FillScene)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A zig-zag polyline of 40 segments, 6 units wide, round joins.
SplashRasterPath* zigzag() {
  SplashRasterPath* p = splashRasterPathCreate();
  splashRasterPathMoveTo(p, 16, 16);
  for (int i = 1; i <= 40; ++i) splashRasterPathLineTo(p, 16 + i * 12, (i % 2) ? 496 : 16);
  return p;
}

void BM_StrokeWideAA(benchmark::State& state) {
  Target t(true);
  splashRasterSetLineWidth(t.ctx, 6);
  splashRasterSetLineJoin(t.ctx, splashLineJoinRound);
  SplashRasterPath* p = zigzag();
  for (auto _ : state) {
    splashRasterStrokePath(t.ctx, p);
    benchmark::ClobberMemory();
  }
  state.counters["strokes_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  splashRasterPathFree(p);
}
BENCHMARK(BM_StrokeWideAA)->Unit(benchmark::kMicrosecond);

void BM_StrokeHairline(benchmark::State& state) {
  Target t(false);
  SplashRasterPath* p = zigzag();
  for (auto _ : state) {
    splashRasterStrokePath(t.ctx, p);
    benchmark::ClobberMemory();
  }
  state.counters["strokes_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  splashRasterPathFree(p);
}
BENCHMARK(BM_StrokeHairline)->Unit(benchmark::kMicrosecond);

// More stroke scenes: 1 a circle of radius 200 (four arcs) 3 wide with
// miter joins, 2 a random walk of 300 segments 1.5 wide, 3 fifty separate
// grid lines 1 wide with stroke adjustment. The second argument 1 draws the
// outlines through the general fill instead of piece by piece.
SplashRasterPath* strokeScenePath(int scene, int line) {
  SplashRasterPath* p = splashRasterPathCreate();
  if (scene == 1) {
    const double c = kSize / 2.0, r = 200, k = 0.5522847498 * r;
    splashRasterPathMoveTo(p, c + r, c);
    splashRasterPathCurveTo(p, c + r, c + k, c + k, c + r, c, c + r);
    splashRasterPathCurveTo(p, c - k, c + r, c - r, c + k, c - r, c);
    splashRasterPathCurveTo(p, c - r, c - k, c - k, c - r, c, c - r);
    splashRasterPathCurveTo(p, c + k, c - r, c + r, c - k, c + r, c);
    splashRasterPathClose(p);
  } else if (scene == 2) {
    uint32_t seed = 5;
    double x = 256, y = 256;
    splashRasterPathMoveTo(p, x, y);
    for (int i = 0; i < 300; ++i) {
      seed = seed * 1103515245u + 12345u;
      x = std::fmin(std::fmax(x + (double)((seed >> 8) % 41) - 20, 10), 500);
      seed = seed * 1103515245u + 12345u;
      y = std::fmin(std::fmax(y + (double)((seed >> 8) % 41) - 20, 10), 500);
      splashRasterPathLineTo(p, x, y);
    }
  } else {
    splashRasterPathMoveTo(p, 10, 10 + line * 10.3);
    splashRasterPathLineTo(p, 500, 10 + line * 10.3);
  }
  return p;
}

void BM_StrokeScene(benchmark::State& state) {
  const int scene = (int)state.range(0);
  Target t(true);
  splashRasterSetLineWidth(t.ctx, scene == 1 ? 3 : scene == 2 ? 1.5 : 1);
  splashRasterSetStrokeAdjust(t.ctx, scene == 3 ? 1 : 0);
  std::vector<SplashRasterPath*> paths;
  for (int i = 0; i < (scene == 3 ? 50 : 1); ++i) paths.push_back(strokeScenePath(scene, i));
  splashRasterStrokeSetGeneralOnly((int)state.range(1));
  for (auto _ : state) {
    for (SplashRasterPath* p : paths) splashRasterStrokePath(t.ctx, p);
    benchmark::ClobberMemory();
  }
  splashRasterStrokeSetGeneralOnly(0);
  state.counters["strokes_per_s"] =
      benchmark::Counter((double)state.iterations() * paths.size(), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(scene == 1 ? "circle" : scene == 2 ? "walk" : "grid") +
                 (state.range(1) ? ", general fill" : ""));
  for (SplashRasterPath* p : paths) splashRasterPathFree(p);
}
BENCHMARK(BM_StrokeScene)->ArgsProduct({{1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

struct Image {
  int w, h, row = 0;
  std::vector<uint8_t> pixels;
  Image(int w_, int h_) : w(w_), h(h_), pixels((size_t)w_ * h_ * 3) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i * 37 + (i >> 7));
  }
  static int read(void* data, uint8_t* out, uint8_t*) {
    auto* im = static_cast<Image*>(data);
    std::memcpy(out, &im->pixels[(size_t)(im->row % im->h) * im->w * 3], (size_t)im->w * 3);
    ++im->row;
    return 1;
  }
};

// Draws a source of the given side over the whole 512 x 512 target.
void BM_DrawImageScaled(benchmark::State& state) {
  const int side = (int)state.range(0);
  Target t(true);
  Image im(side, side);
  const double m[6] = {kSize, 0, 0, kSize, 0, 0};
  for (auto _ : state) {
    im.row = 0;
    splashRasterDrawImage(t.ctx, Image::read, &im, splashModeBGR8, 0, side, side, m);
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel_per_s"] =
      benchmark::Counter((double)kSize * kSize * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(side < kSize ? "enlarge" : side > kSize ? "reduce" : "1:1");
}
BENCHMARK(BM_DrawImageScaled)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// A tiny image drawn a million pixels wide: only the visible part costs.
void BM_DrawImageHugeVisiblePart(benchmark::State& state) {
  Target t(false);
  Image im(4, 4);
  const double m[6] = {1e6, 0, 0, 1e6, -5e5, -5e5};
  for (auto _ : state) {
    im.row = 0;
    splashRasterDrawImage(t.ctx, Image::read, &im, splashModeBGR8, 0, 4, 4, m);
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel_per_s"] =
      benchmark::Counter((double)kSize * kSize * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawImageHugeVisiblePart)->Unit(benchmark::kMicrosecond);
}  // namespace
