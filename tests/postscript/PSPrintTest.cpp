// Printing through PDFFile's print calls into a write callback: the job's
// structure, the placement, the page content, colours and functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/front/PDFFile.h"
#include "engine/front/PageDrawing.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/BrokenPageTrees.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"

// The set-up's count of resource entries looked at.
struct PSWriterAccess {
  static int64_t setupEntriesExamined(const PSOutputDev& dev) { return dev.setupEntriesExamined; }
};

namespace {

using pstest::printPdf;
using pstest::PrintOptions;
using pstest::SettingsScope;
using pstest::makePdf;

TEST(PSPrintJob, StructureOfATwoPageJob) {
  SettingsScope scope(2);
  const std::string path = makePdf("two", "0 0 1 rg 10 10 50 50 re f", "<< >>", "[0 0 200 200]", {}, "", 2);
  PDFFile f;
  ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
  std::string out;
  ASSERT_TRUE(f.beginPrint(pstest::appendTo, &out, 1, 2, 0, 0, 0, 0, 0, 0, false));
  const size_t afterBegin = out.size();
  EXPECT_GT(afterBegin, 0u);
  EXPECT_TRUE(f.printPage(1, 0, 72, 72, 0, 0, 595, 842, 0, 0, false));
  EXPECT_TRUE(f.printPage(2, 0, 72, 72, 0, 0, 595, 842, 0, 0, true));
  EXPECT_EQ(1, f.endPrint());
  EXPECT_EQ(1u, pstest::countOf(out, " _su\n"));
  EXPECT_NE(std::string::npos, out.find("%%EndSetup\n595 842 false _su\n"));
  EXPECT_EQ(2u, pstest::countOf(out, "%%BeginPageSetup\n"));
  EXPECT_EQ(1u, pstest::countOf(out, "\nshowpage\n"));
  EXPECT_GT(out.find("\nshowpage\n"), out.find("%%Page: 2 2"));
  EXPECT_NE(std::string::npos, out.find("%%Trailer\nend\n"));
  EXPECT_EQ(out.size() - 6, out.rfind("%%EOF\n"));
  const auto problems = pstest::checkDsc(out);
  EXPECT_TRUE(problems.empty()) << problems.front();
  pstest::expectWithinLimits(out);
}

TEST(PSPrintJob, FailuresAndDiscardedJobs) {
  SettingsScope scope(2);
  const std::string path = makePdf("one", "10 10 50 50 re f");
  PDFFile f;
  ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
  std::string out;
  EXPECT_FALSE(f.beginPrint(pstest::appendTo, &out, 0, 1, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(PDFFile::printBadRange, f.lastPrintError());
  EXPECT_FALSE(f.printPage(1, 0, 72, 72, 0, 0, 595, 842, 0, 0, true));
  EXPECT_EQ(PDFFile::printNoJob, f.lastPrintError());
  EXPECT_EQ(0, f.endPrint());

  // close drops a job: nothing more reaches the callback.
  ASSERT_TRUE(f.beginPrint(pstest::appendTo, &out, 1, 1, 0, 0, 0, 0, 0, 0, false));
  ASSERT_TRUE(f.printPage(1, 0, 72, 72, 0, 0, 595, 842, 0, 0, true));
  const size_t before = out.size();
  f.close();
  EXPECT_EQ(before, out.size());
  EXPECT_EQ(std::string::npos, out.find("%%Trailer"));

  // A callback that fails stops the job; endPrint says so. (A job of one
  // page holds its set-up until the page ends: two pages here.)
  const std::string two = makePdf("two", "10 10 50 50 re f", "<< >>", "[0 0 200 200]", {}, "", 2);
  ASSERT_TRUE(f.open(two.c_str(), nullptr, nullptr));
  struct Budget {
    int calls = 0;
  } budget;
  auto failing = [](void* data, const char*, int n) {
    Budget* b = static_cast<Budget*>(data);
    return ++b->calls > 1 ? 0 : n;
  };
  ASSERT_TRUE(f.beginPrint(failing, &budget, 1, 2, 0, 0, 0, 0, 0, 0, false));
  EXPECT_FALSE(f.printPage(1, 0, 72, 72, 0, 0, 595, 842, 0, 0, true));
  EXPECT_EQ(PDFFile::printWriteFailed, f.lastPrintError());
  EXPECT_EQ(0, f.endPrint());
  EXPECT_EQ(2, budget.calls);
}

TEST(PSPrintJob, EpsWithoutBoxesTakesTheFirstPage) {
  SettingsScope scope(2);
  const std::string path = makePdf("eps", "10 10 50 50 re f", "<< >>", "[0 0 300.5 400]");
  PrintOptions o;
  o.mode = 1;
  const std::string out = printPdf(path, o);
  EXPECT_EQ(0u, out.find("%!PS-Adobe-3.0 EPSF-3.0\n"));
  EXPECT_NE(std::string::npos, out.find("%%BoundingBox: 0 0 301 400\n%%HiResBoundingBox: 0 0 300.5 400\n"));
}

// The page set-up of the device when it places pages itself.
std::string autoPlaced(const std::string& box, double fixedScale = 0) {
  SettingsScope scope(2);
  const std::string path = makePdf("auto", "0 0 10 10 re f", "<< >>", box);
  PdfDocument* doc = nullptr;
  std::string out;
  {
    doc = new PdfDocument(new GString(path.c_str()), nullptr, nullptr, nullptr);
    PSOutputDev dev(pstest::appendTo, &out, doc->xref(), doc->catalog(), 1, 1, 0, 0, 0, 0, 0, false, 0, false);
    dev.fixedScaleX = dev.fixedScaleY = fixedScale;
    drawPage(doc->pageAt(1), &dev, 72, 72, 0, false, true, true, doc->catalog(), nullptr, nullptr);
  }
  delete doc;
  pstest::expectWithinLimits(out);
  return out.substr(out.find("%%BeginPageSetup"), out.find("%%EndPageSetup") - out.find("%%BeginPageSetup"));
}

TEST(PSPlacement, AutomaticPlacementCases) {
  const std::string a4 = autoPlaced("[0 0 595 842]");
  EXPECT_NE(std::string::npos, a4.find("Portrait"));
  EXPECT_EQ(std::string::npos, a4.find("rotate"));
  EXPECT_EQ(std::string::npos, a4.find("translate"));
  EXPECT_EQ(std::string::npos, a4.find("scale"));
  const std::string wide = autoPlaced("[0 0 842 595]");
  EXPECT_NE(std::string::npos, wide.find("Landscape"));
  EXPECT_NE(std::string::npos, wide.find("90 rotate\n"));
  EXPECT_EQ(std::string::npos, wide.find("scale"));
  const std::string big = autoPlaced("[0 0 1000 700]");
  EXPECT_NE(std::string::npos, big.find("90 rotate\n"));
  EXPECT_NE(std::string::npos, big.find("0.8420 0.8420 scale\n"));
  EXPECT_NE(std::string::npos, autoPlaced("[0 0 595 842]", 0.5).find("0.5000 0.5000 scale\n"));
}

TEST(PSContent, PathsTextAndFunctions) {
  SettingsScope scope(2);
  const std::string content =
      "10 10 m 60 10 l 60 40 l 10 40 l h f "  // a closed rectangle: one re
      "10 10 m 60 10 l 30 40 l h f "           // any other path: m, l, h
      "5 5 20 20 re f "
      "BT /F1 0 Tf 7 Tr [1 0 0 1 5 6] Tm (Hi) Tj ET "
      "/Sh sh";
  const std::string res =
      "<< /Font << /F1 5 0 R >> /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
      "/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.3 0.6] /Encode [0 1 0 1 0 1] /Functions ["
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0] /N 1 >> ] >> >> >> >>";
  const std::string path =
      makePdf("content", content, res, "[0 0 200 200]", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const std::string out = printPdf(path);
  ASSERT_FALSE(out.empty());
  EXPECT_NE(std::string::npos, out.find("10 10 50 30 re\nf\n"));
  EXPECT_NE(std::string::npos, out.find("10 10 m\n60 10 l\n30 40 l\n10 10 l\nh\nf\n"));
  EXPECT_NE(std::string::npos, out.find("5 5 20 20 re\nf\n"));
  EXPECT_NE(std::string::npos, out.find("/F5_0 0.00001 Tf\n"));
  EXPECT_NE(std::string::npos, out.find("Tj\nTclip\n"));
  EXPECT_EQ(3u, pstest::countOf(out, "/PDFFunc0_"));
  EXPECT_NE(std::string::npos, out.find("\n} ifelse\n} ifelse\n}\n"));
  EXPECT_EQ(std::string::npos, out.find("\n} ifelse\n} ifelse\n} ifelse\n"));
  EXPECT_NE(std::string::npos, out.find("0 axialSH\n"));
}

TEST(PSColours, LinesByLevelCode) {
  const std::string content = "1 0 0 rg 0 0 10 10 re f /S1 cs 0.5 scn 0 0 5 5 re f /S2 cs 1 scn 0 0 5 5 re f "
                              "/S1 cs 0.2 scn 0 0 5 5 re f";
  const std::string res =
      "<< /ColorSpace << /S1 [/Separation /Spot#20One /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
      "/C0 [0 0 0 0] /C1 [0.1 0.2 0.3 0.4] /N 1 >>] /S2 [/Separation /Two /DeviceCMYK << /FunctionType 2 "
      "/Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>] >> >>";
  const std::string path = makePdf("colours", content, res);
  std::string l0, l1, l2, l3;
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
  {
    SettingsScope s(3);
    l3 = printPdf(path);
  }
  EXPECT_NE(std::string::npos, l0.find(" g\n0 0 10 10 re"));
  EXPECT_EQ(std::string::npos, l0.find("] sc\n"));
  EXPECT_NE(std::string::npos, l2.find("[1 0 0] sc\n"));
  EXPECT_NE(std::string::npos, l1.find("0 1 1 0 k\n"));
  {
    SettingsScope s(1);
    const std::string red = printPdf(makePdf("red", "1 0 0 rg 0 0 10 10 re f"));
    EXPECT_NE(std::string::npos, red.find("%%DocumentProcessColors: Magenta Yellow"));
  }
  EXPECT_NE(std::string::npos, l3.find("0.5 0.1 0.2 0.3 0.4 (Spot One) ck\n"));
  EXPECT_NE(std::string::npos, l3.find("%%DocumentCustomColors: (Two) (Spot One)\n"));
  EXPECT_NE(std::string::npos, l3.find("%%CMYKCustomColor:\n%%+ 1 0 0 0 (Two)\n%%+ 0.1 0.2 0.3 0.4 (Spot One)\n"));
}

// Names from the document reach the job escaped: a separation named with
// parentheses, a backslash and a line break cannot end its string.
TEST(PSColours, DocumentNamesAreEscaped) {
  SettingsScope scope(3);
  const std::string res = "<< /ColorSpace << /S [/Separation /a#29#5c#0a#25#25EOF#28 /DeviceCMYK << /FunctionType 2 "
                          "/Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>] >> >>";
  const std::string out = printPdf(makePdf("names", "/S cs 1 scn 0 0 5 5 re f", res), PrintOptions());
  EXPECT_NE(std::string::npos, out.find("(a\\)\\\\\\012%%EOF\\() ck\n"));
  EXPECT_NE(std::string::npos, out.find("%%DocumentCustomColors: (a\\)\\\\\\012%%EOF\\()\n"));
  EXPECT_EQ(std::string::npos, out.find("\n%%EOF\n%%"));
}

// Calibrated spaces the interpreter refuses (a gamma at or below 0, a
// white point without Y 1 or with X at 0, a negative black point, a range
// from high to low) still print: CalGray and CalRGB as the device colours
// the raster device draws them with, Lab against its white point scaled to
// Y 1 and its ranges low to high.
TEST(PSColours, CalibratedSpacesTheInterpreterRefuses) {
  if (!pstest::haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string res =
      "<< /ColorSpace << /G1 [/CalGray << /WhitePoint [0.95 1 1.09] /Gamma -2 >>] "
      "/G2 [/CalGray << /WhitePoint [0.95 2 1.09] /BlackPoint [-1 5 0] >>] "
      "/R1 [/CalRGB << /WhitePoint [0 1 1] >>] "
      "/R2 [/CalRGB << /WhitePoint [0.95 1 1.09] /Gamma [2 0 1] >>] "
      "/L [/Lab << /WhitePoint [0.9 2 1] /BlackPoint [-1 0 0] /Range [100 -100 5 5] >>] >> >>";
  const std::string path = makePdf("calibrated",
                                   "/G1 cs 0.5 sc 10 150 40 40 re f /G2 cs 0.3 sc 60 150 40 40 re f "
                                   "/R1 cs 0.9 0.2 0.1 sc 10 90 40 40 re f /R2 cs 0.1 0.6 0.3 sc 60 90 40 40 re f "
                                   "/L cs 50 20 -30 sc 10 30 40 40 re f 0 g 150 150 20 20 re f",
                                   res);
  const std::vector<std::string> jobs = pstest::printAtLevels(path, {2, 3, 4, 5});
  EXPECT_EQ("", pstest::runGhostscript(jobs));
  const std::string prefix = scratchDir() + "gscalibrated";
  ASSERT_EQ("", pstest::renderWithGhostscript({jobs[0]}, 72, prefix));
  imagetest::Rgb ours, theirs;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs));
  ASSERT_EQ(ours.width, theirs.width);
  // The device-colour squares as the raster device draws them; the page
  // went on to its last square.
  for (const auto& xy : {std::pair<int, int>{30, 170}, {80, 170}, {30, 110}, {80, 110}, {160, 160}}) {
    const uint8_t* a = ours.at(xy.first, 200 - xy.second);
    const uint8_t* b = theirs.at(xy.first, 200 - xy.second);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(a[c], b[c], 3) << "at " << xy.first << "," << xy.second << " channel " << c;
  }
}

TEST(PSColours, IndexedTableAndSampledFunction) {
  SettingsScope scope(2);
  std::string table;
  for (int i = 0; i < 30; ++i) table += (char)('A' + i % 26);
  std::string samples;
  for (int i = 0; i < 768; ++i) samples += (char)(i & 0xff);
  const std::string content = "/I cs 3 sc 0 0 5 5 re f /Sh sh";
  const std::string res = "<< /ColorSpace << /I [/Indexed /DeviceRGB 9 (" + table +
                          ")] >> /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                          "/Function 5 0 R >> >> >>";
  const std::string path =
      makePdf("indexed", content, res, "[0 0 200 200]",
              {"<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [256] /BitsPerSample 8 /Length 768 "
               ">>\nstream\n" + samples + "\nendstream"});
  const std::string out = printPdf(path);
  const size_t t = out.find("[/Indexed /DeviceRGB 9 <\n");
  ASSERT_NE(std::string::npos, t);
  const std::string lines = out.substr(t + 25, out.find(">]", t) - t - 25);
  EXPECT_EQ(2u, pstest::countOf(lines, "\n"));
  EXPECT_EQ("  4142434445464748494a4b4c4d4e4f505152535455565758\n  595a41424344\n", lines);
  // The samples put into their array by parts of 128, 16 a line.
  const size_t s = out.find("/S 768 array def\n");
  ASSERT_NE(std::string::npos, s);
  const std::string parts = out.substr(s, out.find("end\n", s) - s);
  EXPECT_EQ(6u, pstest::countOf(parts, "] putinterval\n"));
  EXPECT_EQ(1u + 6 + 48, pstest::countOf(parts, "\n"));
}

// A page the document counts but its page tree cannot deliver (a Count
// above the pages, a Kids entry that is not a page, a loop, a page of no
// usable kind) gives an empty page with its reason, and printPage says why;
// the job goes on, its later sheets are still ended, and it runs in gs at
// every level code. EPS and form jobs of such a page come out empty.
TEST(PSPrintJob, PagesTheTreeCannotDeliver) {
  std::vector<std::string> jobs;
  for (const BrokenPageTree& tree : brokenPageTrees()) {
    const std::string path = tree.saveIn(scratchDir());
    ASSERT_FALSE(path.empty());
    for (int level = 0; level <= 5; ++level) {
      SCOPED_TRACE(std::string(tree.name) + " at level code " + std::to_string(level));
      SettingsScope scope(level);
      PDFFile f;
      ASSERT_TRUE(f.open(path.c_str(), nullptr, nullptr));
      ASSERT_EQ(tree.counted, f.pageCount());
      std::string out;
      ASSERT_TRUE(f.beginPrint(pstest::appendTo, &out, 1, tree.counted, 0, 0, 0, 0, 0, 0, true));
      EXPECT_TRUE(f.printPage(1, 0, 72, 72, 0, 0, 595, 842, 10, 10, true));
      for (int p = 2; p <= tree.counted; ++p) {
        EXPECT_FALSE(f.printPage(p, 0, 72, 72, 0, 0, 595, 842, 10, 10, true));
        EXPECT_EQ(PDFFile::printPageMissing, f.lastPrintError());
      }
      EXPECT_EQ(1, f.endPrint());
      const auto problems = pstest::checkDsc(out);
      EXPECT_TRUE(problems.empty()) << problems.front();
      EXPECT_EQ((size_t)tree.counted, pstest::countOf(out, "\n%%Page: "));
      EXPECT_EQ((size_t)tree.counted, pstest::countOf(out, "\nshowpage\n"));
      EXPECT_NE(std::string::npos, out.find("\n% page 2: the document's page tree does not hold this page\n"));
      // Page 1's frame only.
      EXPECT_EQ(1u, pstest::countOf(out, "stroke Q\n"));
      jobs.push_back(out);
      if (level != 2) continue;
      for (int mode : {1, 2}) {
        std::string single;
        ASSERT_TRUE(f.beginPrint(pstest::appendTo, &single, 2, 2, 0, mode, 0, 0, 0, 0, false));
        EXPECT_FALSE(f.printPage(2, 0, 72, 72, 0, 0, 595, 842, 0, 0, false));
        EXPECT_EQ(1, f.endPrint());
        EXPECT_NE(std::string::npos, single.find("% page 2: "));
        if (mode == 1) jobs.push_back(single);
      }
    }
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", pstest::runGhostscript(jobs));
}

// Pages that share their resources: one Resources object naming one
// XObject dictionary (images and a form) and one font dictionary, all by
// reference. The set-up looks at each shared entry once for each thing it
// does with it (walking the form's resources, preloading images, forms,
// fonts), not once a page, and still writes each image, form and font
// once.
TEST(PSSetup, ResourcesSharedByPagesAreWalkedOnce) {
  const int pages = 30, images = 40, fonts = 3;
  std::string xobjects = "<< /Fm 8 0 R", fontDict = "<<";
  std::vector<std::string> extra = {"<< /XObject 6 0 R /Font 7 0 R >>", "", "",
                                    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 12 >>\nstream\n"
                                    "0 0 5 5 re f\nendstream"};
  for (int i = 0; i < images; ++i) {
    xobjects += " /Im" + std::to_string(i) + " " + std::to_string(9 + i) + " 0 R";
    extra.push_back("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream");
  }
  for (int i = 0; i < fonts; ++i) {
    fontDict += " /F" + std::to_string(i) + " " + std::to_string(9 + images + i) + " 0 R";
    extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  }
  extra[1] = xobjects + " >>";
  extra[2] = fontDict + " >>";
  const std::string path = makePdf("shared_resources", "/Fm Do /Im0 Do", "5 0 R", "[0 0 50 50]", extra, "", pages);
  SettingsScope scope(2);
  scope.settings->setPrintImagesAsResources(true);
  PdfDocument doc(new GString(path.c_str()), nullptr, nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  ASSERT_EQ(pages, doc.pageCount());
  std::string out;
  PSOutputDev dev(pstest::appendTo, &out, doc.xref(), doc.catalog(), 1, pages, 0, 0, 0, 0, 0, true, pages, false);
  dev.emitDocumentSetup(doc.catalog(), 1, pages);
  dev.flush();
  pstest::expectWithinLimits(out);
  // The form's entry walked for its resources, every entry tried as an
  // image and as a form, each font prepared.
  EXPECT_EQ(3 * (images + 1) + fonts, PSWriterAccess::setupEntriesExamined(dev));
  EXPECT_EQ(1u, pstest::countOf(out, "/f_8_0 {"));
  for (int i = 0; i < images; ++i)
    EXPECT_EQ(1u, pstest::countOf(out, " /ImData_" + std::to_string(9 + i) + "_0 exch def")) << i;
  for (int i = 0; i < fonts; ++i)
    EXPECT_EQ(1u, pstest::countOf(out, "/F" + std::to_string(9 + images + i) + "_0 /Helvetica ")) << i;
}

}  // namespace
