// Writes the JBIG2 fixtures of tests/data/jbig2 (embedded segment streams,
// NAME.jb2 and, where globals are used, NAME.glob.jb2). Each one is accepted
// only when jbig2dec decodes it to the image meant (make-fixtures.sh stores
// jbig2dec's PBM next to it and this program's own rendering, NAME.want.pbm,
// must be identical).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/jbig2/JBIG2TestWriter.h"

using namespace jbig2test;

namespace {

// Output directory; main sets it before any fixture is written, and every file name is joined to
// it.
std::string gDir;

void writeFile(const std::string& name, const Bytes& b) {
  FILE* f = std::fopen((gDir + "/" + name).c_str(), "wb");
  // A file that cannot be opened stops the whole run with status 1 instead of skipping that
  // fixture.
  if (!f) {
    std::perror(name.c_str());
    std::exit(1);
  }
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

void writePbm(const std::string& name, const Image& im) {
  Bytes b;
  // Binary PBM (P4), where 1 is black as in Image, so pixels are copied without inversion.
  std::string hdr = "P4\n" + std::to_string(im.w) + " " + std::to_string(im.h) + "\n";
  b.insert(b.end(), hdr.begin(), hdr.end());
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; x += 8) {
      uint8_t v = 0;
      // Rows pad to whole bytes with 0 bits: a 77-pixel row takes 10 bytes, the last holding 5
      // pixels and 3 padding bits.
      for (int k = 0; k < 8; ++k) v = uint8_t((v << 1) | (x + k < im.w ? im.at(x + k, y) : 0));
      b.push_back(v);
    }
  writeFile(name, b);
}

// Each fixture is a stream, an optional globals stream and the expected page image, all under one
// base name.
void emit(const std::string& name, const Bytes& page, const Image& want, const Bytes& globals = Bytes()) {
  writeFile(name + ".jb2", page);
  if (!globals.empty()) writeFile(name + ".glob.jb2", globals);
  writePbm(name + ".want.pbm", want);
}

// Blobs and strokes with some repeated rows, like scanned text.
Image scribble(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  Image im(w, h);
  // About one disc per 60 pixels, each of radius 1 to 4 and clipped by set. The seed fixes every
  // draw, so reruns give identical fixtures. Each row from h/3 is then copied to the next, so rows
  // h/3 to h/3 + 6 end up equal: for h = 41, rows 13 to 19.
  for (int k = 0; k < w * h / 60; ++k) {
    int cx = int(rng() % unsigned(w)), cy = int(rng() % unsigned(h)), r = int(rng() % 4) + 1;
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) im.set(x, y, 1);
  }
  // Runs of identical rows for typical prediction.
  for (int y = h / 3; y < h / 3 + 6 && y + 1 < h; ++y)
    for (int x = 0; x < w; ++x) im.set(x, y + 1, im.at(x, y));
  return im;
}

// Operator 0 is OR, 1 AND, 2 XOR, 3 XNOR, and any other value replaces. Pixels that fall off the
// page are dropped, so regions may reach past page edges.
void compose(Image& page, const Image& r, int x0, int y0, int op) {
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      int px = x0 + x, py = y0 + y;
      if (px < 0 || py < 0 || px >= page.w || py >= page.h) continue;
      int a = page.at(px, py), b = r.at(x, y), v;
      switch (op) {
        case 0: v = a | b; break;
        case 1: v = a & b; break;
        case 2: v = a ^ b; break;
        case 3: v = !(a ^ b); break;
        default: v = b; break;
      }
      page.set(px, py, v);
    }
}

// Immediate generic region payload: region information, then a flags byte with the template in
// bits 1–2, TPGDON in bit 3 and the MMR bit clear. Next come the adaptive pixel offsets as signed
// bytes (four pairs for template 0, one otherwise) and a fresh arithmetic stream, so each region
// starts with untrained contexts.
Bytes genericData(const Image& im, int x, int y, int op, int templ, bool tpgdon, const int* atx, const int* aty) {
  Bytes d = regionInfo(uint32_t(im.w), uint32_t(im.h), uint32_t(x), uint32_t(y), op);
  d.push_back(uint8_t((templ << 1) | (tpgdon ? 8 : 0)));
  for (int i = 0; i < (templ == 0 ? 4 : 1); ++i) {
    d.push_back(uint8_t(int8_t(atx[i])));
    d.push_back(uint8_t(int8_t(aty[i])));
  }
  Arith a;
  encodeGeneric(a, im, templ, tpgdon, atx, aty);
  append(d, a.finish());
  return d;
}

// Template 0's adaptive pixels at their nominal places, for fixtures that don't move them.
const int kNominal0x[4] = {3, -3, 2, -2}, kNominal0y[4] = {-1, -1, -2, -2};

void genericFixtures() {
  // Every template, with and without typical prediction, nominal and moved
  // adaptive pixels, several operators over one page.
  struct Case {
    const char* name;
    int templ;
    bool tpgdon;
    int atx[4], aty[4];
  } cases[] = {
      {"generic-t0", 0, false, {3, -3, 2, -2}, {-1, -1, -2, -2}},
      {"generic-t0-tp-at", 0, true, {-5, 4, -1, 7}, {-1, -2, -3, -1}},
      {"generic-t1-tp", 1, true, {3, 0, 0, 0}, {-1, 0, 0, 0}},
      {"generic-t2-tp", 2, true, {2, 0, 0, 0}, {-1, 0, 0, 0}},
      {"generic-t3-tp-at", 3, true, {-9, 0, 0, 0}, {-4, 0, 0, 0}},
  };
  // Each case takes its own seed, 1 to 5, so the images differ while staying reproducible.
  unsigned seed = 1;
  for (const Case& c : cases) {
    Image im = scribble(77, 41, seed++);
    Image page(90, 50);
    compose(page, im, 5, 4, 0);
    // Segment types: 48 page information, 38 immediate lossless generic region, 49 end of page.
    // The region sits at (5, 4) on a 90x50 page, so the page's default pixel must supply the
    // margin.
    Bytes s = segment(0, 48, {}, pageInfo(90, 50, 0));
    append(s, segment(1, 38, {}, genericData(im, 5, 4, 0, c.templ, c.tpgdon, c.atx, c.aty)));
    append(s, segment(2, 49, {}, {}));
    emit(c.name, s, page);
  }
  // Operators: a white page default of 1, regions combined in turn.
  {
    Image page(64, 40);
    // The expected image starts all 1, as page default pixel 1 gives, before the regions are
    // combined into it.
    for (auto& p : page.px) p = 1;
    Bytes s = segment(0, 48, {}, pageInfo(64, 40, 1));
    uint32_t num = 1;
    for (int op = 0; op <= 4; ++op) {
      Image r = scribble(30, 20, 50 + unsigned(op));
      // Region op lands at (−6 + 13·op, 6·op − 3): op 0 at (−6, −3) reaches past the top-left
      // corner and op 4 lands at (46, 21). Each 30x20 region overlaps the one before, so the order
      // of combination matters.
      int x = -6 + op * 13, y = op * 6 - 3;
      compose(page, r, x, y, op);
      append(s, segment(num++, 38, {}, genericData(r, x, y, op, 0, false, kNominal0x, kNominal0y)));
    }
    emit("generic-operators", s, page);
  }
  // Open page height with striping and end-of-stripe segments: the page
  // grows with its regions.
  {
    Image r1 = scribble(40, 20, 70), r2 = scribble(40, 25, 71);
    Image page(40, 45);
    compose(page, r1, 0, 0, 0);
    compose(page, r2, 0, 20, 0);
    // Height 0xFFFFFFFF leaves the page height open; 0x8000 sets the striping flag, with a maximum
    // stripe size of 20 in the low bits.
    Bytes s = segment(0, 48, {}, pageInfo(40, 0xFFFFFFFF, 0, 0x8000 | 20));
    append(s, segment(1, 38, {}, genericData(r1, 0, 0, 0, 0, false, kNominal0x, kNominal0y)));
    Bytes eos;
    // End-of-stripe data is the last row so far: 19 after the first 20-row region and 44 after the
    // second, which makes the final page 45 rows tall, as the expected image is.
    put32(eos, 19);
    append(s, segment(2, 50, {}, eos));
    // The second region uses typical prediction, so its first row is compared against a blank row.
    append(s, segment(3, 38, {}, genericData(r2, 0, 20, 0, 0, true, kNominal0x, kNominal0y)));
    Bytes eos2;
    put32(eos2, 44);
    append(s, segment(4, 50, {}, eos2));
    append(s, segment(5, 49, {}, {}));
    emit("generic-striped", s, page);
  }
  // Unknown data length: the region's data ends with its marker and a row
  // count, and the next segment follows.
  {
    Image r1 = scribble(50, 30, 80), r2 = scribble(20, 10, 81);
    Image page(60, 40);
    compose(page, r1, 2, 3, 0);
    compose(page, r2, 30, 25, 2);
    Bytes s = segment(0, 48, {}, pageInfo(60, 40, 0));
    Bytes d = genericData(r1, 2, 3, 0, 0, true, kNominal0x, kNominal0y);
    // The trailing row count equals r1's height, 30. It follows the arithmetic bytes, while the
    // header's length field holds 0xFFFFFFFF.
    put32(d, 30);
    append(s, segment(1, 38, {}, d, true));
    // The next region uses template 1 and XOR, and it overlaps r1's lower right part.
    append(s, segment(2, 38, {}, genericData(r2, 30, 25, 2, 1, false, kNominal0x, kNominal0y)));
    emit("generic-unknown-length", s, page);
  }
}

// Refinement region payload: a flags byte with GRTEMPLATE in bit 0 and TPGRON in bit 1, then
// adaptive pixels (only for template 0, both (−1, −1)), then the coded pixels. The reference
// offset is fixed at (0, 0), so ref must match im in size and position.
Bytes refineData(const Image& im, const Image& ref, int x, int y, int op, int templ, bool tpgron) {
  Bytes d = regionInfo(uint32_t(im.w), uint32_t(im.h), uint32_t(x), uint32_t(y), op);
  d.push_back(uint8_t(templ | (tpgron ? 2 : 0)));
  int atx[2] = {-1, -1}, aty[2] = {-1, -1};
  if (templ == 0)
    for (int i = 0; i < 2; ++i) {
      d.push_back(uint8_t(int8_t(atx[i])));
      d.push_back(uint8_t(int8_t(aty[i])));
    }
  Arith a;
  encodeRefinement(a, im, ref, 0, 0, templ, tpgron, atx, aty);
  append(d, a.finish());
  return d;
}

// A variant of im with a few pixels flipped.
Image perturb(const Image& im, unsigned seed) {
  std::mt19937 rng(seed);
  Image r = im;
  // Flips about one pixel in 40 at seeded positions. A position drawn twice flips back, so fewer
  // pixels may end up changed, and the size never changes.
  for (int k = 0; k < im.w * im.h / 40; ++k) {
    int x = int(rng() % unsigned(im.w)), y = int(rng() % unsigned(im.h));
    r.set(x, y, !r.at(x, y));
  }
  return r;
}

void refinementFixtures() {
  // A generic region on the page, then refinements of page areas (no
  // referred segment), with each template and typical prediction.
  for (int templ = 0; templ <= 1; ++templ)
    for (int tp = 0; tp <= 1; ++tp) {
      // Seeds 90 to 93, one per template and prediction pair.
      Image base = scribble(48, 32, 90 + unsigned(templ * 2 + tp));
      struct Area {
        int x, y, w, h;
      } areas[] = {{0, 0, 48, 32}, {0, 0, 56, 36}};
      // jbig2dec reads the page around a refined page area where the
      // reference ends, and takes its reference from the page's origin
      // whatever the area's position; this writer (like the engine) reads 0
      // outside the area and refers to the area itself. Areas at the origin
      // with a white frame keep the two equal.
      for (const Area& ar : areas)
        for (int y = ar.y - 1; y <= ar.y + ar.h; ++y)
          for (int x = ar.x - 1; x <= ar.x + ar.w; ++x)
            if (y == ar.y - 1 || y == ar.y + ar.h || x == ar.x - 1 || x == ar.x + ar.w) base.set(x, y, 0);
      // The page is 56x36 while base is 48x32, so the second area also covers white page that the
      // generic region never touched.
      Image page(56, 36);
      compose(page, base, 0, 0, 0);
      Bytes s = segment(0, 48, {}, pageInfo(56, 36, 0));
      // The generic region paints base at the origin, and each refinement after it reads the page
      // as it stands by then.
      append(s, segment(1, 38, {}, genericData(base, 0, 0, 0, 0, false, kNominal0x, kNominal0y)));
      uint32_t num = 2;
      for (const Area& ar : areas) {
        // The reference is copied from the current page, so the second area's reference already
        // holds the first area's refinement.
        Image area(ar.w, ar.h);
        for (int y = 0; y < ar.h; ++y)
          for (int x = 0; x < ar.w; ++x) area.set(x, y, page.at(ar.x + x, ar.y + y));
        // Perturbation seeds are 14 and 21, from num 2 and 3.
        Image area2 = perturb(area, num * 7);
        for (int y = 0; y < ar.h; ++y)
          for (int x = 0; x < ar.w; ++x) page.set(ar.x + x, ar.y + y, area2.at(x, y));
        // Type 42 is an immediate refinement region with no referred segment, so its reference is
        // the page area it covers; operator 4 replaces that area.
        append(s, segment(num++, 42, {}, refineData(area2, area, ar.x, ar.y, 4, templ, tp)));
      }
      emit("refine-t" + std::to_string(templ) + (tp ? "-tp" : ""), s, page);
    }
}

struct Glyph {
  Image im;
};

// Glyphs are 3–11 pixels wide and 4, 6, 8 or 10 tall, so several share a height and form classes.
// The left column and bottom row are always black, and other pixels are black with a chance of one
// in three.
std::vector<Image> makeGlyphs(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Image> g;
  for (int i = 0; i < n; ++i) {
    int w = 3 + int(rng() % 9), h = 4 + int(rng() % 4) * 2;
    Image im(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) im.set(x, y, (rng() % 3) == 0 || x == 0 || y == h - 1);
    g.push_back(im);
  }
  return g;
}

// The smallest b with 2^b ≥ n: 11 gives 4, 8 gives 3, and 1 or 0 give 0.
uint32_t codeLen(size_t n) {
  uint32_t b = 0;
  while ((size_t(1) << b) < n) ++b;
  return b;
}

// Symbol dictionary data. Glyphs are sorted into height classes; the
// dictionary exports all of them in that order.
struct SymDict {
  Bytes data;
  // Symbols in their final coded order, the order that symbol ids index.
  std::vector<Image> exported;
  std::vector<uint8_t> genericStats;  // the coder's contexts at the end
};

// G4 (MMR) data of an image, made by libtiff's coder: the image is written
// as an uncompressed one-strip TIFF and compressed by tiffcp -c g4.
Bytes g4Encode(const Image& im) {
  auto le16 = [](Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  auto le32 = [&](Bytes& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
  };
  // Rows are packed most significant bit first and padded to a byte, the layout an uncompressed
  // 1-bit TIFF strip uses.
  Bytes rows;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; x += 8) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k) v = uint8_t((v << 1) | (x + k < im.w ? im.at(x + k, y) : 0));
      rows.push_back(v);
    }
  // Directory entries as tag, type (3 SHORT, 4 LONG), count and value: width, length, 1 bit per
  // sample, no compression, and photometric 0 so that a 1 bit is black. Then come the strip offset
  // (filled in below), one sample per pixel, all rows in one strip and the strip's byte count.
  const uint32_t entries[][4] = {{256, 4, 1, uint32_t(im.w)}, {257, 4, 1, uint32_t(im.h)}, {258, 3, 1, 1},
                                 {259, 3, 1, 1},  {262, 3, 1, 0}, {273, 4, 1, 0}, {277, 3, 1, 1},
                                 {278, 4, 1, uint32_t(im.h)}, {279, 4, 1, uint32_t(rows.size())}};
  // Data follows the header (8 bytes), the entry count (2), the n 12-byte entries and the 4-byte
  // next-directory offset: with 9 entries that is offset 122.
  const uint32_t n = sizeof(entries) / sizeof(entries[0]), dataOff = 8 + 2 + 12 * n + 4;
  Bytes t = {'I', 'I', 42, 0};
  le32(t, 8);
  le16(t, n);
  for (const auto& e : entries) {
    le16(t, e[0]);
    le16(t, e[1]);
    le32(t, e[2]);
    uint32_t v = e[0] == 273 ? dataOff : e[3];
    // A SHORT value sits in the first two bytes of the 4-byte value field, and the rest is zero.
    if (e[1] == 3) {
      le16(t, v);
      le16(t, 0);
    } else {
      le32(t, v);
    }
  }
  // A next-directory offset of 0 ends the chain after one directory.
  le32(t, 0);
  append(t, rows);
  writeFile("g4-raw.tif", t);
  std::string raw = gDir + "/g4-raw.tif", g4 = gDir + "/g4-out.tif";
  // -r with the image height asks for one strip of all rows, so the compressed data is one
  // contiguous run.
  std::string cmd = "tiffcp -c g4 -r " + std::to_string(im.h) + " '" + raw + "' '" + g4 + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "tiffcp failed\n");
    std::exit(1);
  }
  FILE* f = std::fopen(g4.c_str(), "rb");
  Bytes d;
  int c;
  while (f && (c = std::fgetc(f)) != EOF) d.push_back(uint8_t(c));
  if (f) std::fclose(f);
  std::remove(raw.c_str());
  std::remove(g4.c_str());
  // The one strip of the compressed file (little-endian, as tiffcp writes
  // on this host's files).
  auto rd16 = [&](size_t o) { return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8; };
  auto rd32 = [&](size_t o) { return rd16(o) | rd16(o + 2) << 16; };
  // Only little-endian output is parsed; anything else stops the run instead of being misread.
  if (d.size() < 8 || d[0] != 'I') {
    std::fprintf(stderr, "unexpected tiffcp output\n");
    std::exit(1);
  }
  // Only the first directory is read, for compression, strip offset and strip byte count; SHORT
  // values are taken from their first two bytes.
  uint32_t ifd = rd32(4), count = rd16(ifd), off = 0, len = 0, comp = 0;
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = ifd + 2 + 12 * i;
    uint32_t tag = rd16(e), type = rd16(e + 2), v = type == 3 ? rd16(e + 8) : rd32(e + 8);
    if (tag == 259) comp = v;
    if (tag == 273) off = v;
    if (tag == 279) len = v;
  }
  // Compression must be 4 (CCITT Group 4), and the strip must lie inside the file.
  if (comp != 4 || off + len > d.size()) {
    std::fprintf(stderr, "unexpected tiffcp output\n");
    std::exit(1);
  }
  return Bytes(d.begin() + off, d.begin() + off + len);
}

SymDict symbolDict(const std::vector<Image>& glyphs, bool huffman, int templ, bool retain = false, int dhSel = 0,
                   int dwSel = 0, bool mmr = false) {
  // Heights must not fall from class to class, so the glyphs are stably sorted by height; exported
  // is set again at the end, after the classes are reordered by width.
  std::vector<Image> order = glyphs;
  std::stable_sort(order.begin(), order.end(), [](const Image& a, const Image& b) { return a.h < b.h; });
  SymDict sd;
  sd.exported = order;
  Bytes& d = sd.data;
  // Flags: bit 0 SDHUFF, DH selection in bits 2–3, DW selection in bits 4–5, bit 9 for retained
  // contexts, template in bits 10–11. Selection 0 or 1 picks table B.4 or B.5 for DH, and B.2 or
  // B.3 for DW.
  put16(d, uint32_t((huffman ? 1 : 0) | (dhSel << 2) | (dwSel << 4) | (templ << 10) | (retain ? 0x200 : 0)));
  const JBIG2HuffTable& dhT = jbig2StandardTable(dhSel ? 5 : 4);
  const JBIG2HuffTable& dwT = jbig2StandardTable(dwSel ? 3 : 2);
  int atx[4] = {3, -3, 2, -2}, aty[4] = {-1, -1, -2, -2};
  // Templates 1 to 3 take one adaptive pixel: (3, −1) for template 1, (2, −1) for 2 and 3.
  if (templ != 0) atx[0] = templ == 1 ? 3 : 2;
  if (!huffman)
    for (int i = 0; i < (templ == 0 ? 4 : 1); ++i) {
      d.push_back(uint8_t(int8_t(atx[i])));
      d.push_back(uint8_t(int8_t(aty[i])));
    }
  // The exported and new counts are equal: every glyph is new and every one is exported.
  put32(d, uint32_t(order.size()));
  put32(d, uint32_t(order.size()));
  Arith a;
  a.setCodeLen(codeLen(order.size()));
  Bits b;
  int prevH = 0;
  size_t i = 0;
  while (i < order.size()) {
    int h = order[i].h;
    // DH is the step from the previous class height, starting at 0: heights 4, 6, 8 give DH 4, 2,
    // 2.
    if (huffman)
      b.value(dhT, h - prevH);
    else
      a.integer(Arith::IADH, h - prevH);
    prevH = h;
    int prevW = 0;
    size_t start = i;
    std::vector<const Image*> cls;
    // Within a class the widths only grow here, so that DW stays >= 0 for
    // the Huffman tables that start at 0.
    std::vector<size_t> idx;
    for (size_t j = i; j < order.size() && order[j].h == h; ++j) idx.push_back(j);
    std::stable_sort(idx.begin(), idx.end(), [&](size_t p, size_t q) { return order[p].w < order[q].w; });
    std::vector<Image> sorted;
    for (size_t j : idx) sorted.push_back(order[j]);
    // The class is rewritten in place, sorted by width, so each DW below is a non-negative width
    // step.
    for (size_t j = 0; j < sorted.size(); ++j) order[start + j] = sorted[j];
    for (; i < order.size() && order[i].h == h; ++i) {
      // DW steps from 0 within a class: widths 3, 5, 5 give 3, 2, 0.
      int dw = order[i].w - prevW;
      prevW = order[i].w;
      if (huffman) {
        b.value(dwT, dw);
      } else {
        a.integer(Arith::IADW, dw);
        // Arithmetic coding puts each symbol's bitmap right after its DW. All symbols share a.gen,
        // so the contexts keep training.
        encodeGeneric(a, order[i], templ, false, atx, aty);
      }
    }
    if (huffman) {
      // An out-of-band DW closes the class; under Huffman the class's collective bitmap follows
      // it.
      b.value(dwT, 0, true);
      if (mmr) {
        // The class's collective bitmap, MMR-coded; BMSIZE is its length.
        int total = 0;
        for (size_t j = start; j < i; ++j) total += order[j].w;
        Image coll(total, h);
        int x0 = 0;
        for (size_t j = start; j < i; ++j) {
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < order[j].w; ++x) coll.set(x0 + x, y, order[j].at(x, y));
          x0 += order[j].w;
        }
        Bytes g4 = g4Encode(coll);
        // BMSIZE, from table B.1, is the G4 byte count, and the data then starts on a byte
        // boundary.
        b.value(jbig2StandardTable(1), int64_t(g4.size()));
        b.align();
        for (uint8_t c : g4) b.put(c, 8);
        // Skips the uncompressed bitmap for this class.
        continue;
      }
      b.value(jbig2StandardTable(1), 0);  // BMSIZE 0: uncompressed
      b.align();
      int total = 0;
      for (size_t j = start; j < i; ++j) total += order[j].w;
      // Uncompressed collective bitmap: for each row, that row of every symbol in class order,
      // then padding to a byte.
      for (int y = 0; y < h; ++y) {
        int x0 = 0;
        std::vector<int> row;
        for (size_t j = start; j < i; ++j) {
          for (int x = 0; x < order[j].w; ++x) row.push_back(order[j].at(x, y));
          x0 += order[j].w;
        }
        for (int v : row) b.put(uint32_t(v), 1);
        b.align();
      }
      (void)total;
    } else {
      a.oob(Arith::IADW);
    }
  }
  sd.exported = order;
  if (huffman) {
    // Export flags are run lengths from B.1: a run of 0 not exported, then one run covering every
    // symbol, exported.
    b.value(jbig2StandardTable(1), 0);
    b.value(jbig2StandardTable(1), int64_t(order.size()));
    b.align();
    append(d, b.out);
  } else {
    // The same two export runs, coded with IAEX.
    a.integer(Arith::IAEX, 0);
    a.integer(Arith::IAEX, int64_t(order.size()));
    // The generic contexts are copied before finish, so that a later dictionary can start from
    // them when they are retained.
    sd.genericStats = a.gen;
    append(d, a.finish());
  }
  return sd;
}

struct Placed {
  // Index into the symbol list the region is given.
  uint32_t id;
  int x, y;  // top-left
};

// Text region over `syms`: instances grouped into strips by their top (or
// bottom, for the bottom-left corner) coordinate.
Bytes textRegion(int w, int h, int x0, int y0, const std::vector<Image>& syms, const std::vector<Placed>& inst,
                 bool huffman, int logStrips, int refCorner, int sOffset, Image* out, bool refine = false,
                 unsigned refineSeed = 0) {
  // Region operator 0. The function also composes each instance into out at the region's offset,
  // so out holds the expected page.
  Bytes d = regionInfo(uint32_t(w), uint32_t(h), uint32_t(x0), uint32_t(y0), 0);
  int strips = 1 << logStrips;
  // SBHUFF bit 0, SBREFINE bit 1, LOGSBSTRIPS bits 2–3, REFCORNER bits 4–5, and SBDSOFFSET as a
  // 5-bit two's complement from bit 10, so −1 becomes 31. Transposition and SBRTEMPLATE stay 0.
  uint32_t flags = (huffman ? 1 : 0) | (refine ? 2 : 0) | uint32_t(logStrips << 2) | uint32_t(refCorner << 4) |
                   (uint32_t(sOffset & 0x1F) << 10);
  put16(d, flags);
  // Huffman selections all 0, as the trailing list says.
  if (huffman) put16(d, 0);  // FS B.6, DS B.8, DT B.11, refinement B.14, RSIZE B.1
  int ratx[2] = {-1, -1}, raty[2] = {-1, -1};
  if (refine)
    for (int i = 0; i < 2; ++i) {
      d.push_back(uint8_t(int8_t(ratx[i])));
      d.push_back(uint8_t(int8_t(raty[i])));
    }
  put32(d, uint32_t(inst.size()));
  // Symbol ids take codeLen(n) bits; a one-symbol dictionary gets 1 bit under Huffman and 0 under
  // arithmetic coding.
  uint32_t len = syms.size() > 1 ? codeLen(syms.size()) : (huffman ? 1 : 0);
  Arith a;
  a.setCodeLen(len);
  Bits b;
  if (huffman) {
    // Run-code lengths: value `len` and the repeat code 0x103 one bit each.
    for (int i = 0; i < 35; ++i) b.put((i == int(len) || i == 32) ? 1 : 0, 4);
    // The run-code table follows the 35 lengths just written: entries 0–31 are literal code
    // lengths and the next three are repeat and zero-run codes. Only len's entry and the repeat
    // code (0x103–0x106 through a 2-bit range) get 1-bit prefixes.
    JBIG2HuffTable run;
    for (int i = 0; i < 32; ++i) run.push_back({i, uint32_t(i == int(len)), 0, 0});
    run.push_back({0x103, 1, 2, 0});
    run.push_back({0x203, 0, 3, 0});
    run.push_back({0x20B, 0, 7, 0});
    // Canonical assignment gives the two 1-bit codes; the entries of length 0 get none.
    jbig2AssignCodes(run);
    size_t k = 0;
    // Symbol 0 takes a literal len, and repeats of 3–6 cover the rest, with runs of 1 or 2 left as
    // literals. For 11 symbols with len 4 the codes are a literal, repeat 6, then repeat 4.
    b.value(run, len);
    k = 1;
    while (k < syms.size()) {
      size_t left = syms.size() - k;
      if (left >= 3) {
        size_t r = left > 6 ? 6 : left;
        b.value(run, int64_t(0x100 + r));
        k += r;
      } else {
        b.value(run, len);
        ++k;
      }
    }
    b.align();
  }
  // Group by strip.
  std::vector<Placed> sorted = inst;
  // T is the bottom row for REFCORNER 0 and the top row otherwise; instances sort by strip, then
  // by left edge.
  auto tOf = [&](const Placed& p) { return refCorner == 0 ? p.y + syms[p.id].h - 1 : p.y; };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Placed& p, const Placed& q) {
    int sp = tOf(p) / strips, sq = tOf(q) / strips;
    return sp != sq ? sp < sq : p.x < q.x;
  });
  auto val = [&](int which, const JBIG2HuffTable& t, int64_t v) {
    if (huffman)
      b.value(t, v);
    else
      a.integer(which, v);
  };
  auto oob = [&](int which, const JBIG2HuffTable& t) {
    if (huffman)
      b.value(t, 0, true);
    else
      a.oob(which);
  };
  // First DT: with Huffman (B.11 starts at 1) stripT starts at -strips.
  int64_t stripT = huffman ? -strips : 0;
  val(Arith::IADT, jbig2StandardTable(11), huffman ? 1 : 0);
  int64_t firstS = 0;
  size_t i = 0;
  std::mt19937 rng(refineSeed);
  while (i < sorted.size()) {
    int64_t base = (tOf(sorted[i]) / strips) * strips;
    // DT counts strips from the previous one. With 2-row strips and a first base of 4, Huffman
    // codes (4 − (−2))/2 = 3 and arithmetic coding codes (4 − 0)/2 = 2.
    val(Arith::IADT, jbig2StandardTable(11), (base - stripT) / strips);
    stripT = base;
    // FS is this strip's first S relative to the previous strip's first S, so it may be negative.
    val(Arith::IAFS, jbig2StandardTable(6), sorted[i].x - firstS);
    firstS = sorted[i].x;
    int64_t curS = firstS;
    bool first = true;
    for (; i < sorted.size() && (tOf(sorted[i]) / strips) * strips == base; ++i) {
      const Placed& p = sorted[i];
      // DS is the gap past the previous instance's right edge, curS, less SBDSOFFSET. A previous
      // glyph at x 10 of width 5 gives curS 14, so the next at x 16 with offset 0 codes 2.
      if (!first) val(Arith::IADS, jbig2StandardTable(8), p.x - curS - sOffset);
      first = false;
      if (strips > 1) {
        // The offset from the strip base is coded only when strips are taller than one row:
        // Huffman writes logStrips raw bits and arithmetic coding uses IAIT.
        int64_t ct = tOf(p) - base;
        if (huffman)
          b.put(uint32_t(ct), logStrips);
        else
          a.integer(Arith::IAIT, ct);
      }
      if (huffman)
        b.put(p.id, int(len));
      else
        a.enc.encodeSymbolId(p.id, len, a.iaid);
      const Image* placed = &syms[p.id];
      Image refined;
      if (refine) {
        // Whether to refine is drawn per instance from the seeded generator, with only the
        // arithmetic RI coded here. The refined bitmap keeps the symbol's size, so all four deltas
        // are 0.
        bool doRefine = (rng() % 2) == 0;
        a.integer(Arith::IARI, doRefine);
        if (doRefine) {
          refined = perturb(syms[p.id], unsigned(rng()));
          a.integer(Arith::IARDW, 0);
          a.integer(Arith::IARDH, 0);
          a.integer(Arith::IARDX, 0);
          a.integer(Arith::IARDY, 0);
          encodeRefinement(a, refined, syms[p.id], 0, 0, 0, false, ratx, raty);
          placed = &refined;
        }
      }
      compose(*out, *placed, x0 + p.x, y0 + p.y, 0);
      // curS moves to the right edge of what was placed.
      curS = p.x + placed->w - 1;
    }
    // An OOB DS ends each strip.
    oob(Arith::IADS, jbig2StandardTable(8));
  }
  if (huffman) {
    b.align();
    append(d, b.out);
  } else {
    append(d, a.finish());
  }
  return d;
}

// Lines start every 14 rows from y = 1, and each glyph is raised by 0–2 rows. Glyphs go left to
// right with gaps of 1–3 pixels until the next would reach the right edge. A glyph at most 10 tall
// plus 2 rows of jitter ends by y + 11, and lines stop unless y + 12 < h, so every glyph fits.
std::vector<Placed> layout(const std::vector<Image>& syms, int w, int h, unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Placed> v;
  // Lines of glyphs, left to right, a gap of 1..3 pixels.
  int y = 1;
  while (int(v.size()) < count && y + 12 < h) {
    int x = int(rng() % 3);
    while (int(v.size()) < count) {
      // Ids are drawn with repetition, so a symbol may appear many times or not at all.
      uint32_t id = uint32_t(rng() % syms.size());
      if (x + syms[id].w >= w) break;
      v.push_back({id, x, y + int(rng() % 3)});
      x += syms[id].w + 1 + int(rng() % 3);
    }
    y += 14;
  }
  return v;
}

void textFixtures() {
  struct Case {
    const char* name;
    bool huffman;
    // templ is the dictionary's generic template, not a text region setting.
    int templ, logStrips, refCorner, sOffset;
    bool globals, refine;
  } cases[] = {
      {"text-arith", false, 0, 0, 1, 0, false, false},
      {"text-arith-t1-strips-bl", false, 1, 1, 0, 1, false, false},
      {"text-arith-t2-globals", false, 2, 2, 1, -1, true, false},
      {"text-arith-t3-refine", false, 3, 0, 1, 0, false, true},
      {"text-huffman", true, 0, 0, 1, 0, false, false},
      {"text-huffman-strips-globals", true, 0, 1, 0, 2, true, false},
      {"text-huffman-b3-b5", true, 0, 0, 1, 0, false, false},
  };
  unsigned seed = 200;
  for (const Case& c : cases) {
    // Two seeds per case, one for the glyphs and the next for the layout; refinement draws start
    // from the value after that.
    std::vector<Image> glyphs = makeGlyphs(11, seed++);
    // Only this case selects tables B.5 for DH and B.3 for DW.
    bool alt = std::string(c.name) == "text-huffman-b3-b5";
    SymDict sd = symbolDict(glyphs, c.huffman, c.templ, false, alt ? 1 : 0, alt ? 1 : 0);
    int W = 100, H = 60;
    Image page(W, H);
    // The layout uses the region's own 96x56 size, so every instance fits inside the region.
    std::vector<Placed> inst = layout(sd.exported, W - 4, H - 4, seed++, 30);
    Bytes text = textRegion(W - 4, H - 4, 2, 2, sd.exported, inst, c.huffman, c.logStrips, c.refCorner, c.sOffset,
                            &page, c.refine, seed);
    // Page information is segment 1. The dictionary is segment 0 in a separate globals stream or
    // segment 2 in the page stream, and the text region (type 6) refers to whichever number it
    // has.
    Bytes s = segment(1, 48, {}, pageInfo(uint32_t(W), uint32_t(H), 0));
    Bytes glob;
    if (c.globals)
      glob = segment(0, 0, {}, sd.data);
    else
      append(s, segment(2, 0, {}, sd.data));
    append(s, segment(3, 6, {c.globals ? 0u : 2u}, text));
    append(s, segment(4, 49, {}, {}));
    emit(c.name, s, page, glob);
  }
}

// ---- Text regions with every option: table selections (user tables from
// code table segments), transposition, corners, refinement under either
// coding.
struct TextOpts {
  int w = 0, h = 0, x0 = 0, y0 = 0;
  bool huffman = false, transposed = false, refine = false;
  int logStrips = 0, refCorner = 1, sOffset = 0;
  // Selections 0 to 2 pick standard tables and 3 a user table; rSel picks B.14 or B.15 for the
  // refinement values.
  int fsSel = 0, dsSel = 0, dtSel = 0, rSel = 0, rTempl = 0;
  bool noRefinedInstances = false;
  bool refineSizes = false;  // Huffman refinements with non-zero RDW, RDH, RDX, RDY
  // Used only under selection 3, or 2 for FS; they must outlive the textRegionEx call.
  const JBIG2HuffTable *userFs = nullptr, *userDs = nullptr, *userDt = nullptr;
  unsigned seed = 1;
};

// Selection 2 falls through to the user table when t2 is 0, as it is for FS, which has no third
// standard table; user must be non-null whenever that path is taken.
const JBIG2HuffTable& pickTable(int sel, int t0, int t1, int t2, const JBIG2HuffTable* user) {
  if (sel == 0) return jbig2StandardTable(t0);
  if (sel == 1) return jbig2StandardTable(t1);
  if (sel == 2 && t2) return jbig2StandardTable(t2);
  return *user;
}

Bytes textRegionEx(const TextOpts& o, const std::vector<Image>& syms, const std::vector<Placed>& inst, Image* out) {
  Bytes d = regionInfo(uint32_t(o.w), uint32_t(o.h), uint32_t(o.x0), uint32_t(o.y0), 0);
  int strips = 1 << o.logStrips;
  // Beyond textRegion's flags: transposition in bit 6, and SBRTEMPLATE in bit 15 when refining
  // with template 1.
  uint32_t flags = (o.huffman ? 1 : 0) | (o.refine ? 2 : 0) | uint32_t(o.logStrips << 2) |
                   uint32_t(o.refCorner << 4) | (o.transposed ? 0x40 : 0) | (uint32_t(o.sOffset & 0x1F) << 10) |
                   (o.refine && o.rTempl ? 0x8000u : 0u);
  put16(d, flags);
  const JBIG2HuffTable& fs = pickTable(o.fsSel, 6, 7, 0, o.userFs);
  const JBIG2HuffTable& ds = pickTable(o.dsSel, 8, 9, 10, o.userDs);
  const JBIG2HuffTable& dt = pickTable(o.dtSel, 11, 12, 13, o.userDt);
  const JBIG2HuffTable& rt = jbig2StandardTable(o.rSel ? 15 : 14);
  if (o.huffman)
    put16(d, uint32_t(o.fsSel | (o.dsSel << 2) | (o.dtSel << 4) | (o.rSel * 0x1555 & 0x3FC0)));
  int ratx[2] = {-1, -1}, raty[2] = {-1, -1};
  if (o.refine && !o.rTempl)
    for (int i = 0; i < 2; ++i) {
      d.push_back(uint8_t(int8_t(ratx[i])));
      d.push_back(uint8_t(int8_t(raty[i])));
    }
  put32(d, uint32_t(inst.size()));
  uint32_t len = syms.size() > 1 ? codeLen(syms.size()) : (o.huffman ? 1 : 0);
  // hr codes each Huffman-mode refinement bitmap as its own arithmetic chunk, apart from a.
  Arith a, hr;
  a.setCodeLen(len);
  Bits b;
  if (o.huffman) {
    for (int i = 0; i < 35; ++i) b.put((i == int(len) || i == 32) ? 1 : 0, 4);
    JBIG2HuffTable run;
    for (int i = 0; i < 32; ++i) run.push_back({i, uint32_t(i == int(len)), 0, 0});
    run.push_back({0x103, 1, 2, 0});
    run.push_back({0x203, 0, 3, 0});
    run.push_back({0x20B, 0, 7, 0});
    jbig2AssignCodes(run);
    b.value(run, len);
    size_t k = 1;
    while (k < syms.size()) {
      size_t left = syms.size() - k;
      if (left >= 3) {
        size_t r = left > 6 ? 6 : left;
        b.value(run, int64_t(0x100 + r));
        k += r;
      } else {
        b.value(run, len);
        ++k;
      }
    }
    b.align();
  }
  // In transposed regions S runs down the page and T across it, so S sizes and coordinates come
  // from heights and y.
  auto sizeS = [&](const Image& im) { return o.transposed ? im.h : im.w; };
  auto sOf = [&](const Placed& p) { return o.transposed ? p.y : p.x; };
  auto tOf = [&](const Placed& p) {
    const Image& im = syms[p.id];
    // T is the far edge for the bottom corners (0, 2) when upright and for the right corners (2,
    // 3) when transposed; otherwise it is the near edge.
    if (!o.transposed) return (o.refCorner == 0 || o.refCorner == 2) ? p.y + im.h - 1 : p.y;
    return (o.refCorner == 2 || o.refCorner == 3) ? p.x + im.w - 1 : p.x;
  };
  std::vector<Placed> sorted = inst;
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Placed& p, const Placed& q) {
    int sp = tOf(p) / strips, sq = tOf(q) / strips;
    return sp != sq ? sp < sq : sOf(p) < sOf(q);
  });
  auto val = [&](int which, const JBIG2HuffTable& t, int64_t v) {
    if (o.huffman) {
      // Under Huffman a value outside the selected table stops the run instead of writing a wrong
      // code.
      if (!b.value(t, v)) {
        std::fprintf(stderr, "value %lld not in its table\n", (long long)v);
        std::exit(1);
      }
    } else {
      a.integer(which, v);
    }
  };
  // B.11 to B.13 start at 1: with Huffman the first DT is 1.
  int64_t stripT = o.huffman ? -strips : 0;
  val(Arith::IADT, dt, o.huffman ? 1 : 0);
  int64_t firstS = 0;
  std::mt19937 rng(o.seed);
  size_t i = 0;
  while (i < sorted.size()) {
    int64_t base = (tOf(sorted[i]) / strips) * strips;
    val(Arith::IADT, dt, (base - stripT) / strips);
    stripT = base;
    val(Arith::IAFS, fs, sOf(sorted[i]) - firstS);
    firstS = sOf(sorted[i]);
    int64_t curS = firstS;
    bool first = true;
    for (; i < sorted.size() && (tOf(sorted[i]) / strips) * strips == base; ++i) {
      const Placed& p = sorted[i];
      if (!first) val(Arith::IADS, ds, sOf(p) - curS - o.sOffset);
      first = false;
      if (strips > 1) {
        int64_t ct = tOf(p) - base;
        if (o.huffman)
          b.put(uint32_t(ct), o.logStrips);
        else
          a.integer(Arith::IAIT, ct);
      }
      if (o.huffman)
        b.put(p.id, int(len));
      else
        a.enc.encodeSymbolId(p.id, len, a.iaid);
      const Image* placed = &syms[p.id];
      Image refined;
      if (o.refine) {
        bool doRefine = (rng() % 2) == 0;
        if (o.noRefinedInstances) doRefine = false;
        // RI: Huffman writes a raw bit, and arithmetic coding codes it with IARI.
        if (o.huffman)
          b.put(doRefine, 1);
        else
          a.integer(Arith::IARI, doRefine);
        if (doRefine) {
          refined = perturb(syms[p.id], unsigned(rng()));
          if (o.huffman) {
            int rd[4] = {0, 0, 0, 0};  // RDW, RDH, RDX, RDY
            if (o.refineSizes) {
              // Sizes and offsets that move the reference: an odd negative
              // RDW checks the floor in RDW / 2.
              const int dws[] = {-1, 0, 2}, dxs[] = {-1, 0, 1};
              rd[0] = dws[rng() % 3];
              rd[1] = int(rng() % 2);
              rd[2] = dxs[rng() % 3];
              rd[3] = -int(rng() % 2);
              const Image& s0 = syms[p.id];
              // The reference sits at floor(RDW / 2) + RDX and floor(RDH / 2) + RDY from the
              // refined bitmap: RDW −1 with RDX 1 gives −1 + 1 = 0.
              int dx = (rd[0] >> 1) + rd[2], dy = (rd[1] >> 1) + rd[3];
              Image moved = perturb(s0, unsigned(rng()));
              // The refined bitmap takes the new size and copies a perturbed symbol shifted by
              // (dx, dy); pixels shifted in from outside read 0.
              refined = Image(s0.w + rd[0], s0.h + rd[1]);
              for (int y = 0; y < refined.h; ++y)
                for (int x = 0; x < refined.w; ++x) refined.set(x, y, moved.at(x - dx, y - dy));
            }
            // RDW, RDH, RDX and RDY come first, from B.14 or B.15.
            for (int k = 0; k < 4; ++k) b.value(rt, rd[k]);
            // Swapping a.ref into hr keeps the refinement contexts training across instances while
            // each bitmap gets its own byte chunk; the swap back returns them to a for the next
            // instance.
            hr.ref.swap(a.ref);
            encodeRefinement(hr, refined, syms[p.id], (rd[0] >> 1) + rd[2], (rd[1] >> 1) + rd[3], o.rTempl, false,
                             ratx, raty);
            hr.ref.swap(a.ref);
            Bytes code = hr.finish();
            // The chunk's byte length goes first, through B.1, and the bytes follow on a byte
            // boundary.
            b.value(jbig2StandardTable(1), int64_t(code.size()));
            b.align();
            for (uint8_t c : code) b.put(c, 8);
          } else {
            // Arithmetic refinements keep the symbol's size, so all four deltas are 0 and the
            // reference offset is (0, 0).
            for (int which : {Arith::IARDW, Arith::IARDH, Arith::IARDX, Arith::IARDY}) a.integer(which, 0);
            encodeRefinement(a, refined, syms[p.id], 0, 0, o.rTempl, false, ratx, raty);
          }
          placed = &refined;
        }
      }
      compose(*out, *placed, o.x0 + p.x, o.y0 + p.y, 0);
      // Uses the S size of the placed bitmap, which after a Huffman refinement with sizes can
      // differ from the symbol's.
      curS = sOf(p) + sizeS(*placed) - 1;
    }
    if (o.huffman)
      b.value(ds, 0, true);
    else
      a.oob(Arith::IADS);
  }
  if (o.huffman) {
    b.align();
    append(d, b.out);
  } else {
    append(d, a.finish());
  }
  return d;
}

// A code table segment holding `t`'s lines (ordinary lines only plus the
// two range lines), with the given prefix lengths.
Bytes codeTableSegment(int32_t low, int32_t high, const std::vector<std::pair<int, int>>& lines, int lowLen,
                       int highLen, bool oob, int oobLen, JBIG2HuffTable* table) {
  Bytes d;
  // HTOOB is bit 0, bits 1–3 hold the prefix bit count less one (4) and bits 4–6 the range bit
  // count less one (5); HTLOW and HTHIGH follow.
  d.push_back(uint8_t((oob ? 1 : 0) | (3 << 1) | (4 << 4)));  // 4 prefix bits, 5 range bits
  put32(d, uint32_t(low));
  put32(d, uint32_t(high));
  Bits b;
  // Each line is its prefix length in 4 bits and its range length in 5 bits. The lower and upper
  // range lines' prefix lengths follow, then the OOB prefix length when present, and everything is
  // padded to a byte.
  for (auto& l : lines) {
    b.put(uint32_t(l.first), 4);
    b.put(uint32_t(l.second), 5);
  }
  b.put(uint32_t(lowLen), 4);
  b.put(uint32_t(highLen), 4);
  if (oob) b.put(uint32_t(oobLen), 4);
  b.align();
  append(d, b.out);
  size_t used;
  // Reading the bytes back through the engine's table reader fills table with the codes a decoder
  // builds from them; a table it rejects ends the run.
  if (!jbig2ReadCodeTable(d.data(), d.size(), table, &used)) {
    std::fprintf(stderr, "bad code table\n");
    std::exit(1);
  }
  return d;
}

void textOptionFixtures() {
  struct Case {
    const char* name;
    TextOpts o;
    bool userTables;
  };
  std::vector<Case> cases;
  // add copies the options, so t can be reset for each case.
  auto add = [&](const char* name, TextOpts o, bool user = false) { cases.push_back({name, o, user}); };
  TextOpts t;
  t = TextOpts();
  t.transposed = true;
  t.refCorner = 3;
  t.logStrips = 1;
  add("text-transposed-topright", t);
  t = TextOpts();
  t.transposed = true;
  t.refCorner = 0;
  add("text-transposed-bottomleft", t);
  t = TextOpts();
  t.refCorner = 2;
  t.sOffset = -2;
  add("text-bottomright-soffset", t);
  t = TextOpts();
  t = TextOpts();
  t.huffman = true;
  t.fsSel = 1;
  t.logStrips = 2;
  add("text-huffman-b7", t);
  t = TextOpts();
  t.huffman = true;
  t.dtSel = 1;
  add("text-huffman-b12", t);
  t = TextOpts();
  t.huffman = true;
  t.refine = true;
  t.rTempl = 1;
  t.noRefinedInstances = true;
  add("text-huffman-refine-flags", t);
  t = TextOpts();
  t.huffman = true;
  t.dsSel = 2;
  t.dtSel = 2;
  t.refCorner = 0;
  add("text-huffman-b10-b13", t);
  t = TextOpts();
  t.huffman = true;
  t.fsSel = 3;
  t.dsSel = 3;
  t.dtSel = 3;
  add("text-huffman-user-tables", t, true);
  // Huffman-coded refinements. jbig2dec 0.19 cannot be the oracle here: in
  // Huffman text regions it takes the refinement template as the raw flag
  // bit (it logs GRTEMPLATE=32768 for template 1) and does not read the
  // refinement adaptive pixels of template 0, so it reads their four bytes
  // as the instance count. The same regions coded arithmetically agree
  // with it (text-arith-t3-refine); these are checked against this
  // writer's image ("self-" names).
  t = TextOpts();
  t.huffman = true;
  t.refine = true;
  t.refineSizes = true;
  add("self-text-huffman-refine-t0", t);
  t = TextOpts();
  t.huffman = true;
  t.refine = true;
  t.rTempl = 1;
  t.rSel = 1;
  t.refineSizes = true;
  add("self-text-huffman-refine-t1", t);
  unsigned seed = 600;
  for (Case& c : cases) {
    std::vector<Image> glyphs = makeGlyphs(9, seed++);
    // These dictionaries use template 0 and the same coding as the text region, Huffman or
    // arithmetic.
    SymDict sd = symbolDict(glyphs, c.o.huffman, 0);
    int W = 90, H = 70;
    Image page(W, H);
    c.o.w = W - 4;
    c.o.h = H - 4;
    c.o.x0 = 2;
    c.o.y0 = 2;
    // After the increment, refinement choices and the layout share this seed value.
    c.o.seed = seed;
    // The layout stays 2 pixels short of the region's width and height.
    std::vector<Placed> inst = layout(sd.exported, c.o.w - 2, c.o.h - 2, seed++, 24);
    if (c.o.transposed)
      for (Placed& p : inst) std::swap(p.x, p.y);
    // Transposed layouts keep glyphs inside the region: rows became columns.
    for (Placed& p : inst) {
      if (p.x + sd.exported[p.id].w > c.o.w) p.x = c.o.w - sd.exported[p.id].w;
      if (p.y + sd.exported[p.id].h > c.o.h) p.y = c.o.h - sd.exported[p.id].h;
    }
    Bytes s = segment(1, 48, {}, pageInfo(uint32_t(W), uint32_t(H), 0));
    append(s, segment(2, 0, {}, sd.data));
    std::vector<uint32_t> refs = {2};
    JBIG2HuffTable fsT, dsT, dtT;
    if (c.userTables) {
      // FS: -64..191 in four lines; DS: -16..47 with OOB; DT: 0..63.
      append(s, segment(5, 53, {}, codeTableSegment(-64, 192, {{2, 6}, {1, 7}, {3, 6}}, 4, 4, false, 0, &fsT)));
      append(s, segment(6, 53, {}, codeTableSegment(-16, 48, {{3, 4}, {1, 5}, {2, 5}}, 5, 5, true, 4, &dsT)));
      append(s, segment(7, 53, {}, codeTableSegment(0, 64, {{1, 5}, {2, 5}}, 3, 3, false, 0, &dtT)));
      refs = {2, 5, 6, 7};
      // Pointers to this iteration's tables, which stay alive through the textRegionEx call below.
      c.o.userFs = &fsT;
      c.o.userDs = &dsT;
      c.o.userDt = &dtT;
    }
    append(s, segment(3, 6, refs, textRegionEx(c.o, sd.exported, inst, &page)));
    append(s, segment(4, 49, {}, {}));
    emit(c.name, s, page);
  }
}

// A Huffman symbol dictionary whose height classes are MMR-coded collective
// bitmaps (libtiff's G4 coder), wide classes included, placed by a text
// region.
void mmrSymbolFixture() {
  // 14 seeded glyphs, then 12 made ones of height 8 and widths 7–11, so the height-8 class is at
  // least 84 pixels wide.
  std::vector<Image> glyphs = makeGlyphs(14, 960);
  // A class of many glyphs gives a collective bitmap over 64 pixels wide
  // (make-up codes).
  for (int k = 0; k < 12; ++k) {
    Image g(7 + k % 5, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < g.w; ++x) g.set(x, y, (x * 3 + y * k) % 4 == 0 || x == g.w - 1);
    glyphs.push_back(g);
  }
  // Huffman, template 0, no retained contexts, tables B.4 and B.2, and MMR class bitmaps.
  SymDict sd = symbolDict(glyphs, true, 0, false, 0, 0, true);
  const int W = 120, H = 60;
  Image page(W, H);
  TextOpts o;
  o.huffman = true;
  o.w = W - 4;
  o.h = H - 4;
  o.x0 = 2;
  o.y0 = 2;
  std::vector<Placed> inst = layout(sd.exported, o.w - 2, o.h - 2, 961, 40);
  Bytes s = segment(1, 48, {}, pageInfo(uint32_t(W), uint32_t(H), 0));
  append(s, segment(2, 0, {}, sd.data));
  append(s, segment(3, 6, {2}, textRegionEx(o, sd.exported, inst, &page)));
  append(s, segment(4, 49, {}, {}));
  emit("symbol-huffman-mmr", s, page);
}

// Table B.9 (DS) over every one of its lines: strips of one row each, the
// gaps between instances chosen to land in each range, a wide symbol
// before the negative ones so that instances may start left of the
// previous one's end.
void dsTableB9Fixture() {
  std::vector<Image> glyphs = makeGlyphs(3, 950);
  Image wide(48, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 48; ++x) wide.set(x, y, (x + y) % 5 == 0 || y == 3);
  glyphs.push_back(wide);
  SymDict sd = symbolDict(glyphs, true, 0);
  // The wide symbol's id is looked up after sorting, since the export order differs from the input
  // order.
  uint32_t wideId = 0;
  while (sd.exported[wideId].w != 48) ++wideId;
  const int gaps[] = {-40, -33, -32, -31, -16, -15, -12, -11, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3,
                      4,   5,   6,   7,   38,  39,  42,  43,  74, 75, 138, 139, 266, 267, 522, 523, 778, 779,
                      1290, 1291, 3338, 3339, 3500};
  const int W = 3700, H = 20;
  std::vector<uint32_t> smallIds;
  for (uint32_t i = 0; i < sd.exported.size(); ++i)
    if (i != wideId) smallIds.push_back(i);
  const size_t n = sizeof(gaps) / sizeof(gaps[0]);
  // The symbol before a negative gap is the wide one, so that S never
  // decreases within a strip.
  auto pick = [&](size_t i) { return (i < n && gaps[i] < 0) || i % 4 == 0 ? wideId : smallIds[i % smallIds.size()]; };
  std::vector<Placed> inst;
  int row = 0, x = 0;
  inst.push_back({pick(0), 0, 0});
  for (size_t i = 0; i < n; ++i) {
    // nx is the previous instance's right edge plus the gap, so DS equals the gap with offset 0.
    // After the 48-wide symbol at 0, gap −40 puts the next one at 7, still right of it.
    int nx = x + sd.exported[inst.back().id].w - 1 + gaps[i];
    if (nx + 48 > W) {
      // The gap does not fit this row: a new strip, one row lower.
      ++row;
      inst.push_back({wideId, 0, row});
      // A new strip restarts with the wide symbol at 0, so the pending gap is measured from its
      // right edge at 47.
      nx = 47 + gaps[i];
    }
    inst.push_back({pick(i + 1), nx, row});
    x = nx;
  }
  TextOpts o;
  o.huffman = true;
  // dsSel 1 selects B.9. W of 3700 leaves room for the 3500 gap after a wide symbol plus the next
  // symbol: 47 + 3500 + 48 = 3595.
  o.dsSel = 1;
  o.w = W;
  o.h = H;
  Image page(W, H);
  Bytes s = segment(1, 48, {}, pageInfo(uint32_t(W), uint32_t(H), 0));
  append(s, segment(2, 0, {}, sd.data));
  append(s, segment(3, 6, {2}, textRegionEx(o, sd.exported, inst, &page)));
  append(s, segment(4, 49, {}, {}));
  emit("text-huffman-b9", s, page);
}

// Symbol dictionaries that refine and aggregate earlier symbols, and a
// dictionary that takes over the coding contexts its input retained.
void symbolFixtures() {
  std::vector<Image> input = makeGlyphs(5, 700);
  for (Image& g : input) {
    // Each input glyph becomes 8 rows tall by repeating its rows, so the input dictionary has one
    // height class and aggregates of its symbols are also 8 tall.
    Image r(g.w, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < g.w; ++x) r.set(x, y, g.at(x, y % g.h));
    g = r;
  }
  // Input dictionary, arithmetic, coding contexts retained.
  SymDict in = symbolDict(input, false, 0, true);
  const uint32_t nIn = uint32_t(in.exported.size());

  // Refinement/aggregate dictionary: one height class of 8; symbols are
  // refinements of input ones (k = 1) or two earlier symbols side by side.
  Bytes d;
  // Bit 1 is SDREFAGG, with generic template 0 (bits 10–11), refinement template 0 (bit 12) and
  // arithmetic coding. Four generic adaptive pixel pairs and then two refinement pairs follow.
  put16(d, uint32_t(2 | (0 << 10) | (0 << 12)));
  for (int i = 0; i < 4; ++i) {
    d.push_back(uint8_t(int8_t(kNominal0x[i])));
    d.push_back(uint8_t(int8_t(kNominal0y[i])));
  }
  int ratx[2] = {-1, -1}, raty[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    d.push_back(uint8_t(int8_t(ratx[i])));
    d.push_back(uint8_t(int8_t(raty[i])));
  }
  const uint32_t nNew = 6;
  put32(d, nNew);
  put32(d, nNew);
  // Ids index the input symbols, then the new ones as they are made: 5 + 6 = 11, so 4 bits.
  const uint32_t len = codeLen(nIn + nNew);
  Arith a;
  a.setCodeLen(len);
  std::vector<Image> all = in.exported, made;
  // One class of height 8: DH 8 from 0.
  a.integer(Arith::IADH, 8);
  int prevW = 0;
  std::mt19937 rng(5);
  for (uint32_t k = 0; k < nNew; ++k) {
    Image sym;
    if (k % 2 == 0) {
      // Refinements draw from every symbol so far, earlier new ones included. REFAGGNINST 1 is
      // followed by the id, zero offsets and a template 0 refinement at the same size.
      uint32_t id = uint32_t(rng() % all.size());
      sym = perturb(all[id], k + 1);
      a.integer(Arith::IADW, sym.w - prevW);
      a.integer(Arith::IAAI, 1);
      a.enc.encodeSymbolId(id, len, a.iaid);
      a.integer(Arith::IARDX, 0);
      a.integer(Arith::IARDY, 0);
      encodeRefinement(a, sym, all[id], 0, 0, 0, false, ratx, raty);
    } else {
      uint32_t i1 = uint32_t(rng() % all.size()), i2 = uint32_t(rng() % all.size());
      const Image &g1 = all[i1], &g2 = all[i2];
      // Two symbols side by side with one white column between them.
      sym = Image(g1.w + 1 + g2.w, 8);
      compose(sym, g1, 0, 0, 0);
      compose(sym, g2, g1.w + 1, 0, 0);
      a.integer(Arith::IADW, sym.w - prevW);
      a.integer(Arith::IAAI, 2);
      // The aggregate: one strip at T = 0, instances at S = 0 and g1.w + 1,
      // neither refined.
      a.integer(Arith::IADT, 0);
      a.integer(Arith::IADT, 0);
      a.integer(Arith::IAFS, 0);
      a.enc.encodeSymbolId(i1, len, a.iaid);
      a.integer(Arith::IARI, 0);
      // DS 2: the first instance's right edge is at S = g1.w − 1, and g1.w + 1 − (g1.w − 1) = 2.
      a.integer(Arith::IADS, 2);
      a.enc.encodeSymbolId(i2, len, a.iaid);
      a.integer(Arith::IARI, 0);
      a.oob(Arith::IADS);
    }
    prevW = sym.w;
    all.push_back(sym);
    made.push_back(sym);
  }
  // OOB closes the single height class.
  a.oob(Arith::IADW);
  // Export: the input symbols are not re-exported, the new ones are.
  a.integer(Arith::IAEX, nIn);
  a.integer(Arith::IAEX, nNew);
  append(d, a.finish());

  // A plain dictionary that uses the input's retained contexts.
  std::vector<Image> more = makeGlyphs(4, 710);
  Bytes d2;
  // Flag 0x100 is SDCTXUSED: start from the referred dictionary's retained contexts, with template
  // 0 and arithmetic coding.
  put16(d2, uint32_t(0x100));
  for (int i = 0; i < 4; ++i) {
    d2.push_back(uint8_t(int8_t(kNominal0x[i])));
    d2.push_back(uint8_t(int8_t(kNominal0y[i])));
  }
  put32(d2, uint32_t(more.size()));
  put32(d2, uint32_t(more.size()));
  {
    Arith b2;
    // The retained statistics: what the input dictionary's coding left.
    b2.gen = in.genericStats;
    std::stable_sort(more.begin(), more.end(), [](const Image& p, const Image& q) { return p.h < q.h; });
    int prevH = 0;
    size_t i = 0;
    while (i < more.size()) {
      int h = more[i].h;
      b2.integer(Arith::IADH, h - prevH);
      prevH = h;
      std::vector<Image> cls;
      for (; i < more.size() && more[i].h == h; ++i) cls.push_back(more[i]);
      std::stable_sort(cls.begin(), cls.end(), [](const Image& p, const Image& q) { return p.w < q.w; });
      int pw = 0;
      for (const Image& g : cls) {
        b2.integer(Arith::IADW, g.w - pw);
        pw = g.w;
        encodeGeneric(b2, g, 0, false, kNominal0x, kNominal0y);
      }
      // The class is written back sorted by width, so more matches the export order that the text
      // region's ids index.
      for (size_t j = 0; j < cls.size(); ++j) more[i - cls.size() + j] = cls[j];
      b2.oob(Arith::IADW);
    }
    // The referred input's 5 symbols count in the export flags too, as a run not exported before
    // the new ones.
    b2.integer(Arith::IAEX, nIn);
    b2.integer(Arith::IAEX, int64_t(more.size()));
    append(d2, b2.finish());
  }

  // A text region over each new dictionary.
  for (int which = 0; which < 2; ++which) {
    const std::vector<Image>& syms = which == 0 ? made : more;
    int W = 100, H = 50;
    Image page(W, H);
    TextOpts o;
    o.w = W;
    o.h = H;
    std::vector<Placed> inst = layout(syms, W - 2, H - 2, 720, 16);
    Bytes text = textRegionEx(o, syms, inst, &page);
    Bytes s = segment(1, 48, {}, pageInfo(uint32_t(W), uint32_t(H), 0));
    append(s, segment(2, 0, {}, in.data));
    // Both new dictionaries refer to the input dictionary, segment 2.
    append(s, segment(3, 0, {2}, which == 0 ? d : d2));
    // The text region refers only to the new dictionary, so its ids index made or more alone.
    append(s, segment(5, 6, {3}, text));
    append(s, segment(6, 49, {}, {}));
    // jbig2dec does not implement retained coding contexts: that fixture is
    // checked against this writer's image only ("self-" names).
    emit(which == 0 ? "symbol-refagg" : "self-symbol-retained", s, page);
  }
}

Bytes patternDict(const std::vector<Image>& pats, int templ, int pw, int ph) {
  Bytes d;
  // Template in bits 1–2 with the MMR bit clear, then HDPW and HDPH, then GRAYMAX = count − 1. No
  // adaptive pixel bytes are written; the generic coding below takes (−pw, 0) as its first one.
  d.push_back(uint8_t(templ << 1));
  d.push_back(uint8_t(pw));
  d.push_back(uint8_t(ph));
  put32(d, uint32_t(pats.size() - 1));
  // Patterns side by side: pattern i fills columns i·pw to i·pw + pw − 1.
  Image coll(int(pats.size()) * pw, ph);
  for (size_t i = 0; i < pats.size(); ++i)
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) coll.set(int(i) * pw + x, y, pats[i].at(x, y));
  int atx[4] = {-pw, -3, 2, -2}, aty[4] = {0, -1, -2, -2};
  Arith a;
  encodeGeneric(a, coll, templ, false, atx, aty);
  append(d, a.finish());
  return d;
}

void halftoneFixtures() {
  struct Case {
    const char* name;
    int templ, npat, pw, ph;
    bool skip;
    int op, defPixel;
    uint32_t gx, gy;
    int sx, sy;
  } cases[] = {
      {"halftone-t0", 0, 4, 4, 4, false, 0, 0, 0, 0, 4 * 256, 0},
      {"halftone-t1-skip-rotated", 1, 6, 5, 3, true, 2, 0, uint32_t(-3 * 256), 2 * 256, 4 * 256 + 64, 1 * 256},
      {"halftone-t2-overlap", 2, 3, 4, 5, false, 0, 0, 0, 0, 4 * 256, 0},
      {"halftone-t3-one-pattern", 3, 1, 3, 3, false, 0, 0, 256, 256, 3 * 256, 0},
  };
  unsigned seed = 400;
  for (const Case& c : cases) {
    std::mt19937 rng(seed++);
    std::vector<Image> pats;
    for (int i = 0; i < c.npat; ++i) {
      Image p(c.pw, c.ph);
      // Pattern i has each pixel black with a chance of i/npat, so pattern 0 is all white and
      // higher ids are darker on average.
      for (auto& v : p.px) v = uint8_t(int(rng() % unsigned(c.npat)) < i);
      pats.push_back(p);
    }
    int W = 50, H = 36;
    uint32_t gw = 14, gh = 12;
    int bpp = 0;
    while ((1 << bpp) < c.npat) ++bpp;
    std::vector<uint32_t> grey(gw * gh);
    for (auto& g : grey) g = uint32_t(rng() % unsigned(c.npat));
    Image region(W, H);
    // The region starts from its default pixel before the patterns are combined into it.
    for (auto& v : region.px) v = uint8_t(c.defPixel);
    // Grid positions carry 8 fractional bits: x = (gx + m·sy + n·sx) >> 8 and y = (gy + m·sx −
    // n·sy) >> 8. With sx 1024 and sy 0, cell (m, n) lands at (4n, 4m); in the rotated case cell
    // (0, 0) is at (0, −3) and cell (0, 1) at (4, −4).
    auto cx = [&](uint32_t m, uint32_t n) { return int((int64_t(int32_t(c.gx)) + int64_t(m) * c.sy + int64_t(n) * c.sx) >> 8); };
    auto cy = [&](uint32_t m, uint32_t n) { return int((int64_t(int32_t(c.gy)) + int64_t(m) * c.sx - int64_t(n) * c.sy) >> 8); };
    Image skip{int(gw), int(gh)};
    for (uint32_t m = 0; m < gh; ++m)
      for (uint32_t n = 0; n < gw; ++n) {
        int x = cx(m, n), y = cy(m, n);
        // With skipping on, a cell whose pattern lies wholly outside the region is not drawn, and
        // its grey bits are forced to 0 and left uncoded.
        bool sk = c.skip && (x + c.pw <= 0 || x >= W || y + c.ph <= 0 || y >= H);
        skip.set(int(n), int(m), sk);
        if (!sk) compose(region, pats[grey[m * gw + n]], x, y, c.op);
      }
    Bytes d = regionInfo(uint32_t(W), uint32_t(H), 3, 2, 0);
    // HMMR clear, template in bits 1–2, HENABLESKIP bit 3, combination operator in bits 4–6,
    // default pixel in bit 7.
    d.push_back(uint8_t((c.templ << 1) | (c.skip ? 8 : 0) | (c.op << 4) | (c.defPixel << 7)));
    put32(d, gw);
    put32(d, gh);
    put32(d, c.gx);
    put32(d, c.gy);
    put16(d, uint32_t(c.sx));
    put16(d, uint32_t(c.sy));
    Arith a;
    // First adaptive pixel (3, −1) for templates 0 and 1 and (2, −1) for 2 and 3; none of them is
    // written to the data.
    int atx[4] = {c.templ <= 1 ? 3 : 2, -3, 2, -2}, aty[4] = {-1, -1, -2, -2};
    // Gray-coded bit planes, most significant first: plane j is bit j XOR bit j + 1, so the value
    // 2 gives 1 in both planes. All planes share one coder and its contexts.
    for (int j = bpp - 1; j >= 0; --j) {
      Image plane{int(gw), int(gh)};
      for (uint32_t m = 0; m < gh; ++m)
        for (uint32_t n = 0; n < gw; ++n) {
          uint32_t g = grey[m * gw + n];
          plane.set(int(n), int(m), int(((g >> j) ^ (g >> (j + 1))) & 1));
          if (skip.at(int(n), int(m))) plane.set(int(n), int(m), 0);
        }
      encodeGeneric(a, plane, c.templ, false, atx, aty, c.skip ? &skip : nullptr);
    }
    // With one pattern there are no planes, and the region carries no coded data.
    if (bpp) append(d, a.finish());
    Image page(W + 6, H + 4);
    compose(page, region, 3, 2, 0);
    Bytes s = segment(0, 48, {}, pageInfo(uint32_t(W + 6), uint32_t(H + 4), 0));
    // The pattern dictionary (type 16) is segment 1, and the halftone region (type 22) refers to
    // it.
    append(s, segment(1, 16, {}, patternDict(pats, c.templ, c.pw, c.ph)));
    append(s, segment(2, 22, {1}, d));
    append(s, segment(3, 49, {}, {}));
    emit(c.name, s, page);
  }
}

// Pages at A4 size and 300 dpi for the benchmark: a generic region of
// scan-like content (template 0 with typical prediction), and text: a
// dictionary of 60 glyphs placed 6000 times.
void benchPages() {
  const int W = 2480, H = 3508;
  {
    Image im = scribble(W, H, 900);
    Bytes s = segment(0, 48, {}, pageInfo(W, H, 0));
    append(s, segment(1, 38, {}, genericData(im, 0, 0, 0, 0, true, kNominal0x, kNominal0y)));
    append(s, segment(2, 49, {}, {}));
    // The region covers the whole page at the origin, so im itself is the expected page.
    emit("bench-generic", s, im);
  }
  {
    std::vector<Image> glyphs = makeGlyphs(60, 901);
    SymDict sd = symbolDict(glyphs, false, 0);
    Image page(W, H);
    TextOpts o;
    o.w = W;
    o.h = H;
    // The count is an upper bound; the layout stops once the page's lines are full.
    std::vector<Placed> inst = layout(sd.exported, W - 2, H - 2, 902, 40000);
    Bytes text = textRegionEx(o, sd.exported, inst, &page);
    Bytes s = segment(1, 48, {}, pageInfo(W, H, 0));
    append(s, segment(2, 0, {}, sd.data));
    append(s, segment(3, 6, {2}, text));
    append(s, segment(4, 49, {}, {}));
    emit("bench-text", s, page);
  }
}

}  // namespace

// "--bench DIR" writes only the two benchmark pages, and a single directory argument writes every
// fixture; anything else prints the usage and returns 2.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--bench") {
    gDir = argv[2];
    benchPages();
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--bench] outdir\n", argv[0]);
    return 2;
  }
  gDir = argv[1];
  genericFixtures();
  refinementFixtures();
  textFixtures();
  halftoneFixtures();
  textOptionFixtures();
  symbolFixtures();
  dsTableB9Fixture();
  mmrSymbolFixture();
  return 0;
}
