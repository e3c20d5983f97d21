// Font programs shared by many fonts: each program is written once a job,
// whatever the fonts that use it add to it (a TrueType program's glyph map,
// a CID font's metrics), at every level code and in every mode; what a
// program takes counts to the first page that uses it, and a page whose
// program does not fit prints as its picture; a program is decoded only
// within its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/front/PageDrawing.h"
#include "engine/output/postscript/PSOutputDev.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/ScratchFile.h"

namespace psfontshare {

using namespace pstest;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put16(std::string* s, unsigned v) {
  *s += (char)(v >> 8);
  *s += (char)v;
}
void put32(std::string* s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xffff);
}

// A TrueType program of four glyphs: .notdef, A (a square), B (a
// triangle) and C, a glyph of `zeros` zero bytes (no contours: nothing to
// draw, only data) whose data ends the file; a Unicode cmap maps A to C.
// Returns the bytes before the zeros (the program is those and the zeros).
std::string trueTypeHead(size_t zeros) {
  std::string glyf;
  // A: one contour, (100,0) (500,0) (500,700) (100,700).
  put16(&glyf, 1), put16(&glyf, 100), put16(&glyf, 0), put16(&glyf, 500), put16(&glyf, 700);
  put16(&glyf, 3), put16(&glyf, 0);
  glyf += std::string(4, '\x01');
  for (int x : {100, 400, 0, -400}) put16(&glyf, (unsigned)(x & 0xffff));
  for (int y : {0, 0, 700, 0}) put16(&glyf, (unsigned)(y & 0xffff));
  const uint32_t b = (uint32_t)glyf.size();
  // B: one contour, (50,0) (550,0) (300,650).
  put16(&glyf, 1), put16(&glyf, 50), put16(&glyf, 0), put16(&glyf, 550), put16(&glyf, 650);
  put16(&glyf, 2), put16(&glyf, 0);
  glyf += std::string(3, '\x01');
  for (int x : {50, 500, -250}) put16(&glyf, (unsigned)(x & 0xffff));
  for (int y : {0, 0, 650}) put16(&glyf, (unsigned)(y & 0xffff));
  if (glyf.size() % 4) glyf += std::string(4 - glyf.size() % 4, '\0');
  const uint32_t c = (uint32_t)glyf.size();
  std::string loca;
  for (uint32_t o : {0u, 0u, b, c, c + (uint32_t)zeros}) put32(&loca, o);
  std::string head;
  put32(&head, 0x00010000), put32(&head, 0x00010000), put32(&head, 0), put32(&head, 0x5F0F3CF5);
  put16(&head, 0), put16(&head, 1000);
  head += std::string(16, '\0');
  put16(&head, 0), put16(&head, 0), put16(&head, 600), put16(&head, 700);
  put16(&head, 0), put16(&head, 8), put16(&head, 2), put16(&head, 1), put16(&head, 0);
  std::string hhea;
  put32(&hhea, 0x00010000), put16(&hhea, 800), put16(&hhea, 0xff38), put16(&hhea, 0), put16(&hhea, 600);
  put16(&hhea, 0), put16(&hhea, 0), put16(&hhea, 600), put16(&hhea, 1), put16(&hhea, 0), put16(&hhea, 0);
  hhea += std::string(8, '\0');
  put16(&hhea, 0), put16(&hhea, 4);
  std::string maxp;
  put32(&maxp, 0x00010000), put16(&maxp, 4), put16(&maxp, 8), put16(&maxp, 2);
  put16(&maxp, 0), put16(&maxp, 0), put16(&maxp, 2);
  maxp += std::string(18, '\0');
  std::string hmtx;
  for (int g = 0; g < 4; ++g) put16(&hmtx, 600), put16(&hmtx, g == 1 ? 100 : 50);
  std::string cmap;
  put16(&cmap, 0), put16(&cmap, 1), put16(&cmap, 3), put16(&cmap, 1), put32(&cmap, 12);
  put16(&cmap, 4), put16(&cmap, 32), put16(&cmap, 0), put16(&cmap, 4), put16(&cmap, 4), put16(&cmap, 1);
  put16(&cmap, 0);
  put16(&cmap, 0x43), put16(&cmap, 0xffff), put16(&cmap, 0), put16(&cmap, 0x41), put16(&cmap, 0xffff);
  put16(&cmap, (1 - 0x41) & 0xffff), put16(&cmap, 1), put16(&cmap, 0), put16(&cmap, 0);
  std::string post;
  put32(&post, 0x00030000);
  post += std::string(28, '\0');
  // The glyph data last in the file (the zeros end it), the directory
  // sorted by tag.
  const std::vector<std::pair<std::string, std::string*>> tables = {
      {"cmap", &cmap}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
      {"loca", &loca}, {"maxp", &maxp}, {"post", &post}, {"glyf", &glyf}};
  std::vector<std::string> records(tables.size());
  uint32_t offset = 12 + 16 * (uint32_t)tables.size();
  std::string body;
  for (size_t k = 0; k < tables.size(); ++k) {
    std::string& data = *tables[k].second;
    const bool glyphs = tables[k].first == "glyf";
    if (!glyphs && data.size() % 4) data += std::string(4 - data.size() % 4, '\0');
    uint32_t sum = 0;
    for (size_t i = 0; i + 3 < data.size(); i += 4)
      sum += (uint32_t)(uint8_t)data[i] << 24 | (uint32_t)(uint8_t)data[i + 1] << 16 |
             (uint32_t)(uint8_t)data[i + 2] << 8 | (uint8_t)data[i + 3];
    std::string& r = records[k];
    r = tables[k].first;
    put32(&r, sum), put32(&r, offset), put32(&r, (uint32_t)(data.size() + (glyphs ? zeros : 0)));
    offset += (uint32_t)data.size();
    body += data;
  }
  std::sort(records.begin(), records.end());
  std::string out;
  put32(&out, 0x00010000), put16(&out, (unsigned)tables.size()), put16(&out, 128), put16(&out, 3), put16(&out, 0);
  for (const std::string& r : records) out += r;
  return out + body;
}

// A FontFile2 stream object of the program with `zeros` zero bytes,
// Flate-compressed (a few kilobytes however many zeros), or stored as it
// is (a program as large as it decodes to, not a decoding bomb).
std::string trueTypeStream(size_t zeros, bool flate = true) {
  const std::string head = trueTypeHead(zeros);
  const std::string data = flate ? repeatingFlate(head, std::string(1024, '\0'), zeros) : head + std::string(zeros, '\0');
  return "<< /Length " + std::to_string(data.size()) + (flate ? " /Filter /FlateDecode" : "") + " /Length1 " +
         std::to_string(head.size() + zeros) + " >>\nstream\n" + data + "\nendstream";
}

const char* const kDescriptor =
    "<< /Type /FontDescriptor /FontName /Shared /Flags 4 /FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 "
    "/Descent -200 /CapHeight 700 /StemV 80 /";

// count fonts over one program, object numbers from 5: the fonts, then the
// descriptor, then the program (fileObject). Each font shows "AB" on its
// row, its encoding, widths or metrics its own.
struct Made {
  std::string path;
  int fonts;
};

std::string rowsContent(int count, const std::string& text) {
  std::string c;
  for (int i = 0; i < count; ++i)
    c += "BT /F" + std::to_string(i) + " 9 Tf 10 " + std::to_string(8 + 10 * i) + " Td " + text + " Tj ET ";
  return c;
}

std::string fontResources(int count, int first) {
  std::string r = "<< /Font << ";
  for (int i = 0; i < count; ++i) r += "/F" + std::to_string(i) + " " + std::to_string(first + i) + " 0 R ";
  return r + ">> >>";
}

// Simple TrueType fonts of three kinds of encoding: A and B as they are,
// swapped, and none of its own (its glyphs named c00 to cff).
Made trueTypeFonts(const std::string& name, int count, size_t zeros) {
  std::vector<std::string> extra;
  const int descriptor = 5 + count;
  for (int i = 0; i < count; ++i) {
    const std::string enc = i % 3 == 0   ? "/Encoding << /Differences [65 /A /B] >> "
                            : i % 3 == 1 ? "/Encoding << /Differences [65 /B /A] >> "
                                         : "";
    extra.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /Shared /FirstChar 65 /LastChar 66 /Widths [" +
                    std::to_string(600 + 20 * i) + " 600] " + enc + "/FontDescriptor " +
                    std::to_string(descriptor) + " 0 R >>");
  }
  extra.push_back(std::string(kDescriptor) + "FontFile2 " + std::to_string(descriptor + 1) + " 0 R >>");
  extra.push_back(trueTypeStream(zeros));
  return {makePdf(name, rowsContent(count, "(AB)"), fontResources(count, 5), "[0 0 200 " +
                  std::to_string(10 * count + 10) + "]", extra),
          count};
}

// Type 0 fonts whose CID TrueType descendants differ in DW only (CIDs
// 1 and 2: A and B), every third with its own CID-to-glyph map (B and A).
Made cidTrueTypeFonts(const std::string& name, int count, size_t zeros, const std::string& text = "<00010002>") {
  std::vector<std::string> extra;
  const int descriptor = 5 + 2 * count, file = descriptor + 1, map = descriptor + 2;
  for (int i = 0; i < count; ++i)
    extra.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Shared /Encoding /Identity-H /DescendantFonts [" +
                    std::to_string(5 + count + i) + " 0 R] >>");
  for (int i = 0; i < count; ++i)
    extra.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Shared /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                    std::to_string(descriptor) + " 0 R /DW " + std::to_string(600 + 20 * i) +
                    (i % 3 == 2 ? " /CIDToGIDMap " + std::to_string(map) + " 0 R" : " /CIDToGIDMap /Identity") +
                    " >>");
  extra.push_back(std::string(kDescriptor) + "FontFile2 " + std::to_string(file) + " 0 R >>");
  extra.push_back(trueTypeStream(zeros));
  extra.push_back(std::string("<< /Length 6 >>\nstream\n") + std::string("\0\0\0\2\0\1", 6) + "\nendstream");
  return {makePdf(name, rowsContent(count, text), fontResources(count, 5),
                  "[0 0 200 " + std::to_string(10 * count + 10) + "]", extra),
          count};
}

// Type 1 fonts over one embedded program (NimbusSans), A and B as they
// are or swapped, widths their own.
const char* const kUrwSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
Made type1Fonts(const std::string& name, int count) {
  const std::string pfa = readFile(kUrwSans);
  size_t e = pfa.find("eexec");
  const size_t z = pfa.find("0000000000000000");
  if (pfa.empty() || e == std::string::npos || z == std::string::npos) return {"", 0};
  e += 5;
  while (e < z && (pfa[e] == '\r' || pfa[e] == '\n')) ++e;
  const std::string lengths = " /Length1 " + std::to_string(e) + " /Length2 " + std::to_string(z - e) +
                              " /Length3 " + std::to_string(pfa.size() - z);
  std::vector<std::string> extra;
  const int descriptor = 5 + count;
  for (int i = 0; i < count; ++i)
    extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65 /LastChar 66 "
                    "/Widths [" + std::to_string(700 + 10 * i) + " 667] /Encoding << /Differences [65 " +
                    (i % 2 ? "/B /A" : "/A /B") + "] >> /FontDescriptor " + std::to_string(descriptor) + " 0 R >>");
  extra.push_back("<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-200 -300 1100 1000] "
                  "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile " +
                  std::to_string(descriptor + 1) + " 0 R >>");
  extra.push_back("<< /Length " + std::to_string(pfa.size()) + lengths + " >>\nstream\n" + pfa + "\nendstream");
  return {makePdf(name, rowsContent(count, "(AB)"), fontResources(count, 5),
                  "[0 0 200 " + std::to_string(10 * count + 10) + "]", extra),
          count};
}

// Type1C fonts over one bare CFF program, of other encodings and widths.
Made cffFonts(const std::string& name, int count) {
  const std::string cff = readFile(dataDir + "font/cff-custom.cff");
  std::vector<std::string> extra;
  const int descriptor = 5 + count;
  for (int i = 0; i < count; ++i)
    extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /CffProg /FirstChar 65 /LastChar 67 /Widths [" +
                    std::to_string(500 + 10 * i) + " 500 500] " +
                    (i % 2 ? "/Encoding << /Differences [65 /C] >> " : "") + "/FontDescriptor " +
                    std::to_string(descriptor) + " 0 R >>");
  extra.push_back("<< /Type /FontDescriptor /FontName /CffProg /Flags 4 /FontBBox [0 0 200 200] /ItalicAngle 0 "
                  "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 " +
                  std::to_string(descriptor + 1) + " 0 R >>");
  extra.push_back("<< /Length " + std::to_string(cff.size()) + " /Subtype /Type1C >>\nstream\n" + cff +
                  "\nendstream");
  return {makePdf(name, rowsContent(count, "(ABC)"), fontResources(count, 5),
                  "[0 0 200 " + std::to_string(10 * count + 10) + "]", extra),
          count};
}

// The glyphs of a row of the made pages at 300 dpi (baseline at 8 + 10
// row points, glyphs 9 points high at most): each run of inked columns,
// its first and last column and its inked pixels.
struct Glyph {
  int x0, x1, ink;
};
std::vector<Glyph> rowGlyphs(const imagetest::Rgb& img, int row) {
  const int bottom = img.height - (int)((8 + 10 * row - 1) * 300 / 72.0);
  const int top = img.height - (int)((8 + 10 * row + 8) * 300 / 72.0);
  std::vector<Glyph> glyphs;
  bool open = false;
  for (int x = 0; x < img.width; ++x) {
    int ink = 0;
    for (int y = std::max(0, top); y < std::min(img.height, bottom); ++y) ink += imagetest::carriesInk(img.at(x, y));
    if (ink && !open) glyphs.push_back({x, x, 0});
    if (ink) glyphs.back().x1 = x, glyphs.back().ink += ink;
    open = ink != 0;
  }
  return glyphs;
}

// Each program once in every job (its resource, and its data: the
// program's glyph of zeros, 40,000 bytes as 80,000 hexadecimal digits, or
// the Type 1 program's charstrings), the job a small part of what one copy
// a font would make; every job runs clean in gs, and gs draws each row of
// the page as the raster device does.
TEST(FontPrograms, EachWrittenOnceHoweverManyFontsShareIt) {
  constexpr size_t zeros = 40000;
  const std::string zeroLine(64, '0');
  struct Case {
    const char* label;
    Made doc;
    const char* resource;
    bool render;
  };
  std::vector<Case> cases = {
      {"truetype", trueTypeFonts("psshare_truetype", 20, zeros), "%%BeginResource: font Shared\n", true},
      {"cid-truetype", cidTrueTypeFonts("psshare_cid_truetype", 20, zeros), "%%BeginResource: font Shared", true},
      {"cff", cffFonts("psshare_cff", 20), "%%BeginResource: font CffProg\n", false},
  };
  const Made type1 = type1Fonts("psshare_type1", 20);
  if (type1.fonts) cases.push_back({"type1", type1, "%%BeginResource: font NimbusSans-Regular\n", true});
  std::vector<std::string> jobs, labels, plainJobs;
  for (const Case& c : cases) {
    for (int level = 0; level < 6; ++level) {
      for (const JobMode& m : kJobModes) {
        const std::string label = std::string(c.label) + " level " + std::to_string(level) + m.name;
        SCOPED_TRACE(label);
        const std::string ps = printInMode(level, m, c.doc.path);
        ASSERT_FALSE(ps.empty());
        // CID TrueType below level 3: the fonts of their own CID-to-glyph
        // map take a copy of their own (their descendants carry it).
        const bool ownMapCopy = std::string(c.label) == "cid-truetype" && level < 4;
        EXPECT_EQ(ownMapCopy ? 2u : 1u, countOf(ps, c.resource));
        if (std::string(c.label) != "cff" && std::string(c.label) != "type1") {
          // The glyph of zeros: 40,000 bytes, 80,000 hex digits, 1,250 lines of 64.
          const size_t lines = countOf(ps, zeroLine);
          EXPECT_GE(lines, (ownMapCopy ? 2 : 1) * zeros * 2 / 64 - 200);
          EXPECT_LE(lines, (ownMapCopy ? 2 : 1) * zeros * 2 / 64 + 200);
        }
        EXPECT_LT(ps.size(), (ownMapCopy ? 2 : 1) * 2 * zeros + 250000);
        expectWithinLimits(ps);
        jobs.push_back(ps);
        labels.push_back(label);
        if (m.mode == 0 && !m.hex && !m.preload) plainJobs.push_back(ps);
      }
    }
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
  // On a strict printer's operand stack (the level-1 dictionaries' room is
  // checked with the job's limits: gs's level-1 mode takes no embedded font).
  EXPECT_EQ("", runGhostscript(plainJobs, PrinterStack::strict));
  // gs's rendering of the plain jobs against the raster device's page, row
  // by row: each glyph's place and ink (a square and a triangle, or the
  // Type 1 program's A and B: a glyph of another font's map, or a font
  // advancing by another's widths, moves or changes them).
  for (const Case& c : cases) {
    if (!c.render) continue;
    imagetest::Rgb ours;
    {
      SettingsScope scope(2);
      ASSERT_TRUE(imagetest::renderPage(c.doc.path, 300, &ours));
    }
    for (int level = 0; level < 6; ++level) {
      const std::string label = std::string(c.label) + " level " + std::to_string(level);
      const std::string prefix = scratchDir() + "psshare_" + c.label + std::to_string(level);
      ASSERT_EQ("", renderWithGhostscript({printInMode(level, kJobModes[0], c.doc.path)}, 300, prefix, true)) << label;
      imagetest::Rgb theirs;
      ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs)) << label;
      ASSERT_NEAR(ours.height, theirs.height, 1) << label;
      for (int row = 0; row < c.doc.fonts; ++row) {
        const std::vector<Glyph> a = rowGlyphs(ours, row), b = rowGlyphs(theirs, row);
        ASSERT_EQ(2u, a.size()) << label << " row " << row;
        ASSERT_EQ(a.size(), b.size()) << label << " row " << row;
        for (size_t k = 0; k < a.size(); ++k) {
          EXPECT_NEAR(a[k].x0, b[k].x0, 2) << label << " row " << row << " glyph " << k;
          EXPECT_NEAR(a[k].x1, b[k].x1, 2) << label << " row " << row << " glyph " << k;
          EXPECT_NEAR(a[k].ink, b[k].ink, a[k].ink / 8) << label << " row " << row << " glyph " << k;
        }
      }
    }
  }
}

// Codes whose first byte is past a Type 0 font's pieces (below level 3 a
// CID TrueType font is pieces of 256 CIDs, as many as its glyphs need)
// select a piece that draws nothing: gs stopped such jobs in show with a
// rangecheck. Each job runs clean, and gs draws each row's A and B where
// the raster device does, nothing for the codes past them.
TEST(FontPrograms, CodesPastAType0FontsPiecesDrawNothing) {
  const Made doc = cidTrueTypeFonts("psshare_cid_past", 3, 0, "<00010002ff00fffe0100>");
  std::vector<std::string> jobs, labels, plainJobs;
  for (int level = 0; level < 6; ++level) {
    for (const JobMode& m : kJobModes) {
      labels.push_back("level " + std::to_string(level) + m.name);
      jobs.push_back(printInMode(level, m, doc.path));
      ASSERT_FALSE(jobs.back().empty()) << labels.back();
      if (m.mode == 0 && !m.hex && !m.preload) plainJobs.push_back(jobs.back());
    }
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
  EXPECT_EQ("", runGhostscript(plainJobs, PrinterStack::strict));
  imagetest::Rgb ours;
  {
    SettingsScope scope(2);
    ASSERT_TRUE(imagetest::renderPage(doc.path, 300, &ours));
  }
  for (int level = 0; level < 6; ++level) {
    const std::string label = "level " + std::to_string(level);
    const std::string prefix = scratchDir() + "psshare_cid_past" + std::to_string(level);
    ASSERT_EQ("", renderWithGhostscript({plainJobs[(size_t)level]}, 300, prefix, true)) << label;
    imagetest::Rgb theirs;
    ASSERT_TRUE(imagetest::readPng(prefix + "-1.png", &theirs)) << label;
    for (int row = 0; row < doc.fonts; ++row) {
      const std::vector<Glyph> a = rowGlyphs(ours, row), b = rowGlyphs(theirs, row);
      ASSERT_EQ(2u, a.size()) << label << " row " << row;
      ASSERT_EQ(a.size(), b.size()) << label << " row " << row;
      for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k].x0, b[k].x0, 2) << label << " row " << row;
    }
  }
}

// A program that does not fit the room of a page (the set-up's room is a
// page's cap a sheet, 4 MB for these small pages): one that decodes past
// two pages' room (a glyph of 12 MB of zeros, stored as it is) and one
// that decodes within it but whose text takes 6 MB (3 MB of zeros).
// The pages that use the first print as their pictures; the second is
// charged to the first page that uses it, which prints as its picture,
// while the second page uses it as written. A job of the first page alone
// (which holds its set-up until the page ends) keeps nothing of either.
// Each job stays within its pages' caps, at each level code and mode.
TEST(FontPrograms, OneWithoutRoomPrintsItsPagesAsPictures) {
  for (size_t zeros : {size_t(12) << 20, size_t(3) << 20}) {
    const std::string path =
        makePdf("psshare_room_" + std::to_string(zeros >> 20), "BT /F1 20 Tf 10 50 Td (AB) Tj ET",
                "<< /Font << /F1 5 0 R >> >>", "[0 0 100 100]",
                {"<< /Type /Font /Subtype /TrueType /BaseFont /Shared /FirstChar 65 /LastChar 66 /Widths [600 600] "
                 "/FontDescriptor 6 0 R >>",
                 std::string(kDescriptor) + "FontFile2 7 0 R >>", trueTypeStream(zeros, false)},
                "", 2);
    std::vector<std::string> jobs, labels;
    for (int level = 0; level < 6; ++level) {
      for (const JobMode& m : kJobModes) {
        // A form resource holds one page.
        for (int pages : {2, 1}) {
          if (m.mode == 2 && pages == 2) continue;
          const std::string label = std::to_string(zeros >> 20) + " MB level " + std::to_string(level) + m.name +
                                    " pages " + std::to_string(pages);
          SCOPED_TRACE(label);
          const std::string ps = printInMode(level, m, path, 0, pages);
          ASSERT_FALSE(ps.empty());
          // Written where two pages' room holds it: charged to the first
          // page, which passes its cap, the second page uses it.
          const bool written = zeros < (size_t(4) << 20) && pages == 2;
          EXPECT_EQ(written ? 1u : 0u, countOf(ps, "%%BeginResource: font Shared"));
          EXPECT_EQ(written ? 1u : 0u, countOf(ps, "/F5_0 /Shared 1 1\n"));
          EXPECT_EQ(written ? 1u : (size_t)pages, countOf(ps, "% printed as its picture"));
          EXPECT_LT(ps.size(), (size_t)pages << 22);
          jobs.push_back(ps);
          labels.push_back(label);
        }
      }
    }
    PS_SKIP_WITHOUT_GHOSTSCRIPT();
    expectCleanInGhostscript(jobs, labels);
  }
}

// A job of one page keeps of its set-up only the fonts its page uses: of
// two fonts over one TrueType program the second (a copy of the first with
// other glyphs), and the program it is made from, but not the first font,
// nor a font over another program.
TEST(FontPrograms, OnePageJobKeepsTheFontsItUses) {
  const std::string cff = readFile(dataDir + "font/cff-custom.cff");
  const std::string path = makePdf(
      "psshare_one_page", "BT /F2 20 Tf 10 100 Td (AB) Tj ET",
      "<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >>", "[0 0 200 200]",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Shared /FirstChar 65 /LastChar 66 /Widths [600 600] "
       "/Encoding << /Differences [65 /A /B] >> /FontDescriptor 8 0 R >>",
       "<< /Type /Font /Subtype /TrueType /BaseFont /Shared /FirstChar 65 /LastChar 66 /Widths [600 600] "
       "/Encoding << /Differences [65 /B /A] >> /FontDescriptor 8 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /CffProg /FontDescriptor 10 0 R >>",
       std::string(kDescriptor) + "FontFile2 9 0 R >>", trueTypeStream(1000),
       "<< /Type /FontDescriptor /FontName /CffProg /Flags 4 /FontBBox [0 0 200 200] /ItalicAngle 0 "
       "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 11 0 R >>",
       "<< /Length " + std::to_string(cff.size()) + " /Subtype /Type1C >>\nstream\n" + cff + "\nendstream"});
  std::vector<std::string> jobs, labels;
  for (int level = 0; level < 6; ++level) {
    for (const JobMode& m : kJobModes) {
      const std::string label = "level " + std::to_string(level) + m.name;
      SCOPED_TRACE(label);
      const std::string ps = printInMode(level, m, path, 0, 1);
      ASSERT_FALSE(ps.empty());
      EXPECT_EQ(1u, countOf(ps, "%%BeginResource: font Shared\n"));
      EXPECT_EQ(m.mode == 2 ? 0u : 1u, countOf(ps, "%%+ font Shared\n"));
      EXPECT_EQ(1u, countOf(ps, "end /Shared _dcs\n/F6_0 /Shared_0 "));
      EXPECT_EQ(0u, countOf(ps, "/F5_0 "));
      EXPECT_EQ(0u, countOf(ps, "CffProg"));
      EXPECT_EQ(0u, countOf(ps, "% printed as its picture"));
      jobs.push_back(ps);
      labels.push_back(label);
    }
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

// A page that lists twenty programs no page can hold (each decodes to 8 MB
// from 120 kB stored: past the set-up's room of 4 MB on this small sheet,
// within what its stored bytes make plausible) and draws a small font
// listed after them. The decoding the page causes is its room once: the
// first program is decoded as far as the room, the others, once that is
// spent, only as far as 64 kB each; the small program still fits and the
// page prints as vector output. Before, each program was decoded to the
// room (80 MB here; 300 such fonts took minutes). With no page drawer the
// programs are substituted after the same decoding.
TEST(FontPrograms, ProgramsNoPageCanHoldCostThePagesRoomOnce) {
  const int bombs = 20;
  std::string noise;  // bytes fixed-code Flate does not shorten
  uint32_t x = 1;
  while (noise.size() < 64 * 1024) {
    x = x * 1103515245u + 12345u;
    noise += (char)(x >> 23);
  }
  std::vector<std::string> extra;
  std::string resources = "<< /Font << ";
  for (int i = 0; i <= bombs; ++i) {
    const int font = 5 + 3 * i;
    const bool drawn = i == bombs;
    resources += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
    extra.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(drawn ? "Shared" : "Bomb") +
                    " /FirstChar 65 /LastChar 66 /Widths [600 600] /FontDescriptor " + std::to_string(font + 1) +
                    " 0 R >>");
    extra.push_back(std::string(kDescriptor) + "FontFile2 " + std::to_string(font + 2) + " 0 R >>");
    extra.push_back(drawn ? trueTypeStream(0) : repeatingStream("/Length1 8388608", noise, std::string(1, '\0'), 8 << 20));
  }
  const std::string path = makePdf("psshare_no_room", "BT /F" + std::to_string(bombs) + " 20 Tf 10 50 Td (AB) Tj ET",
                                   resources + ">> >>", "[0 0 200 100]", extra);
  const double room = 4 << 20, floor = 64 << 10;
  std::vector<std::string> jobs, labels;
  for (int level : {0, 4}) {
    for (bool drawer : {true, false}) {
      const std::string label = "level code " + std::to_string(level) + (drawer ? "" : ", no page drawer");
      SCOPED_TRACE(label);
      SettingsScope scope(level, 200, 100);
      PdfDocument doc(new GString(path.c_str()), nullptr, nullptr, nullptr);
      ASSERT_TRUE(doc.isOk());
      std::string out;
      int64_t decoded = 0;
      {
        PSOutputDev dev(appendTo, &out, doc.xref(), doc.catalog(), 1, 1, 0, 0, 0, 0, 0, false, 0, false);
        if (drawer) dev.setSliceDrawer(drawPageSlice);
        drawPage(doc.pageAt(1), &dev, 72, 72, 0, false, true, true, doc.catalog(), nullptr, nullptr);
        decoded = dev.fontProgramBytesDecoded();
      }
      EXPECT_GE(decoded, room);
      EXPECT_LE(decoded, room + bombs * floor + 4096);
      EXPECT_EQ(1u, countOf(out, "%%BeginResource: font Shared"));
      EXPECT_EQ(0u, countOf(out, "%%BeginResource: font Bomb"));
      EXPECT_EQ(0u, countOf(out, "% printed as its picture"));
      for (const std::string& problem : checkDsc(out)) ADD_FAILURE() << problem;
      jobs.push_back(out);
      labels.push_back(label);
    }
  }
  PS_SKIP_WITHOUT_GHOSTSCRIPT();
  expectCleanInGhostscript(jobs, labels);
}

}  // namespace psfontshare
