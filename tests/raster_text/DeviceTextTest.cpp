// The raster device's text: the font switch with standard-font substitutes
// scaled to the document's widths, and clipping text objects.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/document/PdfPage.h"
#include "engine/graphics/ContentInterpreter.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxDrawPath.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/font/FontProgramCache.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/raster/SplashOutputDev.h"
#include "engine/raster/splash/SplashFont.h"
#include "engine/raster/splash/SplashRaster.h"
#include "engine/raster/splash/SplashRasterPath.h"
#include "tests/graphics/ObjectText.h"
#include "tests/raster_text/TextTestSupport.h"
#include "tests/support/RepeatingFlate.h"

namespace {

const uint8_t white[3] = {255, 255, 255};

std::unique_ptr<GfxFont> makeFont(const std::string& dict, int num, int gen = 0) {
  PdfObject obj;
  if (!parseObjectText(dict, &obj)) return nullptr;
  std::unique_ptr<GfxFont> f(GfxFont::createFromDict(nullptr, "F", num, gen, obj.dictValue()));
  obj.release();
  return f;
}

// An unembedded simple font named Foo with flags and the width of "m"
// (code 109); "l" has a width of its own, so that the widths do not make
// the font count as fixed pitch.
std::string fooFont(int flags, int mWidth) {
  return "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 108 /LastChar 109 /Widths [278 " +
         std::to_string(mWidth) + "] /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor "
         "/FontName /Foo /Flags " + std::to_string(flags) + " /FontBBox [0 -200 1000 900] >> >>";
}

TEST(DeviceText, SubstitutesAreChosenByFlagsAndSqueezedToTheDocumentWidths) {
  texttest::installStandardFonts();
  struct Case {
    int flags, mWidth;
    double scale;  // expected horizontal factor
  } cases[] = {
      // Serif, bold, italic: Times-BoldItalic ("m" 0.778), squeezed to 0.6.
      {0x2 | 0x40 | 0x40000, 600, 0.6 / 0.778},
      // Sans: Helvetica (0.833); 0.8 is not below 0.9 x 0.833, no squeeze.
      {0, 800, 1.0},
      // Fixed pitch (the widths decide: "l" and "m" equal): Courier (0.6).
      {0x1, 278, 0.278 / 0.6},
      // Symbolic fonts keep their widths.
      {0x4, 300, 1.0},
      // Widths of 0.01 and below are ignored.
      {0x2, 10, 1.0},
  };
  int num = 100;
  for (const Case& c : cases) {
    std::unique_ptr<GfxFont> font = makeFont(fooFont(c.flags, c.mWidth), ++num);
    ASSERT_TRUE(font && font->isOk());
    SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
    dev.beginDocument(nullptr);
    GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 100}, 0, true);
    dev.beginPage(1, &st);
    st.font = font.get();
    st.fontSize = 10;
    dev.doUpdateFont(&st);
    ASSERT_NE(dev.currentFont(), nullptr) << c.flags;
    EXPECT_NEAR(dev.currentFont()->textMatrix()[0], 10 * c.scale, 1e-9) << c.flags;
    EXPECT_NEAR(dev.currentFont()->textMatrix()[3], 10, 1e-9) << c.flags;
    st.font = nullptr;
    dev.finishPage();
  }
}

// Fonts of direct dictionaries are numbered by their place in the resource
// dictionary, so two pages can give two different fonts one number. Before
// the mend the second page was drawn with the first page's font program.
TEST(DeviceText, FontsOfDirectDictionariesWithOneNumberKeepTheirOwnPrograms) {
  texttest::installStandardFonts();
  std::string courier = fooFont(0x1, 278);
  courier.replace(courier.find("/BaseFont /Foo"), 14, "/BaseFont /Bar");
  std::unique_ptr<GfxFont> times = makeFont(fooFont(0x2, 500), 0, 999999);
  std::unique_ptr<GfxFont> mono = makeFont(courier, 0, 999999);
  ASSERT_TRUE(times && mono);
  SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
  dev.beginDocument(nullptr);
  GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 100}, 0, true);
  dev.beginPage(1, &st);
  st.fontSize = 10;
  st.font = times.get();
  dev.doUpdateFont(&st);
  ASSERT_NE(dev.currentFont(), nullptr);
  SplashFontFile* first = dev.currentFont()->fontFile();
  st.font = mono.get();
  dev.doUpdateFont(&st);
  ASSERT_NE(dev.currentFont(), nullptr);
  EXPECT_NE(dev.currentFont()->fontFile(), first);
  // Courier's squeeze (0.278 / 0.6) shows the program is the substitute of
  // the second font.
  EXPECT_NEAR(dev.currentFont()->textMatrix()[0], 10 * 0.278 / 0.6, 1e-9);
  st.font = nullptr;
  dev.finishPage();
}

// Fills the whole page and reports whether the centre pixel was painted.
bool fillShows(SplashOutputDev& dev, GfxGraphicsState& st) {
  st.clearPath();
  st.moveTo(0, 0);
  st.lineTo(100, 0);
  st.lineTo(100, 100);
  st.lineTo(0, 100);
  st.closeSubpath();
  dev.fillPath(&st);
  uint8_t px[3];
  splashRasterBitmapPixel(dev.bitmap(), 50, 50, px);
  return px[0] != 255 || px[1] != 255 || px[2] != 255;
}

TEST(DeviceText, ClippingTextWithoutOutlinesClipsToNothingAtItsEnd) {
  texttest::installStandardFonts();
  std::unique_ptr<GfxFont> font = makeFont(fooFont(0x2, 500), 200);
  ASSERT_TRUE(font);
  struct Case {
    const char* what;
    GfxFont* font;
    double x, y;  // glyph position
    int mode;
    bool fillShows;
  } cases[] = {
      // No font at all: before the mend the text object did not clip.
      {"no font, mode 7", nullptr, 50, 50, 7, false},
      // Every glyph culled (far off the page).
      {"culled, mode 4", font.get(), 5000, 5000, 4, false},
      // A plain fill mode does not clip.
      {"no font, mode 0", nullptr, 50, 50, 0, true},
      // Invisible text does not clip either.
      {"mode 3", font.get(), 50, 50, 3, true},
  };
  for (const Case& c : cases) {
    SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
    dev.beginDocument(nullptr);
    GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 100}, 0, true);
    dev.beginPage(1, &st);
    st.font = c.font;
    st.fontSize = 12;
    st.renderMode = c.mode;
    dev.onFontChange(&st);
    dev.drawCharacter(&st, c.x, c.y, 6, 0, 0, 0, 109, 1, nullptr, 0);
    dev.endTextObject(&st);
    EXPECT_FALSE(dev.hasTextClip()) << c.what;
    EXPECT_EQ(fillShows(dev, st), c.fillShows) << c.what;
    st.font = nullptr;
    dev.finishPage();
  }
}

TEST(DeviceText, GlyphOutlinesOfClipModesClipTheFollowingFills) {
  texttest::installStandardFonts();
  std::unique_ptr<GfxFont> font = makeFont(fooFont(0, 833), 300);
  ASSERT_TRUE(font);
  SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
  dev.beginDocument(nullptr);
  GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 100}, 0, true);
  dev.beginPage(1, &st);
  st.font = font.get();
  st.fontSize = 60;
  st.renderMode = 7;
  dev.onFontChange(&st);
  // An "m" of 60 points at (10, 30): its stems cover (20, 50) in user
  // space but not the gap above it at (20, 90).
  dev.drawCharacter(&st, 10, 30, 50, 0, 0, 0, 109, 1, nullptr, 0);
  // Nothing drawn yet: the clip takes effect at the end of the object.
  uint8_t px[3];
  splashRasterBitmapPixel(dev.bitmap(), 14, 50, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_TRUE(dev.hasTextClip());
  dev.endTextObject(&st);
  fillShows(dev, st);
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      splashRasterBitmapPixel(dev.bitmap(), x, y, px);
      if (px[0] != 255) (y > 100 - 30 - 45 && y < 100 - 30 + 2 ? inside : outside)++;
    }
  EXPECT_GT(inside, 300);
  EXPECT_EQ(outside, 0);
  st.font = nullptr;
  dev.finishPage();
}

// Glyphs whose fill or stroke is a pattern are left undrawn and come back,
// once, as their outlines at the glyph's place, curves and closed contours
// kept; glyphs of solid colours do not.
TEST(DeviceText, PatternGlyphsComeBackAsTheirOutlines) {
  texttest::installStandardFonts();
  std::unique_ptr<GfxFont> font = makeFont(fooFont(0, 833), 310);
  ASSERT_TRUE(font);
  SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
  dev.beginDocument(nullptr);
  GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 100}, 0, true);
  dev.beginPage(1, &st);
  st.font = font.get();
  st.fontSize = 60;
  dev.onFontChange(&st);
  auto inked = [&] {
    int n = 0;
    uint8_t px[3];
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        splashRasterBitmapPixel(dev.bitmap(), x, y, px);
        n += px[0] != 255;
      }
    return n;
  };
  struct Case {
    const char* what;
    int mode;
    bool fillPattern, strokePattern, handedBack;
  } cases[] = {
      {"fill mode, pattern fill", 0, true, false, true},
      {"fill and clip, pattern fill", 4, true, false, true},
      {"stroke mode, pattern stroke", 1, false, true, true},
      {"fill and stroke, only the stroke a pattern", 2, false, true, true},
      {"stroke mode, pattern fill only", 1, true, false, false},
      {"fill mode, pattern stroke only", 0, false, true, false},
      {"invisible", 3, true, true, false},
      {"clip only", 7, true, true, false},
  };
  for (const Case& c : cases) {
    dev.beginPage(1, &st);
    st.setFillColorSpace(c.fillPattern ? static_cast<GfxColorSpace*>(new GfxPatternColorSpace(nullptr))
                                       : new GfxDeviceGrayColorSpace());
    st.setStrokeColorSpace(c.strokePattern ? static_cast<GfxColorSpace*>(new GfxPatternColorSpace(nullptr))
                                           : new GfxDeviceGrayColorSpace());
    st.renderMode = c.mode;
    // An "o" of 60 points at (20, 30): round, two contours.
    dev.drawCharacter(&st, 20, 30, 50, 0, 0, 0, 'o', 1, nullptr, 0);
    std::unique_ptr<GfxDrawPath> taken(dev.takePatternTextOutline(&st));
    EXPECT_EQ(taken != nullptr, c.handedBack) << c.what;
    // Handed back means drawn by nobody else.
    if (c.handedBack) {
      EXPECT_EQ(inked(), 0) << c.what;
    }
    EXPECT_EQ(dev.takePatternTextOutline(&st), nullptr) << c.what << ": handed back once";
    dev.endTextObject(&st);
    if (!taken) continue;
    // The outline is the glyph's own, moved to the glyph's place.
    SplashRasterPath* glyph = dev.currentFont()->getGlyphPath('o');
    ASSERT_NE(glyph, nullptr);
    splashRasterPathOffset(glyph, 20, 30);
    SplashRasterPath* back = SplashOutputDev::convertPath(taken.get());
    ASSERT_EQ(back->length, glyph->length) << c.what;
    int curves = 0, closed = 0;
    for (int i = 0; i < glyph->length; ++i) {
      EXPECT_EQ(back->points[i].x, glyph->points[i].x) << i;
      EXPECT_EQ(back->points[i].y, glyph->points[i].y) << i;
      EXPECT_EQ(back->flags[i], glyph->flags[i]) << i;
      curves += (glyph->flags[i] & splashPathCurve) != 0;
      closed += (glyph->flags[i] & splashPathClosed) != 0;
    }
    EXPECT_GT(curves, 8);
    EXPECT_EQ(closed, 4) << "two closed contours, flagged at both ends";
    splashRasterPathFree(glyph);
    splashRasterPathFree(back);
  }
  st.font = nullptr;
  dev.finishPage();
}

// A document whose font 11 embeds a Type 1 program (stream 13) with a
// built-in encoding of its own ("!" is the glyph a1).
void defineEmbeddedType1(ObjectTextXref* xref) {
  std::ifstream in(std::string(PG_HOST_PATH_PREFIX_FONTS) + "/type1/urw-base35/D050000L.t1", std::ios::binary);
  std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(program.size(), 1000u);
  static const char* hex = "0123456789abcdef";
  std::string text = "<< >> stream <";
  for (unsigned char c : program) {
    text += hex[c >> 4];
    text += hex[c & 15];
  }
  ASSERT_TRUE(xref->define(13, text + ">"));
  ASSERT_TRUE(xref->define(12, "<< /Type /FontDescriptor /FontName /Ding /Flags 4 /FontBBox [0 -150 1000 850] "
                               "/FontFile 13 0 R >>"));
  ASSERT_TRUE(xref->define(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Ding /FontDescriptor 12 0 R >>"));
}

// Runs content as page 1 (100 x 100 points at 72 dpi) of the document and
// returns the page's pixels.
std::vector<uint8_t> runPage(ObjectTextXref* xref, SplashOutputDev& dev, const std::string& content,
                             const char* resources = "<< /Font << /F 11 0 R >> >>") {
  PdfObject res, contents;
  EXPECT_TRUE(parseObjectText(resources, &res, xref));
  EXPECT_TRUE(parseContentStream(content, &contents));
  PdfRect box{0, 0, 100, 100};
  {
    ContentInterpreter interp(xref, &dev, 1, res.dictValue(), 72, 72, &box, nullptr, 0, 7, nullptr, nullptr);
    interp.runContents(&contents, true);
  }
  res.release();
  contents.release();
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      uint8_t px[3];
      splashRasterBitmapPixel(dev.bitmap(), x, y, px);
      pixels.insert(pixels.end(), px, px + 3);
    }
  return pixels;
}

int inkOf(const std::vector<uint8_t>& pixels) {
  int n = 0;
  for (uint8_t v : pixels) n += v != 255;
  return n;
}

// An embedded Type 1 program is read from its stream once for the font
// object (its built-in encoding) and the raster device's load together;
// once the device has its file, nothing of it stays behind.
TEST(DeviceText, AnEmbeddedProgramIsReadOnceForItsFontAndItsLoad) {
  texttest::installStandardFonts();
  const std::string shown = "BT /F 60 Tf 10 20 Td (!) Tj ET";
  ObjectTextXref xref;
  defineEmbeddedType1(&xref);
  SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
  dev.beginDocument(&xref);
  const std::vector<uint8_t> first = runPage(&xref, dev, shown);
  EXPECT_GT(inkOf(first), 100) << "the glyph is drawn from the embedded program";
  EXPECT_EQ(xref.fetchCount(13), 1);
  ASSERT_NE(FontProgramCache::ofDocument(&xref), nullptr);
  EXPECT_EQ(FontProgramCache::ofDocument(&xref)->count(), 0);
  // The next page finds the font and its loaded file.
  EXPECT_EQ(runPage(&xref, dev, shown), first);
  EXPECT_EQ(xref.fetchCount(13), 1);
  // A new font engine reads the program from its stream: the same glyph.
  dev.beginDocument(&xref);
  EXPECT_EQ(runPage(&xref, dev, shown), first);
  EXPECT_EQ(xref.fetchCount(13), 2);

  // Invisible text makes the font but loads nothing: the program read for
  // it goes at the end of the run.
  ObjectTextXref unseen;
  defineEmbeddedType1(&unseen);
  dev.beginDocument(&unseen);
  EXPECT_EQ(inkOf(runPage(&unseen, dev, "BT 3 Tr /F 60 Tf 10 20 Td (!) Tj ET")), 0);
  EXPECT_EQ(unseen.fetchCount(13), 1);
  ASSERT_NE(FontProgramCache::ofDocument(&unseen), nullptr);
  EXPECT_EQ(FontProgramCache::ofDocument(&unseen)->count(), 0);
  dev.beginDocument(nullptr);
}

// A drawn font whose program stream decodes to 32 MB from 200 kB stored
// (a decoding bomb): it is read no further than 64 times its stored bytes,
// then given up (its text is not drawn); before, the whole stream went to a
// temporary file (2 GB from a document of 5 kB took 9 s).
TEST(DeviceText, AProgramIsReadNoFurtherThanItsStoredBytesMakePlausible) {
  texttest::installStandardFonts();
  ObjectTextXref xref;
  static const char* hex = "0123456789abcdef";
  std::string text = "<< /Filter /FlateDecode >> stream <";
  for (unsigned char c : testsupport::repeatingFlate("", std::string(1, '\0'), size_t(32) << 20)) {
    text += hex[c >> 4];
    text += hex[c & 15];
  }
  ASSERT_TRUE(xref.define(13, text + ">"));
  ASSERT_TRUE(xref.define(12, "<< /Type /FontDescriptor /FontName /Bomb /Flags 4 /FontBBox [0 0 1000 1000] "
                              "/FontFile2 13 0 R >>"));
  ASSERT_TRUE(xref.define(11, "<< /Type /Font /Subtype /TrueType /BaseFont /Bomb /FontDescriptor 12 0 R >>"));
  SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
  dev.beginDocument(&xref);
  EXPECT_EQ(inkOf(runPage(&xref, dev, "BT /F 60 Tf 10 20 Td (AB) Tj ET")), 0);
  EXPECT_GT(dev.fontProgramBytesDecoded(), 0);
  EXPECT_LE(dev.fontProgramBytesDecoded(), int64_t(16) << 20);
  dev.beginDocument(nullptr);
}

std::string type3Font(const std::string& bbox) {
  return "<< /Type /Font /Subtype /Type3 /FontBBox [" + bbox +
         "] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> /FirstChar 65 /LastChar 65 /Widths [500] >>";
}

TEST(DeviceText, Type3CachesKeepTheMostRecentFontsAndRefuseHugeGlyphs) {
  SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
  dev.beginDocument(nullptr);
  GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 100}, 0, true);
  dev.beginPage(1, &st);
  std::vector<std::unique_ptr<GfxFont>> fonts;
  const int n = SplashOutputDev::maxType3Caches;
  for (int i = 0; i <= n; ++i) {
    fonts.push_back(makeFont(type3Font("0 0 1000 1000"), 400 + i));
    ASSERT_TRUE(fonts.back() && fonts.back()->isOk());
    st.font = fonts.back().get();
    // Every probe misses (no glyph was cached): the procedure runs.
    EXPECT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 65, nullptr, 0));
    dev.endType3Glyph(&st);
    EXPECT_EQ(dev.type3CacheCount(), i < n ? i + 1 : n);
  }
  // A box of 10^7 units square at a scale of 10 would make glyphs of
  // 10^16 bytes (wrapping in 32 bits): the cache gets no slots, and the
  // glyph still runs.
  std::unique_ptr<GfxFont> huge = makeFont(type3Font("0 0 10000000 10000000"), 500);
  ASSERT_TRUE(huge && huge->isOk());
  st.font = huge.get();
  st.setCTM(10, 0, 0, 10, 0, 0);
  EXPECT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 65, nullptr, 0));
  dev.endType3Glyph(&st);
  EXPECT_EQ(dev.type3Depth(), 0);
  st.font = nullptr;
  dev.finishPage();
}


// A glyph procedure showing its own font at other sizes opens a cache per
// size while the outer glyphs still draw into theirs: none of those may be
// evicted, and the levels past the last cache run uncached.
TEST(DeviceText, Type3GlyphsNestedDeeperThanTheCachesKeepTheCachesInUse) {
  SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
  dev.beginDocument(nullptr);
  GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 100}, 0, true);
  dev.beginPage(1, &st);
  std::unique_ptr<GfxFont> font = makeFont(type3Font("0 0 1000 1000"), 600);
  ASSERT_TRUE(font && font->isOk());
  st.font = font.get();
  auto setSize = [&](int level) {
    const double s = 0.01 + 0.002 * level;
    st.setCTM(s, 0, 0, -s, 10, 90);
    const double* m = st.ctm;
    dev.onMatrixChange(&st, m[0], m[1], m[2], m[3], m[4], m[5]);
  };
  const int levels = SplashOutputDev::maxType3Caches + 2;
  for (int level = 0; level < levels; ++level) {
    setSize(level);
    EXPECT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 65, nullptr, 0));
    dev.setType3GlyphMetrics(&st, 1000, 0, 0, 0, 1000, 1000);
  }
  EXPECT_EQ(dev.type3CacheCount(), SplashOutputDev::maxType3Caches);
  for (int level = levels - 1; level >= 0; --level) dev.endType3Glyph(&st);
  EXPECT_EQ(dev.type3Depth(), 0);
  // The outermost size kept its cache, and its glyph was stored there.
  setSize(0);
  EXPECT_TRUE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 65, nullptr, 0));
  st.font = nullptr;
  dev.finishPage();
}

// Drives the device as the interpreter does for one Type 3 glyph whose
// procedure declares its metrics (d1 with box, or none for d0) and fills a
// square of 500 units: returns whether the procedure ran.
struct Type3Shower {
  SplashOutputDev& dev;
  GfxGraphicsState& st;
  int runs = 0;
  bool show(int code, double x, double y, const double* d1Box) {
    st.setCTM(0.02, 0, 0, -0.02, x, y);
    const double* m = st.ctm;
    dev.onMatrixChange(&st, m[0], m[1], m[2], m[3], m[4], m[5]);
    if (dev.beginType3Glyph(&st, 0, 0, 1, 0, code, nullptr, 0)) return false;
    ++runs;
    if (d1Box) dev.setType3GlyphMetrics(&st, 1000, 0, d1Box[0], d1Box[1], d1Box[2], d1Box[3]);
    st.clearPath();
    st.moveTo(250, 250);
    st.lineTo(750, 250);
    st.lineTo(750, 750);
    st.lineTo(250, 750);
    st.closeSubpath();
    dev.fillPath(&st);
    st.clearPath();
    dev.endType3Glyph(&st);
    return true;
  }
};

// An uncoloured glyph (d1) inside the font's box is drawn into the font's
// cache once; later requests for its code draw the cached bitmap without
// running the procedure, pixel for pixel as the procedure drew it.
// Coloured glyphs (d0) and glyphs whose own box leaves the font's box run
// every time.
TEST(DeviceText, UncolouredType3GlyphsRunOnceAndDrawFromTheCache) {
  // Anti-aliased (grey glyph bitmaps) and 1-bit (packed glyph bits).
  for (int mode : {splashModeRGB8, splashModeMono1}) {
    SCOPED_TRACE(mode);
    SplashOutputDev dev(mode, 4, false, white, true, true, outputPurposeView);
    dev.beginDocument(nullptr);
    GfxGraphicsState st(72, 72, PageBox{0, 0, 200, 100}, 0, true);
    dev.beginPage(1, &st);
    std::unique_ptr<GfxFont> font = makeFont(type3Font("0 0 1000 1000"), 600);
    ASSERT_TRUE(font && font->isOk());
    st.font = font.get();
    Type3Shower t3{dev, st};
    const double inside[4] = {0, 0, 1000, 1000}, outside[4] = {0, 0, 3000, 1000};
    EXPECT_TRUE(t3.show(65, 20, 50, inside));
    for (double x : {60.0, 100.0, 140.25}) EXPECT_FALSE(t3.show(65, x, 50, inside));
    EXPECT_EQ(t3.runs, 1);
    EXPECT_EQ(dev.type3Depth(), 0);
    // Same fraction of a pixel: the cached copies equal the first, drawn by
    // its procedure, in every pixel of the glyph's neighbourhood.
    int dark = 0;
    for (int y = 25; y < 55; ++y)
      for (int x = 10; x < 40; ++x) {
        uint8_t a[3], b[3], c[3];
        splashRasterBitmapPixel(dev.bitmap(), x, y, a);
        splashRasterBitmapPixel(dev.bitmap(), x + 40, y, b);
        splashRasterBitmapPixel(dev.bitmap(), x + 80, y, c);
        ASSERT_EQ(a[0], b[0]) << x << "," << y;
        ASSERT_EQ(a[0], c[0]) << x << "," << y;
        if (a[0] < 128) ++dark;
      }
    EXPECT_GT(dark, 80);
    EXPECT_LE(dark, 121);
    // The copy at a quarter pixel is there too.
    uint8_t px[3];
    splashRasterBitmapPixel(dev.bitmap(), 150, 40, px);
    EXPECT_EQ(px[0], 0);

    t3.runs = 0;
    EXPECT_TRUE(t3.show(66, 20, 90, nullptr));
    EXPECT_TRUE(t3.show(66, 60, 90, nullptr));
    EXPECT_TRUE(t3.show(67, 20, 90, outside));
    EXPECT_TRUE(t3.show(67, 60, 90, outside));
    EXPECT_EQ(t3.runs, 4);
    // Under a pattern, fill or stroke, nothing is drawn from the cache or
    // cached: the procedure runs each time and paints the pattern.
    for (bool stroke : {false, true}) {
      SCOPED_TRACE(stroke);
      if (stroke)
        st.setStrokeColorSpace(new GfxPatternColorSpace(nullptr));
      else
        st.setFillColorSpace(new GfxPatternColorSpace(nullptr));
      t3.runs = 0;
      EXPECT_TRUE(t3.show(65, 20, 50, inside));
      EXPECT_TRUE(t3.show(68, 20, 50, inside));
      EXPECT_TRUE(t3.show(68, 60, 50, inside));
      EXPECT_EQ(t3.runs, 3);
      EXPECT_EQ(dev.type3Depth(), 0);
      st.setFillColorSpace(new GfxDeviceGrayColorSpace());
      st.setStrokeColorSpace(new GfxDeviceGrayColorSpace());
    }
    t3.runs = 0;
    EXPECT_FALSE(t3.show(65, 20, 50, inside));
    EXPECT_TRUE(t3.show(68, 20, 50, inside));
    EXPECT_FALSE(t3.show(68, 60, 50, inside)) << "cached again once the colours are plain";
    // A new document starts with empty caches.
    dev.finishPage();
    dev.beginDocument(nullptr);
    dev.beginPage(1, &st);
    t3.runs = 0;
    t3.show(65, 20, 50, inside);
    EXPECT_EQ(t3.runs, 1);
    st.font = nullptr;
    dev.finishPage();
  }
}

std::string hexOf(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// A font of bitmap glyphs as TeX's pk fonts are embedded: each procedure
// declares its metrics (d1 when cacheable, d0 for a twin font that is never
// cached) and paints an image mask of 32 x 40 bits reduced about fourfold,
// a ring for "a" and a slanted bar for "b". Objects 21-22 are the
// procedures of font 31 (d1), 23-24 those of font 32 (d0).
void defineBitmapType3Fonts(ObjectTextXref* xref) {
  auto glyph = [](bool ring, bool cached) {
    std::string bits;
    for (int y = 0; y < 40; ++y)
      for (int byte = 0; byte < 4; ++byte) {
        int v = 0;
        for (int b = 0; b < 8; ++b) {
          const int x = byte * 8 + b;
          const double dx = x - 15.5, dy = (y - 19.5) * 0.8, r2 = dx * dx + dy * dy;
          const bool on = ring ? (r2 < 15 * 15 && r2 > 9 * 9) : (x >= y * 0.6 && x < y * 0.6 + 7);
          if (on) v |= 0x80 >> b;
        }
        bits += (char)v;
      }
    return std::string(cached ? "100 0 0 0 90 100 d1" : "100 0 d0") +
           " q 87 0 0 97 1.5 0.7 cm BI /W 32 /H 40 /IM true /BPC 1 /D [1 0] ID " + bits + "\nEI Q";
  };
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(xref->define(21 + i, "<< >> stream <" + hexOf(glyph(i % 2 == 0, i < 2)) + ">"));
  for (int f = 0; f < 2; ++f)
    ASSERT_TRUE(xref->define(31 + f, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] "
                                     "/FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a " +
                                         std::to_string(21 + 2 * f) + " 0 R /b " + std::to_string(22 + 2 * f) +
                                         " 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 "
                                         "/LastChar 98 /Widths [100 100] /Resources << >> >>"));
}

// Runs content with fonts /A (31) and /B (32) as page 1 (100 x 100 points
// at 72 dpi) and returns the page's grey values, row by row.
std::vector<uint8_t> runBitmapFontPage(ObjectTextXref* xref, SplashOutputDev& dev, const std::string& content) {
  std::vector<uint8_t> rgb = runPage(xref, dev, content, "<< /Font << /A 31 0 R /B 32 0 R >> >>");
  std::vector<uint8_t> grey;
  for (size_t i = 0; i < rgb.size(); i += 3) grey.push_back(rgb[i]);
  return grey;
}

// A cached bitmap glyph draws exactly what its procedure draws on the page
// with its origin on the nearest pixel, wherever it is shown. If a glyph
// drawn for the cache at one fraction of a pixel were shown at others (the
// old cache), the image mask's extent, rounded to whole pixels, would come
// out a column or row wider or narrower than the procedure run there: TeX
// text drawn lighter from the cache than run (mutool agreement fell).
TEST(DeviceText, CachedBitmapGlyphsDrawWhatTheirProcedureDrawsOnTheNearestPixel) {
  ObjectTextXref xref;
  defineBitmapType3Fonts(&xref);
  // Font A (cached) on a row at y 70.4 (device 29.6) at fractions of a
  // pixel; font B (run on the page every time) 40 pixels lower with each
  // origin on the pixel nearest to A's.
  const double xs[] = {5.0, 15.3, 25.5, 35.62, 45.87, 55.49, 65.1, 75.75};
  std::string a = "BT /A 10 Tf", b = "BT /B 10 Tf";
  for (int i = 0; i < 8; ++i) {
    const char* code = i % 3 == 2 ? "(b)" : "(a)";
    a += " 1 0 0 1 " + std::to_string(xs[i]) + " 70.4 Tm " + code + " Tj";
    b += " 1 0 0 1 " + std::to_string(std::floor(xs[i] + 0.5)) + " 30 Tm " + code + " Tj";
  }
  const std::string content = a + " ET " + b + " ET";
  for (int mode : {splashModeRGB8, splashModeMono1}) {
    SCOPED_TRACE(mode);
    SplashOutputDev dev(mode, 4, false, white, true, true, outputPurposeView);
    dev.beginDocument(&xref);
    const int fetchesBefore = xref.fetchCount(21);
    const std::vector<uint8_t> page = runBitmapFontPage(&xref, dev, content);
    EXPECT_EQ(xref.fetchCount(21) - fetchesBefore, 1) << "the ring's procedure runs once";
    EXPECT_GT(dev.type3CachedBytes(), 0);
    int ink = 0, differ = 0;
    for (int y = 15; y < 35; ++y)
      for (int x = 0; x < 100; ++x) {
        const uint8_t cached = page[y * 100 + x], run = page[(y + 40) * 100 + x];
        if (cached != run) ++differ;
        ink += 255 - cached;
      }
    // 1-bit pages screen a procedure's grey where it lands and a cached
    // glyph where it was drawn for the cache: only the page stays the same
    // with or without the cache.
    if (mode != splashModeMono1) {
      EXPECT_EQ(differ, 0);
    }
    EXPECT_GT(ink, 8 * 20 * 255) << "every glyph is drawn";
    // Without a cache every glyph runs, into a bitmap of its own: the same
    // page.
    dev.setType3CacheBudget(0);
    EXPECT_EQ(dev.type3CachedBytes(), 0);
    EXPECT_TRUE(runBitmapFontPage(&xref, dev, content) == page);
    EXPECT_EQ(dev.type3CachedBytes(), 0);
    EXPECT_EQ(xref.fetchCount(21) - fetchesBefore, 1 + 6) << "six rings, each run";
    // A budget of a few glyphs: the least recently used go, the page stays.
    dev.setType3CacheBudget(SplashOutputDev::defaultType3Budget);
    runBitmapFontPage(&xref, dev, content);
    const int64_t two = dev.type3CachedBytes();
    dev.setType3CacheBudget(two - 1);
    EXPECT_LT(dev.type3CachedBytes(), two);
    EXPECT_TRUE(runBitmapFontPage(&xref, dev, content) == page);
    EXPECT_LE(dev.type3CachedBytes(), two - 1);
    dev.beginDocument(nullptr);
    EXPECT_EQ(dev.type3CachedBytes(), 0);
  }
}

// A glyph procedure that ends while its metrics redirected drawing (the
// page ends first) leaves the device drawing on the page again.
TEST(DeviceText, APageStartedInsideACachedType3GlyphDrawsOnThePage) {
  SplashOutputDev dev(splashModeRGB8, 4, false, white, true, true, outputPurposeView);
  dev.beginDocument(nullptr);
  GfxGraphicsState st(72, 72, PageBox{0, 0, 100, 100}, 0, true);
  dev.beginPage(1, &st);
  std::unique_ptr<GfxFont> font = makeFont(type3Font("0 0 1000 1000"), 601);
  st.font = font.get();
  st.setCTM(0.02, 0, 0, -0.02, 20, 50);
  ASSERT_FALSE(dev.beginType3Glyph(&st, 0, 0, 1, 0, 65, nullptr, 0));
  dev.setType3GlyphMetrics(&st, 1000, 0, 0, 0, 1000, 1000);
  EXPECT_NE(dev.bitmap()->width, 100);
  GfxGraphicsState page(72, 72, PageBox{0, 0, 100, 100}, 0, true);
  dev.beginPage(2, &page);
  EXPECT_EQ(dev.type3Depth(), 0);
  EXPECT_EQ(dev.bitmap()->width, 100);
  page.moveTo(10, 10);
  page.lineTo(90, 10);
  page.lineTo(90, 90);
  page.closeSubpath();
  dev.fillPath(&page);
  dev.finishPage();
  uint8_t px[3];
  splashRasterBitmapPixel(dev.bitmap(), 80, 80, px);
  EXPECT_EQ(px[0], 0);
  st.font = nullptr;
}
}  // namespace
