// Content longer than the language lets a procedure, an array, a
// dictionary or a string hold, printed at every level code in every mode:
// long procedures are cut into pieces, long strings shown in parts,
// sampled functions sampled down, glyph procedures beyond a dictionary's
// room left to those the encoding names. A program of its own: its jobs
// are long, and take a while in the sanitizer builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

namespace {

using namespace pstest;

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A closed square of 4 x quarter curve segments, side quarter long, from
// the origin: 7 tokens a segment. As a path of many segments it fills what
// one rectangle would.
std::string squarePath(int quarter) {
  std::string p = "0 0 m\n";
  const std::string q = std::to_string(quarter);
  for (int s = 0; s < 4; ++s)
    for (int i = 1; i <= quarter; ++i) {
      const std::string t = std::to_string(i), u = std::to_string(quarter - i);
      const std::string pt = s == 0 ? t + " 0" : s == 1 ? q + " " + t : s == 2 ? u + " " + q : "0 " + u;
      p += pt + " " + pt + " " + pt + " c\n";
    }
  return p + "h";
}

// Content longer than the language lets a procedure, an array, a
// dictionary or a string hold: curves in a pattern cell, a Type 3 glyph
// and a form (a procedure when preloaded, and in a form resource's page),
// a sampled function of 1,000,000 samples in a form, glyph procedures
// beyond a dictionary's room, a string of 100,000 bytes. The paths have
// 4 x quarter curve segments, 7 elements each.
struct LongCase {
  const char* name;
  std::string path;
};

std::vector<LongCase> pathCases(int quarter) {
  // The square of 120 points at (40, 40).
  const std::string q = std::to_string(quarter);
  const std::string path = squarePath(quarter) + " f Q";
  char scale[64];
  std::snprintf(scale, sizeof scale, "%.6g 0 0 %.6g 40 40 cm\n", 120.0 / quarter, 120.0 / quarter);
  const std::string place = std::string("q ") + scale;
  std::snprintf(scale, sizeof scale, "%.6g 0 0 %.6g 0 0 cm\n", 1000.0 / quarter, 1000.0 / quarter);
  const std::string glyph = std::string("1000 0 d0 q ") + scale + path;
  const std::string tag = "_" + q;
  return {
      {"pattern cell",
       makePdf("long_cell" + tag, "/Pattern cs /P scn 20 20 160 160 re f", "<< /Pattern << /P 5 0 R >> >>",
               "[0 0 200 200]",
               {stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] /XStep 200 /YStep 200",
                       place + path)})},
      {"Type 3 glyph",
       makePdf("long_glyph" + tag, "BT /T3 120 Tf 40 40 Td (a) Tj ET", "<< /Font << /T3 5 0 R >> >>", "[0 0 200 200]",
               {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                "/Widths [1000] >>",
                stream("", glyph)})},
      {"form", makePdf("long_form" + tag, "/Fm Do", "<< /XObject << /Fm 5 0 R >> >>", "[0 0 200 200]",
                       {stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", place + path)})},
  };
}

std::vector<LongCase> otherCases() {
  std::string charProcs = "<<";
  for (int i = 0; i < 70000; ++i) charProcs += " /g" + std::to_string(i) + " 7 0 R";
  charProcs += " >>";
  std::string samples;
  samples.reserve(1000000);
  for (int i = 0; i < 250000; ++i) {
    const int v = i * 255 / 249999;
    samples += std::string{char(v), char(255 - v), char(v / 2), char(0)};
  }
  return {
      {"sampled function in a form",
       makePdf("long_function", "/Fm Do", "<< /XObject << /Fm 5 0 R >> >>", "[0 0 200 200]",
               {stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Shading << /Sh << "
                       "/ShadingType 2 /ColorSpace /DeviceCMYK /Coords [40 0 160 0] /Function 6 0 R >> >> >>",
                       "40 40 120 120 re W n /Sh sh"),
                stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [250000] /BitsPerSample 8",
                       samples)})},
      // A dictionary holds at most 65,535 entries: the glyphs the encoding
      // names go (a, the last of 70,000 that share one procedure).
      {"Type 3 font of 70,000 glyphs",
       makePdf("long_charprocs", "BT /T3 120 Tf 40 40 Td (a) Tj ET", "<< /Font << /T3 5 0 R >> >>", "[0 0 200 200]",
               {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs 6 0 R /Encoding << /Differences [97 /g69999] >> /FirstChar 97 /LastChar 97 "
                "/Widths [1000] >>",
                charProcs, stream("", "1000 0 d0 0 0 1000 1000 re f")})},
      {"string of 100,000 bytes",
       makePdf("long_string", "BT /F1 0.1 Tf 40 100 Td (" + std::string(100000, 'x') + ") Tj ET 0 g 40 40 120 120 re f",
               "<< /Font << /F1 5 0 R >> >>", "[0 0 200 200]",
               {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})},
  };
}

// Each prints at every level code in every mode, clean in gs with a
// strict printer's operand stack of 500 entries, the square (or the
// shading's band, the string's filled box) drawn where the page has it.
// The paths: 10,000 curves (70,004 elements) in every job, and the
// hostile documents' 60,000 (420,004, where gs stopped with stackoverflow) in a few.
// Before, procedures of the paths passed the language's limit (gs lost
// the job of 60,000), and other jobs held an array of 1,000,000 elements,
// a dictionary of 70,001 entries and a string of 100,000 bytes. Each job
// is checked against the language's limits (printPdf) and a strict
// printer's stack.
TEST(PsLongContent, SplitWithinTheLanguagesLimitsAtEveryLevelCodeAndMode) {
  std::vector<std::string> jobs, labels;
  auto print = [&](const LongCase& c, int level, const JobMode& m) {
    const std::string label = std::string(c.name) + " at level code " + std::to_string(level) + " " + m.name;
    const std::string ps = printInMode(level, m, c.path);
    ASSERT_FALSE(ps.empty()) << label;
    const std::vector<std::string> problems = checkJobLimitsOnStrictPrinter(ps);
    EXPECT_TRUE(problems.empty()) << label << ": " << problems.front();
    jobs.push_back(ps);
    labels.push_back(label);
  };
  std::vector<LongCase> cases = pathCases(2500);
  for (const LongCase& c : otherCases()) cases.push_back(c);
  for (const LongCase& c : cases)
    for (int level = 0; level <= 5; ++level)
      for (const JobMode& m : kJobModes) print(c, level, m);
  const std::vector<LongCase> hostile = pathCases(15000);
  print(hostile[0], 2, kJobModes[0]);
  print(hostile[1], 5, kJobModes[3]);
  print(hostile[2], 0, kJobModes[2]);
  print(hostile[2], 4, kJobModes[4]);
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  const std::string prefix = scratchDir() + "long";
  const std::string out = renderWithGhostscript(jobs, 18, prefix, false, PrinterStack::strict);
  if (!out.empty()) {
    for (size_t i = 0; i < jobs.size(); ++i)
      EXPECT_EQ("", runGhostscript({jobs[i]}, PrinterStack::strict)) << labels[i];
  }
  ASSERT_EQ("", out);
  for (size_t i = 0; i < jobs.size(); ++i) {
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet)) << labels[i];
    // The page at the sheet's lower left, 18 dpi: a quarter of a pixel a
    // point; the square from 40 to 160 points.
    auto at = [&](int x, int y) { return sheet.at(x / 4, sheet.height - 1 - y / 4); };
    EXPECT_TRUE(imagetest::carriesInk(at(100, 60))) << labels[i];
    EXPECT_TRUE(imagetest::carriesInk(at(60, 140))) << labels[i];
    EXPECT_FALSE(imagetest::carriesInk(at(20, 20))) << labels[i];
    EXPECT_FALSE(imagetest::carriesInk(at(180, 180))) << labels[i];
  }
}

}  // namespace
