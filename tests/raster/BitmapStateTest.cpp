// Bitmaps, paints, states and the context's save stack.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/raster/RasterTestUtil.h"

// Checks the raster bitmap and context API through a set of independent tests: bitmap creation,
// row layout, pixel reads and clearing, then the graphics state stack, setters, soft-mask
// ownership, group backdrops and vector antialiasing. Each test builds its own bitmap or Canvas,
// with BitmapPtr releasing bitmaps that the test keeps. Row lengths are checked against pixel
// bytes rounded up to the pad: 10 Mono1 pixels need 2 bytes, so pad 4 gives 4; 10 RGB8 pixels need
// 30 bytes, so pad 4 gives 32; 5 BGR8 pixels need 15 bytes, so pad 4 gives 16.
TEST(RasterBitmap, RowLengthFollowsModeAndPad) {
  struct Case {
    int w, h, pad, mode, rowSize;
  } cases[] = {
      {10, 3, 4, splashModeMono1, 4},  {10, 3, 4, splashModeRGB8, 32}, {10, 3, 1, splashModeMono1, 2},
      {10, 3, 1, splashModeMono8, 10}, {5, 1, 4, splashModeBGR8, 16},  {1, 1, 8, splashModeMono8, 8},
  };
  for (const Case& c : cases) {
    BitmapPtr b(splashRasterBitmapCreate(c.w, c.h, c.pad, c.mode, 0, 1));
    ASSERT_TRUE(b) << c.w << "x" << c.h << " mode " << c.mode;
    EXPECT_EQ(b->rowSize, c.rowSize) << c.w << "x" << c.h << " pad " << c.pad << " mode " << c.mode;
    // With the fifth create argument 0, no alpha plane is attached.
    EXPECT_EQ(b->alpha, nullptr);
  }
}

TEST(RasterBitmap, BottomUpStoresLastRowFirst) {
  // A sixth argument of 0 lays the rows out bottom-up, so rowSize comes out negative.
  BitmapPtr b(splashRasterBitmapCreate(5, 2, 1, splashModeMono8, 0, 0));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->rowSize, -5);
  uint8_t* block = splashRasterBitmapBlock(b.get());
  // data points at the last row in memory, so row y lives at data + y*rowSize: row 1 is block + 5
  // - 5 = block.
  EXPECT_EQ(b->data, block + 5);
  std::memset(block, 7, 5);       // first row in memory
  std::memset(block + 5, 9, 5);   // second row in memory
  uint8_t p[3] = {0, 0, 0};
  splashRasterBitmapPixel(b.get(), 0, 1, p);
  EXPECT_EQ(p[0], 7) << "row 1 of a bottom-up bitmap is the first row in memory";
  splashRasterBitmapPixel(b.get(), 0, 0, p);
  EXPECT_EQ(p[0], 9);
}

TEST(RasterBitmap, RefusesBadOrOversizedRequests) {
  struct Case {
    int w, h, pad, mode;
  } cases[] = {
      {0, 10, 1, 1},        {10, 0, 1, 1},         {-1, 10, 1, 1},       {10, 10, 0, 1},
      {10, 10, 1, 4},       {10, 10, 1, -1},       {1 << 25, 1, 1, 1},   {70000, 70000, 1, 2},
      {INT32_MAX, 2, 4, 2}, {INT32_MAX, INT32_MAX, 1, 0},
  };
  // The cases cover zero or negative sizes, a zero pad, modes outside the valid range and sizes
  // whose byte count is too large; each must return null and not a bitmap.
  for (const Case& c : cases)
    EXPECT_EQ(splashRasterBitmapCreate(c.w, c.h, c.pad, c.mode, 1, 1), nullptr)
        << c.w << "x" << c.h << " pad " << c.pad << " mode " << c.mode;
  // Freeing null is accepted and reports 0.
  EXPECT_EQ(splashRasterBitmapFree(nullptr), 0);
}

TEST(RasterBitmap, PixelReadsEachModeAndIgnoresOutside) {
  BitmapPtr b3(splashRasterBitmapCreate(2, 1, 1, splashModeBGR8, 0, 1));
  b3->data[0] = 30;
  b3->data[1] = 20;
  b3->data[2] = 10;
  uint8_t p[3];
  // BGR8 bytes 30,20,10 come back as 10,20,30, so the pixel reader returns channels in R,G,B
  // order.
  splashRasterBitmapPixel(b3.get(), 0, 0, p);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 30);

  BitmapPtr b0(splashRasterBitmapCreate(16, 1, 1, splashModeMono1, 0, 1));
  // Mono1 packs the most significant bit first: 0x40 is pixel 1 and 0x01 in the second byte is
  // pixel 15.
  b0->data[0] = 0x40;
  b0->data[1] = 0x01;
  splashRasterBitmapPixel(b0.get(), 1, 0, p);
  EXPECT_EQ(p[0], 255);
  splashRasterBitmapPixel(b0.get(), 0, 0, p);
  EXPECT_EQ(p[0], 0);
  splashRasterBitmapPixel(b0.get(), 15, 0, p);
  EXPECT_EQ(p[0], 255);

  // Coordinates just past each edge must leave the output buffer untouched.
  const int outside[][2] = {{-1, 0}, {16, 0}, {0, -1}, {0, 1}};
  for (const auto& xy : outside) {
    uint8_t q[3] = {42, 43, 44};
    splashRasterBitmapPixel(b0.get(), xy[0], xy[1], q);
    EXPECT_EQ(q[0], 42) << xy[0] << "," << xy[1];
    EXPECT_EQ(q[2], 44);
  }
}

TEST(RasterBitmap, ClearByMode) {
  Canvas mono(12, 2, splashModeMono1, false);
  const uint8_t g127[3] = {127, 127, 127}, g128[3] = {128, 128, 128};
  // A 1-bit clear thresholds the grey level, so 127 and below become black and 128 becomes white.
  splashRasterClear(mono.c(), g127, 0);
  EXPECT_EQ(mono.grey(11, 1), 0) << "grey 127 clears a 1-bit bitmap to black";
  splashRasterClear(mono.c(), g128, 0);
  EXPECT_EQ(mono.grey(11, 1), 255) << "grey 128 clears a 1-bit bitmap to white";

  Canvas bgr(3, 2, splashModeBGR8, false, true, 4);
  const uint8_t color[3] = {10, 20, 30};
  splashRasterClear(bgr.c(), color, 77);
  uint8_t p[3];
  bgr.rgb(2, 1, p);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 30);
  // The clear also fills the alpha plane with the given alpha value.
  EXPECT_EQ(bgr.b()->alpha[5], 77);
  // The pad bytes are not pixels; an unequal colour must not run into them
  // as a fourth pixel of the row.
  EXPECT_EQ(bgr.b()->rowSize, 12);
}

TEST(RasterState, SaveRestoreStack) {
  Canvas cv(4, 4, splashModeMono8, false);
  EXPECT_EQ(splashRasterRestoreState(cv.c()), splashErrNoSave);
  SplashRasterState* base = splashRasterCurrentState(cv.c());
  splashRasterSetLineWidth(cv.c(), 3);
  // Saving pushes a copy of the current state, which then becomes current. Later setters change
  // that copy, and restoring brings back the earlier values.
  SplashRasterState* saved = splashRasterSaveState(cv.c());
  EXPECT_NE(saved, base);
  EXPECT_EQ(saved->lineWidth, 3);
  splashRasterSetLineWidth(cv.c(), 7);
  EXPECT_EQ(splashRasterRestoreState(cv.c()), splashOk);
  EXPECT_EQ(splashRasterCurrentState(cv.c())->lineWidth, 3);
  EXPECT_EQ(splashRasterRestoreState(cv.c()), splashErrNoSave);
}

TEST(RasterState, NewStateDefaults) {
  Canvas cv(100, 50, splashModeRGB8, true);
  const SplashRasterState* s = splashRasterCurrentState(cv.c());
  EXPECT_EQ(s->matrix[0], 1);
  EXPECT_EQ(s->matrix[3], 1);
  EXPECT_EQ(s->miterLimit, 10);
  EXPECT_EQ(s->flatness, 1);
  EXPECT_EQ(s->lineWidth, 0);
  EXPECT_EQ(s->fillAlpha, 1);
  // Clip bounds are inclusive, so a 100x50 canvas clips to 99 and 49.
  EXPECT_EQ(s->clip->xMaxI, 99);
  EXPECT_EQ(s->clip->yMaxI, 49);
  EXPECT_EQ(s->clip->antialias, 1);
  EXPECT_EQ(s->screen->size, 2) << "default screen is a 2x2 dispersed matrix";
  EXPECT_NEAR(cv.c()->gamma[8], 0.35355, 1e-5);
  // The antialias buffer is four times the 100-pixel width.
  EXPECT_EQ(cv.c()->aaBuffer->width, 400);
}

TEST(RasterState, SettersStoreOrNormalise) {
  Canvas cv(4, 4, splashModeMono8, false);
  SplashRasterContext* c = cv.c();
  // A flatness below 1 is raised to 1. Values above 1 are kept as given.
  splashRasterSetFlatness(c, 0.3);
  EXPECT_EQ(splashRasterCurrentState(c)->flatness, 1);
  splashRasterSetFlatness(c, 2.5);
  EXPECT_EQ(splashRasterCurrentState(c)->flatness, 2.5);
  // With a null dash and a count of 0, only the phase is stored.
  splashRasterSetLineDash(c, nullptr, 0, 5);
  EXPECT_EQ(splashRasterCurrentState(c)->lineDash, nullptr);
  EXPECT_EQ(splashRasterCurrentState(c)->lineDashLength, 0);
  EXPECT_EQ(splashRasterCurrentState(c)->lineDashPhase, 5);
  const double dash[2] = {3, 2};
  splashRasterSetLineDash(c, dash, 2, 1);
  splashRasterSaveState(c);
  const double* copied = splashRasterCurrentState(c)->lineDash;
  ASSERT_NE(copied, nullptr);
  // The dash array is copied, not kept by reference to the caller's array.
  EXPECT_NE(copied, dash);
  EXPECT_EQ(copied[1], 2);
  splashRasterSetLineCap(c, 7);  // stored unchanged
  EXPECT_EQ(splashRasterCurrentState(c)->lineCap, 7);
}

TEST(RasterState, SoftMaskOwnershipAcrossSaves) {
  Canvas cv(4, 4, splashModeMono8, false);
  SplashRasterContext* c = cv.c();
  SplashRasterBitmap* mask = splashRasterBitmapCreate(4, 4, 1, splashModeMono8, 0, 1);
  // After a successful set the test no longer frees the mask.
  ASSERT_EQ(splashRasterSetSoftMask(c, mask), splashOk);
  splashRasterSaveState(c);
  EXPECT_EQ(splashRasterCurrentState(c)->softMask, mask);
  // A saved copy borrows the mask rather than owning it, so only the earlier state owns it.
  EXPECT_EQ(splashRasterCurrentState(c)->ownsSoftMask, 0);
  // Replacing a borrowed mask must not free it (ASan reports it otherwise).
  splashRasterSetSoftMask(c, nullptr);
  EXPECT_EQ(splashRasterRestoreState(c), splashOk);
  EXPECT_EQ(splashRasterCurrentState(c)->softMask, mask);
  mask->data[0] = 1;  // still alive

  // A mask smaller than the target is refused and stays the caller's.
  BitmapPtr small(splashRasterBitmapCreate(3, 4, 1, splashModeMono8, 0, 1));
  // The mask is 3 wide against a 4-wide target. On refusal the current mask stays in place, and
  // the smaller bitmap remains with BitmapPtr.
  EXPECT_EQ(splashRasterSetSoftMask(c, small.get()), splashErrModeMismatch);
  EXPECT_EQ(splashRasterCurrentState(c)->softMask, mask);
}

TEST(RasterState, GroupBackdropMustContainTarget) {
  Canvas cv(4, 4, splashModeMono8, false);
  BitmapPtr backdrop(splashRasterBitmapCreate(10, 10, 1, splashModeMono8, 1, 1));
  // The 4x4 target at x offset 7 would reach column 11 of a 10-wide backdrop. Offset 6 reaches
  // exactly 10 and fits.
  EXPECT_EQ(splashRasterSetGroupBackdrop(cv.c(), backdrop.get(), 7, 0), splashErrModeMismatch);
  // The group flag is set only when the backdrop is accepted.
  EXPECT_EQ(splashRasterCurrentState(cv.c())->inNonIsolatedGroup, 0);
  EXPECT_EQ(splashRasterSetGroupBackdrop(cv.c(), backdrop.get(), 6, 6), splashOk);
  EXPECT_EQ(splashRasterCurrentState(cv.c())->inNonIsolatedGroup, 1);
}

TEST(RasterState, VectorAAOnlyWhereCreatedWithIt) {
  Canvas plain(4, 4, splashModeMono8, false);
  // Enabling vector antialiasing has no effect on a canvas created without it.
  splashRasterSetVectorAA(plain.c(), 1);
  EXPECT_EQ(splashRasterVectorAA(plain.c()), 0);
  Canvas aa(4, 4, splashModeMono8, true);
  splashRasterSetVectorAA(aa.c(), 0);
  EXPECT_EQ(splashRasterVectorAA(aa.c()), 0);
  splashRasterSetVectorAA(aa.c(), 1);
  EXPECT_EQ(splashRasterVectorAA(aa.c()), 1);
}
