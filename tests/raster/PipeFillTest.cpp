// The pixel pipe, path filling, glyph drawing and whole-bitmap compositing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/raster/splash/SplashFont.h"
#include "tests/raster/RasterTestUtil.h"

namespace {
void fillRect(Canvas& cv, double x0, double y0, double x1, double y1) {
  PathPtr p = rectPath(x0, y0, x1, y1);
  ASSERT_EQ(splashRasterFillPath(cv.c(), p.get(), 0), splashOk);
}

// A font that hands out one glyph and records where it was asked for.
class FakeFont : public SplashFont {
 public:
  int lastCode = -1, lastXFrac = -1, lastYFrac = -1;
  bool deliver = true;
  bool getGlyph(int code, int xFrac, int yFrac, SplashGlyphBitmap* g) override {
    lastCode = code;
    lastXFrac = xFrac;
    lastYFrac = yFrac;
    return deliver && makeGlyph(code, xFrac, yFrac, g);
  }
  bool makeGlyph(int, int, int, SplashGlyphBitmap* g) override {
    g->x = 0;
    g->y = 0;
    g->w = 2;
    g->h = 2;
    g->aa = 1;
    g->data = static_cast<uint8_t*>(std::malloc(4));
    std::memset(g->data, 255, 4);
    g->freeData = 1;  // freed by the drawer; ASan reports a leak otherwise
    return true;
  }
  SplashRasterPath* getGlyphPath(int) override { return nullptr; }
};
}  // namespace

TEST(PixelPipe, OpaqueFillIntoBGRWritesReversedBytesAndOpaqueAlpha) {
  Canvas cv(6, 6, splashModeBGR8, false, true, 4);
  const uint8_t clear[3] = {0, 0, 0};
  splashRasterClear(cv.c(), clear, 0);
  cv.setFill(10, 20, 30);
  fillRect(cv, 1, 1, 4, 4);
  const uint8_t* row = cv.b()->data + 2 * cv.b()->rowSize;
  EXPECT_EQ(row[6], 30);
  EXPECT_EQ(row[7], 20);
  EXPECT_EQ(row[8], 10);
  EXPECT_EQ(cv.b()->alpha[2 * 6 + 2], 255);
  EXPECT_EQ(cv.b()->alpha[0], 0) << "outside the fill";
}

TEST(PixelPipe, AlphaArithmetic) {
  struct Case {
    const char* what;
    bool aa;
    double fillAlpha;
    uint8_t destAlpha;
    double x1;  // right edge of the filled rectangle within pixel column 1
    uint8_t expectColor, expectAlpha;
  } cases[] = {
      // aSrc = 128, aResult = 255, colour = (127 * 255) / 255.
      {"half alpha over opaque white", false, 0.5, 255, 2, 127, 255},
      // alphaI = 0 gives colour 0 and keeps alpha 0.
      {"zero alpha over transparent", false, 0.0, 0, 2, 0, 0},
      // 8 of 16 sub-pixels: shape 0.35355, aSrc = 90, colour = 165.
      {"half covered anti-aliased pixel", true, 1.0, 255, 1.3, 165, 255},
      {"opaque full cover", true, 1.0, 255, 2, 0, 255},
  };
  for (const Case& c : cases) {
    Canvas cv(4, 1, splashModeMono8, c.aa, true);
    const uint8_t white[3] = {255, 255, 255};
    splashRasterClear(cv.c(), white, c.destAlpha);
    cv.setFill(0, 0, 0);
    splashRasterSetFillAlpha(cv.c(), c.fillAlpha);
    PathPtr p = rectPath(1, 0, c.x1, 1);
    ASSERT_EQ(splashRasterFillPath(cv.c(), p.get(), 0), splashOk) << c.what;
    EXPECT_EQ(cv.grey(1, 0), c.expectColor) << c.what;
    EXPECT_EQ(cv.b()->alpha[1], c.expectAlpha) << c.what;
    EXPECT_EQ(cv.grey(3, 0), 255) << c.what;
  }
}

TEST(PixelPipe, NonIsolatedCorrectionIsClamped) {
  // A black group pixel at alpha 32 over white with alpha 4 stays dark:
  // about 25, the white keeping 3.5 of 35 parts (an earlier correction
  // wrapped it to 254, then clamped it to 0).
  Canvas cv(1, 1, splashModeMono8, false, true);
  const uint8_t white[3] = {255, 255, 255};
  splashRasterClear(cv.c(), white, 4);
  splashRasterSetFillAlpha(cv.c(), 32 / 255.0);
  BitmapPtr src(splashRasterBitmapCreate(1, 1, 1, splashModeMono8, 0, 1));
  src->data[0] = 0;
  ASSERT_EQ(splashRasterComposite(cv.c(), src.get(), 0, 0, 0, 0, 1, 1, 1, 1), splashOk);
  EXPECT_EQ(cv.grey(0, 0), 21);
}

TEST(PixelPipe, OneBitTargetFollowsTheScreen) {
  Canvas cv(8, 8, splashModeMono1, false);
  const uint8_t black[3] = {0, 0, 0};
  splashRasterClear(cv.c(), black, 0);
  cv.setFill(128, 128, 128);
  fillRect(cv, 0, 0, 8, 8);
  const SplashHalftoneScreen* screen = splashRasterScreen(cv.c());
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(cv.grey(x, y) == 255, splashHalftoneScreenTest(screen, x, y, 128) == 1) << x << "," << y;
  EXPECT_GT(cv.countDark(), 0);
  EXPECT_LT(cv.countDark(), 64);
}

TEST(Fill, EmptyPathAndFillOutsideTheClip) {
  Canvas cv(10, 10, splashModeMono8, false);
  PathPtr empty = makePath();
  EXPECT_EQ(splashRasterFillPath(cv.c(), empty.get(), 0), splashErrEmptyPath);
  cv.setFill(0, 0, 0);
  PathPtr away = rectPath(20, 20, 30, 30);
  EXPECT_EQ(splashRasterFillPath(cv.c(), away.get(), 0), splashOk);
  EXPECT_EQ(cv.countDark(), 0);
}

TEST(Fill, NonAntialiasedSpansIncludeTouchedPixels) {
  Canvas cv(8, 4, splashModeMono8, false);
  cv.setFill(0, 0, 0);
  fillRect(cv, 1.5, 1, 4.2, 2.5);
  EXPECT_EQ(cv.picture(),
            "........\n"
            ".####...\n"
            ".####...\n"
            "........\n");
}

TEST(Fill, ClipPathAndRectangleLimitTheFill) {
  // If the clip path were ignored the whole 12x12 square would be black; if
  // span narrowing were off by one, column 8 would be dark.
  for (int aa = 0; aa < 2; ++aa) {
    Canvas cv(12, 12, splashModeMono8, aa != 0);
    PathPtr clip = makePath();
    splashRasterPathMoveTo(clip.get(), 6, 0);
    splashRasterPathLineTo(clip.get(), 12, 6);
    splashRasterPathLineTo(clip.get(), 6, 12);
    splashRasterPathLineTo(clip.get(), 0, 6);
    splashRasterPathClose(clip.get());
    splashRasterClipToPath(cv.c(), clip.get(), 0);
    splashClipRegionClipToRect(splashRasterCurrentState(cv.c())->clip, 0, 0, 7.999, 12);
    cv.setFill(0, 0, 0);
    fillRect(cv, 0, 0, 12, 12);
    EXPECT_LT(cv.grey(6, 6), 20) << "aa " << aa;
    EXPECT_EQ(cv.grey(0, 0), 255) << "aa " << aa;
    EXPECT_EQ(cv.grey(11, 11), 255) << "aa " << aa;
    for (int y = 0; y < 12; ++y) EXPECT_EQ(cv.grey(8, y), 255) << "aa " << aa << " row " << y;
  }
}

TEST(Fill, HugeAndNaNCoordinatesStayBounded) {
  // A fill whose corners are far beyond any int must still cover the page
  // (a wrapped conversion would leave it empty or crash).
  Canvas cv(16, 16, splashModeMono8, true);
  cv.setFill(0, 0, 0);
  PathPtr p = rectPath(-1e30, -1e30, 1e30, 1e30);
  ASSERT_EQ(splashRasterFillPath(cv.c(), p.get(), 0), splashOk);
  EXPECT_EQ(cv.countDark(), 256);
  Canvas cv2(16, 16, splashModeMono8, false);
  cv2.setFill(0, 0, 0);
  PathPtr q = makePath();
  splashRasterPathMoveTo(q.get(), NAN, 0);
  splashRasterPathLineTo(q.get(), INFINITY, 5);
  splashRasterPathLineTo(q.get(), 3, -INFINITY);
  splashRasterPathClose(q.get());
  EXPECT_EQ(splashRasterFillPath(cv2.c(), q.get(), 0), splashOk);
  EXPECT_EQ(cv2.countDark(), 0);
}

TEST(Glyph, OneBitGlyphPlacement) {
  Canvas cv(32, 32, splashModeMono8, false);
  cv.setFill(0, 0, 0);
  uint8_t bits[2] = {0x80, 0x40};  // 2x2 glyph: top-left and bottom-right
  SplashGlyphBitmap g{-1, 12, 2, 2, 0, bits, 0};
  EXPECT_EQ(splashRasterFillGlyphAt(20, &g, cv.c(), 10), splashOk);
  EXPECT_EQ(cv.grey(11, 8), 0) << "top-left pixel lands at (x0 - x, y0 - y)";
  EXPECT_EQ(cv.grey(12, 9), 0);
  EXPECT_EQ(cv.grey(12, 8), 255);
  EXPECT_EQ(cv.countDark(), 2);
}

TEST(Glyph, AntialiasedGlyphUsesAlphaLinearlyAndClips) {
  Canvas cv(4, 4, splashModeMono8, true);
  cv.setFill(0, 0, 0);
  uint8_t vals[4] = {255, 128, 0, 64};
  SplashGlyphBitmap g{0, 0, 2, 2, 1, vals, 0};
  splashRasterFillGlyphAt(0, &g, cv.c(), 3);  // columns 3 and 4; 4 is off the bitmap
  EXPECT_EQ(cv.grey(3, 0), 0);
  EXPECT_EQ(cv.grey(3, 1), 255);
  EXPECT_EQ(cv.countDark(), 1);
  splashRasterFillGlyphAt(0, &g, cv.c(), 0);
  EXPECT_EQ(cv.grey(1, 0), 127) << "alpha 128 is applied linearly, not through the gamma table";
  EXPECT_EQ(cv.grey(1, 1), 191);
  // Far-off origins and wild offsets draw nothing and do not wrap.
  SplashGlyphBitmap wild{INT32_MIN, INT32_MAX, 2, 2, 1, vals, 0};
  EXPECT_EQ(splashRasterFillGlyphAt(INT32_MAX, &wild, cv.c(), INT32_MIN), splashOk);
}

TEST(Glyph, FillCharPositionsInQuarterPixels) {
  Canvas cv(16, 16, splashModeMono8, true);
  cv.setFill(0, 0, 0);
  FakeFont font;
  EXPECT_EQ(splashRasterFillChar(cv.c(), 5.8, 7.3, 65, &font), splashOk);
  EXPECT_EQ(font.lastCode, 65);
  EXPECT_EQ(font.lastXFrac, 3);
  EXPECT_EQ(font.lastYFrac, 1);
  EXPECT_EQ(cv.grey(5, 7), 0);
  EXPECT_EQ(cv.grey(6, 8), 0);
  font.deliver = false;
  EXPECT_EQ(splashRasterFillChar(cv.c(), 1, 1, 66, &font), splashErrNoGlyph);
}

TEST(Composite, ModeMismatchChangesNothing) {
  Canvas cv(4, 4, splashModeBGR8, false);
  BitmapPtr src(splashRasterBitmapCreate(4, 4, 1, splashModeMono8, 0, 1));
  std::memset(src->data, 0, 16);
  EXPECT_EQ(splashRasterComposite(cv.c(), src.get(), 0, 0, 0, 0, 4, 4, 1, 0), splashErrModeMismatch);
  EXPECT_EQ(splashRasterBlitTransparent(cv.c(), src.get(), 0, 0, 0, 0, 4, 4), splashErrModeMismatch);
  EXPECT_EQ(cv.countDark(), 0);
}

TEST(Composite, SourceAlphaShapesAndRectangleIsBounded) {
  Canvas cv(4, 4, splashModeMono8, false);
  BitmapPtr src(splashRasterBitmapCreate(2, 2, 1, splashModeMono8, 1, 1));
  std::memset(src->data, 0, 4);
  const uint8_t alpha[4] = {255, 0, 128, 255};
  std::memcpy(src->alpha, alpha, 4);
  // The rectangle reaches past both bitmaps; only the overlap is drawn.
  ASSERT_EQ(splashRasterComposite(cv.c(), src.get(), -1, -1, 2, 2, 10, 10, 1, 0), splashOk);
  EXPECT_EQ(cv.grey(3, 3), 0);
  EXPECT_EQ(cv.grey(2, 2), 255) << "the source pixel (-1, -1) does not exist";
  ASSERT_EQ(splashRasterComposite(cv.c(), src.get(), 0, 0, 0, 0, 2, 2, 0, 0), splashOk);
  EXPECT_EQ(cv.grey(0, 0), 0);
  EXPECT_EQ(cv.grey(1, 0), 255);
  EXPECT_EQ(cv.grey(0, 1), 127);
}

TEST(Composite, BackgroundCompositeByMode) {
  Canvas cv(3, 1, splashModeRGB8, false, true);
  const uint8_t red[3] = {255, 0, 0};
  splashRasterClear(cv.c(), red, 0);
  cv.b()->alpha[1] = 255;
  cv.b()->alpha[2] = 128;
  const uint8_t bg[3] = {0, 0, 255};
  splashRasterCompositeBackground(cv.c(), bg);
  uint8_t p[3];
  cv.rgb(0, 0, p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 255) << "alpha 0 yields the background";
  cv.rgb(1, 0, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[2], 0) << "alpha 255 keeps the pixel";
  cv.rgb(2, 0, p);
  EXPECT_EQ(p[0], 128);
  EXPECT_EQ(p[2], 127);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cv.b()->alpha[i], 255);

  Canvas mono(9, 1, splashModeMono1, false, true);
  const uint8_t black[3] = {0, 0, 0};
  splashRasterClear(mono.c(), black, 0);
  mono.b()->alpha[8] = 255;
  const uint8_t white[3] = {255, 255, 255};
  splashRasterCompositeBackground(mono.c(), white);
  EXPECT_EQ(mono.grey(0, 0), 255);
  EXPECT_EQ(mono.grey(8, 0), 0);
}

// The paper composite skips opaque runs and compares transparent runs with
// the paper as a whole: every pixel must still come out as the per-pixel
// rule says (opaque kept, transparent the paper, partial blended), at run
// edges that fall inside and across eight-pixel words, in every byte order.
TEST(Composite, BackgroundCompositeRunsMatchThePixelRule) {
  const int w = 150, h = 16;
  const uint8_t paper[3] = {250, 240, 10};
  for (int mode : {splashModeRGB8, splashModeBGR8, splashModeMono8}) {
    SCOPED_TRACE(mode);
    Canvas cv(w, h, mode, false, true, 4);
    SplashRasterBitmap* b = cv.b();
    const int comps = mode == splashModeMono8 ? 1 : 3;
    std::vector<uint8_t> before;
    std::vector<uint8_t> alphas;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
      for (int x = 0; x < w; ++x) {
        // Runs of opaque, transparent (some with colour that is not the
        // paper) and partial pixels, from single pixels to runs longer than
        // 32, shifted per row.
        int run = (x + 7 * y) % 97;
        uint8_t al = run < 11 ? 255 : run < 24 ? 0 : run < 29 ? (uint8_t)(run * 37) : run < 40 ? 255 : run < 90 ? 0
                                                                                               : (uint8_t)(run * 11);
        for (int k = 0; k < comps; ++k) row[x * comps + k] = (uint8_t)(x * 13 + k * 71 + y * 5);
        if (al == 0 && (x + y) % 5 != 0) {
          // transparent and already the paper, as the clear leaves it
          for (int k = 0; k < comps; ++k)
            row[x * comps + k] = mode == splashModeBGR8 ? paper[2 - k] : paper[k];
        }
        b->alpha[y * w + x] = al;
        alphas.push_back(al);
        for (int k = 0; k < comps; ++k) before.push_back(row[x * comps + k]);
      }
    }
    splashRasterCompositeBackground(cv.c(), paper);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = b->data + (std::ptrdiff_t)y * b->rowSize;
      for (int x = 0; x < w; ++x) {
        int al = alphas[(size_t)y * w + x];
        for (int k = 0; k < comps; ++k) {
          int pk = mode == splashModeBGR8 ? paper[2 - k] : paper[k];
          int old = before[((size_t)y * w + x) * comps + k];
          int want = splashDiv255(old * al + pk * (255 - al));
          ASSERT_EQ(row[x * comps + k], want) << "x " << x << " y " << y << " k " << k << " alpha " << al;
        }
        EXPECT_EQ(b->alpha[y * w + x], 255);
      }
    }
  }
}

TEST(Composite, BlitCopiesBitsAndClearsAlpha) {
  Canvas cv(10, 2, splashModeMono1, false, true);
  BitmapPtr src(splashRasterBitmapCreate(3, 1, 1, splashModeMono1, 0, 1));
  src->data[0] = 0x40;  // white, black... : pixel 1 white only
  ASSERT_EQ(splashRasterBlitTransparent(cv.c(), src.get(), 0, 0, 6, 1, 3, 1), splashOk);
  EXPECT_EQ(cv.grey(6, 1), 0);
  EXPECT_EQ(cv.grey(7, 1), 255);
  EXPECT_EQ(cv.grey(8, 1), 0);
  EXPECT_EQ(cv.grey(9, 1), 255);
  EXPECT_EQ(cv.b()->alpha[10 + 6], 0);
  EXPECT_EQ(cv.b()->alpha[10 + 9], 255);
  EXPECT_EQ(splashRasterBlitTransparent(cv.c(), src.get(), 0, 0, 0, 0, 0, 1), splashOk);
  EXPECT_EQ(splashRasterBlitTransparent(cv.c(), src.get(), 0, 0, 9, 1, 3, 1), splashOk) << "clipped to the target";
}

TEST(Fill, FullCoverageRunsMatchThePixelPipe) {
  // Fully covered pixels of plain fills are written in runs; a soft mask of
  // all 255 forces every pixel through the general pipe with the same
  // alpha. Both must give the same bytes; a run that mixed wrongly or
  // overran its row would differ.
  for (int mode : {splashModeMono8, splashModeBGR8, splashModeRGB8}) {
    for (double alpha : {1.0, 0.6, 0.2}) {
      Canvas runs(37, 23, mode, true), piped(37, 23, mode, true);
      for (Canvas* cv : {&runs, &piped}) {
        uint32_t seed = 5;
        const int rowLen = splashRasterBitmapRowLength(cv->b());
        for (int y = 0; y < 23; ++y)
          for (int i = 0; i < rowLen; ++i) {
            seed = seed * 1103515245u + 12345u;
            cv->b()->data[y * rowLen + i] = (uint8_t)(seed >> 16);
          }
        cv->setFill(200, 30, 90);
        splashRasterSetFillAlpha(cv->c(), alpha);
      }
      SplashRasterBitmap* mask = splashRasterBitmapCreate(37, 23, 1, splashModeMono8, 0, 1);
      std::memset(mask->data, 255, 37 * 23);
      ASSERT_EQ(splashRasterSetSoftMask(piped.c(), mask), splashOk);
      PathPtr p = makePath();
      splashRasterPathMoveTo(p.get(), 1.3, 2.2);
      splashRasterPathLineTo(p.get(), 35.6, 1.1);
      splashRasterPathLineTo(p.get(), 30.2, 21.7);
      splashRasterPathLineTo(p.get(), 3.1, 19.9);
      splashRasterPathClose(p.get());
      splashRasterFillPath(runs.c(), p.get(), 0);
      splashRasterFillPath(piped.c(), p.get(), 0);
      const int rowLen = splashRasterBitmapRowLength(runs.b());
      ASSERT_EQ(std::memcmp(runs.b()->data, piped.b()->data, (size_t)rowLen * 23), 0)
          << "mode " << mode << " alpha " << alpha;
    }
  }
}
