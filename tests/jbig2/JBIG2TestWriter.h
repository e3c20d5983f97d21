/*
 * Builds JBIG2 byte streams for tests from whole images: free functions lay out segment headers
 * and the page and region information fields, and the encode procedures walk an Image row by row,
 * feeding each pixel and its context to an MQ encoder. An Arith holds that encoder together with
 * every context array one segment's procedures share. The generic, refinement and integer coders
 * used for one segment must therefore share one Arith, which is finished once at the end. Bits is
 * the Huffman counterpart: it packs bits most significant first and codes integers against a
 * JBIG2HuffTable line by line. Image reads 0 outside its bounds, and every context builder relies
 * on that for pixels past an edge.
 */
#pragma once
// Test-side JBIG2 writer: segment headers, page information, and encoders
// for generic, refinement, symbol dictionary, text, pattern and halftone
// segments (arithmetic and Huffman), mirroring the decoder's procedures.
// Fixtures made with it are accepted only when jbig2dec decodes them as
// intended (tests/jbig2/make-fixtures.sh).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/raster/jbig2/JBIG2Huffman.h"
#include "tests/mq/MQTestEncoder.h"

namespace jbig2test {

using Bytes = std::vector<uint8_t>;

// One byte per pixel, 1 = black.
struct Image {
  // Pixels are row-major, w·h bytes, and the constructor fills them with 0.
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  Image() = default;
  Image(int wA, int hA) : w(wA), h(hA), px(size_t(wA) * hA, 0) {}
  // Any read outside the bounds gives 0, which the context builders rely on for neighbours past an
  // edge.
  int at(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : px[size_t(y) * w + x]; }
  void set(int x, int y, int v) {
    // Writes outside the bounds are dropped, so callers may draw shapes that cross an edge.
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = uint8_t(v);
  }
  bool operator==(const Image& o) const { return w == o.w && h == o.h && px == o.px; }
};

// Big-endian, the byte order of every JBIG2 field written here.
inline void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
inline void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

// A segment header (short forms; page association 1) and its data.
inline Bytes segment(uint32_t num, int type, const std::vector<uint32_t>& refs, const Bytes& data,
                     bool unknownLength = false) {
  Bytes b;
  put32(b, num);
  b.push_back(uint8_t(type));
  // Short-form referred-to byte: the count sits in the top three bits and the retain bits stay 0.
  b.push_back(uint8_t(refs.size() << 5));
  for (uint32_t r : refs) {
    // Each referred number takes 1, 2 or 4 bytes, chosen by this segment's own number: up to 256,
    // up to 65536, or above.
    if (num <= 256)
      b.push_back(uint8_t(r));
    else if (num <= 65536)
      put16(b, r);
    else
      put32(b, r);
  }
  // Page association, one byte.
  b.push_back(1);
  // 0xFFFFFFFF marks the data length as unknown, so the reader must find the end from the data
  // itself.
  put32(b, unknownLength ? 0xFFFFFFFF : uint32_t(data.size()));
  append(b, data);
  return b;
}

// Page information: width, height, two zero resolution fields, a flags byte and the 16-bit
// striping field.
inline Bytes pageInfo(uint32_t w, uint32_t h, int defPixel, uint32_t striping = 0, int combOp = 0) {
  Bytes d;
  put32(d, w);
  put32(d, h);
  put32(d, 0);
  put32(d, 0);
  // Default pixel in bit 2, combination operator in bits 3–4.
  d.push_back(uint8_t((defPixel << 2) | (combOp << 3) | (striping ? 0 : 0)));
  // Striping field as given: bit 15 turns striping on and the low bits give the maximum stripe
  // size, e.g. 0x8000 | 20.
  put16(d, striping);
  return d;
}

// Region segment information: size, position and the operator byte, 17 bytes in all.
inline Bytes regionInfo(uint32_t w, uint32_t h, uint32_t x, uint32_t y, int op) {
  Bytes d;
  put32(d, w);
  put32(d, h);
  put32(d, x);
  put32(d, y);
  d.push_back(uint8_t(op));
  return d;
}

// Arithmetic coding state shared by the procedures of one segment.
struct Arith {
  MQTestEncoder enc;
  // One context per 16-bit generic context value, template 0 being the widest.
  std::vector<uint8_t> gen = std::vector<uint8_t>(1 << 16, 0);
  // One context per 13-bit refinement context value.
  std::vector<uint8_t> ref = std::vector<uint8_t>(1 << 13, 0);
  // One 512-entry context set per integer kind, indexed by the enum below.
  std::vector<std::vector<uint8_t>> ia = std::vector<std::vector<uint8_t>>(13, std::vector<uint8_t>(512, 0));
  // Symbol id contexts; setCodeLen must size them before any id is coded.
  std::vector<uint8_t> iaid = std::vector<uint8_t>(2, 0);
  enum { IADH, IADW, IAEX, IAAI, IADT, IAIT, IAFS, IADS, IARDX, IARDY, IARDW, IARDH, IARI };
  void integer(int which, int64_t v) { enc.encodeInteger(v, ia[size_t(which)]); }
  // An out-of-band value for one integer kind, coded through that kind's own contexts.
  void oob(int which) { enc.encodeInteger(0, ia[size_t(which)], true); }
  // 2^(len+1) contexts for len-bit ids: len 4 gives 32.
  void setCodeLen(uint32_t len) { iaid.assign(size_t(1) << (len + 1), 0); }
  Bytes finish() { return enc.finish(); }
};

// Fixed contexts for the SLTP bit, indexed by generic template and by refinement template.
const uint32_t kGenericSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
const uint32_t kRefineSltp[2] = {0x0100, 0x0040};

// Packs the template's neighbours into a context, one bit each: template 0 gives 16 bits with four
// adaptive pixels, template 1 gives 13, and template 2 and any other value give 10, each with one
// adaptive pixel.
inline uint32_t genericContext(const Image& im, int x, int y, int templ, const int* atx, const int* aty) {
  auto p = [&](int dx, int dy) { return uint32_t(im.at(x + dx, y + dy)); };
  switch (templ) {
    case 0:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(-4, 0) << 3 | p(atx[0], aty[0]) << 4 | p(2, -1) << 5 |
             p(1, -1) << 6 | p(0, -1) << 7 | p(-1, -1) << 8 | p(-2, -1) << 9 | p(atx[1], aty[1]) << 10 |
             p(atx[2], aty[2]) << 11 | p(1, -2) << 12 | p(0, -2) << 13 | p(-1, -2) << 14 | p(atx[3], aty[3]) << 15;
    case 1:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(atx[0], aty[0]) << 3 | p(2, -1) << 4 | p(1, -1) << 5 |
             p(0, -1) << 6 | p(-1, -1) << 7 | p(-2, -1) << 8 | p(2, -2) << 9 | p(1, -2) << 10 | p(0, -2) << 11 |
             p(-1, -2) << 12;
    case 2:
      return p(-1, 0) | p(-2, 0) << 1 | p(atx[0], aty[0]) << 2 | p(1, -1) << 3 | p(0, -1) << 4 | p(-1, -1) << 5 |
             p(-2, -1) << 6 | p(1, -2) << 7 | p(0, -2) << 8 | p(-1, -2) << 9;
    default:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(-4, 0) << 3 | p(atx[0], aty[0]) << 4 | p(1, -1) << 5 |
             p(0, -1) << 6 | p(-1, -1) << 7 | p(-2, -1) << 8 | p(-3, -1) << 9;
  }
}

// Generic region procedure; skip (may be null) marks pixels not coded.
inline void encodeGeneric(Arith& a, const Image& im, int templ, bool tpgdon, const int* atx, const int* aty,
                          const Image* skip = nullptr) {
  int ltp = 0;
  for (int y = 0; y < im.h; ++y) {
    if (tpgdon) {
      bool same = true;
      // The row above row 0 reads as all 0, so row 0 is typical only when it is blank.
      for (int x = 0; x < im.w && same; ++x) same = im.at(x, y) == im.at(x, y - 1);
      // SLTP codes a change of LTP: with LTP 0, a typical row codes 1 and turns LTP on; with LTP
      // already on, a typical row codes 0 and an untypical one codes 1 and turns it off.
      int sltp = same != bool(ltp);
      a.enc.encode(sltp, kGenericSltp[templ], a.gen);
      ltp ^= sltp;
      // The decoder copies a typical row from the one above, so none of its pixels are coded.
      if (ltp) continue;
    }
    for (int x = 0; x < im.w; ++x) {
      // Skipped pixels still feed their neighbours' contexts with their image values.
      if (skip && skip->at(x, y)) continue;
      a.enc.encode(im.at(x, y), genericContext(im, x, y, templ, atx, aty), a.gen);
    }
  }
}

inline uint32_t refineContext(const Image& cur, const Image& ref, int x, int y, int dx, int dy, int templ,
                              const int* atx, const int* aty) {
  auto c = [&](int i, int j) { return uint32_t(cur.at(x + i, y + j)); };
  // The reference pixel for (x, y) is ref at (x − dx, y − dy).
  auto r = [&](int i, int j) { return uint32_t(ref.at(x + i - dx, y + j - dy)); };
  // Template 0 gives 13 bits with one adaptive pixel in each bitmap; template 1 gives 10 bits with
  // none.
  if (templ == 0)
    return c(-1, 0) | c(1, -1) << 1 | c(0, -1) << 2 | c(atx[0], aty[0]) << 3 | r(1, 1) << 4 | r(0, 1) << 5 |
           r(-1, 1) << 6 | r(1, 0) << 7 | r(0, 0) << 8 | r(-1, 0) << 9 | r(1, -1) << 10 | r(0, -1) << 11 |
           r(atx[1], aty[1]) << 12;
  return c(-1, 0) | c(1, -1) << 1 | c(0, -1) << 2 | c(-1, -1) << 3 | r(1, 1) << 4 | r(0, 1) << 5 | r(1, 0) << 6 |
         r(0, 0) << 7 | r(-1, 0) << 8 | r(0, -1) << 9;
}

inline void encodeRefinement(Arith& a, const Image& im, const Image& ref, int dx, int dy, int templ, bool tpgron,
                             const int* atx, const int* aty) {
  int ltp = 0;
  auto typical = [&](int x, int y, int* v) {
    uint32_t s = 0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) s += uint32_t(ref.at(x + i - dx, y + j - dy));
    // A 3x3 reference neighbourhood that is all 0 or all 1 (sum 9) predicts its pixel exactly; a
    // mixed one predicts nothing.
    if (s == 0 || s == 9) {
      *v = s == 9;
      return true;
    }
    return false;
  };
  for (int y = 0; y < im.h; ++y) {
    if (tpgron) {
      // A row is typical when every uniform neighbourhood predicts its pixel.
      bool rowTypical = true;
      for (int x = 0; x < im.w && rowTypical; ++x) {
        int v;
        // Only uniform neighbourhoods can make a row untypical; pixels with mixed ones never do.
        if (typical(x, y, &v) && v != im.at(x, y)) rowTypical = false;
      }
      int sltp = rowTypical != bool(ltp);
      a.enc.encode(sltp, kRefineSltp[templ], a.ref);
      ltp ^= sltp;
    }
    for (int x = 0; x < im.w; ++x) {
      int v;
      // In a typical row the predicted pixels are skipped and the rest are still coded.
      if (ltp && typical(x, y, &v)) continue;
      a.enc.encode(im.at(x, y), refineContext(im, ref, x, y, dx, dy, templ, atx, aty), a.ref);
    }
  }
}

// Huffman bit writer.
struct Bits {
  Bytes out;
  uint32_t acc = 0;
  int n = 0;
  // A full byte is flushed at once, so at most 7 bits stay pending in acc.
  void put(uint32_t v, int len) {
    for (int k = len - 1; k >= 0; --k) {
      acc = (acc << 1) | ((v >> k) & 1);
      if (++n == 8) {
        out.push_back(uint8_t(acc));
        acc = 0;
        n = 0;
      }
    }
  }
  void align() {
    // Pads with zero bits up to a byte boundary and does nothing when already aligned.
    if (n) put(0, 8 - n);
  }
  // Encodes v (or out of band) with a table; false when no line holds it.
  bool value(const JBIG2HuffTable& t, int64_t v, bool oob = false) {
    for (const JBIG2HuffLine& l : t) {
      // Lines after the end-of-table marker are never searched.
      if (l.rangeLen == jbig2HuffEOT) break;
      if (oob) {
        if (l.rangeLen == jbig2HuffOOB) {
          put(l.prefix, int(l.prefixLen));
          return true;
        }
        continue;
      }
      if (l.rangeLen == jbig2HuffOOB) continue;
      // Lower range line: values at or below its value, written as the 32-bit distance below it.
      if (l.rangeLen == jbig2HuffLow) {
        if (v <= l.value) {
          put(l.prefix, int(l.prefixLen));
          put(uint32_t(l.value - v), 32);
          return true;
        }
        continue;
      }
      // Other lines cover value to value + 2^rangeLen − 1, with rangeLen 32 or more taken as
      // unbounded above. A line with value 5 and rangeLen 2 covers 5 to 8, so 7 writes the prefix
      // and then the 2 bits 10.
      int64_t hi = l.rangeLen >= 32 ? INT64_MAX : int64_t(l.value) + (int64_t(1) << l.rangeLen) - 1;
      if (v >= l.value && v <= hi) {
        put(l.prefix, int(l.prefixLen));
        if (l.rangeLen) put(uint32_t(v - l.value), int(l.rangeLen));
        return true;
      }
    }
    // The first matching line wins, so lines that overlap resolve by table order.
    return false;
  }
};

}  // namespace jbig2test
