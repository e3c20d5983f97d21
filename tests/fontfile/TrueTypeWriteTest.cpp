// The TrueType writers: repaired files and sfnts arrays loaded back by
// FreeType (outlines equal the undamaged source), checksums and directory
// rules, and the PostScript wrappers.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "tests/fontfile/FontFixture.h"

namespace {

using namespace fontfile_test;

void append(void* d, const char* p, int n) { static_cast<std::string*>(d)->append(p, n); }

struct FreeType {
  FT_Library lib = nullptr;
  FreeType() { FT_Init_FreeType(&lib); }
  ~FreeType() { FT_Done_FreeType(lib); }
};

// Every glyph's outline (points, tags, contour ends) and advance, unscaled.
std::vector<std::string> outlines(FT_Library lib, const std::string& bytes, int* nGlyphs) {
  std::vector<std::string> out;
  FT_Face face;
  if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face)) {
    *nGlyphs = -1;
    return out;
  }
  *nGlyphs = int(face->num_glyphs);
  for (int g = 0; g < face->num_glyphs; ++g) {
    std::string s;
    if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      const FT_Outline& o = face->glyph->outline;
      for (int i = 0; i < o.n_points; ++i)
        s += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + ":" + std::to_string(o.tags[i] & 3) + " ";
      for (int i = 0; i < o.n_contours; ++i) s += "|" + std::to_string(o.contours[i]);
      s += " adv " + std::to_string(face->glyph->metrics.horiAdvance);
    } else {
      s = "no glyph";
    }
    out.push_back(s);
  }
  FT_Done_Face(face);
  return out;
}

std::string repaired(const std::vector<char>& in) {
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(in.data(), int(in.size()));
  EXPECT_NE(ff, nullptr);
  std::string out;
  if (ff) ff->writeRepaired(append, &out);
  delete ff;
  return out;
}

// The table checksums, the whole-file sum and the directory order.
void checkSfntRules(const std::string& s, const char* what) {
  std::vector<char> v(s.begin(), s.end());
  unsigned n = getU16(v, 4);
  uint32_t total = FoFiTrueType::tableChecksum(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
  EXPECT_EQ(total, 0xb1b0afbau) << what;
  int e = 0;
  while ((2u << e) <= n) ++e;
  EXPECT_EQ(getU16(v, 6), 16u << e) << what;
  EXPECT_EQ(getU16(v, 8), unsigned(e)) << what;
  EXPECT_EQ(getU16(v, 10), 16 * n - (16u << e)) << what;
  std::string prev;
  for (unsigned i = 0; i < n; ++i) {
    size_t r = 12 + 16 * i;
    std::string tag(&v[r], 4);
    EXPECT_LT(prev, tag) << what;
    prev = tag;
    uint32_t off = getU32(v, r + 8), len = getU32(v, r + 12);
    EXPECT_EQ(off % 4, 0u) << what << " " << tag;
    ASSERT_LE(off + len, s.size()) << what << " " << tag;
    std::string bytes = s.substr(off, len);
    if (tag == "head") bytes.replace(8, 4, 4, '\0');
    EXPECT_EQ(FoFiTrueType::tableChecksum(reinterpret_cast<const uint8_t*>(bytes.data()), int(len)), getU32(v, r + 4))
        << what << " " << tag;
  }
}

TEST(TrueTypeRepair, DamagedFixtures) {
  FreeType ft;
  std::vector<char> good = readFixture("tiny.ttf");
  int nGood = 0;
  std::vector<std::string> want = outlines(ft.lib, std::string(good.begin(), good.end()), &nGood);
  ASSERT_EQ(nGood, 5);
  struct Case {
    const char* file;
    bool passThrough;  // nothing the writer repairs: the bytes come back as they were
  } cases[] = {
      {"bad-checksums.ttf", true}, {"unsorted-tables.ttf", true}, {"short-loca.ttf", true},
      {"unsorted-loca.ttf", false}, {"close-loca.ttf", false},    {"short-hmtx.ttf", false},
      {"no-post-os2.ttf", false},  {"zero-length.ttf", false},    {"empty-cmap.ttf", false},
      {"short-cmap.ttf", false},
  };
  for (const Case& c : cases) {
    std::vector<char> in = readFixture(std::string("damaged/") + c.file);
    ASSERT_FALSE(in.empty()) << c.file;
    std::string out = repaired(in);
    std::string file = c.file;
    // Short hmtx: glyphs past the long metrics take the last width, in the
    // damaged font as in the repaired one.
    std::vector<std::string> expect = want;
    if (file == "short-hmtx.ttf") {
      int nIn = 0;
      expect = outlines(ft.lib, std::string(in.begin(), in.end()), &nIn);
      EXPECT_NE(expect[4].find("adv 510"), std::string::npos);
    }
    if (c.passThrough) {
      EXPECT_EQ(out, std::string(in.begin(), in.end())) << c.file;
    } else {
      checkSfntRules(out, c.file);
    }
    int n = 0;
    std::vector<std::string> got = outlines(ft.lib, out, &n);
    ASSERT_EQ(n, 5) << c.file;
    for (int g = 0; g < 5; ++g) {
      if (file == "close-loca.ttf" && g == 1) {
        EXPECT_EQ(got[g].substr(0, 4), " adv") << "glyph 1 of 6 bytes becomes empty";
      } else if (file == "short-loca.ttf" && g >= 3) {
        continue;  // loca ends before glyphs 3 and 4
      } else {
        EXPECT_EQ(got[g], expect[g]) << c.file << " glyph " << g;
      }
    }
    FoFiTrueType* back = FoFiTrueType::loadFromBuffer(out.data(), int(out.size()));
    ASSERT_NE(back, nullptr) << c.file;
    for (const char* tag : {"cmap", "name", "post", "OS/2"}) EXPECT_GE(back->findTable(tag), 0) << c.file << tag;
    EXPECT_LT(back->findTable("zero"), 0) << c.file;
    delete back;
  }
}

TEST(TrueTypeRepair, RealFontsKeepTheirOutlines) {
  FreeType ft;
  for (const char* path : {"/truetype/dejavu/DejaVuSans.ttf", "/truetype/dejavu/DejaVuSansMono.ttf",
                           "/truetype/liberation/LiberationSerif-Italic.ttf"}) {
    std::string full = std::string(PG_HOST_PATH_PREFIX_FONTS) + path;
    std::vector<char> in;
    FILE* f = fopen(full.c_str(), "rb");
    ASSERT_NE(f, nullptr) << full;
    char buf[65536];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0) in.insert(in.end(), buf, buf + k);
    fclose(f);
    std::string out = repaired(in);
    if (out != std::string(in.begin(), in.end())) checkSfntRules(out, path);
    int n1 = 0, n2 = 0;
    EXPECT_EQ(outlines(ft.lib, out, &n2), outlines(ft.lib, std::string(in.begin(), in.end()), &n1)) << path;
    EXPECT_EQ(n1, n2);
  }
}

// The bytes of an sfnts array: every hex string's last byte is padding.
std::string sfntsBytes(const std::string& ps, const std::string& arrayStart) {
  size_t p = ps.find(arrayStart);
  EXPECT_NE(p, std::string::npos);
  size_t end = ps.find("] def", p);
  std::string bytes;
  for (size_t i = p; i < end;) {
    size_t lt = ps.find('<', i);
    if (lt == std::string::npos || lt > end) break;
    size_t gt = ps.find('>', lt);
    std::string hex;
    for (size_t k = lt + 1; k < gt; ++k)
      if (isxdigit(uint8_t(ps[k]))) hex += ps[k];
    EXPECT_EQ(hex.size() % 8, 2u) << "string of 4n + 1 bytes";
    for (size_t k = 0; k + 2 < hex.size(); k += 2) bytes += char(std::stoi(hex.substr(k, 2), nullptr, 16));
    i = gt + 1;
  }
  return bytes;
}

TEST(TrueTypeWrite, Type42SfntsLoadBack) {
  FreeType ft;
  std::vector<char> in = readFixture("damaged/unsorted-loca.ttf");
  std::vector<char> good = readFixture("tiny.ttf");
  for (const std::vector<char>* src : {&good, &in}) {
    FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(src->data(), int(src->size()));
    ASSERT_NE(ff, nullptr);
    uint16_t map[256] = {};
    map[65] = 1;
    map[66] = 2;
    map[67] = 9;  // beyond the glyphs: not written
    const char* enc[256] = {};
    enc[65] = "A";
    enc[66] = "B";
    enc[67] = "C";
    std::string ps;
    ff->writeType42("Tiny", enc, map, append, &ps);
    EXPECT_EQ(ps.find("%!PS-TrueTypeFont-"), 0u) << ps.substr(0, 30);
    EXPECT_NE(ps.find("/CharStrings 256 dict dup begin\n/.notdef 0 def\n/B 2 def\n/A 1 def\nend readonly def\n"),
              std::string::npos);
    std::string sfnt = sfntsBytes(ps, "/sfnts [");
    std::vector<char> v(sfnt.begin(), sfnt.end());
    EXPECT_EQ(getU16(v, 6), 128u);
    int n = 0, nGood = 0;
    EXPECT_EQ(outlines(ft.lib, sfnt, &n), outlines(ft.lib, std::string(good.begin(), good.end()), &nGood));
    delete ff;
  }
}

// A last loca entry below the one before (0, equal to a glyph's start,
// inside the last glyph): it ends nothing, the last glyph runs to the end of
// the glyf table, and the glyf length counts only bytes that are written.
// Before, the entry took the bytes up to the next glyph as its own: the
// glyf length counted bytes never written, every later table moved (gs:
// rangecheck in definefont) and glyphs before it were cut short.
TEST(TrueTypeWrite, LastLocaEntryBelowTheOneBefore) {
  FreeType ft;
  const std::vector<char> good = readFixture("tiny.ttf");
  int nGood = 0;
  const std::vector<std::string> want = outlines(ft.lib, std::string(good.begin(), good.end()), &nGood);
  ASSERT_EQ(5, nGood);
  // Short loca: 0 26 52 52 78 104, glyf 104 bytes long.
  for (unsigned end : {0u, 52u, 70u, 76u}) {
    SCOPED_TRACE("last entry " + std::to_string(end));
    std::vector<char> v = good;
    putU16(v, tableOffset(v, "loca") + 10, end / 2);
    const std::string out = repaired(v);
    checkSfntRules(out, "repaired");
    int n = 0;
    EXPECT_EQ(want, outlines(ft.lib, out, &n));
    FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(v.data(), int(v.size()));
    ASSERT_NE(ff, nullptr);
    uint16_t map[256] = {};
    std::string ps;
    ff->writeType42("Tiny", nullptr, map, append, &ps);
    delete ff;
    const std::string sfnt = sfntsBytes(ps, "/sfnts [");
    std::vector<char> s(sfnt.begin(), sfnt.end());
    const size_t glyf = tableRecord(s, "glyf"), last = 12 + 16 * (getU16(s, 4) - 1);
    // The data ends where the last table says it does.
    EXPECT_EQ(getU32(s, last + 8) + getU32(s, last + 12), sfnt.size());
    EXPECT_EQ(4u * 28, getU32(s, glyf + 12));  // four glyphs of 26 bytes, each padded
    EXPECT_EQ(want, outlines(ft.lib, sfnt, &n));
  }
}

TEST(TrueTypeWrite, Type42WithoutCmapHasOnlyNotdef) {
  std::vector<char> v = readFixture("tiny.ttf");
  putU16(v, tableOffset(v, "cmap") + 2, 0);
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(v.data(), int(v.size()));
  ASSERT_NE(ff, nullptr);
  uint16_t map[256] = {};
  map[65] = 1;
  std::string ps;
  ff->writeType42("T", nullptr, map, append, &ps);
  EXPECT_NE(ps.find("/CharStrings 256 dict dup begin\n/.notdef 0 def\nend readonly def\n"), std::string::npos);
  EXPECT_NE(ps.find("dup 65 /c41 put\n"), std::string::npos);
  delete ff;
}

TEST(TrueTypeWrite, CidType2MapForms) {
  std::vector<char> v = readFixture("tiny.ttf");
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(v.data(), int(v.size()));
  ASSERT_NE(ff, nullptr);
  std::vector<uint16_t> map(40000, 0);
  map[1] = 0x0102;
  std::string a, b, c;
  ff->writeCIDType2("C", map.data(), 32767, false, append, &a);
  EXPECT_NE(a.find("/CIDCount 32767 def\n/CIDMap <\n  00000102"), std::string::npos);
  EXPECT_EQ(a.find("/CIDMap ["), std::string::npos);
  ff->writeCIDType2("C", map.data(), 32768, false, append, &b);
  EXPECT_NE(b.find("/CIDMap [<\n  00000102"), std::string::npos);
  EXPECT_NE(b.find("  ><\n"), std::string::npos);  // two chunks
  ff->writeCIDType2("C", nullptr, 0, true, append, &c);
  EXPECT_NE(c.find("/CIDCount 5 def\n/CIDMap 10 string\n  0 1 4 {\n"), std::string::npos);
  // Vertical metrics wanted: vhea and vmtx are made up.
  std::string sfnt = sfntsBytes(c, "/sfnts [");
  std::vector<char> s(sfnt.begin(), sfnt.end());
  EXPECT_NE(tableRecord(s, "vhea"), 0u);
  EXPECT_NE(tableRecord(s, "vmtx"), 0u);
  EXPECT_EQ(getU16(s, 4), 11u);
  delete ff;
}

TEST(TrueTypeWrite, Type0Descendants) {
  std::vector<char> v = readFixture("tiny.ttf");
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(v.data(), int(v.size()));
  ASSERT_NE(ff, nullptr);
  std::vector<uint16_t> map(600);
  for (int i = 0; i < 600; ++i) map[i] = uint16_t(i % 5);
  std::string ps;
  ff->writeType0("T", map.data(), 600, false, append, &ps);
  EXPECT_NE(ps.find("/T_sfnts [\n"), std::string::npos);
  EXPECT_NE(ps.find("/FDepVector [\n/T_00 findfont\n/T_01 findfont\n/T_02 findfont\n/T_ff findfont\n] def\n"), std::string::npos);
  size_t last = ps.find("/FontName /T_02 def\n");
  ASSERT_NE(last, std::string::npos);
  std::string block = ps.substr(last, ps.find("definefont", last) - last);
  EXPECT_NE(block.find("dup 87 /c57 put\n"), std::string::npos);
  EXPECT_EQ(block.find("dup 88 "), std::string::npos);
  EXPECT_NE(block.find("/c57 4 def\n"), std::string::npos);  // CID 599 -> glyph 599 % 5
  // A name that needs escaping: the glyph data array is defined under the
  // name the descendants use (it was escaped twice: gs stopped, undefined).
  ps.clear();
  ff->writeType0("A#B\xe7", map.data(), 10, false, append, &ps);
  EXPECT_NE(ps.find("/A#23B#e7_sfnts [\n"), std::string::npos);
  EXPECT_NE(ps.find("/sfnts A#23B#e7_sfnts def\n"), std::string::npos);
  delete ff;
}

TEST(TrueTypeWrite, GlyphOutsideTheFileIsWrittenAsZeros) {
  // The last glyph's loca entry points past the file: parse still accepts
  // it only inside the file, so make the glyf table short instead.
  std::vector<char> v = readFixture("tiny.ttf");
  size_t rec = tableRecord(v, "glyf");
  uint32_t off = getU32(v, rec + 8);
  // Move glyf to the end of the file and cut the file inside its last glyph.
  std::vector<char> glyf(v.begin() + off, v.begin() + off + getU32(v, rec + 12));
  putU32(v, rec + 8, uint32_t(v.size()));
  v.insert(v.end(), glyf.begin(), glyf.end() - 8);
  putU32(v, rec + 12, uint32_t(glyf.size() - 8));
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(v.data(), int(v.size()));
  ASSERT_NE(ff, nullptr);
  std::string ps;
  ff->writeType42("T", nullptr, nullptr, append, &ps);
  std::string sfnt = sfntsBytes(ps, "/sfnts [");
  std::vector<char> s(sfnt.begin(), sfnt.end());
  size_t g = tableRecord(s, "glyf");
  ASSERT_NE(g, 0u);
  // The directory's glyf length matches the bytes that follow it.
  uint32_t gOff = getU32(s, g + 8), gLen = getU32(s, g + 12);
  EXPECT_LE(gOff + gLen, sfnt.size());
  EXPECT_EQ(sfnt.substr(gOff + gLen - 4, 4), std::string(4, '\0'));
  delete ff;
}

// tiny.ttf's glyph 1 (its outline's bytes).
std::string tinyGlyph(const std::vector<char>& tiny) {
  const size_t glyf = tableOffset(tiny, "glyf"), loca = tableOffset(tiny, "loca");
  const size_t from = glyf + 2 * getU16(tiny, loca + 2), to = glyf + 2 * getU16(tiny, loca + 4);
  return std::string(tiny.begin() + from, tiny.begin() + to);
}

// tiny.ttf with the glyphs given (each padded to 4 bytes) in place of its
// own: the tables as they are but glyf, loca (long offsets), head, maxp,
// hhea and hmtx (glyph 1's metric for every glyph).
std::vector<char> tinyWithGlyphs(const std::vector<char>& tiny, const std::vector<std::string>& glyphs) {
  const int count = int(glyphs.size());
  std::vector<std::pair<std::string, std::string>> tables;
  for (unsigned i = 0; i < getU16(tiny, 4); ++i) {
    const size_t r = 12 + 16 * i;
    const std::string tag(&tiny[r], 4);
    std::string bytes(tiny.begin() + getU32(tiny, r + 8), tiny.begin() + getU32(tiny, r + 8) + getU32(tiny, r + 12));
    if (tag == "glyf") {
      bytes.clear();
      for (const std::string& g : glyphs) bytes += g + std::string((4 - g.size() % 4) % 4, '\0');
    } else if (tag == "loca") {
      bytes.clear();
      uint32_t at = 0;
      for (int g = 0; g <= count; ++g) {
        for (int k = 3; k >= 0; --k) bytes += char((at >> (8 * k)) & 0xff);
        if (g < count) at += uint32_t((glyphs[(size_t)g].size() + 3) & ~size_t(3));
      }
    } else if (tag == "head") {
      bytes[50] = 0, bytes[51] = 1;
    } else if (tag == "maxp") {
      bytes[4] = char(count >> 8), bytes[5] = char(count & 0xff);
    } else if (tag == "hhea") {
      bytes[34] = 0, bytes[35] = 1;
    } else if (tag == "hmtx") {
      // One metric, glyph 1's, and its side bearing for every other glyph.
      const std::string lsb = bytes.substr(6, 2);
      bytes = bytes.substr(4, 4);
      for (int g = 1; g < count; ++g) bytes += lsb;
    }
    tables.push_back({tag, bytes});
  }
  std::vector<char> font(12 + 16 * tables.size(), 0);
  putU32(font, 0, 0x00010000);
  putU16(font, 4, unsigned(tables.size()));
  for (size_t i = 0; i < tables.size(); ++i) {
    const size_t r = 12 + 16 * i;
    std::copy(tables[i].first.begin(), tables[i].first.end(), font.begin() + r);
    putU32(font, r + 8, uint32_t(font.size()));
    putU32(font, r + 12, uint32_t(tables[i].second.size()));
    font.insert(font.end(), tables[i].second.begin(), tables[i].second.end());
    font.resize((font.size() + 3) & ~size_t(3), 0);
  }
  return font;
}

// An sfnts array holds one string a glyph, at most 400 strings in all (a
// strict printer's operand stack holds 500 objects, and the whole array
// lies on it until it closes): in fonts of 1,000 and 65,535 glyphs
// (tiny.ttf's glyph 1 again and again, with its metrics) glyphs share
// strings, each string ending at a glyph's end, and the array loads back
// with every glyph.
TEST(TrueTypeWrite, SfntsOfManyGlyphsStayWithinAStrictPrintersStack) {
  const std::vector<char> tiny = readFixture("tiny.ttf");
  for (const int count : {1000, 65535}) {
    std::vector<char> font = tinyWithGlyphs(tiny, std::vector<std::string>(count, tinyGlyph(tiny)));
    FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(font.data(), int(font.size()));
    ASSERT_NE(ff, nullptr);
    std::string ps;
    ff->writeType42("Many", nullptr, nullptr, append, &ps);
    delete ff;
    const size_t open = ps.find("/sfnts ["), close = ps.find("] def", open);
    ASSERT_NE(std::string::npos, open);
    size_t strings = 0;
    for (size_t at = ps.find('<', open); at < close; at = ps.find('<', at + 1)) ++strings;
    EXPECT_LE(strings, 400u) << count << " glyphs";
    // The strings' bytes: a string of odd length without its last byte (a
    // long table's strings are whole, of even length).
    std::string sfnt;
    for (size_t at = ps.find('<', open); at < close; at = ps.find('<', at + 1)) {
      std::string hex;
      for (size_t k = at + 1; ps[k] != '>'; ++k)
        if (isxdigit(uint8_t(ps[k]))) hex += ps[k];
      const size_t bytes = hex.size() / 2 - (hex.size() / 2) % 2;
      for (size_t k = 0; k < bytes; ++k) sfnt += char(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
    }
    FreeType ft;
    int n = 0, nTiny = 0;
    const std::vector<std::string> got = outlines(ft.lib, sfnt, &n);
    const std::vector<std::string> want = outlines(ft.lib, std::string(tiny.begin(), tiny.end()), &nTiny);
    ASSERT_EQ(count, n);
    ASSERT_LE(2, nTiny);
    for (int g : {0, 1, count / 2, count - 1}) EXPECT_EQ(want[1], got[g]) << "glyph " << g << " of " << count;
  }
}

// A composite glyph of the components given (word arguments, offsets of
// 0), its records cut by `cut` bytes.
std::string composite(const std::vector<int>& parts, size_t cut = 0) {
  std::string g("\xff\xff\0\0\0\0\x02\x58\x02\xbc", 10);
  for (size_t k = 0; k < parts.size(); ++k) {
    const unsigned flags = 0x0003 | (k + 1 < parts.size() ? 0x0020 : 0);
    for (unsigned v : {flags, (unsigned)parts[k], 0u, 0u}) g += char(v >> 8), g += char(v & 0xff);
  }
  return g.substr(0, g.size() - cut);
}

// Composite glyphs no interpreter draws are written as zeros, no contours
// (gs stopped the job: unknownerror in BuildChar for a glyph that refers to
// itself, VMerror for one that loads 2^39 glyphs, or took minutes a glyph):
// one that refers to itself or, through another, to the one that refers to
// it, to a glyph the font does not have, whose records run past its data,
// that lies deeper than 16 composites, whose glyphs have more than 32,767
// points or that loads more than 1,024 glyphs. Every other glyph is written
// as it is, and FreeType loads each glyph of the written font.
TEST(TrueTypeWrite, CompositeGlyphsNoInterpreterDrawsAreWrittenEmpty) {
  const std::vector<char> tiny = readFixture("tiny.ttf");
  std::vector<std::string> glyphs = {tinyGlyph(tiny), tinyGlyph(tiny), composite({1}), composite({3}),
                                     composite({5}),  composite({4}),   composite({1, 200}), composite({1, 1}, 2)};
  // A chain 20 deep: 8 -> 9 -> ... -> 27 -> 1; glyph 24 lies 16 below 8.
  for (int g = 8; g < 27; ++g) glyphs.push_back(composite({g + 1}));
  glyphs.push_back(composite({1}));
  // Four ways at each of 8 levels, 28 to 35 (glyph 1: 4 points): 31 loads
  // 1,365 glyphs, 32 341.
  for (int g = 28; g < 35; ++g) glyphs.push_back(composite({g + 1, g + 1, g + 1, g + 1}));
  glyphs.push_back(composite({1, 1, 1, 1}));
  // Two ways at each of 30 levels, 36 to 65: 2^30 loads. From 36, 52 lies
  // 16 below; above it 43 loads 1,023 glyphs, 42 2,047. From 53, 57 loads
  // 1,023, 56 2,047.
  for (int g = 36; g < 65; ++g) glyphs.push_back(composite({g + 1, g + 1}));
  glyphs.push_back(composite({1, 1}));
  const std::vector<int> empty = {3, 5, 6, 7, 24, 31, 42, 52, 56};
  std::vector<char> font = tinyWithGlyphs(tiny, glyphs);
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(font.data(), int(font.size()));
  ASSERT_NE(ff, nullptr);
  std::string ps;
  ff->writeType42("T", nullptr, nullptr, append, &ps);
  delete ff;
  const std::string sfnt = sfntsBytes(ps, "/sfnts [");
  const std::vector<char> s(sfnt.begin(), sfnt.end());
  const size_t glyf = tableOffset(s, "glyf"), loca = tableOffset(s, "loca");
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const std::string written = sfnt.substr(glyf + getU32(s, loca + 4 * g), glyphs[g].size());
    const bool zeros = std::find(empty.begin(), empty.end(), (int)g) != empty.end();
    EXPECT_EQ(zeros ? std::string(glyphs[g].size(), '\0') : glyphs[g], written) << "glyph " << g;
  }
  FreeType ft;
  int n = 0;
  const std::vector<std::string> got = outlines(ft.lib, sfnt, &n);
  ASSERT_EQ((int)glyphs.size(), n);
  for (int g = 0; g < n; ++g) EXPECT_NE("no glyph", got[(size_t)g]) << "glyph " << g;
}

}  // namespace

namespace {

// Each writer acts only on its kind of outline: the CFF writers on
// OpenType-CFF fonts, the TrueType writers on glyf fonts.
TEST(TrueTypeWrite, WritersKeepToTheirOutlines) {
  std::vector<char> ttf = readFixture("tiny.ttf"), otf = readFixture("tiny.otf");
  FoFiTrueType* tt = FoFiTrueType::loadFromBuffer(ttf.data(), int(ttf.size()));
  FoFiTrueType* ot = FoFiTrueType::loadFromBuffer(otf.data(), int(otf.size()));
  ASSERT_TRUE(tt && ot);
  struct Case {
    const char* what;
    FoFiTrueType* font;
    void (*write)(FoFiTrueType*, std::string*);
    bool writes;
  } cases[] = {
      {"cff as type 1 of a ttf", tt, [](FoFiTrueType* f, std::string* s) { f->writeCffAsType1("X", nullptr, true, append, s); }, false},
      {"cff as cid of a ttf", tt, [](FoFiTrueType* f, std::string* s) { f->writeCffAsCIDType0("X", append, s); }, false},
      {"cff as type 0 of a ttf", tt, [](FoFiTrueType* f, std::string* s) { f->writeCffAsType0("X", append, s); }, false},
      {"cff as type 1 of an otf", ot, [](FoFiTrueType* f, std::string* s) { f->writeCffAsType1("X", nullptr, true, append, s); }, true},
      {"repair of an otf", ot, [](FoFiTrueType* f, std::string* s) { f->writeRepaired(append, s); }, false},
      {"type 42 of an otf", ot, [](FoFiTrueType* f, std::string* s) { f->writeType42("X", nullptr, nullptr, append, s); }, false},
      {"cid type 2 of an otf", ot, [](FoFiTrueType* f, std::string* s) { f->writeCIDType2("X", nullptr, 0, false, append, s); }, false},
      {"type 0 of an otf", ot, [](FoFiTrueType* f, std::string* s) { f->writeType0("X", nullptr, 0, false, append, s); }, false},
  };
  for (const Case& c : cases) {
    std::string out;
    c.write(c.font, &out);
    EXPECT_EQ(!out.empty(), c.writes) << c.what;
  }
  delete tt;
  delete ot;
}

}  // namespace

namespace {

std::string glyphOutline(FT_Face face, FT_UInt g) {
  if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return "no glyph";
  const FT_Outline& o = face->glyph->outline;
  std::string s;
  for (int i = 0; i < o.n_points; ++i)
    s += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + ":" + std::to_string(o.tags[i] & 3) + " ";
  for (int i = 0; i < o.n_contours; ++i) s += "|" + std::to_string(o.contours[i]);
  return s + " adv " + std::to_string(face->glyph->metrics.horiAdvance);
}

// FreeType's Type 42 driver loads the written font; every encoded glyph
// draws as the source font's glyph.
TEST(TrueTypeWrite, Type42LoadsInFreeType) {
  FreeType ft;
  for (const char* name : {"@tiny.ttf", "/truetype/dejavu/DejaVuSans.ttf", "/truetype/liberation/LiberationMono-Bold.ttf"}) {
    std::string path = name[0] == '@' ? std::string(PG_TEST_DATA_DIR) + "/fontfile/" + (name + 1)
                                      : std::string(PG_HOST_PATH_PREFIX_FONTS) + name;
    std::string src;
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    char buf[65536];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0) src.append(buf, k);
    fclose(f);
    FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(src.data(), int(src.size()));
    ASSERT_NE(ff, nullptr);
    int uni = -1;
    for (int i = 0; i < ff->cmapCount(); ++i)
      if (ff->cmapPlatform(i) == 3 && ff->cmapEncoding(i) == 1) uni = i;
    uint16_t map[256];
    for (int c = 0; c < 256; ++c) map[c] = uint16_t(ff->mapCodeToGlyph(uni, c < 128 ? c : 0x20a0 + (c - 128)));
    if (name[0] == '@') map[200] = 4;  // the fixture's private-use glyph
    std::string ps;
    ff->writeType42("T42", nullptr, map, append, &ps);
    delete ff;

    FT_Face orig, t42;
    ASSERT_EQ(FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(src.data()), FT_Long(src.size()), 0, &orig), 0);
    ASSERT_EQ(FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(ps.data()), FT_Long(ps.size()), 0, &t42), 0)
        << path;
    int compared = 0;
    // Codes reach glyphs through the font's Encoding (c00..cff names).
    ASSERT_GT(t42->num_charmaps, 0) << path;
    ASSERT_EQ(FT_Set_Charmap(t42, t42->charmaps[0]), 0);
    for (int c = 0; c < 256; ++c) {
      if (map[c] == 0) continue;
      FT_UInt g = FT_Get_Char_Index(t42, c);
      ASSERT_NE(g, 0u) << path << " code " << c;
      EXPECT_EQ(glyphOutline(t42, g), glyphOutline(orig, map[c])) << path << " code " << c;
      ++compared;
    }
    EXPECT_GT(compared, 3) << path;
    FT_Done_Face(t42);
    FT_Done_Face(orig);
  }
}

}  // namespace
