// The PostScript device's writers, header, procedure set and trailer,
// driven directly through its write callback.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/PdfPage.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "engine/output/postscript/PSProcedure.h"
#include "tests/graphics/ObjectText.h"
#include "tests/postscript/PSTestSupport.h"

namespace {

using pstest::SettingsScope;


// A device under manual control: it writes only what a test asks.
struct Device {
  explicit Device(int level, int mode = 0) : scope(level) {
    dev = std::make_unique<PSOutputDev>(pstest::appendTo, &out, nullptr, nullptr, 1, 1, mode, 0, 0, 0, 0, true, 0, false);
  }
  std::string text() {
    dev->flush();
    pstest::expectWithinLimits(out);
    return out;
  }
  SettingsScope scope;
  std::string out;
  std::unique_ptr<PSOutputDev> dev;
};


TEST(PSWriters, StringsAreEscapedAndBrokenAtLineLength) {
  Device d(2);
  d.dev->printPsString(std::string(100, 'a').c_str(), 100);
  std::string s = d.text();
  EXPECT_EQ(1u, pstest::countOf(s, "\\\n"));
  EXPECT_EQ(std::string(1, '(') + std::string(63, 'a') + "\\\n" + std::string(37, 'a') + ")", s);

  // A continued line never starts with '%'.
  Device p(2);
  const std::string eof = std::string(63, 'a') + "%%EOF";
  p.dev->printPsString(eof.c_str(), (int)eof.size());
  EXPECT_EQ("(" + std::string(63, 'a') + "\\\n\\045%EOF)", p.text());

  Device e(2);
  const char raw[] = {'(', ')', '\\', '\n', (char)0xe9, 'x'};
  e.dev->printPsString(raw, 6);
  EXPECT_EQ("(\\(\\)\\\\\\012\\351x)", e.text());
}

TEST(PSWriters, NamesEscapeSpecialBytes) {
  Device d(2);
  d.dev->printPsName("A B/(x)%#\x80");
  EXPECT_EQ("A#20B#2f#28x#29#25#23#80", d.text());
  GString in("12 ab");
  std::unique_ptr<GString> name(PSOutputDev::makePsName(&in));
  EXPECT_STREQ("f12#20ab", name->cString());
}

TEST(PSWriters, DscTextCases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string("\xfe\xff\0T\0i\0t\0l\0e", 12), "Title\n"},
      {"(Paren", "\\050Paren\n"},
      {"a\\b", "a\\\\b\n"},
      {"line\nrest", "line\n"},
      {std::string(300, 'x'), std::string(200, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    Device d(2);
    GString g(c.in.data(), (int)c.in.size());
    d.dev->printDscText(&g);
    EXPECT_EQ(c.out, d.text()) << c.in.substr(0, 20);
  }
}

// PostScript code from the document: a line that begins with "%%" gets a
// space before it, or inside a string literal its first '%' as \045 (the
// same string); lines end at CR, LF, CR LF and form feed; everything else
// is copied as it is.
TEST(PSWriters, DocumentCodeLinesNeverBeginWithTwoPercents) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"%%EOF\n%%Page: 1 1\n", " %%EOF\n %%Page: 1 1\n"},
      {"a\r%%EOF\r%%EndResource", "a\r %%EOF\r %%EndResource"},
      {"a\r\n%%EOF\r\n", "a\r\n %%EOF\r\n"},
      {"a\f%%EOF % (\f%%Trailer\n", "a\f %%EOF % (\f %%Trailer\n"},
      {"%%%\n", " %%%\n"},
      {"%!PS\n% c\n%x\na %%EOF\n %%EOF\n%", "%!PS\n% c\n%x\na %%EOF\n %%EOF\n%"},
      // Strings: nested and escaped parentheses, an escaped backslash
      // before the line end, a line continuation, a CR continuation.
      {"(x\n%%EOF)\n%%EOF", "(x\n\\045%EOF)\n %%EOF"},
      {"(a(b)\n%%A)\n%%B", "(a(b)\n\\045%A)\n %%B"},
      {"(\\)\n%%A)\n%%B", "(\\)\n\\045%A)\n %%B"},
      {"(\\\\\n%%A)", "(\\\\\n\\045%A)"},
      {"(a\\\n%%A)", "(a\\\n\\045%A)"},
      {"(a\\\r\n%%A)", "(a\\\r\n\\045%A)"},
      // A comment's parenthesis opens nothing; a comment ends at CR or LF.
      {"% (\n%%A\n(\n%%B)", "% (\n %%A\n(\n\\045%B)"},
      // Hexadecimal and ASCII85 strings and dictionaries hold no string.
      {"<41(>\n%%A", "<41(>\n %%A"},
      {"<~a(~>\n%%A", "<~a(~>\n %%A"},
      {"<< /A (x\n%%B) >>\n%%C", "<< /A (x\n\\045%B) >>\n %%C"},
      {"<>(\n%%A)", "<>(\n\\045%A)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, PSDocumentCodeFilter::filtered(c.in.data(), c.in.size())) << c.in;
  // In parts: a line's first '%' at the end of one, the second in the next.
  PSDocumentCodeFilter f;
  std::string out;
  for (const char* part : {"(x)\n%", "%EOF\n(", "\n%", "%A)\n%"}) f.feed(part, std::strlen(part), &out);
  f.finish(&out);
  EXPECT_EQ("(x)\n %%EOF\n(\n\\045%A)\n%", out);
}

TEST(PSWriters, NumbersStayReadable) {
  Device d(2);
  const double inf = std::numeric_limits<double>::infinity();
  d.dev->printFormatted("{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4f} {5:d}{6:w}|{7:s} {8:02x} {9:03o}", 1.5, inf,
                        std::nan(""), 1e300, 0.5, -7, 3, "s", 10, 8);
  EXPECT_EQ("1.5 1000000000 0 1000000000 0.5000 -7   |s 0a 010", d.text());
  // Small values keep their significant digits (written as 0, a scale of
  // 0.00001 made a matrix gs could not invert and the job stopped); a
  // colour's fixed-point 0.1 stays 0.1.
  struct Case {
    double v;
    const char* text;
  } cases[] = {{-0.00001, "-1e-5"}, {0.0012346, "0.001235"}, {6553 / 65536.0, "0.1"},
               {0.05, "0.05"},      {1e-300, "1e-30"},       {-inf, "-1000000000"}};
  for (const Case& c : cases) {
    Device e(2);
    e.dev->printNum(c.v);
    EXPECT_EQ(c.text, e.text()) << c.v;
  }
}

TEST(PSWriters, LevelCodeIsClampedAndFailingCallbackLatches) {
  Device high(9), low(-3);
  EXPECT_EQ(5, high.dev->levelCode());
  EXPECT_EQ(0, low.dev->levelCode());

  SettingsScope scope(2);
  int calls = 0;
  auto failing = [](void* data, const char*, int) {
    ++*static_cast<int*>(data);
    return 0;
  };
  PSOutputDev dev(failing, &calls, nullptr, nullptr, 1, 1, 0, 0, 0, 0, 0, true, 0, false);
  dev.printText("one\n");
  dev.flush();
  EXPECT_FALSE(dev.writeOk());
  dev.printText("two\n");
  dev.flush();
  EXPECT_EQ(1, calls);
}

TEST(PSHeader, LanguageLevelAndColourCommentsByLevelCode) {
  Device l0(0), l5(5);
  l0.dev->emitHeader(1, 1, nullptr, nullptr, 0);
  l5.dev->emitHeader(1, 1, nullptr, nullptr, 0);
  const std::string a = l0.text(), b = l5.text();
  EXPECT_NE(std::string::npos, a.find("%%LanguageLevel: 1\n"));
  EXPECT_EQ(std::string::npos, a.find("%%DocumentProcessColors: (atend)"));
  EXPECT_NE(std::string::npos, b.find("%%LanguageLevel: 3\n"));
  EXPECT_NE(std::string::npos, b.find("%%DocumentProcessColors: (atend)\n%%DocumentCustomColors: (atend)\n"));
}

TEST(PSHeader, PagesComment) {
  SettingsScope scope(2);
  std::string a, b;
  PSOutputDev none(pstest::appendTo, &a, nullptr, nullptr, 3, 7, 0, 0, 0, 0, 0, true, 0, false);
  none.emitHeader(3, 7, nullptr, nullptr, 0);
  none.flush();
  PSOutputDev two(pstest::appendTo, &b, nullptr, nullptr, 3, 7, 0, 0, 0, 0, 0, true, 2, false);
  two.emitHeader(3, 7, nullptr, nullptr, 0);
  two.flush();
  EXPECT_NE(std::string::npos, a.find("%%Pages: 5\n"));
  EXPECT_NE(std::string::npos, b.find("%%Pages: 2\n"));
}

TEST(PSHeader, EpsBoundingBoxes) {
  const PdfRect crop{0.5, 0, 612, 792};
  Device upright(2, 1), turned(2, 1);
  upright.dev->emitHeader(1, 1, &crop, &crop, 0);
  turned.dev->emitHeader(1, 1, &crop, &crop, 90);
  const std::string a = upright.text(), b = turned.text();
  EXPECT_NE(std::string::npos, a.find("%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0.5 0 612 792\n"));
  EXPECT_NE(std::string::npos, b.find("%%BoundingBox: 0 0 792 612\n%%HiResBoundingBox: 0 0 792 611.5\n"));
}

TEST(PSProcset, OperatorsByLevelCode) {
  struct Case {
    int level;
    std::vector<const char*> present, absent;
  } cases[] = {
      {0, {"/_st ", "/_ons ", "/g {", "/G {", "/_im1 ", "/pdfImM1 "}, {"/cs {", "/_im {", "/_mfc", "/ck {"}},
      {1, {"/_st ", "/k {", "/_im1s "}, {"/g {", "/cs {", "/_im {"}},
      {2, {"/cs {", "/sc {", "/_im {", "/pdfImClip", "/funcSH", "/axialSH", "/radialSH"}, {"/_st ", "/_mfc", "/ck {"}},
      {3, {"/k {", "/ck {", "/CK {", "/_ims ", "findcmykcustomcolor", "setcustomcolor", "customcolorimage"},
       {"/cs {", "/_mfc"}},
      {4, {"/_mfc", "/Identity-H", "/Identity-V", "/cs {"}, {"/ck {", "/_st "}},
      {5, {"/_mfc", "/Identity-H", "/ck {"}, {"/cs {"}},
  };
  for (const Case& c : cases) {
    Device d(c.level);
    d.dev->emitProcset();
    const std::string s = d.text();
    for (const char* p : c.present) EXPECT_NE(std::string::npos, s.find(p)) << c.level << " " << p;
    for (const char* a : c.absent) EXPECT_EQ(std::string::npos, s.find(a)) << c.level << " " << a;
    EXPECT_EQ(std::string::npos, s.find("\n~")) << c.level;
    EXPECT_EQ(0u, s.find("%%BeginResource: procset PDF 2.00 0\n"));
  }
}

TEST(PSText, SingularTextMatrixIsWrittenTiny) {
  Device d(2);
  PageBox box{0, 0, 100, 100};
  GfxGraphicsState state(72, 72, box, 0, false);
  const double m[6] = {1, 2, 2, 4.000001, 5, 6};
  for (int i = 0; i < 6; ++i) state.textMatrix[i] = m[i];
  d.dev->onTextMatrixChange(&state);
  state.textMatrix[3] = 3;
  d.dev->onTextMatrixChange(&state);
  EXPECT_EQ("[0.00001 0 0 0.00001 5 6] Tm\n[1 2 2 3 5 6] Tm\n", d.text());
}

TEST(PSTrailer, FormModeWritesOnlyTheDefinition) {
  Device d(2, 2);
  d.dev->emitTrailer();
  EXPECT_EQ("/Foo exch /Form defineresource pop\n", d.text());
}

}  // namespace

namespace {

// The structure checker finds the faults it looks for.
TEST(DscChecker, FindsBrokenStructure) {
  const std::string good =
      "%!PS-Adobe-3.0\n%%DocumentSuppliedResources: (atend)\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n"
      "%%BeginResource: procset PDF 2.00 0\n%%EndResource\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n"
      "%%Page: 1 1\n%%BeginPageSetup\n%%EndPageSetup\n%%PageTrailer\n%%Trailer\n%%DocumentSuppliedResources:\n"
      "%%EOF\n";
  EXPECT_TRUE(pstest::checkDsc(good).empty());
  struct Case {
    std::string from, to;
  } cases[] = {
      {"%%Pages: 1", "%%Pages: 2"},
      {"%%Trailer\n%%DocumentSuppliedResources:\n", "%%Trailer\n"},
      {"%%EOF\n", ""},
      {"%%PageTrailer\n", ""},
      {"%%Page: 1 1", "%%Page: 1 2"},
      {"%%EndResource\n", ""},
      {"%%BeginSetup\n", ""},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad.replace(bad.find(c.from), c.from.size(), c.to);
    EXPECT_FALSE(pstest::checkDsc(bad).empty()) << c.from;
  }
}

// The limits checker finds what it looks for, and only where an
// interpreter would read it.
TEST(JobLimitsChecker, FindsLongNamesAndCommentLines) {
  const std::string n127(127, 'n'), n128(128, 'n');
  struct Case {
    std::string job;
    size_t problems;
  } cases[] = {
      {"/" + n127 + " 1 def\n%%Title: " + std::string(246, 't') + "\n", 0},
      {"/" + n128 + " 1 def\n", 1},
      {"[/a/" + n128 + "]\n", 1},
      {"<< /" + n128 + " 1 >>\n", 1},
      {"%%Title: " + std::string(247, 't') + "\n", 1},
      {"%ALDImageColor: " + std::string(240, 't') + "\n", 1},
      // In a string, a hexadecimal or ASCII85 string, a plain comment,
      // image data and encrypted font data a long run is no name.
      {"(/" + n128 + " (/" + n128 + "\\)) <" + n128 + "> <~/" + n128 + "~> % /" + n128 + " " + n128 + "\n", 0},
      {"<<\n>>\n_im\n/" + n128 + "\n%-EOD-\n/" + n127 + "\n", 0},
      {"currentfile eexec\n/" + n128 + "\ncleartomark\n", 0},
      // Numbers: beyond 32 bits or single precision, and in their place
      // among level-1 image data (lines of hexadecimal digits) and names.
      {"2147483647 -2147483648 1e38 -3.5e37 0.5 .5 1e-40 1.5.5 16#ffffffff\n", 0},
      {"2147483648 0 moveto\n", 1},
      {"0 99999999999999999999999999999999999999999.0 moveto 1e39 -1e39\n", 3},
      {"8 8 8 [8 0 0 -8 0 8] _im1\n12345678901234567890\n0aff\n12345678901 0 moveto\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.problems, pstest::checkJobLimits(c.job).size()) << c.job.substr(0, 60);
}

// The language's limits: procedures and arrays of at most 65,535 elements
// at their own level (nested ones count one), dictionaries of at most
// 65,535 entries, strings of at most 65,535 bytes, however written.
TEST(JobLimitsChecker, FindsProceduresArraysAndStringsBeyondTheLanguagesLimits) {
  auto words = [](int64_t n) {
    std::string w;
    for (int64_t i = 0; i < n; ++i) w += i % 2 ? " x" : " 1";
    return w;
  };
  const std::string at = words(65535), past = words(65536);
  struct Case {
    std::string job;
    size_t problems;
  } cases[] = {
      {"/p {" + at + " } def\n", 0},
      {"/p {" + past + " } def\n", 1},
      // A procedure or array inside counts one.
      {"/p { {" + at + " } {" + at + " } } def\n[ {" + at + " } [" + at + " ] ]\n", 0},
      {"[" + at + " ]\n[" + past + " ]\n[ [" + at + " ] [" + past + " ] ]\n", 2},
      // An array a procedure builds: its elements between its brackets,
      // and its tokens in the procedure.
      {"/p { [" + words(65533) + " ] } def\n", 0},
      {"/p { [" + words(65534) + " ] } def\n", 1},
      {"/p { [" + past + " ] } def\n", 2},
      {"<<" + words(2 * 65535) + " >>\n", 0},
      {"<<" + words(2 * 65536) + " >>\n", 1},
      // Strings by their bytes: literal (escapes one byte each), hexadecimal
      // and ASCII85, whose data may begin with '>'.
      {"(" + std::string(65535, 'a') + ") (" + std::string(65533, 'a') + "\\n\\\\) <" + std::string(131070, 'a') +
           "> <~" + std::string(81915, '!') + "~>\n",
       0},
      {"(" + std::string(65536, 'a') + ")\n", 1},
      {"<" + std::string(131072, 'a') + ">\n", 1},
      {"<~>" + std::string(81919, '!') + "~>\n", 1},
      // Made at their size.
      {"/S 65535 array def 65535 string 65535 dict\n", 0},
      {"/S 1000000 array def 65536 string 100000 dict\n", 3},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> problems = pstest::checkJobLimits(c.job);
    EXPECT_EQ(c.problems, problems.size()) << c.job.substr(0, 60) << (problems.empty() ? "" : ": " + problems[0]);
  }
}

// Dictionaries the job defines names in up to the end of its set-up: at
// most 65535 entries, and at language level 1 no more than the room they
// were made with (gs at level 1 stops with dictfull). What the checker
// cannot follow is not counted.
TEST(JobLimitsChecker, FindsDictionariesPastTheirRoom) {
  auto defs = [](int from, int n) {
    std::string d;
    for (int i = from; i < from + n; ++i) d += " /n" + std::to_string(i) + " " + std::to_string(i) + " def";
    return d + "\n";
  };
  const std::string level1 = "%!PS-Adobe-3.0\n%%LanguageLevel: 1\n%%EndComments\n";
  struct Case {
    std::string job;
    size_t problems;
  } cases[] = {
      {level1 + "/D 3 dict def D begin" + defs(0, 3) + "end\n", 0},
      {level1 + "/D 3 dict def D begin" + defs(0, 4) + "end\n", 1},
      {"/D 3 dict def D begin" + defs(0, 4) + "end\n", 0},
      // A name defined again takes no more room.
      {level1 + "/D 3 dict def D begin" + defs(0, 3) + defs(0, 3) + "end\n", 0},
      // Made and begun in one, and the current one of several; a font
      // dictionary gets its FID from definefont.
      {level1 + "2 dict dup begin /a 1 def 4 dict begin" + defs(0, 4) + "end /b 2 def end\n", 0},
      {level1 + "2 dict begin /FontType 3 def /x 1 def currentdict end /F exch definefont pop\n", 1},
      {level1 + "3 dict begin /FontType 3 def /x 1 def currentdict end /F exch definefont pop\n", 0},
      // Keys through the stack operators: an array defined under its name,
      // a procedure under its own.
      {level1 + "/D 2 dict def D begin 5 array dup /a exch def pop /b { 1 } bind def 7 /c 1 index def pop end\n", 1},
      // After an operator the checker does not follow, the key is not known,
      // nor is a dictionary begun from its result.
      {level1 + "/D 1 dict def D begin /a 1 def /b 1 1 add def end\n", 0},
      {level1 + "/D 1 dict def D begin /a 1 def 1 1 add /b exch def end\n", 1},
      {level1 + "1 dict x begin" + defs(0, 3) + "end\n", 0},
      // Pages define names in the dictionaries current there too; the
      // procedure set's _sp begins a page's state dictionary: at level 1
      // the first of fixed ones of _ds entries that last for the job,
      // each holding 14 names; q goes to the next, Q back.
      {level1 + "/D 1 dict def D begin /a 1 def\n%%EndSetup\n" + defs(0, 3) + "end\n", 1},
      {level1 + "/_ds 40 def\n%%EndSetup\n_sp" + defs(0, 26) + "_ep\n", 0},
      {level1 + "/_ds 40 def\n%%EndSetup\n_sp" + defs(0, 27) + "_ep\n", 1},
      {level1 + "/_ds 40 def\n%%EndSetup\n_sp" + defs(0, 20) + "_ep _sp" + defs(20, 7) + "_ep\n", 1},
      {level1 + "/_ds 40 def\n%%EndSetup\n_sp" + defs(0, 20) + "q" + defs(20, 20) + "Q" + defs(0, 6) + "_ep\n", 0},
      // Above level 1 each page makes its own, and q a copy with _pq.
      {"/_ds 40 def\n%%EndSetup\n_sp" + defs(0, 40000) + "_ep _sp" + defs(40000, 40000) + "_ep\n", 0},
      {"/_ds 40 def\n%%EndSetup\n_sp" + defs(0, 65535) + "_ep\n", 0},
      {"/_ds 40 def\n%%EndSetup\n_sp" + defs(0, 65535) + "q Q _ep\n", 1},
      {"/D 10 dict def D begin" + defs(0, 65535) + "end\n", 0},
      {"/D 10 dict def D begin" + defs(0, 65536) + "end\n", 1},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> problems = pstest::checkJobLimits(c.job);
    EXPECT_EQ(c.problems, problems.size()) << c.job.substr(0, 120) << (problems.empty() ? "" : ": " + problems[0]);
  }
}

// What gs printed, line by line.
std::vector<std::string> linesOf(const std::string& got) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < got.size();) {
    const size_t end = got.find('\n', at);
    lines.push_back(got.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? got.size() : end + 1;
  }
  return lines;
}

// Calculator functions as gs runs them give what the raster side computes:
// integer operators on reals (writers emit "2.0 2 mod"; floor, round and
// every input are reals) raised typecheck and stopped the job, as did a
// zero divisor. A real that is not a whole 32-bit number counts as 0 for an
// integer operator and stays on the stack; and, or and xor of other operands
// are logical. Booleans read as 0, as the raster side's outputs do.
// bitshift works on the raster side's 32 bits, gs's integers have 64.
TEST(PSFunctions, CalculatorAsTheRasterSideEvaluatesIt) {
  struct Case {
    const char* program;
    std::vector<double> inputs;
  } cases[] = {
      {"{ 2 mod }", {5, 6, -7}},
      {"{ 2.0 2 mod }", {1}},
      {"{ 255 mul floor 16 idiv }", {0.5, 1}},
      {"{ 2.5 2 mod }", {3}},
      {"{ 3000000000.0 idiv }", {9}},
      {"{ 0 idiv }", {5}},
      {"{ 0 mod }", {5}},
      {"{ 0 div }", {5}},
      {"{ -2147483648 exch idiv }", {-1, 2}},
      {"{ 1 bitshift }", {3}},
      {"{ -1 bitshift }", {8}},
      {"{ 40 bitshift }", {1}},
      // Every bit out at 32 places and more, either way; at 31 the raster
      // side's 32 bits (an interpreter's may be wider): a bit into the
      // sign, and a negative value shifted right as unsigned.
      {"{ 1 exch bitshift }", {31, 32, 33, -32}},
      {"{ -1 exch bitshift }", {-1, -31, -32, 31, 32}},
      {"{ 31 bitshift }", {1, 3, -1}},
      {"{ -31 bitshift }", {-2147483648.0, 2147483647}},
      {"{ -1 bitshift }", {-8}},
      {"{ 2 exch bitshift }", {2.0, 2.5}},
      {"{ 6 and }", {3}},
      {"{ 6 or }", {3}},
      {"{ 6 xor }", {3}},
      {"{ not }", {5, 5.5}},
      {"{ 6.5 and }", {3}},
      {"{ dup 0.5 gt exch 0.25 gt and { 1 } { 0 } ifelse }", {0.75, 0.3}},
      {"{ dup 0.5 gt exch 0.25 gt xor { 1 } { 0 } ifelse }", {0.75, 0.3}},
      {"{ 0.5 gt not { 1 } { 0 } ifelse }", {0.75, 0.3}},
      {"{ 0.5 gt 3 and }", {0.75}},
      // Numbers as the raster side reads them: a real beyond the printer's
      // range (copied as written, it stopped the job while it was read),
      // an integer beyond 32 bits (saturated there), tokens that are
      // numbers only to the raster side's tokenizer, a real too small to
      // read that still divides to the range's end.
      {"{ 999999999999999999999999999999999999999. pop }", {0.5}},
      {"{ -999999999999999999999999999999999999999.5 0 lt { 1 } { 0 } ifelse add }", {0.5}},
      {"{ 99999999999 exch pop 2147483000 sub }", {0.5}},
      {"{ -99999999999 exch pop -2147483000 sub }", {0.5}},
      {"{ 1.5.5 add }", {0.5}},
      {"{ 1-2 add }", {0.5}},
      {"{ . add - add }", {0.5}},
      {"{ 0.00000000000000000000000000000000000000000000001 div }", {1, -1}},
      {"{ 0.1000000000000000055511151231257827 add }", {0.5}},
  };
  const double domain[1][2] = {{-1e10, 1e10}};
  const double range[1][2] = {{-1e10, 1e10}};
  std::string job = "%!PS\n";
  std::vector<double> expected;
  for (const Case& c : cases) {
    std::unique_ptr<PostScriptFunction> f(PostScriptFunction::fromText(1, domain, 1, range, c.program));
    ASSERT_NE(nullptr, f) << c.program;
    Device d(2);
    d.dev->emitFunction(f.get());
    const std::string proc = d.text();
    for (double x : c.inputs) {
      double out = 0;
      f->transform(&x, &out);
      expected.push_back(out);
      char value[32];
      std::snprintf(value, sizeof value, "%.17g ", x);
      job += std::string(value) + proc + " exec = clear\n";
    }
  }
  if (!pstest::haveGhostscript()) GTEST_SKIP() << "no Ghostscript";
  const std::string got = pstest::runGhostscript({job});
  const std::vector<std::string> lines = linesOf(got);
  ASSERT_EQ(expected.size(), lines.size()) << got;
  size_t k = 0;
  for (const Case& c : cases) {
    for (double x : c.inputs) {
      const std::string& line = lines[k];
      const double value = line == "true" || line == "false" ? 0 : std::strtod(line.c_str(), nullptr);
      EXPECT_DOUBLE_EQ(expected[k], value) << c.program << " at " << x << ": gs says " << line;
      ++k;
    }
  }
}

// A program that checks out is written as code up to 300 words (with its
// braces), which with the guard around it stays within a strict printer's
// operand stack of 500 entries while the printer reads it; a longer one is
// written as samples of its values. 149 multiplications are 300 words,
// 150 are 302.
TEST(PSFunctions, CalculatorProgramsOfMoreThan300WordsAreWrittenAsSamples) {
  const double domain[1][2] = {{0, 1}};
  const double range[1][2] = {{0, 1}};
  for (const int n : {149, 150}) {
    std::string program = "{";
    for (int i = 0; i < n; ++i) program += " 1 mul";
    program += " }";
    std::unique_ptr<PostScriptFunction> f(PostScriptFunction::fromText(1, domain, 1, range, program.c_str()));
    ASSERT_NE(nullptr, f);
    Device d(2);
    d.dev->emitFunction(f.get());
    const std::string text = d.text();
    EXPECT_EQ(n == 149 ? (size_t)n : 0u, pstest::countOf(text, " 1 mul")) << n;
    EXPECT_EQ(n == 149, text.find("pdfSF") == std::string::npos) << n;
  }
}

// Programs that would stop the printer or leave its stack wrong (division
// by zero feeding ln, log and sqrt; pops below the inputs; more values than
// the raster side's stack holds; cvi of a huge value; copy, index and roll
// with odd operands; branches that leave different depths; wrong types)
// and programs that check out but need clamping, rounding or leave extra
// values. Each written function runs in gs above a value of the caller's
// and must leave exactly that value and its outputs, equal to the raster
// side's at the inputs (grid points of a sampled function).
TEST(PSFunctions, CalculatorProgramsThePrinterCannotRunGiveTheRasterSidesValues) {
  std::string dups = "{ ";
  for (int i = 0; i < 2000; ++i) dups += "dup ";
  dups += "}";
  struct Case {
    std::string program;
    int nIn, nOut;
    double rangeMin, rangeMax;
    std::vector<std::vector<double>> inputs;
  } cases[] = {
      {"{ 0 div dup ln exch sqrt 1 index log 1 0 atan }", 1, 3, 0, 1, {{0}, {0.2}, {1}}},
      {"{ pop pop pop pop exch roll index copy }", 1, 3, 0, 1, {{0.2}, {1}}},
      {dups, 1, 3, 0, 1, {{0}, {0.2}, {0.8}}},
      {"{ 100000000000.0 mul cvi dup dup }", 1, 3, 0, 1, {{0.2}, {1}}},
      {"{ 1.5 index dup }", 1, 3, 0, 1, {{0.2}}},
      {"{ dup 9 copy pop 2 -1.0 roll }", 1, 3, 0, 1, {{0.2}}},
      {"{ dup 0.5 gt { 1 } if }", 1, 1, 0, 1, {{0.2}, {0.8}}},
      {"{ true add }", 1, 1, -1, 1, {{0.2}}},
      {"{ }", 1, 2, 0, 1, {{0.2}}},
      {"{ 1 index ln pop add 2 div }", 2, 1, 0, 1, {{0, 0}, {1, 1}, {21.0 / 63, 42.0 / 63}}},
      {"{ 2 mul 0.5 sub }", 1, 1, 0, 1, {{0}, {0.2}, {1}}},
      {"{ -2.5 round 2.5 round }", 1, 3, -10, 10, {{0.2}}},
      {"{ dup 2 mod }", 1, 2, -10, 10, {{0.2}}},
      {"{ 0.5 gt 3 and }", 1, 1, -10, 10, {{0.8}}},
      {"{ 3 1 roll 0.5 mul exch 2 index 1 index ge { pop } { exch pop } ifelse }", 3, 2, 0, 1,
       {{0.2, 0.4, 0.6}}},
  };
  const double domain[3][2] = {{0, 1}, {0, 1}, {0, 1}};
  // Sampled programs run through the procedure set's pdfSF.
  Device procset(2);
  procset.dev->emitProcset();
  std::string job = "%!PS\n" + procset.text() + "PDF begin\n";
  struct Line {
    std::string where, text;  // text: what gs prints there, else a number
    double value;
  };
  std::vector<Line> expected;
  for (const Case& c : cases) {
    const double range[3][2] = {{c.rangeMin, c.rangeMax}, {c.rangeMin, c.rangeMax}, {c.rangeMin, c.rangeMax}};
    std::unique_ptr<PostScriptFunction> f(PostScriptFunction::fromText(c.nIn, domain, c.nOut, range, c.program));
    ASSERT_NE(nullptr, f) << c.program;
    Device d(2);
    d.dev->emitFunction(f.get());
    const std::string proc = d.text();
    for (const std::vector<double>& in : c.inputs) {
      double out[3] = {};
      f->transform(in.data(), out);
      std::string args;
      for (double x : in) {
        char value[32];
        std::snprintf(value, sizeof value, "%.17g ", x);
        args += value;
      }
      const std::string where = c.program.substr(0, 60) + " at " + args;
      // What is left, the outputs from the last, then the caller's value.
      job += "(below) " + args + proc + " exec count = " + std::to_string(c.nOut) + " { = } repeat = clear\n";
      expected.push_back({where + "(count)", std::to_string(c.nOut + 1), 0});
      // The raster device draws NaN (ln of a negative) as 0.
      for (int i = c.nOut - 1; i >= 0; --i)
        expected.push_back({where + "(output " + std::to_string(i) + ")", "", std::isnan(out[i]) ? 0 : out[i]});
      expected.push_back({where + "(caller's value)", "below", 0});
    }
  }
  if (!pstest::haveGhostscript()) GTEST_SKIP() << "no Ghostscript";
  const std::string got = pstest::runGhostscript({job});
  const std::vector<std::string> lines = linesOf(got);
  ASSERT_EQ(expected.size(), lines.size()) << got;
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& want = expected[k];
    if (!want.text.empty()) EXPECT_EQ(want.text, lines[k]) << want.where;
    else EXPECT_NEAR(want.value, std::strtod(lines[k].c_str(), nullptr), 2e-3) << want.where << ": gs says " << lines[k];
  }
}

// A procedure of more than 256 elements is written as pieces of at most 64
// run in turn by procedures of at most 32 calls: the same tokens in the
// same order, no procedure beyond 64 elements (an array the body builds
// stays whole in its piece), and no more than a strict printer's stack
// held while it is read. Shorter bodies and bodies that are not well
// formed are written as they are. In gs each leaves what its body leaves.
TEST(PSProcedures, LongBodiesAreCutIntoPiecesRunInTurn) {
  auto numbers = [](int n, int perLine) {
    std::string b = "\n";
    for (int i = 0; i < n; ++i) b += std::to_string(i) + ((i + 1) % perLine ? " " : "\n");
    return b;
  };
  // 0, then n additions of 1: 2n + 1 elements that leave n.
  auto adds = [](int n, int perLine) {
    std::string b = "\n0";
    for (int i = 0; i < n; ++i) b += (i + 1) % perLine ? " 1 add" : " 1 add\n";
    return b + "\n";
  };
  // Whitespace-separated tokens but braces and calls (a result's pieces
  // add only those).
  auto tokens = [](const std::string& t) {
    std::vector<std::string> out;
    for (size_t i = 0; i < t.size();) {
      if (std::isspace((unsigned char)t[i])) {
        ++i;
        continue;
      }
      size_t e = i;
      while (e < t.size() && !std::isspace((unsigned char)t[e])) ++e;
      const std::string token = t.substr(i, e - i);
      if (token != "{" && token != "}" && token != "exec") out.push_back(token);
      i = e;
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string body;
    const char* leaves;  // the value left on top in gs; null: written as it is
    bool plain;          // numbers, names and braces only
  } cases[] = {
      {"256 elements", numbers(256, 8), nullptr, true},
      {"257 elements", numbers(257, 8), "256", true},
      {"one long line", adds(1000, 100000), "1000", true},
      {"300,001 elements", adds(150000, 5), "150000", true},
      {"an array of 200", adds(50, 10) + "[" + numbers(200, 10) + "] length add\n" + adds(50, 10) + "add\n", "300",
       false},
      {"strings, comments, nested procedures",
       adds(150, 10) + "(a } { \\) b) <7d7b> <~>>~> % } {\n{ } { 1 { 2 } } pop pop pop pop pop 1 add\n", "151",
       false},
      {"an unmatched brace", adds(150, 10) + "} 5\n", nullptr, false},
      {"an unended string", adds(150, 10) + "(a\n", nullptr, false},
  };
  std::string job = "%!PS\n";
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    const std::string text = psProcedureText(c.body);
    if (!c.leaves) {
      EXPECT_EQ("{" + c.body + "}", text) << c.name;
      continue;
    }
    EXPECT_NE("{" + c.body + "}", text) << c.name;
    EXPECT_EQ(tokens(c.body), tokens(text)) << c.name;
    const std::vector<std::string> problems = pstest::checkJobLimitsOnStrictPrinter("/p " + text + " def\n");
    EXPECT_TRUE(problems.empty()) << c.name << ": " << problems.front();
    // Every procedure holds at most 64 elements.
    for (size_t at = text.find('{'); c.plain && at != std::string::npos; at = text.find('{', at + 1)) {
      size_t end = at + 1;
      for (int depth = 1; end < text.size() && depth > 0; ++end) depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
      EXPECT_LE(psProcedureElements(text.substr(at + 1, end - at - 2)), 64) << c.name;
    }
    job += "mark " + text + " exec = cleartomark\n";
    expected.push_back(c.leaves);
  }
  // The array stays whole in one piece: the last procedure opened before
  // its bracket is the one open at its end.
  const std::string withArray = psProcedureText(cases[4].body);
  EXPECT_EQ(withArray.rfind('{', withArray.find('[')), withArray.rfind('{', withArray.find(']')));
  if (!pstest::haveGhostscript()) GTEST_SKIP() << "no Ghostscript";
  EXPECT_EQ(expected, linesOf(pstest::runGhostscript({job})));
}

// A stitching function of many pieces (a document may list one function a
// hundred thousand times): tested in turn, each piece nested a level
// deeper and named in the current dictionary, the printer stopped on its
// stacks. The pieces are found by halving, each written once, and every
// input gives the piece and value the raster side gives, also where the
// bounds do not rise. 1,000 pieces, piece i from i / 1000 to (i + 1) /
// 1000.
TEST(PSFunctions, StitchingFunctionsOfManyPiecesGiveTheRasterSidesValues) {
  const int n = 1000;
  std::string functions;
  for (int i = 0; i < n; ++i)
    functions += "<< /FunctionType 2 /Domain [0 1] /C0 [" + std::to_string(i / 1000.0) + "] /C1 [" +
                 std::to_string((i + 1) / 1000.0) + "] /N 1 >> ";
  std::string encode;
  for (int i = 0; i < n; ++i) encode += " 0 1";
  std::string job = "%!PS\n";
  std::vector<double> expected;
  for (const bool rising : {true, false}) {
    std::string bounds;
    for (int i = 1; i < n; ++i) bounds += " " + std::to_string((rising ? i : (i * 7919) % n) / double(n));
    PdfObject obj;
    ASSERT_TRUE(parseObjectText("<< /FunctionType 3 /Domain [0 1] /Functions [" + functions + "] /Bounds [" + bounds +
                                    "] /Encode [" + encode + "] >>",
                                &obj));
    std::unique_ptr<Function> f(Function::parseObject(&obj));
    obj.release();
    ASSERT_NE(nullptr, f);
    Device d(2);
    d.dev->emitFunction(f.get());
    const std::string proc = d.text();
    EXPECT_EQ(std::string::npos, proc.find("PDFFunc")) << rising;
    const std::vector<std::string> problems = pstest::checkJobLimitsOnStrictPrinter("/f " + proc + " def\n");
    EXPECT_TRUE(problems.empty()) << rising << ": " << problems.front();
    for (double x : {-1.0, 0.0, 0.0004, 0.25, 0.2505, 0.5, 0.7777, 0.999, 1.0, 2.0}) {
      double out = 0;
      f->transform(&x, &out);
      expected.push_back(out);
      job += std::to_string(x) + " " + proc + " exec = clear\n";
    }
  }
  if (!pstest::haveGhostscript()) GTEST_SKIP() << "no Ghostscript";
  const std::vector<std::string> lines = linesOf(pstest::runGhostscript({job}, pstest::PrinterStack::strict));
  ASSERT_EQ(expected.size(), lines.size());
  for (size_t k = 0; k < lines.size(); ++k) EXPECT_NEAR(expected[k], std::strtod(lines[k].c_str(), nullptr), 1e-5) << k;
}

}  // namespace
