/*
 * Tests for the raster output device: colour-to-byte conversion, when vector anti-aliasing is on,
 * halftone screen choice by resolution, page bitmap reuse and size clamping, direct filling of
 * mesh outlines, the paper colour left after a page, font and Type 3 frame state. Each test builds
 * its own device with a paper colour, usually the white below, and drives it through beginPage and
 * finishPage. The bitmap read back through bitmap() belongs to the device and is replaced at the
 * next page; detachBitmap hands it to the caller. Graphics states are built per page at the
 * resolution and page box under test.
 */
#include "engine/raster/SplashOutputDev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/raster/splash/SplashRaster.h"
#include "tests/graphics/ObjectText.h"

namespace {

// Paper colour passed to most devices below; FinishPageLeavesThePaperColour uses its own so that
// the paper shows up in the pixels.
const uint8_t white[3] = {255, 255, 255};

TEST(SplashOutputDevTest, PaintBytesRoundAndInvert) {
  // Components use the fixed-point scale where 65536 is full intensity: 32768 becomes byte 128
  // plainly and 127 when the device's reverse flag is set, which is 255 minus 128.
  struct Case {
    int mode;
    bool reverse;
    int32_t gray, r, g, b;
    uint8_t out[3];
  } cases[] = {
      {splashModeMono8, false, 32768, 0, 0, 0, {128, 0, 0}},
      {splashModeMono8, true, 32768, 0, 0, 0, {127, 0, 0}},
      {splashModeMono1, false, 65536, 0, 0, 0, {255, 0, 0}},
      {splashModeRGB8, false, 0, 65536, 32768, 0, {255, 128, 0}},
      {splashModeBGR8, true, 0, 65536, 32768, 0, {0, 127, 255}},
  };
  GfxDeviceGrayColorSpace grayCs;
  GfxDeviceRGBColorSpace rgbCs;
  for (const Case& c : cases) {
    SplashOutputDev dev(c.mode, 4, c.reverse, white, true, true, outputPurposeView);
    // Treats both mono modes as grey, which relies on them sorting before the colour modes in the
    // mode enumeration.
    const bool grey = c.mode <= splashModeMono8;
    GfxColorValue v{};
    v.c[0] = grey ? c.gray : c.r;
    v.c[1] = c.g;
    v.c[2] = c.b;
    // Seeded with 9, so a byte the call does not write cannot pass a check whose expected value is
    // 0.
    uint8_t got[3] = {9, 9, 9};
    // The BGR8 row expects inverted red, green and blue in that order, {0, 127, 255} from (65536,
    // 32768, 0), so paintBytes output does not follow the bitmap's byte order.
    dev.paintBytes(grey ? static_cast<GfxColorSpace*>(&grayCs) : &rgbCs, v, got);
    // Grey modes write one byte and only that byte is checked; colour modes write three.
    int n = grey ? 1 : 3;
    for (int i = 0; i < n; ++i) EXPECT_EQ(c.out[i], got[i]) << c.mode << " " << i;
  }
}

// The sixth constructor argument turns vector anti-aliasing on, but a one-bit device reports it
// off even with that argument true. setVectorSmoothing(false) turns it off on a colour device as
// well.
TEST(SplashOutputDevTest, OneBitPagesAreNotAntialiased) {
  SplashOutputDev mono(splashModeMono1, 1, false, white, true, true, 5);
  EXPECT_FALSE(mono.vectorAntialias());
  SplashOutputDev colour(splashModeBGR8, 4, false, white, true, true, outputPurposeView);
  EXPECT_TRUE(colour.vectorAntialias());
  colour.setVectorSmoothing(false);
  EXPECT_FALSE(colour.vectorAntialias());
  SplashOutputDev noAA(splashModeBGR8, 4, false, white, true, false, outputPurposeView);
  EXPECT_FALSE(noAA.vectorAntialias());
}

// At 300 by 300 dpi the device picks a stochastic clustered screen of size 100; with the vertical
// resolution at 150 it picks a dispersed screen of size 4.
TEST(SplashOutputDevTest, ScreenFollowsResolution) {
  SplashOutputDev dev(splashModeMono1, 1, false, white, true, false, 5);
  dev.setupScreen(300, 300);
  EXPECT_EQ(splashScreenStochasticClustered, dev.screenParams().kind);
  EXPECT_EQ(100, dev.screenParams().size);
  dev.setupScreen(300, 150);
  EXPECT_EQ(splashScreenDispersed, dev.screenParams().kind);
  EXPECT_EQ(4, dev.screenParams().size);
}

// Page contexts take a copy of a screen built once for equal parameters:
// each page's screen is the one its resolution asks for, byte for byte.
TEST(SplashOutputDevTest, EveryPageGetsTheScreenOfItsResolution) {
  SplashOutputDev dev(splashModeMono1, 1, false, white, true, false, 5);
  // 300 repeats, then changes to 150 and back, so a screen built for earlier parameters must be
  // handed out again, and a different one must not be left in place.
  for (double dpi : {300.0, 300.0, 150.0, 300.0}) {
    GfxGraphicsState st(dpi, dpi, PageBox{0, 0, 72, 72}, 0, true);
    dev.beginPage(1, &st);
    // A fresh screen from the same parameters is the reference; it is owned here and freed before
    // the page ends.
    SplashHalftoneScreen* expected = splashHalftoneScreenCreate(&dev.screenParams());
    const SplashHalftoneScreen* got = splashRasterScreen(dev.context());
    ASSERT_TRUE(expected && got);
    ASSERT_EQ(got->size, expected->size) << dpi;
    EXPECT_EQ(got->size, dpi == 300 ? 100 : 4);
    // The threshold matrix is size by size bytes, so the whole matrix is compared, not just its
    // first row.
    EXPECT_EQ(0, std::memcmp(got->matrix, expected->matrix, (size_t)got->size * got->size)) << dpi;
    EXPECT_EQ(got->minValue, expected->minValue);
    EXPECT_EQ(got->maxValue, expected->maxValue);
    splashHalftoneScreenFree(expected);
    dev.finishPage();
  }
}

// At 72 dpi one point is one pixel, so a 612-point-wide page gives width 612. The same size on the
// next page keeps the same bitmap pointer, and one point more gives a new bitmap.
TEST(SplashOutputDevTest, PageBitmapIsReusedWhileTheSizeStays) {
  SplashOutputDev dev(splashModeBGR8, 4, false, white, true, true, outputPurposeView);
  GfxGraphicsState letter(72, 72, PageBox{0, 0, 612, 792}, 0, true);
  GfxGraphicsState wider(72, 72, PageBox{0, 0, 613, 792}, 0, true);
  dev.beginPage(1, &letter);
  SplashRasterBitmap* first = dev.bitmap();
  EXPECT_EQ(612, first->width);
  dev.finishPage();
  dev.beginPage(2, &letter);
  EXPECT_EQ(first, dev.bitmap());
  dev.finishPage();
  dev.beginPage(3, &wider);
  EXPECT_EQ(613, dev.bitmap()->width);
  dev.finishPage();
  // Without a state the page is one pixel.
  dev.beginPage(4, nullptr);
  EXPECT_EQ(1, dev.bitmap()->width);
  dev.finishPage();
}

// Mesh patches are filled from their outline's points without building the
// interpreter's path: the same pixels as that path filled, with and without
// anti-aliasing, for an outline that ends at its start, one that does not
// (a closing line), and one with a NaN point.
TEST(SplashOutputDevTest, ClosedCurvesFillAsTheirPath) {
  // Each outline is 13 points: a start point followed by 4 cubic segments of 3 points each, as
  // fillClosedCurves is called with 4.
  const double nan = std::nan("");
  const double wavy[2][13] = {{3, 9, 1, 4, 12, 18, 27, 22, 30, 26, 17, 11, 3},
                              {2, 8, 15, 26, 21, 29, 25, 16, 9, 3, 6, 1, 2}};
  const double open[2][13] = {{3.5, 30, -5, 20, 40, 4, 20, 29.7, 1, 15, 6, 2, 8.25},
                              {2.25, 0, 12, 31, 10, 28, 6, 18.5, 29, 4, 20, 25, 11}};
  // The same as wavy except for a NaN at x[6]; x[6] also labels each failure message, 27 for wavy,
  // 20 for open and NaN for broken.
  const double broken[2][13] = {{3, 9, 1, 4, 12, 18, nan, 22, 30, 26, 17, 11, 3},
                                {2, 8, 15, 26, 21, 29, 25, 16, 9, 3, 6, 1, 2}};
  for (bool aa : {false, true})
    for (const auto* outline : {&wavy, &open, &broken}) {
      const double* x = (*outline)[0];
      const double* y = (*outline)[1];
      std::vector<uint8_t> pixels[2];
      // Pass 0 builds the path with moveTo, curveTo and closeSubpath and fills it; pass 1 fills
      // the same points directly. Each pass gets a fresh device so no state carries over.
      for (int direct = 0; direct < 2; ++direct) {
        SplashOutputDev dev(splashModeRGB8, 1, false, white, true, true, outputPurposeView);
        GfxGraphicsState st(72, 72, PageBox{0, 0, 32, 32}, 0, true);
        dev.beginPage(1, &st);
        dev.setVectorSmoothing(aa);
        // A non-zero first fill component, so the filled pixels differ from the white paper.
        st.fillColor.c[0] = 20000;
        dev.onFillColorChange(&st);
        if (direct) {
          ASSERT_TRUE(dev.fillClosedCurves(&st, x, y, 4));
        } else {
          st.moveTo(x[0], y[0]);
          for (int k = 0; k < 4; ++k)
            st.curveTo(x[3 * k + 1], y[3 * k + 1], x[3 * k + 2], y[3 * k + 2], x[3 * k + 3], y[3 * k + 3]);
          st.closeSubpath();
          dev.fillPath(&st);
        }
        const SplashRasterBitmap* b = dev.bitmap();
        // Copies rowSize times height bytes, padding included, so any difference anywhere in the
        // bitmap fails the comparison.
        pixels[direct].assign(b->data, b->data + (size_t)b->rowSize * b->height);
        dev.finishPage();
      }
      EXPECT_EQ(pixels[0], pixels[1]) << "aa " << aa << " outline " << x[6];
      // At least one byte differs from 255, so the comparison above is not two blank pages.
      EXPECT_NE(std::count(pixels[0].begin(), pixels[0].end(), 255), (long)pixels[0].size());
    }
}

// A 1e30-point page must still give a bitmap of at least one pixel rather than none.
TEST(SplashOutputDevTest, HugePageSizesAreClampedAndStillGiveABitmap) {
  SplashOutputDev dev(splashModeBGR8, 4, false, white, true, true, outputPurposeView);
  GfxGraphicsState huge(72, 72, PageBox{0, 0, 1e30, 1e30}, 0, true);
  dev.beginPage(1, &huge);
  ASSERT_NE(nullptr, dev.bitmap());
  EXPECT_GE(dev.bitmap()->width, 1);
  dev.finishPage();
}

TEST(SplashOutputDevTest, FinishPageLeavesThePaperColour) {
  // Drawn on the paper itself, or over it with an alpha plane composited
  // onto it at the end.
  for (bool alphaPages : {false, true}) {
    // Distinct channel values, so a swapped or lost channel shows in the checks.
    const uint8_t paper[3] = {200, 100, 50};
    SplashOutputDev dev(splashModeBGR8, 4, false, paper, true, true, outputPurposeView);
    dev.setAlphaPages(alphaPages);
    GfxGraphicsState st(72, 72, PageBox{0, 0, 10, 10}, 0, true);
    dev.beginPage(1, &st);
    EXPECT_EQ(alphaPages, dev.bitmap()->alpha != nullptr);
    dev.finishPage();
    uint8_t px[3];
    splashRasterBitmapPixel(dev.bitmap(), 5, 5, px);
    EXPECT_EQ(200, px[0]);
    EXPECT_EQ(100, px[1]);
    EXPECT_EQ(50, px[2]);
    if (alphaPages) {
      // The alpha plane has one byte per pixel with a row stride equal to the 10-pixel width, so
      // pixel (5, 5) is at 55; 255 means fully opaque.
      EXPECT_EQ(255, dev.bitmap()->alpha[5 * 10 + 5]);
    }

    // After detaching, the caller owns the 10-pixel bitmap and must free it; the device keeps a
    // 1-pixel bitmap of its own.
    SplashRasterBitmap* taken = dev.detachBitmap();
    EXPECT_EQ(10, taken->width);
    EXPECT_EQ(1, dev.bitmap()->width);
    splashRasterBitmapFree(taken);
  }
}

TEST(SplashOutputDevTest, RestoreAsksForTheFontAgain) {
  SplashOutputDev dev(splashModeBGR8, 4, false, white, true, true, outputPurposeView);
  GfxGraphicsState st(72, 72, PageBox{0, 0, 10, 10}, 0, true);
  dev.beginPage(1, &st);
  st.renderMode = 0;
  // Drawing a character settles the font state, so no update is pending afterwards.
  dev.drawCharacter(&st, 0, 0, 1, 0, 0, 0, 65, 1, nullptr, 0);
  EXPECT_FALSE(dev.needsFontUpdate());
  dev.onSaveState(&st);
  // A restore can bring back a different font, so the device asks for the font again.
  dev.onRestoreState(&st);
  EXPECT_TRUE(dev.needsFontUpdate());
  dev.finishPage();
}

TEST(SplashOutputDevTest, Type3GlyphFramesStayBalanced) {
  SplashOutputDev dev(splashModeBGR8, 4, false, white, true, true, outputPurposeView);
  GfxGraphicsState st(72, 72, PageBox{0, 0, 10, 10}, 0, true);
  dev.beginPage(1, &st);
  // Without a font an empty frame is pushed, which the end that follows
  // pops.
  EXPECT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 65, nullptr, 0));
  dev.endType3Glyph(&st);
  // The frame pushed by the call without a font was popped by the end that followed.
  EXPECT_EQ(0, dev.type3Depth());
  PdfObject dict;
  ASSERT_TRUE(parseObjectText("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                              "/CharProcs << >> /FirstChar 65 /LastChar 67 /Widths [100 100 100] >>",
                              &dict));
  std::unique_ptr<GfxFont> font(GfxFont::createFromDict(nullptr, "T3", 9, 0, dict.dictValue()));
  dict.release();
  ASSERT_TRUE(font && font->isOk());
  st.font = font.get();
  // A glyph without a font nested in one with a font: its end pops its own
  // frame, not the outer one (before the mend the outer frame was popped
  // and the outer end found none).
  EXPECT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 65, nullptr, 0));
  st.font = nullptr;
  EXPECT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 66, nullptr, 0));
  // Two nested begins give depth 2 whether or not a font was set for them.
  EXPECT_EQ(2, dev.type3Depth());
  dev.endType3Glyph(&st);
  EXPECT_EQ(1, dev.type3Depth());
  dev.endType3Glyph(&st);
  EXPECT_EQ(0, dev.type3Depth());
  st.font = font.get();
  // Two begins, then three ends: the extra end at depth 0 leaves the depth at 0 rather than below
  // it.
  EXPECT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 65, nullptr, 0));
  EXPECT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 66, nullptr, 0));
  EXPECT_EQ(2, dev.type3Depth());
  dev.endType3Glyph(&st);
  dev.endType3Glyph(&st);
  dev.endType3Glyph(&st);
  EXPECT_EQ(0, dev.type3Depth());
  // A page start drops frames a broken glyph left open.
  dev.beginType3Glyph(&st, 0, 0, 1, 0, 67, nullptr, 0);
  // Ending the text object with a glyph frame still open leaves no text clip.
  dev.endTextObject(&st);
  EXPECT_FALSE(dev.hasTextClip());
  st.font = nullptr;
  dev.finishPage();
  dev.beginPage(2, &st);
  // beginPage dropped the frame that the glyph begun with code 67 left open.
  EXPECT_EQ(0, dev.type3Depth());
  dev.finishPage();
}

}  // namespace
