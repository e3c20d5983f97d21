// Page pre-scan, the raster fallback for transparent pages, shadings with
// bad geometry, forms written once as resources, PostScript XObjects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/front/PageDrawing.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxShading.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "engine/output/postscript/PreScanOutputDev.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace pstest;

const std::string kImage = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream";

// Draws the page on a device of the caller's.
template <class Fn>
void withPage(const std::string& path, Fn fn) {
  PdfDocument doc(new GString(path.c_str()), nullptr, nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  fn(doc);
}

TEST(PreScan, WhichPagesNeedTransparency) {
  SettingsScope scope(2);
  const std::string gs = "/ExtGState << /Half << /ca 0.5 >> /Stroke << /CA 0.99 >> /Mul << /BM /Multiply >> >>";
  struct Case {
    const char* name;
    std::string content, resources;
    std::vector<std::string> extra;
    bool transparent;
  } cases[] = {
      {"opaque", "BT /F1 12 Tf 10 10 Td (Hi) Tj ET 0 0 5 5 re f",
       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>", {}, false},
      {"fill half", "/Half gs 0 0 5 5 re f", "<< " + gs + " >>", {}, true},
      {"stroke 0.99", "/Stroke gs 0 0 m 5 5 l S", "<< " + gs + " >>", {}, true},
      {"image multiply", "/Mul gs q 10 0 0 10 0 0 cm /Im Do Q", "<< " + gs + " /XObject << /Im 5 0 R >> >>",
       {kImage}, true},
      {"image normal", "q 10 0 0 10 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", {kImage}, false},
      {"soft mask", "q 10 0 0 10 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
       {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/SMask 6 0 R /Length 1 >>\nstream\n\x80\nendstream",
        kImage},
       true},
      {"group", "/Fm Do", "<< /XObject << /Fm 5 0 R >> >>",
       {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> /Length 12 >>\nstream\n"
        "0 0 5 5 re f\nendstream"},
       true},
      // The operators after an inline image are read: the opacity after it
      // counts, the opaque fill after it does not.
      {"inline then half", "BI /W 2 /H 2 /CS /G /BPC 8 ID \x01\x02\x03\x04 EI /Half gs 0 0 5 5 re f",
       "<< " + gs + " >>", {}, true},
      {"inline then opaque", "BI /W 2 /H 2 /CS /G /BPC 8 ID \x01\x02\x03\x04 EI 0 0 5 5 re f", "<< " + gs + " >>",
       {}, false},
  };
  for (const Case& c : cases) {
    const std::string path = makePdf("scan", c.content, c.resources, "[0 0 50 50]", c.extra);
    withPage(path, [&](PdfDocument& doc) {
      PreScanOutputDev scan;
      drawPage(doc.pageAt(1), &scan, 72, 72, 0, false, true, true, doc.catalog(), nullptr, nullptr);
      EXPECT_EQ(c.transparent, scan.usesTransparency()) << c.name;
    });
  }
}

const std::string kHalfRes = "<< /ExtGState << /Half << /ca 0.5 >> >> >>";

TEST(RasterFallback, TransparentPageIsOneImageByLevelCode) {
  const std::string path =
      makePdf("transparent", "1 0 0 rg 10 10 100 100 re f /Half gs 0 0 1 rg 50 50 100 100 re f", kHalfRes);
  std::string l0, l1, l2;
  {
    SettingsScope s(0);
    l0 = printPdf(path);
  }
  {
    SettingsScope s(1);
    l1 = printPdf(path);
  }
  {
    SettingsScope s(2);
    l2 = printPdf(path);
  }
  // 200 points at 300 dpi.
  EXPECT_EQ(1u, countOf(l2, "\n_im\n"));
  EXPECT_NE(std::string::npos, l2.find("  /Width 834\n  /Height 834\n"));
  EXPECT_LT(l2.find("%%Page: 1 1"), l2.find("gsave\n[200 0 0 200 0 0] concat\n"));
  EXPECT_LT(l2.find("\n_im\n"), l2.find("grestore\n"));
  EXPECT_EQ(std::string::npos, l2.find(" re\nf\n"));  // no vector output for the page
  EXPECT_NE(std::string::npos, l0.find("834 834 8 [834 0 0 -834 0 834] _im1\n"));
  // A run of equal rows: its count, then the row, 32 bytes a line.
  const size_t count = l0.find("_im1\n") + 5, data = l0.find('\n', count) + 1;
  EXPECT_EQ(std::string::npos, l0.substr(count, data - 1 - count).find_first_not_of("0123456789"));
  const std::string hex = l0.substr(data, 65);
  EXPECT_EQ('\n', hex[64]);
  EXPECT_EQ(std::string::npos, hex.substr(0, 64).find_first_not_of("0123456789abcdef"));
  EXPECT_NE(std::string::npos, l1.find("834 834 8 [834 0 0 -834 0 834] _im1s\n"));
  EXPECT_NE(std::string::npos, l1.find("%%DocumentProcessColors: Cyan Magenta Yellow"));
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript({l0, l1, l2}));
}

TEST(RasterFallback, RotatedTransparentPageMatchesTheRaster) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  SettingsScope scope(2);
  const std::string path = makePdf("rotated", "1 0 0 rg 0 0 30 20 re f /Half gs 0 0 1 rg 60 45 40 30 re f", kHalfRes,
                                   "[0 0 100 75]", {}, "/Rotate 90");
  PrintOptions o;
  o.pagePaper = true;
  const std::string ps = printPdf(path, o);
  ASSERT_NE(std::string::npos, ps.find("\n_im\n"));
  const std::string prefix = scratchDir() + "rotated";
  ASSERT_EQ("", renderWithGhostscript({ps}, 72, prefix));
  imagetest::Rgb ours, theirs;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs));
  ASSERT_EQ(ours.width, theirs.width);
  ASSERT_EQ(ours.height, theirs.height);
  imagetest::Comparison c;
  ASSERT_TRUE(imagetest::compare(ours, theirs, &c));
  // Measured: mismatched 0, mean 1.6 (the 300 dpi raster resampled).
  EXPECT_LE(c.mismatchedShare, 0.01);
  EXPECT_LT(c.meanDifference, 4);
}

TEST(RasterFallback, SizeCapGivesSlicesAndLowerResolution) {
  SettingsScope scope(2);
  const std::string path = makePdf("capped", "/Half gs 0 0 1 rg 50 50 100 100 re f", kHalfRes);
  std::string out;
  withPage(path, [&](PdfDocument& doc) {
    PSOutputDev dev(appendTo, &out, doc.xref(), doc.catalog(), 1, 1, 0, 0, 0, 0, 0, false, 0, false);
    dev.setSliceDrawer(drawPageSlice);
    // 834 x 834 pixels at 300 dpi pass a cap of 200,000: the page is drawn
    // at the resolution that fits (161 dpi, 448 x 448) in slices of at most
    // 100,000 pixels (223 rows).
    dev.setRasterLimits(100000, 200000);
    drawPage(doc.pageAt(1), &dev, 72, 72, 0, false, true, true, doc.catalog(), nullptr, nullptr);
  });
  EXPECT_EQ(3u, countOf(out, "\n_im\n"));
  EXPECT_EQ(3u, countOf(out, "  /Width 448\n"));
  EXPECT_EQ(2u, countOf(out, "  /Height 223\n"));
  EXPECT_EQ(1u, countOf(out, "  /Height 2\n"));
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript({out}));
}

TEST(Shadings, BadRadialGeometryEnds) {
  SettingsScope scope(2);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const double cases[][6] = {
      {0, 0, nan, 10, 10, 5}, {0, 0, 1, inf, 0, 5}, {0, 0, 1e300, 1e-300, 0, 0}, {1e300, -1e300, 1, 0, 0, 1e300}};
  for (const auto& g : cases) {
    std::string out;
    PSOutputDev dev(appendTo, &out, nullptr, nullptr, 1, 1, 0, 0, 0, 0, 0, true, 0, false);
    GfxRadialShading sh;
    sh.setColorSpace(new GfxDeviceGrayColorSpace());
    sh.addFunction(new IdentityFunction());
    sh.x0 = g[0], sh.y0 = g[1], sh.r0 = g[2], sh.x1 = g[3], sh.y1 = g[4], sh.r1 = g[5];
    sh.extendStart = sh.extendEnd = true;
    PageBox box{0, 0, 100, 100};
    GfxGraphicsState state(72, 72, box, 0, false);
    EXPECT_TRUE(dev.fillRadialShading(&state, &sh));
    dev.flush();
    expectWithinLimits(out);
    EXPECT_EQ(std::string::npos, out.find("nan"));
    EXPECT_EQ(std::string::npos, out.find("inf"));
    if (!std::isfinite(g[2]) || !std::isfinite(g[3])) {
      EXPECT_EQ(std::string::npos, out.find("radialSH"));
    }
  }
}

// Shading functions that give fewer or more values than the colour has
// components print as the raster device draws them (the first values, 0
// for the missing) and never stop the job.
TEST(Shadings, FunctionsOfTheWrongWidth) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string red = "/FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.2] /N 1";
  const std::string res =
      "<< /Shading << /A << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << " + red +
      " >> >> /B << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function [<< " + red + " >> << " +
      red + " >>] >> /C << /ShadingType 3 /ColorSpace /DeviceGray /Coords [100 100 0 100 100 300] /Function << "
      "/FunctionType 2 /Domain [0 1] /C0 [0.5 1 1 1 1] /C1 [0.5 0 0 0 0] /N 1 >> >> /D << /ShadingType 1 "
      "/ColorSpace /DeviceCMYK /Function [<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [0 1] /N 1 >>] >> "
      "/E << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function [<< " + red + " >> << " + red +
      " >>] >> >> >>";
  const std::string path = makePdf("shadingwidth",
                                   "q 0 150 200 50 re W n /A sh Q q 0 100 200 50 re W n /B sh Q "
                                   "q 0 50 200 50 re W n /C sh Q q 0 0 100 50 re W n /D sh Q "
                                   "q 100 0 100 50 re W n /E sh Q",
                                   res);
  const std::vector<std::string> jobs = pstest::printAtLevels(path, {2, 3, 4, 5});
  EXPECT_EQ("", runGhostscript(jobs));
  const std::string prefix = scratchDir() + "gsshadingwidth";
  ASSERT_EQ("", renderWithGhostscript({jobs[0], jobs[2]}, 72, prefix));
  imagetest::Rgb ours, theirs;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs));
  ASSERT_EQ(ours.width, theirs.width);
  for (const auto& xy : {std::pair<int, int>{20, 175}, {180, 175}, {20, 125}, {180, 125}, {100, 75}, {50, 25},
                         {150, 25}}) {
    const uint8_t* a = ours.at(xy.first, 200 - xy.second);
    const uint8_t* b = theirs.at(xy.first, 200 - xy.second);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(a[c], b[c], 32) << "at " << xy.first << "," << xy.second << " channel " << c;
  }
}

TEST(Forms, DefinedOnceCalledByNameAndNeverUndefined) {
  SettingsScope scope(2);
  scope.settings->setPrintImagesAsResources(1);
  const std::string path =
      makePdf("forms", "/Fm Do q 1 0 0 1 20 0 cm /Fm Do Q", "<< /XObject << /Fm 5 0 R /NoBox 6 0 R >> >>",
              "[0 0 100 100]",
              {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 12 >>\nstream\n0 0 5 5 re f\nendstream",
               "<< /Type /XObject /Subtype /Form /Length 12 >>\nstream\n0 0 5 5 re f\nendstream"},
              "", 2);
  const std::string out = printPdf(path);
  EXPECT_EQ(1u, countOf(out, "/f_5_0 {\n"));
  EXPECT_EQ(4u, countOf(out, "\nf_5_0\n"));
  EXPECT_EQ(std::string::npos, out.find("f_6_0"));
  std::string direct;
  PSOutputDev dev(appendTo, &direct, nullptr, nullptr, 1, 1, 0, 0, 0, 0, 0, true, 0, false);
  dev.drawFormByReference(6, 0);
  dev.flush();
  EXPECT_EQ("", direct);
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript({out}));
}

// Turned on, the code is copied with no line of it read as a structuring
// comment, and its last line ends before the device's next one.
TEST(PostScriptXObjects, OffUnlessTurnedOn) {
  SettingsScope scope(2);
  const std::string code = "(INJECTED) pop\n%%EOF\n%%Page: 9 9\n% its last line";
  const std::string path = makePdf("psxobject", "/P Do", "<< /XObject << /P 5 0 R >> >>", "[0 0 100 100]",
                                   {"<< /Type /XObject /Subtype /PS /Length " + std::to_string(code.size()) +
                                    " >>\nstream\n" + code + "\nendstream"});
  EXPECT_EQ(std::string::npos, printPdf(path).find("INJECTED"));
  std::string out;
  withPage(path, [&](PdfDocument& doc) {
    PSOutputDev dev(appendTo, &out, doc.xref(), doc.catalog(), 1, 1, 0, 0, 0, 0, 0, false, 0, false);
    dev.setAllowPostScriptXObjects(true);
    drawPage(doc.pageAt(1), &dev, 72, 72, 0, false, true, true, doc.catalog(), nullptr, nullptr);
  });
  EXPECT_NE(std::string::npos, out.find("(INJECTED) pop\n %%EOF\n %%Page: 9 9\n% its last line\n"));
  expectWithinLimits(out);
}

}  // namespace

namespace {

using namespace pstest;

// Type 3 text filled with the page's pattern: the glyphs print through a
// clip of the text, so their procedures run inside charpath and, for d1
// glyphs, under setcachedevice, where gs refuses colour changes. A glyph
// that fills must fill in the current colour, whatever pattern another
// glyph of the font selected, and a d1 glyph that paints a shading is
// printed uncached. Every level code runs clean; codes 2 and 4 show the
// page's green cells inside the glyphs as the raster device draws them.
TEST(Type3Patterns, GlyphsFilledWithThePagesPattern) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  // One page at every level code.
  const auto printAll = [](const std::string& path, int page, std::vector<std::string>* jobs) {
    for (int level = 0; level <= 5; ++level) {
      SettingsScope scope(level);
      PrintOptions o;
      o.pagePaper = true;
      o.first = o.last = page;
      jobs->push_back(printPdf(path, o));
      ASSERT_FALSE(jobs->back().empty()) << level;
    }
  };
  const std::string fixture = dataDir + "render_faults/type3_pattern.pdf";
  std::vector<std::string> jobs;
  ASSERT_NO_FATAL_FAILURE(printAll(fixture, 2, &jobs));
  EXPECT_EQ("", runGhostscript(jobs));
  const std::string prefix = scratchDir() + "gst3pattern";
  ASSERT_EQ("", renderWithGhostscript({jobs[2], jobs[4]}, 72, prefix));
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(fixture, 72, &ours, 2));
  // Cells of 5 points every 10 from the origin; E (d0) covers x 8 to 48,
  // F (d1) 52 to 92, both y 20 to 60.
  struct Spot {
    int x, y;
    bool green;
  };
  const Spot spots[] = {{12, 22, true},  {17, 27, false}, {32, 42, true},  {37, 47, false}, {62, 32, true},
                        {67, 37, false}, {82, 52, true},  {87, 57, false}, {120, 40, false}};
  for (int i = 1; i <= 2; ++i) {
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i) + ".png", &theirs));
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    for (const Spot& s : spots) {
      const uint8_t* a = ours.at(s.x, ours.height - 1 - s.y);
      const uint8_t* b = theirs.at(s.x, theirs.height - 1 - s.y);
      const uint8_t want[3] = {uint8_t(s.green ? 0 : 255), uint8_t(s.green ? 153 : 255),
                               uint8_t(s.green ? 0 : 255)};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(want[c], a[c], 8) << "raster at " << s.x << "," << s.y;
        EXPECT_NEAR(want[c], b[c], 8) << "job " << i << " at " << s.x << "," << s.y;
      }
    }
  }

  // Other glyph kinds under a tiling and a shading pattern as the page's
  // fill and stroke, filled, stroked and clipped: a d0 glyph selecting a
  // shading pattern ahead of the rest, a d1 glyph painting a shading, glyphs
  // that stroke, an image mask glyph.
  const std::string procs[] = {
      "1000 0 d0 /Pattern cs /S scn 0 0 1000 1000 re f",
      "1000 0 0 0 1000 1000 d1 q 0 0 1000 1000 re W n /Sh sh Q",
      "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f",
      "1000 0 d0 150 w 100 100 800 800 re S",
      "1000 0 0 0 1000 1000 d1 150 w 100 100 800 800 re S",
      "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm BI /W 2 /H 2 /IM true /D [1 0] ID\n\x40\x80\nEI Q",
  };
  const std::string shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1000 0] /Function "
                              "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  std::vector<std::string> extra = {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/FirstChar 97 /LastChar 102 /Widths [1100 1100 1100 1100 1100 1100] "
      "/Encoding << /Differences [97 /a /b /c /d /e /f] >> "
      "/CharProcs << /a 7 0 R /b 8 0 R /c 9 0 R /d 10 0 R /e 11 0 R /f 12 0 R >> "
      "/Resources << /Pattern << /S << /PatternType 2 /Shading 6 0 R >> >> /Shading << /Sh 6 0 R >> >> >>",
      shading};
  for (const std::string& p : procs)
    extra.push_back("<< /Length " + std::to_string(p.size()) + " >>\nstream\n" + p + "\nendstream");
  extra.push_back("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 10 /YStep 10 "
                  "/Resources << >> /Length 23 >>\nstream\n0 0.6 0 rg 0 0 5 5 re f\nendstream");
  std::string content;
  int y = 8;
  for (const char* fill : {"/T", "/P"})
    for (const char* mode : {"0", "1", "2", "7"}) {
      content += std::string("q /Pattern cs ") + fill + " scn /Pattern CS " + fill + " SCN 3 w BT " + mode +
                 " Tr /F 20 Tf 8 " + std::to_string(y) + " Td (abcdef) Tj ET Q ";
      y += 24;
    }
  // The plain d1 fill glyph in blue, right of the rows.
  content += "0 0 1 rg BT /F 20 Tf 160 8 Td (c) Tj ET";
  const std::string path = makePdf(
      "t3patternkinds", content,
      "<< /Font << /F 5 0 R >> /Pattern << /T 13 0 R /P << /PatternType 2 /Shading 6 0 R >> >> >>",
      "[0 0 200 200]", extra);
  std::vector<std::string> kinds;
  ASSERT_NO_FATAL_FAILURE(printAll(path, 1, &kinds));
  EXPECT_EQ("", runGhostscript(kinds));
  const std::string kindsPrefix = scratchDir() + "gst3patternkinds";
  ASSERT_EQ("", renderWithGhostscript({kinds[2]}, 72, kindsPrefix));
  imagetest::Rgb plain;
  ASSERT_TRUE(imagetest::readPng(kindsPrefix + "-1.png", &plain));
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  for (const imagetest::Rgb* img : {&ours, &plain}) {
    const uint8_t* px = img->at(170, img->height - 1 - 18);
    EXPECT_EQ(0, (int)px[0]);
    EXPECT_EQ(0, (int)px[1]);
    EXPECT_EQ(255, (int)px[2]);
  }
}

}  // namespace
