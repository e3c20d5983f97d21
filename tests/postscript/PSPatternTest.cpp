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
  const std::string hex = l0.substr(l0.find("_im1\n") + 5, 65);
  EXPECT_EQ('\n', hex[64]);
  EXPECT_EQ(std::string::npos, hex.substr(0, 64).find_first_not_of("0123456789abcdef"));
  EXPECT_NE(std::string::npos, l1.find("834 834 8 [834 0 0 -834 0 834] _im1s\n"));
  EXPECT_NE(std::string::npos, l1.find("%%DocumentProcessColors: Cyan Magenta Yellow"));
  if (!haveGhostscript()) return;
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
  if (haveGhostscript()) {
    EXPECT_EQ("", runGhostscript({out}));
  }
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
  if (haveGhostscript()) {
    EXPECT_EQ("", runGhostscript({out}));
  }
}

TEST(PostScriptXObjects, OffUnlessTurnedOn) {
  SettingsScope scope(2);
  const std::string path = makePdf("psxobject", "/P Do", "<< /XObject << /P 5 0 R >> >>", "[0 0 100 100]",
                                   {"<< /Type /XObject /Subtype /PS /Length 14 >>\nstream\n(INJECTED) pop\nendstream"});
  EXPECT_EQ(std::string::npos, printPdf(path).find("INJECTED"));
  std::string out;
  withPage(path, [&](PdfDocument& doc) {
    PSOutputDev dev(appendTo, &out, doc.xref(), doc.catalog(), 1, 1, 0, 0, 0, 0, 0, false, 0, false);
    dev.setAllowPostScriptXObjects(true);
    drawPage(doc.pageAt(1), &dev, 72, 72, 0, false, true, true, doc.catalog(), nullptr, nullptr);
  });
  EXPECT_NE(std::string::npos, out.find("(INJECTED) pop"));
}

}  // namespace
