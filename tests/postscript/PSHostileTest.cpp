// Documents that try to run PostScript of their own in the printer: image
// data written as text (ASCIIHex, ASCII85) that ends itself early and
// follows with code, and names long enough to be broken inside comment
// lines. Every job runs in gs -dSAFER; the payload would print a marker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace pstest;

const char kMarker[] = "PAYLOAD-RAN";
// Ends the device's data skipping (its end line) and runs code.
const std::string kBreakout = "\n%-EOD-\n/PAYLOAD-RAN == flush\n";
// A name whose tail would start a line of its own where a string writer
// breaks it after 63 characters; '%' comments out the rest of that line.
const std::string kLongName = std::string(63, 'A') + " /PAYLOAD-RAN == flush %";

std::string imageDict(const std::string& entries, const std::string& data) {
  return "<< /Type /XObject /Subtype /Image " + entries + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream";
}

// makePdf's file with an Info dictionary (object number info) in its trailer.
std::string withInfo(const std::string& path, int info) {
  std::string pdf = readWholeFile(path);
  const size_t at = pdf.rfind("/Root 1 0 R");
  if (at == std::string::npos) return path;
  pdf.insert(at, "/Info " + std::to_string(info) + " 0 R ");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  return path;
}

struct Fixture {
  const char* name;
  std::string path;
  bool image;  // draws the 2 x 2 picture: white, black over black, white
  // What the level code 2 job holds of the hostile bytes, made inert (so
  // the fixture reaches the writer it is for).
  std::string reached;
};

// The picture at 50,50 - 150,150 of a 200-point page.
std::vector<Fixture> fixtures() {
  const std::string draw = "q 100 0 0 100 50 50 cm /Im Do Q";
  const std::string res = "<< /XObject << /Im 5 0 R >> >>";
  const std::string gray = "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
  const std::string stencil = "/Width 8 /Height 2 /ImageMask true /BitsPerComponent 1 ";
  std::string pdfName = "/" + std::string(63, 'A') + "#20#2FPAYLOAD-RAN#20==#20flush#20#25";
  const std::string spot = "[/Separation " + pdfName +
                           " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>]";
  const std::string opiImage = "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
  // The payload as a name's bytes: a line break, then code.
  const std::string nameBreakout = "#0A#2FPAYLOAD-RAN#20==#20flush#0A";
  const std::string glyph = "1000 0 d0 0 0 1000 1000 re f";
  // Text after the program's end (a comment hides a closing brace).
  const std::string calc = "{ 0.5 mul }\n/PAYLOAD-RAN == flush";
  return {
      {"hex", makePdf("hostile_hex", draw, res, "[0 0 200 200]",
                      {imageDict(gray + "/Filter /ASCIIHexDecode", "ff0000ff>" + kBreakout)}),
       true, ""},
      {"ascii85", makePdf("hostile_a85", draw, res, "[0 0 200 200]",
                          {imageDict(gray + "/Filter /ASCII85Decode", "rr<'!~>" + kBreakout)}),
       true, ""},
      // Run-length data (4 literal bytes, end) written as hex.
      {"hex over run-length",
       makePdf("hostile_hexrl", draw, res, "[0 0 200 200]",
               {imageDict(gray + "/Filter [/ASCIIHexDecode /RunLengthDecode]", "03ff0000ff80>" + kBreakout)}),
       true, ""},
      // Rows 11110000 and 00001111: 0 paints.
      {"stencil mask", makePdf("hostile_stencil", draw, res, "[0 0 200 200]",
                               {imageDict(stencil + "/Filter /ASCIIHexDecode", "f00f>" + kBreakout)}),
       true, ""},
      // Black samples through an explicit mask written as hex (level 3
      // writes it after the image dictionary, from the file).
      {"explicit mask",
       makePdf("hostile_mask", draw, res, "[0 0 200 200]",
               {imageDict(gray + "/Mask 6 0 R", std::string(4, '\0')),
                imageDict("/Width 8 /Height 2 /ImageMask true /BitsPerComponent 1 /Filter /ASCIIHexDecode",
                          "f00f>" + kBreakout)}),
       true, ""},
      {"inline", makePdf("hostile_inline",
                         "q 100 0 0 100 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID\nff0000ff>" + kBreakout + "EI Q"),
       true, ""},
      // Custom colour comments at the separable codes.
      {"spot name", makePdf("hostile_spot", "/S cs 1 scn 0 0 5 5 re f", "<< /ColorSpace << /S " + spot + " >> >>"),
       false, "[/Separation (" + std::string(63, 'A') + "\\\n /PAYLOAD-RAN == flush %)"},
      // OPI comments: 2.0 ink names, the 1.3 colour name.
      {"opi names",
       makePdf("hostile_opi", "q 50 0 0 50 10 10 cm /A Do Q q 50 0 0 50 100 100 cm /B Do Q",
               "<< /XObject << /A 5 0 R /B 6 0 R >> >>", "[0 0 200 200]",
               {imageDict(opiImage + "/OPI << /2.0 << /F (a.tif) /Inks [/full (" + kLongName + ") 0.5] >> >>", "\x80"),
                imageDict(opiImage + "/OPI << /1.3 << /F (b.tif) /Color [0 0 0 1 (" + kLongName + ")] >> >>",
                          "\x40")}),
       false, "%%ImageInks: full 1 (" + kLongName + ") 0.5\n"},
      // Title and creator lines that a line break or carriage return would end.
      {"title", withInfo(makePdf("hostile_title", "0 0 5 5 re f", "<< >>", "[0 0 200 200]",
                                 {"<< /Title (x\n/PAYLOAD-RAN == flush\n) /Creator (y\r/PAYLOAD-RAN == flush\r) >>"}),
                         5),
       false, "%%Creator: y\\015/PAYLOAD-RAN == flush\\015\n%%Title: x\n"},
      // A calculator function with code of its own.
      {"calculator",
       makePdf("hostile_calc", "/S cs 1 scn 0 0 5 5 re f",
               "<< /ColorSpace << /S [/Separation /Spot /DeviceGray 5 0 R] >> >>", "[0 0 200 200]",
               {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] /Length " + std::to_string(calc.size()) +
                " >>\nstream\n" + calc + "\nendstream"}),
       false, "[/Separation (Spot) /DeviceGray\n{ mark 2 1 roll { 0.5 mul } stopped "},
      // Type 3 glyph names and a font name of a line break and code.
      {"type3 names",
       makePdf("hostile_t3", "BT /T3 40 Tf 20 80 Td (a) Tj ET", "<< /Font << /T3 5 0 R >> >>", "[0 0 200 200]",
               {"<< /Type /Font /Subtype /Type3 /Name /N" + nameBreakout +
                    " /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a" + nameBreakout +
                    " 6 0 R >> /Encoding << /Differences [97 /a" + nameBreakout +
                    "] >> /FirstChar 97 /LastChar 97 /Widths [1000] >>",
                "<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream"}),
       false, "/a#0a#2fPAYLOAD-RAN#20==#20flush#0a {"},
  };
}

std::string printAt(int level, const std::string& path, bool preload) {
  SettingsScope scope(level, 200, 200);
  scope.settings->setPrintOpi(true);
  scope.settings->setPrintImagesAsResources(preload);
  PrintOptions o;
  o.pagePaper = true;
  return printPdf(path, o);
}

TEST(PsHostile, DocumentBytesNeverRunAsCode) {
  std::vector<std::string> jobs, labels;
  for (const Fixture& f : fixtures()) {
    for (int level = 0; level <= 5; ++level) {
      for (bool preload : {false, true}) {
        if (preload && level != 2 && level != 4) continue;
        jobs.push_back(printAt(level, f.path, preload));
        labels.push_back(std::string(f.name) + " at level code " + std::to_string(level) + (preload ? " preloaded" : ""));
        ASSERT_FALSE(jobs.back().empty()) << labels.back();
        // The image data is the device's own: decoded and encoded again.
        if (f.image) {
          EXPECT_EQ(std::string::npos, jobs.back().find("%-EOD-\n/PAYLOAD")) << labels.back();
        } else if (level == 2 && !preload) {
          EXPECT_NE(std::string::npos, jobs.back().find(f.reached)) << labels.back() << ": " << f.reached;
        }
      }
    }
  }
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  // One run for all; a job that runs code shows its marker, and then the
  // jobs one by one say which.
  const std::string out = runGhostscript(jobs);
  EXPECT_EQ("", out);
  if (out.find(kMarker) != std::string::npos) {
    for (size_t i = 0; i < jobs.size(); ++i)
      EXPECT_EQ(std::string::npos, runGhostscript({jobs[i]}).find(kMarker)) << labels[i];
  }
}

// The pictures those filters carry print as the raster device draws them.
TEST(PsHostile, TextFilteredImagesPrintLikeTheRasterDevice) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::vector<std::string> jobs;
  std::vector<const Fixture*> cases;
  const std::vector<Fixture> all = fixtures();
  for (const Fixture& f : all) {
    if (!f.image) continue;
    for (int level : {2, 3, 4, 5}) {
      jobs.push_back(printAt(level, f.path, false));
      cases.push_back(&f);
    }
  }
  const std::string prefix = scratchDir() + "hostile";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    imagetest::Rgb ours, theirs;
    ASSERT_TRUE(imagetest::renderPage(cases[i]->path, 72, &ours)) << cases[i]->name;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs)) << cases[i]->name;
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    // The middle of each quarter of the picture (top-down pixels).
    const int points[4][2] = {{75, 75}, {125, 75}, {75, 125}, {125, 125}};
    // White or black (separable jobs print black as gs's CMYK black).
    const bool white[4] = {true, false, false, true};
    for (int k = 0; k < 4; ++k) {
      const uint8_t* a = ours.at(points[k][0], points[k][1]);
      const uint8_t* b = theirs.at(points[k][0], points[k][1]);
      EXPECT_EQ(white[k] ? 255 : 0, a[0]) << cases[i]->name << " ours, point " << k;
      EXPECT_EQ(white[k], b[0] > 200) << cases[i]->name << " job " << i % 4 << ", point " << k << ": " << (int)b[0];
      EXPECT_EQ(!white[k], b[0] < 64) << cases[i]->name << " job " << i % 4 << ", point " << k << ": " << (int)b[0];
    }
  }
}

}  // namespace
