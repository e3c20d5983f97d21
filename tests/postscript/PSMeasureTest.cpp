// A page's job is bounded by what the device writes, not by the pre-scan's
// estimate: a page whose PostScript (with what the set-up holds for it)
// passes its cap prints as its picture. The fixtures are small documents
// of each kind of content the estimate missed, whose jobs on a 200-point
// page (a cap of 4 MB, 5.7 MB at level 1 separable) ran to 6 to 13 MB
// before, at the level codes where they flood: graphics-state operators
// in nested forms, a long dash array placed again and again, a flood of
// one-glyph strings, a shading of a large sampled function painted again
// and again, Type 3 glyph procedures of many points and glyphs sharing an
// image in the set-up, a keyed-colour checkerboard placed again and
// again, and distinct Flate images. Each job stays within the page's cap
// and runs clean in gs -dSAFER, at every level code and in every mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/front/PageDrawing.h"
#include "engine/output/postscript/PSHeldBytes.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace pstest;

std::string plainStream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A document of one page of 200 points: its content is object 4 (the
// stream given whole), the extra objects are numbered from 5.
std::string pagePdf(const std::string& name, const std::string& contents, const std::string& resources,
                    const std::vector<std::string>& extra, int pages = 1) {
  return makePdfWithContents(name, contents, resources, "[0 0 200 200]", extra, "", pages);
}

const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 200 200]";

// A Type 3 font of count glyphs (codes 0 up) that all run the glyph
// procedure of object proc; resources: its Resources entry or empty.
std::string type3Font(int count, int proc, const std::string& resources) {
  std::string procs, names, widths;
  for (int i = 0; i < count; ++i) {
    procs += "/g" + std::to_string(i) + " " + std::to_string(proc) + " 0 R ";
    names += "/g" + std::to_string(i) + " ";
    widths += "1000 ";
  }
  return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << " + procs + ">> /Encoding << /Differences [0 " + names + "] >> /FirstChar 0 /LastChar " +
         std::to_string(count - 1) + " /Widths [" + widths + "]" + resources + " >>";
}

// The codes 0 .. count - 1 as a string literal.
std::string allCodes(int count) {
  std::string s = "(";
  for (int i = 0; i < count; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", i);
    s += buf;
  }
  return s + ")";
}

struct Flood {
  const char* name;
  std::string path;
};

std::vector<Flood> floods() {
  std::vector<Flood> f;
  // 150 cm in a form drawn 10 x 10 x 10 times through three forms.
  f.push_back({"graphics-state operators in nested forms",
               pagePdf("flood_gstate", plainStream("", "/F1 Do\n/F1 Do\n/F1 Do\n/F1 Do\n/F1 Do\n"
                                                       "/F1 Do\n/F1 Do\n/F1 Do\n/F1 Do\n/F1 Do\n"),
                       "<< /XObject << /F1 5 0 R >> >>",
                       {repeatingStream(kForm + " /Resources << /XObject << /F2 6 0 R >> >>", "", "/F2 Do\n", 70),
                        repeatingStream(kForm + " /Resources << /XObject << /F3 7 0 R >> >>", "", "/F3 Do\n", 70),
                        repeatingStream(kForm, "", "1.001 0.0001 0.0001 0.9991 0.0001 0.0001 cm\n", 44 * 150)})});
  // A dash array of 20,000 entries, set by a form placed 60 times.
  f.push_back({"a long dash array placed again and again",
               pagePdf("flood_dash", repeatingStream("", "", "q /Fm Do Q\n", 11 * 60), "<< /XObject << /Fm 5 0 R >> >>",
                       {repeatingStream(kForm, "[", "1.234 ", 6 * 20000, "] 0 d 10 10 m 190 190 l S")})});
  // 300,000 strings of one glyph.
  f.push_back({"one-glyph strings",
               pagePdf("flood_text", repeatingStream("", "BT /F 10 Tf 10 10 Td\n", "(a) Tj\n", 7 * 300000, "ET"),
                       "<< /Font << /F 5 0 R >> >>", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})});
  // An axial shading of a sampled function of 200,000 samples, painted 6
  // times.
  std::string ramp;
  for (int i = 0; i < 256; ++i) ramp += (char)i;
  f.push_back({"a shading of a large sampled function painted again and again",
               pagePdf("flood_shading", repeatingStream("", "", "/Sh sh\n", 7 * 6), "<< /Shading << /Sh 5 0 R >> >>",
                       {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function 6 0 R >>",
                        repeatingStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [200000] /BitsPerSample 8",
                                        "", ramp, 200000)})});
  // 24 glyphs of 25,002 points each (triangles), in the set-up.
  f.push_back({"Type 3 glyphs of many points",
               pagePdf("flood_type3_points", plainStream("", "BT /T3 20 Tf 10 100 Td (\\000\\001\\002) Tj ET"),
                       "<< /Font << /T3 5 0 R >> >>",
                       {type3Font(24, 6, ""),
                        repeatingStream("", "1000 0 d0\n", "0 0 m 999 1 l 1 999 l f\n", 25 * 8334)})});
  // Four fonts of 64 glyphs sharing one glyph that draws an inline image
  // of 160 x 160 samples (under the set-up's least share of an image).
  std::string samples;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) samples += (char)(((x * 7) ^ (y * 13)) & 255);
  std::string show, fonts;
  std::vector<std::string> extra = {plainStream("", "1000 0 d0 q 1000 0 0 1000 0 0 cm BI /W 160 /H 160 /CS /G /BPC 8 "
                                                    "ID\n" + samples + "\nEI Q")};  // 5
  for (int k = 0; k < 4; ++k) {
    fonts += "/T" + std::to_string(k) + " " + std::to_string(6 + k) + " 0 R ";
    show += "/T" + std::to_string(k) + " 8 Tf " + (k ? "0 40" : "10 20") + " Td " + allCodes(8) + " Tj ";
    extra.push_back(type3Font(64, 5, ""));
  }
  f.push_back({"Type 3 glyphs sharing an image",
               pagePdf("flood_type3_images", plainStream("", "BT " + show + "ET"), "<< /Font << " + fonts + ">> >>",
                       extra)});
  // A checkerboard of 512 x 512 samples keyed out at 0, placed 4 times.
  std::string rows;
  for (int i = 0; i < 1024; ++i) rows += (i % 2) == (i / 512) ? '\xff' : '\0';
  f.push_back({"a keyed-colour checkerboard placed again and again",
               pagePdf("flood_mask", repeatingStream("", "", "q 200 0 0 200 0 0 cm /Im Do Q\n", 31 * 4),
                       "<< /XObject << /Im 5 0 R >> >>",
                       {repeatingStream("/Type /XObject /Subtype /Image /Width 512 /Height 512 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8 /Mask [0 0]",
                                        "", rows, 512 * 512)})});
  // Four distinct RGB images of 1500 x 1500 samples, each over the page.
  std::string xobjects, draw;
  std::vector<std::string> images;
  for (int k = 0; k < 4; ++k) {
    xobjects += "/I" + std::to_string(k) + " " + std::to_string(5 + k) + " 0 R ";
    draw += "q 200 0 0 200 0 0 cm /I" + std::to_string(k) + " Do Q\n";
    std::string piece;
    for (int c = 0; c < 6; ++c) piece += (char)(30 * k + 40 * c + 7);
    images.push_back(repeatingStream("/Type /XObject /Subtype /Image /Width 1500 /Height 1500 /ColorSpace /DeviceRGB "
                                     "/BitsPerComponent 8",
                                     "", piece, (size_t)1500 * 1500 * 3));
  }
  f.push_back({"distinct Flate images",
               pagePdf("flood_images", plainStream("", draw), "<< /XObject << " + xobjects + ">> >>", images)});
  return f;
}

// The page's cap on a 200-point sheet: its picture at 300 dpi (a grey byte
// in hexadecimal at level 1, four planes at 1 sep., RGB in ASCII85
// above), at least 4 MB.
double capOf200PointPage(int level) {
  const double pixels = (200 * 300 / 72.0) * (200 * 300 / 72.0);
  const double perPixel = level == psLevel1 ? 2.1 : level == psLevel1Sep ? 8.25 : 3.96;
  return std::max(double(1 << 22), pixels * perPixel);
}

// Every "%%+ font" of the trailer's supplied resources is a resource of the
// job, and every font resource is listed.
std::vector<std::string> resourceListProblems(const std::string& ps) {
  std::vector<std::string> problems;
  const size_t list = ps.rfind("%%DocumentSuppliedResources:\n");
  if (list == std::string::npos) return problems;
  std::vector<std::string> listed, defined;
  for (size_t at = ps.find("\n%%+ font ", list); at != std::string::npos; at = ps.find("\n%%+ font ", at + 1))
    listed.push_back(ps.substr(at + 10, ps.find('\n', at + 1) - at - 10));
  for (size_t at = ps.find("%%BeginResource: font "); at != std::string::npos && at < list;
       at = ps.find("%%BeginResource: font ", at + 1))
    defined.push_back(ps.substr(at + 22, ps.find('\n', at) - at - 22));
  std::sort(listed.begin(), listed.end());
  std::sort(defined.begin(), defined.end());
  if (listed != defined)
    problems.push_back(std::to_string(listed.size()) + " fonts listed, " + std::to_string(defined.size()) +
                       " defined");
  return problems;
}

// The job's structure comments (a document's; an EPS or form job keeps
// fewer) and its resource lists checked, each problem a failure.
void expectWellFormed(const std::string& ps, const JobMode& m, const std::string& label) {
  if (m.mode == 0) {
    for (const std::string& problem : checkDsc(ps)) ADD_FAILURE() << label << ": " << problem;
  }
  for (const std::string& problem : resourceListProblems(ps)) ADD_FAILURE() << label << ": " << problem;
}

TEST(PsMeasure, FloodsTheEstimateMissedStayWithinThePagesCap) {
  const std::vector<Flood> cases = floods();
  std::vector<std::string> jobs, labels;
  // Every level code as a document, and every other mode at one or two
  // (each job costs the page's cap and its picture).
  const std::vector<std::pair<int, int>> runs = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},
                                                 {3, 1}, {1, 2}, {4, 2}, {5, 3}, {2, 4}};
  for (const Flood& c : cases)
    for (const auto& run : runs) {
      const int level = run.first;
      const JobMode& m = kJobModes[run.second];
      const std::string label = std::string(c.name) + " at level code " + std::to_string(level) + " " + m.name;
      const double cap = capOf200PointPage(level);
      // The prolog, the fonts, and a little for the comments.
      const size_t bound = (size_t)cap + 300000;
      // A job past its bound is cut off there (it would run to hundreds
      // of megabytes otherwise) and counts as failed.
      const std::string ps = printInMode(level, m, c.path, bound);
      if (ps.empty()) {
        ADD_FAILURE() << label << ": the job passed " << bound << " bytes";
        continue;
      }
      EXPECT_LE(ps.size(), bound) << label;
      expectWellFormed(ps, m, label);
      jobs.push_back(ps);
      labels.push_back(label);
    }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// The device's entry point for content that cannot stand in the job: a
// page given up while it is written is dropped whole and printed as its
// picture, with the reason on it; nothing else can be given up (the
// picture's own page, the device outside a page).
TEST(PsMeasure, AnAbandonedPagePrintsAsItsPictureWithTheReason) {
  SettingsScope scope(2, 200, 200);
  const std::string path =
      pagePdf("abandon", plainStream("", "1 0 0 rg 20 20 100 100 re f BT /F 20 Tf 10 150 Td (Hello) Tj ET"),
              "<< /Font << /F 5 0 R >> >>", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  PdfDocument doc(new GString(path.c_str()), nullptr, nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  std::string out;
  struct Hook {
    std::vector<bool> answers;
    static void start(PSOutputDev* dev, void* data) {
      static_cast<Hook*>(data)->answers.push_back(dev->abandon("the test gives it up"));
    }
  } hook;
  {
    PSOutputDev dev(appendTo, &out, doc.xref(), doc.catalog(), 1, 1, 0, 0, 0, 0, 0, false, 0, false);
    dev.setSliceDrawer(drawPageSlice);
    EXPECT_FALSE(dev.abandon("no page"));
    dev.underlayHook = Hook::start;
    dev.underlayData = &hook;
    drawPage(doc.pageAt(1), &dev, 72, 72, 0, false, true, true, doc.catalog(), nullptr, nullptr);
    EXPECT_FALSE(dev.abandoned());
  }
  // Once while the page was held (taken), once on the picture (refused).
  EXPECT_EQ((std::vector<bool>{true, false}), hook.answers);
  EXPECT_EQ(1u, countOf(out, "%%Page: "));
  EXPECT_EQ(1u, countOf(out, "%%PageTrailer\n"));
  EXPECT_NE(std::string::npos, out.find("% printed as its picture: the test gives it up\n"));
  // The page's own content is gone: the picture's image is all it draws.
  EXPECT_EQ(std::string::npos, out.find("Tj\n", out.find("%%EndPageSetup")));
  EXPECT_EQ(std::string::npos, out.find(" re\n", out.find("%%EndPageSetup")));
  EXPECT_NE(std::string::npos, out.find("  /Width 834\n  /Height 834\n"));
  for (const std::string& problem : checkDsc(out)) ADD_FAILURE() << problem;
  expectWithinLimits(out);
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript({out}));
}

// A job of one page holds its set-up until the page ends: a resource of
// the set-up that the page does not use (a Type 3 font of 3 MB of glyph
// procedures, a preloaded form of 0.5 MB) is not in the job, one it uses
// is. Before, the unused resources made most of the job.
TEST(PsMeasure, AOnePageJobHoldsOnlyWhatThePageUses) {
  const std::string heavy = repeatingStream("", "1000 0 d0\n", "0 0 m 999 1 l 1 999 l f\n", 25 * 8334);
  const std::string path = pagePdf(
      "unused", plainStream("", "BT /Used 20 Tf 10 100 Td (\\000) Tj ET /Fm Do"),
      "<< /Font << /Unused 5 0 R /Used 7 0 R >> /XObject << /Fm 9 0 R /Spare 10 0 R >> >>",
      {type3Font(8, 6, ""), heavy,                                             // 5, 6
       type3Font(1, 8, ""), plainStream("", "1000 0 d0 0 0 500 500 re f"),  // 7, 8
       plainStream(kForm, "0 0 1 rg 100 100 50 50 re f"),                       // 9
       repeatingStream(kForm, "", "0 0 m 200 200 l S\n", 18 * 15000)});        // 10
  for (int level : {0, 2, 4})
    for (const JobMode& m : {kJobModes[0], kJobModes[2]}) {
      const std::string label = "level code " + std::to_string(level) + " " + m.name;
      const std::string ps = printInMode(level, m, path, 1000000);
      ASSERT_FALSE(ps.empty()) << label;
      EXPECT_EQ(std::string::npos, ps.find("/T3_5_0")) << label;
      EXPECT_NE(std::string::npos, ps.find("%%BeginResource: font T3_7_0\n")) << label;
      EXPECT_EQ(std::string::npos, ps.find("printed as its picture")) << label;
      if (m.preload) {
        EXPECT_NE(std::string::npos, ps.find("/f_9_0 {")) << label;
        EXPECT_EQ(std::string::npos, ps.find("/f_10_0 {")) << label;
      }
      expectWellFormed(ps, m, label);
    }
}

// The set-up's resources count to the first page that uses them: a font
// beyond the set-up's room is left out of it, and the page that uses it
// prints as its picture; the next page prints as before.
TEST(PsMeasure, APageThatUsesWhatTheSetUpHadNoRoomForPrintsAsItsPicture) {
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  const std::string resources = "<< /Font << /T3 7 0 R /F 9 0 R >> >>";
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources + " /Contents 5 0 R >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources + " /Contents 6 0 R >>");
  w.add(plainStream("", "BT /T3 20 Tf 10 100 Td (\\000\\001) Tj ET"));
  w.add(plainStream("", "BT /F 20 Tf 10 100 Td (Hello) Tj ET"));
  w.add(type3Font(64, 8, ""));
  w.add(repeatingStream("", "1000 0 d0\n", "0 0 m 999 1 l 1 999 l f\n", 25 * 8334));
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string pdf = w.finish();
  const std::string path = scratchDir() + "no_room.pdf";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  std::vector<std::string> jobs;
  for (int level : {0, 2, 5}) {
    SettingsScope scope(level, 200, 200);
    PrintOptions o;
    o.limit = 12000000;
    const std::string ps = printPdf(path, o);
    const std::string label = "level code " + std::to_string(level);
    ASSERT_FALSE(ps.empty()) << label;
    const size_t second = ps.find("%%Page: 2 2\n");
    ASSERT_NE(std::string::npos, second) << label;
    EXPECT_NE(std::string::npos, ps.find("% printed as its picture: it uses a resource left out of the set-up (the "
                                         "set-up had no room for it)\n"))
        << label;
    EXPECT_LT(ps.find("printed as its picture"), second) << label;
    EXPECT_NE(std::string::npos, ps.find("(Hello) ", second)) << label;
    EXPECT_EQ(std::string::npos, ps.find("T3_7_0")) << label;
    expectWellFormed(ps, kJobModes[0], label);
    jobs.push_back(ps);
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript(jobs));
}

// With preloading a form is a procedure of the set-up; a form it draws is
// defined before it and called from it. (Before, the inner form was
// defined after the outer one and left out of it: its square never
// printed.)
TEST(PsMeasure, PreloadedFormsCallTheFormsTheyDraw) {
  const std::string path =
      pagePdf("nested_forms", plainStream("", "/F1 Do"), "<< /XObject << /F1 5 0 R >> >>",
              {plainStream(kForm + " /Resources << /XObject << /F2 6 0 R >> >>", "/F2 Do"),
               plainStream(kForm, "1 0 0 rg 50 50 100 100 re f")});
  std::vector<std::string> jobs;
  for (int level = 0; level <= 5; ++level) {
    const std::string ps = printInMode(level, kJobModes[2], path);
    const std::string label = "level code " + std::to_string(level);
    ASSERT_FALSE(ps.empty()) << label;
    const size_t inner = ps.find("/f_6_0 {"), outer = ps.find("/f_5_0 {");
    ASSERT_NE(std::string::npos, inner) << label;
    ASSERT_NE(std::string::npos, outer) << label;
    EXPECT_LT(inner, outer) << label;
    EXPECT_NE(std::string::npos, ps.substr(outer, ps.find("} def", outer) - outer).find("\nf_6_0\n")) << label;
    jobs.push_back(ps);
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  const std::string prefix = scratchDir() + "nested_forms";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet)) << i;
    // The square's middle: red (grey at level 1).
    const uint8_t* p = sheet.at(100, 100);
    EXPECT_LT(p[1], 160) << "level code " << i << ": no square";
  }
}

// The held bytes grow in blocks; cutting ranges across their edges leaves
// what a string would.
TEST(PsMeasure, HeldBytesCutAcrossBlocks) {
  const size_t b = PSHeldBytes::blockBytes;
  std::string all;
  for (size_t i = 0; i < 2 * b + b / 2; ++i) all += (char)('a' + (i * 7 + i / 1000) % 26);
  const std::vector<std::vector<std::pair<size_t, size_t>>> cases = {
      {},
      {{0, 10}},
      {{b - 5, b + 5}},
      {{10, 20}, {b - 1, 2 * b + 1}},
      {{0, b}, {b, 2 * b}},
      {{5, 5}, {b + 3, b + 100}, {2 * b + b / 2 - 1, 2 * b + b / 2}},
      {{b / 2, 2 * b + b / 2}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    PSHeldBytes held;
    for (size_t at = 0; at < all.size(); at += 70001)
      held.append(all.data() + at, std::min<size_t>(70001, all.size() - at));
    ASSERT_EQ(all.size(), held.size());
    held.cut(cases[k]);
    std::string expected;
    size_t at = 0;
    for (const auto& r : cases[k]) {
      expected.append(all, at, r.first - at);
      at = r.second;
    }
    expected.append(all, at, std::string::npos);
    std::string got;
    held.forEachRun([&](const char* p, size_t n) {
      EXPECT_LE(n, b);
      got.append(p, n);
      return true;
    });
    EXPECT_EQ(expected.size(), got.size()) << "case " << k;
    EXPECT_TRUE(expected == got) << "case " << k;
    // Truncated and grown again, the blocks are reused.
    held.truncate(3);
    held.append("xyz", 3);
    got.clear();
    held.forEachRun([&](const char* p, size_t n) {
      got.append(p, n);
      return true;
    });
    EXPECT_EQ(expected.substr(0, 3) + "xyz", got) << "case " << k;
  }
}

}  // namespace

namespace {

// A page of w x h points whose picture no run of equal bytes or rows
// shortens: an axial shading from red to cyan along the given axis (RGB
// bytes such as ff 00 00 and 80 7f 7f, which run-length data makes a
// third longer), a black rectangle, and a corner drawn at half opacity,
// which sends the page to its picture. extraContent follows.
std::string shadedPage(const std::string& name, double w, double h, const std::string& axis,
                       const std::string& rect, const std::string& extraContent = "") {
  const std::string content =
      "/S sh 0 g " + rect + " re f /G gs 1 1 1 rg 0 0 1 1 re f\n" + extraContent;
  return makePdfWithContents(
      name, repeatingStream("", content, " ", 1), "<< /ExtGState << /G << /ca 0.5 >> >> /Shading << /S 5 0 R >> "
                                                 "/Font << /F 6 0 R >> >>",
      "[0 0 " + std::to_string((int)w) + " " + std::to_string((int)h) + "]",
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [" + axis +
           "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 1] /N 1 >> >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      "", 1);
}

int luminance(const uint8_t* p) { return (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100; }

}  // namespace

// A large page printed as its picture takes no more than a Legal page's
// picture at 300 dpi (legalPictureBytes), at every level code, in every
// mode and with hexadecimal data: its resolution comes down until the
// picture as written fits. Before, a page of 200 x 200 inches made a job
// of 300 MB (480 MB with hexadecimal data), 8 to 13 times its cap. The
// pictures run clean in gs and show the page: the shading's red and cyan
// ends and the black rectangle.
TEST(PsMeasure, ALargePagesPictureStaysWithinItsCap) {
  struct Page {
    const char* name;
    double w, h;
    std::string path;
    int dpi;  // of gs's rendering
    // Points (from the lower left) of the red end, the cyan end, the
    // rectangle's middle and a point beside it.
    double red[2], cyan[2], black[2], beside[2];
  };
  const std::vector<Page> pages = {
      {"200 x 200 inches", 14400, 14400,
       shadedPage("picture_square", 14400, 14400, "0 0 14400 14400", "1000 8000 5000 5000"), 2,
       {150, 150}, {14250, 14250}, {3500, 10500}, {10500, 3500}},
      {"200 x 1 inches", 14400, 72, shadedPage("picture_wide", 14400, 72, "0 0 14400 0", "1000 0 2000 72"), 5,
       {40, 36}, {14360, 36}, {2000, 36}, {8000, 36}},
  };
  struct Run {
    int page, level, mode;  // mode: index in kJobModes
  };
  // Each level code and mode once on the square page (each job takes a
  // Legal page's picture, 22 to 88 MB), a few on the wide one.
  const std::vector<Run> runs = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 5, 4},
                                 {1, 0, 4}, {1, 1, 0}, {1, 4, 1}};
  const bool gs = haveGhostscript();
  for (const Run& r : runs) {
    const Page& p = pages[(size_t)r.page];
    const JobMode& m = kJobModes[r.mode];
    const std::string label =
        std::string(p.name) + " at level code " + std::to_string(r.level) + " " + m.name;
    // The prolog and the page's frame besides the picture.
    const size_t bound = (size_t)legalPictureBytes(r.level, m.hex) + 200000;
    const std::string ps = printInMode(r.level, m, p.path, bound);
    ASSERT_FALSE(ps.empty()) << label << ": the job passed " << bound << " bytes";
    EXPECT_LE(ps.size(), bound) << label;
    expectWellFormed(ps, m, label);
    if (!gs) continue;
    const std::string prefix = scratchDir() + "large_picture";
    // An EPS page and a form are drawn on the sheet the job sets.
    const std::string sheetSize = "<< /PageSize [" + std::to_string((int)p.w) + " " + std::to_string((int)p.h) +
                                  "] >> setpagedevice\n";
    ASSERT_EQ("", renderWithGhostscript({m.mode == 0 ? ps : sheetSize + ps}, p.dpi, prefix)) << label;
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &sheet)) << label;
    auto at = [&](const double* pt) {
      const int x = std::min(sheet.width - 1, (int)(pt[0] * p.dpi / 72));
      const int y = std::min(sheet.height - 1, std::max(0, sheet.height - 1 - (int)(pt[1] * p.dpi / 72)));
      return sheet.at(x, y);
    };
    // The red end is red, the cyan end cyan (in grey at level 1: red is
    // the darker); the rectangle is black, the shading beside it is not.
    const uint8_t *red = at(p.red), *cyan = at(p.cyan);
    if (r.level == psLevel1) {
      EXPECT_LT(luminance(red) + 60, luminance(cyan)) << label;
    } else {
      EXPECT_GT(red[0], red[2] + 80) << label;
      EXPECT_GT(cyan[2], cyan[0] + 80) << label;
    }
    EXPECT_LT(luminance(at(p.black)), 40) << label;
    EXPECT_GT(luminance(at(p.beside)), 80) << label;
  }
  if (!gs) GTEST_SKIP() << "no Ghostscript here: the jobs were not run through an interpreter";
}

// A page that passes its cap half-way is redrawn as its picture at 300
// dpi, as any page no larger than Legal: a page of 300 points (a cap of
// 6.2 MB in RGB, 4 MB at level 1) whose strings flood the job, its picture
// in hexadecimal data (9.5 MB at 300 dpi; 12.7 MB before the picture was
// bounded, then brought down to the page's cap at 238 dpi), also in arrays
// of a form resource.
TEST(PsMeasure, APagePastItsCapHalfWayIsRedrawnAt300Dpi) {
  const std::string flood =
      makePdfWithContents("picture_halfway",
                          repeatingStream("", "/S sh 0 g 50 120 50 50 re f BT /F 10 Tf 10 10 Td\n", "(a) Tj\n",
                                          7 * 1200000, "ET"),
                          "<< /Shading << /S 5 0 R >> /Font << /F 6 0 R >> >>", "[0 0 300 300]",
                          {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 300] /Function << "
                           "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 1] /N 1 >> >>",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                          "", 1);
  const JobMode hexForm = {"-form -hex", 2, true, false};
  std::vector<std::string> jobs, labels;
  for (const auto& run : std::vector<std::pair<int, const JobMode*>>{
           {2, &kJobModes[1]}, {5, &hexForm}, {0, &kJobModes[0]}}) {
    const JobMode& m = *run.second;
    const std::string label = "level code " + std::to_string(run.first) + " " + m.name;
    // The picture of 1250 x 1250 pixels as written (legalPictureBytes's
    // figures a pixel), the prolog and the page's frame.
    const size_t bound = (size_t)(legalPictureBytes(run.first, m.hex) * (1250.0 * 1250) / (2550.0 * 4200)) + 200000;
    const std::string ps = printInMode(run.first, m, flood, bound);
    ASSERT_FALSE(ps.empty()) << label << ": the job passed " << bound << " bytes";
    EXPECT_LE(ps.size(), bound) << label;
    EXPECT_NE(std::string::npos, ps.find("% printed as its picture: its PostScript passes the page's cap")) << label;
    const JobPicture picture = pictureOf(ps);
    EXPECT_EQ(1250, picture.width) << label;
    EXPECT_EQ(1250, picture.height) << label;
    expectWellFormed(ps, m, label);
    jobs.push_back(ps);
    labels.push_back(label);
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// A job of one page (EPS, a form) holds its set-up
// until the page ends. When the page prints as its picture, found by the
// pre-scan (transparency) or half-way (a flood of strings past its cap),
// the set-up keeps none of the resources the page used: its Type 3 font,
// its preloaded form and image are gone with the page's PostScript. The
// same page without either keeps them.
TEST(PsMeasure, AOnePageJobPrintedAsItsPictureHoldsNoneOfItsSetUp) {
  const std::string uses = "BT /T3 20 Tf 10 100 Td (\\000) Tj ET /Fm Do q 50 0 0 50 10 10 cm /Im Do Q\n";
  std::string samples;
  for (int i = 0; i < 64; ++i) samples += (char)(i * 4);
  auto page = [&](const std::string& name, const std::string& contents) {
    return pagePdf(name, contents,
                   "<< /Font << /T3 5 0 R /F 9 0 R >> /XObject << /Fm 7 0 R /Im 8 0 R >> "
                   "/ExtGState << /G << /ca 0.5 >> >> >>",
                   {type3Font(1, 6, ""), plainStream("", "1000 0 d0 0 0 500 500 re f"),  // 5, 6
                    plainStream(kForm, "0 0 1 rg 100 100 50 50 re f"),                  // 7
                    plainStream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8",
                                samples),                                                 // 8
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});          // 9
  };
  struct Case {
    const char* name;
    std::string path;
    const char* reason;  // the picture's comment; null: the page prints as itself
  };
  const std::vector<Case> cases = {
      {"a page that uses its set-up", page("setup_kept", plainStream("", uses)), nullptr},
      {"a page with transparency", page("setup_cut_prescan", plainStream("", uses + "/G gs 0 0 10 10 re f")), ""},
      {"a page past its cap half-way",
       page("setup_cut_halfway", repeatingStream("", uses + "BT /F 10 Tf 10 10 Td\n", "(a) Tj\n", 7 * 800000, "ET")),
       "% printed as its picture: its PostScript passes the page's cap"},
  };
  const JobMode modes[] = {{"-eps -preload", 1, false, true}, {"-form -preload", 2, false, true}};
  std::vector<std::string> jobs, labels;
  for (const Case& c : cases)
    for (int level : {0, 4})
      for (const JobMode& m : modes) {
        const std::string label = std::string(c.name) + " at level code " + std::to_string(level) + " " + m.name;
        const std::string ps = printInMode(level, m, c.path, 6000000);
        ASSERT_FALSE(ps.empty()) << label;
        const bool kept = !c.reason;
        EXPECT_EQ(kept, ps.find("%%BeginResource: font T3_5_0\n") != std::string::npos) << label;
        EXPECT_EQ(kept, ps.find("/f_7_0 {") != std::string::npos) << label;
        // Images are preloaded from level 2 on.
        EXPECT_EQ(kept && level >= psLevel2, ps.find("/ImData_8_0 ") != std::string::npos) << label;
        if (!kept) {
          EXPECT_EQ(*c.reason != 0, ps.find("printed as its picture") != std::string::npos) << label;
          EXPECT_NE(std::string::npos, ps.find(c.reason)) << label;
        }
        expectWellFormed(ps, m, label);
        jobs.push_back(ps);
        labels.push_back(label);
      }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}
