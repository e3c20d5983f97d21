// A Type 1 program read into its parts and written again: each glyph's
// charstring rebuilt without subroutines (flex as two curves, hint
// replacement dropping the glyph's hints, div kept exact), the private
// values and the font matrix taken, the programs that cannot be read whole
// refused, and the written program of our own text only.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/fontfile/FoFiType1Program.h"
#include "tests/fontfile/Type1Charstring.h"

namespace {

using fontfile_test::cs;

// A charstring as the program holds it: lenIV bytes first, encrypted.
std::string sealed(const std::string& plain, int lenIV = 4) {
  if (lenIV < 0) return plain;
  return type1Encrypt(std::string((size_t)lenIV, 'x') + plain, 4330);
}

const char kClear[] =
    "%!PS-AdobeFont-1.0: PgTest 001.000\n"
    "11 dict begin\n"
    "/FontName /PgTest def\n"
    "/PaintType 0 def\n"
    "/FontType 1 def\n"
    "/FontMatrix [0.002 0 0 0.002 0 0] readonly def\n"
    "/FontBBox {-10 -20 900 800} readonly def\n"
    "/Encoding StandardEncoding def\n"
    "currentdict end\n"
    "currentfile eexec\n";

struct Program {
  std::string clear = kClear;
  std::string privateText = "/BlueValues [-10 0 500 510] def\n/BlueScale 0.05 def\n/ForceBold true def\n";
  std::vector<std::string> subrs;  // plain charstrings
  std::vector<std::pair<std::string, std::string>> glyphs;
  int lenIV = 4;
  std::string reader = "RD";
  std::string tail = "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
                     "mark currentfile closefile\n";

  // The program as an embedded stream holds it: clear text, binary
  // encrypted part; *length1 and *length2 its lengths.
  std::string bytes(int* length1, int* length2) const {
    std::string p = "\x01\x02\x03\x04dup /Private 12 dict dup begin\n/" + reader +
                    "{string currentfile exch readstring pop}executeonly def\n"
                    "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n";
    if (lenIV != 4) p += "/lenIV " + std::to_string(lenIV) + " def\n";
    p += privateText;
    p += "/Subrs " + std::to_string(subrs.size()) + " array\n";
    for (size_t i = 0; i < subrs.size(); ++i) {
      const std::string s = sealed(subrs[i], lenIV);
      p += "dup " + std::to_string(i) + " " + std::to_string(s.size()) + " " + reader + " " + s + " NP\n";
    }
    p += "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const auto& g : glyphs) {
      const std::string s = sealed(g.second, lenIV);
      p += "/" + g.first + " " + std::to_string(s.size()) + " " + reader + " " + s + " ND\n";
    }
    p += tail;
    const std::string encrypted = type1Encrypt(p);
    *length1 = (int)clear.size();
    *length2 = (int)encrypted.size();
    return clear + encrypted + std::string(512, '0') + "\ncleartomark\n";
  }
  // Taking as many bytes in the document as it has (stored -1), or stored.
  std::unique_ptr<FoFiType1Program> parse(int64_t stored = -1) const {
    int l1, l2;
    const std::string b = bytes(&l1, &l2);
    return FoFiType1Program::parse(b.data(), (int)b.size(), l1, l2, stored < 0 ? (int64_t)b.size() : stored);
  }
};

std::string glyph(const FoFiType1Program& p, const std::string& name) {
  for (const auto& g : p.glyphs())
    if (g.first == name) return g.second;
  return "(none)";
}

// The standard subroutines of a program with flex and hint replacement.
const std::vector<std::string> kStandardSubrs = {
    cs("3 0 callothersubr pop pop setcurrentpoint return"), cs("0 1 callothersubr return"),
    cs("0 2 callothersubr return"), cs("return"), cs("1 3 callothersubr pop callsubr return")};

TEST(FoFiType1Program, GlyphsRebuiltWithoutSubroutines) {
  Program p;
  p.subrs = kStandardSubrs;
  // 5: a piece of outline; 6: one that takes an operand from its caller;
  // 7: hints for replacement; 8: calls 6, passing its caller's operand on.
  p.subrs.push_back(cs("10 20 rlineto return"));
  p.subrs.push_back(cs("30 rlineto return"));
  p.subrs.push_back(cs("0 30 hstem return"));
  p.subrs.push_back(cs("6 callsubr return"));
  const struct Case {
    const char* name;
    std::string given, rebuilt;
  } cases[] = {
      {"plain", cs("0 500 hsbw 10 10 rmoveto 100 hlineto closepath endchar"),
       cs("0 500 hsbw 10 10 rmoveto 100 hlineto closepath endchar")},
      {"subroutines, operands passed on", cs("0 500 hsbw 0 0 rmoveto 5 callsubr 40 8 callsubr endchar"),
       cs("0 500 hsbw 0 0 rmoveto 10 20 rlineto 40 30 rlineto endchar")},
      {"hints kept, moved before the outline", cs("0 500 hsbw 5 5 rmoveto 0 40 vstem 10 20 rlineto endchar"),
       cs("0 500 hsbw 0 40 vstem 5 5 rmoveto 10 20 rlineto endchar")},
      {"hint replacement drops the hints", cs("0 500 hsbw 0 40 vstem 5 5 rmoveto 7 4 callsubr 10 20 rlineto endchar"),
       cs("0 500 hsbw 5 5 rmoveto 10 20 rlineto endchar")},
      {"dotsection dropped", cs("0 500 hsbw dotsection 1 2 rlineto dotsection endchar"),
       cs("0 500 hsbw 1 2 rlineto endchar")},
      // From (100, 0): the reference point, then six points of two curves
      // ending at (160, 0), with the flex height 50.
      {"flex", cs("0 500 hsbw 100 0 rmoveto 1 callsubr 30 5 rmoveto 2 callsubr -20 0 rmoveto 2 callsubr 0 5 rmoveto "
                  "2 callsubr 20 0 rmoveto 2 callsubr 10 0 rmoveto 2 callsubr 10 -5 rmoveto 2 callsubr 10 -5 rmoveto "
                  "2 callsubr 50 160 0 0 callsubr 0 10 rlineto endchar"),
       cs("0 500 hsbw 100 0 rmoveto 10 5 0 5 20 0 rrcurveto 10 0 10 -5 10 -5 rrcurveto 0 10 rlineto endchar")},
      {"div kept exact", cs("0 1000 3 div hsbw 7 2 div 0 rlineto endchar"),
       cs("0 1000 3 div hsbw 7 2 div 0 rlineto endchar")},
      {"seac ends the glyph", cs("0 600 hsbw 0 0 0 65 194 seac 1 1 rlineto"), cs("0 600 hsbw 0 0 0 65 194 seac")},
      {"sbw", cs("0 0 500 0 sbw 1 1 rlineto endchar"), cs("0 0 500 0 sbw 1 1 rlineto endchar")},
      {"no endchar", cs("0 500 hsbw 1 1 rlineto"), cs("0 500 hsbw 1 1 rlineto endchar")},
      // Other subroutines of other numbers give their arguments back.
      {"another other subroutine", cs("0 500 hsbw 7 9 2 12 callothersubr pop pop rlineto endchar"),
       cs("0 500 hsbw 9 7 rlineto endchar")},
      // What an interpreter stops on: drawn as nothing.
      {"no width", cs("10 10 rmoveto endchar"), cs("0 0 hsbw endchar")},
      {"a subroutine that is not there", cs("0 500 hsbw 99 callsubr endchar"), cs("0 0 hsbw endchar")},
      {"too few operands", cs("0 500 hsbw 1 rlineto endchar"), cs("0 0 hsbw endchar")},
      {"pop with nothing left", cs("0 500 hsbw pop pop rlineto endchar"), cs("0 0 hsbw endchar")},
      {"flex end without its points", cs("0 500 hsbw 50 160 0 0 callsubr endchar"), cs("0 0 hsbw endchar")},
      {"divided by 0", cs("0 500 hsbw 1 0 div 0 rlineto endchar"), cs("0 0 hsbw endchar")},
      {"a number cut short", cs("0 500 hsbw") + "\xff\x01", cs("0 0 hsbw endchar")},
  };
  const size_t n = sizeof cases / sizeof cases[0];
  for (size_t i = 0; i < n; ++i) p.glyphs.emplace_back("g" + std::to_string(i), cases[i].given);
  for (int lenIV : {4, 0, -1}) {
    p.lenIV = lenIV;
    const std::unique_ptr<FoFiType1Program> prog = p.parse();
    ASSERT_TRUE(prog) << lenIV;
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(cases[i].rebuilt, glyph(*prog, "g" + std::to_string(i))) << cases[i].name << ", lenIV " << lenIV;
    // .notdef, which text of codes the program lacks shows, added.
    EXPECT_EQ(cs("0 0 hsbw endchar"), glyph(*prog, ".notdef"));
  }
}

TEST(FoFiType1Program, SubroutinesThatNestOrMultiplyWithoutEnd) {
  Program p;
  // 0 calls itself; 1 to 12 each call the one after twice, twelve deep.
  p.subrs.push_back(cs("0 callsubr return"));
  for (int i = 1; i <= 12; ++i) p.subrs.push_back(cs(std::to_string(i + 1) + " callsubr " + std::to_string(i + 1) +
                                                   " callsubr return"));
  p.subrs.push_back(cs("return"));
  p.glyphs = {{"self", cs("0 500 hsbw 0 callsubr endchar")},
              {"deep", cs("0 500 hsbw 1 callsubr endchar")},
              {"shallow", cs("0 500 hsbw 4 callsubr 1 1 rlineto endchar")}};
  std::unique_ptr<FoFiType1Program> prog = p.parse();
  ASSERT_TRUE(prog);
  EXPECT_EQ(cs("0 0 hsbw endchar"), glyph(*prog, "self"));
  EXPECT_EQ(cs("0 0 hsbw endchar"), glyph(*prog, "deep"));
  EXPECT_EQ(cs("0 500 hsbw 1 1 rlineto endchar"), glyph(*prog, "shallow"));

  // Glyphs whose subroutines multiply take the program's whole budget: it
  // is refused, not written.
  auto times = [](int n, const std::string& what) {
    std::string r;
    for (int i = 0; i < n; ++i) r += what;
    return r;
  };
  Program wide;
  wide.subrs = {cs(times(20, "1 callsubr ") + "return"), cs(times(20, "2 callsubr ") + "return"),
                cs("0 0 rmoveto return")};
  for (int g = 0; g < 400; ++g)
    wide.glyphs.emplace_back("g" + std::to_string(g), cs("0 500 hsbw " + times(60, "0 callsubr ") + "endchar"));
  EXPECT_FALSE(wide.parse());

  // A glyph rebuilt beyond the language's string limit (65,535 bytes)
  // draws nothing: 2 x 16 x 16 x 16 curves of 13 bytes.
  Program big;
  big.subrs = {cs("1000 1000 1000 1000 1000 1000 rrcurveto return"), cs(times(16, "0 callsubr ") + "return"),
               cs(times(16, "1 callsubr ") + "return"), cs(times(16, "2 callsubr ") + "return")};
  big.glyphs = {{"big", cs("0 500 hsbw 0 0 rmoveto 3 callsubr 3 callsubr endchar")},
                {"small", cs("0 500 hsbw 0 0 rmoveto 2 callsubr endchar")}};
  prog = big.parse();
  ASSERT_TRUE(prog);
  EXPECT_EQ(cs("0 0 hsbw endchar"), glyph(*prog, "big"));
  EXPECT_EQ(cs("0 500 hsbw 0 0 rmoveto") + times(256, cs("1000 1000 1000 1000 1000 1000 rrcurveto")) + cs("endchar"),
            glyph(*prog, "small"));
}

TEST(FoFiType1Program, PartsTakenAndProgramsRefused) {
  Program p;
  p.subrs = {cs("return")};
  p.glyphs = {{"A", cs("0 500 hsbw endchar")}, {"B", cs("0 600 hsbw endchar")}, {"A", cs("0 700 hsbw endchar")}};
  std::unique_ptr<FoFiType1Program> prog = p.parse();
  ASSERT_TRUE(prog);
  // A name given twice: the later charstring, in the first one's place.
  ASSERT_EQ(3u, prog->glyphs().size());
  EXPECT_EQ("A", prog->glyphs()[0].first);
  EXPECT_EQ(cs("0 700 hsbw endchar"), prog->glyphs()[0].second);
  EXPECT_EQ(0.002, prog->fontMatrix()[0]);
  EXPECT_EQ(900, prog->fontBBox()[2]);

  // Glyphs named as private entries are glyphs: the program's lenIV stays
  // (the written program reads back the same).
  Program keys = p;
  keys.glyphs = {{"lenIV", cs("0 500 hsbw endchar")}, {"BlueScale", cs("0 500 hsbw endchar")},
                 {"A", cs("0 500 hsbw 5 5 rlineto endchar")}};
  prog = keys.parse();
  ASSERT_TRUE(prog);
  EXPECT_EQ(cs("0 500 hsbw 5 5 rlineto endchar"), glyph(*prog, "A"));
  std::string written;
  prog->writeType1("K", [](void* d, const char* b, int n) { static_cast<std::string*>(d)->append(b, n); }, &written);
  std::unique_ptr<FoFiType1Program> again = FoFiType1Program::parse(written.data(), (int)written.size(), 0, 0, (int64_t)written.size());
  ASSERT_TRUE(again);
  EXPECT_EQ(cs("0 500 hsbw 5 5 rlineto endchar"), glyph(*again, "A"));

  // Another name for the reader, its data holding what would be tokens.
  Program other = p;
  other.reader = "-|";
  other.glyphs = {{"A", cs("0 500 hsbw 41 41 rlineto endchar")}};  // ")" twice
  prog = other.parse();
  ASSERT_TRUE(prog);
  EXPECT_EQ(cs("0 500 hsbw 41 41 rlineto endchar"), glyph(*prog, "A"));

  // Refused: no CharStrings dictionary that ends, a count past the end.
  Program open = p;
  open.tail = "";
  EXPECT_FALSE(open.parse());
  int l1, l2;
  std::string bytes = p.bytes(&l1, &l2);
  const std::string plain = type1Decrypt(bytes.substr((size_t)l1, (size_t)l2));
  const size_t at = plain.find(" 9 RD ");
  ASSERT_NE(std::string::npos, at);
  const std::string far = plain.substr(0, at) + " 99999 RD " + plain.substr(at + 6);
  const std::string cut = std::string(kClear) + type1Encrypt(far);
  EXPECT_FALSE(FoFiType1Program::parse(cut.data(), (int)cut.size(), l1, (int)far.size(), (int64_t)cut.size()));
  const std::string noEexec = "%!PS\n/FontName /X def\n" + bytes.substr((size_t)l1);
  EXPECT_FALSE(FoFiType1Program::parse(noEexec.data(), (int)noEexec.size(), 0, 0, (int64_t)noEexec.size()));
  EXPECT_FALSE(FoFiType1Program::parse("", 0, 0, 0, 0));
}

// The written program: clear text and private dictionary of our own (the
// source's code, comments and names gone), the encrypted part as hex, and
// it reads back as the same glyphs.
TEST(FoFiType1Program, WrittenProgramReadsBackAsTheSameGlyphs) {
  Program p;
  p.subrs = kStandardSubrs;
  p.privateText += "/OtherSubrs [{currentfile closefile}] def\n/Evil {(injected) print} def\n"
                   "/BlueValues [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17] def\n";
  p.glyphs = {{".notdef", cs("0 250 hsbw endchar")},
              {"a#b", cs("0 500 hsbw 1 1 rmoveto 3 4 callsubr 5 5 rlineto endchar")},
              {"B", cs("0 500 hsbw 0 1000 3 div rlineto endchar")}};
  std::unique_ptr<FoFiType1Program> prog = p.parse();
  ASSERT_TRUE(prog);
  std::string out;
  prog->writeType1("Pg Test", [](void* d, const char* b, int n) { static_cast<std::string*>(d)->append(b, n); }, &out);
  const size_t eexec = out.find("currentfile eexec\n");
  ASSERT_NE(std::string::npos, eexec);
  const std::string clear = out.substr(0, eexec + 18);
  EXPECT_EQ("%!FontType1-1.0: Pg#20Test\n12 dict begin\n/FontName /Pg#20Test def\n/PaintType 0 def\n/FontType 1 def\n"
            "/FontMatrix [0.002 0 0 0.002 0 0] readonly def\n/FontBBox [-10 -20 900 800] readonly def\n"
            "/Encoding StandardEncoding def\ncurrentdict end\ncurrentfile eexec\n",
            clear);
  // Hex lines of 64 digits, then the zeros.
  const size_t zeros = out.find(std::string(64, '0'), eexec);
  ASSERT_NE(std::string::npos, zeros);
  std::string hex;
  for (size_t i = eexec + 18; i < zeros; ++i) {
    if (out[i] == '\n') continue;
    ASSERT_TRUE(std::isxdigit((unsigned char)out[i])) << i;
    hex += out[i];
  }
  std::string binary;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) binary += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
  const std::string plain = type1Decrypt(binary).substr(4);
  EXPECT_EQ(std::string::npos, plain.find("Subrs"));
  EXPECT_EQ(std::string::npos, plain.find("OtherSubrs"));
  EXPECT_EQ(std::string::npos, plain.find("injected"));
  // The later definition, cut to the format's 14 values.
  EXPECT_NE(std::string::npos, plain.find("/BlueValues [1 2 3 4 5 6 7 8 9 10 11 12 13 14] def\n"));
  EXPECT_NE(std::string::npos, plain.find("/BlueScale 0.05 def\n"));
  EXPECT_NE(std::string::npos, plain.find("/ForceBold true def\n"));
  EXPECT_NE(std::string::npos, plain.find("/a#23b "));
  EXPECT_TRUE(out.size() > 13 && out.compare(out.size() - 12, 12, "cleartomark\n") == 0);

  std::unique_ptr<FoFiType1Program> again = FoFiType1Program::parse(out.data(), (int)out.size(), 0, 0, (int64_t)out.size());
  ASSERT_TRUE(again);
  ASSERT_EQ(prog->glyphs().size(), again->glyphs().size());
  for (size_t i = 0; i < prog->glyphs().size(); ++i) {
    // Names come back escaped.
    EXPECT_EQ(prog->glyphs()[i].first == "a#b" ? "a#23b" : prog->glyphs()[i].first, again->glyphs()[i].first);
    EXPECT_EQ(prog->glyphs()[i].second, again->glyphs()[i].second) << prog->glyphs()[i].first;
  }
  EXPECT_EQ(cs("0 500 hsbw 1 1 rmoveto 5 5 rlineto endchar"), glyph(*again, "a#23b"));
}

// The rebuilt glyphs take at most a few times the bytes the program takes
// in the document, however long its decoded data: a program padded out by
// its filters (a Flate stream of zeros decodes a thousand times larger)
// gave a job of 92 MB from a document of 47 KB when the allowance followed
// the decoded length.
TEST(FoFiType1Program, AllowanceFollowsTheBytesInTheDocument) {
  auto times = [](int n, const std::string& what) {
    std::string r;
    for (int i = 0; i < n; ++i) r += what;
    return r;
  };
  // 100 glyphs of 256 curves (3.3 KB each) from a program of a few KB.
  Program p;
  p.subrs = {cs("1000 1000 1000 1000 1000 1000 rrcurveto return"), cs(times(16, "0 callsubr ") + "return")};
  for (int g = 0; g < 100; ++g)
    p.glyphs.emplace_back("g" + std::to_string(g), cs("0 500 hsbw 0 0 rmoveto " + times(16, "1 callsubr ") + "endchar"));
  int l1, l2;
  const std::string bytes = p.bytes(&l1, &l2);
  const int64_t stored = (int64_t)bytes.size();
  ASSERT_LT(stored, 10000);
  EXPECT_FALSE(p.parse(stored));
  // Stored at 100 KB (a program of that size): taken.
  const std::unique_ptr<FoFiType1Program> prog = p.parse(100000);
  ASSERT_TRUE(prog);
  EXPECT_EQ(cs("0 500 hsbw 0 0 rmoveto") + times(256, cs("1000 1000 1000 1000 1000 1000 rrcurveto")) + cs("endchar"),
            glyph(*prog, "g99"));
  // Padded to 10 MB after its end, still stored in a few KB: refused.
  const std::string padded = bytes + std::string(10 << 20, '\n');
  EXPECT_FALSE(FoFiType1Program::parse(padded.data(), (int)padded.size(), l1, l2, stored));
  // A few glyphs of it fit in the room a small program has.
  p.glyphs.resize(10);
  EXPECT_TRUE(p.parse());
}

// A glyph that calls a subroutine of a megabyte whose first operator
// returns, 32,400 times: each call copied and decrypted the whole
// subroutine (minutes for one glyph). Each subroutine is decrypted once, a
// call costs what it runs, and a glyph that runs past its budget of
// operators draws nothing, so this parses at once.
TEST(FoFiType1Program, SubroutineCallsCostWhatTheyRun) {
  auto times = [](int n, const std::string& what) {
    std::string r;
    for (int i = 0; i < n; ++i) r += what;
    return r;
  };
  Program p;
  p.subrs = {cs("return") + std::string(1 << 20, '\x8b'), cs(times(180, "0 callsubr ") + "return"),
             cs(times(200, "0 callsubr ") + "return")};
  p.glyphs = {{"calls", cs("0 500 hsbw " + times(180, "1 callsubr ") + "10 10 rlineto endchar")},
              {"over", cs("0 500 hsbw " + times(200, "2 callsubr ") + "10 10 rlineto endchar")},
              {"after", cs("0 600 hsbw 20 20 rlineto endchar")}};
  for (int lenIV : {4, -1}) {
    p.lenIV = lenIV;
    const std::unique_ptr<FoFiType1Program> prog = p.parse();
    ASSERT_TRUE(prog) << lenIV;
    EXPECT_EQ(cs("0 500 hsbw 10 10 rlineto endchar"), glyph(*prog, "calls")) << lenIV;
    // 40,000 calls: three operators each, past the glyph's budget.
    EXPECT_EQ(cs("0 0 hsbw endchar"), glyph(*prog, "over")) << lenIV;
    EXPECT_EQ(cs("0 600 hsbw 20 20 rlineto endchar"), glyph(*prog, "after")) << lenIV;
  }
}

// The work of those calls, counted: each subroutine and glyph is decrypted
// once a program, however often it is called (decrypted at every call, a
// subroutine of 4 KB called 32,400 times was 130 MB of work; of 1 MB, 32 GB).
TEST(FoFiType1Program, EachCharstringDecryptedOnce) {
  auto times = [](int n, const std::string& what) {
    std::string r;
    for (int i = 0; i < n; ++i) r += what;
    return r;
  };
  Program p;
  p.subrs = {cs("return") + std::string(4096, '\x8b'), cs(times(180, "0 callsubr ") + "return"),
             cs("5 5 rlineto return")};
  p.glyphs = {{"calls", cs("0 500 hsbw " + times(180, "1 callsubr ") + "10 10 rlineto endchar")},
              {"once", cs("0 600 hsbw 2 callsubr endchar")},
              {"none", cs("0 700 hsbw endchar")}};
  for (int lenIV : {4, 0, -1}) {
    p.lenIV = lenIV;
    uint64_t given = 0;
    for (const std::string& s : p.subrs) given += sealed(s, lenIV).size();
    for (const auto& g : p.glyphs) given += sealed(g.second, lenIV).size();
    const uint64_t before = FoFiType1Program::charStringBytesDecrypted();
    const std::unique_ptr<FoFiType1Program> prog = p.parse();
    ASSERT_TRUE(prog) << lenIV;
    EXPECT_EQ(given, FoFiType1Program::charStringBytesDecrypted() - before) << lenIV;
    EXPECT_EQ(cs("0 500 hsbw 10 10 rlineto endchar"), glyph(*prog, "calls")) << lenIV;
    EXPECT_EQ(cs("0 600 hsbw 5 5 rlineto endchar"), glyph(*prog, "once")) << lenIV;
  }
}

// The decrypted private dictionary and the clear text of a written program.
std::string writtenText(const FoFiType1Program& prog) {
  std::string out;
  prog.writeType1("V", [](void* d, const char* b, int n) { static_cast<std::string*>(d)->append(b, n); }, &out);
  const size_t eexec = out.find("currentfile eexec\n") + 18;
  const size_t zeros = out.find(std::string(64, '0'), eexec);
  std::string binary;
  int hi = -1;
  for (size_t i = eexec; i < zeros; ++i) {
    if (!std::isxdigit((unsigned char)out[i])) continue;
    const int v = std::stoi(out.substr(i, 1), nullptr, 16);
    if (hi < 0) hi = v;
    else binary += (char)(hi << 4 | v), hi = -1;
  }
  const std::string plain = type1Decrypt(binary);
  return out.substr(0, eexec) + plain.substr(0, plain.find("/CharStrings"));
}

// Values an interpreter refuses stop the whole job (gs: /limitcheck for a
// matrix scaled by 10,000 or shifted by 1e9, /undefinedresult for one
// singular once written, /rangecheck in definefont for BlueFuzz 40000 or
// three BlueValues, /limitcheck for 13 StemSnapH). A program whose matrix
// no interpreter takes is refused (its font is substituted); its hint
// values out of range are left out, its box put in order.
TEST(FoFiType1Program, ValuesAnInterpreterTakes) {
  const struct {
    const char* matrix;
    bool taken;
  } matrices[] = {
      {"[0.001 0 0 0.001 0 0]", true},
      {"[0.001 0 0.0002 0.001 0 0]", true},
      {"[10 0 0 10 0 0]", false},
      {"[100000 0 0 100000 0 0]", false},
      {"[0.001 0 0 0.001 1e9 0]", false},
      {"[0.001 0.001 0.001 0.0010000000001 0 0]", false},
      {"[0 0 0 0 0 0]", false},
      {"[1e99999 0 0 0.001 0 0]", false},
  };
  for (const auto& m : matrices) {
    Program p;
    p.clear = std::string(kClear).replace(std::string(kClear).find("[0.002 0 0 0.002 0 0]"), 21, m.matrix);
    p.glyphs = {{"A", cs("0 500 hsbw 5 5 rlineto endchar")}};
    EXPECT_EQ(m.taken, p.parse() != nullptr) << m.matrix;
  }

  Program p;
  p.clear = std::string(kClear).replace(std::string(kClear).find("{-10 -20 900 800}"), 17, "[900 800 -10 -20]");
  p.clear.insert(p.clear.find("/FontType"), "/PaintType -1 def\n");
  p.privateText = "/BlueValues [-10 0 500] def\n/OtherBlues [0 -10] def\n/BlueFuzz 40000 def\n/BlueShift 1e30 def\n"
                  "/BlueScale 0.05 def\n/StdHW [80 90] def\n/StdVW [-5] def\n"
                  "/StemSnapH [13 12 11 10 9 8 7 6 5 4 3 2 1] def\n/LanguageGroup 7 def\n/ForceBold true def\n";
  p.glyphs = {{"A", cs("0 500 hsbw 5 5 rlineto endchar")}};
  const std::unique_ptr<FoFiType1Program> prog = p.parse();
  ASSERT_TRUE(prog);
  const std::string text = writtenText(*prog);
  EXPECT_NE(std::string::npos, text.find("/PaintType 0 def\n")) << text;
  EXPECT_NE(std::string::npos, text.find("/FontBBox [-10 -20 900 800] readonly def\n")) << text;
  EXPECT_NE(std::string::npos,
            text.find("/password 5839 def\n/BlueValues [-10 0] def\n/BlueScale 0.05 def\n/StdHW [80] def\n"
                      "/StemSnapH [2 3 4 5 6 7 8 9 10 11 12 13] def\n/ForceBold true def\n"))
      << text;
  for (const char* gone : {"OtherBlues", "BlueFuzz", "BlueShift", "StdVW", "LanguageGroup"})
    EXPECT_EQ(std::string::npos, text.find(gone)) << gone;
}

// Glyphs that end in a seac, its base and accent found by their standard
// codes: one whose parts are plain glyphs, or not in the program, is kept;
// one whose base is itself, whose base is a seac or whose code names no
// glyph stopped gs's job (/unknownerror) and draws nothing.
TEST(FoFiType1Program, SeacsAnInterpreterRuns) {
  Program p;
  const std::string square = cs("0 800 hsbw 100 100 rmoveto 600 hlineto 600 vlineto -600 hlineto closepath endchar");
  p.glyphs = {{".notdef", cs("0 500 hsbw endchar")},
              {"A", cs("0 800 hsbw 0 0 0 66 67 seac")},
              {"B", square},
              {"C", square},
              {"D", cs("0 800 hsbw 0 0 0 68 66 seac")},
              {"E", cs("0 800 hsbw 0 0 0 65 66 seac")},
              {"F", cs("0 800 hsbw 0 0 0 90 66 seac")},
              {"G", cs("0 800 hsbw 0 0 0 66 300 seac")},
              {"H", cs("0 800 hsbw 0 0 0 66 0 seac")}};
  std::unique_ptr<FoFiType1Program> prog = p.parse();
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(glyph(*prog, "A"), cs("0 800 hsbw 0 0 0 66 67 seac"));
  EXPECT_EQ(glyph(*prog, "B"), square);
  EXPECT_EQ(glyph(*prog, "F"), cs("0 800 hsbw 0 0 0 90 66 seac"));
  for (const char* name : {"D", "E", "G", "H"}) EXPECT_EQ(glyph(*prog, name), cs("0 0 hsbw endchar")) << name;
}

}  // namespace
