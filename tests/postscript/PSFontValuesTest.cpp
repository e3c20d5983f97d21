// Font programs that lost the whole job or kept the device busy, printed at
// every level code: a Type 1 glyph that calls a subroutine of a megabyte
// 32,400 times (a document of a few kilobytes kept pgps busy past 200 s),
// a program padded out by its Flate filter (its rebuilt glyphs were allowed
// four times the decoded length: a job of 92 MB from 47 KB), and Type 1 and
// CFF fonts whose matrix or private values gs refuses (/limitcheck,
// /undefinedresult, /rangecheck in definefont, each the end of the job),
// glyphs that are seacs of themselves, a CID CFF font without its Registry
// and Ordering strings, and a CFF Notice past the string limit. Each now
// prints clean in gs -dSAFER, its font written within what an interpreter
// takes or substituted.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/object/XrefTable.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/graphics/fontfile/FoFiType1Program.h"
#include "tests/fontfile/CffBuilder.h"
#include "tests/fontfile/Type1Charstring.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

using namespace pstest;

namespace {

using fontfile_test::cffInt;
using fontfile_test::cffOp;
using fontfile_test::cffReal;

using fontfile_test::cs;

std::string times(int n, const std::string& what) {
  std::string r;
  for (int i = 0; i < n; ++i) r += what;
  return r;
}

// The eexec cipher, written as it goes; zeros() takes a run of bytes whose
// cipher is 0 (a run of zeros that Flate compresses to nothing; what they
// decrypt to is data read by count).
struct Eexec {
  uint16_t r = 55665;
  std::string out;
  void plain(const std::string& p) {
    for (unsigned char c : p) {
      const unsigned char e = (unsigned char)(c ^ (r >> 8));
      out += (char)e;
      r = (uint16_t)((e + r) * 52845u + 22719u);
    }
  }
  void zeros(size_t n) {
    for (size_t i = 0; i < n; ++i) r = (uint16_t)(r * 52845u + 22719u);
  }
};

std::string pfbSegment(int type, const std::string& data, size_t extra = 0) {
  std::string s = {'\x80', (char)type};
  const size_t n = data.size() + extra;
  for (int i = 0; i < 4; ++i) s += (char)((n >> (8 * i)) & 0xff);
  return s + data;
}

std::string clearText(const std::string& name, const std::string& matrix, const std::string& more = "") {
  return "%!PS-AdobeFont-1.0: " + name + " 001.000\n11 dict begin\n/FontName /" + name +
         " def\n/PaintType 0 def\n/FontType 1 def\n/FontMatrix " + matrix +
         " readonly def\n/FontBBox {0 0 800 800} readonly def\n" + more +
         "/Encoding StandardEncoding def\ncurrentdict end\ncurrentfile eexec\n";
}

const char kPrivateHead[] = "\x01\x02\x03\x04" "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}"
                            "executeonly def\n/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
                            "/lenIV -1 def\n";
const char kPrivateTail[] = "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
                            "mark currentfile closefile\n";
const std::string kSquare = "0 800 hsbw 100 100 rmoveto 600 hlineto 600 vlineto -600 hlineto closepath ";

std::string entry(const std::string& key, const std::string& data, const std::string& end) {
  return key + " " + std::to_string(data.size()) + " RD " + data + end;
}

// A page showing "AA" in the font (a square each), and a square after it.
std::string type1Pdf(const std::string& file, const std::string& name, const std::string& fontStream,
                     const std::string& fileKey = "FontFile") {
  return makePdf(file, "BT /F1 50 Tf 20 30 Td (AA) Tj ET 150 10 30 30 re f", "<< /Font << /F1 5 0 R >> >>",
                 "[0 0 200 100]",
                 {"<< /Type /Font /Subtype /Type1 /BaseFont /" + name +
                      " /FirstChar 65 /LastChar 65 /Widths [800] /FontDescriptor 6 0 R >>",
                  fontDescriptor(name, fileKey + " 7 0 R"), fontStream});
}

// Programs with glyphs A and .notdef; privateText and the matrix as given.
std::string type1Program(const std::string& name, const std::string& matrix, const std::string& privateText,
                         const std::string& clearMore = "", const std::string& glyphA = kSquare + "endchar") {
  Eexec e;
  e.plain(kPrivateHead + privateText + "2 index /CharStrings 2 dict dup begin\n" +
          entry("/.notdef", cs("0 500 hsbw endchar"), " ND\n") + entry("/A", cs(glyphA), " ND\n") +
          kPrivateTail);
  return pfbSegment(1, clearText(name, matrix, clearMore)) + pfbSegment(2, e.out) +
         pfbSegment(1, std::string(512, '0') + "\ncleartomark\n") + "\x80\x03";
}

const char kPfbLengths[] = "/Length1 0 /Length2 0 /Length3 0";

std::string type1Stream(const std::string& name, const std::string& matrix, const std::string& privateText = "",
                        const std::string& clearMore = "", const std::string& glyphA = kSquare + "endchar") {
  const std::string program = type1Program(name, matrix, privateText, clearMore, glyphA);
  return "<< " + std::string(kPfbLengths) + " /Length " + std::to_string(program.size()) + " >>\nstream\n" + program +
         "\nendstream";
}

std::vector<std::string> jobsAtEveryLevel(const std::string& path, const std::string& label,
                                          std::vector<std::string>* labels) {
  const std::vector<std::string> jobs = printAtLevels(path, {0, 1, 2, 3, 4, 5});
  for (size_t level = 0; level < jobs.size(); ++level) {
    labels->push_back(label + " at level code " + std::to_string(level));
    EXPECT_FALSE(jobs[level].empty()) << labels->back();
  }
  return jobs;
}

TEST(FontPrograms, SubroutineOfAMegabyteCalled32400Times) {
  // Subroutine 0: "return" and a megabyte that is never run; 1 calls 0 180
  // times; glyph A calls 1 180 times after its square.
  const size_t big = 1 << 20;
  Eexec e;
  e.plain(std::string(kPrivateHead) + "/Subrs 2 array\ndup 0 " + std::to_string(big) + " RD " + cs("return"));
  const std::string head = e.out;
  e.out.clear();
  e.zeros(big - 1);
  const std::string calls = cs(times(180, "0 callsubr ") + "return");
  e.plain(" NP\n" + entry("dup 1", calls, " NP\n") + "ND\n2 index /CharStrings 2 dict dup begin\n" +
          entry("/.notdef", cs("0 500 hsbw endchar"), " ND\n") +
          entry("/A", cs(kSquare + times(180, "1 callsubr ") + "endchar"), " ND\n") + kPrivateTail);
  const std::string tail = e.out;
  const std::string trailer = pfbSegment(1, std::string(512, '0') + "\ncleartomark\n") + "\x80\x03";
  const std::string pdf =
      type1Pdf("psvalues_calls", "PgCalls",
               repeatingStream(kPfbLengths,
                               pfbSegment(1, clearText("PgCalls", "[0.001 0 0 0.001 0 0]")) +
                                   pfbSegment(2, head, big - 1 + tail.size()),
                               std::string(1, '\0'), big - 1, tail + trailer));
  std::vector<std::string> labels;
  const uint64_t before = FoFiType1Program::charStringBytesDecrypted();
  const std::vector<std::string> jobs = jobsAtEveryLevel(pdf, "calls", &labels);
  // One rebuild a job, each subroutine decrypted once in it (at every call
  // it was 32 GB a job).
  EXPECT_LE(FoFiType1Program::charStringBytesDecrypted() - before, jobs.size() * (big + 4096));
  // The program is written, its glyph A the square (the calls are gone).
  for (size_t i = 0; i < jobs.size(); ++i)
    EXPECT_EQ(1u, countOf(jobs[i], "%%BeginResource: font PgCalls\n")) << labels[i];
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

TEST(FontPrograms, ProgramPaddedOutByItsFilter) {
  // 400 glyphs of 256 curves each (1.3 MB rebuilt) from a program of a few
  // kilobytes, followed by megabytes of zeros that Flate keeps in
  // kilobytes: 3 MB (what the stored bytes make plausible: the rebuild's
  // allowance refuses it) and 8 MB (past that: not even decoded whole).
  Eexec e;
  std::string glyphs;
  for (int g = 0; g < 400; ++g)
    glyphs += entry("/g" + std::to_string(g), cs("0 500 hsbw 0 0 rmoveto " + times(16, "1 callsubr ") + "endchar"),
                    " ND\n");
  e.plain(std::string(kPrivateHead) + "/Subrs 2 array\n" +
          entry("dup 0", cs("100 100 100 100 100 100 rrcurveto return"), " NP\n") +
          entry("dup 1", cs(times(16, "0 callsubr ") + "return"), " NP\n") +
          "ND\n2 index /CharStrings 402 dict dup begin\n" + entry("/.notdef", cs("0 500 hsbw endchar"), " ND\n") +
          entry("/A", cs(kSquare + "endchar"), " ND\n") + glyphs + kPrivateTail);
  std::vector<std::string> jobs, labels;
  for (size_t pad : {size_t(3) << 20, size_t(8) << 20}) {
    const std::string label = "padded by " + std::to_string(pad >> 20) + " MB";
    const std::string pdf = type1Pdf(
        "psvalues_padded_" + std::to_string(pad >> 20), "PgPadded",
        repeatingStream(kPfbLengths,
                        pfbSegment(1, clearText("PgPadded", "[0.001 0 0 0.001 0 0]")) + pfbSegment(2, e.out) +
                            pfbSegment(1, "", pad),
                        "0", pad, "\x80\x03"));
    const std::vector<std::string> own = jobsAtEveryLevel(pdf, label, &labels);
    jobs.insert(jobs.end(), own.begin(), own.end());
    // On A4 too, where the page prints as vector, its text in the font that
    // stands in (on a sheet of its own size the page printed as its picture
    // with the padded program allowed; on A4 that program made a job of
    // 1.5 MB).
    for (int level = 0; level <= 5; ++level) {
      SettingsScope scope(level);
      jobs.push_back(printPdf(pdf));
      labels.push_back(label + " on A4 at level code " + std::to_string(level));
      EXPECT_FALSE(jobs.back().empty()) << labels.back();
      EXPECT_EQ(0u, countOf(jobs.back(), "% printed as its picture")) << labels.back();
      EXPECT_EQ(1u, countOf(jobs.back(), "(AA)")) << labels.back();
    }
  }
  // Beyond its allowance: substituted, the job small.
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(0u, countOf(jobs[i], "%%BeginResource: font PgPadded")) << labels[i];
    EXPECT_LT(jobs[i].size(), 200000u) << labels[i];
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// A Type 2 number (the three-byte form).
std::string t2Number(int v) { return std::string{char(28), char((v >> 8) & 0xff), char(v & 0xff)}; }

// A Type 2 glyph: a 500-unit square at 100, 100, advance 800.
std::string t2Square() {
  auto n = t2Number;
  return n(800) + n(100) + n(100) + char(21) + n(500) + char(6) + n(500) + char(7) + n(-500) + char(6) + char(14);
}

std::string cffMatrix(const std::string& text) {
  std::string ops;
  std::istringstream in(text);
  for (std::string v; in >> v;) ops += cffReal(v);
  return ops + cffOp(3072 + 7);
}

// A Type 1C font whose glyph A is the square.
std::string type1CPdf(const std::string& file, const std::string& topOps, const std::string& privateDict,
                      const std::vector<std::string>& strings = {}, const std::string& glyphA = t2Square()) {
  fontfile_test::CffBuilder b;
  b.topOps = topOps;
  b.strings = strings;
  b.charStrings = {std::string(1, char(14)), glyphA};
  b.charset = std::string{0, 0, 34};  // glyph 1: A
  b.privateDict = privateDict + cffInt(0) + cffOp(20);
  const std::vector<char> bytes = b.build();
  const std::string cff(bytes.begin(), bytes.end());
  return type1Pdf(file, "PgCff",
                  "<< /Subtype /Type1C /Length " + std::to_string(cff.size()) + " >>\nstream\n" + cff + "\nendstream",
                  "FontFile3");
}

// A Type 0 font over a CIDFontType0C font of one font dictionary.
std::string cidCffPdf(const std::string& file, const std::string& topOps, const std::string& fdOps) {
  fontfile_test::CffBuilder b;
  b.topOps = cffInt(0) + cffInt(1) + cffInt(0) + cffOp(3072 + 30) + topOps;
  b.charStrings = {std::string(1, char(14)), t2Square()};
  b.charset = std::string{0, 0, 65};  // glyph 1: CID 65
  b.privateDict = cffInt(0) + cffOp(20);
  b.fontDicts = {fdOps};
  b.fdSelect = std::string{0, 0, 0};
  const std::vector<char> bytes = b.build();
  const std::string cff(bytes.begin(), bytes.end());
  return makePdf(file, "BT /F1 50 Tf 20 30 Td <00410041> Tj ET 150 10 30 30 re f", "<< /Font << /F1 5 0 R >> >>",
                 "[0 0 200 100]",
                 {"<< /Type /Font /Subtype /Type0 /BaseFont /PgCid /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
                  cidFontDict("CIDFontType0", "PgCid", 7, ""), fontDescriptor("PgCid", "FontFile3 8 0 R"),
                  "<< /Subtype /CIDFontType0C /Length " + std::to_string(cff.size()) + " >>\nstream\n" + cff +
                      "\nendstream"});
}

TEST(FontPrograms, ValuesAnInterpreterRefuses) {
  const struct Case {
    const char* label;
    std::string pdf;
    const char* resource;  // the program's resource, or null when substituted
  } cases[] = {
      {"Type 1 matrix scaled by 10,000", type1Pdf("psvalues_t1_scaled", "PgScaled", type1Stream("PgScaled", "[10 0 0 10 0 0]")),
       nullptr},
      {"Type 1 matrix scaled by 1e8",
       type1Pdf("psvalues_t1_1e8", "PgHuge", type1Stream("PgHuge", "[100000 0 0 100000 0 0]")), nullptr},
      {"Type 1 matrix shifted by 1e9",
       type1Pdf("psvalues_t1_shifted", "PgShifted", type1Stream("PgShifted", "[0.001 0 0 0.001 1e9 0]")), nullptr},
      {"Type 1 matrix singular once written",
       type1Pdf("psvalues_t1_singular", "PgSingular",
                type1Stream("PgSingular", "[0.001 0.001 0.001 0.0010000000001 0 0]")),
       nullptr},
      {"Type 1 private values and paint type",
       type1Pdf("psvalues_t1_private", "PgPrivate",
                type1Stream("PgPrivate", "[0.001 0 0 0.001 0 0]",
                            "/BlueFuzz 40000 def\n/BlueValues [-10 0 500] def\n"
                            "/StemSnapH [13 12 11 10 9 8 7 6 5 4 3 2 1] def\n/StdHW [1 2] def\n"
                            "/OtherBlues [0 10 20 30 40 50 60 70 80 90 100 110] def\n",
                            "/PaintType -1 def\n")),
       "PgPrivate"},
      {"CFF matrix singular once written",
       type1CPdf("psvalues_cff_singular", cffMatrix("0.001 0.001 0.001 0.0010000000001 0 0"), ""), nullptr},
      {"CFF matrix shifted by 1e9", type1CPdf("psvalues_cff_shifted", cffMatrix("0.001 0 0 0.001 1E9 0"), ""),
       nullptr},
      {"CFF private values",
       type1CPdf("psvalues_cff_private", cffInt(-1) + cffOp(3072 + 5),
                 cffInt(-10) + cffInt(10) + cffInt(500) + cffOp(6) + cffInt(40000) + cffOp(3072 + 11)),
       "PgCff"},
      {"CID CFF font dictionary's matrix singular once written",
       cidCffPdf("psvalues_cid_singular", cffMatrix("1 0 0 1 0 0"),
                 cffMatrix("0.001 0.001 0.001 0.0010000000001 0 0")),
       nullptr},
      {"CID CFF font dictionary's matrix scaled by 1e6, usable after the top's",
       cidCffPdf("psvalues_cid_fd_scaled", cffMatrix("0.001 0 0 0.001 0 0"), cffMatrix("1000 0 0 1000 0 0")),
       nullptr},
      {"CID CFF font of usable matrices", cidCffPdf("psvalues_cid_usable", cffMatrix("1 0 0 1 0 0"),
                                                    cffMatrix("0.001 0 0 0.001 0 0")),
       "PgCid"},
  };
  std::vector<std::string> jobs, labels;
  for (const Case& c : cases) {
    std::vector<std::string> caseLabels;
    const std::vector<std::string> caseJobs = jobsAtEveryLevel(c.pdf, c.label, &caseLabels);
    for (size_t i = 0; i < caseJobs.size(); ++i) {
      if (c.resource) EXPECT_EQ(1u, countOf(caseJobs[i], std::string("%%BeginResource: font ") + c.resource))
                          << caseLabels[i];
      else EXPECT_EQ(0u, countOf(caseJobs[i], "%%BeginResource: font Pg")) << caseLabels[i];
    }
    jobs.insert(jobs.end(), caseJobs.begin(), caseJobs.end());
    labels.insert(labels.end(), caseLabels.begin(), caseLabels.end());
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// Fonts whose glyph or font gs stopped the whole job on, at every level
// code: a glyph A that is a seac of itself (/unknownerror when the text
// shows it), in a Type 1 and in a CFF program, and a CID CFF font whose
// Registry and Ordering SIDs the String INDEX does not hold (at level 3 a
// CIDSystemInfo without them: /rangecheck in definefont). Each font is
// written and the job runs clean.
TEST(FontPrograms, GlyphsAndFontsTheInterpreterStoppedOn) {
  const struct Case {
    const char* label;
    std::string pdf;
    const char* resource;
  } cases[] = {
      {"Type 1 seac of itself",
       type1Pdf("psvalues_t1_seac", "PgSeac",
                type1Stream("PgSeac", "[0.001 0 0 0.001 0 0]", "", "", "0 800 hsbw 0 0 0 65 65 seac")),
       "PgSeac"},
      {"CFF seac of itself",
       type1CPdf("psvalues_cff_seac", "", "", {},
                 t2Number(0) + t2Number(0) + t2Number(65) + t2Number(65) + char(14)),
       "PgCff"},
      {"CID CFF of no Registry or Ordering",
       cidCffPdf("psvalues_cid_ros", cffInt(391) + cffInt(392) + cffInt(0) + cffOp(3072 + 30), ""), "PgCid"},
  };
  std::vector<std::string> jobs, labels;
  for (const Case& c : cases) {
    std::vector<std::string> caseLabels;
    const std::vector<std::string> caseJobs = jobsAtEveryLevel(c.pdf, c.label, &caseLabels);
    for (size_t i = 0; i < caseJobs.size(); ++i)
      EXPECT_EQ(1u, countOf(caseJobs[i], std::string("%%BeginResource: font ") + c.resource)) << caseLabels[i];
    jobs.insert(jobs.end(), caseJobs.begin(), caseJobs.end());
    labels.insert(labels.end(), caseLabels.begin(), caseLabels.end());
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// The strings of a CFF font's FontInfo are written as string literals: a
// Notice of 100,000 bytes was one literal past the 65,535 bytes every
// interpreter takes, delimiters and backslashes in them stay inside them.
TEST(FontPrograms, FontInfoStringsWithinTheStringLimit) {
  std::string notice;
  while (notice.size() < 100000) notice += ")\\\xff(";
  const std::string fullName = ") cvx exec /PAYLOAD-RAN == flush (";
  const std::string pdf = type1CPdf("psvalues_cff_strings", cffInt(391) + cffOp(1) + cffInt(392) + cffOp(2), "",
                                    {notice, fullName});
  std::vector<std::string> labels;
  const std::vector<std::string> jobs = jobsAtEveryLevel(pdf, "CFF strings", &labels);
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(1u, countOf(jobs[i], "%%BeginResource: font PgCff")) << labels[i];
    EXPECT_EQ(1u, countOf(jobs[i], "/FullName (\\) cvx exec /PAYLOAD-RAN == flush \\() readonly def")) << labels[i];
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// Text whose spacing passes what awidthshow takes: gs keeps the spacing
// operands in fixed point of device space (2^23 units) and stopped the job
// with /limitcheck in --awidthshow--. A font the value rule accepts (matrix
// [1 0 0 1 0 0]) of no width in the document but an advance of 800 in its
// program, shown at Tf 30,000 or 100,000 or at Tf 24 under a 4000 scale,
// makes the spacing that puts its glyphs where the document says 24 to 80
// million units; a resident font with Tc or Tw of 20 million does the same.
// Each prints clean at every level code; in the last case the glyphs stand
// on the page, where the raster device draws them.
TEST(FontPrograms, TextSpacingPastTheInterpretersFixedRange) {
  const std::string unitMatrix = "[1 0 0 1 0 0]";
  auto noWidth = [&](const std::string& file, const std::string& content) {
    return makePdf(file, content, "<< /Font << /F1 5 0 R >> >>", "[0 0 200 100]",
                   {"<< /Type /Font /Subtype /Type1 /BaseFont /PgUnit /FirstChar 65 /LastChar 65 /Widths [0] "
                    "/FontDescriptor 6 0 R >>",
                    fontDescriptor("PgUnit", "FontFile 7 0 R"), type1Stream("PgUnit", unitMatrix)});
  };
  auto resident = [&](const std::string& file, const std::string& content) {
    return makePdf(file, content, "<< /Font << /F1 5 0 R >> >>", "[0 0 200 100]",
                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  };
  // Glyph A: a 20-unit square (at Tf 1) advancing 4 million units in its
  // program, the document's width 0; Tc 40 puts three of them on the page.
  const std::string farGlyph = "0 4000000 hsbw 0 0 rmoveto 20 hlineto 20 vlineto -20 hlineto closepath endchar";
  const std::string shown = makePdf(
      "psvalues_spacing_shown", "BT /F1 1 Tf 40 Tc 20 30 Td (AAA) Tj ET", "<< /Font << /F1 5 0 R >> >>",
      "[0 0 200 100]",
      {"<< /Type /Font /Subtype /Type1 /BaseFont /PgFar /FirstChar 65 /LastChar 65 /Widths [0] "
       "/FontDescriptor 6 0 R >>",
       fontDescriptor("PgFar", "FontFile 7 0 R"), type1Stream("PgFar", unitMatrix, "", "", farGlyph)});
  const struct Case {
    const char* label;
    std::string pdf;
  } cases[] = {
      {"Tf 30,000, one glyph", noWidth("psvalues_spacing_30k", "BT /F1 30000 Tf 20 30 Td (A) Tj ET")},
      {"Tf 100,000, three glyphs", noWidth("psvalues_spacing_100k", "BT /F1 100000 Tf 20 30 Td (AAA) Tj ET")},
      {"Tf 24 under a 4000 scale",
       noWidth("psvalues_spacing_cm", "4000 0 0 4000 0 0 cm BT /F1 24 Tf 0.005 0.0075 Td (A A) Tj ET")},
      {"Tc of 20 million", resident("psvalues_spacing_tc", "BT /F1 10 Tf 20000000 Tc 20 30 Td (AB) Tj ET")},
      {"Tw of 20 million", resident("psvalues_spacing_tw", "BT /F1 10 Tf 20000000 Tw 20 30 Td (A B) Tj ET")},
      {"glyphs on the page", shown},
  };
  std::vector<std::string> jobs, labels;
  for (const Case& c : cases) {
    const std::vector<std::string> caseJobs = jobsAtEveryLevel(c.pdf, c.label, &labels);
    jobs.insert(jobs.end(), caseJobs.begin(), caseJobs.end());
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
  // The last case's jobs drawn: three squares 40 points apart, as the
  // raster device draws them.
  const std::vector<std::string> shownJobs(jobs.end() - 6, jobs.end());
  const std::string prefix = scratchDir() + "psvalues_spacing";
  ASSERT_EQ("", renderWithGhostscript(shownJobs, 72, prefix));
  imagetest::Rgb ours;
  ASSERT_TRUE(imagetest::renderPage(shown, 72, &ours));
  for (size_t i = 0; i < shownJobs.size(); ++i) {
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs));
    imagetest::Comparison cmp;
    ASSERT_TRUE(imagetest::compare(ours, theirs, &cmp));
    EXPECT_GT(cmp.inked, 3 * 18 * 18) << labels[labels.size() - 6 + i];
    EXPECT_LT(cmp.mismatchedShare, 0.05) << labels[labels.size() - 6 + i];
  }
}

// A simple font's Type 1 or CFF program is read for its built-in encoding
// by every device, for every font a page lists, drawn or not. A Type 1
// program's encoding stands in its clear text: only that much is decoded,
// however far its filter pads it out (100 MB of zeros after eexec here,
// which cost 64 MB of decoding and then the encoding itself). A CFF program
// is read whole, as far as its stored bytes make plausible (64 times them:
// 13 MB of a stream of 200 kB that decodes to 32 MB); a document spends
// 64 MB at most on such streams, then each further one costs 64 kB (40
// fonts over that stream: 1.3 GB before).
TEST(FontPrograms, ProgramsReadForTheirEncodingsOnlyAsFarAsTheyNeed) {
  const std::string clear =
      "%!PS-AdobeFont-1.0: PgPad 001.000\n11 dict begin\n/FontName /PgPad def\n/FontType 1 def\n"
      "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding 256 array\n"
      "0 1 255 {1 index exch /.notdef put} for\ndup 65 /Zed put\nreadonly def\ncurrentdict end\n"
      "currentfile eexec\n";
  const int cffFonts = 40;
  std::vector<std::string> extra = {
      "<< /Type /Font /Subtype /Type1 /BaseFont /PgPad /FontDescriptor 6 0 R >>",
      fontDescriptor("PgPad", "FontFile 7 0 R"),
      repeatingStream("/Length1 " + std::to_string(clear.size()) + " /Length2 104857600 /Length3 0", clear,
                      std::string(1, '\0'), 100 << 20),
      "<< /Type /Font /Subtype /Type1 /BaseFont /PgCffBomb /FontDescriptor 9 0 R >>",
      fontDescriptor("PgCffBomb", "FontFile3 10 0 R"),
      repeatingStream("/Subtype /Type1C", "", std::string(1, '\0'), 32 << 20)};
  const std::string path = makePdf("psvalues_encoding_reads", "", "<< >>", "[0 0 200 100]", extra);
  SettingsScope scope(2);
  PdfDocument doc(new GString(path.c_str()), nullptr, nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  auto font = [&](int num) {
    ScopedObject dict;
    doc.xref()->fetch(num, 0, dict.get());
    return std::unique_ptr<GfxFont>(
        dict->isDict() ? GfxFont::createFromDict(doc.xref(), "F", num, 0, dict->dictValue()) : nullptr);
  };
  std::unique_ptr<GfxFont> padded = font(5);
  ASSERT_TRUE(padded && !padded->isCIDFont());
  const char* const* enc = static_cast<Gfx8BitFont*>(padded.get())->encodingNames();
  ASSERT_TRUE(enc[65]);
  EXPECT_STREQ("Zed", enc[65]);
  EXPECT_LE(padded->programBytesRead(), 256 * 1024);
  int64_t cffRead = 0;
  for (int i = 0; i < cffFonts; ++i) {
    std::unique_ptr<GfxFont> f = font(8);
    ASSERT_TRUE(f);
    EXPECT_LE(f->programBytesRead(), int64_t(16) << 20) << i;
    cffRead += f->programBytesRead();
  }
  EXPECT_LE(cffRead, (int64_t(64 + 16) << 20) + cffFonts * (64 << 10));
}

}  // namespace
