// Type 2 to Type 1 charstring conversion and the three CFF writers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1C.h"
#include "tests/fontfile/CffBuilder.h"
#include "tests/fontfile/HostileCff.h"

namespace {

using namespace fontfile_test;
using Bytes = std::vector<int>;

Bytes encoded(double v, bool real) {
  GString b;
  FoFiType1C::encodeNumber(v, real, &b);
  Bytes out;
  for (int i = 0; i < b.length(); ++i) out.push_back(uint8_t(b.cString()[i]));
  return out;
}

TEST(FoFiType1CConvert, NumberEncoding) {
  struct Case {
    double v;
    bool real;
    Bytes bytes;
  } cases[] = {
      {107, false, {246}},
      {-107, false, {32}},
      {108, false, {247, 0}},
      {1131, false, {250, 255}},
      {-108, false, {251, 0}},
      {-1131, false, {254, 255}},
      {1132, false, {255, 0, 0, 4, 108}},
      {-70000, false, {255, 0xff, 0xfe, 0xee, 0x90}},
      {0.5, true, {255, 0, 0, 0, 0x80, 255, 0, 0, 1, 0, 12, 12}},
      {-1.25, true, {255, 0xff, 0xff, 0xfe, 0xc0, 255, 0, 0, 1, 0, 12, 12}},
      {32768, true, {}},
      {-32769, true, {}},
      {1e300, false, {255, 0x7f, 0xff, 0xff, 0xff}},
  };
  for (const Case& c : cases) EXPECT_EQ(encoded(c.v, c.real), c.bytes) << c.v;
}

// The plain Type 1 bytes of glyph 0 after conversion (the four leading
// bytes dropped).
Bytes convertGlyph(const CffBuilder& b, int glyph = 0) {
  std::vector<char> bytes = b.build();
  FoFiType1C* ff = FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size());
  EXPECT_NE(ff, nullptr);
  if (!ff) return {};
  CffIndexEntry e;
  bool ok = true;
  ff->indexEntry(ff->charStringsIndex(), glyph, &e, &ok);
  CffIndex subrs;
  if (ff->privateDict(0).subrsOffset) ff->readIndex(ff->privateDict(0).subrsOffset, &subrs, &ok);
  GString out;
  ff->convertCharString(e.pos, e.length, &out, subrs, ff->privateDict(0), true);
  delete ff;
  Bytes plain;
  uint16_t r = 4330;
  for (int i = 0; i < out.length(); ++i) {
    uint8_t c = uint8_t(out.cString()[i]);
    plain.push_back(c ^ (r >> 8));
    r = uint16_t((c + uint32_t(r)) * 52845u + 22719u);
  }
  EXPECT_GE(plain.size(), 4u);
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), (Bytes{0x49, 0x3a, 0x93, 0x86}));
  return Bytes(plain.begin() + 4, plain.end());
}

std::string n(int v) { return std::string(1, char(v + 139)); }  // -107..107
Bytes t1(int v) { return encoded(v, false); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

CffBuilder withWidths() {
  CffBuilder b;
  b.privateDict = cffInt(50) + cffOp(20) + cffInt(100) + cffOp(21);  // default 50, nominal 100
  return b;
}

TEST(FoFiType1CConvert, Operators) {
  struct Case {
    const char* what;
    std::string cs;
    Bytes expect;
  } cases[] = {
      {"hmoveto with a width", n(10) + n(20) + "\x16" + "\x0e",
       cat({t1(0), t1(110), {13}, t1(20), {22}, {14}})},
      {"no width: defaultWidthX", n(20) + "\x16" + "\x0e", cat({t1(0), t1(50), {13}, t1(20), {22}, {14}})},
      {"rmoveto after an open path closes it", n(1) + n(2) + "\x15" + n(3) + n(4) + "\x05" + n(5) + n(6) + "\x15" + "\x0e",
       cat({t1(0), t1(50), {13}, t1(1), t1(2), {21}, t1(3), t1(4), {5}, {9}, t1(5), t1(6), {21}, {14}})},
      {"vhcurveto with 8 operands", n(1) + n(2) + n(3) + n(4) + n(5) + n(6) + n(7) + n(8) + "\x1e",
       cat({t1(1), t1(2), t1(3), t1(4), {30}, t1(5), t1(6), t1(7), t1(8), {31}})},
      {"vhcurveto with 9 operands", n(1) + n(2) + n(3) + n(4) + n(5) + n(6) + n(7) + n(8) + n(9) + "\x1e",
       cat({t1(1), t1(2), t1(3), t1(4), {30}, t1(5), t1(0), t1(6), t1(7), t1(9), t1(8), {8}})},
      {"hvcurveto with 5 operands", n(1) + n(2) + n(3) + n(4) + n(5) + "\x1f",
       cat({t1(1), t1(0), t1(2), t1(3), t1(5), t1(4), {8}})},
      {"endchar with 4 operands is a seac", n(1) + n(2) + n(65) + n(66) + "\x0e",
       cat({t1(0), t1(50), {13}, t1(0), t1(1), t1(2), t1(65), t1(66), {12, 6}})},
      {"endchar with 5 operands: width and seac", n(7) + n(1) + n(2) + n(65) + n(66) + "\x0e",
       cat({t1(0), t1(107), {13}, t1(0), t1(1), t1(2), t1(65), t1(66), {12, 6}})},
      {"hstem pairs from a running position", n(10) + n(20) + n(30) + n(-5) + "\x01",
       cat({t1(0), t1(50), {13}, t1(10), t1(20), {1}, t1(55), t1(5), {1}})},
      {"rcurveline with a wrong count is skipped", n(1) + n(2) + n(3) + "\x18" + n(1) + n(1) + "\x05",
       cat({t1(1), t1(1), {5}})},
      {"flex with too few operands is skipped", n(1) + n(2) + "\x0c\x23", {}},
      {"hintmask skips its mask bytes", n(1) + n(2) + n(3) + n(4) + "\x12" + "\x13" + "\xff" + n(9) + "\x16",
       cat({t1(0), t1(50), {13}, t1(9), {22}})},
      {"hflex", n(1) + n(2) + n(3) + n(4) + n(5) + n(6) + n(7) + "\x0c\x22",
       cat({t1(1), t1(0), t1(2), t1(3), t1(4), t1(0), {8}, t1(5), t1(0), t1(6), t1(-3), t1(7), t1(0), {8}})},
      {"flex1 mostly horizontal", n(10) + n(1) + n(10) + n(1) + n(10) + n(1) + n(10) + n(1) + n(10) + n(1) + n(9) +
                                      "\x0c\x25",
       cat({t1(10), t1(1), t1(10), t1(1), t1(10), t1(1), {8}, t1(10), t1(1), t1(10), t1(1), t1(9), t1(-5), {8}})},
  };
  for (const Case& c : cases) {
    CffBuilder b = withWidths();
    b.charStrings = {c.cs};
    EXPECT_EQ(convertGlyph(b), c.expect) << c.what;
  }
}

TEST(FoFiType1CConvert, SubroutinesExpandInPlace) {
  CffBuilder b = withWidths();
  // Local subr 0 calls local subr 1, which leaves two operands; the caller's
  // rlineto uses them. Bias 107: index i is called with i - 107.
  b.localSubrs = {n(-106) + "\x0a" + "\x0b", n(5) + n(6) + "\x0b"};
  // Global subr 0 calls itself for ever: the depth limit ends it.
  b.gsubrCount = 1;
  b.globalSubrs = {n(-107) + "\x1d"};
  b.charStrings = {n(-107) + "\x0a" + "\x05" + n(-107) + "\x1d" + n(1) + n(1) + "\x05" + "\x0e"};
  // The width comes with the first width operator (endchar), before closepath.
  EXPECT_EQ(convertGlyph(b), cat({t1(5), t1(6), {5}, t1(1), t1(1), {5}, t1(0), t1(50), {13}, {9}, {14}}));
}

struct Sink {
  std::string text;
  int calls = 0;
  static void write(void* d, const char* p, int n) {
    Sink* s = static_cast<Sink*>(d);
    s->text.append(p, n);
    ++s->calls;
  }
};

int count(const std::string& hay, const std::string& needle) {
  int c = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++c;
  return c;
}

CffBuilder cidWriteFont(int nCids) {
  CffBuilder b;
  b.topOps = cffInt(0) + cffInt(1) + cffInt(0) + cffOp(3072 + 30);
  b.charStrings = std::vector<std::string>(nCids, std::string(1, char(14)));
  std::string cs{2, 0, 1, char((nCids - 2) >> 8), char((nCids - 2) & 0xff)};  // CIDs 0..n-1
  b.charset = cs;
  b.privateDict = cffInt(50) + cffOp(20);
  b.fontDicts = {""};
  return b;
}

TEST(FoFiType1CWrite, Type0Blocks) {
  std::vector<char> bytes = cidWriteFont(300).build();
  FoFiType1C* ff = FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size());
  ASSERT_NE(ff, nullptr);
  Sink s;
  ff->writeType0("F", Sink::write, &s);
  delete ff;
  EXPECT_EQ(count(s.text, "/FontName /F_00 def\n"), 1);
  EXPECT_EQ(count(s.text, "/FontName /F_01 def\n"), 1);
  EXPECT_EQ(count(s.text, "/FontName /F_02"), 0);
  size_t second = s.text.find("/FontName /F_01 def\n");
  std::string block = s.text.substr(second, s.text.find("currentfile eexec", second) - second);
  EXPECT_NE(block.find("dup 43 /c2b put\n"), std::string::npos);
  EXPECT_EQ(block.find("dup 44 "), std::string::npos);
  EXPECT_NE(block.find("44 1 255 { 1 index exch /.notdef put } for\n"), std::string::npos);
  // First bytes past the two pieces select F_ff, which draws nothing.
  EXPECT_NE(s.text.find("/FDepVector [\n/F_00 findfont\n/F_01 findfont\n/F_ff findfont\n] def\n"), std::string::npos);
  EXPECT_NE(s.text.find("/Encoding [\n0\n1\n254 { 2 } repeat\n] def\n"), std::string::npos);
  EXPECT_EQ(count(s.text, "/FontName /F_ff def\n/FontType 3 def\n"), 1);
}

TEST(FoFiType1CWrite, CidType0SmallMap) {
  std::vector<char> bytes = cidWriteFont(3).build();
  FoFiType1C* ff = FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size());
  ASSERT_NE(ff, nullptr);
  Sink s;
  ff->writeCIDType0("C", Sink::write, &s);
  delete ff;
  EXPECT_NE(s.text.find("/GDBytes 1 def\n"), std::string::npos);
  EXPECT_NE(s.text.find("/CIDCount 3 def\n"), std::string::npos);
  EXPECT_NE(s.text.find("  /Registry (Adobe) def\n"), std::string::npos);
  // Each glyph converts to 4 + 3 (0 50 hsbw) + 1 (endchar) = 8 bytes; the map
  // is 4 entries of 2 bytes: offsets 8, 16, 24, 32.
  EXPECT_NE(s.text.find("(Hex) 32 StartData\n0008001000180020\n"), std::string::npos);
  EXPECT_EQ(s.text.substr(s.text.size() - 2), ">\n");
}

// A CIDSystemInfo holds both Registry and Ordering or gs stops the job in
// definefont (/rangecheck): SIDs the String INDEX does not hold write the
// defaults for both; the strings it holds are written escaped.
TEST(FoFiType1CWrite, CidSystemInfoOfBothStrings) {
  struct Case {
    int registry, ordering;
    std::vector<std::string> strings;
    const char* written;
  } cases[] = {
      {391, 392, {}, "  /Registry (Adobe) def\n  /Ordering (Identity) def\n"},
      {0, 392, {"Only(one"}, "  /Registry (Adobe) def\n  /Ordering (Identity) def\n"},
      {391, 392, {"A) def (", "B\\"}, "  /Registry (A\\) def \\() def\n  /Ordering (B\\\\) def\n"},
  };
  for (const Case& c : cases) {
    CffBuilder b = cidWriteFont(3);
    b.topOps = cffInt(c.registry) + cffInt(c.ordering) + cffInt(0) + cffOp(3072 + 30);
    b.strings = c.strings;
    std::vector<char> bytes = b.build();
    std::unique_ptr<FoFiType1C> ff(FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size()));
    ASSERT_NE(ff, nullptr);
    Sink s;
    ASSERT_TRUE(ff->writeCIDType0("C", Sink::write, &s));
    EXPECT_NE(s.text.find(std::string("/CIDSystemInfo 3 dict dup begin\n") + c.written + "  /Supplement 0 def\n"),
              std::string::npos)
        << s.text.substr(0, 300);
  }
}

// A font that is not CID-keyed (its charset holds the names A, B and C as
// SIDs 34 to 36) is written for CID fonts by glyph index: CID n is glyph n,
// not the SID of its name (the CIDs a page shows would find no glyph).
TEST(FoFiType1CWrite, NameKeyedFontByGlyphIndex) {
  CffBuilder b;
  b.charStrings = {std::string(1, char(14)), std::string("\x8b\x8b\x15\x0e", 4),
                   std::string("\x8c\x8b\x15\x0e", 4), std::string("\x8d\x8b\x15\x0e", 4)};
  b.charset = std::string{0, 0, 34, 0, 35, 0, 36};
  b.privateDict = cffInt(50) + cffOp(20);
  std::vector<char> bytes = b.build();
  std::unique_ptr<FoFiType1C> ff(FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size()));
  ASSERT_NE(ff, nullptr);
  ASSERT_FALSE(ff->isCIDKeyed());
  Sink t0, cid;
  ff->writeType0("F", Sink::write, &t0);
  ff->writeCIDType0("C", Sink::write, &cid);
  EXPECT_NE(t0.text.find("dup 3 /c03 put\n4 1 255 { 1 index exch /.notdef put } for\n"), std::string::npos);
  EXPECT_EQ(count(t0.text, "/FontName /F_01"), 0);
  EXPECT_NE(cid.text.find("/CIDCount 4 def\n"), std::string::npos);
  // Glyph 0 converts to 8 bytes, glyphs 1 to 3 (a moveto) to more: every
  // CID has its own glyph, none is empty.
  const size_t map = cid.text.find("StartData\n");
  ASSERT_NE(map, std::string::npos);
  const std::string entries = cid.text.substr(map + 10, 5 * 4);
  for (int i = 0; i + 1 < 5; ++i)
    EXPECT_NE(entries.substr(i * 4 + 2, 2), entries.substr(i * 4 + 6, 2)) << "CID " << i << " is empty";
}

TEST(FoFiType1CWrite, Type1HexTailAndEscapes) {
  CffBuilder b;
  b.strings = {"a) show (x\\", "bad name/x"};
  b.topOps = cffInt(391) + cffOp(2);  // FullName
  b.charStrings = {std::string(1, char(14)), std::string(1, char(14))};
  b.charset = std::string{0, 0x01, char(0x88)};  // glyph 1: SID 392
  b.encoding = std::string{0, 1, 65};           // code 65 -> glyph 1
  std::vector<char> bytes = b.build();
  FoFiType1C* ff = FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size());
  ASSERT_NE(ff, nullptr);
  Sink s;
  ff->writeType1("My Font", nullptr, true, Sink::write, &s);
  EXPECT_NE(s.text.find("/FullName (a\\) show \\(x\\\\) readonly def\n"), std::string::npos);
  EXPECT_NE(s.text.find("/FontName /My#20Font def\n"), std::string::npos);
  EXPECT_NE(s.text.find("dup 65 /bad#20name#2fx put\n"), std::string::npos);
  // Hex eexec lines are 64 digits; the zeros follow a line break.
  size_t eexec = s.text.find("currentfile eexec\n") + 18;
  size_t zeros = s.text.find("0000000000000000000000000000000000000000000000000000000000000000\n");
  std::string hex = s.text.substr(eexec, zeros - eexec);
  ASSERT_FALSE(hex.empty());
  EXPECT_EQ(hex.back(), '\n');
  EXPECT_EQ(count(hex, "\n\n"), 0);
  EXPECT_EQ(s.text.substr(s.text.size() - 12), "cleartomark\n");
  // A custom encoding given by the caller replaces the font's.
  Sink d;
  const char* enc[256] = {};
  enc[66] = "x{y}";
  ff->writeType1(nullptr, enc, false, Sink::write, &d);
  EXPECT_NE(d.text.find("dup 66 /x#7by#7d put\n"), std::string::npos);
  EXPECT_EQ(d.text.find("dup 65 "), std::string::npos);
  EXPECT_EQ(d.text.find("%!FontType1-1.0: TestFont\n"), 0u);
  delete ff;
}


// The plain text of each eexec part of a job (binary or hexadecimal), its
// four leading bytes dropped.
std::vector<std::string> eexecParts(const std::string& job) {
  std::vector<std::string> parts;
  const std::string zeros(64, '0');
  for (size_t p = job.find("currentfile eexec\n"); p != std::string::npos; p = job.find("currentfile eexec\n", p + 1)) {
    const size_t from = p + 18, to = job.find(zeros, from);
    if (to == std::string::npos) break;
    std::string cipher = job.substr(from, to - from);
    bool hex = true;
    for (size_t i = 0; i < 8 && i < cipher.size() && hex; ++i) hex = std::isxdigit((unsigned char)cipher[i]) != 0;
    if (hex) {
      std::string bin;
      for (size_t i = 0; i + 1 < cipher.size(); ++i) {
        if (!std::isxdigit((unsigned char)cipher[i])) continue;
        bin += char(std::strtol(cipher.substr(i, 2).c_str(), nullptr, 16));
        ++i;
      }
      cipher = bin;
    }
    std::string plain;
    uint16_t r = 55665;
    for (unsigned char c : cipher) {
      plain += char(c ^ (r >> 8));
      r = uint16_t((c + uint32_t(r)) * 52845u + 22719u);
    }
    parts.push_back(plain.size() > 4 ? plain.substr(4) : "");
  }
  return parts;
}

// The glyphs of the job's eexec parts: name and charstring length.
std::vector<std::pair<std::string, int>> eexecGlyphs(const std::string& job) {
  std::vector<std::pair<std::string, int>> glyphs;
  for (const std::string& part : eexecParts(job)) {
    for (size_t p = part.find(" RD "); p != std::string::npos;) {
      const size_t slash = part.rfind('/', p);
      const std::string head = part.substr(slash + 1, p - slash - 1);
      const size_t blank = head.find(' ');
      const int n = std::atoi(head.substr(blank + 1).c_str());
      glyphs.push_back({head.substr(0, blank), n});
      p = part.find(" RD ", p + 4 + size_t(n));
    }
  }
  return glyphs;
}

std::unique_ptr<FoFiType1C> load(const std::vector<char>& bytes) {
  return std::unique_ptr<FoFiType1C>(FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size()));
}

// 0 0 hsbw endchar: a glyph that draws nothing, of width 0 (defaultWidthX).
const Bytes kEmptyGlyph = cat({t1(0), t1(0), {13}, {14}});

// Trees of subroutine calls 10 deep: a tree of 2^10 squares converts whole;
// trees of 3^10 lines (the converted charstring would hold 177,159 bytes),
// of 3^10 squares and of 8^10 calls that write nothing become glyphs that
// draw nothing. Every writer writes each font quickly, every glyph within
// the string limit, the square glyph whole.
TEST(FoFiType1CBudget, SubroutineTreesTenDeep) {
  const std::string line = csNum(1) + csNum(1) + char(5);
  struct Case {
    const char* what;
    int fanOut;
    std::string leaf;
    size_t wholeLength;  // 0: drawn as nothing
  } cases[] = {
      {"fan-out 2 of squares", 2, kCsSquare, 4 + 3 + 3 + 1024 * 12 + 2},
      {"fan-out 3 of lines", 3, line, 0},
      {"fan-out 3 of squares", 3, kCsSquare, 0},
      {"fan-out 8 writing nothing", 8, "", 0},
  };
  for (const Case& c : cases) {
    for (bool cid : {false, true}) {
      const std::string what = std::string(c.what) + (cid ? ", CID-keyed" : "");
      const CffBuilder b = fanOutFont(c.fanOut, 10, c.leaf, cid);
      const Bytes glyph = convertGlyph(b, 1);
      if (c.wholeLength) {
        EXPECT_EQ(glyph.size() + 4, c.wholeLength) << what;
        EXPECT_EQ(Bytes(glyph.begin(), glyph.begin() + 6), cat({t1(0), t1(0), {13}, t1(0), t1(0), {21}})) << what;
      } else {
        EXPECT_EQ(glyph, kEmptyGlyph) << what;
      }
      EXPECT_EQ(convertGlyph(b, 2).size() + 4, 4u + 3 + 3 + 12 + 2) << what;  // the square

      const std::vector<char> bytes = b.build();
      std::unique_ptr<FoFiType1C> ff = load(bytes);
      ASSERT_NE(ff, nullptr) << what;
      Sink t1job, t0job, cidJob;
      if (!cid) {
        EXPECT_TRUE(ff->writeType1(nullptr, nullptr, false, Sink::write, &t1job)) << what;
        const auto glyphs = eexecGlyphs(t1job.text);
        ASSERT_EQ(glyphs.size(), 3u) << what;
        EXPECT_EQ(glyphs[1].first, "A") << what;
        EXPECT_EQ(size_t(glyphs[1].second), c.wholeLength ? c.wholeLength : kEmptyGlyph.size() + 4) << what;
        EXPECT_EQ(glyphs[2].second, 4 + 3 + 3 + 12 + 2) << what;
      }
      EXPECT_TRUE(ff->writeType0("F", Sink::write, &t0job)) << what;
      EXPECT_TRUE(ff->writeCIDType0("C", Sink::write, &cidJob)) << what;
      for (const auto& g : eexecGlyphs(t0job.text)) EXPECT_LE(g.second, 65535) << what << " " << g.first;
      EXPECT_EQ(eexecGlyphs(t0job.text).size(), 4u) << what;  // .notdef, c00, c01, c02
      // The writers' jobs hold what the font draws and little more.
      for (const Sink* job : {&t1job, &t0job, &cidJob}) EXPECT_LT(job->text.size(), 60000u) << what;
    }
  }
}

// A glyph converted to 65,535 bytes (the language's string limit) is
// written whole; one of 65,536 draws nothing and keeps its width.
TEST(FoFiType1CBudget, GlyphAtTheStringLimit) {
  for (bool cid : {false, true}) {
    const Bytes under = convertGlyph(exactLengthFont(65535, cid), 1);
    EXPECT_EQ(under.size() + 4, 65535u);
    EXPECT_EQ(Bytes(under.end() - 2, under.end()), (Bytes{9, 14}));
    EXPECT_EQ(convertGlyph(exactLengthFont(65536, cid), 1), kEmptyGlyph);
    EXPECT_EQ(convertGlyph(exactLengthFont(65534, cid), 1).size() + 4, 65534u);
  }
  // The width stays when the glyph gave one: 300 (nominalWidthX 0 + 300)
  // with its moveto, then 65,536 bytes of path.
  CffBuilder b = exactLengthFont(65536);
  b.charStrings[1] = std::string{char(28), 1, 44} + b.charStrings[1];
  EXPECT_EQ(convertGlyph(b, 1), cat({t1(0), t1(300), {13}, {14}}));

  for (int total : {65535, 65536}) {
    const std::vector<char> bytes = exactLengthFont(total).build();
    std::unique_ptr<FoFiType1C> ff = load(bytes);
    ASSERT_NE(ff, nullptr);
    Sink t1job, t0job;
    ASSERT_TRUE(ff->writeType1(nullptr, nullptr, true, Sink::write, &t1job));
    ASSERT_TRUE(ff->writeType0("F", Sink::write, &t0job));
    for (const Sink* job : {&t1job, &t0job}) {
      bool found = false;
      for (const auto& g : eexecGlyphs(job->text)) {
        EXPECT_LE(g.second, 65535) << total << " " << g.first;
        if (g.first == "A" || g.first == "c01") {
          found = true;
          EXPECT_EQ(g.second, total == 65535 ? 65535 : 8) << total;
        }
      }
      EXPECT_TRUE(found) << total;
    }
  }
}

// Fonts past the whole font's budget, of converted bytes (48 glyphs of 60
// kB) or of tokens read (50 glyphs that each read a glyph's allowance),
// are not converted: every writer answers false and writes nothing. Fewer
// such glyphs (30) convert.
TEST(FoFiType1CBudget, WholeFontBudget) {
  struct Case {
    const char* what;
    CffBuilder (*font)(int, bool);
    int count;
    bool converts;
  } cases[] = {
      {"48 large glyphs", manyLargeGlyphsFont, 48, false},
      {"30 large glyphs", manyLargeGlyphsFont, 30, true},
      {"50 busy glyphs", manyBusyGlyphsFont, 50, false},
      {"30 busy glyphs", manyBusyGlyphsFont, 30, true},
  };
  for (const Case& c : cases) {
    for (bool cid : {false, true}) {
      const std::string what = std::string(c.what) + (cid ? ", CID-keyed" : "");
      const std::vector<char> bytes = c.font(c.count, cid).build();
      std::unique_ptr<FoFiType1C> ff = load(bytes);
      ASSERT_NE(ff, nullptr) << what;
      Sink t1job, t0job, cidJob;
      if (!cid) {
        EXPECT_EQ(ff->convertGlyphs(CffTarget::type1), c.converts) << what;
        EXPECT_EQ(ff->writeType1(nullptr, nullptr, true, Sink::write, &t1job), c.converts) << what;
      }
      EXPECT_EQ(ff->writeType0("F", Sink::write, &t0job), c.converts) << what;
      EXPECT_EQ(ff->writeCIDType0("C", Sink::write, &cidJob), c.converts) << what;
      for (const Sink* job : {&t1job, &t0job, &cidJob}) {
        if (!c.converts) {
          EXPECT_EQ(job->calls, 0) << what;
        }
        // Within twice the budget's bytes (hexadecimal) and the text.
        EXPECT_LT(job->text.size(), 2u * (8 * bytes.size() + (2 << 20)) + 100000) << what;
      }
    }
  }
}

// The writers over an OpenType font's CFF table keep the same budget: a
// font past it is not written by any of them, one within it by each.
TEST(FoFiType1CBudget, OpenTypeWritersKeepTheBudget) {
  for (int count : {48, 30}) {
    const std::vector<char> cff = manyLargeGlyphsFont(count).build();
    const std::string otf = openTypeOf(cff, count + 2);
    std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::loadFromBuffer(otf.data(), int(otf.size())));
    ASSERT_NE(ff, nullptr);
    ASSERT_TRUE(ff->isOpenTypeCFF());
    const bool converts = count == 30;
    EXPECT_EQ(ff->cffConverts(CffTarget::type1), converts) << count;
    Sink t1job, t0job, cidJob;
    EXPECT_EQ(ff->writeCffAsType1("X", nullptr, true, Sink::write, &t1job), converts) << count;
    EXPECT_EQ(ff->writeCffAsType0("X", Sink::write, &t0job), converts) << count;
    EXPECT_EQ(ff->writeCffAsCIDType0("X", Sink::write, &cidJob), converts) << count;
    for (const Sink* job : {&t1job, &t0job, &cidJob}) EXPECT_EQ(job->calls > 0, converts) << count;
    if (converts) {
      EXPECT_EQ(eexecGlyphs(t1job.text).size(), size_t(count + 2));
    }
  }
}

// The fuzz target's corpus holds these fonts as the builders make them
// (PG_WRITE_FUZZ_CORPUS=1 writes them again).
TEST(FoFiType1CBudget, FuzzCorpusHoldsTheExpandingFonts) {
  const std::string line = csNum(1) + csNum(1) + char(5);
  const std::pair<const char*, CffBuilder> fonts[] = {
      {"fanout2-depth10.cff", fanOutFont(2, 10, kCsSquare)},
      {"fanout3-depth10.cff", fanOutFont(3, 10, line)},
      {"fanout3-depth10-cid.cff", fanOutFont(3, 10, line, true)},
      {"fanout8-depth10-empty.cff", fanOutFont(8, 10, "")},
      {"glyph-65535.cff", exactLengthFont(65535)},
      {"glyph-65536.cff", exactLengthFont(65536)},
      {"font-past-bytes.cff", manyLargeGlyphsFont(48)},
      {"font-past-tokens-cid.cff", manyBusyGlyphsFont(50, true)},
  };
  const std::string dir = std::string(PG_TEST_DATA_DIR) + "/../../fuzz/corpus/fontfile_cff/";
  for (const auto& f : fonts) {
    const std::vector<char> want = f.second.build();
    if (std::getenv("PG_WRITE_FUZZ_CORPUS")) {
      if (FILE* out = fopen((dir + f.first).c_str(), "wb")) {
        fwrite(want.data(), 1, want.size(), out);
        fclose(out);
      }
    }
    std::vector<char> have;
    if (FILE* in = fopen((dir + f.first).c_str(), "rb")) {
      char buf[4096];
      for (size_t k; (k = fread(buf, 1, sizeof buf, in)) > 0;) have.insert(have.end(), buf, buf + k);
      fclose(in);
    }
    EXPECT_TRUE(have == want) << f.first;
  }
}


// The matrix of six numbers as a CFF DICT gives it (operator 12 7).
std::string cffMatrix(const std::string& text) {
  std::string ops;
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t end = text.find(' ', at);
    ops += cffReal(text.substr(at, end - at));
    at = end + 1;
  }
  return ops + cffOp(3072 + 7);
}

// Matrices an interpreter stops the job on (gs: /undefinedresult for one
// singular as written, /limitcheck for one shifted by 1e9): every writer
// writes nothing for such a font, which the device then substitutes; the
// Top DICT's matrix and a font dictionary's are checked each and as they
// make the glyph space together.
TEST(FoFiType1CWrite, FontMatricesAnInterpreterTakes) {
  const struct Case {
    const char* what;
    const char* top;  // null: none
    const char* fd;   // null: none
    bool writable;
  } cases[] = {
      {"none", nullptr, nullptr, true},
      {"thousandths", "0.001 0 0 0.001 0 0", nullptr, true},
      {"the top's identity and the font dict's thousandth", "1 0 0 1 0 0", "0.001 0 0 0.001 0 0", true},
      {"singular once written", "0.001 0.001 0.001 0.0010000000001 0 0", nullptr, false},
      {"scaled by 10,000", "10 0 0 10 0 0", nullptr, false},
      {"shifted by 1e9", "0.001 0 0 0.001 1E9 0", nullptr, false},
      {"a font dict's singular", "1 0 0 1 0 0", "0.001 0.002 0.0005 0.001 0 0", false},
      {"together 1,000 times an em", "1000 0 0 1000 0 0", "1 0 0 1 0 0", false},
      {"each usable, together below a millionth", "0.001 0 0 0.001 0 0", "0.0001 0 0 0.0001 0 0", false},
      {"together an em's thousandth, the font dict's own 1,000 times an em", "0.001 0 0 0.001 0 0",
       "1000 0 0 1000 0 0", false},
  };
  for (const Case& c : cases) {
    for (bool cid : {false, true}) {
      CffBuilder b = cid ? cidWriteFont(3) : CffBuilder();
      if (!cid) b.privateDict = cffInt(50) + cffOp(20);
      if (c.top) b.topOps += cffMatrix(c.top);
      if (c.fd && cid) b.fontDicts = {cffMatrix(c.fd)};
      if (c.fd && !cid) continue;
      const std::vector<char> bytes = b.build();
      std::unique_ptr<FoFiType1C> ff(FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size()));
      ASSERT_NE(ff, nullptr) << c.what;
      EXPECT_EQ(c.writable, ff->fontMatricesWritable()) << c.what << (cid ? ", CID" : "");
      Sink t1, t0, cid0;
      ff->writeType1("F", nullptr, true, Sink::write, &t1);
      ff->writeType0("F", Sink::write, &t0);
      ff->writeCIDType0("F", Sink::write, &cid0);
      for (const Sink* s : {&t1, &t0, &cid0}) EXPECT_EQ(c.writable, !s->text.empty()) << c.what;
    }
  }
}

// Private values an interpreter refuses (gs: /rangecheck in definefont for
// BlueFuzz 40000 or an odd count of BlueValues) are left out; the rest is
// written as the font gives it.
TEST(FoFiType1CWrite, PrivateValuesAnInterpreterTakes) {
  CffBuilder b;
  // BlueValues -10 0 500 (deltas), BlueFuzz 40000, BlueShift 12, StdVW 80,
  // PaintType -1 and a box beyond glyph coordinates in the Top DICT.
  b.privateDict = cffInt(-10) + cffInt(10) + cffInt(500) + cffOp(6) + cffInt(40000) + cffOp(3072 + 11) + cffInt(12) +
                  cffOp(3072 + 10) + cffInt(80) + cffOp(11) + cffInt(50) + cffOp(20);
  b.topOps = cffInt(-1) + cffOp(3072 + 5) + cffInt(0) + cffInt(0) + cffInt(40000) + cffInt(900) + cffOp(5);
  const std::vector<char> bytes = b.build();
  std::unique_ptr<FoFiType1C> ff(FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size()));
  ASSERT_NE(ff, nullptr);
  Sink s;
  ff->writeType1("F", nullptr, false, Sink::write, &s);
  const size_t eexec = s.text.find("currentfile eexec\n") + 18;
  std::string plain;
  uint16_t r = 55665;
  for (size_t i = eexec; i < s.text.size(); ++i) {
    const uint8_t c = (uint8_t)s.text[i];
    plain += (char)(c ^ (r >> 8));
    r = (uint16_t)((c + r) * 52845u + 22719u);
  }
  EXPECT_NE(plain.find("/password 5839 def\n/BlueValues [-10 0] def\n/BlueShift 12 def\n/StdVW [80] def\n"),
            std::string::npos)
      << plain.substr(0, 400);
  EXPECT_EQ(plain.find("BlueFuzz"), std::string::npos);
  EXPECT_NE(s.text.find("/PaintType 0 def\n"), std::string::npos);
  EXPECT_NE(s.text.find("/FontBBox [0 0 0 0] readonly def\n"), std::string::npos);
}

// Glyphs that end in a seac, its base and accent found by their standard
// codes: one whose parts are plain glyphs, or not in the font, is written
// as it is; one whose base is itself, whose base is a seac or whose code
// names no glyph stopped gs's job (/unknownerror) and draws nothing.
TEST(FoFiType1CWrite, SeacsAnInterpreterRuns) {
  auto seacGlyph = [](int base, int accent) { return csNum(0) + csNum(0) + csNum(base) + csNum(accent) + char(14); };
  CffBuilder b;
  const std::string square = csNum(0) + csNum(0) + char(21) + kCsSquare + char(14);
  // A to G: codes 65 to 71; Z is 90, code 0 names nothing.
  b.charStrings = {std::string(1, char(14)), seacGlyph(66, 67), square, square, seacGlyph(68, 66), seacGlyph(65, 66),
                   seacGlyph(90, 66), seacGlyph(66, 0)};
  b.charset = cffCharsetFormat0(8, false);
  b.privateDict = cffInt(0) + cffOp(20);
  std::vector<char> bytes = b.build();
  std::unique_ptr<FoFiType1C> ff(FoFiType1C::loadFromBuffer(bytes.data(), (int)bytes.size()));
  ASSERT_NE(ff, nullptr);
  Sink t1;
  ASSERT_TRUE(ff->writeType1("F", nullptr, true, Sink::write, &t1));
  std::map<std::string, int> lengths;
  for (const auto& g : eexecGlyphs(t1.text)) lengths[g.first] = g.second;
  // 0 0 hsbw endchar and the four bytes before it: 8.
  const std::map<std::string, int> empty = {{"D", 8}, {"E", 8}, {"G", 8}};
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) {
    ASSERT_EQ(lengths.count(name), 1u) << name;
    if (empty.count(name)) EXPECT_EQ(lengths[name], 8) << name;
    else EXPECT_GT(lengths[name], 8) << name;
  }
}

}  // namespace
