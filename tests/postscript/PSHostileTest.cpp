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

// Image masks whose data ends before the mask does, or runs on past it, in
// every form a job carries them: from the file, inline (data the document
// wrote through /AHx), with the stream's own filter, in a form XObject,
// in Type 3 glyphs, under an explicit mask. Each mask is 8 x 14 (8 x 2 for
// the long one) and inverted, its first row 0: drawn as the raster device
// draws it, the missing rows read as 255 and paint. A grey image of one
// black row where 14 are due pads likewise (white). A square at the end
// shows that the job went on in step.
std::string shortMasksPdf() {
  const std::string mask = "/Width 8 /Height 14 /ImageMask true /Decode [1 0]";
  const std::string inl = "BI /W 8 /H 14 /IM true /D [1 0] /F /AHx ID\n00> EI";
  const std::string glyphA = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm " + inl + " Q";
  const std::string glyphB = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm /MA Do Q";
  const std::string form = "/MA Do";
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  return makePdf(
      "hostile_shortmasks",
      "q 40 0 0 40 10 150 cm /MA Do Q "
      "q 40 0 0 40 60 150 cm " + inl + " Q "
      "q 40 0 0 40 110 150 cm /MC Do Q "
      "q 40 0 0 40 160 150 cm /MD Do Q "
      "q 40 0 0 40 10 90 cm /Fm Do Q "
      "BT /T3 40 Tf 60 90 Td (ab) Tj ET "
      "q 40 0 0 40 150 90 cm /IG Do Q "
      "q 40 0 0 40 60 30 cm /IC Do Q "
      "10 30 40 40 re f",
      "<< /XObject << /MA 5 0 R /MC 6 0 R /MD 7 0 R /Fm 8 0 R /IG 9 0 R /IC 14 0 R >> /Font << /T3 11 0 R >> >>",
      "[0 0 200 200]",
      {stream("/Type /XObject /Subtype /Image " + mask, std::string(1, '\0')),
       // Run-length data of one literal byte, then its end.
       stream("/Type /XObject /Subtype /Image " + mask + " /Filter /RunLengthDecode", std::string("\0\0\x80", 3)),
       // Rows 0 and ff, then more than the mask takes.
       stream("/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true /Decode [1 0]",
              std::string("\0\xff", 2) + kBreakout),
       stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /MA 5 0 R >> >>", form),
       stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
              "/Mask 10 0 R",
              std::string(1, '\0')),
       stream("/Type /XObject /Subtype /Image " + mask, std::string(1, '\0')),
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 12 0 R /b 13 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
       "/Widths [1000 1000] /Resources << /XObject << /MA 5 0 R >> >> >>",
       stream("", glyphA), stream("", glyphB),
       stream("/Type /XObject /Subtype /Image /Width 2 /Height 14 /ColorSpace /DeviceGray /BitsPerComponent 8",
              std::string(2, '\0'))});
}

// A hostile example: an 8 x 14 mask of one byte, then text whose string
// the level-1 mask procedure, reading on into the job, would end in the
// middle of, so that the rest of the string runs.
std::string maskBeforeTextPdf() {
  return makePdf("hostile_masktext",
                 "q 100 0 0 100 50 50 cm /Im Do Q BT /F1 12 Tf 10 10 Td (ab <50574e45440a> print flush %) Tj ET",
                 "<< /XObject << /Im 5 0 R >> /Font << /F1 6 0 R >> >>", "[0 0 200 200]",
                 {imageDict("/Width 8 /Height 14 /ImageMask true /BitsPerComponent 1", std::string(1, '\0')),
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

TEST(PsHostile, MaskDataOfAnyLengthStaysInStep) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string text = maskBeforeTextPdf(), masks = shortMasksPdf();
  std::vector<std::string> jobs, labels;
  for (int level = 0; level <= 5; ++level)
    for (const JobMode& m : kJobModes)
      for (const std::string* path : {&text, &masks}) {
        jobs.push_back(printInMode(level, m, *path));
        labels.push_back(std::string(path == &text ? "mask before text" : "short masks") + " at level code " +
                         std::to_string(level) + " " + m.name);
        ASSERT_FALSE(jobs.back().empty()) << labels.back();
      }
  expectCleanInGhostscript(jobs, labels);

  // The short masks' pages against the raster device's, at the middle and
  // the first row of each mask (x, y from the page's top at 72 dpi, ink).
  const struct {
    const char* what;
    int x, y;
    bool ink;
  } points[] = {
      {"file", 30, 35, true},          {"file, first row", 30, 11, false},
      {"inline", 80, 35, true},        {"inline, first row", 80, 11, false},
      {"own filter", 130, 35, true},   {"own filter, first row", 130, 11, false},
      {"long data, row 1", 180, 40, true}, {"long data, row 0", 180, 20, false},
      {"form", 30, 95, true},          {"form, first row", 30, 71, false},
      {"glyph inline", 80, 95, true},  {"glyph inline, first row", 80, 71, false},
      {"glyph", 120, 95, true},        {"glyph, first row", 120, 71, false},
      {"explicit mask", 170, 95, true}, {"explicit mask, first row", 170, 71, false},
      {"grey image", 80, 150, false},  {"grey image, first row", 80, 131, true},
      {"square after", 30, 150, true},
  };
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(masks, 72, &ours));
  for (const auto& p : points) EXPECT_EQ(p.ink, ours.at(p.x, p.y)[0] < 64) << "raster device: " << p.what;
  std::vector<std::string> maskJobs, maskLabels;
  for (size_t i = 1; i < jobs.size(); i += 2) maskJobs.push_back(jobs[i]), maskLabels.push_back(labels[i]);
  const std::string prefix = scratchDir() + "hostile_shortmasks";
  ASSERT_EQ("", renderWithGhostscript(maskJobs, 72, prefix));
  for (size_t i = 0; i < maskJobs.size(); ++i) {
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs)) << maskLabels[i];
    // EPS and form jobs draw on gs's own paper, the page at its lower left.
    const int top = theirs.height - 200;
    ASSERT_GE(top, 0) << maskLabels[i];
    for (const auto& p : points) {
      // Level 1 draws an image without its explicit mask.
      if (i / std::size(kJobModes) <= 1 && std::string(p.what) == "explicit mask, first row") continue;
      const uint8_t* px = theirs.at(p.x, top + p.y);
      EXPECT_EQ(p.ink, px[0] < 64) << maskLabels[i] << ", " << p.what << ": " << (int)px[0];
      EXPECT_EQ(!p.ink, px[0] > 200) << maskLabels[i] << ", " << p.what << ": " << (int)px[0];
    }
  }
}

// Bytes 0d and 0e in turn: nearly every ASCII85 group of them, and of
// run-length data over them, starts with '%', and so do many lines, where
// the encoder writes a space first.
std::string percentSamples() {
  std::string s;
  for (int i = 0; i < 64 * 32; ++i) s += (char)(i & 1 ? 0x0e : 0x0d);
  return s;
}

// The same samples as the document's own run-length data (passed on raw)
// and inline (decoded and run-length encoded by the device).
std::string percentGroupsPdf() {
  const std::string samples = percentSamples();
  std::string rl;
  for (size_t i = 0; i < samples.size(); i += 128) rl += '\x7f' + samples.substr(i, 128);
  rl += '\x80';
  std::string inl = "BI /W 64 /H 32 /BPC 8 /CS /G ID\n" + samples + "\nEI";
  return makePdf("hostile_percent",
                 "q 100 0 0 50 0 150 cm /Im Do Q q 100 0 0 50 100 150 cm " + inl + " Q",
                 "<< /XObject << /Im 5 0 R >> >>", "[0 0 200 200]",
                 {imageDict("/Width 64 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode",
                            rl)});
}

// The strings <~...~> of a job after `from` up to `to`: each must hold
// whole groups (but the last of all), and together they decode to the
// data; empty when they do not.
std::string decodeAscii85Strings(const std::string& ps, size_t from, size_t to, std::string* problem) {
  std::string out;
  bool partial = false;
  for (size_t at = ps.find("<~", from); at < to; at = ps.find("<~", at)) {
    const size_t end = ps.find("~>", at);
    if (end == std::string::npos) break;
    if (partial) *problem = "a string before the last ends inside a group";
    uint32_t value = 0;
    int n = 0;
    for (size_t i = at + 2; i < end; ++i) {
      const char c = ps[i];
      if (c == ' ' || c == '\n' || c == '\r') continue;
      if (c == 'z' && n == 0) {
        out.append(4, '\0');
        continue;
      }
      value = value * 85 + (uint32_t)(c - 33);
      if (++n == 5) {
        for (int k = 3; k >= 0; --k) out += (char)(value >> (8 * k));
        value = 0, n = 0;
      }
    }
    if (n > 0) {
      partial = true;
      const int bytes = n - 1;
      for (int k = n; k < 5; ++k) value = value * 85 + 84;
      for (int k = 0; k < bytes; ++k) out += (char)(value >> (8 * (3 - k)));
    }
    at = end + 2;
  }
  return out;
}

std::string runLengthDecode(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    const int n = (uint8_t)in[i++];
    if (n == 128) break;
    if (n < 128) out += in.substr(i, (size_t)n + 1), i += (size_t)n + 1;
    else if (i < in.size()) out.append((size_t)(257 - n), in[i++]);
  }
  return out;
}

// Data in arrays of ASCII85 strings (preloaded images, inline data in a
// form resource and among preloaded images): a space that keeps a line
// from starting with '%' is no part of a group, so no string ends inside
// one; from the file no line of data starts with '%'.
TEST(PsHostile, Ascii85GroupsStartingWithPercentStayWhole) {
  const std::string path = percentGroupsPdf();
  const std::string samples = percentSamples();
  std::vector<std::string> jobs;
  for (int level : {2, 4}) {
    for (const JobMode& m : kJobModes) {
      if (m.hex) continue;
      const std::string label = std::string("level code ") + std::to_string(level) + " " + m.name;
      const std::string ps = printInMode(level, m, path);
      ASSERT_FALSE(ps.empty()) << label;
      jobs.push_back(ps);
      // Lines that start with '%' are the device's: comments, the end of
      // data marker, the header.
      size_t spaced = 0;
      for (size_t at = 0; at < ps.size();) {
        size_t eol = ps.find('\n', at);
        if (eol == std::string::npos) eol = ps.size();
        const std::string line = ps.substr(at, eol - at);
        if (line.compare(0, 2, " %") == 0) ++spaced;
        if (at > 0 && line[0] == '%' && line.compare(0, 2, "%%") != 0 && line != "%-EOD-" &&
            line.compare(0, 2, "% ") != 0)
          ADD_FAILURE() << label << ": a line starts with %: " << line.substr(0, 20);
        at = eol + 1;
      }
      const bool arrays = m.preload || m.mode == 2;
      if (!arrays) {
        EXPECT_GE(spaced, 2u) << label;  // the case is there, once in each picture
        continue;
      }
      // Both pictures in arrays: the XObject's written once ahead, the
      // inline one where it is drawn.
      const size_t def = ps.find(" array dup /ImData_");
      ASSERT_NE(std::string::npos, def) << label;
      const size_t defEnd = ps.find("<> put\n", def);
      const size_t inl = ps.find("[<~", defEnd);
      ASSERT_NE(std::string::npos, inl) << label;
      for (const auto& a : {std::make_pair(def, defEnd), std::make_pair(inl, ps.find("<>]", inl))}) {
        std::string problem;
        const std::string data = decodeAscii85Strings(ps, a.first, a.second, &problem);
        EXPECT_EQ("", problem) << label;
        EXPECT_TRUE(runLengthDecode(data) == samples) << label << ": the data decodes to other samples";
      }
    }
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript(jobs));
}

}  // namespace
