// Font resources run for real: the font fixtures (embedded Type 1, Type 1C,
// OpenType CFF, TrueType, CID CFF and CID TrueType, Type 3, substitutes)
// and made fixtures (a Type 1 program embedded with lengths, as a raw PFB
// and cut short; a hostile font name; a CID font without a program) are
// printed at level codes 0, 2 and 4. Each font file is written once and
// listed in the trailer, every resource that begins ends, Ghostscript runs
// every job clean, and its 300 dpi rendering at codes 2 and 4 agrees with
// the raster device's page, while two swapped glyphs or one shifted glyph
// do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/graphics/fontfile/FoFiType1Program.h"
#include "tests/fontfile/FontFixture.h"
#include "tests/fontfile/HostileCff.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"
#include "tools/render/ToolSettings.h"

namespace psfonttest {

using namespace pstest;

const char* const kUrwSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PFA split into its clear text, its encrypted part (binary) and the
// trailer of zeros, as an embedded program's three lengths count them.
bool splitPfa(const std::string& pfa, std::string parts[3]) {
  size_t e = pfa.find("eexec");
  if (e == std::string::npos) return false;
  e += 5;
  if (e < pfa.size() && pfa[e] == '\r') ++e;
  if (e < pfa.size() && pfa[e] == '\n') ++e;
  parts[0] = pfa.substr(0, e);
  const size_t zeros = pfa.find("0000000000000000000000000000000000000000000000000000000000000000", e);
  if (zeros == std::string::npos) return false;
  parts[1] = pfa.substr(e, zeros - e);
  bool hex = true;
  for (size_t i = 0; i < 4 && hex; ++i) hex = std::isxdigit((unsigned char)parts[1][i]);
  if (hex) {
    std::string bin;
    int hi = -1;
    for (char c : parts[1]) {
      if (!std::isxdigit((unsigned char)c)) continue;
      const int v = std::isdigit((unsigned char)c) ? c - '0' : (c | 0x20) - 'a' + 10;
      if (hi < 0) hi = v;
      else bin += (char)(hi << 4 | v), hi = -1;
    }
    parts[1] = bin;
  }
  parts[2] = pfa.substr(zeros);
  return true;
}

std::string pfbSegment(int type, const std::string& data) {
  std::string s = {'\x80', (char)type};
  const size_t n = data.size();
  for (int i = 0; i < 4; ++i) s += (char)((n >> (8 * i)) & 0xff);
  return s + data;
}

std::string fontStream(const std::string& data, const std::string& dictExtra) {
  return "<< /Length " + std::to_string(data.size()) + dictExtra + " >>\nstream\n" + data + "\nendstream";
}

const char* const kText = "BT /F1 28 Tf 10 120 Td (Hamburgefonstiv) Tj /F2 28 Tf 0 -40 Td (Sphinx quartz) Tj ET";
const char* const kWidths = "/FirstChar 32 /LastChar 126 /Widths [278 278 355 556 556 889 667 191 333 333 389 584 278 "
                            "333 278 278 556 556 556 556 556 556 556 556 556 556 278 278 584 584 584 556 1015 667 "
                            "667 722 722 667 611 778 722 278 500 667 556 833 722 778 667 778 722 667 611 722 667 "
                            "944 667 667 611 278 278 278 469 556 333 556 556 500 556 556 278 556 556 222 222 500 "
                            "222 833 556 556 556 556 333 500 278 556 500 722 500 500 500 334 584]";

// Two fonts over one Type 1 program in the form given: the first with the
// program, the second (a standard name) substituted.
std::string type1Pdf(const std::string& name, const std::string& program, const std::string& lengths,
                     const std::string& fontName = "NimbusSans-Regular") {
  return makePdf(name, kText, "<< /Font << /F1 5 0 R /F2 7 0 R >> >>", "[0 0 300 160]",
                 {"<< /Type /Font /Subtype /Type1 /BaseFont /" + fontName + " " + kWidths +
                      " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                  "<< /Type /FontDescriptor /FontName /" + fontName +
                      " /Flags 32 /FontBBox [-200 -300 1100 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                      "/CapHeight 700 /StemV 80 /FontFile 8 0 R >>",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                  fontStream(program, lengths)});
}

struct Fixture {
  std::string label;
  std::string path;
  bool render;  // compared with the raster device
  bool cidOrPattern = false;  // compared at level code 4 too
  bool metrics = false;  // fails without the document's widths in the job
};

struct Sabotage {
  std::string job;
  size_t row;
  const char* what;
};

// The job with the document's metrics taken out of the printed fonts: CID
// fonts lose their CDevProc, or simple fonts their /Metrics (the text
// operator then spreads each string's width evenly again).
std::string withoutDocumentMetrics(std::string ps, bool cid) {
  const std::string from = cid ? "/CDevProc [" : " _mw\n", to = cid ? "/XDevProc [" : " pop pop\n";
  for (size_t p = ps.find(from); p != std::string::npos; p = ps.find(from, p + to.size())) ps.replace(p, from.size(), to);
  // Fonts defined from a program's first font copy what it holds.
  const std::string copied = "/CDevProc /CDevProc load", renamed = "/XDevProc /XDevProc load";
  for (size_t p = ps.find(copied); cid && p != std::string::npos; p = ps.find(copied, p + renamed.size()))
    ps.replace(p, copied.size(), renamed);
  return ps;
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> f;
  for (const char* name : {"font/cairo", "font/handmade", "font/reportlab", "text/cairo", "text/cjk", "text/cid",
                           "text/ttf", "text/type3", "text/pattern_text", "render_faults/otto_programs",
                           "render_faults/embedded_cmap", "render_faults/cid_metrics", "textout/mac-expert"})
    f.push_back({name, dataDir + name + ".pdf", true,
                 std::string(name) == "font/handmade" || std::string(name) == "text/cjk" ||
                     std::string(name) == "text/cid" || std::string(name) == "text/pattern_text" ||
                     std::string(name) == "render_faults/otto_programs" ||
                     std::string(name) == "render_faults/embedded_cmap" ||
                     std::string(name) == "render_faults/cid_metrics",
                 std::string(name) == "font/handmade" || std::string(name) == "render_faults/cid_metrics"});
  std::string parts[3];
  if (splitPfa(readFile(kUrwSans), parts)) {
    const std::string pfb = pfbSegment(1, parts[0]) + pfbSegment(2, parts[1]) + pfbSegment(1, parts[2]) + "\x80\x03";
    const std::string lengths = " /Length1 " + std::to_string(parts[0].size()) + " /Length2 " +
                                std::to_string(parts[1].size()) + " /Length3 " + std::to_string(parts[2].size());
    f.push_back({"made/type1", type1Pdf("psfont_type1", parts[0] + parts[1] + parts[2], lengths), true});
    f.push_back({"made/pfb", type1Pdf("psfont_pfb", pfb, " /Length1 0 /Length2 0 /Length3 0"), true});
    // Cut inside the encrypted part, the lengths still claiming it whole.
    f.push_back({"made/cut", type1Pdf("psfont_cut", parts[0] + parts[1].substr(0, parts[1].size() / 2), lengths),
                 false});
    // The encrypted part ending right at its "closefile" (as URW's
    // NimbusMonoPS-Italic does): gs read the trailer's zeros as the end
    // of that word, "undefined in eexec", until a line end was added.
    {
      uint16_t r = 55665;
      std::string plain;
      for (unsigned char c : parts[1]) {
        plain += (char)(c ^ (r >> 8));
        r = (uint16_t)((c + r) * 52845u + 22719u);
      }
      const size_t end = plain.rfind("closefile");
      if (end != std::string::npos) {
        const std::string cut = parts[1].substr(0, end + 9);
        const std::string cutLengths = " /Length1 " + std::to_string(parts[0].size()) + " /Length2 " +
                                       std::to_string(cut.size()) + " /Length3 " + std::to_string(parts[2].size());
        // Not compared with the raster device: it draws nothing for this
        // program (its own matter, left open).
        f.push_back({"made/closefile_end", type1Pdf("psfont_closefile_end", parts[0] + cut + parts[2], cutLengths),
                     false});
      }
    }
    // A font name that would end the name and run code if written raw.
    f.push_back({"made/hostile",
                 type1Pdf("psfont_hostile", parts[0] + parts[1] + parts[2], lengths,
                          "Evil#29#20#28#0a#25#25EOF#0ashowpage#20#7b#7d"),
                 true});
  }
  // Embedded programs under names holding a space and a '#' (TrueType,
  // CID TrueType, Type 1C, CID CFF): each is defined under the name its
  // font looks it up by.
  {
    const std::string ttf = readFile((dataDir + "font/tt-unicode.ttf").c_str());
    const std::string cff = readFile((dataDir + "font/cff-custom.cff").c_str());
    const std::string cidCff = readFile((dataDir + "fontfile/tiny-cid.cff").c_str());
    auto widths = [](int n) {
      std::string w;
      for (int i = 0; i < n; ++i) w += "700 ";
      return w;
    };
    f.push_back({"made/spaced_names",
                 makePdf("psfont_spaced_names",
                         "BT /F1 30 Tf 10 160 Td (A\351A) Tj /F2 30 Tf 0 -45 Td <000200030004> Tj "
                         "/F3 30 Tf 0 -45 Td (ABC) Tj /F4 30 Tf 0 -45 Td <0001000200050007> Tj ET",
                         "<< /Font << /F1 5 0 R /F2 8 0 R /F3 12 0 R /F4 15 0 R >> >>", "[0 0 200 200]",
                         {"<< /Type /Font /Subtype /TrueType /BaseFont /Times#20New#20Roman /FirstChar 65 /LastChar "
                          "233 /Widths [" + widths(169) + "] /Encoding "
                          "/WinAnsiEncoding /FontDescriptor 6 0 R >>",
                          fontDescriptor("Times#20New#20Roman", "FontFile2 7 0 R"),
                          fontStream(ttf, " /Length1 " + std::to_string(ttf.size())),
                          "<< /Type /Font /Subtype /Type0 /BaseFont /MS#20Gothic#23Bold /Encoding /Identity-H "
                          "/DescendantFonts [9 0 R] >>",
                          cidFontDict("CIDFontType2", "MS#20Gothic#23Bold", 10, " /CIDToGIDMap /Identity"),
                          fontDescriptor("MS#20Gothic#23Bold", "FontFile2 11 0 R"),
                          fontStream(ttf, " /Length1 " + std::to_string(ttf.size())),
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Cff#20Prog#23 /FirstChar 65 /LastChar 67 "
                          "/Widths [700 700 700] /FontDescriptor 13 0 R >>",
                          fontDescriptor("Cff#20Prog#23", "FontFile3 14 0 R"),
                          fontStream(cff, " /Subtype /Type1C"),
                          "<< /Type /Font /Subtype /Type0 /BaseFont /Tiny#20CID /Encoding /Identity-H "
                          "/DescendantFonts [16 0 R] >>",
                          cidFontDict("CIDFontType0", "Tiny#20CID", 17, ""),
                          fontDescriptor("Tiny#20CID", "FontFile3 18 0 R"),
                          fontStream(cidCff, " /Subtype /CIDFontType0C")}),
                 true, true});
  }
  // A CID font without a program: its text is skipped, the rest printed.
  f.push_back({"made/cid_missing",
               makePdf("psfont_cid_missing", "BT /F1 20 Tf 10 50 Td <00410042> Tj /F2 20 Tf (Shown) Tj ET",
                       "<< /Font << /F1 5 0 R /F2 7 0 R >> >>", "[0 0 200 100]",
                       {"<< /Type /Font /Subtype /Type0 /BaseFont /NoSuchCID /Encoding /Identity-H "
                        "/DescendantFonts [6 0 R] >>",
                        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NoSuchCID /CIDSystemInfo << /Registry "
                        "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}),
               false});
  return f;
}

// Resource structure: every begun resource ends, each font resource is
// written once and supplied in the trailer.
void checkFontResources(const std::string& ps, const std::string& label) {
  EXPECT_EQ(countOf(ps, "%%BeginResource:"), countOf(ps, "%%EndResource")) << label;
  for (size_t p = ps.find("%%BeginResource: font "); p != std::string::npos;
       p = ps.find("%%BeginResource: font ", p + 1)) {
    const size_t s = p + 22;
    const std::string name = ps.substr(s, ps.find('\n', s) - s);
    EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font " + name + "\n")) << label << " " << name;
    EXPECT_EQ(1u, countOf(ps, "%%+ font " + name + "\n")) << label << " " << name;
  }
}

// The standard fonts' substitutes, as pgrender and pgps take them.
void addUrwFonts(EngineSettings* settings) {
  pgtool::addDisplayFonts(settings, pgtool::withStandardFonts(PG_TOOL_URW_FOLDER, {}));
}

TEST(FontResources, LevelCodesRunCleanWithEachFileOnce) {
  const std::vector<Fixture> all = fixtures();
  std::vector<std::string> level2Jobs;
  for (int level : {0, 2, 4}) {
    SettingsScope scope(level);
    addUrwFonts(scope.settings.get());
    std::vector<std::string> jobs;
    for (const Fixture& f : all) {
      jobs.push_back(printPdf(f.path));
      const std::string& ps = jobs.back();
      ASSERT_FALSE(ps.empty()) << f.label;
      const auto problems = checkDsc(ps);
      EXPECT_TRUE(problems.empty()) << f.label << " at " << level << ": " << problems.front();
      checkFontResources(ps, f.label + " at " + std::to_string(level));
      const std::string where = f.label + " at " + std::to_string(level);
      if (f.label == "made/type1" || f.label == "made/pfb") {
        // The program with its encrypted part as hexadecimal text.
        EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font NimbusSans-Regular\n")) << where;
        EXPECT_NE(std::string::npos, ps.find("currentfile eexec")) << where;
        EXPECT_EQ(std::string::npos, ps.find('\x80')) << where;
        EXPECT_NE(std::string::npos, ps.find("/F5_0 /NimbusSans-Regular 1 1\n")) << where;
        // Lines of 32 bytes, the last one shorter, then the zeros.
        const size_t from = ps.find('\n', ps.find("currentfile eexec")) + 1;
        const size_t zeros = ps.find("\n0000000000000000000000000000000000000000000000000000000000000000\n", from);
        ASSERT_NE(std::string::npos, zeros) << where;
        size_t lines = 0, shortLines = 0;
        for (size_t p = from; p < zeros;) {
          const size_t e = ps.find('\n', p);
          ++lines;
          if (e - p != 64) ++shortLines;
          EXPECT_LE(e - p, 64u) << where;
          p = e + 1;
        }
        EXPECT_GT(lines, 100u) << where;
        EXPECT_LE(shortLines, 1u) << where;
      } else if (f.label == "made/cut") {
        // Never sent: the standard substitute from the settings' file takes
        // its place, written once for both fonts under the name it stands for.
        EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font ")) << where;
        EXPECT_EQ(1u, countOf(ps, "currentfile eexec")) << where;
        EXPECT_NE(std::string::npos, ps.find("/F5_0 /Helvetica ")) << where;
        EXPECT_NE(std::string::npos, ps.find("/F7_0 /Helvetica 1 1\n")) << where;
      } else if (f.label == "made/hostile") {
        EXPECT_EQ(std::string::npos, ps.find("Evil)")) << where;
        EXPECT_EQ(std::string::npos, ps.find("\nshowpage {}")) << where;
        EXPECT_EQ(1u, countOf(ps, "%%EOF")) << where;
      } else if (f.label == "made/spaced_names") {
        // Defined and looked up under one name, escaped once.
        EXPECT_NE(std::string::npos, ps.find("/F5_0 /Times#20New#20Roman 1 1\n")) << where;
        EXPECT_NE(std::string::npos, ps.find("/FontName /Times#20New#20Roman def\n")) << where;
        EXPECT_EQ(std::string::npos, ps.find("#2320")) << where;
      } else if (f.label == "made/cid_missing") {
        EXPECT_EQ(std::string::npos, ps.find("/F5_0")) << where;
        EXPECT_EQ(std::string::npos, ps.find(" Tj16\n")) << where;
        EXPECT_NE(std::string::npos, ps.find("(Shown)")) << where;
      }
    }
    if (level == 2) level2Jobs = jobs;
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript(level2Jobs)) << "level code 2";
}

// The definition lines: a TrueType file shared by two fonts is written once;
// the second, which has no encoding of its own (c00 to cff), is defined as
// "_0" from the first with its own CharStrings;
// a code whose glyph is 0 is left out of the string but not of its advance;
// "Helvetica" is taken as it stands, a bold serif font of another name from
// Times-Bold scaled by its "m" (0.85 / 0.833; one width alone would make it
// fixed-pitch, Courier); .notdef at code 32 is written
// "space"; an XObject that lists itself is prepared once.
TEST(FontResources, DefinitionLines) {
  SettingsScope scope(2);
  const std::string ttf = readFile((dataDir + "font/tt-unicode.ttf").c_str());
  ASSERT_FALSE(ttf.empty());
  const std::string path = makePdf(
      "psfont_lines",
      "BT /F1 10 Tf 10 80 Td (AB) Tj /F2 10 Tf (AB) Tj /F3 10 Tf (m) Tj /F4 10 Tf (m) Tj ET /X Do",
      "<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R >> /XObject << /X 11 0 R >> >>", "[0 0 200 100]",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /TtUni /FirstChar 65 /LastChar 66 /Widths [600 700] "
       "/Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>",
       "<< /Type /Font /Subtype /TrueType /BaseFont /TtUni /FirstChar 65 /LastChar 66 /Widths [600 700] "
       "/FontDescriptor 9 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /MyBoldSerif /FirstChar 108 /LastChar 109 /Widths [300 850] "
       "/Encoding << /Differences [32 /.notdef] >> /FontDescriptor 12 0 R >>",
       "<< /Type /FontDescriptor /FontName /TtUni /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
       "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 10 0 R >>",
       fontStream(ttf, " /Length1 " + std::to_string(ttf.size())),
       "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X 11 0 R >> "
       "/Font << /F3 7 0 R >> >> /Length 37 >>\nstream\nBT /F3 10 Tf 10 10 Td (form) Tj ET\n\nendstream",
       "<< /Type /FontDescriptor /FontName /MyBoldSerif /Flags 262146 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
       "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"});
  const std::string ps = printPdf(path);
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font TtUni\n"));
  EXPECT_EQ(0u, countOf(ps, "%%BeginResource: font TtUni_0\n"));
  EXPECT_EQ(1u, countOf(ps, "/FontType 42 def"));
  EXPECT_NE(std::string::npos, ps.find("\n/TtUni_0 257 dict dup begin\n/.notdef 0 def\n"));
  EXPECT_NE(std::string::npos, ps.find(" def\nend /TtUni _dcs\n/F6_0 /TtUni_0 1 1\n"));
  EXPECT_NE(std::string::npos, ps.find("/F5_0 /TtUni 1 1\n[ /"));
  EXPECT_NE(std::string::npos, ps.find("/F6_0 /TtUni_0 1 1\n[ /c00 /c01 /c02 /c03 /c04 /c05 /c06 /c07\n"));
  EXPECT_NE(std::string::npos, ps.find("  /cf8 /cf9 /cfa /cfb /cfc /cfd /cfe /cff]\n_mf\n"));
  // Glyph 0 for B in both fonts: the byte goes, its width stays (6 + 7).
  EXPECT_EQ(2u, countOf(ps, "\n(A) 13 Tj\n"));
  EXPECT_NE(std::string::npos, ps.find("/F7_0 /Helvetica 1 1\n[ /"));
  EXPECT_NE(std::string::npos, ps.find("/F8_0 /Times-Bold 1.0204 1\n[ /"));
  const size_t f8 = ps.find("/F8_0 /Times-Bold");
  ASSERT_NE(std::string::npos, f8);
  // The fifth line holds codes 32 to 39.
  size_t line = f8;
  for (int i = 0; i < 5; ++i) line = ps.find('\n', line) + 1;
  EXPECT_EQ("  /space /exclam /quotedbl /numbersign /dollar /percent /ampersand /quoteright\n",
            ps.substr(line, ps.find('\n', line) + 1 - line));
  EXPECT_EQ(1u, countOf(ps, "/F7_0 /Helvetica"));
  const auto problems = checkDsc(ps);
  EXPECT_TRUE(problems.empty()) << problems.front();
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript({ps}));
}

// Text shown in a pattern colour is painted through the pattern: the string
// first only moves the text position (mode 3, or 7 inside a text clip), then
// inside a saved state it becomes the clip (mode 7, Tclip; its stroked
// outline, Ws, for a stroke pattern) over which the pattern is painted; a
// side in a plain colour follows in its own mode, fill before stroke.
// Invisible text moves the position for the next string.
TEST(TextShowing, PatternColoursAndInvisibleText) {
  SettingsScope scope(2);
  const std::string path = makePdf(
      "psfont_pattern_text",
      "/Pattern cs /P scn BT /F1 20 Tf 10 50 Td (Hi) Tj ET "
      "0 G 2 w BT /F1 20 Tf 10 20 Td 2 Tr (Hi) Tj ET "
      "0 g BT /F1 20 Tf 100 20 Td 3 Tr (ab) Tj 0 Tr (cd) Tj ET",
      "<< /Font << /F1 5 0 R >> /Pattern << /P 6 0 R >> >>", "[0 0 200 100]",
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 6 6] /XStep 6 /YStep 6 /Resources << >> "
       "/Length 44 >>\nstream\n1 0 0 rg 0 0 3 6 re f 0 0 1 rg 3 0 3 6 re f\nendstream"});
  const std::string ps = printPdf(path);
  ASSERT_FALSE(ps.empty());
  const size_t first = ps.find("3 Tr\n(Hi) ");
  ASSERT_NE(std::string::npos, first);
  const size_t clip = ps.find("q\nnewpath\n7 Tr\n10 50 m\n(Hi) ", first);
  ASSERT_NE(std::string::npos, clip);
  EXPECT_NE(std::string::npos, ps.find(" Tj\nTclip\n", clip));
  // Mode 2: the pattern fills, then the outline is stroked in black.
  const size_t second = ps.find("q\nnewpath\n7 Tr\n10 20 m\n(Hi) ", clip + 1);
  ASSERT_NE(std::string::npos, second);
  const size_t stroke = ps.find("q\n1 Tr\n10 20 m\n(Hi) ", second);
  EXPECT_NE(std::string::npos, stroke);
  EXPECT_EQ(std::string::npos, ps.find("Ws\n", clip));
  // Invisible text writes no string; the next one starts after it (two
  // Helvetica glyphs of 0.556 at 20 points).
  EXPECT_EQ(std::string::npos, ps.find("(ab)"));
  EXPECT_NE(std::string::npos, ps.find("0 Tr\n122.24 20 m\n(cd) "));
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript({ps}));
}

// Every shown string starts where its text matrix puts it, whatever the
// PostScript current point is. Each row of the page lost it before: text
// outside BT and ET (no current point: nocurrentpoint, the job stopped),
// after a path painted inside BT (painting clears it), a TJ that begins
// with a shift and invisible text after such a path (both moved a current
// point that was not there), after Td inside q ... Q (the restore brought
// back the text object's start: "Restored" printed at its line's origin),
// and after a cm between Td and Tj (the current point stayed where Td had
// put it on the device). Each level code runs clean in gs, and gs puts each
// row's ink where the raster device does.
TEST(TextShowing, EveryStringStartsAtItsTextPosition) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const char* const paint = "250 190 m 255 195 l S ";
  const std::string content = std::string("q 1 0 0 1 30 20 cm /F1 16 Tf (Outside) Tj Q ") +
                              "BT /F1 16 Tf 30 50 Td " + paint + "(Painted) Tj ET " +
                              "BT /F1 16 Tf q 30 80 Td Q (Restored) Tj ET " +
                              "BT /F1 16 Tf 30 110 Td " + paint + "[-2000 (Shifted)] TJ ET " +
                              "BT /F1 16 Tf 30 140 Td " + paint + "3 Tr (inv) Tj 0 Tr (Visible) Tj ET " +
                              "BT /F1 16 Tf 30 170 Td q 1 0 0 1 100 0 cm (Moved) Tj Q ET";
  const std::string path = makePdf("psfont_text_position", content,
                                   "<< /Font << /F1 5 0 R >> >>", "[0 0 300 200]",
                                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const std::vector<std::string> jobs = printAtLevels(path, {0, 1, 2, 3, 4, 5});
  for (const std::string& job : jobs) ASSERT_FALSE(job.empty());
  EXPECT_EQ("", runGhostscript(jobs));
  SettingsScope scope(2);
  addUrwFonts(scope.settings.get());
  imagetest::Rgb ours, theirs;
  ASSERT_TRUE(imagetest::renderPage(path, 72, &ours));
  const std::string prefix = scratchDir() + "pstextpos";
  ASSERT_EQ("", renderWithGhostscript({jobs[2]}, 72, prefix, true));
  ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs));
  ASSERT_EQ(ours.width, theirs.width);
  ASSERT_EQ(ours.height, theirs.height);
  // The inked columns of each row's band (from 4 below its baseline to 14
  // above), left to right.
  auto inkSpan = [](const imagetest::Rgb& img, int baseline, int* left, int* right) {
    *left = img.width, *right = -1;
    for (int y = img.height - baseline - 14; y < img.height - baseline + 4; ++y)
      for (int x = 0; x < img.width - 60; ++x)
        if (imagetest::carriesInk(img.at(x, y))) *left = std::min(*left, x), *right = std::max(*right, x);
  };
  for (int baseline : {20, 50, 80, 110, 140, 170}) {
    int l1, r1, l2, r2;
    inkSpan(ours, baseline, &l1, &r1);
    inkSpan(theirs, baseline, &l2, &r2);
    EXPECT_LT(l1, r1) << "row " << baseline << " drawn";
    EXPECT_NEAR(l1, l2, 2) << "row " << baseline;
    EXPECT_NEAR(r1, r2, 3) << "row " << baseline;
  }
}

// Type 3 fonts the printer could not show. Z has a font matrix of zeros:
// the raster device draws nothing, gs stopped the job at setcharwidth
// (undefinedresult). R's glyph shows itself at half size beside its square
// and D's shows itself twice above (a cached glyph): the glyph procedures
// called each other until gs's execution stack overflowed, and a glyph
// nested n deep ran 2^n times to measure strings. Each level code runs
// clean, and gs draws what the raster device draws: nothing for Z, R's
// chain of squares and D's tree where the raster device puts them.
TEST(TextShowing, Type3FontsWithoutSizeOrShowingThemselves) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  auto type3 = [](const std::string& matrix, int proc, const std::string& self) {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix " + matrix +
           " /CharProcs << /a " + std::to_string(proc) + " 0 R >> /Encoding << /Differences [97 /a] >> "
           "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /Font << " + self + " >> >> >>";
  };
  auto proc = [](const std::string& ops) {
    return "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
  };
  const std::string path = makePdf(
      "psfont_type3_nesting",
      "BT /Z 40 Tf 10 60 Td (a) Tj ET BT /R 20 Tf 10 10 Td (a) Tj ET BT /D 40 Tf 120 10 Td (a) Tj ET",
      "<< /Font << /Z 5 0 R /R 7 0 R /D 9 0 R >> >>", "[0 0 200 100]",
      {type3("[0 0 0 0 0 0]", 6, ""), proc("1000 0 d0 0 0 500 500 re f"),
       type3("[0.001 0 0 0.001 0 0]", 8, "/R 7 0 R"),
       proc("1000 0 d0 0 0 500 500 re f BT /R 500 Tf 600 0 Td (a) Tj ET"),
       type3("[0.001 0 0 0.001 0 0]", 10, "/D 9 0 R"),
       proc("1000 0 0 0 1000 1000 d1 0 0 400 400 re f BT /D 500 Tf 0 500 Td (aa) Tj ET")});
  const std::vector<std::string> jobs = printAtLevels(path, {0, 1, 2, 3, 4, 5});
  for (const std::string& job : jobs) ASSERT_FALSE(job.empty());
  EXPECT_EQ("", runGhostscript(jobs));
  imagetest::Rgb ours, theirs;
  {
    SettingsScope scope(2);
    ASSERT_TRUE(imagetest::renderPage(path, 144, &ours));
  }
  const std::string prefix = scratchDir() + "pstype3nest";
  ASSERT_EQ("", renderWithGhostscript({jobs[2]}, 144, prefix));
  ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs));
  ASSERT_EQ(ours.width, theirs.width);
  ASSERT_EQ(ours.height, theirs.height);
  // The inked box and pixel count within a region (pixels, top down).
  struct Ink {
    int x0, y0, x1, y1, count;
  };
  auto inkIn = [](const imagetest::Rgb& img, int rx0, int ry0, int rx1, int ry1) {
    Ink k{rx1, ry1, -1, -1, 0};
    for (int y = ry0; y < ry1; ++y)
      for (int x = rx0; x < rx1; ++x)
        if (imagetest::carriesInk(img.at(x, y))) {
          k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y), k.x1 = std::max(k.x1, x), k.y1 = std::max(k.y1, y);
          ++k.count;
        }
    return k;
  };
  EXPECT_EQ(0, inkIn(ours, 0, 0, 200, 120).count);
  EXPECT_EQ(0, inkIn(theirs, 0, 0, 200, 120).count);
  // R's chain: the squares at 20, 10, 5 ... points in a row.
  const Ink a = inkIn(ours, 0, 120, 200, 200), b = inkIn(theirs, 0, 120, 200, 200);
  EXPECT_GE(a.x1 - a.x0, 45);
  EXPECT_NEAR(a.x0, b.x0, 2);
  EXPECT_NEAR(a.x1, b.x1, 2);
  EXPECT_NEAR(a.y0, b.y0, 2);
  EXPECT_NEAR(a.y1, b.y1, 2);
  EXPECT_NEAR(a.count, b.count, a.count * 15 / 100);
  // D's outermost square (cached by both); the printer caches no nested
  // glyph, so its budget of runs ends the tree's branches sooner.
  const Ink c = inkIn(ours, 200, 146, 400, 200), d = inkIn(theirs, 200, 146, 400, 200);
  EXPECT_GE(c.count, 30 * 30);
  EXPECT_NEAR(c.count, d.count, c.count / 8);
  EXPECT_NEAR(c.x0, d.x0, 1);
  EXPECT_NEAR(c.x1, d.x1, 1);
}

// The job with two neighbouring glyphs of its page's first painted string
// swapped (two different codes; one byte each for simple fonts, two for CID
// fonts): each glyph then stands where the other belongs. False when the
// page shows no such string.
bool swapTwoGlyphs(const std::string& ps, std::string* out) {
  size_t pos = ps.find("\n%%Page:");
  while (pos != std::string::npos) {
    pos = ps.find("\n(", pos + 1);
    if (pos == std::string::npos) return false;
    const size_t open = pos + 1;
    // A string that only moves the text position (pattern text is painted
    // again, clipped, further on) shows nothing to swap.
    if (pos >= 5 && ps.compare(pos - 5, 5, "\n3 Tr") == 0) continue;
    std::string bytes;
    size_t i = open + 1;
    for (; i < ps.size() && ps[i] != ')'; ++i) {
      if (ps[i] != '\\') {
        bytes += ps[i];
        continue;
      }
      const char e = ps[++i];
      if (e >= '0' && e <= '7') {
        int v = 0;
        for (int k = 0; k < 3 && ps[i] >= '0' && ps[i] <= '7'; ++k, ++i) v = v * 8 + (ps[i] - '0');
        --i;
        bytes += (char)v;
      } else if (e != '\n') {
        bytes += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      }
    }
    const size_t lineEnd = ps.find('\n', i);
    const std::string tail = ps.substr(i + 1, lineEnd - i - 1);
    const bool cid = tail.size() > 5 && tail.compare(tail.size() - 5, 5, " Tj16") == 0;
    if (!cid && !(tail.size() > 3 && tail.compare(tail.size() - 3, 3, " Tj") == 0)) continue;
    const size_t unit = cid ? 2 : 1;
    for (size_t k = 0; k + 2 * unit <= bytes.size(); k += unit) {
      const std::string a = bytes.substr(k, unit), b = bytes.substr(k + unit, unit);
      if (a == b || a == " " || b == " ") continue;
      std::string swapped = bytes.substr(0, k) + b + a + bytes.substr(k + 2 * unit);
      std::string literal = "(";
      for (unsigned char c : swapped) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\%03o", c);
        literal += esc;
      }
      *out = ps.substr(0, open) + literal + ")" + ps.substr(i + 1);
      return true;
    }
  }
  return false;
}

// Limits from the figures measured against Ghostscript's renderings at 300
// dpi (each run prints them), plus a quarter and a little as the other
// device tests. Ghostscript draws TrueType outlines unhinted here, as the
// raster device does; at 150 dpi, or hinted, its stems fell a pixel from
// ours and a wrong glyph hid among them.
// Ghostscript leaves light seams between tiling cells (as in any pattern
// fill of these jobs, not only text).
const char* const kTilingSeams = "seams between tiling cells in gs";
const std::vector<imagetest::CaseLimits> kLimits = {
    {"font/cairo", 0.0045, 51.2, 9, nullptr},  // measured 0.0000, 40.91, 0
    // Flat-edged glyphs: gs's whole pixels against our anti-aliased edges,
    // and glyphs over 50 pixels high placed at whole pixels by the raster
    // device. It measured 0.2201, 57.79, 378 before the vertical metrics
    // (W2, DW2) reached the printed font, 0.0772, 23.40, 150 before the
    // widths (W) did.
    {"font/handmade", 0.0515, 22.4, 127, nullptr},  // measured 0.0396, 17.10, 99
    {"font/reportlab", 0.0045, 47.0, 9, nullptr},  // measured 0.0000, 37.52, 0
    {"text/cairo", 0.0045, 39.3, 9, nullptr},  // measured 0.0000, 31.35, 0
    {"text/cjk", 0.0045, 94.1, 57, nullptr},  // measured 0.0004, 75.23, 45
    {"text/cid", 0.0045, 60.4, 9, nullptr},  // measured 0.0001, 48.28, 1
    {"text/ttf", 0.0045, 39.4, 9, nullptr},  // measured 0.0000, 31.48, 0
    // Ghostscript draws Type 3 glyphs (fills inside their procedures) with
    // whole-pixel edges, the raster device with anti-aliased ones: an edge
    // pixel of ours can be 90 levels from both neighbours in gs's picture.
    {"text/type3", 0.0045, 3.8, 9, nullptr, 100},  // measured 0.0000, 2.98, 0
    {"text/pattern_text", 0.0419, 7.4, 525, kTilingSeams},  // measured 0.0335, 5.90, 420
    {"render_faults/otto_programs", 0.0045, 0.5, 9, nullptr},  // measured 0.0000, 0.34, 0
    {"render_faults/embedded_cmap", 0.0045, 0.5, 9, nullptr},  // measured 0.0000, 0.28, 0
    {"render_faults/cid_metrics", 0.0045, 14.9, 91, nullptr},  // measured 0.0024, 11.10, 70
    // Bars of glyphs: gs's whole-pixel edges against our anti-aliased ones.
    {"textout/mac-expert", 0.0045, 18.0, 9, nullptr},  // measured 0.0000, 14.38, 0
    {"made/type1", 0.0045, 45.7, 9, nullptr},  // measured 0.0000, 36.55, 0
    {"made/pfb", 0.0045, 45.7, 9, nullptr},  // measured 0.0000, 36.55, 0
    {"made/tt_display", 0.0045, 41.9, 9, nullptr},  // measured 0.0000, 33.51, 0
    {"made/hostile", 0.0045, 45.7, 9, nullptr},  // measured 0.0000, 36.55, 0
    {"made/spaced_names", 0.0045, 9.1, 9, nullptr},  // measured 0.0000, 7.27, 0
};

// One row a fixture: at level code 4 the CID fonts are CIDFontType 0 and 2
// fonts rather than Type 0 fonts of base fonts, and measure the same.
imagetest::Tolerance limitsOf(const std::string& label) { return imagetest::limitsFor(kLimits, label, 64, 1); }

// The paper is the page's size in whole points, the page centred on it: at
// 300 dpi gs's picture can be two pixels narrower than ours. Both keep
// their common top-left area.
void cropToCommon(imagetest::Rgb* a, imagetest::Rgb* b) {
  const int w = std::min(a->width, b->width), h = std::min(a->height, b->height);
  for (imagetest::Rgb* img : {a, b}) {
    if (img->width == w && img->height == h) continue;
    imagetest::Rgb c;
    c.width = w, c.height = h;
    c.px.resize((size_t)w * h * 3);
    for (int y = 0; y < h; ++y) std::copy(img->at(0, y), img->at(0, y) + (size_t)w * 3, c.at(0, y));
    *img = c;
  }
}

TEST(FontResources, GhostscriptRendersLikeTheRasterDevice) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const int dpi = 300;
  std::vector<Fixture> shown;
  for (const Fixture& f : fixtures())
    if (f.render) shown.push_back(f);
  std::vector<imagetest::Rgb> ours(shown.size());
  {
    SettingsScope scope(2);
    addUrwFonts(scope.settings.get());
    for (size_t i = 0; i < shown.size(); ++i)
      ASSERT_TRUE(imagetest::renderPage(shown[i].path, dpi, &ours[i])) << shown[i].label;
  }
  for (int level : {2, 4}) {
    SettingsScope scope(level);
    addUrwFonts(scope.settings.get());
    std::vector<std::string> jobs;
    std::vector<size_t> row;
    std::vector<Sabotage> sabotaged;
    for (size_t i = 0; i < shown.size(); ++i) {
      // Level code 4 writes CID fonts and patterns its own way; the other
      // fixtures' jobs are those of code 2.
      if (level == 4 && !shown[i].cidOrPattern) continue;
      row.push_back(i);
      PrintOptions o;
      o.pagePaper = true;
      o.last = 1;
      jobs.push_back(printPdf(shown[i].path, o));
      ASSERT_FALSE(jobs.back().empty()) << shown[i].label;
      std::string s;
      if (level == 2) {
        EXPECT_TRUE(swapTwoGlyphs(jobs.back(), &s)) << shown[i].label;
        if (!s.empty()) sabotaged.push_back({s, i, "two glyphs swapped"});
      }
      // Both fixtures have CID fonts; cid_metrics has simple fonts too.
      for (bool cid : {true, false}) {
        if (!shown[i].metrics || (!cid && shown[i].label == "font/handmade")) continue;
        s = withoutDocumentMetrics(jobs.back(), cid);
        ASSERT_NE(s, jobs.back()) << shown[i].label;
        sabotaged.push_back({s, i, cid ? "no CID font metrics" : "no simple font metrics"});
      }
    }
    const std::string prefix = scratchDir() + "psfont" + std::to_string(level);
    ASSERT_EQ("", renderWithGhostscript(jobs, dpi, prefix, true)) << "level code " << level;
    for (size_t k = 0; k < row.size(); ++k) {
      const size_t i = row[k];
      imagetest::Rgb theirs;
      ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(k + 1) + ".png", &theirs)) << shown[i].label;
      ASSERT_LE(std::abs(theirs.width - ours[i].width) + std::abs(theirs.height - ours[i].height), 4) << shown[i].label;
      imagetest::Rgb mine = ours[i];
      cropToCommon(&mine, &theirs);
      const std::string label = shown[i].label + " " + std::to_string(level);
      EXPECT_EQ("", imagetest::matchReference(mine, theirs, limitsOf(shown[i].label), label));
    }
    if (sabotaged.empty()) continue;
    // Each row's comparison sees the fault made in the job it prints.
    std::vector<std::string> sabotagedJobs;
    for (const Sabotage& b : sabotaged) sabotagedJobs.push_back(b.job);
    ASSERT_EQ("", renderWithGhostscript(sabotagedJobs, dpi, prefix + "bad", true));
    for (size_t k = 0; k < sabotaged.size(); ++k) {
      const Fixture& f = shown[sabotaged[k].row];
      imagetest::Rgb theirs;
      ASSERT_TRUE(imagetest::readPng(prefix + "bad-" + std::to_string(k + 1) + ".png", &theirs)) << f.label;
      imagetest::Rgb mine = ours[sabotaged[k].row];
      cropToCommon(&mine, &theirs);
      imagetest::Comparison c;
      const imagetest::Tolerance t = limitsOf(f.label);
      ASSERT_TRUE(imagetest::compare(mine, theirs, &c, t.levels, t.radius));
      std::printf("%s %d, %s: mismatched %.4f, mean %.2f, worst group %lld\n", f.label.c_str(), level,
                  sabotaged[k].what, c.mismatchedShare, c.meanDifference, (long long)c.worstCluster);
      // A row whose difference is known sees the fault only where it stands
      // out from that difference.
      if (t.knownDifference.empty()) {
        EXPECT_FALSE(imagetest::within(c, t)) << f.label << ": " << sabotaged[k].what << " passes";
      }
    }
  }
}

// An embedded program of expert glyphs (small capitals, old-style figures,
// fractions) whose own encoding is the standard one, shown three times:
// through /MacExpertEncoding, through it as the BaseEncoding under
// Differences, and through Differences alone. The three lines draw the same
// glyphs on the screen and on paper; a font that misses the expert names
// draws nothing (the program has no glyphs of the standard names).
TEST(FontResources, MacExpertEncodingDrawsTheExpertGlyphs) {
  const std::string pdf = dataDir + "textout/mac-expert.pdf";
  const int dpi = 144;  // the baselines, 50 points apart, 100 pixels apart
  const int pageHeight = 160, control = 20;
  auto checkLines = [&](const imagetest::Rgb& img, int levels, const char* who) {
    SCOPED_TRACE(who);
    ASSERT_EQ(img.height, pageHeight * 2);
    // Rows from 16 points above a baseline to 2 below it.
    auto firstRow = [&](int baseline) { return (pageHeight - baseline - 16) * 2; };
    const int rows = 18 * 2;
    int64_t ink = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < img.width; ++x) ink += imagetest::carriesInk(img.at(x, firstRow(control) + y)) ? 1 : 0;
    EXPECT_GT(ink, 1500) << "the lines show their glyphs";
    for (int baseline : {120, 70}) {
      int64_t differing = 0;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < img.width; ++x)
          differing += imagetest::pixelsClose(img.at(x, firstRow(baseline) + y), img.at(x, firstRow(control) + y),
                                              levels) ? 0 : 1;
      EXPECT_EQ(0, differing) << "the line at " << baseline;
    }
  };
  imagetest::Rgb ours;
  {
    SettingsScope scope(2);
    ASSERT_TRUE(imagetest::renderPage(pdf, dpi, &ours));
  }
  checkLines(ours, 0, "raster device");
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  SettingsScope scope(2);
  PrintOptions o;
  o.pagePaper = true;
  o.last = 1;
  const std::string job = printPdf(pdf, o);
  ASSERT_FALSE(job.empty());
  const std::string prefix = scratchDir() + "psmacexpert";
  ASSERT_EQ("", renderWithGhostscript({job}, dpi, prefix, true));
  imagetest::Rgb theirs;
  ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs));
  checkLines(theirs, 16, "Ghostscript");
}

// An embedded TrueType font whose last loca entry lies below the one
// before (0 here): its Type 42 program held a glyf length counting bytes
// that were never written, every later table moved, and definefont failed
// with rangecheck (the job lost at levels 2 and 3). Every level code runs
// clean in gs, and gs and the raster device each draw the text as they
// draw it with the intact font.
TEST(FontResources, LastLocaEntryBelowTheOneBefore) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string intact = readFile((dataDir + "font/tt-unicode.ttf").c_str());
  std::vector<char> font(intact.begin(), intact.end());
  const size_t loca = fontfile_test::tableRecord(font, "loca");
  ASSERT_NE(0u, loca);
  // The last entry of the short loca table becomes 0.
  fontfile_test::putU16(font, fontfile_test::getU32(font, loca + 8) + fontfile_test::getU32(font, loca + 12) - 2, 0);
  const std::string damaged(font.begin(), font.end());
  std::vector<std::string> paths;
  for (const std::string* ttf : {&intact, (const std::string*)&damaged}) {
    paths.push_back(makePdf(
        ttf == &intact ? "psfont_loca_intact" : "psfont_loca_damaged", "BT /F1 40 Tf 10 30 Td (ABAB) Tj ET",
        "<< /Font << /F1 5 0 R >> >>", "[0 0 200 100]",
        {"<< /Type /Font /Subtype /TrueType /BaseFont /TtUni /FirstChar 65 /LastChar 66 /Widths [600 700] "
         "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
         "<< /Type /FontDescriptor /FontName /TtUni /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
         "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
         fontStream(*ttf, " /Length1 " + std::to_string(ttf->size()))}));
  }
  std::vector<std::string> jobs;
  for (int level = 0; level <= 5; ++level) {
    SettingsScope scope(level);
    PrintOptions o;
    o.pagePaper = true;
    jobs.push_back(printPdf(paths[1], o));
    ASSERT_NE(std::string::npos, jobs.back().find("%!PS-TrueTypeFont")) << level;
  }
  EXPECT_EQ("", runGhostscript(jobs));
  imagetest::Rgb ours[2], theirs[2];
  std::vector<std::string> level2;
  SettingsScope scope(2);
  PrintOptions o;
  o.pagePaper = true;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(imagetest::renderPage(paths[(size_t)i], 144, &ours[i]));
    level2.push_back(printPdf(paths[(size_t)i], o));
  }
  const std::string prefix = scratchDir() + "psloca";
  ASSERT_EQ("", renderWithGhostscript(level2, 144, prefix, true));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs[i]));
  EXPECT_TRUE(ours[0].px == ours[1].px) << "the raster device";
  EXPECT_TRUE(theirs[0].px == theirs[1].px) << "gs";
  int inked = 0;
  for (size_t k = 0; k < theirs[1].px.size(); k += 3) inked += imagetest::carriesInk(&theirs[1].px[k]) ? 1 : 0;
  EXPECT_GT(inked, 200);
}

// A TrueType program of 6,000 glyphs (DejaVu Sans), as a simple font and as
// a CID font: its sfnts array stays within a strict printer's operand stack
// (with a string a glyph the array stopped the job with stackoverflow), at
// every level code.
TEST(FontResources, LargeTrueTypeProgramsPrintOnAStrictPrinter) {
  const std::string ttf = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (ttf.empty()) GTEST_SKIP() << "no DejaVu fonts";
  const std::string path = makePdf(
      "psfont_large_truetype", "BT /F1 20 Tf 10 60 Td (Hello) Tj /F2 20 Tf 0 -40 Td <002b0048> Tj ET",
      "<< /Font << /F1 5 0 R /F2 6 0 R >> >>", "[0 0 200 100]",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /CIDToGIDMap /Identity >>",
       "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
       "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 R >>",
       fontStream(ttf, " /Length1 " + std::to_string(ttf.size()))});
  const std::vector<std::string> jobs = printAtLevels(path, {0, 1, 2, 3, 4, 5});
  for (size_t level = 0; level < jobs.size(); ++level) {
    ASSERT_FALSE(jobs[level].empty()) << "level code " << level;
    for (const std::string& problem : checkJobLimitsOnStrictPrinter(jobs[level]))
      ADD_FAILURE() << "level code " << level << ": " << problem;
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript(jobs, PrinterStack::strict));
}

// A vertical CID TrueType font's W2: three hundred ranges that the line
// does not use print like none (the array is built in pieces a printer's
// operand stack holds), while another position vector for the shown CIDs
// moves them.
TEST(FontResources, VerticalMetricsOfManyRanges) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  const std::string ttf = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (ttf.empty()) GTEST_SKIP() << "no DejaVu fonts";
  auto pdf = [&](const std::string& name, const std::string& w2) {
    return makePdf(name, "BT /F1 40 Tf 80 250 Td <002400250026> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                   "[0 0 200 300]",
                   {"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V "
                    "/DescendantFonts [6 0 R] >>",
                    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity "
                    "/DW2 [900 -1100] /W2 [" + w2 + "] >>",
                    "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
                    "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
                    fontStream(ttf, " /Length1 " + std::to_string(ttf.size()))});
  };
  std::string many;
  for (int i = 0; i < 300; ++i) many += std::to_string(1000 + 2 * i) + " " + std::to_string(1000 + 2 * i) + " -500 100 100 ";
  const std::string used = "36 37 -1300 300 800 ";
  const std::vector<std::string> paths = {pdf("psfont_w2_many", used + many), pdf("psfont_w2_few", used),
                                          pdf("psfont_w2_other", "36 37 -1300 100 300 ")};
  for (int level : {2, 4}) {
    SettingsScope scope(level);
    std::vector<std::string> jobs;
    PrintOptions o;
    o.pagePaper = true;
    for (const std::string& p : paths) jobs.push_back(printPdf(p, o));
    ASSERT_NE(std::string::npos, jobs[0].find("CDevProc")) << level;
    // No literal array of the job longer than 400 objects.
    size_t longest = 0, run = 0;
    for (size_t k = 0; k < jobs[0].size(); ++k) {
      const char c = jobs[0][k];
      if (c == '[' || c == ']' || c == '\n') run = 0;
      else if (c == ' ' && k + 1 < jobs[0].size() && !std::strchr(" []\n", jobs[0][k + 1]))
        longest = std::max(longest, ++run);
    }
    EXPECT_LE(longest, 400u) << level;
    const std::string prefix = scratchDir() + "psfont_w2_" + std::to_string(level);
    ASSERT_EQ("", renderWithGhostscript(jobs, 72, prefix)) << level;
    imagetest::Rgb img[3];
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(k + 1) + ".png", &img[k]));
    EXPECT_TRUE(img[0].px == img[1].px) << level;
    EXPECT_FALSE(img[1].px == img[2].px) << level;
  }
}

// A CID font's metrics in the job and the procedures that read them: the
// widths written as the document gives them (overlapping ranges as they
// stand, else neighbours of one width joined and the default's left out),
// and the CDevProc body, run by gs, finds for each CID what the raster
// device finds: the last range whose first CID is at most the CID (three
// chunks of ranges here), else the defaults, the default vx being half the
// glyph's own width; the results scaled to the glyph space.
TEST(FontResources, CidMetricsAsTheRasterDeviceFindsThem) {
  const std::string ttf = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (ttf.empty()) GTEST_SKIP() << "no DejaVu fonts";
  std::string w = "10 20 500 15 [600 610] 100 [";
  for (int i = 0; i < 300; ++i) w += i % 2 ? "710 " : "700 ";
  w += "] 5000 5000 900";
  auto cidFont = [&](const std::string& widths) {
    return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
           "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /CIDToGIDMap /Identity /DW 1000 /W [" +
           widths + "] /DW2 [880 -1100] /W2 [12 12 -800 100 900] >>";
  };
  const std::string path = makePdf(
      "psfont_cid_metrics", "BT /F1 20 Tf 10 50 Td <0024> Tj /F2 20 Tf <0024> Tj ET",
      "<< /Font << /F1 5 0 R /F2 6 0 R >> >>", "[0 0 200 100]",
      {"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [9 0 R] >>",
       cidFont(w),
       "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
       "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 10 0 R >>",
       cidFont("1 [500 500 500] 4 [1000 600]"), fontStream(ttf, " /Length1 " + std::to_string(ttf.size()))});
  std::string ps[2];
  for (int k : {0, 1}) {
    SettingsScope scope(k ? 4 : 2);
    PrintOptions o;
    o.pagePaper = true;
    ps[k] = printPdf(path, o);
    ASSERT_FALSE(ps[k].empty());
  }
  // Level code 2: Type 42 descendants turn their glyph names into CIDs;
  // level code 4: the CIDFont itself.
  EXPECT_NE(std::string::npos,
            ps[0].find("\n/CDevProc [ 0 /_cdn load /exec load /_cdx load aload pop 1 /_cdw load /exec load ] cvx def\n"));
  EXPECT_NE(std::string::npos, ps[1].find("\n/CDevProc [ /_cdx load aload pop 1 /_cdw load /exec load ] cvx def\n"));
  EXPECT_NE(std::string::npos, ps[0].find("\n/_cdx [ 912 array dup 0 [ 10 20 0.5 15 15 0.6 16 16 0.61 100 100 0.7 "
                                          "101 101 0.71 "));
  EXPECT_NE(std::string::npos, ps[0].find(" ] putinterval dup 390 [ 227 227 0.71 "));
  EXPECT_NE(std::string::npos, ps[0].find(" 5000 5000 0.9 ] putinterval 1 5 array dup 0 [ 12 12 -0.8 0.1 0.9 ] "
                                          "putinterval [ -1.1 0.88 ] ] def\n"));
  EXPECT_NE(std::string::npos, ps[0].find("\n/_cdx [ 6 array dup 0 [ 1 3 0.5 5 5 0.6 ] putinterval 1 5 array"));
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  const size_t from = ps[0].find("%%BeginResource: procset"), to = ps[0].find("%%EndResource\n", from);
  const size_t line = ps[0].find("\n/_cdx ") + 1;
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos && line != 0);
  struct Expected {
    int cid;
    double w0, w1y, vx, vy;
  };
  const Expected cases[] = {
      {5, 1, -1.1, 0.5, 0.88},      {10, 0.5, -1.1, 0.25, 0.88},  {12, 0.5, -0.8, 0.1, 0.9},
      {15, 0.6, -1.1, 0.3, 0.88},   {16, 0.61, -1.1, 0.305, 0.88}, {17, 1, -1.1, 0.5, 0.88},
      {21, 1, -1.1, 0.5, 0.88},     {100, 0.7, -1.1, 0.35, 0.88}, {227, 0.71, -1.1, 0.355, 0.88},
      {228, 0.7, -1.1, 0.35, 0.88}, {357, 0.71, -1.1, 0.355, 0.88}, {399, 0.71, -1.1, 0.355, 0.88},
      {400, 1, -1.1, 0.5, 0.88},    {5000, 0.9, -1.1, 0.45, 0.88}, {6000, 1, -1.1, 0.5, 0.88}};
  std::string program = ps[0].substr(from, to - from) + ps[0].substr(line, ps[0].find('\n', line) - line + 1) +
                        "PDF begin /_show { 10 array astore { =only ( ) print } forall (\\n) print } def\n";
  for (const Expected& e : cases)
    program += "1 2 3 4 5 6 7 8 9 10 " + std::to_string(e.cid) + " _cdx aload pop 1000 _cdw _show\n";
  program += "end\n";
  const std::string out = runGhostscript({program});
  std::vector<double> v;
  for (const char* p = out.c_str(); *p;) {
    char* end;
    const double d = std::strtod(p, &end);
    if (end == p) break;
    v.push_back(d);
    p = end;
  }
  ASSERT_EQ(10 * std::size(cases), v.size()) << out;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Expected& e = cases[k];
    const double want[10] = {1000 * e.w0, 2, 3, 4, 5, 6, 0, 1000 * e.w1y, 1000 * e.vx, 1000 * e.vy};
    for (int j = 0; j < 10; ++j) EXPECT_NEAR(want[j], v[10 * k + j], 1e-6) << "CID " << e.cid << " value " << j;
  }
}

// The same CFF program in fonts of other metrics (a CID font in each
// writing mode, a simple font) is written once as a CID font and once as a
// simple one; the second CID font is a copy of the first with its own
// metrics in its CDevProc.
TEST(FontResources, OneProgramForFontsOfOtherMetrics) {
  std::vector<std::string> jobs;
  for (int level : {2, 4}) {
    SettingsScope scope(level);
    PrintOptions o;
    o.pagePaper = true;
    const std::string ps = printPdf(dataDir + "render_faults/cid_metrics.pdf", o);
    EXPECT_EQ(2u, countOf(ps, "%%BeginResource: font OttoTest")) << level;
    EXPECT_EQ(1u, countOf(ps, level == 2 ? "\n/OttoTest_1 /OttoTest _dcf\n" : "\n/OttoTest_1 /OttoTest _dcc\n"))
        << level;
    EXPECT_EQ(2u, countOf(ps, "\n/_cdx [ 9 array dup 0 [ 1 1 1 2 2 0.35 3 4 0.5 ] putinterval 0.7 ")) << level;
    jobs.push_back(ps);
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  EXPECT_EQ("", runGhostscript(jobs));
}

// TrueType display fonts of the settings stand in for fonts that are not
// embedded, as in the raster device: the one of the font's own name drawn
// unscaled, else the one of its resident name; each file is written once,
// a further font of other glyphs (its encoding and code-to-glyph map) a
// copy of the first with its own CharStrings, and gs's rendering
// agrees with the raster device's while two swapped glyphs do not. The
// serif file stands in with the sans widths of the document: each glyph
// advances by the document's width (/Metrics), not the file's.
TEST(FontResources, TrueTypeDisplayFontsAsSubstitutes) {
  const std::string sans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  const std::string serif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
  if (readFile(sans.c_str()).empty() || readFile(serif.c_str()).empty()) GTEST_SKIP() << "no Liberation fonts";
  SettingsScope scope(2);
  for (const auto& f : {std::make_pair("Helvetica", sans), std::make_pair("Palatino", serif)}) {
    DisplayFontParam* p = new DisplayFontParam(new GString(f.first), DisplayFontParam::trueType);
    p->path = new GString(f.second.c_str());
    scope.settings->addDisplayFont(p);
  }
  const std::string path = makePdf(
      "psfont_tt_display",
      "BT /F1 24 Tf 10 120 Td (Hamburgefonstiv) Tj /F2 24 Tf 0 -40 Td (Sphinx quartz) Tj "
      "/F3 24 Tf 0 -40 Td (Jackdaws love) Tj ET",
      "<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >>", "[0 0 300 160]",
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
       std::string("<< /Type /Font /Subtype /TrueType /BaseFont /Palatino ") + kWidths +
           " /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>",
       std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ") + kWidths + " >>",
       "<< /Type /FontDescriptor /FontName /Palatino /Flags 34 /FontBBox [-200 -300 1100 1000] /ItalicAngle 0 "
       "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"});
  PrintOptions o;
  o.pagePaper = true;
  const std::string ps = printPdf(path, o);
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font Helvetica\n"));
  EXPECT_EQ(0u, countOf(ps, "%%BeginResource: font Helvetica_0\n"));
  EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font Palatino\n"));
  EXPECT_EQ(2u, countOf(ps, "/FontType 42 def"));
  EXPECT_EQ(1u, countOf(ps, "end /Helvetica _dcs\n"));
  EXPECT_NE(std::string::npos, ps.find("/F5_0 /Helvetica 1 1\n"));
  EXPECT_NE(std::string::npos, ps.find("/F6_0 /Palatino 1 1\n"));
  EXPECT_NE(std::string::npos, ps.find("/F6_0 [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"));
  EXPECT_EQ(3u, countOf(ps, "] _mw\n"));
  checkFontResources(ps, "tt display");
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  std::string swapped;
  ASSERT_TRUE(swapTwoGlyphs(ps, &swapped));
  const std::string prefix = scratchDir() + "psfont_ttd";
  ASSERT_EQ("", renderWithGhostscript({ps, swapped}, 300, prefix, true));
  imagetest::Rgb ours, theirs, sabotaged;
  ASSERT_TRUE(imagetest::renderPage(path, 300, &ours));
  ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs));
  ASSERT_TRUE(imagetest::readPng(prefix + "-2.png", &sabotaged));
  imagetest::Rgb mine = ours;
  cropToCommon(&mine, &theirs);
  cropToCommon(&ours, &sabotaged);
  const imagetest::Tolerance t = limitsOf("made/tt_display");
  EXPECT_EQ("", imagetest::matchReference(mine, theirs, t, "made/tt_display"));
  imagetest::Comparison c;
  ASSERT_TRUE(imagetest::compare(ours, sabotaged, &c, t.levels, t.radius));
  std::printf("made/tt_display, two glyphs swapped: mismatched %.4f, mean %.2f, worst group %lld\n",
              c.mismatchedShare, c.meanDifference, (long long)c.worstCluster);
  EXPECT_FALSE(imagetest::within(c, t));
}

// Type 1 programs that read or close the job that carries them: a reader
// of currentfile (readstring, readline, a SubFileDecode filter), closefile
// inside a procedure or before the program's end, eexec again, in the clear
// text, in the encrypted part, in a text segment of a PFB between its
// "eexec" and its binary part or after the encrypted part. Sent as they
// are, each lost the job or its pages (/undefined in --eexec--, /ioerror,
// /invalidaccess). Nothing of a program's own text reaches the job: each
// is written again from its parts, so at every level code both pages
// print, with the program's glyph (a square) and the square drawn after
// the text.
TEST(FontResources, Type1ProgramsThatReadOrCloseTheJobPrintEveryPage) {
  const std::string pfb = readFile((dataDir + "font/hostile-type1.pfb").c_str());
  const std::vector<std::string> segments = pfbSegments(pfb);  // clear text, encrypted part, trailer
  ASSERT_EQ(3u, segments.size());
  const std::string clear = segments[0], plain = type1Decrypt(segments[1]);
  const size_t clearAt = clear.find("currentdict end\n");
  const std::string privateLine = "dup /Private 8 dict dup begin\n";
  const size_t plainAt = plain.find(privateLine);
  ASSERT_NE(std::string::npos, clearAt);
  ASSERT_NE(std::string::npos, plainAt);
  enum Form { withLengths, threeBinarySegments, textBetween, codeAfter };
  const struct Variant {
    const char* label;
    std::string clearCode, encryptedCode;
    Form form;
  } variants[] = {
      {"readstring in the clear text", "currentfile 64 string readstring pop pop\n", "", withLengths},
      {"readline in the clear text", "currentfile 255 string readline\n", "", withLengths},
      {"a SubFileDecode filter", "currentfile 0 (showpage) /SubFileDecode filter flushfile\n", "", withLengths},
      {"closefile inside a procedure", "/cf { currentfile closefile } def cf\n", "", withLengths},
      {"a second eexec in the clear text", "currentfile eexec\n", "", withLengths},
      {"readstring in the encrypted part", "", "currentfile 64 string readstring pop pop\n", withLengths},
      {"readline in the encrypted part", "", "currentfile 255 string readline pop pop\n", withLengths},
      {"closefile inside a procedure of the encrypted part", "", "/cf { currentfile closefile } def cf\n",
       withLengths},
      {"the encrypted part closed before its end", "", "mark currentfile closefile\n", withLengths},
      {"eexec in the encrypted part", "", "currentfile eexec\n", withLengths},
      {"the binary part in three segments", "", "", threeBinarySegments},
      {"a text segment after eexec", "", "", textBetween},
      {"code after the encrypted part", "", "", codeAfter},
  };
  const std::string content = "BT /F1 50 Tf 20 30 Td (AA) Tj ET 150 10 30 30 re f";
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /PgHostile /FirstChar 65 /LastChar 65 "
                           "/Widths [800] /Encoding << /Differences [65 /A] >> /FontDescriptor 6 0 R >>";
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /PgHostile /Flags 4 /FontBBox [0 0 800 800] "
                                 "/ItalicAngle 0 /Ascent 800 /Descent 0 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>";
  std::vector<std::string> jobs, labels;
  for (const Variant& v : variants) {
    const std::string c = clear.substr(0, clearAt) + v.clearCode + clear.substr(clearAt);
    const size_t split = plainAt + privateLine.size();
    const std::string e = type1Encrypt(plain.substr(0, split) + v.encryptedCode + plain.substr(split));
    const std::string hostile = "/cf { currentfile closefile } def cf\n";
    std::string program, lengths = " /Length1 0 /Length2 0 /Length3 0";
    if (v.form == withLengths || v.form == codeAfter) {
      const std::string trailer = v.form == codeAfter ? hostile + segments[2] + hostile : segments[2];
      program = c + e + trailer;
      lengths = " /Length1 " + std::to_string(c.size()) + " /Length2 " + std::to_string(e.size()) + " /Length3 " +
                std::to_string(trailer.size());
    } else if (v.form == threeBinarySegments) {
      const size_t third = e.size() / 3;
      program = pfbSegment(1, c) + pfbSegment(2, e.substr(0, third)) + pfbSegment(2, e.substr(third, third)) +
                pfbSegment(2, e.substr(2 * third)) + pfbSegment(1, segments[2]) + "\x80\x03";
    } else {
      program = pfbSegment(1, c) + pfbSegment(1, hostile) + pfbSegment(2, e) + pfbSegment(1, segments[2]) + "\x80\x03";
    }
    const std::string path = makePdf("psfont_reader" + std::to_string(&v - variants), content,
                                     "<< /Font << /F1 5 0 R >> >>", "[0 0 200 100]",
                                     {font, descriptor, fontStream(program, lengths)}, "", 2);
    for (int level = 0; level <= 5; ++level) {
      SettingsScope scope(level);
      PrintOptions o;
      o.pagePaper = true;
      const std::string ps = printPdf(path, o);
      const std::string where = std::string(v.label) + " at level code " + std::to_string(level);
      ASSERT_FALSE(ps.empty()) << where;
      EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font PgHostile\n")) << where;
      EXPECT_NE(std::string::npos, ps.find("\n/F5_0 /PgHostile 1 1\n")) << where;
      // The resource's text is the device's own.
      const size_t begin = ps.find("%%BeginResource: font PgHostile\n");
      const std::string resource = ps.substr(begin, ps.find("%%EndResource", begin) - begin);
      for (const char* word : {"readstring", "readline", "SubFileDecode", "closefile", "/cf "})
        EXPECT_EQ(std::string::npos, resource.find(word)) << where << ": " << word;
      jobs.push_back(ps);
      labels.push_back(where);
    }
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  const int dpi = 36;
  const std::string prefix = scratchDir() + "psfont_reader";
  for (size_t i = 0; i < 2 * jobs.size() + 1; ++i) std::remove((prefix + "-" + std::to_string(i + 1) + ".png").c_str());
  EXPECT_EQ("", renderWithGhostscript(jobs, dpi, prefix));
  for (size_t i = 0; i < 2 * jobs.size(); ++i) {
    const std::string& label = labels[i / 2];
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet)) << label;
    auto red = [&](int x, int y) { return (int)sheet.at(x * dpi / 72, sheet.height - 1 - y * dpi / 72)[0]; };
    // The first A's square (50-point text at 20, 30: 25 to 55 across), the
    // square after the text, and paper beside them.
    EXPECT_LT(red(40, 50), 64) << label << ", page " << i % 2 + 1;
    EXPECT_LT(red(165, 25), 64) << label << ", page " << i % 2 + 1;
    EXPECT_GT(red(120, 90), 192) << label << ", page " << i % 2 + 1;
  }
  // No page more than the jobs have.
  EXPECT_FALSE(std::ifstream(prefix + "-" + std::to_string(2 * jobs.size() + 1) + ".png").good());
}

// CFF programs whose glyphs expand through their subroutines (trees 10
// deep of fan-out 2 and 3, glyphs converted to just under and just over the
// language's 65,535-byte string limit, fonts past the conversion's whole
// budget), as Type 1C, CID-keyed and (some) OpenType programs, print at every level code
// in gs -dSAFER in small jobs. Glyph A is the expanding one, B a square:
// B draws wherever the font is embedded, A draws its squares when it
// converts whole and nothing when it passed a glyph's limit; a font past
// the whole budget is not embedded (its text prints in a substitute).
TEST(FontResources, ExpandingCffProgramsPrintInSmallJobs) {
  using namespace fontfile_test;
  const struct Variant {
    const char* label;
    CffBuilder (*font)(bool cid);
    bool embedded;
    bool aDraws;
    bool openType;  // also as an OpenType program
  } variants[] = {
      {"fan-out 2", [](bool cid) { return fanOutFont(2, 10, kCsSquare, cid); }, true, true, false},
      {"fan-out 3", [](bool cid) { return fanOutFont(3, 10, csNum(1) + csNum(1) + char(5), cid); }, true, false, true},
      {"fan-out 8 writing nothing", [](bool cid) { return fanOutFont(8, 10, "", cid); }, true, false, false},
      {"a glyph of 65,535 bytes", [](bool cid) { return exactLengthFont(65535, cid); }, true, true, false},
      {"a glyph of 65,536 bytes", [](bool cid) { return exactLengthFont(65536, cid); }, true, false, false},
      {"past the font's bytes", [](bool cid) { return manyLargeGlyphsFont(48, cid); }, false, false, true},
      {"past the font's tokens", [](bool cid) { return manyBusyGlyphsFont(50, cid); }, false, false, true},
  };
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /PgExpanding /Flags 4 /FontBBox [0 0 1000 1000] "
                                 "/ItalicAngle 0 /Ascent 1000 /Descent 0 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>";
  std::vector<std::string> jobs, labels;
  std::vector<const Variant*> jobVariants;
  for (const Variant& v : variants) {
    for (int form = 0; form < (v.openType ? 3 : 2); ++form) {
      const bool cid = form == 1, openType = form == 2;
      const CffBuilder b = v.font(cid);
      const std::vector<char> cff = b.build();
      const std::string program =
          openType ? openTypeOf(cff, int(b.charStrings.size())) : std::string(cff.begin(), cff.end());
      const std::string name = "psfont_cff_expanding" + std::to_string(&v - variants) + "_" + std::to_string(form);
      const std::string path =
          cid ? makePdf(name, "BT /F1 200 Tf 20 30 Td <00010002> Tj ET", "<< /Font << /F1 5 0 R >> >>",
                        "[0 0 240 100]",
                        {"<< /Type /Font /Subtype /Type0 /BaseFont /PgExpanding /Encoding /Identity-H "
                         "/DescendantFonts [8 0 R] >>",
                         descriptor, fontStream(program, " /Subtype /CIDFontType0C"),
                         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /PgExpanding /CIDSystemInfo << /Registry "
                         "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 800 /FontDescriptor 6 0 R >>"})
              : makePdf(name, "BT /F1 200 Tf 20 30 Td (AB) Tj ET", "<< /Font << /F1 5 0 R >> >>", "[0 0 240 100]",
                        {"<< /Type /Font /Subtype /Type1 /BaseFont /PgExpanding /FirstChar 65 /LastChar 66 "
                         "/Widths [800 800] /FontDescriptor 6 0 R >>",
                         descriptor, fontStream(program, openType ? " /Subtype /OpenType" : " /Subtype /Type1C")});
      for (int level = 0; level <= 5; ++level) {
        SettingsScope scope(level);
        PrintOptions o;
        o.pagePaper = true;
        const std::string ps = printPdf(path, o);
        const std::string where = std::string(v.label) + (cid ? ", CID-keyed," : openType ? ", OpenType," : "") +
                                  " at level code " + std::to_string(level);
        ASSERT_FALSE(ps.empty()) << where;
        EXPECT_EQ(v.embedded ? 1u : 0u, countOf(ps, "%%BeginResource: font PgExpanding")) << where;
        // The font's glyphs take little: every job stays small.
        EXPECT_LT(ps.size(), 400000u) << where;
        expectWithinLimits(ps);
        jobs.push_back(ps);
        labels.push_back(where);
        jobVariants.push_back(&v);
      }
    }
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
  const int dpi = 36;
  const std::string prefix = scratchDir() + "psfont_cff_expanding";
  for (size_t i = 0; i < jobs.size() + 1; ++i) std::remove((prefix + "-" + std::to_string(i + 1) + ".png").c_str());
  EXPECT_EQ("", renderWithGhostscript(jobs, dpi, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Variant& v = *jobVariants[i];
    if (!v.embedded) continue;
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet)) << labels[i];
    auto red = [&](int x, int y) { return (int)sheet.at(x * dpi / 72, sheet.height - 1 - y * dpi / 72)[0]; };
    // A's square at 20 to 40 across (when it draws), B's at 180 to 200.
    EXPECT_LT(red(190, 40), 64) << labels[i];
    if (v.aDraws) {
      EXPECT_LT(red(30, 40), 64) << labels[i];
    } else {
      EXPECT_GT(red(30, 40), 192) << labels[i];
    }
    EXPECT_GT(red(110, 80), 192) << labels[i];
  }
}

// A Type 1 program's clear text is the document's: lines of it that read
// as the job's structuring comments ("%%EOF", "%%Page: 99 99",
// "%%EndResource" ...; in a comment, in a string, after a continuation)
// must not begin a line of the job, whatever its line ends (LF, CR, CR LF,
// form feeds) and its form (PFA with lengths, PFB, a display font's file).
// At every level code and mode the "%%" lines of the job are those of the
// same job for a twin font whose lines begin "%-" instead, gs runs it
// clean and draws the font's two squares.
TEST(FontResources, ClearTextLinesNeverReadAsTheJobsComments) {
  const std::string pfb = readFile((dataDir + "font/hostile-type1.pfb").c_str());
  const std::vector<std::string> segments = pfbSegments(pfb);  // clear text, encrypted part, trailer
  ASSERT_EQ(3u, segments.size());
  ASSERT_NE(std::string::npos, segments[0].find("\n%%EOF\n"));
  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
  };
  // The page: "AA" at 50 points, each glyph a 30-point square.
  const std::string content = "BT /F1 50 Tf 20 30 Td (AA) Tj ET";
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /PgHostile /FirstChar 65 /LastChar 65 "
                           "/Widths [800] /Encoding << /Differences [65 /A] >>";
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /PgHostile /Flags 4 /FontBBox [0 0 800 800] "
                                 "/ItalicAngle 0 /Ascent 800 /Descent 0 /CapHeight 700 /StemV 80";
  struct Variant {
    std::string label, eol;  // eol: what each line end becomes
    bool pfbForm, display, formFeeds;
  } variants[] = {
      {"PFA, LF", "\n", false, false, false},
      {"PFA, CR", "\r", false, false, false},
      {"PFB, CR LF", "\r\n", true, false, false},
      {"PFA, form feeds", "\n", false, false, true},
      {"display font, LF", "\n", false, true, false},
  };
  struct Job {
    std::string label, ps, twin;
    int mode;
  };
  std::vector<Job> jobs;
  for (const Variant& v : variants) {
    std::string paths[2];
    for (int twin = 0; twin < 2; ++twin) {
      std::string clear = twin ? replaceAll(segments[0], "\n%%", "\n%-") : segments[0];
      if (v.formFeeds) clear = replaceAll(clear, "\n%", "\f%");
      clear = replaceAll(clear, "\n", v.eol);
      const std::string name = "psfont_dsc" + std::to_string(&v - variants) + (twin ? "_twin" : "");
      const std::string pfa = clear + segments[1] + segments[2];
      if (v.display) {
        const std::string file = scratchDir() + name + ".pfa";
        std::ofstream(file, std::ios::binary) << pfa;
        paths[twin] = file;
        continue;
      }
      const std::string program =
          v.pfbForm ? pfbSegment(1, clear) + pfbSegment(2, segments[1]) + pfbSegment(1, segments[2]) + "\x80\x03" : pfa;
      const std::string lengths = v.pfbForm ? " /Length1 0 /Length2 0 /Length3 0"
                                            : " /Length1 " + std::to_string(clear.size()) + " /Length2 " +
                                                  std::to_string(segments[1].size()) + " /Length3 " +
                                                  std::to_string(segments[2].size());
      paths[twin] = makePdf(name, content, "<< /Font << /F1 5 0 R >> >>", "[0 0 200 100]",
                            {font + " /FontDescriptor 6 0 R >>", descriptor + " /FontFile 7 0 R >>",
                             fontStream(program, lengths)});
    }
    // A display font stands in for the font the document does not embed.
    const std::string docPath =
        v.display ? makePdf("psfont_dsc_display", content, "<< /Font << /F1 5 0 R >> >>", "[0 0 200 100]",
                            {font + " /FontDescriptor 6 0 R >>", descriptor + " >>"})
                  : std::string();
    for (int level = 0; level <= 5; ++level) {
      for (const char* mode : {"plain", "hex", "preload", "eps", "form"}) {
        Job job{v.label + ", level code " + std::to_string(level) + ", " + mode, "", "", 0};
        for (int twin = 0; twin < 2; ++twin) {
          SettingsScope scope(level);
          scope.settings->setPrintHexEncoding(std::string(mode) == "hex");
          scope.settings->setPrintImagesAsResources(std::string(mode) == "preload");
          if (v.display) {
            DisplayFontParam* p = new DisplayFontParam(new GString("PgHostile"), DisplayFontParam::type1);
            p->path = new GString(paths[twin].c_str());
            scope.settings->addDisplayFont(p);
          }
          PrintOptions o;
          o.pagePaper = true;
          o.mode = job.mode = std::string(mode) == "eps" ? 1 : std::string(mode) == "form" ? 2 : 0;
          (twin ? job.twin : job.ps) = printPdf(v.display ? docPath : paths[twin], o);
        }
        ASSERT_FALSE(job.ps.empty()) << job.label;
        ASSERT_NE(std::string::npos, job.ps.find("/FontName /PgHostile def")) << job.label;
        jobs.push_back(job);
      }
    }
  }
  // The lines that begin with "%%", as a spooler splits them.
  auto commentLines = [](const std::string& ps) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= ps.size(); ++i) {
      if (i < ps.size() && ps[i] != '\r' && ps[i] != '\n' && ps[i] != '\f') continue;
      if (ps.compare(start, 2, "%%") == 0) lines.push_back(ps.substr(start, i - start));
      start = i + 1;
    }
    return lines;
  };
  std::vector<std::string> runs;
  for (const Job& job : jobs) {
    EXPECT_EQ(commentLines(job.twin), commentLines(job.ps)) << job.label;
    runs.push_back(job.mode == 2 ? job.ps + "/Foo /Form findresource execform showpage\n" : job.ps);
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  const int dpi = 36;
  const std::string prefix = scratchDir() + "psfont_dsc";
  ASSERT_EQ("", renderWithGhostscript(runs, dpi, prefix));
  for (size_t i = 0; i < jobs.size(); ++i) {
    imagetest::Rgb sheet;
    ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &sheet)) << jobs[i].label;
    // Points of the page from its lower-left corner: inside each square,
    // between them and beside them.
    auto red = [&](int x, int y) { return (int)sheet.at(x * dpi / 72, sheet.height - 1 - y * dpi / 72)[0]; };
    EXPECT_LT(red(40, 50), 64) << jobs[i].label;
    EXPECT_LT(red(80, 50), 64) << jobs[i].label;
    EXPECT_GT(red(60, 50), 192) << jobs[i].label;
    EXPECT_GT(red(150, 50), 192) << jobs[i].label;
  }
}

}  // namespace psfonttest
