// Documents whose numbers and names an interpreter cannot take: a real
// beyond its range in a calculator function, values too small for four
// fraction digits, names of 1,100 bytes for glyphs, fonts and colourants,
// and lists long enough to overflow a comment line. Each job is printed at
// every level code, as a document, as EPS and as a form, and run in gs
// -dSAFER, where every page must print; every job the tests print is also
// checked for names beyond 127 characters and comment lines beyond 255
// (printPdf does that).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/postscript/PSOutputDev.h"
#include "tests/fontfile/CffBuilder.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"

namespace pslimits {

using namespace pstest;
using fontfile_test::cffIndex;
using fontfile_test::cffInt;
using fontfile_test::cffOp;
using fontfile_test::cffReal;

// Longer than any interpreter takes as a name; two names that share it
// differ only after it.
const std::string kLong(1100, 'g');

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A real of the program beyond the printer's range (gs stopped the job
// with limitcheck while reading it, before any guard could run).
std::string calculator() {
  return stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 999999999999999999999999999999999999999. pop }");
}


std::string t2Number(int v) { return std::string{char(28), char((v >> 8) & 0xff), char(v & 0xff)}; }

// A Type 2 glyph: a 500-unit square at (x, y), advance 1000.
std::string squareGlyph(int x, int y) {
  return t2Number(1000) + t2Number(x) + t2Number(y) + char(21) + t2Number(500) + char(6) + t2Number(500) + char(7) +
         t2Number(-500) + char(6) + char(14);
}

// A CFF font whose glyphs 1 and 2 are named by two long names alike in
// their first 1,100 bytes (a square at the lower left, one at the upper
// right), with a top dictionary and private values of 1e300.
std::string longNamesCff() {
  fontfile_test::CffBuilder b;
  b.strings = {kLong + "1", kLong + "2"};
  b.topOps = cffReal("1E300") + cffOp(3072 + 2) + cffReal("-1E300") + cffOp(3072 + 3) + cffInt(0) + cffInt(-100) +
             cffInt(1000) + cffInt(1000) + cffOp(5);
  b.charStrings = {std::string(1, char(14)), squareGlyph(0, 0), squareGlyph(500, 500)};
  b.privateDict = cffReal("1E300") + cffOp(3072 + 9) + cffReal("1E300") + cffOp(10);
  b.charset = std::string{0, 0x01, char(0x87), 0x01, char(0x88)};  // SIDs 391, 392
  const std::vector<char> bytes = b.build();
  return std::string(bytes.begin(), bytes.end());
}

// A Type 3 font whose glyphs a and b are named as the CFF font's.
std::string type3LongNames() {
  return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /" + kLong + "1 7 0 R /" + kLong + "2 8 0 R >> /Encoding << /Differences [97 /" + kLong +
         "1 /" + kLong + "2] >> /FirstChar 97 /LastChar 98 /Widths [1000 1000] >>";
}

struct Fixture {
  const char* name;
  std::string path;
  bool opi = false;
};

std::vector<Fixture> fixtures() {
  const std::string ttf = readWholeFile(dataDir + "font/tt-unicode.ttf");
  const std::string cidCff = readWholeFile(dataDir + "fontfile/tiny-cid.cff");
  const std::string glyphA = "1000 0 0 0 1000 1000 d1 0 0 500 500 re f";
  const std::string glyphB = "1000 0 0 0 1000 1000 d1 500 500 500 500 re f";
  std::string inks;
  for (int i = 0; i < 40; ++i) inks += " (" + kLong.substr(0, 300) + std::to_string(i) + ") 0.5";
  std::string spots, fills;
  for (int i = 0; i < 40; ++i) {
    spots += " /S" + std::to_string(i) + " [/Separation /Spot" + std::string(20, 'x') + std::to_string(i) +
             " /DeviceCMYK 7 0 R]";
    fills += "/S" + std::to_string(i) + " cs 1 scn " + std::to_string(i * 5) + " 0 5 5 re f ";
  }
  std::string big40;
  for (int i = 0; i < 40; ++i) big40 += " 4294967295.5";
  const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>";
  return {
      {"calculator transfer",
       makePdf("limits_calc_tr", "/G gs 0 0 1 rg 20 20 160 160 re f", "<< /ExtGState << /G << /TR 5 0 R >> >> >>",
               "[0 0 200 200]", {calculator()})},
      {"calculator shading",
       makePdf("limits_calc_sh", "/Sh sh",
               "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function 5 0 R "
               ">> >> >>",
               "[0 0 200 200]", {calculator()})},
      {"calculator tint",
       makePdf("limits_calc_tint", "/S cs 1 scn 20 20 160 160 re f",
               "<< /ColorSpace << /S [/Separation /Spot /DeviceGray 5 0 R] >> >>", "[0 0 200 200]", {calculator()})},
      // Written with four fraction digits these became 0: a matrix gs could
      // not invert for the text, a dash pattern of zero lengths, a Type 3
      // font matrix of zeros.
      {"small values",
       makePdf("limits_small",
               "q 0.00001 0 0 0.00001 0 0 cm BT /F1 12 Tf (abc) Tj ET Q [0 0.00001] 0 d 5 w 10 10 m 190 10 l S "
               "BT /T3 12 Tf 20 80 Td (a) Tj ET",
               "<< /Font << /F1 5 0 R /T3 6 0 R >> >>", "[0 0 200 200]",
               {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
                "[0.000000000000000000000000000000000000000000001 0 0 0.000000000000000000000000000000000000000000001 "
                "0 0] /CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                "/Widths [1000] >>",
                stream("", "1000 0 d0 0 0 1000 1000 re f")})},
      // Glyph names: of a resident font's encoding, of a Type 3 font's
      // glyph procedures, of a CFF program's glyphs (which also holds
      // numbers of 1e300).
      {"glyph names",
       makePdf("limits_glyphs", "BT /F1 40 Tf 10 150 Td (B) Tj /T3 40 Tf 0 -60 Td (ab) Tj /C 40 Tf 0 -60 Td (ab) Tj ET",
               "<< /Font << /F1 5 0 R /T3 6 0 R /C 9 0 R >> >>", "[0 0 200 200]",
               {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [66 /" + kLong +
                    "] >> >>",
                type3LongNames(), stream("", glyphA), stream("", glyphB),
                "<< /Type /Font /Subtype /Type1 /BaseFont /LongGlyphs /FirstChar 97 /LastChar 98 /Widths [1000 1000] "
                "/Encoding << /Differences [97 /" + kLong + "1 /" + kLong + "2] >> /FontDescriptor 10 0 R >>",
                fontDescriptor("LongGlyphs", "FontFile3 11 0 R"), stream("/Subtype /Type1C", longNamesCff())})},
      // Font names: two TrueType fonts whose names share their first 1,100
      // bytes, a CID TrueType and a CID CFF font.
      {"font names",
       makePdf("limits_fonts",
               "BT /F1 30 Tf 10 160 Td (AB) Tj /F2 30 Tf 0 -45 Td (AB) Tj /F3 30 Tf 0 -45 Td <00020003> Tj "
               "/F4 30 Tf 0 -45 Td <00010002> Tj ET",
               "<< /Font << /F1 5 0 R /F2 8 0 R /F3 11 0 R /F4 15 0 R >> >>", "[0 0 200 200]",
               {"<< /Type /Font /Subtype /TrueType /BaseFont /" + kLong + "1 /FirstChar 65 /LastChar 66 /Widths "
                    "[700 700] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                fontDescriptor(kLong + "1", "FontFile2 7 0 R"), stream("/Length1 " + std::to_string(ttf.size()), ttf),
                "<< /Type /Font /Subtype /TrueType /BaseFont /" + kLong + "2 /FirstChar 65 /LastChar 66 /Widths "
                    "[700 700] /Encoding << /Differences [65 /B /A] >> /FontDescriptor 9 0 R >>",
                fontDescriptor(kLong + "2", "FontFile2 10 0 R"), stream("/Length1 " + std::to_string(ttf.size()), ttf),
                "<< /Type /Font /Subtype /Type0 /BaseFont /" + kLong + "3 /Encoding /Identity-H /DescendantFonts "
                    "[12 0 R] >>",
                cidFontDict("CIDFontType2", kLong + "3", 13, " /CIDToGIDMap /Identity"),
                fontDescriptor(kLong + "3", "FontFile2 14 0 R"), stream("/Length1 " + std::to_string(ttf.size()), ttf),
                "<< /Type /Font /Subtype /Type0 /BaseFont /" + kLong + "4 /Encoding /Identity-H /DescendantFonts "
                    "[16 0 R] >>",
                cidFontDict("CIDFontType0", kLong + "4", 17, ""), fontDescriptor(kLong + "4", "FontFile3 18 0 R"),
                stream("/Subtype /CIDFontType0C", cidCff)})},
      // Colourants: two long names alike in their first 1,100 bytes, and
      // forty that the trailer's list of custom colours holds.
      {"colourant names",
       makePdf("limits_colourants", "/A cs 1 scn 10 100 80 80 re f /B cs 1 scn 110 100 80 80 re f " + fills,
               "<< /ColorSpace << /A [/Separation /" + kLong + "1 /DeviceCMYK 5 0 R] /B [/Separation /" + kLong +
                   "2 /DeviceCMYK 6 0 R]" + spots + " >> >>",
               "[0 0 200 200]",
               {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>",
                "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 0 0] /N 1 >>", tint})},
      // OPI comments: forty inks of long names on one comment, a colour name
      // of 1,100 bytes, file and image names, sizes beyond 32 bits and
      // values too small for four fraction digits.
      {"OPI comments",
       makePdf("limits_opi", "q 50 0 0 50 10 10 cm /A Do Q q 50 0 0 50 100 100 cm /B Do Q q 50 0 0 50 10 100 cm /C Do Q",
               "<< /XObject << /A 5 0 R /B 6 0 R /C 7 0 R >> >>", "[0 0 200 200]",
               {stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent "
                       "8 /OPI << /2.0 << /F (a.tif) /Inks [/monochrome" + inks + "] >> >>",
                       "\x80"),
                stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent "
                       "8 /OPI << /1.3 << /F (" + kLong + ") /Color [0 0 0 1 (" + kLong + ")] /ColorType /" + kLong +
                       " /CropRect [0 0 4294967295.5 -4294967295.5] /GrayMap [" + big40 + "] /ID (" + kLong +
                       ") /Size [4294967295.5 1] /Tint 0.0000001 >> >>",
                       "\x40"),
                stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent "
                       "8 /OPI << /2.0 << /F << /Unix (" + kLong + ") >> /MainImage (" + kLong + ") /Inks /" + kLong +
                       " /Size [4294967295.5 0.0000001] /IncludedImageDimensions [4294967295.5 1] "
                       "/IncludedImageQuality 0.0000001 >> >>",
                       "\x20")}),
       true},
  };
}

// The ways a job is written: a document, EPS, a form resource (run by
// execform).
std::string printIn(int level, int mode, const Fixture& f) {
  SettingsScope scope(level, 200, 200);
  scope.settings->setPrintOpi(f.opi);
  PrintOptions o;
  o.pagePaper = true;
  o.mode = mode;
  std::string ps = printPdf(f.path, o);
  if (mode == 2 && !ps.empty()) ps += "/Foo /Form findresource execform showpage\n";
  return ps;
}

TEST(PsLimits, JobsRunCleanAtEveryLevelCodeWithEveryPagePrinted) {
  // Every page says that it printed.
  std::vector<std::string> jobs = {"%!PS\n/showpage { (PRINTED) = flush systemdict /showpage get exec } bind def\n"};
  std::string expected;
  for (const Fixture& f : fixtures()) {
    for (int level = 0; level <= 5; ++level) {
      for (int mode = 0; mode <= 2; ++mode) {
        jobs.push_back(printIn(level, mode, f));
        ASSERT_FALSE(jobs.back().empty()) << f.name << " at level code " << level << ", mode " << mode;
        expected += "PRINTED\n";
      }
    }
  }
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  EXPECT_EQ(expected, runGhostscript(jobs));
}

// What the device writes for the names: within the limits, and names that
// differ stay apart, each defined where it is used.
TEST(PsLimits, LongNamesAreShortenedApartAndAlike) {
  const std::vector<Fixture> all = fixtures();
  auto job = [&](const char* name, int level) {
    for (const Fixture& f : all)
      if (std::string(f.name) == name) return printIn(level, 0, f);
    return std::string();
  };
  // Glyph names: each long name once as a glyph procedure's key and once
  // in the encoding, the two apart.
  const std::string glyphs = job("glyph names", 2);
  std::vector<std::string> keys;
  for (size_t at = glyphs.find("\n/" + kLong.substr(0, 80)); at != std::string::npos;
       at = glyphs.find("\n/" + kLong.substr(0, 80), at + 1)) {
    const size_t end = glyphs.find(" {\n", at);
    if (end != std::string::npos && end < glyphs.find('\n', at + 1)) keys.push_back(glyphs.substr(at + 2, end - at - 2));
  }
  ASSERT_EQ(2u, keys.size());
  EXPECT_NE(keys[0], keys[1]);
  for (const std::string& k : keys) {
    EXPECT_LE(k.size(), 127u) << k;
    EXPECT_NE(std::string::npos, glyphs.find(" /" + k + " ")) << "not in the encoding: " << k;
  }
  // Font names: the two TrueType fonts under names of their own, each
  // defined by its resource.
  const std::string fonts = job("font names", 2);
  std::vector<std::string> names;
  for (const char* font : {"/F5_0 /", "/F8_0 /"}) {
    const size_t at = fonts.find(font);
    ASSERT_NE(std::string::npos, at) << font;
    const size_t s = at + std::string(font).size();
    names.push_back(fonts.substr(s, fonts.find(' ', s) - s));
    EXPECT_NE(std::string::npos, fonts.find("%%BeginResource: font " + names.back() + "\n")) << names.back();
  }
  EXPECT_NE(names[0], names[1]);
  // Colourants: two strings of their own at a separable level code, in the
  // trailer's lists.
  const std::string spots = job("colourant names", 3);
  std::vector<std::string> colourants;
  for (size_t at = spots.find("%%+ 0 1 1 0 ("); at != std::string::npos; at = std::string::npos)
    colourants.push_back(spots.substr(at + 13, spots.find(')', at) - at - 13));
  const size_t other = spots.find("%%+ 1 1 0 0 (");
  ASSERT_EQ(1u, colourants.size());
  ASSERT_NE(std::string::npos, other);
  colourants.push_back(spots.substr(other + 13, spots.find(')', other) - other - 13));
  EXPECT_NE(colourants[0], colourants[1]);
  std::string joined = spots;  // string literals unbroken
  for (size_t at; (at = joined.find("\\\n")) != std::string::npos;) joined.erase(at, 2);
  for (const std::string& c : colourants) {
    EXPECT_LE(c.size(), 127u);
    EXPECT_NE(std::string::npos, joined.find("(" + c + ") ck\n")) << c;
  }
}

// The glyphs of long names print as the raster device draws them: a and b
// of the Type 3 font and of the CFF program, each its own square (were
// the names one, both codes would show one glyph).
TEST(PsLimits, GlyphsOfLongNamesPrintAsTheRasterDeviceDrawsThem) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  Fixture glyphs;
  for (const Fixture& f : fixtures())
    if (std::string(f.name) == "glyph names") glyphs = f;
  std::vector<std::string> jobs;
  for (int level : {0, 2, 4}) jobs.push_back(printIn(level, 0, glyphs));
  const std::string prefix = scratchDir() + "limits";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(glyphs.path, 72, &ours));
  // Top-down pixels: the lower-left and upper-right quarter of a's and of
  // b's 40-point cell, on the Type 3 line (y 90) and the CFF line (y 30).
  struct Point {
    int x, y;
    bool ink;
  } points[] = {{20, 105, true}, {40, 85, false}, {60, 105, false}, {80, 85, true},
                {20, 165, true}, {40, 145, false}, {60, 165, false}, {80, 145, true}};
  for (size_t j = 0; j < jobs.size(); ++j) {
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(j + 1) + ".png", &theirs));
    for (const Point& p : points) {
      EXPECT_EQ(p.ink, imagetest::carriesInk(ours.at(p.x, p.y))) << "ours at " << p.x << "," << p.y;
      EXPECT_EQ(p.ink, imagetest::carriesInk(theirs.at(p.x, p.y))) << "job " << j << " at " << p.x << "," << p.y;
    }
  }
}

// Embedded Type 1 programs that each hold one token no interpreter takes
// (a font name or glyph name of 1,100 characters, a number of 1e50 in the
// clear text or the encrypted part): copied as they are, they stopped the
// job. Each is written again from its parts, whose names and numbers the
// device writes as every interpreter reads them, and every job runs clean
// with every page printed.
TEST(PsLimits, Type1ProgramsHoldingWhatNoInterpreterTakesAreRebuilt) {
  std::vector<std::string> jobs = {"%!PS\n/showpage { (PRINTED) = flush systemdict /showpage get exec } bind def\n"};
  std::string expected;
  for (const char* variant : {"plain", "fontname", "glyph", "number", "private"}) {
    const std::vector<std::string> parts = pfbSegments(readWholeFile(dataDir + "font/limits-type1-" + variant + ".pfb"));
    ASSERT_EQ(3u, parts.size()) << variant;
    const std::string glyph = std::string(variant) == "glyph" ? kLong : "A";
    const std::string path = makePdf(
        std::string("limits_type1_") + variant, "BT /F1 50 Tf 20 30 Td (AA) Tj /F2 20 Tf 0 100 Td (Shown) Tj ET",
        "<< /Font << /F1 5 0 R /F2 8 0 R >> >>", "[0 0 200 200]",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /PgLimits /FirstChar 65 /LastChar 65 /Widths [800] /Encoding "
         "<< /Differences [65 /" + glyph + "] >> /FontDescriptor 6 0 R >>",
         "<< /Type /FontDescriptor /FontName /PgLimits /Flags 4 /FontBBox [0 0 800 800] /ItalicAngle 0 /Ascent 800 "
         "/Descent 0 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>",
         stream("/Length1 " + std::to_string(parts[0].size()) + " /Length2 " + std::to_string(parts[1].size()) +
                    " /Length3 " + std::to_string(parts[2].size()),
                parts[0] + parts[1] + parts[2]),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    for (int level = 0; level <= 5; ++level) {
      for (int mode = 0; mode <= 2; ++mode) {
        jobs.push_back(printIn(level, mode, Fixture{variant, path}));
        const std::string& ps = jobs.back();
        ASSERT_FALSE(ps.empty()) << variant << " at level code " << level << ", mode " << mode;
        EXPECT_NE(std::string::npos, ps.find("currentfile eexec")) << variant << " at level code " << level
                                                                    << ", mode " << mode;
        expected += "PRINTED\n";
      }
    }
  }
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  EXPECT_EQ(expected, runGhostscript(jobs));
}

// Glyph names with '#' or bytes from 7F up, of an embedded Type 1 program
// that defines them as they are: PostScript has no escapes in names, so an
// encoding that wrote them as #xx (/a#23b is "a#23b" to the interpreter)
// named no glyph of the program, and the text printed as .notdef. The
// square of each program's glyph prints, at every level code; a name no
// program can hold (delimiters, a space) still leaves the job clean.
TEST(PsLimits, GlyphNamesWithHashOrHighBytesNameTheProgramsGlyph) {
  std::vector<std::string> jobs;
  for (const char* variant : {"hash", "high"}) {
    const std::vector<std::string> parts = pfbSegments(readWholeFile(dataDir + "font/limits-type1-" + variant + ".pfb"));
    ASSERT_EQ(3u, parts.size()) << variant;
    // "a#b" and E9 "t" as a PDF writes them; code 66 a name with ")", "%"
    // and a space.
    const std::string glyph = std::string(variant) == "hash" ? "a#23b" : "#e9t";
    const std::string path = makePdf(
        std::string("limits_type1_") + variant, "BT /F1 50 Tf 20 30 Td (AB) Tj ET", "<< /Font << /F1 5 0 R >> >>",
        "[0 0 200 200]",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /PgLimits /FirstChar 65 /LastChar 66 /Widths [800 800] /Encoding "
         "<< /Differences [65 /" + glyph + " /x#29#25#20y] >> /FontDescriptor 6 0 R >>",
         "<< /Type /FontDescriptor /FontName /PgLimits /Flags 4 /FontBBox [0 0 800 800] /ItalicAngle 0 /Ascent 800 "
         "/Descent 0 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>",
         stream("/Length1 " + std::to_string(parts[0].size()) + " /Length2 " + std::to_string(parts[1].size()) +
                    " /Length3 " + std::to_string(parts[2].size()),
                parts[0] + parts[1] + parts[2])});
    for (int level = 0; level <= 5; ++level) {
      for (int mode = 0; mode <= 2; ++mode) {
        jobs.push_back(printIn(level, mode, Fixture{variant, path}));
        ASSERT_NE(std::string::npos, jobs.back().find("currentfile eexec")) << variant << " " << level << " " << mode;
      }
    }
  }
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string prefix = scratchDir() + "limits-glyphs";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  for (size_t j = 0; j < jobs.size(); ++j) {
    imagetest::Rgb page;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(j + 1) + ".png", &page));
    // The middle of A's square (50-point text at 20, 30; the square from
    // 100 to 700 units): top-down 40, 150; below the baseline no ink.
    EXPECT_TRUE(imagetest::carriesInk(page.at(40, 150))) << "job " << j;
    EXPECT_FALSE(imagetest::carriesInk(page.at(40, 185))) << "job " << j;
  }
}

// What the device writes at a size the document chooses stays within a
// strict printer's operand stack of 500 entries, which holds everything an
// array or procedure constructor has read: the samples of sampled
// functions (one input, and four, whose procedure written out stood on
// more than 500 operands), a calculator program of 400 words and a dash
// pattern of 1,000 lengths. Each stopped the job with
// stackoverflow in gs with MaxOpStack 500; now every page prints, as a
// document, as EPS and as a form resource (whose page is a procedure, cut
// into pieces), at every level code.
TEST(PsLimits, StrictPrinterStackHoldsWhatTheDocumentSizes) {
  std::string ramp, cube, calc;
  for (int i = 0; i < 256; ++i) ramp += std::string{char(i), char(255 - i), char(i / 2)};
  for (int i = 0; i < 256; ++i) cube += std::string{char(i & 0xc0), char((i << 2) & 0xc0), char((i << 4) & 0xc0)};
  for (int i = 0; i < 200; ++i) calc += " 1 mul";
  std::string dashes;
  for (int i = 0; i < 1000; ++i) dashes += i % 2 ? " 3" : " 1";
  struct Row {
    const char* name;
    std::string path;
  };
  std::vector<Row> rows = {
      {"sampled, one input",
       makePdf("strict_sampled1", "/Sh sh",
               "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 5 0 R >> "
               ">> >>",
               "[0 0 200 200]",
               {stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [256] /BitsPerSample 8", ramp)})},
      {"sampled, four inputs",
       makePdf("strict_sampled4", "/D cs 0.2 0.4 0.6 0.1 scn 20 20 160 160 re f",
               "<< /ColorSpace << /D [/DeviceN [/C /M /Y /K] /DeviceRGB 5 0 R] >> >>", "[0 0 200 200]",
               {stream("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1] /Size [4 4 4 4] "
                       "/BitsPerSample 8",
                       cube)})},
      {"calculator of 400 words",
       makePdf("strict_calc", "/S cs 1 scn 20 20 160 160 re f",
               "<< /ColorSpace << /S [/Separation /Spot /DeviceGray 5 0 R] >> >>", "[0 0 200 200]",
               {stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{" + calc + " }")})},
      {"dash pattern of 1,000 lengths",
       makePdf("strict_dash", "[" + dashes + "] 0 d 4 w 10 100 m 190 100 l S", "<< >>")},
  };
  std::vector<std::string> jobs = {"%!PS\n/showpage { (PRINTED) = flush systemdict /showpage get exec } bind def\n"};
  std::string expected;
  for (const Row& r : rows) {
    for (int level = 0; level <= 5; ++level) {
      for (int mode = 0; mode <= 2; ++mode) {
        jobs.push_back(printIn(level, mode, Fixture{r.name, r.path}));
        ASSERT_FALSE(jobs.back().empty()) << r.name << " at level code " << level << ", mode " << mode;
        const std::vector<std::string> problems = checkJobLimitsOnStrictPrinter(jobs.back());
        EXPECT_TRUE(problems.empty()) << r.name << " at level code " << level << ", mode " << mode << ": "
                                      << problems.front();
        expected += "PRINTED\n";
      }
    }
  }
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  EXPECT_EQ(expected, runGhostscript(jobs, PrinterStack::strict));
}

// n distinct forms (squares of n sizes) drawn by name, from object first on,
// placed in cells of a grid of 20 x 20 (drawn in place when there are more).
struct ManyXObjects {
  std::string content, resources;
  std::vector<std::string> objects;
};
ManyXObjects manyForms(int n, int first = 5) {
  ManyXObjects m;
  for (int i = 0; i < n; ++i) {
    const std::string name = "/X" + std::to_string(i);
    m.resources += name + " " + std::to_string(first + i) + " 0 R ";
    m.content += "q 1 0 0 1 " + std::to_string(i % 20 * 10) + " " + std::to_string(i / 20 % 20 * 10) + " cm " + name +
                 " Do Q\n";
    m.objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                               "0 0 " + std::to_string(1 + i % 9) + " " + std::to_string(1 + i / 9 % 9) + " re f"));
  }
  m.resources = "<< /XObject << " + m.resources + ">> >>";
  return m;
}
// The same with n distinct 8 x 1 image masks.
ManyXObjects manyMasks(int n) {
  ManyXObjects m = manyForms(n);
  for (int i = 0; i < n; ++i) {
    m.objects[(size_t)i] = stream("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /BitsPerComponent 1",
                                  std::string(1, char(i * 37 + 1)));
    const size_t at = m.content.find(" cm /X" + std::to_string(i) + " ");
    m.content.replace(at, 4, " cm 10 0 0 10 0 0 cm ");
  }
  return m;
}

// The set-up defines preloaded forms and images by name in the dictionary
// PDF, which holds 200 entries at level 1 (the procedure set takes 70) and
// 65,535 at any level: a document of 300 distinct forms or image masks
// printed with preloading stopped a level-1 interpreter with dictfull. Past
// the dictionary's room a form is drawn in place and an image written
// where it is drawn, and the page prints as before.
TEST(PsLimits, SetupDefinesNoMoreNamesThanItsDictionaryHolds) {
  const JobMode& preload = kJobModes[2];
  ASSERT_TRUE(preload.preload);
  struct Doc {
    const char* name;
    ManyXObjects page;
  } docs[] = {{"limits_300_forms", manyForms(300)}, {"limits_300_masks", manyMasks(300)}};
  std::vector<std::string> jobs = {"%!PS\n/showpage { (PRINTED) = flush systemdict /showpage get exec } bind def\n"};
  std::vector<std::string> inPlace;
  std::string expected;
  for (const Doc& d : docs) {
    const std::string path = makePdf(d.name, d.page.content, d.page.resources, "[0 0 200 200]", d.page.objects);
    for (int level : {0, 1}) {
      jobs.push_back(printInMode(level, preload, path));
      ASSERT_FALSE(jobs.back().empty()) << d.name << " at level code " << level;
      // Some of them are in the set-up, the rest are not.
      const size_t defined = countOf(jobs.back(), d.page.objects[0].find("Form") != std::string::npos
                                                      ? "{\nq\n[1 0 0 1 0 0] cm\n"
                                                      : " array dup /ImData_");
      EXPECT_GT(defined, 50u) << d.name << " at level code " << level;
      EXPECT_LT(defined, 130u) << d.name << " at level code " << level;
      expected += "PRINTED\n";
      inPlace.push_back(printInMode(level, kJobModes[0], path));
    }
  }
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  EXPECT_EQ(expected, runGhostscriptAtLevel1(jobs));
  // Every form and mask shows: each page as the document drawn in place.
  for (size_t k = 0; k < inPlace.size(); ++k) {
    const std::string prefix = scratchDir() + "limits_names_" + std::to_string(k);
    ASSERT_EQ("", renderWithGhostscript({jobs[k + 1], inPlace[k]}, 72, prefix));
    imagetest::Rgb a, b;
    ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &a));
    ASSERT_TRUE(imagetest::readPng(prefix + "-2.png", &b));
    EXPECT_TRUE(a.px == b.px) << k;
  }
}

// The room the set-up leaves for its names is worked out from the entries
// of the procedure set (each definition on a line of its own): as many as
// gs counts in PDF after an empty set-up, or more at the separable codes,
// whose custom colour operators are defined only where the interpreter
// lacks them.
TEST(PsLimits, ProcedureSetEntriesAsAnInterpreterCountsThem) {
  const std::string path = makePdf("limits_empty_page", "", "<< >>");
  std::vector<std::string> jobs;
  for (int level = 0; level <= 5; ++level) {
    const std::string ps = printInMode(level, kJobModes[0], path);
    const size_t end = ps.find("%%EndSetup\n");
    ASSERT_NE(std::string::npos, end) << level;
    jobs.push_back(ps.substr(0, end) + "PDF length == PDF maxlength == PDF /_ds get == end\n");
  }
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::istringstream counted(runGhostscript(jobs));
  for (int level = 0; level <= 5; ++level) {
    int n = -1, size = -1, stateSize = -1;
    counted >> n >> size >> stateSize;
    if (level % 2 == 0) EXPECT_EQ(psProcsetEntries(level), n) << level;
    else EXPECT_LE(n, psProcsetEntries(level)) << level;
    EXPECT_GT(n, 60) << level;
    // The sizes the device counts the rooms from are those the job makes.
    EXPECT_EQ(psProcsetDictSize(), size) << level;
    EXPECT_EQ(psStateDictSize(), stateSize) << level;
  }
}

// No dictionary holds more than 65,535 entries, at any level: 65,792
// distinct empty forms, 256 in each of 257 forms the page draws (on a page
// large enough for them all in the set-up's room in bytes): most are
// defined, the rest drawn in place.
TEST(PsLimits, SetupDefinesAtMostADictionarysEntries) {
  constexpr int outer = 257, inner = 256;
  std::string content, resources;
  std::vector<std::string> objects;
  for (int c = 0; c < outer; ++c) {
    const int self = 5 + (int)objects.size();
    std::string names, draws;
    for (int l = 0; l < inner; ++l) {
      names += "/L" + std::to_string(l) + " " + std::to_string(self + 1 + l) + " 0 R ";
      draws += "/L" + std::to_string(l) + " Do\n";
    }
    objects.push_back(stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << " + names + ">> >>", draws));
    for (int l = 0; l < inner; ++l) objects.push_back(stream("/Subtype /Form /BBox [0 0 1 1]", ""));
    resources += "/C" + std::to_string(c) + " " + std::to_string(self) + " 0 R ";
    content += "/C" + std::to_string(c) + " Do\n";
  }
  const std::string path = makePdf("limits_65792_forms", content, "<< /XObject << " + resources + ">> >>",
                                   "[0 0 2000 2000]", objects);
  const std::string ps = printInMode(2, kJobModes[2], path);
  ASSERT_FALSE(ps.empty());
  // Each defined, called once.
  const size_t defined = countOf(ps, "\n/f_");
  EXPECT_GT(defined, 65000u);
  EXPECT_EQ(defined, countOf(ps, "\nf_"));
}

// A CID TrueType font written as a Type 0 font at level codes 0 to 3 names
// its glyph data in PDF for its descendant fonts. Sixteen such fonts after
// 130 preloaded forms at level 1, where the forms took the room the
// dictionary had: their data is shared on the operand stack instead, and
// the text prints as it does where it is named.
TEST(PsLimits, CidTrueTypeDataPastTheDictionarysRoomIsSharedOnTheStack) {
  const std::string ttf = readWholeFile(dataDir + "font/tt-unicode.ttf");
  ASSERT_FALSE(ttf.empty());
  // The forms' page, then the text's page.
  const ManyXObjects forms = manyForms(130, 7);
  constexpr int fonts = 16;
  const int firstFont = 7 + (int)forms.objects.size();
  std::string text = "BT 20 20 Td", fontNames;
  for (int k = 0; k < fonts; ++k) {
    text += " /F" + std::to_string(k) + " 20 Tf <0002> Tj";
    fontNames += "/F" + std::to_string(k) + " " + std::to_string(firstFont + 4 * k) + " 0 R ";
  }
  text += " ET";
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + forms.resources + " /Contents 5 0 R >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << " + fontNames +
        ">> >> /Contents 6 0 R >>");
  w.add(stream("", forms.content));
  w.add(stream("", text));
  for (const std::string& o : forms.objects) w.add(o);
  for (int k = 0; k < fonts; ++k) {
    const int font = firstFont + 4 * k;
    const std::string name = "Tiny" + std::to_string(k);
    w.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
          std::to_string(font + 1) + " 0 R] >>");
    w.add(cidFontDict("CIDFontType2", name, font + 2, " /CIDToGIDMap /Identity"));
    w.add(fontDescriptor(name, "FontFile2 " + std::to_string(font + 3) + " 0 R"));
    w.add(stream("/Length1 " + std::to_string(ttf.size()), ttf));
  }
  const std::string path = scratchDir() + "limits_cid_after_forms.pdf";
  {
    const std::string pdf = w.finish();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  // Both pages, and the text's page alone (its data named).
  std::string ps[2];
  for (int k : {0, 1}) {
    SettingsScope scope(0, 200, 200);
    scope.settings->setPrintImagesAsResources(true);
    PrintOptions o;
    o.pagePaper = true;
    o.first = k ? 2 : 1;
    o.last = 2;
    ps[k] = printPdf(path, o);
    ASSERT_FALSE(ps[k].empty()) << k;
  }
  EXPECT_EQ((size_t)fonts, countOf(ps[0], "/sfnts 1 index def\n"));
  EXPECT_EQ((size_t)fonts, countOf(ps[1], "_sfnts [\n"));
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string prefix = scratchDir() + "limits_cid_after_forms";
  ASSERT_EQ("", renderWithGhostscript({ps[0], ps[1]}, 72, prefix));
  imagetest::Rgb shared, named;
  ASSERT_TRUE(imagetest::readPng(prefix + "-2.png", &shared));
  ASSERT_TRUE(imagetest::readPng(prefix + "-3.png", &named));
  EXPECT_TRUE(shared.px == named.px);
  EXPECT_LT(std::count(named.px.begin(), named.px.end(), (uint8_t)255), (long)named.px.size());
}

// A PDF of the objects given (object 1 first), written as the file name in
// the scratch folder; its path.
std::string writePdf(const std::string& name, const std::vector<std::string>& objects) {
  PdfTextWriter w;
  for (const std::string& o : objects) w.add(o);
  const std::string path = scratchDir() + name;
  const std::string pdf = w.finish();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  return path;
}

// Stitching and sampled functions define the names of their pieces and
// tables (PDFFunc..., PDFSF...) in the page's state dictionary, which at
// level 1 is one of fixed dictionaries of 40 entries that last for the job
// and already hold most of the procedure set's names: 20 transfer
// functions of two pieces stopped a level-1 interpreter with dictfull at
// the 14th. Past the dictionary's room a function is written without
// names. Page 1 changes the transfer function 20 times (each the identity,
// in two pieces or two samples, as the raster device draws the page);
// page 2's, after
// them in the job, inverts the greys through an exponential and a sampled
// piece, and prints as it does in a job of its own, where it has room to
// name them.
TEST(PsLimits, PagesDefineNoMoreFunctionNamesThanTheirDictionariesHold) {
  const std::string identity = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  std::string content1, states;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /ExtGState << STATES >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /ExtGState << /T << /TR 28 0 R >> >> >> "
      "/Contents 6 0 R >>",
      "", stream("", "0.2 g 20 20 40 160 re f 0.4 g 60 20 40 160 re f 0.7 g 100 20 40 160 re f "
                     "0.9 g 140 20 40 160 re f /T gs 0.2 g 20 100 40 80 re f 0.4 g 60 100 40 80 re f "
                     "0.7 g 100 100 40 80 re f 0.9 g 140 100 40 80 re f"),
      identity};
  for (int i = 0; i < 20; ++i) {
    const std::string b = std::to_string(0.3 + i * 0.02);
    objects.push_back(i % 2 ? stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                                     std::string("\x00\xff", 2))
                            : "<< /FunctionType 3 /Domain [0 1] /Functions [7 0 R 7 0 R] /Bounds [" + b +
                                  "] /Encode [0 " + b + " " + b + " 1] >>");
    states += "/G" + std::to_string(i) + " << /TR " + std::to_string(8 + i) + " 0 R >> ";
    content1 += "/G" + std::to_string(i) + " gs " + std::to_string(i / 20.0) + " g " + std::to_string(i % 5 * 40) +
                " " + std::to_string(i / 5 * 40) + " 30 30 re f\n";
  }
  objects[2].replace(objects[2].find("STATES"), 6, states);
  objects[4] = stream("", content1);
  objects.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] "
                    "/N 1 >> 29 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>");
  objects.push_back(
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\xff\x00", 2)));
  const std::string path = writePdf("limits_20_transfers.pdf", objects);
  ASSERT_FALSE(path.empty());
  // Both pages, and page 2 alone, at level codes 0 and 1.
  std::vector<std::string> jobs;
  for (int first : {1, 2})
    for (int level : {0, 1}) {
      SettingsScope scope(level, 200, 200);
      PrintOptions o;
      o.pagePaper = true;
      o.first = first;
      jobs.push_back(printPdf(path, o));
      ASSERT_FALSE(jobs.back().empty()) << first << " " << level;
    }
  // Page 2 after page 1 names nothing; alone it names its pieces.
  for (int k : {0, 1}) {
    const std::string page2 = jobs[(size_t)k].substr(jobs[(size_t)k].find("%%Page: 2 "));
    EXPECT_EQ(0u, countOf(page2, "/PDFFunc") + countOf(page2, "/PDFSF")) << k;
    EXPECT_EQ(1u, countOf(page2, "\n24 dict begin\n")) << k;
  }
  EXPECT_EQ(1u, countOf(jobs[2], "/PDFSF"));
  EXPECT_EQ(1u, countOf(jobs[3], "/PDFSF"));
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::vector<std::string> level1 = {
      "%!PS\n/showpage { (PRINTED) = flush systemdict /showpage get exec } bind def\n"};
  level1.insert(level1.end(), jobs.begin(), jobs.end());
  EXPECT_EQ("PRINTED\nPRINTED\nPRINTED\nPRINTED\nPRINTED\nPRINTED\n", runGhostscriptAtLevel1(level1));
  const std::string prefix = scratchDir() + "limits_20_transfers";
  ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix));
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  // Pages: 1 and 2 at level code 0, at 1, then page 2 alone at 0 and at 1.
  imagetest::Rgb page[6];
  for (int n = 0; n < 6; ++n) ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(n + 1) + ".png", &page[n]));
  for (int k : {0, 1}) {
    for (int i = 0; i < 20; ++i) {
      const int x = i % 5 * 40 + 15, y = 200 - (i / 5 * 40 + 15);
      // The separable code's grey goes through gs's CMYK conversion.
      EXPECT_NEAR(ours.at(x, y)[0], page[2 * k].at(x, y)[1], k ? 40 : 8) << "level code " << k << ", square " << i;
    }
    EXPECT_TRUE(page[2 * k + 1].px == page[4 + k].px) << "level code " << k;
  }
  // The transfer function shows: the upper half of each stripe differs
  // from its lower half.
  EXPECT_GT(std::abs(page[1].at(40, 40)[1] - page[1].at(40, 160)[1]), 40);
}

// Above level 1 each page makes its own state dictionary, which grows, but
// holds no more than 65,535 entries: 8,200 distinct transfer functions of
// 8 pieces on one page named 65,600 pieces. Past the room they are written
// without names, and the page prints as before.
TEST(PsLimits, APageDefinesAtMostADictionarysEntriesOfFunctionNames) {
  constexpr int functions = 8200;
  const std::string piece = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  std::string states, content;
  for (int i = 0; i < functions; ++i) {
    std::string bounds, encode = "0 1";
    for (int b = 1; b < 8; ++b) bounds += " " + std::to_string(b * 0.125 + (b == 4 ? i * 1e-6 : 0));
    for (int b = 1; b < 8; ++b) encode += " 0 1";
    states += "/G" + std::to_string(i) + " << /TR << /FunctionType 3 /Domain [0 1] /Functions [5 0 R 5 0 R 5 0 R 5 0 R "
              "5 0 R 5 0 R 5 0 R 5 0 R] /Bounds [" + bounds + "] /Encode [" + encode + "] >> >>\n";
    content += "/G" + std::to_string(i) + " gs\n";
  }
  content += "0.5 g 100 100 800 800 re f";
  const std::string path = makePdf("limits_8200_transfers", content, "<< /ExtGState << " + states + ">> >>",
                                   "[0 0 1000 1000]", {piece});
  const std::string ps = printInMode(2, kJobModes[0], path);
  ASSERT_FALSE(ps.empty());
  ASSERT_EQ(std::string::npos, ps.find("% printed as its picture"));
  // The page's state dictionary holds 19 names of its own.
  const size_t named = countOf(ps, "\n/PDFFunc");
  EXPECT_GT(named, 65000u);
  EXPECT_LE(named, 65535u - 19);
  EXPECT_EQ((size_t)functions, countOf(ps, "settransfer\n") - 1);
}

}  // namespace pslimits
