// Fills draw interior runs, constant-alpha mixes and blends with run
// kernels instead of one pipe call per pixel, and without clip paths take
// pixel coverage straight from sub-pixel spans instead of the bit buffer.
// Every scene of the table is drawn twice over the same random backdrop,
// once as usual and once forced through the bit buffer and the general pipe
// for every pixel, and the two must agree in every colour and alpha byte. A
// kernel that rounds differently, writes the wrong byte order, overruns a
// run or counts an edge pixel's coverage wrongly fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/raster/splash/SplashGlyphBitmap.h"
#include "tests/raster/RasterTestUtil.h"

namespace {
constexpr int kW = 83, kH = 61;

void blendMultiply(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode <= 1 ? 1 : 3;
  for (int i = 0; i < n; ++i) out[i] = (uint8_t)((src[i] * dest[i]) / 255);
}

void blendDifference(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode <= 1 ? 1 : 3;
  for (int i = 0; i < n; ++i) out[i] = (uint8_t)std::abs(src[i] - dest[i]);
}

uint32_t next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 16;
}

// 0: circle, 1: star (self-crossing), 2: a frame wider than the target with
// a hole, 3: random polygons, 4: a comb whose rows cross many edges.
PathPtr shape(int kind, uint32_t& seed) {
  PathPtr p = makePath();
  SplashRasterPath* r = p.get();
  if (kind == 0) {
    const double cx = 41.3, cy = 30.6, rad = 27.7, k = 0.5522847498 * rad;
    splashRasterPathMoveTo(r, cx + rad, cy);
    splashRasterPathCurveTo(r, cx + rad, cy + k, cx + k, cy + rad, cx, cy + rad);
    splashRasterPathCurveTo(r, cx - k, cy + rad, cx - rad, cy + k, cx - rad, cy);
    splashRasterPathCurveTo(r, cx - rad, cy - k, cx - k, cy - rad, cx, cy - rad);
    splashRasterPathCurveTo(r, cx + k, cy - rad, cx + rad, cy - k, cx + rad, cy);
    splashRasterPathClose(r);
  } else if (kind == 1) {
    for (int i = 0; i < 5; ++i) {
      const double a = -3.14159265358979 / 2 + i * 4 * 3.14159265358979 / 5;
      const double x = 41 + 40 * std::cos(a), y = 31 + 30 * std::sin(a);
      if (i == 0)
        splashRasterPathMoveTo(r, x, y);
      else
        splashRasterPathLineTo(r, x, y);
    }
    splashRasterPathClose(r);
  } else if (kind == 2) {
    splashRasterPathMoveTo(r, -3, -2);
    splashRasterPathLineTo(r, 90, -2);
    splashRasterPathLineTo(r, 90, 70);
    splashRasterPathLineTo(r, -3, 70);
    splashRasterPathClose(r);
    splashRasterPathMoveTo(r, 20.3, 20.6);
    splashRasterPathLineTo(r, 20.3, 40.1);
    splashRasterPathLineTo(r, 61.7, 40.1);
    splashRasterPathLineTo(r, 61.7, 20.6);
    splashRasterPathClose(r);
  } else if (kind == 4) {
    splashRasterPathMoveTo(r, 2.2, 55.5);
    for (int i = 0; i < 12; ++i) {
      splashRasterPathLineTo(r, 3.1 + 6.5 * i, 3.3 + (i % 3) * 0.7);
      splashRasterPathLineTo(r, 6.4 + 6.5 * i, 50.2 - (i % 4) * 1.3);
    }
    splashRasterPathLineTo(r, 80.6, 57.9);
    splashRasterPathClose(r);
  } else {
    for (int sp = 0; sp < 2; ++sp) {
      const int n = 3 + next(seed) % 7;
      for (int i = 0; i < n; ++i) {
        const double x = (next(seed) % 9300) / 100.0 - 5, y = (next(seed) % 7100) / 100.0 - 5;
        if (i == 0)
          splashRasterPathMoveTo(r, x, y);
        else
          splashRasterPathLineTo(r, x, y);
      }
      splashRasterPathClose(r);
    }
  }
  return p;
}

struct Scene {
  int mode;
  bool alphaPlane;
  bool aa;
  double alpha;
  int blend;  // 0 none, 1 multiply, 2 difference
  int clip;   // 0 none, 1 rectangle, 2 star path
  int kind;
  bool evenOdd;
  bool stroke;
};

// Draws the scene over a backdrop made from seed; returns colour bytes
// followed by alpha bytes.
std::vector<uint8_t> draw(const Scene& sc, uint32_t seed, bool generalOnly) {
  Canvas cv(kW, kH, sc.mode, sc.aa, sc.alphaPlane, 4);
  const int rowLen = splashRasterBitmapRowLength(cv.b());
  uint8_t* block = splashRasterBitmapBlock(cv.b());
  for (int i = 0; i < rowLen * kH; ++i) block[i] = (uint8_t)next(seed);
  if (cv.b()->alpha)
    for (int i = 0; i < kW * kH; ++i) {
      // Every third row opaque (long opaque stretches), the others with many
      // fully transparent and fully opaque pixels and the rest at random.
      const uint32_t v = next(seed);
      cv.b()->alpha[i] = (i / kW) % 3 == 0 ? 255 : (v & 3) == 0 ? 0 : (v & 3) == 1 ? 255 : (uint8_t)(v >> 4);
    }
  cv.setFill((uint8_t)next(seed), (uint8_t)next(seed), (uint8_t)next(seed));
  cv.setStroke((uint8_t)next(seed), (uint8_t)next(seed), (uint8_t)next(seed));
  splashRasterSetFillAlpha(cv.c(), sc.alpha);
  splashRasterSetStrokeAlpha(cv.c(), sc.alpha);
  if (sc.blend == 1) splashRasterSetBlendFunction(cv.c(), blendMultiply);
  if (sc.blend == 2) splashRasterSetBlendFunction(cv.c(), blendDifference);
  if (sc.clip == 1) {
    PathPtr r = rectPath(5.3, 7.6, 70.2, 50.9);
    splashRasterClipToPath(cv.c(), r.get(), 0);
  } else if (sc.clip == 2) {
    uint32_t s2 = 1;
    PathPtr r = shape(1, s2);
    splashRasterClipToPath(cv.c(), r.get(), 1);
  }
  PathPtr p = shape(sc.kind, seed);
  splashPipeSetGeneralOnly(generalOnly ? 1 : 0);
  splashRasterFillPath(cv.c(), p.get(), sc.evenOdd ? 1 : 0);
  if (sc.stroke) {
    splashRasterSetLineWidth(cv.c(), 3.5);
    splashRasterStrokePath(cv.c(), p.get());
  }
  splashPipeSetGeneralOnly(0);
  std::vector<uint8_t> out(block, block + (size_t)rowLen * kH);
  if (cv.b()->alpha) out.insert(out.end(), cv.b()->alpha, cv.b()->alpha + kW * kH);
  return out;
}

TEST(FillRuns, MatchTheGeneralPipeByteForByte) {
  int scenes = 0;
  for (int mode : {splashModeMono1, splashModeMono8, splashModeRGB8, splashModeBGR8})
    for (bool alphaPlane : {false, true})
      for (bool aa : {true, false})
        for (double alpha : {1.0, 0.6, 0.15, 0.0})
          for (int blend : {0, 1, 2})
            for (int clip : {0, 1, 2})
              for (int kind : {0, 1, 2, 3, 4}) {
                const Scene sc{mode, alphaPlane, aa, alpha, blend, clip, kind, (scenes & 1) != 0, scenes % 3 == 0};
                const uint32_t seed = 77 + (uint32_t)scenes++;
                const std::vector<uint8_t> fast = draw(sc, seed, false), general = draw(sc, seed, true);
                ASSERT_EQ(fast.size(), general.size());
                size_t at = 0;
                while (at < fast.size() && fast[at] == general[at]) ++at;
                ASSERT_EQ(at, fast.size()) << "mode " << mode << " alpha plane " << alphaPlane << " aa " << aa
                                           << " alpha " << alpha << " blend " << blend << " clip " << clip
                                           << " shape " << kind << " eo " << sc.evenOdd << " stroke " << sc.stroke
                                           << ": first difference at byte " << at;
              }
}

// Rows with several spans per sub-row are drawn by collecting each pixel's
// coverage when the spans lie close together, and by stepping from span
// end to span end when they are few across a wide row. A target wider than
// the table's has both: a wide ring (two sides far apart), a row of small
// rings with stems (dense), and a long comb, under both rules and the
// kernels, each drawn fast and held to the general pipe.
TEST(FillRuns, WideRowsOfSparseAndDenseSpans) {
  for (int mode : {splashModeMono8, splashModeRGB8, splashModeBGR8})
    for (int paint = 0; paint < 4; ++paint)
      for (int evenOdd = 0; evenOdd < 2; ++evenOdd) {
        auto draw = [&](bool generalOnly) {
          Canvas cv(620, 46, mode, true, paint == 3, 4);
          uint8_t* block = splashRasterBitmapBlock(cv.b());
          const int rowLen = splashRasterBitmapRowLength(cv.b());
          for (int i = 0; i < rowLen * 46; ++i) block[i] = (uint8_t)(i * 29 + (i >> 6));
          if (cv.b()->alpha)
            for (int i = 0; i < 620 * 46; ++i) cv.b()->alpha[i] = (uint8_t)((i % 5) ? 255 : i * 7);
          cv.setFill(30, 140, 220);
          if (paint) splashRasterSetFillAlpha(cv.c(), 0.55);
          if (paint == 2) splashRasterSetBlendFunction(cv.c(), blendMultiply);
          PathPtr p = makePath();
          auto ellipse = [&](double cx, double cy, double rx, double ry, double dir) {
            const double kx = 0.5522847498 * rx, ky = 0.5522847498 * ry * dir;
            splashRasterPathMoveTo(p.get(), cx + rx, cy);
            splashRasterPathCurveTo(p.get(), cx + rx, cy + ky, cx + kx, cy + dir * ry, cx, cy + dir * ry);
            splashRasterPathCurveTo(p.get(), cx - kx, cy + dir * ry, cx - rx, cy + ky, cx - rx, cy);
            splashRasterPathCurveTo(p.get(), cx - rx, cy - ky, cx - kx, cy - dir * ry, cx, cy - dir * ry);
            splashRasterPathCurveTo(p.get(), cx + kx, cy - dir * ry, cx + rx, cy - ky, cx + rx, cy);
            splashRasterPathClose(p.get());
          };
          ellipse(310.3, 23.1, 300.2, 21.7, 1);
          ellipse(310.3, 23.1, 296.6, 18.2, -1);
          for (int i = 0; i < 30; ++i) {
            ellipse(40.7 + 17.3 * i, 22.4, 5.1, 6.3, 1);
            ellipse(40.7 + 17.3 * i, 22.4, 2.6, 3.9, -1);
            splashRasterPathMoveTo(p.get(), 46.9 + 17.3 * i, 13.6);
            splashRasterPathLineTo(p.get(), 48.55 + 17.3 * i, 13.6);
            splashRasterPathLineTo(p.get(), 48.55 + 17.3 * i, 28.9);
            splashRasterPathLineTo(p.get(), 46.9 + 17.3 * i, 28.9);
            splashRasterPathClose(p.get());
          }
          splashRasterPathMoveTo(p.get(), 20.2, 44.5);
          for (int i = 0; i < 40; ++i) {
            splashRasterPathLineTo(p.get(), 21.1 + 14.5 * i, 35.3 + (i % 3) * 0.7);
            splashRasterPathLineTo(p.get(), 24.4 + 14.5 * i, 43.2 - (i % 4) * 1.3);
          }
          splashRasterPathClose(p.get());
          splashPipeSetGeneralOnly(generalOnly ? 1 : 0);
          splashRasterFillPath(cv.c(), p.get(), evenOdd);
          splashPipeSetGeneralOnly(0);
          std::vector<uint8_t> out(block, block + (size_t)rowLen * 46);
          if (cv.b()->alpha) out.insert(out.end(), cv.b()->alpha, cv.b()->alpha + 620 * 46);
          return out;
        };
        const std::vector<uint8_t> fast = draw(false), general = draw(true);
        ASSERT_EQ(fast.size(), general.size());
        size_t at = 0;
        while (at < fast.size() && fast[at] == general[at]) ++at;
        ASSERT_EQ(at, fast.size()) << "mode " << mode << " paint " << paint << " eo " << evenOdd
                                   << ": first difference at byte " << at;
      }
}

// A column of single pixels (a steep hairline) drawn in one call steps the
// run kernels a row at a time; it must match splashRasterDrawPixel pixel by
// pixel in every byte and leave the pipe where that leaves it, on every
// target, paint, clip and noClip, for columns that start above, end below
// or stray beside the bitmap. The paints include ones without a kernel (a
// soft mask, a 1-bit target, the general-only switch) that take the
// per-pixel route.
TEST(FillRuns, PixelColumnsMatchThePixelRoute) {
  int kernelColumns = 0, cases = 0;
  for (int mode : {splashModeMono1, splashModeMono8, splashModeRGB8, splashModeBGR8})
    for (bool alphaPlane : {false, true})
      for (int paint = 0; paint < 7; ++paint)  // opaque, alpha .6, alpha 0, shape, blend, soft mask, general only
        for (int clip : {0, 1, 2})
          for (int noClip : {0, 1}) {
            uint32_t seed = 4099 + (uint32_t)cases++;
            const int y0 = (int)(next(seed) % (kH + 20)) - 10, n = (int)(next(seed) % 90);
            std::vector<int> xs((size_t)n + 1);
            int x = (int)(next(seed) % kW);
            for (int& v : xs) {
              // Mostly a steep walk, sometimes a jump beside the bitmap.
              x += (int)(next(seed) % 3) - 1;
              v = next(seed) % 16 == 0 ? (next(seed) % 2 ? -1 - (int)(next(seed) % 4) : kW + (int)(next(seed) % 4)) : x;
            }
            int runKind = -1;
            struct End {
              int x, y;
              std::ptrdiff_t dest, destAlpha;
            };
            auto draw = [&](bool column, End* end) {
              uint32_t s = seed;
              Canvas cv(kW, kH, mode, false, alphaPlane, 4);
              const int rowLen = splashRasterBitmapRowLength(cv.b());
              uint8_t* block = splashRasterBitmapBlock(cv.b());
              for (int i = 0; i < rowLen * kH; ++i) block[i] = (uint8_t)next(s);
              if (cv.b()->alpha)
                for (int i = 0; i < kW * kH; ++i) {
                  const uint32_t v = next(s);
                  cv.b()->alpha[i] = (v & 3) == 0 ? 0 : (v & 3) == 1 ? 255 : (uint8_t)(v >> 4);
                }
              cv.setFill((uint8_t)next(s), (uint8_t)next(s), (uint8_t)next(s));
              if (paint == 4) splashRasterSetBlendFunction(cv.c(), blendDifference);
              if (paint == 5) {
                SplashRasterBitmap* m = splashRasterBitmapCreate(kW, kH, 1, splashModeMono8, 0, 1);
                for (int i = 0; i < m->rowSize * kH; ++i) m->data[i] = (uint8_t)next(s);
                EXPECT_EQ(splashRasterSetSoftMask(cv.c(), m), splashOk);
              }
              if (clip == 1) {
                PathPtr r = rectPath(5.3, 7.6, 70.2, 50.9);
                splashRasterClipToPath(cv.c(), r.get(), 0);
              } else if (clip == 2) {
                uint32_t s2 = 1;
                PathPtr r = shape(1, s2);
                splashRasterClipToPath(cv.c(), r.get(), 1);
              }
              const double alpha = paint == 1 ? 0.6 : paint == 2 ? 0.0 : paint == 3 ? 0.8 : paint == 4 ? 0.7 : 1.0;
              splashPipeSetGeneralOnly(paint == 6 ? 1 : 0);
              SplashPipe pipe;
              splashPipeInit(cv.c(), 0, cv.c()->state->fillPaint, nullptr, alpha, paint == 3 ? 1 : 0, 0, 0, &pipe);
              splashPipeSetGeneralOnly(0);
              if (paint == 3) pipe.shape = 0.45;
              runKind = pipe.runKind;
              if (column) {
                splashRasterDrawPixelColumn(cv.c(), &pipe, y0, n, xs.data(), noClip);
              } else {
                for (int i = 0; i < n; ++i) splashRasterDrawPixel(y0 + i, cv.c(), &pipe, xs[i], noClip);
              }
              *end = {pipe.x, pipe.y, pipe.dest - cv.b()->data, pipe.destAlpha ? pipe.destAlpha - cv.b()->alpha : -1};
              std::vector<uint8_t> out(block, block + (size_t)rowLen * kH);
              if (cv.b()->alpha) out.insert(out.end(), cv.b()->alpha, cv.b()->alpha + kW * kH);
              return out;
            };
            End e1{}, e2{};
            const std::vector<uint8_t> fast = draw(true, &e1), general = draw(false, &e2);
            if (runKind) ++kernelColumns;
            ASSERT_EQ(fast.size(), general.size());
            size_t at = 0;
            while (at < fast.size() && fast[at] == general[at]) ++at;
            ASSERT_EQ(at, fast.size()) << "mode " << mode << " alpha plane " << alphaPlane << " paint " << paint
                                       << " clip " << clip << " noClip " << noClip << " y0 " << y0 << " n " << n
                                       << ": first difference at byte " << at;
            EXPECT_TRUE(e1.x == e2.x && e1.y == e2.y && e1.dest == e2.dest && e1.destAlpha == e2.destAlpha)
                << "pipe left elsewhere: mode " << mode << " paint " << paint << " clip " << clip;
          }
  // Without kernels taken the comparison would hold the general pipe to itself.
  EXPECT_GT(kernelColumns, cases / 3);
}

// Which fills get a kernel. Without kernels (or with the switch not taking
// effect) the table above would compare the general pipe with itself.
TEST(FillRuns, KernelsAreChosenOnlyForPlainSolidPaint) {
  Canvas cv(16, 4, splashModeRGB8, true);
  cv.setFill(10, 20, 30);
  SplashPipe pipe;
  splashPipeInit(cv.c(), 0, cv.c()->state->fillPaint, nullptr, 0.5, 1, 0, 0, &pipe);
  EXPECT_EQ(pipe.runKind, splashPipeKindMix);
  splashPipeSetGeneralOnly(1);
  splashPipeInit(cv.c(), 0, cv.c()->state->fillPaint, nullptr, 0.5, 1, 0, 0, &pipe);
  EXPECT_EQ(pipe.runKind, splashPipeKindNone);
  splashPipeSetGeneralOnly(0);
  splashPipeInit(cv.c(), 0, cv.c()->state->fillPaint, nullptr, 1.0, 0, 0, 0, &pipe);
  EXPECT_EQ(pipe.runKind, splashPipeKindOpaque);
  splashPipeInit(cv.c(), 0, cv.c()->state->fillPaint, nullptr, 0.5, 1, 1, 0, &pipe);
  EXPECT_EQ(pipe.runKind, splashPipeKindNone) << "a non-isolated group needs the correction";
  const uint8_t colour[3] = {1, 2, 3};
  splashPipeInit(cv.c(), 0, nullptr, colour, 0.5, 1, 0, 0, &pipe);
  EXPECT_EQ(pipe.runKind, splashPipeKindNone) << "a caller's colour buffer changes per pixel";
  splashRasterSetBlendFunction(cv.c(), blendMultiply);
  splashPipeInit(cv.c(), 0, cv.c()->state->fillPaint, nullptr, 0.5, 1, 0, 0, &pipe);
  EXPECT_EQ(pipe.runKind, splashPipeKindBlend);
  Canvas grey(16, 4, splashModeMono1, true);
  grey.setFill(10, 20, 30);
  splashPipeInit(grey.c(), 0, grey.c()->state->fillPaint, nullptr, 1.0, 0, 0, 0, &pipe);
  EXPECT_EQ(pipe.runKind, splashPipeKindNone) << "1-bit targets go through the halftone screen";
}

// Anti-aliased glyphs are drawn a coverage row at a time by the constant-
// paint kernels when the glyph lies wholly inside the clip; held to the
// general pipe on every target, alpha plane, constant alpha and blend, with
// glyphs inside, across and outside the clip and the bitmap's edges.
TEST(FillRuns, GlyphRowsMatchTheGeneralPipe) {
  constexpr int gw = 23, gh = 17;
  std::vector<uint8_t> cov(gw * gh);
  for (int i = 0; i < gw * gh; ++i) cov[i] = (uint8_t)((i % 7 == 0) ? 0 : (i % 5 == 0) ? 255 : (i * 37) & 0xFF);
  int scenes = 0;
  for (int mode : {splashModeMono8, splashModeRGB8, splashModeBGR8})
    for (bool alphaPlane : {false, true})
      for (double alpha : {1.0, 0.6, 0.0})
        for (int blend : {0, 1})
          for (int clip : {0, 1}) {
            uint32_t seed0 = 900 + (uint32_t)scenes++;
            auto draw = [&](bool generalOnly) {
              uint32_t seed = seed0;
              Canvas cv(kW, kH, mode, true, alphaPlane, 4);
              const int rowLen = splashRasterBitmapRowLength(cv.b());
              uint8_t* block = splashRasterBitmapBlock(cv.b());
              for (int i = 0; i < rowLen * kH; ++i) block[i] = (uint8_t)next(seed);
              if (cv.b()->alpha)
                for (int i = 0; i < kW * kH; ++i) {
                  const uint32_t v = next(seed);
                  cv.b()->alpha[i] = (v & 3) == 0 ? 0 : (v & 3) == 1 ? 255 : (uint8_t)(v >> 4);
                }
              cv.setFill((uint8_t)next(seed), (uint8_t)next(seed), (uint8_t)next(seed));
              splashRasterSetFillAlpha(cv.c(), alpha);
              if (blend) splashRasterSetBlendFunction(cv.c(), blendMultiply);
              if (clip) {
                PathPtr r = rectPath(5.0, 7.0, 70.0, 50.0);
                splashRasterClipToPath(cv.c(), r.get(), 0);
              }
              splashPipeSetGeneralOnly(generalOnly ? 1 : 0);
              const int at[][2] = {{20, 30}, {40, 45}, {-10, 8}, {75, 60}, {3, 12}, {200, 5}};
              for (const auto& p : at) {
                SplashGlyphBitmap g;
                g.x = 2;
                g.y = 14;
                g.w = gw;
                g.h = gh;
                g.aa = 1;
                g.data = cov.data();
                g.freeData = 0;
                splashRasterFillGlyph(cv.c(), p[0], p[1], &g);
              }
              splashPipeSetGeneralOnly(0);
              std::vector<uint8_t> out(block, block + (size_t)rowLen * kH);
              if (cv.b()->alpha) out.insert(out.end(), cv.b()->alpha, cv.b()->alpha + kW * kH);
              return out;
            };
            const std::vector<uint8_t> fast = draw(false), general = draw(true);
            ASSERT_EQ(fast.size(), general.size());
            size_t at = 0;
            while (at < fast.size() && fast[at] == general[at]) ++at;
            ASSERT_EQ(at, fast.size()) << "mode " << mode << " alpha plane " << alphaPlane << " alpha " << alpha
                                       << " blend " << blend << " clip " << clip << ": first difference at byte "
                                       << at;
          }
}
}  // namespace
