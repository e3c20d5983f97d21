// A tiny document must not make a huge job: images are written with the
// samples the printed page can show (the part in the clip, at the
// printer's resolution at their placed size) and padding in little room.
// The fixtures are images of 32768 x 32768 and 16384 x 16384
// samples whose streams hold 16 bytes, in every path an image takes (XObject, inline, masks, keyed
// colours, DeviceN, Indexed, 16 and 1 bits, a form, a Type 3 glyph, a
// tiling cell, magnified a million times); each job, at every level code
// and mode, stays small, runs clean in gs and prints as the raster device
// draws the page. Content that runs again (forms in forms, pattern cells,
// Type 3 glyphs, annotation appearances) must not multiply the job or the
// printer's work without bound either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace pstest;

const std::string kData = "0123456789abcdef";

std::string hugeImage(const std::string& entries, int side = 16384) {
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
         " " + entries + " /Length " + std::to_string(kData.size()) + " >>\nstream\n" + kData + "\nendstream";
}

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The tiny-huge document: an 8-bit grey image XObject of 32768 x 32768
// samples whose stream holds 16 bytes, over a 200-point page.
std::string tinyHugeFixture() {
  return makePdf("huge_tiny", "q 200 0 0 200 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", "[0 0 200 200]",
                 {hugeImage("/ColorSpace /DeviceGray /BitsPerComponent 8", 32768)});
}

// Every path at once, one cell of 90 points each (4 x 4 cells of 100
// points on a 400-point page). Most images invert their samples (Decode
// [1 0]), so the padding after the 16 bytes is black and the job must
// really carry it.
std::string allPathsFixture() {
  const std::string grey = "/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]";
  auto cell = [](int i) {
    return std::to_string(10 + 100 * (i % 4)) + " " + std::to_string(310 - 100 * (i / 4));
  };
  auto place = [&](int i, const std::string& what) { return "q 90 0 0 90 " + cell(i) + " cm " + what + " Q\n"; };
  std::string content;
  content += place(0, "/A Do");                                                    // the tiny-huge image
  content += place(1, "/B Do");                                                    // inverted grey
  content += "0.3 g " + place(3, "/C Do") + "0 g\n";                              // stencil mask, grey
  content += place(4, "/D Do");                                                    // keyed colours
  content += place(5, "/E Do");                                                    // explicit mask
  content += place(6, "/F Do");                                                    // DeviceN
  content += place(7, "/G Do");                                                    // Indexed
  content += place(8, "/H Do");                                                    // 16 bits
  content += place(9, "/I Do");                                                    // 1 bit
  content += place(10, "/Fm Do");                                                  // a form
  content += "BT /T3 90 Tf " + cell(11) + " Td (a) Tj ET\n";                       // a Type 3 glyph
  content += "q /Pattern cs /P scn " + cell(12) + " 90 90 re f Q\n";               // a tiling cell
  // Magnified a million times, its top-left corner at the cell's: the
  // first samples of row 0 are squares of 61 points, then padding.
  content += "q " + cell(13) + " 90 90 re W n 1000000 0 0 1000000 110 -999900 cm /B Do Q\n";
  // Inline data shorter than the image takes the rest of the content as
  // samples, as the raster device reads it: last.
  content += place(2, "BI /W 16384 /H 16384 /BPC 8 /CS /G /D [1 0] ID\n" + kData + "\nEI");
  return makePdf(
      "huge_paths", content,
      "<< /XObject << /A 5 0 R /B 6 0 R /C 7 0 R /D 8 0 R /E 9 0 R /F 11 0 R /G 12 0 R /H 13 0 R /I 14 0 R "
      "/Fm 15 0 R >> /Font << /T3 17 0 R >> /Pattern << /P 19 0 R >> >>",
      "[0 0 400 400]",
      {hugeImage("/ColorSpace /DeviceGray /BitsPerComponent 8"),                        // 5
       hugeImage(grey),                                                                // 6
       hugeImage("/ImageMask true /Decode [1 0]"),                                     // 7
       hugeImage(grey + " /Mask [0 40]"),                                              // 8
       // Half the mask's size (the mask finer than the image).
       hugeImage(grey + " /Mask 10 0 R", 8192),                                        // 9
       // Painted where it is 1: its padding shows the image (level 1 draws
       // images without their explicit masks).
       hugeImage("/ImageMask true /Decode [1 0]"),                                     // 10
       hugeImage("/ColorSpace [/DeviceN [/Ink] /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 "
                 ">>] /BitsPerComponent 8"),                                           // 11
       hugeImage("/ColorSpace [/Indexed /DeviceGray 1 <ff00>] /BitsPerComponent 8"),   // 12
       hugeImage("/ColorSpace /DeviceGray /BitsPerComponent 16 /Decode [1 0]"),        // 13
       hugeImage("/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]"),         // 14
       stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /B 6 0 R >> >>", "/B Do"),
       hugeImage(grey),                                                                // 16 (glyph)
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 18 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
       "/Widths [1000] /Resources << /XObject << /Im 16 0 R >> >> >>",                 // 17
       stream("", "1000 0 d0 q 1000 0 0 1000 0 0 cm /Im Do Q"),                        // 18
       stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 90 90] /XStep 90 /YStep 90 /Matrix [1 0 0 1 " +
                  cell(12) + "] /Resources << /XObject << /Im 20 0 R >> >>",
              "q 90 0 0 90 0 0 cm /Im Do Q"),                                          // 19
       hugeImage(grey)});                                                              // 20
}

// gs's rendering of the jobs at 72 dpi against the raster device's page:
// EPS and form jobs draw on gs's own paper, the page at its lower left.
void expectPrintsAsDrawn(const std::string& path, const std::vector<std::string>& jobs,
                         const std::vector<std::string>& labels, const char* tag) {
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  const std::vector<std::string>& runs = jobs;
  // gs runs each job clean (the rendering's messages name the job that
  // failed), and every page is drawn.
  const std::string prefix = scratchDir() + tag;
  const std::string out = renderWithGhostscript(runs, 72, prefix);
  if (!out.empty()) {
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ("", runGhostscript({runs[i]})) << labels[i];
  }
  ASSERT_EQ("", out);
  for (size_t i = 0; i < jobs.size(); ++i) {
    imagetest::Rgb sheet, theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet)) << labels[i];
    ASSERT_GE(sheet.height, ours.height) << labels[i];
    ASSERT_GE(sheet.width, ours.width) << labels[i];
    theirs.width = ours.width, theirs.height = ours.height;
    for (int y = 0; y < ours.height; ++y)
      for (int x = 0; x < ours.width; ++x) {
        const uint8_t* p = sheet.at(x, sheet.height - ours.height + y);
        theirs.px.insert(theirs.px.end(), p, p + 3);
      }
    imagetest::Comparison c;
    ASSERT_TRUE(imagetest::compare(ours, theirs, &c, 48, 1)) << labels[i];
    EXPECT_LE(c.mismatchedShare, 0.002) << labels[i] << ": " << c.inked << " inked, worst group " << c.worstCluster;
    EXPECT_LE(c.worstCluster, 4) << labels[i];
  }
}

TEST(PsImageSize, TinyDocumentsMakeSmallJobsThatPrintAsDrawn) {
  const std::string tinyHuge = tinyHugeFixture(), paths = allPathsFixture();
  std::vector<std::string> jobs[2], labels[2];
  for (int level = 0; level <= 5; ++level)
    for (const JobMode& m : kJobModes)
      for (int f = 0; f < 2; ++f) {
        const std::string label = std::string(f ? "every path" : "the tiny-huge image") + " at level code " +
                                  std::to_string(level) + " " + m.name;
        const std::string ps = printInMode(level, m, f ? paths : tinyHuge);
        ASSERT_FALSE(ps.empty()) << label;
        // A few hundred kilobytes at most, where the page at 300 dpi in
        // hexadecimal would be megabytes.
        EXPECT_LT(ps.size(), f ? 1500000u : 400000u) << label;
        EXPECT_EQ(std::string::npos, ps.find("too large")) << label;
        jobs[f].push_back(ps);
        labels[f].push_back(label);
      }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectPrintsAsDrawn(tinyHuge, jobs[0], labels[0], "huge_tiny");
  expectPrintsAsDrawn(paths, jobs[1], labels[1], "huge_paths");
}

// A page drawn by the raster device (it uses transparency), in every mode:
// its equal rows (paper) are written once at level 1, a form resource
// carries the slices in arrays (a procedure cannot read the current file),
// and a page shrunk onto the sheet is drawn at the sheet's resolution.
TEST(RasterFallback, SlicesInProportionToTheSheetInEveryMode) {
  const std::string path = makePdf("fallback_modes", "0 0 1 rg 20 20 60 60 re f /Half gs 1 0 0 rg 50 50 100 100 re f",
                                   "<< /ExtGState << /Half << /ca 0.5 >> >> >>");
  std::vector<std::string> jobs, labels;
  for (int level = 0; level <= 5; ++level)
    for (const JobMode& m : kJobModes) {
      const std::string label = "level code " + std::to_string(level) + " " + m.name;
      const std::string ps = printInMode(level, m, path);
      ASSERT_FALSE(ps.empty()) << label;
      // 834 x 834 pixels: in hexadecimal 1.4 MB of grey, 5.6 MB of planes.
      if (level <= 1) {
        EXPECT_LT(ps.size(), 100000u) << label;
      }
      jobs.push_back(ps);
      labels.push_back(label);
    }
  // Half size on the sheet: 150 dpi of the page.
  SettingsScope scope(2);
  PrintOptions o;
  o.scale = 36;
  const std::string half = printPdf(path, o);
  EXPECT_NE(std::string::npos, half.find("  /Width 417\n  /Height 417\n"));
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  // Level 1 prints grey and the separable codes through gs's colour
  // conversion: those are only run.
  std::vector<std::string> others, otherLabels, colour, colourLabels;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const bool rgb = labels[i].find("level code 2") != std::string::npos ||
                     labels[i].find("level code 4") != std::string::npos;
    (rgb ? colour : others).push_back(jobs[i]);
    (rgb ? colourLabels : otherLabels).push_back(labels[i]);
  }
  const std::string out = runGhostscript(others);
  EXPECT_EQ("", out);
  if (!out.empty()) {
    for (size_t i = 0; i < others.size(); ++i) EXPECT_EQ("", runGhostscript({others[i]})) << otherLabels[i];
  }
  expectPrintsAsDrawn(path, colour, colourLabels, "fallback_modes");
}


// A form resource carries the picture of a page in arrays, at level 1 a
// string a row (four at 1sep) once its equal rows are copied out: a page
// of 2 x 20,000 points (83,334 rows at 300 dpi) is drawn in slices of at
// most 65,533 rows (16,383 at 1sep), so that no array holds more than the
// language's 65,535 elements. Before, one slice held every row.
TEST(RasterFallback, TallPagesInFormsStayWithinAnArraysRoom) {
  const std::string path = makePdf("fallback_tall", "/Half gs 0 0 1 rg 0 0 2 20000 re f",
                                   "<< /ExtGState << /Half << /ca 0.5 >> >> >>", "[0 0 2 20000]");
  std::vector<std::string> jobs;
  for (int level : {0, 1}) {
    const std::string ps = printInMode(level, kJobModes[4], path);
    const std::string op = level == 0 ? " _im1a\n" : " _im1sa\n";
    int64_t total = 0;
    for (size_t at = ps.find(op); at != std::string::npos; at = ps.find(op, at + 1)) {
      int w = 0, h = 0;
      ASSERT_EQ(2, std::sscanf(ps.c_str() + ps.rfind('\n', at) + 1, "%d %d", &w, &h)) << level;
      EXPECT_LE(h * (level == 0 ? 1 : 4) + 1, 65535) << level;
      total += h;
    }
    // 300 dpi: at 1sep too, where four planes of rows of 9 pixels, each
    // plane a string, pass the page's cap (which drew it lower before) but
    // not what a Legal page's picture takes; in several slices.
    EXPECT_EQ(83334, total) << level;
    EXPECT_GE(countOf(ps, op), level == 0 ? 2u : 6u) << level;
    jobs.push_back(ps);
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript(jobs));
}

// At level 1 a row of a page's picture is one string (in a form
// resource's array, and the buffer the procedure set reads a row into):
// a page of 24,000 x 2 points, 100,000 pixels wide at 300 dpi, is drawn
// 65,534 pixels wide. Before, its rows were strings of 100,000 bytes.
TEST(RasterFallback, WidePagesAtLevelOneStayWithinAStringsRoom) {
  const std::string path = makePdf("fallback_wide", "/Half gs 0 0 1 rg 0 0 24000 2 re f",
                                   "<< /ExtGState << /Half << /ca 0.5 >> >> >>", "[0 0 24000 2]");
  std::vector<std::string> jobs;
  for (int level : {0, 1})
    for (const JobMode& m : {kJobModes[0], kJobModes[4]}) {
      const std::string ps = printInMode(level, m, path);
      const std::string label = "level code " + std::to_string(level) + " " + m.name;
      const size_t at = ps.find(level == 0 ? (m.mode == 2 ? " _im1a\n" : " _im1\n") : m.mode == 2 ? " _im1sa\n"
                                                                                               : " _im1s\n");
      ASSERT_NE(std::string::npos, at) << label;
      int w = 0;
      ASSERT_EQ(1, std::sscanf(ps.c_str() + ps.rfind('\n', at) + 1, "%d", &w)) << label;
      EXPECT_EQ(65534, w) << label;
      jobs.push_back(ps);
    }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript(jobs));
}

// Data as a zlib stream of stored deflate blocks: the document holds every
// byte of it, as it would hold a photograph.
std::string storedFlate(const std::string& data) {
  std::string out = "\x78\x01";
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) a = (a + c) % 65521, b = (b + a) % 65521;
  for (size_t at = 0; at == 0 || at < data.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, data.size() - at);
    out += (char)(at + n >= data.size() ? 1 : 0);
    out += (char)(n & 0xff), out += (char)(n >> 8), out += (char)(~n & 0xff), out += (char)((~n >> 8) & 0xff);
    out += data.substr(at, n);
  }
  const uint32_t adler = (b << 16) | a;
  for (int k = 3; k >= 0; --k) out += (char)((adler >> (8 * k)) & 0xff);
  return out;
}

// Data made of a repeating piece (at most 32768 bytes, repeated total
// bytes in all) as a zlib stream: megabytes of image in a few kilobytes of
// document.
std::string periodicFlate(const std::string& piece, size_t total) { return repeatingFlate("", piece, total); }

// An RGB image XObject of side x side samples, a gentle gradient (every
// rendering of it agrees), its data in full in the document.
std::string gradientImage(int side) {
  std::string data;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      data += (char)(180 + 60 * x / side);
      data += (char)(90 + 40 * y / side);
      data += (char)60;
    }
  return stream("/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                    std::to_string(side) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                storedFlate(data));
}

std::string repeated(int n, const std::string& what) {
  std::string s;
  for (int i = 0; i < n; ++i) s += what;
  return s;
}

// Content that runs again on a page of 100 points: 10,000 placements of an
// image of 12 kilobytes through forms in forms (the hostile shape: 10 x 10
// x 10 x 10) and 2,000 annotations sharing an appearance that draws one of
// 48 kilobytes (the job would be tens of megabytes), a pattern of 2,500
// cells and 2,500 Type 3 glyphs each drawing one of 480 kilobytes (the
// printer would decode more than a gigabyte).
struct RepeatCase {
  const char* name;
  std::string path;
};

std::vector<RepeatCase> repeatCases() {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << ";
  std::string columns, rows;
  for (int i = 0; i < 10; ++i) {
    columns += "q 9 0 0 9 " + std::to_string(10 * i) + ".5 0.5 cm /Im Do Q\n";
    rows += "q 1 0 0 1 0 " + std::to_string(10 * i) + " cm /F4 Do Q\n";
  }
  const std::string nested = makePdf(
      "repeat_forms", "/F1 Do", "<< /XObject << /F1 5 0 R >> >>", "[0 0 100 100]",
      {stream(form + "/F2 6 0 R >> >>", repeated(10, "/F2 Do\n")),  // 5
       stream(form + "/F3 7 0 R >> >>", repeated(10, "/F3 Do\n")),  // 6
       stream(form + "/F4 8 0 R >> >>", rows),                       // 7
       stream(form + "/Im 9 0 R >> >>", columns),                    // 8
       gradientImage(64)});                                          // 9
  const std::string pattern = makePdf(
      "repeat_cells", "/Pattern cs /P scn 0 0 100 100 re f", "<< /Pattern << /P 5 0 R >> >>", "[0 0 100 100]",
      {stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 2 /YStep 2 "
              "/Resources << /XObject << /Im 6 0 R >> >>",
              "q 2 0 0 2 0 0 cm /Im Do Q"),  // 5
       gradientImage(400)});                 // 6
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "q 1 0 0 1 0 " + std::to_string(2 * i) + " cm /Ln Do Q\n";
  const std::string glyphs = makePdf(
      "repeat_glyphs", lines, "<< /XObject << /Ln 5 0 R >> >>", "[0 0 100 100]",
      {stream(form + ">> /Font << /T3 6 0 R >> >>", "BT /T3 2 Tf 0 0 Td (" + repeated(50, "a") + ") Tj ET"),  // 5
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
       "/Widths [1000] /Resources << /XObject << /Im 8 0 R >> >> >>",  // 6
       stream("", "1000 0 d0 q 1000 0 0 1000 0 0 cm /Im Do Q"),          // 7
       gradientImage(400)});                                               // 8
  std::vector<std::string> objects = {
      stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Im 6 0 R >> >>",
             "q 10 0 0 10 0 0 cm /Im Do Q"),  // 5
      gradientImage(128)};                    // 6
  std::string annots;
  for (int i = 0; i < 2000; ++i) {
    const int x = 10 * (i % 10), y = 10 * (i / 10 % 10);
    objects.push_back("<< /Type /Annot /Subtype /Stamp /F 4 /Rect [" + std::to_string(x) + " " + std::to_string(y) +
                      " " + std::to_string(x + 10) + " " + std::to_string(y + 10) + "] /AP << /N 5 0 R >> >>");
    annots += std::to_string(7 + i) + " 0 R ";
  }
  const std::string annotations =
      makePdf("repeat_annots", "", "<< >>", "[0 0 100 100]", objects, "/Annots [" + annots + "]");
  return {{"forms in forms", nested}, {"pattern cells", pattern}, {"Type 3 glyphs", glyphs},
          {"annotations", annotations}};
}

TEST(PsRepeatedContent, PrintsAsAPictureWhenItWouldMultiplyTheJobOrThePrintersWork) {
  const std::vector<RepeatCase> cases = repeatCases();
  std::vector<std::string> jobs, labels, checked, checkedLabels;
  for (const RepeatCase& c : cases)
    for (int level = 0; level <= 5; ++level)
      for (const JobMode& m : kJobModes) {
        // The hostile shape in every mode; the others as documents and as
        // form resources (data in arrays), which covers their paths.
        if (&c != &cases[0] && m.mode == 0 && (m.hex || m.preload)) continue;
        if (&c != &cases[0] && m.mode == 1) continue;
        const std::string label = std::string(c.name) + " at level code " + std::to_string(level) + " " + m.name;
        const std::string ps = printInMode(level, m, c.path);
        ASSERT_FALSE(ps.empty()) << label;
        // The raster device's page at 300 dpi (417 x 417 pixels: about a
        // megabyte and a half in hexadecimal planes, one in hexadecimal
        // RGB), and the glyph's image in its font.
        EXPECT_LT(ps.size(), 3000000u) << label;
        // One image of the page, 417 x 417 pixels.
        EXPECT_TRUE(ps.find("417 417 8 [417 0 0 -417 0 417]") != std::string::npos ||
                    ps.find("  /Width 417\n  /Height 417\n") != std::string::npos)
            << label << ": not a picture";
        EXPECT_EQ(std::string::npos, ps.find("too large")) << label;
        // Plain jobs in colour (level codes 2 and 4) are compared with the
        // raster device's page; level 1 prints grey and the separable codes
        // through gs's colour conversion: those and the other modes are run.
        const bool compared = m.mode == 0 && !m.hex && !m.preload && (level == 2 || level == 4);
        (compared ? checked : jobs).push_back(ps);
        (compared ? checkedLabels : labels).push_back(label);
      }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::vector<std::string> two(checked.begin() + 2 * k, checked.begin() + 2 * (k + 1));
    const std::vector<std::string> twoLabels(checkedLabels.begin() + 2 * k, checkedLabels.begin() + 2 * (k + 1));
    expectPrintsAsDrawn(cases[k].path, two, twoLabels, "repeat");
  }
}

// A Type 3 glyph and a pattern cell are procedures: an image in them is
// data in an array of strings, which the language limits (about 12 MB of
// run-length data). An image beyond it is reduced until it fits, as a
// placed image is reduced to the printer's resolution, rather than left
// out. The fixtures: an RGB image of 2301 x 2301 samples (16 MB; 40 kB in
// the document) in a glyph and in a cell, each on a page of its own of 600
// points, whose diagonal at 300 dpi (3536 samples) keeps it whole (and
// whose picture, 24 MB, leaves the page room for it).
TEST(PsImageSize, ImagesInProceduresBeyondTheArrayLimitAreReducedToFit) {
  const int side = 2301;  // odd: the checkered samples repeat every two pixels
  const std::string image = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                            std::to_string(side) +
                            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length ";
  const std::string data = periodicFlate(std::string("\xd4\x84\x48\xbc\x6c\x30", 6), (size_t)side * side * 3);
  const std::string imageObject = image + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  const std::string glyph = makePdf(
      "array_limit_glyph", "BT /T3 300 Tf 150 150 Td (a) Tj ET", "<< /Font << /T3 5 0 R >> >>", "[0 0 600 600]",
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
       "/Widths [1000] /Resources << /XObject << /Im 7 0 R >> >> >>",  // 5
       stream("", "1000 0 d0 q 1000 0 0 1000 0 0 cm /Im Do Q"),          // 6
       imageObject});                                                     // 7
  const std::string cell = makePdf(
      "array_limit_cell", "q /Pattern cs /P scn 150 150 300 300 re f Q", "<< /Pattern << /P 5 0 R >> >>",
      "[0 0 600 600]",
      {stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 300 300] /XStep 300 /YStep 300 "
              "/Matrix [1 0 0 1 150 150] /Resources << /XObject << /Im 6 0 R >> >>",
              "q 300 0 0 300 0 0 cm /Im Do Q"),  // 5
       imageObject});                            // 6
  for (const bool isGlyph : {true, false}) {
    const std::string& path = isGlyph ? glyph : cell;
    std::vector<std::string> jobs, labels;
    for (int level : {2, 3, 4, 5}) {
      SettingsScope scope(level, 600, 600);
      PrintOptions o;
      o.pagePaper = true;
      const std::string ps = printPdf(path, o);
      const std::string label = std::string(isGlyph ? "glyph" : "cell") + " at level code " + std::to_string(level);
      ASSERT_FALSE(ps.empty()) << label;
      EXPECT_EQ(std::string::npos, ps.find("too large")) << label;
      // The procedure holds the image within an array's room (16 MB of
      // ASCII85), and the page is drawn with it, not as a picture.
      EXPECT_LT(ps.size(), 20000000u) << label;
      EXPECT_NE(std::string::npos, ps.find(isGlyph ? "/T3_5_0 exch definefont" : "/PDFTile0 exch definefont"))
          << label;
      EXPECT_EQ(std::string::npos, ps.find("printed as its picture")) << label;
      jobs.push_back(ps);
      labels.push_back(label);
    }
    PS_SKIP_WITHOUT_GHOSTSCRIPT();
    // Levels 2 and 3 (codes 2 and 4) print as the raster device draws the
    // page; the separable codes are run.
    EXPECT_EQ("", runGhostscript({jobs[1], jobs[3]}));
    expectPrintsAsDrawn(path, {jobs[0], jobs[2]}, {labels[0], labels[2]},
                        isGlyph ? "array_limit_glyph" : "array_limit_cell");
  }
}

// A Type 3 font is written once, in the set-up, with every glyph, and the
// images of its glyphs at the size their place on the sheet may need:
// together they get the room of a picture of the sheet (at least 4 MB),
// beyond it a little each. The fixture: ten glyphs, each drawing an RGB
// image of its own of 1001 x 1001 samples (3 MB; 20 kB in the document),
// on a sheet of 200 points (whose diagonal keeps each whole): 30 MB of
// samples before, at most about 5 MB now.
TEST(PsImageSize, GlyphImagesTogetherTakeNoMoreThanThePicturesOfTheSheets) {
  const int side = 1001;
  std::string charProcs, differences, widths, xobjects, show;
  std::vector<std::string> objects = {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                                      "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs 6 0 R /Encoding << /Differences "
                                      "[97 /g0 /g1 /g2 /g3 /g4 /g5 /g6 /g7 /g8 /g9] >> /FirstChar 97 /LastChar 106 "
                                      "/Widths [1000 1000 1000 1000 1000 1000 1000 1000 1000 1000] /Resources 7 0 R >>",
                                      "", ""};
  for (int i = 0; i < 10; ++i) {
    charProcs += "/g" + std::to_string(i) + " " + std::to_string(8 + 2 * i) + " 0 R ";
    xobjects += "/Im" + std::to_string(i) + " " + std::to_string(9 + 2 * i) + " 0 R ";
    objects.push_back(stream("", "1000 0 d0 q 1000 0 0 1000 0 0 cm /Im" + std::to_string(i) + " Do Q"));
    // Each image its own colours, checkered so that run-length data finds
    // no runs.
    std::string piece;
    for (int k = 0; k < 6; ++k) piece += (char)(40 + 20 * i + (k < 3 ? 4 : -4) + 30 * (k % 3));
    const std::string data = periodicFlate(piece, (size_t)side * side * 3);
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                      std::to_string(side) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                      "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  objects[1] = "<< " + charProcs + ">>";
  objects[2] = "<< /XObject << " + xobjects + ">> >>";
  const std::string path = makePdf("glyph_images",
                                   "BT /T3 40 Tf 0 150 Td (abcde) Tj 0 -50 Td (fghij) Tj ET",
                                   "<< /Font << /T3 5 0 R >> >>", "[0 0 200 200]", objects);
  std::vector<std::string> jobs, labels;
  for (int level = 0; level <= 5; ++level) {
    const std::string ps = printInMode(level, kJobModes[0], path);
    const std::string label = "level code " + std::to_string(level);
    ASSERT_FALSE(ps.empty()) << label;
    EXPECT_EQ(std::string::npos, ps.find("too large")) << label;
    // 4 MB of samples and a little for each further image, in ASCII85 or,
    // at level 1, in hexadecimal.
    EXPECT_LT(ps.size(), 10000000u) << label;
    jobs.push_back(ps);
    labels.push_back(label);
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript({jobs[0], jobs[1], jobs[3], jobs[5]}));
  expectPrintsAsDrawn(path, {jobs[2], jobs[4]}, {labels[2], labels[4]}, "glyph_images");
}

// A mask drawn as a clip (explicit masks at level 2 and inside procedures,
// keyed colours at level 2) is a rectangle for each run of samples shown:
// a checkered mask of 8001 x 8001 samples over an A4 page (19 kB in the
// document) made a clip of 108 MB at level 2, which gs did not finish in
// minutes. The grid is made coarser until the clip holds at most 131,072
// rectangles, inside a procedure (which an interpreter holds on its
// operand stack while it reads it) 4,096. The fixture: a checkered mask of
// 4001 x 4001 samples and keyed colours of a checkered image of 2001 x
// 2001, over halves of a 200-point page: before, clips of 278,556
// rectangles, and the form resource stopped gs with stackoverflow.
// (Samples that alternate on the printer's grid have no one rendering to
// compare with: the jobs are run.)
TEST(PsImageSize, MaskClipsStayWithinAFewMegabytes) {
  const int side = 4001, rowBytes = (side + 7) / 8;
  const std::string checker = std::string(rowBytes, '\x55') + std::string(rowBytes, '\xaa');
  const std::string mask = periodicFlate(checker, (size_t)rowBytes * side);
  std::string keyedPiece;
  for (int k = 0; k < 6; ++k) keyedPiece += (char)(k < 3 ? 0 : 200);
  const int keyedSide = 2001;  // odd: the pixels alternate along rows and down columns
  const std::string keyed = periodicFlate(keyedPiece, (size_t)keyedSide * keyedSide * 3);
  const std::string path = makePdf(
      "mask_clips", "q 100 0 0 200 0 0 cm /Im Do Q q 100 0 0 200 100 0 cm /Key Do Q",
      "<< /XObject << /Im 5 0 R /Key 7 0 R >> >>", "[0 0 200 200]",
      {stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
              "/Mask 6 0 R",
              std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x80", 12)),  // 5
       "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
           " /ImageMask true /Filter /FlateDecode /Length " + std::to_string(mask.size()) + " >>\nstream\n" + mask +
           "\nendstream",  // 6
       "<< /Type /XObject /Subtype /Image /Width " + std::to_string(keyedSide) + " /Height " +
           std::to_string(keyedSide) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 0 10 0 10] "
           "/Filter /FlateDecode /Length " + std::to_string(keyed.size()) + " >>\nstream\n" + keyed +
           "\nendstream"});  // 7
  std::vector<std::string> jobs, labels;
  for (int level = 2; level <= 5; ++level)
    for (const JobMode& m : {kJobModes[0], kJobModes[4]}) {
      const std::string ps = printInMode(level, m, path);
      const std::string label = "level code " + std::to_string(level) + " " + m.name;
      ASSERT_FALSE(ps.empty()) << label;
      EXPECT_LT(ps.size(), 8000000u) << label;
      EXPECT_LE(countOf(ps, "] pr\n"), m.mode == 2 ? 2u << 12 : 2u << 17) << label;
      jobs.push_back(ps);
      labels.push_back(label);
    }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// An image is cut to the part the clip shows only where that part is less
// than half of it (a cut moves the samples on the printer's pixels): an
// image of 400 x 400 samples on 100 points (whole at 300 dpi) under a clip
// that shows 70 % of its width is written whole, under one that shows
// 30 % as the part, 121 samples wide. Level 1 decodes every image, so its
// job shows the grid.
TEST(PsImageSize, CutToTheClipOnlyWhereItShowsLessThanHalf) {
  std::string data;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) data += (char)(x * 255 / 399);
  for (const int shown : {70, 30}) {
    const std::string path =
        makePdf("clip_cut_" + std::to_string(shown),
                "q 50 50 " + std::to_string(shown) + " 100 re W n q 100 0 0 100 50 50 cm /Im Do Q Q",
                "<< /XObject << /Im 5 0 R >> >>", "[0 0 200 200]",
                {stream("/Type /XObject /Subtype /Image /Width 400 /Height 400 /ColorSpace /DeviceGray "
                        "/BitsPerComponent 8",
                        data)});
    for (const int level : {0, 1}) {
      const std::string ps = printInMode(level, kJobModes[0], path);
      const std::string label = std::to_string(shown) + " % shown at level code " + std::to_string(level);
      int width = 0, height = 0;
      const size_t at = ps.find(level == 0 ? " _im1\n" : " _im1s\n");
      ASSERT_NE(std::string::npos, at) << label;
      const size_t line = ps.rfind('\n', at) + 1;
      ASSERT_EQ(2, std::sscanf(ps.c_str() + line, "%d %d", &width, &height)) << label;
      EXPECT_EQ(400, height) << label;
      if (shown == 70) EXPECT_EQ(400, width) << label;
      else EXPECT_EQ(121, width) << label;
    }
  }
}

// Data a level-3 printer decodes itself stays as the document holds it:
// a Flate image of 2000 x 2000 samples (4 MB; 44 kB in the document)
// placed on 50 points, which the printer's resolution would reduce to 209
// x 209 samples, goes with its own /FlateDecode filter at about its size
// in the document at level codes 4 and 5 (a level-2 question about the
// filter had it decoded and reduced).
TEST(PsImageSize, FlateImagesKeepTheirDataAtLevelThree) {
  std::string row;
  for (int x = 0; x < 2000; ++x) row += (char)(x * 255 / 1999);
  const std::string data = periodicFlate(row, row.size() * 2000);
  const std::string path = makePdf(
      "flate_kept", "q 50 0 0 50 10 10 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", "[0 0 200 200]",
      {stream("/Type /XObject /Subtype /Image /Width 2000 /Height 2000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
              "/Filter /FlateDecode",
              data)});
  for (const int level : {4, 5}) {
    for (const JobMode& m : {kJobModes[0], kJobModes[1]}) {
      const std::string ps = printInMode(level, m, path);
      const std::string label = "level code " + std::to_string(level) + " " + m.name;
      EXPECT_NE(std::string::npos, ps.find("/FlateDecode filter\n")) << label;
      EXPECT_NE(std::string::npos, ps.find("  /Width 2000\n  /Height 2000\n")) << label;
      // ASCII85 takes 5 characters for 4 bytes, hexadecimal 2 for 1.
      const double encoded = (double)data.size() * (m.hex ? 2 : 1.25);
      EXPECT_GT((double)ps.size(), encoded) << label;
      EXPECT_LT((double)ps.size(), encoded + 40000) << label;
    }
  }
}

}  // namespace
