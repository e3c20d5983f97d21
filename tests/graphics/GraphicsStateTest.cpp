/*
 * Tests the graphics state, the draw path and the image color table by building small objects and
 * checking exact results. GfxGraphicsState is built from horizontal and vertical resolutions, a
 * page box, a rotation and an upside-down flag. Later tests drive its CTM, path, clip box, text
 * position and save chain, then read public fields back. GfxDrawPath is checked on its own for how
 * it splits and closes subpaths. Color spaces, decode arrays and blend modes come from text parsed
 * by parseObjectText, so each PdfObject made that way is released after use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "tests/graphics/ObjectText.h"

namespace {

// Page box as x1, y1, x2, y2: 100 units wide and 300 tall, offset from the origin so the
// translation shows up in the CTM.
const PageBox kBox = {10, 20, 110, 320};

// One expected initial state: the six CTM entries and the device page size the box maps to.
struct CTMCase {
  int rotate;
  bool upsideDown;
  double ctm[6];
  double width, height;
};

// Traced for rotate 0: tx = 2x - 20 and ty = y - 20, so x1 10 and x2 110 land on 0 and 200, and y1
// 20 and y2 320 land on 0 and 300. For 90 with no flip, tx = 2y - 40 and ty = -x + 110, which
// gives a 600 by 100 device page. Rotations of 45 and -90 give the rotate-0 results, so only 90,
// 180 and 270 turn the page.
TEST(GraphicsStateTest, InitialCTMOverRotations) {
  // 144 x 72 dpi: kx 2, ky 1.
  const CTMCase cases[] = {
    {0, false, {2, 0, 0, 1, -20, -20}, 200, 300},
    {0, true, {2, 0, 0, -1, -20, 320}, 200, 300},
    {90, false, {0, -1, 2, 0, -40, 110}, 600, 100},
    {90, true, {0, 1, 2, 0, -40, -10}, 600, 100},
    {180, false, {-2, 0, 0, -1, 220, 320}, 200, 300},
    {180, true, {-2, 0, 0, 1, 220, -20}, 200, 300},
    {270, false, {0, 1, -2, 0, 640, -10}, 600, 100},
    {270, true, {0, -1, -2, 0, 640, 110}, 600, 100},
    {45, false, {2, 0, 0, 1, -20, -20}, 200, 300},
    {-90, true, {2, 0, 0, -1, -20, 320}, 200, 300},
  };
  for (const CTMCase& c : cases) {
    GfxGraphicsState st(144, 72, kBox, c.rotate, c.upsideDown);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(c.ctm[i], st.ctm[i]) << c.rotate << " " << c.upsideDown << " " << i;
    EXPECT_DOUBLE_EQ(c.width, st.pageWidth) << c.rotate;
    EXPECT_DOUBLE_EQ(c.height, st.pageHeight) << c.rotate;
    // The initial clip box is exactly the device page.
    EXPECT_EQ(0, st.clipXMin);
    EXPECT_EQ(0, st.clipYMin);
    EXPECT_EQ(c.width, st.clipXMax);
    EXPECT_EQ(c.height, st.clipYMax);
    // Every corner of the page lands on a corner of the device page.
    const double xs[2] = {kBox.x1, kBox.x2}, ys[2] = {kBox.y1, kBox.y2};
    // All four box corners are checked, so a wrong sign or a swapped axis in any case shows up.
    for (double x : xs) {
      for (double y : ys) {
        double tx, ty;
        st.transform(x, y, tx, ty);
        EXPECT_TRUE(tx == 0 || tx == c.width) << c.rotate << " " << tx;
        EXPECT_TRUE(ty == 0 || ty == c.height) << c.rotate << " " << ty;
      }
    }
  }
  // Rotated 90 and top-down, the page's (x1, y1) is the device origin.
  GfxGraphicsState st(144, 72, kBox, 90, true);
  double tx, ty;
  // With ctm {0, 1, 2, 0, -40, -10}: tx = 2 * 20 - 40 = 0 and ty = 10 - 10 = 0.
  st.transform(kBox.x1, kBox.y1, tx, ty);
  EXPECT_EQ(0, tx);
  EXPECT_EQ(0, ty);
}

TEST(GraphicsStateTest, NewStateDefaults) {
  // At 72 dpi in both directions the device scale is 1.
  GfxGraphicsState st(72, 72, kBox, 0, false);
  for (int i = 0; i < gfxMaxColorComponents; ++i) {
    EXPECT_EQ(0, st.fillColor.c[i]);
    EXPECT_EQ(0, st.strokeColor.c[i]);
  }
  EXPECT_EQ(csDeviceGray, st.getFillColorSpace()->kind());
  EXPECT_EQ(csDeviceGray, st.getStrokeColorSpace()->kind());
  EXPECT_EQ(nullptr, st.getFillPattern());
  EXPECT_EQ(nullptr, st.getLineDash());
  EXPECT_EQ(1, st.lineWidth);
  EXPECT_EQ(10, st.miterLimit);
  EXPECT_EQ(1, st.horizScaling);
  EXPECT_FALSE(st.hasCurrentPoint());
  EXPECT_FALSE(st.hasSaved());
}

TEST(GraphicsStateTest, MatrixOperationsClampAndShift) {
  GfxGraphicsState st(144, 72, kBox, 0, false);
  // The new matrix is multiplied in front of the old one: c' = -1 * 2 = -2, e' = 5 * 2 + 7 * 0 -
  // 20 = -10 and f' = 5 * 0 + 7 * 1 - 20 = -13.
  st.concatCTM(0, 1, -1, 0, 5, 7);  // a quarter turn and a shift
  const double expect[6] = {0, 1, -2, 0, 2 * 5 - 20, 7 - 20};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(expect[i], st.ctm[i]) << i;

  // Products near 1e24 are clamped entry by entry to magnitude 1e10, keeping their signs.
  st.concatCTM(1e12, 1e12, 1e12, -1e12, 1e12, 1e12);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(1e10, std::abs(st.ctm[i])) << i;

  // setCTM clamps too: 2e11 and -3e11 become 1e10 and -1e10, while the small entries pass
  // unchanged.
  st.setCTM(1, 2e11, -3e11, 4, 5, -6);
  EXPECT_EQ(2, st.ctm[0] + 1);
  EXPECT_EQ(1e10, st.ctm[1]);
  EXPECT_EQ(-1e10, st.ctm[2]);

  GfxGraphicsState s2(72, 72, kBox, 0, false);
  // At 72 dpi the start CTM is {1, 0, 0, 1, -10, -20}; shiftCTM moves the translation and the
  // device clip box by the same amounts, so x 0..100 becomes 3..103 and y 0..300 becomes -4..296.
  s2.shiftCTM(3, -4);
  EXPECT_EQ(-10 + 3, s2.ctm[4]);
  EXPECT_EQ(-20 - 4, s2.ctm[5]);
  EXPECT_EQ(3, s2.clipXMin);
  EXPECT_EQ(103, s2.clipXMax);
  EXPECT_EQ(-4, s2.clipYMin);
  EXPECT_EQ(296, s2.clipYMax);
}

TEST(DrawPathTest, SegmentsAndClosing) {
  GfxDrawPath p;
  EXPECT_FALSE(p.hasCurrentPoint());
  // A moveTo alone gives a current point but no subpath; closing it then yields a one-point closed
  // subpath.
  p.moveTo(1, 2);
  EXPECT_TRUE(p.hasCurrentPoint());
  EXPECT_EQ(0, p.subpathCount());
  p.closePath();
  ASSERT_EQ(1, p.subpathCount());
  EXPECT_EQ(1, p.subpath(0)->pointCount());
  EXPECT_TRUE(p.subpath(0)->isClosed());

  p.moveTo(0, 0);
  // The two control points carry curve flag 1 and the end point 0; with the start point the
  // subpath holds 4 points.
  p.curveTo(1, 1, 2, 2, 3, 0);
  ASSERT_EQ(2, p.subpathCount());
  GfxDrawSubpath* s = p.subpath(1);
  ASSERT_EQ(4, s->pointCount());
  EXPECT_EQ(0, s->curveFlag(0));
  EXPECT_EQ(1, s->curveFlag(1));
  EXPECT_EQ(1, s->curveFlag(2));
  EXPECT_EQ(0, s->curveFlag(3));
  p.lineTo(0, 0);
  p.closePath();  // already back at the start: no point added
  EXPECT_EQ(5, s->pointCount());
  EXPECT_TRUE(s->isClosed());

  p.moveTo(5, 5);
  p.lineTo(6, 5);
  p.closePath();  // adds the start point
  EXPECT_EQ(3, p.subpath(2)->pointCount());
  EXPECT_EQ(5, p.subpath(2)->lastX());

  // Growth past the first 16 entries.
  for (int i = 0; i < 40; ++i) {
    p.moveTo(i, 0);
    for (int j = 0; j < 40; ++j) p.lineTo(i, j);
  }
  // Each outer pass adds a subpath of 41 points, so the 3 earlier subpaths plus 40 give 43; the
  // last is i = 39, whose point 40 has y 39.
  EXPECT_EQ(43, p.subpathCount());
  EXPECT_EQ(41, p.subpath(42)->pointCount());
  EXPECT_EQ(39, p.subpath(42)->y(40));

  // copyFrom makes new subpath objects with the same contents, so the copy and the original can
  // change apart.
  std::unique_ptr<GfxDrawPath> copy(GfxDrawPath::copyFrom(&p));
  EXPECT_EQ(43, copy->subpathCount());
  EXPECT_NE(p.subpath(5), copy->subpath(5));
  EXPECT_EQ(p.subpath(5)->pointCount(), copy->subpath(5)->pointCount());
}

// A segment after a close (of a drawn subpath or a one-point one) starts a
// new open subpath at the closed one's start; the closed subpath is left as
// it was.
TEST(DrawPathTest, SegmentAfterCloseStartsNewSubpath) {
  GfxDrawPath p;
  p.moveTo(10, 10);
  p.lineTo(50, 10);
  p.lineTo(50, 50);
  p.closePath();
  // Closing added (10, 10) as a fourth point; this lineTo then opens subpath 1 at (10, 10) instead
  // of extending the closed one.
  p.lineTo(90, 90);
  ASSERT_EQ(2, p.subpathCount());
  EXPECT_EQ(4, p.subpath(0)->pointCount());
  EXPECT_TRUE(p.subpath(0)->isClosed());
  GfxDrawSubpath* s = p.subpath(1);
  ASSERT_EQ(2, s->pointCount());
  EXPECT_FALSE(s->isClosed());
  EXPECT_EQ(10, s->x(0));
  EXPECT_EQ(10, s->y(0));
  EXPECT_EQ(90, s->x(1));

  // Subpath 1 closes back at (10, 10), so the curve opens subpath 2 there with the start plus
  // three curve points.
  p.closePath();
  p.curveTo(1, 2, 3, 4, 5, 6);
  ASSERT_EQ(3, p.subpathCount());
  EXPECT_EQ(10, p.subpath(2)->x(0));
  EXPECT_EQ(4, p.subpath(2)->pointCount());

  GfxDrawPath q;
  q.moveTo(7, 8);
  q.closePath();
  // The one-point closed subpath keeps its single point, and the new subpath starts at (7, 8).
  q.lineTo(9, 9);
  ASSERT_EQ(2, q.subpathCount());
  EXPECT_EQ(1, q.subpath(0)->pointCount());
  EXPECT_EQ(7, q.subpath(1)->x(0));
  EXPECT_EQ(8, q.subpath(1)->y(0));
}

TEST(GraphicsStateTest, ClipBoxes) {
  // At 72 dpi with the box at the origin the CTM is the identity, so device and user coordinates
  // agree.
  GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 200}, 0, false);
  // No points: the box shrinks to the point (0, 0).
  st.clipToPath();
  EXPECT_EQ(0, st.clipXMin);
  EXPECT_EQ(0, st.clipYMin);
  EXPECT_EQ(0, st.clipXMax);
  EXPECT_EQ(0, st.clipYMax);

  GfxGraphicsState s2(72, 72, PageBox{0, 0, 100, 200}, 0, false);
  // At scale 2 the points, both curve control points included, span x 10..30 and y 20..90, which
  // map to 20..60 and 40..180.
  s2.concatCTM(2, 0, 0, 2, 0, 0);
  s2.moveTo(10, 20);
  s2.lineTo(30, 20);
  s2.curveTo(30, 90, 10, 90, 10, 20);  // control points count
  s2.clipToPath();
  EXPECT_EQ(20, s2.clipXMin);
  EXPECT_EQ(40, s2.clipYMin);
  EXPECT_EQ(60, s2.clipXMax);
  EXPECT_EQ(180, s2.clipYMax);

  double x0, y0, x1, y1;
  // userClipBox maps the device box back through the inverse CTM, recovering the path's user
  // bounds.
  s2.userClipBox(x0, y0, x1, y1);
  EXPECT_EQ(10, x0);
  EXPECT_EQ(20, y0);
  EXPECT_EQ(30, x1);
  EXPECT_EQ(90, y1);

  GfxGraphicsState s3(72, 72, PageBox{0, 0, 100, 200}, 0, false);
  // Device points are (20, 30) and (40, 60); the margins 4 and 6 equal half the line width, 2,
  // times the x scale 2 and the y scale 3.
  s3.concatCTM(2, 0, 0, 3, 0, 0);
  s3.lineWidth = 4;
  s3.moveTo(10, 10);
  s3.lineTo(20, 20);
  s3.clipToStrokeBox();
  EXPECT_EQ(20 - 4, s3.clipXMin);
  EXPECT_EQ(30 - 6, s3.clipYMin);
  EXPECT_EQ(40 + 4, s3.clipXMax);
  EXPECT_EQ(60 + 6, s3.clipYMax);

  // A singular CTM has no user space: the box is empty.
  s3.setCTM(1, 2, 2, 4, 0, 0);
  // Determinant 1 * 4 - 2 * 2 = 0.
  s3.userClipBox(x0, y0, x1, y1);
  EXPECT_EQ(0, x0);
  EXPECT_EQ(0, y0);
  EXPECT_EQ(0, x1);
  EXPECT_EQ(0, y1);
}

TEST(GraphicsStateTest, TextMeasures) {
  GfxGraphicsState st(144, 144, PageBox{0, 0, 100, 100}, 0, false);  // scale 2
  // 3 times the device scale 2.
  EXPECT_DOUBLE_EQ(6, st.transformWidth(3));
  st.fontSize = 10;
  st.textMatrix[0] = 1;
  st.textMatrix[3] = 1.5;
  // 10 * 1.5 * 2 = 30: font size times the text matrix's vertical entry times the device scale.
  EXPECT_DOUBLE_EQ(30, st.transformedFontSize());
  double m11, m12, m21, m22;
  // Each entry is font size times text matrix entry times device scale: 10 * 1 * 2 = 20 and 10 *
  // 1.5 * 2 = 30, with no shear.
  st.fontTransform(m11, m12, m21, m22);
  EXPECT_DOUBLE_EQ(20, m11);
  EXPECT_DOUBLE_EQ(0, m12);
  EXPECT_DOUBLE_EQ(0, m21);
  EXPECT_DOUBLE_EQ(30, m22);
  // textShift runs the offset through the text matrix: curX 0 + 2 * 1 = 2 and curY 0 + 4 * 1.5 =
  // 6.
  st.textShift(2, 4);
  EXPECT_DOUBLE_EQ(2, st.curX);
  EXPECT_DOUBLE_EQ(6, st.curY);
  // shiftPosition adds its offset without the text matrix: 2 + 1 = 3.
  st.shiftPosition(1, 1);
  EXPECT_DOUBLE_EQ(3, st.curX);
}

TEST(GraphicsStateTest, SaveRestoreKeepsPathAndPosition) {
  // save returns a new state linked to the old one and restore returns the saved one, so the
  // caller keeps whichever pointer each call returns.
  GfxGraphicsState* st = new GfxGraphicsState(72, 72, kBox, 0, false);
  // With nothing saved, restore hands back the same object.
  EXPECT_EQ(st, st->restore());  // nothing saved
  st->lineWidth = 2;
  st->setFillColorSpace(new GfxDeviceRGBColorSpace());
  st = st->save();
  EXPECT_TRUE(st->hasSaved());
  EXPECT_EQ(csDeviceRGB, st->getFillColorSpace()->kind());
  st->lineWidth = 5;
  st->setFillColorSpace(new GfxDeviceCMYKColorSpace());
  // Path, current point and text position set here are carried into the restored state, while line
  // width and fill color space revert.
  st->clearPath();
  st->moveTo(1, 1);
  st->lineTo(2, 2);
  st->curX = 9;
  st = st->restore();
  EXPECT_FALSE(st->hasSaved());
  EXPECT_EQ(2, st->lineWidth);
  EXPECT_EQ(csDeviceRGB, st->getFillColorSpace()->kind());
  ASSERT_EQ(1, st->getPath()->subpathCount());
  EXPECT_EQ(2, st->getPath()->subpath(0)->pointCount());
  EXPECT_EQ(9, st->curX);
  // The restored outer state is the only one left and is deleted here.
  delete st;
}

TEST(GraphicsStateTest, CopiesNeverLoseTheirPath) {
  // Copies share the path object; clearing a copy's path or replacing the original's leaves the
  // other's path intact.
  GfxGraphicsState st(72, 72, kBox, 0, false);
  st.moveTo(1, 1);
  st.lineTo(2, 2);
  {
    std::unique_ptr<GfxGraphicsState> copy(st.copy());
    EXPECT_EQ(st.getPath(), copy->getPath());  // shared, as the interpreter expects
    copy->clearPath();                          // the copy drops its reference only
  }
  ASSERT_EQ(1, st.getPath()->subpathCount());
  EXPECT_EQ(2, st.getPath()->subpath(0)->pointCount());

  std::unique_ptr<GfxGraphicsState> copy(st.copy());
  st.setPath(new GfxDrawPath());
  // The copy's path outlives the original's replacement.
  ASSERT_EQ(1, copy->getPath()->subpathCount());
  EXPECT_EQ(2, copy->getPath()->subpath(0)->x(1));
  // Unlike the path, the fill color space is a separate object in each copy.
  EXPECT_NE(st.getFillColorSpace(), copy->getFillColorSpace());
}

TEST(GraphicsStateTest, DeepSaveChainsAreFreed) {
  GfxGraphicsState* st = new GfxGraphicsState(72, 72, kBox, 0, false);
  // 200000 nested saves build a linked chain that deleting the top state must free without
  // recursion.
  for (int i = 0; i < 200000; ++i) st = st->save();
  delete st;  // would overflow the stack if the chain were freed by recursion
}

TEST(GraphicsStateTest, OwnedObjectsAreReplaced) {
  GfxGraphicsState st(72, 72, kBox, 0, false);
  // Null transfer functions are accepted.
  st.setTransferFunctions(nullptr, nullptr, nullptr, nullptr);
  st.setLineDash({3, 1, 2}, 1.5);
  EXPECT_EQ(3, st.getLineDashLength());
  EXPECT_EQ(2, st.getLineDash()[2]);
  std::unique_ptr<GfxGraphicsState> copy(st.copy());
  // An empty dash array clears the dash to null while the copy keeps its own three entries and
  // start.
  st.setLineDash({}, 0);
  EXPECT_EQ(nullptr, st.getLineDash());
  EXPECT_EQ(3, copy->getLineDashLength());
  EXPECT_EQ(1.5, copy->getLineDashStart());
  // With the default DeviceGray space, a gray of 32768 converts to an RGB green of the same value.
  st.fillColor.c[0] = 32768;
  GfxRGBValue rgb;
  st.fillColorToRGB(rgb);
  EXPECT_EQ(32768, rgb.g);
}

// Blend mode text, whether parsing should succeed, and the mode expected after; 99 marks a mode
// left untouched.
struct BlendCase {
  std::string text;
  bool ok;
  int mode;
};

TEST(GraphicsStateTest, ParsesBlendModes) {
  // An unknown name fails; in an array the first known name wins and unknown names are skipped,
  // with no match giving Normal. A non-name before any match fails, as in [/Foo 3 /Multiply], but
  // one after a match does not, as in [/Screen 3]. Numbers and strings fail.
  const BlendCase cases[] = {
    {"/Multiply", true, gfxBlendMultiply}, {"/Compatible", true, gfxBlendNormal},
    {"/Luminosity", true, gfxBlendLuminosity}, {"/Foo", false, 99},
    {"[/Foo /Multiply]", true, gfxBlendMultiply}, {"[/Foo]", true, gfxBlendNormal},
    {"[]", true, gfxBlendNormal}, {"[3]", false, 99},
    {"[/Foo 3 /Multiply]", false, 99}, {"[/Screen 3]", true, gfxBlendScreen},
    {"5", false, 99}, {"(Multiply)", false, 99},
  };
  for (const BlendCase& c : cases) {
    PdfObject obj;
    ASSERT_TRUE(parseObjectText(c.text, &obj));
    int mode = 99;
    EXPECT_EQ(c.ok, GfxGraphicsState::parseBlendMode(&obj, mode)) << c.text;
    EXPECT_EQ(c.mode, mode) << c.text;
    obj.release();
  }
}

// Builds an image color table from a bit depth, decode text and color space text; a failed parse
// is only flagged by EXPECT and the table is built anyway, so callers check isOk.
std::unique_ptr<GfxImageColorTable> imageTable(int bits, const std::string& decode, const std::string& space) {
  PdfObject d, s;
  EXPECT_TRUE(parseObjectText(decode, &d));
  EXPECT_TRUE(parseObjectText(space, &s));
  GfxColorSpace* cs = GfxColorSpace::parseObject(&s);
  EXPECT_TRUE(cs) << space;
  std::unique_ptr<GfxImageColorTable> t(new GfxImageColorTable(bits, &d, cs));
  d.release();
  s.release();
  return t;
}

TEST(ImageColorTableTest, IndexedSamplesPastHivalUseTheLastEntry) {
  // Palette of 16 one-byte entries, entry i holding i * 16, written as a hex string.
  std::string pal = "<";
  for (int i = 0; i < 16; ++i) {
    char buf[8];
    snprintf(buf, sizeof buf, "%02X", i * 16);
    pal += buf;
  }
  pal += ">";
  auto t = imageTable(8, "null", "[/Indexed /DeviceGray 15 " + pal + "]");
  ASSERT_TRUE(t->isOk());
  // Samples above hival 15 read entry 15, so 16, 200 and 255 all give 15 * 16 / 255.
  const unsigned char samples[] = {0, 3, 15, 16, 200, 255};
  const int entry[] = {0, 3, 15, 15, 15, 15};
  for (int i = 0; i < 6; ++i) {
    GfxGrayValue g;
    t->pixelToGray(&samples[i], g);
    EXPECT_EQ(gfxDoubleToColor(entry[i] * 16 / 255.0), g) << (int)samples[i];
  }
  GfxColorValue c;
  // pixelToColor reports the sample 200 itself scaled by 65536, not its palette entry.
  t->pixelToColor(&samples[4], c);
  EXPECT_EQ(200 * 65536, c.c[0]);
}

TEST(ImageColorTableTest, DecodeArrays) {
  // Decode [1 0] inverts gray, so sample 255 gives 0, and the range is 0 - 1 = -1.
  auto inv = imageTable(8, "[1 0]", "/DeviceGray");
  ASSERT_TRUE(inv->isOk());
  const unsigned char px[3] = {255, 0, 51};
  GfxGrayValue g;
  inv->pixelToGray(px, g);
  EXPECT_EQ(0, g);
  EXPECT_EQ(-1, inv->decodeRangeAt(0));

  // With a null decode a 4-bit sample v maps to v / 15: 15 gives 65536 and 5 gives 5 / 15.
  auto rgb = imageTable(4, "null", "/DeviceRGB");
  ASSERT_TRUE(rgb->isOk());
  const unsigned char px4[3] = {15, 0, 5};
  GfxRGBValue c;
  rgb->pixelToRGB(px4, c);
  EXPECT_EQ(65536, c.r);
  EXPECT_EQ(0, c.g);
  EXPECT_EQ(gfxDoubleToColor(5 / 15.0), c.b);
  // A stray byte beyond the bit depth stays inside the tables.
  const unsigned char stray[3] = {255, 255, 255};
  rgb->pixelToRGB(stray, c);
  EXPECT_EQ(65536, c.r);

  // Rejected: four decode numbers for three components, a non-number entry, a non-array decode,
  // and bit depths 0 and 17.
  EXPECT_FALSE(imageTable(8, "[0 1 0 1]", "/DeviceRGB")->isOk());
  EXPECT_FALSE(imageTable(8, "[0 1 0 /x 0 1]", "/DeviceRGB")->isOk());
  EXPECT_FALSE(imageTable(8, "/Decode", "/DeviceRGB")->isOk());
  EXPECT_FALSE(imageTable(0, "null", "/DeviceGray")->isOk());
  EXPECT_FALSE(imageTable(17, "null", "/DeviceGray")->isOk());
  EXPECT_TRUE(imageTable(16, "null", "/DeviceGray")->isOk());
}

TEST(ImageColorTableTest, SeparationAndDeviceNImages) {
  // A Separation whose type 2 function has C1 all black, so tint 255 gives k = 65536 in CMYK.
  auto sep = imageTable(8, "null",
                        "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                        "/C1 [0 0 0 1] /N 1 >>]");
  ASSERT_TRUE(sep->isOk());
  const unsigned char full = 255;
  GfxRGBValue rgb;
  sep->pixelToRGB(&full, rgb);
  EXPECT_EQ(8998, rgb.r);
  GfxCMYKValue cmyk;
  sep->pixelToCMYK(&full, cmyk);
  EXPECT_EQ(65536, cmyk.k);

  // The type 4 function moves its two inputs into the cyan and black slots with zero magenta and
  // yellow, so pixel {0, 255} is pure black and gives the same red as the full separation tint.
  auto dn = imageTable(8, "null",
                       "[/DeviceN [/Cyan /Black] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1] "
                       "/Range [0 1 0 1 0 1 0 1] >> rawstream ({ 0 0 3 -1 roll })]");
  ASSERT_TRUE(dn->isOk());
  const unsigned char px[2] = {0, 255};
  dn->pixelToRGB(px, rgb);
  EXPECT_EQ(8998, rgb.r);
  EXPECT_EQ(7969, rgb.g);
  EXPECT_EQ(8224, rgb.b);
}

}  // namespace
