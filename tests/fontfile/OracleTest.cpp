// Our parsers against fontTools over real fonts: the test prints what the
// parsers report in the line format of tests/data/fontfile/oracle.txt (made
// by make-oracle.py with fontTools) and compares font by font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/core/base/GString.h"
#include "engine/core/base/StringHash.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

namespace {

// 64-bit FNV-1a: each byte is XORed into the hash before the multiply by the prime. The result
// prints as 16 lowercase hex digits, which fit the 20-byte buffer with the terminator.
std::string fnv(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char buf[20];
  snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Prefixes the item count so lists of different lengths differ even in the text. For example
// {"a","b"} gives "2 " followed by fnv("a\nb\n"), because each item, the last included, ends with
// a newline.
std::string digestList(const std::vector<std::string>& items) {
  std::string all;
  for (const auto& i : items) all += i + "\n";
  return std::to_string(items.size()) + " " + fnv(all);
}

// Six significant digits, so 0.001 prints as "0.001" and 1234567 as "1.23457e+06". The parser's
// doubles and the oracle's numbers compare as text at this precision.
std::string g(double v) {
  char buf[40];
  snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Emits exactly two lines: the font name, or "(none)", and the encoding. Unnamed slots are printed
// as ".notdef", so a null entry and an explicit /.notdef digest alike.
std::vector<std::string> dumpType1(const std::vector<char>& bytes) {
  std::vector<std::string> out;
  FoFiType1* ff = FoFiType1::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  out.push_back(std::string("t1name ") + (ff->fontName() ? ff->fontName() : "(none)"));
  const char* const* enc = ff->encodingNames();
  if (enc) {
    std::vector<std::string> names;
    for (int i = 0; i < 256; ++i) names.push_back(enc[i] ? enc[i] : ".notdef");
    out.push_back("t1encoding " + digestList(names));
  } else {
    out.push_back("t1encoding none");
  }
  delete ff;
  return out;
}

// Appends to out instead of returning, so dumpSfnt can add the CFF lines after its own sfnt lines.
void dumpCff(const char* bytes, int len, std::vector<std::string>& out) {
  FoFiType1C* ff = FoFiType1C::loadFromBuffer(bytes, len);
  if (!ff) {
    out.push_back("cff data did not parse");
    return;
  }
  const CffTopDict& td = ff->topDict();
  std::string buf;
  // buf is scratch storage that stringForSid may use for its result; ok is passed along but not
  // examined here.
  bool ok = true;
  out.push_back(std::string("cffname ") + ff->fontName());
  out.push_back("cid " + std::to_string(ff->isCIDKeyed()));
  out.push_back("cffglyphs " + std::to_string(ff->glyphCount()));
  out.push_back("fontbbox " + g(td.fontBBox[0]) + " " + g(td.fontBBox[1]) + " " + g(td.fontBBox[2]) + " " +
                g(td.fontBBox[3]));
  std::string fm = "fontmatrix";
  if (td.hasFontMatrix)
    for (double v : td.fontMatrix) fm += " " + g(v);
  else
    fm += " none";
  out.push_back(fm);
  out.push_back("topnums " + g(td.italicAngle) + " " + g(td.underlinePosition) + " " + g(td.underlineThickness) +
                " " + std::to_string(td.paintType) + " " + std::to_string(td.charstringType) + " " +
                std::to_string(td.uniqueID) + " " + std::to_string(td.isFixedPitch) + " " + g(td.strokeWidth));
  const std::pair<const char*, int> strs[] = {{"version", td.versionSID},   {"Notice", td.noticeSID},
                                              {"Copyright", td.copyrightSID}, {"FullName", td.fullNameSID},
                                              {"FamilyName", td.familyNameSID}, {"Weight", td.weightSID}};
  // A string whose SID is 0 is left out, so the oracle lists only the strings the top dict sets.
  for (const auto& s : strs)
    if (s.second) out.push_back(std::string("str ") + s.first + " " + ff->stringForSid(s.second, &buf, &ok));
  if (ff->isCIDKeyed()) {
    std::string ros = "ros ";
    ros += ff->stringForSid(td.registrySID, &buf, &ok);
    ros += " ";
    ros += ff->stringForSid(td.orderingSID, &buf, &ok);
    out.push_back(ros + " " + std::to_string(td.supplement));
  }
  for (int k = 0; k < ff->privateDictCount(); ++k) {
    const CffPrivateDict& pd = ff->privateDict(k);
    std::string line = "private " + std::to_string(k);
    // Each lambda appends " key=v1,v2,..." and adds nothing at all when the count is zero.
    auto ints = [&](const char* key, const int* v, int n) {
      if (!n) return;
      line += std::string(" ") + key + "=";
      for (int i = 0; i < n; ++i) line += (i ? "," : "") + std::to_string(v[i]);
    };
    auto reals = [&](const char* key, const double* v, int n) {
      if (!n) return;
      line += std::string(" ") + key + "=";
      for (int i = 0; i < n; ++i) line += (i ? "," : "") + g(v[i]);
    };
    ints("BlueValues", pd.blueValues, pd.nBlueValues);
    ints("OtherBlues", pd.otherBlues, pd.nOtherBlues);
    ints("FamilyBlues", pd.familyBlues, pd.nFamilyBlues);
    ints("FamilyOtherBlues", pd.familyOtherBlues, pd.nFamilyOtherBlues);
    reals("StemSnapH", pd.stemSnapH, pd.nStemSnapH);
    reals("StemSnapV", pd.stemSnapV, pd.nStemSnapV);
    if (pd.hasStdHW) line += " StdHW=" + g(pd.stdHW);
    if (pd.hasStdVW) line += " StdVW=" + g(pd.stdVW);
    if (pd.hasForceBold) line += " ForceBold=" + std::to_string(pd.forceBold);
    line += " scale=" + g(pd.blueScale) + " shift=" + std::to_string(pd.blueShift) +
            " fuzz=" + std::to_string(pd.blueFuzz) + " lang=" + std::to_string(pd.languageGroup) +
            " exp=" + g(pd.expansionFactor) + " dw=" + g(pd.defaultWidthX) + " nw=" + g(pd.nominalWidthX);
    CffIndex subrs;
    bool sok = true;
    // The && short-circuits, so a subrsOffset of 0 never reaches readIndex; an index that fails to
    // read also counts as 0 subroutines.
    int nSubrs = pd.subrsOffset && ff->readIndex(pd.subrsOffset, &subrs, &sok) ? subrs.count : 0;
    line += " subrs=" + std::to_string(nSubrs);
    out.push_back(line);
  }
  std::vector<std::string> names;
  for (int i = 0; i < ff->glyphCount(); ++i) {
    // In CID-keyed fonts the charset holds CIDs, which are printed zero-padded (CID 42 gives
    // "cid00042"). Glyph 0 is always written as ".notdef", whatever its charset entry.
    if (ff->isCIDKeyed()) {
      char cid[16];
      snprintf(cid, sizeof cid, "cid%05d", ff->charset()[i]);
      names.push_back(i == 0 ? ".notdef" : cid);
    } else {
      names.push_back(ff->stringForSid(ff->charset()[i], &buf, &ok));
    }
  }
  out.push_back("charset " + digestList(names));
  if (ff->isCIDKeyed()) {
    std::vector<std::string> fds;
    for (int i = 0; i < ff->glyphCount(); ++i) fds.push_back(std::to_string(ff->fdSelect()[i]));
    out.push_back("fdselect " + digestList(fds));
  } else if (const char* const* enc = ff->encodingNames()) {
    std::vector<std::string> e;
    for (int i = 0; i < 256; ++i) e.push_back(enc[i] ? enc[i] : ".notdef");
    out.push_back("encoding " + digestList(e));
  }
  delete ff;
}

// If the sfnt fails to parse, the whole dump is that one line, and the rest of the comparison runs
// against it.
std::vector<std::string> dumpSfnt(const std::vector<char>& bytes) {
  std::vector<std::string> out;
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  if (!ff) return {"sfnt did not parse"};
  out.push_back("cff " + std::to_string(ff->isOpenTypeCFF()));
  out.push_back("glyphs " + std::to_string(ff->glyphCount()));
  const int* bb = ff->fontBBox();
  out.push_back("bbox " + std::to_string(bb[0]) + " " + std::to_string(bb[1]) + " " + std::to_string(bb[2]) + " " +
                std::to_string(bb[3]));
  out.push_back("locafmt " + std::to_string(ff->locaFormat()));
  for (int i = 0; i < ff->tableCount(); ++i) {
    const TrueTypeTable& t = ff->table(i);
    std::string tag;
    // Unpacks the big-endian tag high byte first and turns spaces into underscores, so "CFF "
    // prints as "CFF_" and the line stays split on single spaces.
    for (int s = 24; s >= 0; s -= 8) tag += char(t.tag >> s) == ' ' ? '_' : char(t.tag >> s);
    out.push_back("table " + tag + " " + std::to_string(t.offset) + " " + std::to_string(t.length));
  }
  for (int i = 0; i < ff->cmapCount(); ++i) {
    const TrueTypeCmap& c = ff->cmap(i);
    std::string line = "cmap " + std::to_string(c.platform) + " " + std::to_string(c.encoding) + " " +
                       std::to_string(c.format);
    // Only formats 0, 4 and 6 are digested. Every code in 0 to 0xffff is probed, and only codes
    // mapping to a nonzero glyph are recorded as "code:gid".
    if (c.format == 0 || c.format == 4 || c.format == 6) {
      std::vector<std::string> pairs;
      for (uint32_t code = 0; code <= 0xffff; ++code)
        if (int gid = ff->mapCodeToGlyph(i, code)) pairs.push_back(std::to_string(code) + ":" + std::to_string(gid));
      line += " " + digestList(pairs);
    }
    out.push_back(line);
  }
  if (const StringHash* names = ff->glyphNameMap()) {
    std::vector<std::string> entries;
    StringHashIter* it;
    GString* key;
    intptr_t gid;
    names->beginWalk(&it);
    while (names->walkNextInt(&it, &key, &gid)) entries.push_back(std::string(key->cString()) + ":" + std::to_string(gid));
    // The hash walk has no defined order, so the entries are sorted before digesting to make the
    // line repeatable.
    std::sort(entries.begin(), entries.end());
    out.push_back("post " + digestList(entries));
  }
  if (ff->isOpenTypeCFF()) {
    int t = ff->findTable("CFF ");
    // Passes just the "CFF " table's bytes, located by the directory's offset and length, to the
    // same dump the bare .cff files use.
    dumpCff(bytes.data() + ff->table(t).offset, ff->table(t).length, out);
  }
  delete ff;
  return out;
}

// FreeType as a second reader: it loads the same bytes, finds the same
// glyph count and maps the Unicode subtable's codes to the same glyphs; for
// Type 1 it reports the same font name.
void freeTypeCheck(FT_Library lib, const std::string& name, const std::vector<char>& bytes) {
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                               0, &face),
            0)
      << name;
  // The file name decides the reader. For Type 1 only the PostScript name is compared, and the
  // parser must find a name at all.
  if (name.find(".t1") != std::string::npos || name.find(".pfb") != std::string::npos) {
    FoFiType1* t1 = FoFiType1::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
    const char* ps = FT_Get_Postscript_Name(face);
    ASSERT_NE(t1->fontName(), nullptr) << name;
    EXPECT_STREQ(t1->fontName(), ps) << name;
    delete t1;
  } else {
    FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(ff, nullptr) << name;
    EXPECT_EQ(ff->glyphCount(), face->num_glyphs) << name;
    for (int i = 0; i < ff->cmapCount(); ++i) {
      const TrueTypeCmap& c = ff->cmap(i);
      // Only the Windows Unicode BMP subtable (platform 3, encoding 1, format 4) is compared with
      // FreeType's Unicode charmap.
      if (c.platform != 3 || c.encoding != 1 || c.format != 4) continue;
      ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0) << name;
      int differ = 0;
      for (uint32_t code = 0; code <= 0xffff; ++code)
        differ += ff->mapCodeToGlyph(i, code) != static_cast<int>(FT_Get_Char_Index(face, code));
      EXPECT_EQ(differ, 0) << name;
    }
    delete ff;
  }
  FT_Done_Face(face);
}

// Appends to v rather than replacing its contents. It returns false only when the file cannot be
// opened; read errors just end the loop.
bool readFile(const std::string& path, std::vector<char>* v) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) v->insert(v->end(), buf, buf + n);
  fclose(f);
  return true;
}

TEST(FontFileOracle, EveryFontMatchesFontTools) {
  std::ifstream in(std::string(PG_TEST_DATA_DIR) + "/fontfile/oracle.txt");
  ASSERT_TRUE(in) << "oracle.txt missing";
  std::map<std::string, std::vector<std::string>> expected;
  std::vector<std::string> order;
  std::string line, current;
  // A line "== name" starts a font; every other line belongs to the most recent font. Lines before
  // the first header collect under the empty name, which is never looked up.
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "== ") == 0) {
      current = line.substr(3);
      order.push_back(current);
    } else {
      expected[current].push_back(line);
    }
  }
  // Guards against a truncated or nearly empty oracle file passing trivially.
  ASSERT_GT(order.size(), 100u);
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int checked = 0;
  for (const std::string& name : order) {
    // A leading '@' marks a fixture in the test data directory; any other name is a system font
    // under the host font prefix.
    std::string path = name[0] == '@' ? std::string(PG_TEST_DATA_DIR) + "/fontfile/" + name.substr(1)
                                      : std::string(PG_HOST_PATH_PREFIX_FONTS) + "/" + name;
    std::vector<char> bytes;
    ASSERT_TRUE(readFile(path, &bytes)) << path << " (install fonts-urw-base35, fonts-dejavu, fonts-liberation)";
    std::vector<std::string> got;
    // Dispatch by extension: ".t1" or ".pfb" goes to the Type 1 dump, ".cff" to the bare CFF dump,
    // and everything else is treated as an sfnt.
    if (name.size() > 3 && (name.substr(name.size() - 3) == ".t1" || name.substr(name.size() - 4) == ".pfb")) {
      got = dumpType1(bytes);
    } else if (name.substr(name.size() - 4) == ".cff") {
      dumpCff(bytes.data(), static_cast<int>(bytes.size()), got);
    } else {
      got = dumpSfnt(bytes);
    }
    const std::vector<std::string>& want = expected[name];
    // Runs to the longer of the two lists and pads the shorter with "(nothing)", so missing or
    // extra lines also count as differences.
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
      std::string a = i < got.size() ? got[i] : "(nothing)";
      std::string b = i < want.size() ? want[i] : "(nothing)";
      EXPECT_EQ(a, b) << name << " line " << i;
      if (a != b) break;  // one difference per font is enough to read
    }
    // FreeType checks every system font but, among the fixtures, only tiny.ttf and tiny.otf.
    if (name[0] != '@' || name == "@tiny.ttf" || name == "@tiny.otf") freeTypeCheck(lib, name, bytes);
    ++checked;
  }
  FT_Done_FreeType(lib);
  // checked counts fonts whose comparison ran. A failed ASSERT inside freeTypeCheck returns only
  // from that helper, so the loop still reaches this count.
  EXPECT_EQ(checked, static_cast<int>(order.size()));
}

}  // namespace
