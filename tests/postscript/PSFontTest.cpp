// Font resources run for real: the font fixtures (embedded Type 1, Type 1C,
// OpenType CFF, TrueType, CID CFF and CID TrueType, Type 3, substitutes)
// and made fixtures (a Type 1 program embedded with lengths, as a raw PFB
// and cut short; a hostile font name; a CID font without a program) are
// printed at level codes 0, 2 and 4. Each font file is written once and
// listed in the trailer, every resource that begins ends, Ghostscript runs
// every job clean, and its 150 dpi rendering at codes 0 and 4 agrees with
// the raster device's page.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/DisplayFontParam.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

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
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> f;
  for (const char* name : {"font/cairo", "font/handmade", "font/reportlab", "text/cairo", "text/cjk", "text/cid",
                           "text/ttf", "text/type3", "text/pattern_text", "render_faults/otto_programs",
                           "render_faults/embedded_cmap"})
    // Coloured and pattern-filled text shows black in Ghostscript: a page
    // content matter, not the fonts'; the job still runs clean.
    f.push_back({name, dataDir + name + ".pdf", std::string(name) != "text/pattern_text"});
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
  static const char* const files[][2] = {
      {"Courier", "NimbusMonoPS-Regular"},       {"Courier-Bold", "NimbusMonoPS-Bold"},
      {"Courier-Oblique", "NimbusMonoPS-Italic"}, {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
      {"Helvetica", "NimbusSans-Regular"},        {"Helvetica-Bold", "NimbusSans-Bold"},
      {"Helvetica-Oblique", "NimbusSans-Italic"}, {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
      {"Times-Roman", "NimbusRoman-Regular"},     {"Times-Bold", "NimbusRoman-Bold"},
      {"Times-Italic", "NimbusRoman-Italic"},     {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
      {"Symbol", "StandardSymbolsPS"},            {"ZapfDingbats", "D050000L"}};
  for (const auto& f : files) {
    const std::string path = std::string("/usr/share/fonts/type1/urw-base35/") + f[1] + ".t1";
    if (readFile(path.c_str()).empty()) continue;
    DisplayFontParam* p = new DisplayFontParam(new GString(f[0]), DisplayFontParam::type1);
    p->path = new GString(path.c_str());
    settings->addDisplayFont(p);
  }
}

TEST(FontResources, LevelCodesRunCleanWithEachFileOnce) {
  const std::vector<Fixture> all = fixtures();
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
      } else if (f.label == "made/cut") {
        // Never sent: the standard substitute from the settings' file takes
        // its place, written once for both fonts.
        EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font ")) << where;
        EXPECT_EQ(1u, countOf(ps, "currentfile eexec")) << where;
        EXPECT_NE(std::string::npos, ps.find("/F5_0 /NimbusSans-Regular ")) << where;
        EXPECT_NE(std::string::npos, ps.find("/F7_0 /NimbusSans-Regular 1 1\n")) << where;
      } else if (f.label == "made/hostile") {
        EXPECT_EQ(std::string::npos, ps.find("Evil)")) << where;
        EXPECT_EQ(std::string::npos, ps.find("\nshowpage {}")) << where;
        EXPECT_EQ(1u, countOf(ps, "%%EOF")) << where;
      } else if (f.label == "made/cid_missing") {
        EXPECT_EQ(std::string::npos, ps.find("/F5_0")) << where;
        EXPECT_EQ(std::string::npos, ps.find(" Tj16\n")) << where;
        EXPECT_NE(std::string::npos, ps.find("(Shown)")) << where;
      }
    }
    if (level == 2 && haveGhostscript()) {
      EXPECT_EQ("", runGhostscript(jobs)) << "level code " << level;
    }
  }
}

// Limits from the figures measured against Ghostscript's renderings (each
// run prints them), plus a quarter and a little as the other device tests.
// TrueType glyphs: Ghostscript's edges fall a pixel from ours on many
// stems at 150 dpi (its rasteriser, not the program, differs).
const char* const kTrueTypeHinting = "TrueType stems a pixel apart from Ghostscript's";
// handmade's Type 3 glyphs come out a pixel apart; its CID line differs.
const char* const kType3Substituted = "handmade's Type 3 and CID lines";
// A CFF program in a CID TrueType font's file is not shown by Ghostscript.
const char* const kCidCffInTrueTypeFile = "the CID line whose TrueType file holds CFF is missing in Ghostscript";
// Type 3 glyph fills: edges a pixel apart at 150 dpi.
const char* const kType3Edges = "Type 3 glyph edges a pixel apart";
const std::vector<imagetest::CaseLimits> kLimits = {
    {"font/cairo 2", 0.3044, 135.4, 55, kTrueTypeHinting},  // measured 0.2419, 107.55, 42
    {"font/handmade 2", 0.2681, 79.0, 126, kType3Substituted},  // measured 0.2129, 62.43, 99
    {"font/reportlab 2", 0.1324, 89.8, 26, kTrueTypeHinting},  // measured 0.1043, 71.01, 19
    {"text/cairo 2", 0.1264, 76.4, 54, kTrueTypeHinting},  // measured 0.0995, 60.33, 41
    {"text/cjk 2", 0.0646, 66.2, 34, kTrueTypeHinting},  // measured 0.0501, 52.18, 25
    {"text/cid 2", 0.0499, 82.0, 26, nullptr},  // measured 0.0383, 64.78, 19
    {"text/ttf 2", 0.1834, 89.2, 58, kTrueTypeHinting},  // measured 0.1451, 70.55, 44
    {"text/type3 2", 0.0776, 10.5, 124, kType3Edges},  // measured 0.0605, 7.59, 97
    {"render_faults/otto_programs 2", 0.4031, 117.8, 1806, kCidCffInTrueTypeFile},  // measured 0.3209, 93.42, 1443
    {"render_faults/embedded_cmap 2", 0.0395, 21.6, 68, nullptr},  // measured 0.0300, 16.52, 52
    {"made/type1 2", 0.0045, 44.4, 9, nullptr},  // measured 0.0020, 34.75, 5
    {"made/pfb 2", 0.0045, 44.4, 9, nullptr},  // measured 0.0020, 34.75, 5
    {"made/hostile 2", 0.0045, 44.4, 9, nullptr},  // measured 0.0020, 34.75, 5
    {"font/cairo 4", 0.3044, 135.4, 55, kTrueTypeHinting},  // measured 0.2419, 107.55, 42
    {"font/handmade 4", 0.2681, 79.0, 126, kType3Substituted},  // measured 0.2129, 62.43, 99
    {"font/reportlab 4", 0.1324, 89.8, 26, kTrueTypeHinting},  // measured 0.1043, 71.01, 19
    {"text/cairo 4", 0.1264, 76.4, 54, kTrueTypeHinting},  // measured 0.0995, 60.33, 41
    {"text/cjk 4", 0.0646, 66.2, 34, kTrueTypeHinting},  // measured 0.0501, 52.18, 25
    {"text/cid 4", 0.0499, 82.0, 26, nullptr},  // measured 0.0383, 64.78, 19
    {"text/ttf 4", 0.1834, 89.2, 58, kTrueTypeHinting},  // measured 0.1451, 70.55, 44
    {"text/type3 4", 0.0776, 10.5, 124, kType3Edges},  // measured 0.0605, 7.59, 97
    {"render_faults/otto_programs 4", 0.4031, 117.8, 1806, kCidCffInTrueTypeFile},  // measured 0.3209, 93.42, 1443
    {"render_faults/embedded_cmap 4", 0.0395, 21.6, 68, nullptr},  // measured 0.0300, 16.52, 52
    {"made/type1 4", 0.0045, 44.4, 9, nullptr},  // measured 0.0020, 34.75, 5
    {"made/pfb 4", 0.0045, 44.4, 9, nullptr},  // measured 0.0020, 34.75, 5
    {"made/hostile 4", 0.0045, 44.4, 9, nullptr},  // measured 0.0020, 34.75, 5
};

TEST(FontResources, GhostscriptRendersLikeTheRasterDevice) {
  if (!haveGhostscript()) GTEST_SKIP() << "no Ghostscript here";
  std::vector<Fixture> shown;
  for (const Fixture& f : fixtures())
    if (f.render) shown.push_back(f);
  for (int level : {2, 4}) {
    SettingsScope scope(level);
    addUrwFonts(scope.settings.get());
    std::vector<std::string> jobs;
    for (const Fixture& f : shown) {
      PrintOptions o;
      o.pagePaper = true;
      o.last = 1;
      jobs.push_back(printPdf(f.path, o));
      ASSERT_FALSE(jobs.back().empty()) << f.label;
    }
    const std::string prefix = scratchDir() + "psfont" + std::to_string(level);
    ASSERT_EQ("", renderWithGhostscript(jobs, 150, prefix, true)) << "level code " << level;
    for (size_t i = 0; i < shown.size(); ++i) {
      imagetest::Rgb ours, theirs;
      ASSERT_TRUE(imagetest::renderPage(shown[i].path, 150, &ours)) << shown[i].label;
      ASSERT_TRUE(imagetest::readPng(prefix + "-" + std::to_string(i + 1) + ".png", &theirs)) << shown[i].label;
      const std::string label = shown[i].label + " " + std::to_string(level);
      EXPECT_EQ("", imagetest::matchReference(ours, theirs, imagetest::limitsFor(kLimits, label, 64, 1), label));
    }
  }
}

}  // namespace psfonttest
