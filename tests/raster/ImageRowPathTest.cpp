// Upright images and masks, and quarter turns, are drawn a device row or
// column at a time, upright ones sheared along their rows a run of columns
// at a time; others pixel by pixel. Switching the line paths
// off sends every image through the per-pixel path: both must leave the
// same bytes, over a table of sizes, scales (1:1, integer up and down,
// uneven), flips, turns, offsets past the bitmap's edges, clips, alphas,
// blend functions, soft masks, targets with and without an alpha plane,
// and every bitmap mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/raster/splash/SplashImageKernels.h"
#include "engine/raster/splash/SplashRasterImage.h"
#include "tests/raster/RasterTestUtil.h"

namespace {

// Every scene draws into this 41 x 29 canvas, and scene offsets are set against it; for example, a
// 16-wide image placed at x 30.5 runs past the right edge at 41.
constexpr int kRowW = 41, kRowH = 29;

// Rows of an image in memory; past `available` rows it has run out and
// leaves the buffer alone.
struct RowSource {
  int w, h, comps;
  std::vector<uint8_t> pixels, alpha;
  // available defaults to 1 << 30, in effect no limit. calls counts every read, failed ones
  // included, and render appends it, so both paths must ask for rows the same number of times.
  int rowsRead = 0, available = 1 << 30, calls = 0;
  // Returns 1 after copying w * comps sample bytes and, when alphaRow is non-null, w alpha bytes.
  // Once h rows or available rows have been read, it returns 0 and leaves both buffers as they
  // were.
  static int read(void* data, uint8_t* row, uint8_t* alphaRow) {
    auto* s = static_cast<RowSource*>(data);
    ++s->calls;
    if (s->rowsRead >= s->h || s->rowsRead >= s->available) return 0;
    std::memcpy(row, &s->pixels[(size_t)s->rowsRead * s->w * s->comps], (size_t)s->w * s->comps);
    if (alphaRow) std::memcpy(alphaRow, &s->alpha[(size_t)s->rowsRead * s->w], (size_t)s->w);
    ++s->rowsRead;
    return 1;
  }
};

// A linear congruential step on the seed; the returned value drops the low eight bits and keeps
// 24.
uint32_t nextRandom(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  return *seed >> 8;
}

// Colour samples, or mask bytes (mostly 0 and 1, a few other values that
// also paint), with alphas including 0 and 255.
RowSource makeSource(int w, int h, int comps, bool mask, uint32_t seed) {
  // pixels holds w * h * comps bytes and alpha holds w * h, both drawn from the one seed, so the
  // source depends only on the seed and the sizes.
  RowSource s{w, h, comps, std::vector<uint8_t>((size_t)w * h * comps), std::vector<uint8_t>((size_t)w * h)};
  for (uint8_t& v : s.pixels) {
    const uint32_t r = nextRandom(&seed);
    // For masks, one draw in seven gives 3 and the others give bit 4 of the draw, 0 or 1; colour
    // samples take the draw's low byte.
    v = mask ? (uint8_t)((r % 7 == 0) ? 3 : (r >> 4) & 1) : (uint8_t)r;
  }
  for (uint8_t& a : s.alpha) {
    const uint32_t r = nextRandom(&seed) % 4;
    // A quarter of the alphas are 0, a quarter are 255, and the rest come from a second draw,
    // which also advances the seed.
    a = r == 0 ? 0 : r == 1 ? 255 : (uint8_t)nextRandom(&seed);
  }
  return s;
}

// Takes the minimum of each component; modes numbered 0 and 1 blend one component, the others
// three.
void blendDarken(const uint8_t* src, const uint8_t* dest, uint8_t* out, int mode) {
  const int n = mode <= 1 ? 1 : 3;
  for (int i = 0; i < n; ++i) out[i] = src[i] < dest[i] ? src[i] : dest[i];
}

enum State { kPlain, kClipRect, kClipPath, kFillAlpha, kAlphaBlend, kSoftMask };
enum Kind { kImage, kImageAlpha, kMask, kGlyphMask };

// w and h give the source size and m the image matrix; available limits the rows RowSource hands
// out.
struct RowScene {
  int w, h;
  double m[6];
  const char* what;
  int available = 0;  // rows the source has, 0 for all
};

// One drawing into a fresh canvas with a patterned background.
std::vector<uint8_t> render(int mode, bool aa, bool alphaPlane, State state, Kind kind, const RowScene& sc) {
  // A fresh canvas for each call lets the per-pixel rendering and the row rendering of one
  // combination start from the same bytes.
  Canvas cv(kRowW, kRowH, mode, aa, alphaPlane);
  SplashRasterBitmap* b = cv.b();
  const int rowLen = splashRasterBitmapRowLength(b);
  // A fixed seed gives both renderings the same random background, so a pixel that one path writes
  // and the other skips shows up as a difference.
  uint32_t seed = 7;
  // Only the first rowLen bytes of each row are filled, and only those are compared later.
  for (int y = 0; y < kRowH; ++y)
    for (int i = 0; i < rowLen; ++i) b->data[(std::ptrdiff_t)y * b->rowSize + i] = (uint8_t)nextRandom(&seed);
  // Every third alpha is 255 and the rest are random, so blending meets both opaque and partial
  // backgrounds.
  if (b->alpha)
    for (int i = 0; i < kRowW * kRowH; ++i) b->alpha[i] = (uint8_t)(i % 3 == 0 ? 255 : nextRandom(&seed));
  SplashRasterContext* ctx = cv.c();
  cv.setFill(200, 40, 90);
  switch (state) {
    case kPlain: break;
    case kClipRect:
      // Fractional bounds leave the rows and columns at the clip's edges partly covered.
      splashClipRegionClipToRect(splashRasterCurrentState(ctx)->clip, 3.3, 2.6, 33.7, 24.2);
      break;
    case kClipPath: {
      PathPtr p = makePath();
      splashRasterPathMoveTo(p.get(), 2.5, 3);
      splashRasterPathLineTo(p.get(), 38, 6.5);
      splashRasterPathLineTo(p.get(), 20, 27);
      splashRasterPathClose(p.get());
      // A triangle whose left and right edges move with y, so the visible span differs on each
      // row.
      splashRasterClipToPath(ctx, p.get(), 0);
      break;
    }
    case kFillAlpha: splashRasterSetFillAlpha(ctx, 0.7); break;
    case kAlphaBlend:
      splashRasterSetFillAlpha(ctx, 0.6);
      splashRasterSetBlendFunction(ctx, blendDarken);
      break;
    case kSoftMask: {
      // A one-component 8-bit mask holding (13x + 7y) & 255, a diagonal ramp that gives
      // neighbouring pixels different mask values.
      SplashRasterBitmap* sm = splashRasterBitmapCreate(kRowW, kRowH, 1, splashModeMono8, 0, 1);
      for (int y = 0; y < kRowH; ++y)
        for (int x = 0; x < kRowW; ++x) sm->data[(std::ptrdiff_t)y * sm->rowSize + x] = (uint8_t)((x * 13 + y * 7) & 255);
      EXPECT_EQ(splashRasterSetSoftMask(ctx, sm), splashOk);
      break;
    }
  }
  const int comps = mode == splashModeMono1 || mode == splashModeMono8 ? 1 : 3;
  const bool mask = kind == kMask || kind == kGlyphMask;
  // The seed depends on the source size alone: each 16 x 12 scene uses 16 * 31 + 12 = 508, so
  // scenes of one size draw the same image.
  RowSource s = makeSource(sc.w, sc.h, mask ? 1 : comps, mask, (uint32_t)(sc.w * 31 + sc.h));
  // A scene value of 0 means the source is never cut short.
  if (sc.available) s.available = sc.available;
  int code;
  if (mask) {
    code = splashRasterFillImageMask(ctx, RowSource::read, &s, sc.w, sc.h, sc.m, kind == kGlyphMask);
  } else {
    // Mono targets take an 8-bit grey source and colour targets take a source in their own mode,
    // the pairs drawImage accepts.
    const int srcMode = comps == 1 ? splashModeMono8 : mode;
    code = splashRasterDrawImage(ctx, RowSource::read, &s, srcMode, kind == kImageAlpha, sc.w, sc.h, sc.m);
  }
  // EXPECT rather than ASSERT, so the bytes are still returned and compared.
  EXPECT_EQ(code, splashOk);
  std::vector<uint8_t> out;
  // The result is each row's rowLen bytes, then the alpha plane when there is one, then the call
  // count truncated to a byte.
  for (int y = 0; y < kRowH; ++y) {
    const uint8_t* r = b->data + (std::ptrdiff_t)y * b->rowSize;
    out.insert(out.end(), r, r + rowLen);
  }
  if (b->alpha) out.insert(out.end(), b->alpha, b->alpha + kRowW * kRowH);
  out.push_back((uint8_t)s.calls);
  return out;
}

// Every kernel variant the processor has, widest last.
std::vector<int> kernelLevels() {
  // Asking for level 99 and reading the level back gives the widest one available; the level is
  // left there on return.
  splashImageSetKernelLevel(99);
  std::vector<int> levels;
  for (int l = 0; l <= splashImageKernelLevel(); ++l) levels.push_back(l);
  return levels;
}

// Sets a kernel level for one scope and restores 99 when the scope ends, also when an ASSERT
// leaves early.
struct KernelLevel {
  explicit KernelLevel(int level) { splashImageSetKernelLevel(level); }
  ~KernelLevel() { splashImageSetKernelLevel(99); }
};

// Turns the row and column paths off for one scope and back on when the scope ends.
struct RowPathsOff {
  RowPathsOff() { splashRasterImageSetRowPaths(0); }
  ~RowPathsOff() { splashRasterImageSetRowPaths(1); }
};

}  // namespace

TEST(ImageRowPaths, SameBytesAsThePerPixelPath) {
  // Under the normal extent rule a scale of w - 1 at origin x.5 gives w
  // columns: the unscaled case.
  const RowScene scenes[] = {
      {16, 12, {15, 0, 0, 11, 4.5, 3.5}, "1:1"},
      {16, 12, {15, 0, 0, -11, 4.5, 15.5}, "1:1 flipped vertically"},
      {16, 12, {-15, 0, 0, 11, 20.5, 3.5}, "1:1 flipped horizontally"},
      {16, 12, {15, 0, 0, 11, 30.5, -5.5}, "1:1 across the right and top edges"},
      {30, 29, {29, 0, 0, 28, 5.5, 0.5}, "1:1 over every row, past the clip rectangle's top and bottom"},
      {30, 29, {29, 0, 0, -28, 5.5, 28.5}, "1:1 over every row, flipped vertically"},
      {16, 12, {15, 0, 0, -11, 4.5, 30.5}, "1:1 flipped vertically, across the bottom edge"},
      {16, 12, {15, 0, 0, 11, 4.5, 20.5}, "1:1 across the bottom edge"},
      {16, 12, {16, 0, 0, 12, -3, 20}, "integer origin, one column wider"},
      {16, 12, {16, 0, 0, 12, 9, 7}, "integer origin and scale: columns and rows repeated inside"},
      {20, 26, {22, 0, 0, 31, 6, -1}, "a little larger, rows repeated past the clip rectangle's top and bottom"},
      {14, 10, {17, 0, 0, -13, 3.5, 31.5}, "a little larger, flipped vertically, across the bottom edge"},
      {30, 20, {33, 0, 0, 21, 14, 5}, "a little larger, across the right edge"},
      {8, 6, {23, 0, 0, 17, 2.5, 1.5}, "up by three"},
      {5, 4, {39, 0, 0, -27, 0.5, 27.5}, "up by eight, flipped"},
      {40, 28, {19, 0, 0, 13, 5.5, 6.5}, "down by two"},
      {40, 28, {9, 0, 0, 6, 10.5, 8.5}, "down by four"},
      {37, 23, {27.3, 0, 0, 19.6, 1.2, 2.9}, "uneven reduction"},
      {7, 9, {33.7, 0, 0, 22.2, 3.7, 0.4}, "uneven enlargement"},
      {16, 12, {15, 0, 0, 11, 4.5, 3.5}, "1:1, the source runs out after five rows", 5},
      {16, 12, {15, 0, 0, 11, 12.5, 8.5}, "1:1 into the clip path's narrowing, the source runs out", 9},
      {8, 6, {23, 0, 0, 17, 2.5, 1.5}, "up by three, the source runs out", 4},
      {40, 28, {19, 0, 0, 13, 5.5, 6.5}, "down by two, the source runs out", 15},
      {30, 1, {35, 0, 0, 1, 2.5, 10.5}, "one row"},
      {1, 1, {40, 0, 0, 28, 0.2, 0.3}, "one sample over the whole bitmap"},
      {12, 10, {20, 0, 8, 16, 5, 4}, "rows shifted sideways"},
      {12, 10, {20, 3, 0, 16, 5, 4}, "sheared rows"},
      {16, 12, {24, -5, 0, 20, 6.3, 7.1}, "rows sheared upwards, enlarged"},
      {40, 28, {30, 4, 3, 20, 4.2, 2.5}, "sheared both ways, reduced"},
      {12, 10, {-20, 3, 0, 16, 25, 4}, "sheared rows, flipped horizontally"},
      {23, 17, {22, 1.5, 0, -16, 8.5, 20.5}, "gently sheared 1:1, flipped vertically"},
      {9, 30, {36, 2, 0, -28, 2.5, 28.5}, "sheared rows crossing zero rise, flipped vertically"},
      {12, 10, {20, 3, 0, 16, 5, 4}, "sheared rows, the source runs out", 6},
      {12, 10, {0, 20, -16, 0, 30, 4}, "quarter turn"},
      {12, 10, {0, -20, 16, 0, 5, 25}, "quarter turn the other way"},
      {8, 6, {0, 24, 18, 0, 3.5, 2.5}, "quarter turn, mirrored, up by three"},
      {40, 28, {0, 20, -14, 0, 30, 2}, "quarter turn, down by two"},
      {16, 12, {0, 15, -11, 0, 44.5, -3.5}, "quarter turn across the edges"},
      {20, 30, {0, 20, -40, 0, 40.5, 4}, "quarter turn over most of the columns"},
      {20, 30, {0, -20, 40, 0, 0.5, 24}, "quarter turn the other way over most of the columns"},
      {30, 50, {0, 20, -40, 0, 40.5, 4}, "quarter turn over most of the columns, reduced"},
      {21, 41, {0, 20, -40, 0, 40.5, 4.5}, "quarter turn over most of the columns, 1:1"},
      {12, 10, {0, 20, -16, 6, 30, 4}, "quarter turn, columns shifted along"},
      {23, 37, {0, 22, -36, 0, 40.5, 3.5}, "quarter turn 1:1, odd sizes"},
      {23, 37, {0, -22, 36, 0, 2.5, 26.5}, "quarter turn the other way 1:1, odd sizes"},
      {11, 19, {0, 23, -38, 0, 39.5, 0.5}, "quarter turn enlarged by two, odd sizes"},
      {13, 40, {0, 26, -39.5, 0, 40, 1}, "quarter turn 1:1 from column 0, one row more"},
  };
  const int modes[] = {splashModeMono1, splashModeMono8, splashModeRGB8, splashModeBGR8};
  const State states[] = {kPlain, kClipRect, kClipPath, kFillAlpha, kAlphaBlend, kSoftMask};
  const Kind kinds[] = {kImage, kImageAlpha, kMask, kGlyphMask};
  const std::vector<int> levels = kernelLevels();
  int compared = 0;
  for (const RowScene& sc : scenes)
    for (int mode : modes)
      for (int aa = 0; aa < 2; ++aa)
        for (State st : states)
          for (Kind kind : kinds) {
            // The parity of mode + aa + state alternates the alpha plane, so each scene, kind and
            // mode is drawn both with and without one.
            const bool alphaPlane = (mode + aa + (int)st) % 2 == 0;
            std::vector<uint8_t> pixels;
            {
              // The inner block ends RowPathsOff before the kernel loop, so the renderings
              // compared against it use the row paths.
              RowPathsOff off;
              pixels = render(mode, aa != 0, alphaPlane, st, kind, sc);
            }
            for (int level : levels) {
              KernelLevel kl(level);
              const std::vector<uint8_t> rows = render(mode, aa != 0, alphaPlane, st, kind, sc);
              // ASSERT stops at the first mismatch and reports the full combination.
              ASSERT_EQ(rows, pixels) << sc.what << ", mode " << mode << ", aa " << aa << ", state " << st
                                      << ", kind " << kind << ", alpha plane " << alphaPlane << ", kernels "
                                      << level;
            }
            ++compared;
          }
  // 47 scenes times 4 modes, 2 aa settings, 6 states and 4 kinds gives 9024 combinations; each is
  // rendered once per pixel and once for each kernel level.
  EXPECT_EQ(compared, (int)(sizeof(scenes) / sizeof(scenes[0])) * 4 * 2 * 6 * 4);
}

TEST(ImageRowPaths, UnscaledOpaqueImageIsCopiedExactly) {
  // The row path's plain copy: every sample lands on its own pixel, in the
  // storage order of the mode, and the alpha plane becomes opaque.
  for (int mode : {splashModeMono8, splashModeRGB8, splashModeBGR8}) {
    for (int aa = 0; aa < 2; ++aa) {
      // The alpha plane is on so that the check below can see it become 255.
      Canvas cv(24, 8, mode, aa != 0, true);
      const int comps = mode == splashModeMono8 ? 1 : 3;
      RowSource s = makeSource(20, 6, comps, false, 99);
      const double m[6] = {19, 0, 0, 5, 2.5, 1.5};  // 20 x 6 pixels at (2, 1)
      ASSERT_EQ(splashRasterDrawImage(cv.c(), RowSource::read, &s, mode, 0, 20, 6, m), splashOk);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x) {
          uint8_t p[3] = {0, 0, 0};
          // Only the first comps bytes of p are compared, one for Mono8 and three for the colour
          // modes.
          cv.rgb(x + 2, y + 1, p);
          const uint8_t* want = &s.pixels[((size_t)y * 20 + x) * comps];
          for (int c = 0; c < comps; ++c) ASSERT_EQ(p[c], want[c]) << "mode " << mode << " at " << x << "," << y;
          // The alpha plane is indexed with the canvas width, 24, as its row stride.
          ASSERT_EQ(cv.b()->alpha[(y + 1) * 24 + x + 2], 255);
        }
      uint8_t p[3];
      cv.rgb(1, 1, p);
      // Columns 1 and 22 lie just outside columns 2..21, the 20 columns the image covers.
      EXPECT_EQ(p[0], 255) << "left of the image stays white";
      cv.rgb(22, 1, p);
      EXPECT_EQ(p[0], 255) << "right of the image stays white";
    }
  }
}

TEST(ImageKernels, EveryVariantMatchesThePlainLoop) {
  // Lengths around each variant's step (5, 16, 21 pixels) and its tail.
  const size_t lengths[] = {0, 1, 2, 5, 6, 7, 15, 16, 17, 21, 22, 23, 42, 43, 44, 64, 100, 511, 514};
  uint32_t seed = 5;
  // src and base carry 64 bytes beyond the 3 * 600 that the longest call uses, and alpha has one
  // byte per output byte.
  std::vector<uint8_t> src(3 * 600 + 64), alpha(3 * 600), base(3 * 600 + 64);
  for (uint8_t& v : src) v = (uint8_t)nextRandom(&seed);
  for (uint8_t& v : base) v = (uint8_t)nextRandom(&seed);
  // Every fifth alpha is 0 and the one after it is 255, the two ends where the mix must give
  // exactly base and exactly source.
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : (uint8_t)nextRandom(&seed);
  for (int level : kernelLevels()) {
    KernelLevel kl(level);
    for (size_t n : lengths) {
      // Guard bytes after the output show anything written past it.
      std::vector<uint8_t> got(base), want(base);
      // The source starts one byte in, and each triple is written reversed, so for i = 0, 1, 2 the
      // plain loop reads src[3], src[2], src[1].
      splashImageReverseTriples(got.data(), src.data() + 1, n);
      for (size_t i = 0; i < 3 * n; ++i) want[i] = src[1 + i + 2 - 2 * (i % 3)];
      ASSERT_EQ(got, want) << "reverse, level " << level << ", n " << n;

      got = base;
      want = base;
      splashImageTripleBytes(got.data(), src.data(), n);
      // Each source byte becomes three equal output bytes: output i takes source i / 3.
      for (size_t i = 0; i < 3 * n; ++i) want[i] = src[i / 3];
      ASSERT_EQ(got, want) << "triple, level " << level << ", n " << n;

      // The mix runs over both n and 3n bytes, covering lengths counted in pixels and in bytes.
      for (size_t m : {n, 3 * n}) {
        got = base;
        want = base;
        splashImageMixBytes(got.data(), src.data(), alpha.data(), m);
        // Integer division truncates: alpha 0 keeps base, alpha 255 gives the source, and alpha
        // 128 over base 255 with source 0 gives 127.
        for (size_t i = 0; i < m; ++i) want[i] = (uint8_t)(((255 - alpha[i]) * base[i] + alpha[i] * src[i]) / 255);
        ASSERT_EQ(got, want) << "mix, level " << level << ", n " << m;
      }
    }
  }
}

TEST(ImageKernels, RunsMatchThePixelByPixelCopy) {
  // Rows as the enlarging paths cut them: long copies with single repeats
  // between (a few pixels larger than the source), repeats around the
  // fill's steps (8 and 21 pixels), runs that read the same source pixels,
  // and gaps between runs that must stay untouched.
  struct Layout {
    const char* what;
    std::vector<SplashImageRun> runs;
  };
  const Layout layouts[] = {
      {"one copy", {{0, 511, 0, false}}},
      {"copies with single repeats", {{0, 129, 0, false}, {129, 1, 128, true}, {130, 256, 129, false},
                                      {386, 1, 384, true}, {387, 125, 385, false}}},
      {"repeats around the steps", {{0, 1, 3, true}, {1, 7, 4, true}, {8, 8, 5, true}, {16, 20, 6, true},
                                    {36, 21, 7, true}, {57, 22, 8, true}, {79, 43, 9, true}, {122, 100, 10, true}}},
      {"runs over the same pixels, gaps between", {{2, 40, 10, false}, {45, 3, 12, true}, {50, 40, 10, false},
                                                   {93, 22, 31, false}, {120, 64, 0, true}, {190, 21, 3, true},
                                                   {215, 42, 4, true}, {260, 42, 20, false}}},
  };
  uint32_t seed = 11;
  std::vector<uint8_t> src(3 * 520), base(3 * 600 + 64);
  for (uint8_t& v : src) v = (uint8_t)nextRandom(&seed);
  for (uint8_t& v : base) v = (uint8_t)nextRandom(&seed);
  for (int level : kernelLevels()) {
    KernelLevel kl(level);
    for (const Layout& l : layouts) {
      std::vector<uint8_t> got(base), want(base);
      // All of got is compared, so the gaps between runs and the bytes after the last run must
      // keep their base values.
      splashImageReverseRuns(got.data(), src.data(), l.runs.data(), l.runs.size());
      // A run writes count pixels starting at pixel first. A repeat run writes source pixel src
      // each time; a copy run writes src, src + 1 and so on. Every pixel's three bytes come out
      // reversed. In the single-repeats layout, pixels 0..128 copy source 0..128, pixel 129
      // repeats source 128, and pixel 130 resumes at source 129, so 510 source pixels fill 512.
      for (const SplashImageRun& r : l.runs)
        for (int64_t t = 0; t < r.count; ++t)
          for (int c = 0; c < 3; ++c) want[3 * (r.first + t) + c] = src[3 * (r.repeat ? r.src : r.src + t) + 2 - c];
      ASSERT_EQ(got, want) << l.what << ", level " << level;
    }
  }
}

TEST(ImageKernels, TransposesMatchThePlainLoop) {
  // Sizes around the tiles (4 x 4 pixels of three bytes, 16 x 16 bytes),
  // both directions, with and without the byte swap. Each output row has
  // guard bytes after its columns, and the source column stride has slack
  // as the turned-image blocks have none.
  const int colCounts[] = {1, 3, 4, 5, 15, 16, 17, 31, 32};
  const int64_t rowCounts[] = {1, 3, 4, 5, 15, 16, 17, 33, 64};
  uint32_t seed = 9;
  for (int level : kernelLevels()) {
    KernelLevel kl(level);
    for (int bpp : {1, 3})
      for (int dir : {1, -1})
        for (bool swap : {false, true}) {
          // The byte swap exists only for three-byte pixels.
          if (swap && bpp == 1) continue;
          for (int cols : colCounts)
            for (int64_t rows : rowCounts) {
              // Odd column counts add 5 bytes of slack to each source column and even ones leave
              // the columns packed, so both kinds of stride are tried.
              const std::ptrdiff_t sStride = rows * bpp + (cols % 2) * 5;
              std::vector<uint8_t> s((size_t)(cols * sStride + 16));
              for (uint8_t& v : s) v = (uint8_t)nextRandom(&seed);
              const std::ptrdiff_t dStride = cols * bpp + 7;
              // Output starts as 0xA5 everywhere, and the 7 bytes after each output row's columns
              // must keep that value.
              std::vector<uint8_t> got((size_t)(rows * dStride), 0xA5), want(got);
              splashImageTranspose(got.data(), dStride, s.data(), sStride, cols, rows, bpp, dir, swap);
              for (int64_t r = 0; r < rows; ++r)
                for (int t = 0; t < cols; ++t) {
                  // Source column t holds the rows: dir > 0 reads row r at offset r, and dir < 0
                  // reads it from the far end, at rows - 1 - r.
                  const uint8_t* p = &s[(size_t)(t * sStride + bpp * (dir > 0 ? r : rows - 1 - r))];
                  uint8_t* o = &want[(size_t)(r * dStride + t * bpp)];
                  // With swap, the three bytes of each pixel are written in reverse order.
                  for (int b = 0; b < bpp; ++b) o[b] = p[swap ? 2 - b : b];
                }
              ASSERT_EQ(got, want) << "level " << level << ", bpp " << bpp << ", dir " << dir << ", swap " << swap
                                   << ", " << cols << " columns, " << rows << " rows";
            }
        }
  }
}
