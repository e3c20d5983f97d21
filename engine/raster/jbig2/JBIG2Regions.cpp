// Generic, refinement, pattern dictionary and halftone segments.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/raster/jbig2/JBIG2Stream.h"

namespace {

inline int px(const uint8_t* r, int x, int w) {
  return (r && x >= 0 && x < w) ? (r[x >> 3] >> (7 - (x & 7))) & 1 : 0;
}

// Context of the typical-prediction decision of each generic template.
const uint32_t kGenericSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
// And of each refinement template.
const uint32_t kRefineSltp[2] = {0x0100, 0x0040};

}  // namespace

JBIG2Bitmap* JBIG2Stream::decodeGenericRegion(bool useMmr, int w, int h, int templ, bool tpgdon,
                                              const JBIG2Bitmap* skip, const int* atx, const int* aty,
                                              int64_t mmrDataLen) {
  // The MMR path ignores the template, typical prediction, skip bitmap and adaptive pixels. It
  // takes only the size and the data length.
  if (useMmr) return jbig2DecodeMMR(mmr, w, h, mmrDataLen, &budget_);
  std::unique_ptr<JBIG2Bitmap> bmp(new JBIG2Bitmap(0, w, h, &budget_));
  budget_.spend(int64_t(w) * h);
  templ &= 3;
  MQContextStats* st = genericStats.get();
  // With the adaptive pixels at their usual places every template's
  // context is three runs of neighbours, one per row, kept in shift
  // registers; other placements read those pixels from the bitmap.
  static const int nominalX[4] = {3, 3, 2, 2};
  // For templates 1 to 3, only the first adaptive pixel matters. Template 0 also needs the other
  // three at their usual places.
  bool nominal = atx[0] == nominalX[templ] && aty[0] == -1;
  if (templ == 0)
    nominal = nominal && atx[1] == -3 && aty[1] == -1 && atx[2] == 2 && aty[2] == -2 && atx[3] == -2 && aty[3] == -2;
  const int line = bmp->lineSize();
  // Rows above, padded with zero bytes so that the look-ahead needs no
  // bounds checks.
  std::vector<uint8_t> pad1(size_t(line) + 2, 0), pad2(size_t(line) + 2, 0);
  // The decoded decision flips ltp rather than setting it. While ltp is 1, each row is a copy of
  // the one above, and for y = 0 that copy is an all-zero row.
  int ltp = 0;
  for (int y = 0; y < h; ++y) {
    if (tpgdon) {
      if (arith.decodeDecision(kGenericSltp[templ], st)) ltp ^= 1;
      if (ltp) {
        bmp->copyRow(y, y - 1);
        continue;
      }
    }
    uint8_t* r0 = bmp->row(y);
    // Only line bytes are copied, so the two trailing pad bytes stay zero and reads past the right
    // edge see white.
    if (y >= 1) std::memcpy(pad1.data(), bmp->row(y - 1), size_t(line));
    else std::memset(pad1.data(), 0, size_t(line));
    if (y >= 2) std::memcpy(pad2.data(), bmp->row(y - 2), size_t(line));
    else std::memset(pad2.data(), 0, size_t(line));
    const uint8_t* p1 = pad1.data();
    const uint8_t* p2 = pad2.data();
    // w1 bit k = pixel x+3-k of row y-1, w2 bit k = pixel x+2-k of row
    // y-2, w0 bit k = pixel x-1-k of this row.
    uint32_t w1 = uint32_t(p1[0] >> 5);  // pixels 0, 1, 2
    uint32_t w2 = uint32_t(p2[0] >> 6);  // pixels 0, 1
    uint32_t w0 = 0;
    for (int xb = 0; xb < line; ++xb) {
      // The next 16 pixels of each row above, from this byte on.
      const uint32_t c1 = (uint32_t(p1[xb]) << 8) | p1[xb + 1];
      const uint32_t c2 = (uint32_t(p2[xb]) << 8) | p2[xb + 1];
      uint32_t out = 0;
      // The last byte may hold fewer pixels. For example, w = 20 and xb = 2 gives n = 4.
      const int n = w - xb * 8 < 8 ? w - xb * 8 : 8;
      for (int k = 0; k < n; ++k) {
        const int x = xb * 8 + k;
        w1 = (w1 << 1) | ((c1 >> (12 - k)) & 1);
        w2 = (w2 << 1) | ((c2 >> (13 - k)) & 1);
        // Skipped pixels decode nothing and enter the context as 0.
        if (skip && skip->pixelAt(x, y)) {
          w0 <<= 1;
          out <<= 1;
          continue;
        }
        uint32_t cx;
        if (nominal) {
          switch (templ) {
            // The masks give 16 context bits for template 0 (4+7+5), 13 for template 1 (3+6+4),
            // and 10 each for templates 2 (2+5+3) and 3 (4+6).
            case 0: cx = (w0 & 0xF) | ((w1 & 0x7F) << 4) | ((w2 & 0x1F) << 11); break;
            case 1: cx = (w0 & 7) | ((w1 & 0x3F) << 3) | ((w2 & 0xF) << 9); break;
            case 2: cx = (w0 & 3) | (((w1 >> 1) & 0x1F) << 2) | (((w2 >> 1) & 7) << 7); break;
            default: cx = (w0 & 0xF) | (((w1 >> 1) & 0x3F) << 4); break;
          }
        } else {
          // Pixels of this row left of x are already in r0.
          auto at = [&](int i) { return uint32_t(bmp->pixelAt(x + atx[i], y + aty[i])); };
          switch (templ) {
            // Here the bits at the usual adaptive places are dropped from the windows and replaced
            // with the pixel read at each adaptive offset.
            case 0:
              cx = (w0 & 0xF) | (at(0) << 4) | (((w1 >> 1) & 0x1F) << 5) | (at(1) << 10) | (at(2) << 11) |
                   (((w2 >> 1) & 7) << 12) | (at(3) << 15);
              break;
            case 1: cx = (w0 & 7) | (at(0) << 3) | (((w1 >> 1) & 0x1F) << 4) | ((w2 & 0xF) << 9); break;
            case 2: cx = (w0 & 3) | (at(0) << 2) | (((w1 >> 2) & 0xF) << 3) | (((w2 >> 1) & 7) << 7); break;
            default: cx = (w0 & 0xF) | (at(0) << 4) | (((w1 >> 2) & 0x1F) << 5); break;
          }
          // pixelAt reads this row from r0: flush the bits decoded so far.
        }
        const uint32_t d = uint32_t(arith.decodeDecision(cx, st));
        w0 = (w0 << 1) | d;
        out = (out << 1) | d;
        // Writing each black pixel straight away lets adaptive pixels to the left in this row see
        // it.
        if (!nominal && d) r0[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
      // The byte's pixels are left-aligned. For example, n = 4 with out = 1011 stores 0xB0, and
      // the unused low bits become 0.
      if (nominal || skip) r0[xb] = uint8_t(out << (8 - n));
    }
  }
  return bmp.release();
}

// Decodes pixel by pixel. The context mixes pixels already decoded in this bitmap with a 3 x 3
// neighbourhood of the reference, shifted by (dx, dy).
JBIG2Bitmap* JBIG2Stream::decodeRefinementRegion(int w, int h, int templ, bool tpgron, const JBIG2Bitmap* ref,
                                                 int dx, int dy, const int* atx, const int* aty) {
  std::unique_ptr<JBIG2Bitmap> bmp(new JBIG2Bitmap(0, w, h, &budget_));
  budget_.spend(int64_t(w) * h);
  templ &= 1;
  MQContextStats* st = refinementStats.get();
  // Reference pixels at (x - dx, y - dy), in 64 bits: the offsets come from
  // the file.
  auto R = [&](int x, int y) -> uint32_t {
    int64_t rx = int64_t(x) - dx, ry = int64_t(y) - dy;
    if (rx < 0 || ry < 0 || rx >= ref->width() || ry >= ref->height()) return 0;
    return uint32_t(ref->pixelAt(int(rx), int(ry)));
  };
  int ltp = 0;
  for (int y = 0; y < h; ++y) {
    // The ltp toggle works as in the generic decoder, but here it switches typical prediction on
    // or off for the row.
    if (tpgron && arith.decodeDecision(kRefineSltp[templ], st)) ltp ^= 1;
    for (int x = 0; x < w; ++x) {
      if (ltp) {
        // Typical pixels copy a uniform 3 x 3 reference neighbourhood.
        uint32_t sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) sum += R(x + i, y + j);
        // A sum of 0 leaves the pixel white, because a new bitmap starts at 0.
        if (sum == 0) continue;
        if (sum == 9) {
          bmp->setPixelAt(x, y);
          continue;
        }
      }
      uint32_t cx;
      // Template 0 builds 13 context bits, two of them from adaptive pixels. Template 1 builds 10
      // bits from fixed neighbours only.
      if (templ == 0) {
        cx = uint32_t(bmp->pixelAt(x - 1, y)) | (uint32_t(bmp->pixelAt(x + 1, y - 1)) << 1) |
             (uint32_t(bmp->pixelAt(x, y - 1)) << 2) | (uint32_t(bmp->pixelAt(x + atx[0], y + aty[0])) << 3) |
             (R(x + 1, y + 1) << 4) | (R(x, y + 1) << 5) | (R(x - 1, y + 1) << 6) | (R(x + 1, y) << 7) |
             (R(x, y) << 8) | (R(x - 1, y) << 9) | (R(x + 1, y - 1) << 10) | (R(x, y - 1) << 11) |
             (R(x + atx[1], y + aty[1]) << 12);
      } else {
        cx = uint32_t(bmp->pixelAt(x - 1, y)) | (uint32_t(bmp->pixelAt(x + 1, y - 1)) << 1) |
             (uint32_t(bmp->pixelAt(x, y - 1)) << 2) | (uint32_t(bmp->pixelAt(x - 1, y - 1)) << 3) |
             (R(x + 1, y + 1) << 4) | (R(x, y + 1) << 5) | (R(x + 1, y) << 6) | (R(x, y) << 7) |
             (R(x - 1, y) << 8) | (R(x, y - 1) << 9);
      }
      if (arith.decodeDecision(cx, st)) bmp->setPixelAt(x, y);
    }
  }
  return bmp.release();
}

void JBIG2Stream::parseGenericRegion(uint32_t segNum, bool immediate, uint32_t length) {
  RegionInfo ri;
  uint32_t flags;
  // Flags: bit 0 selects MMR, bits 1 and 2 the template, bit 3 typical prediction. Adaptive pixel
  // pairs follow only for arithmetic coding: four for template 0, one otherwise.
  if (!readRegionInfo(&ri) || !rd.u8(&flags)) return;
  bool useMmr = flags & 1;
  int templ = int((flags >> 1) & 3);
  bool tpgdon = (flags >> 3) & 1;
  int atx[4] = {0, 0, 0, 0}, aty[4] = {0, 0, 0, 0};
  if (!useMmr) {
    int n = templ == 0 ? 4 : 1;
    for (int i = 0; i < n; ++i)
      if (!rd.s8(&atx[i]) || !rd.s8(&aty[i])) return;
  }
  // Zero sizes or sizes outside the int range leave the segment out before any bitmap is made.
  if (ri.w == 0 || ri.h == 0 || ri.w > 0x7FFFFFFF || ri.h > 0x7FFFFFFF) return;
  bool unknownLen = length == 0xFFFFFFFF;
  // Unknown length: the data ends with 0xFF 0xAC (arithmetic) or 0x00 0x00
  // (MMR), then a 4-byte row count, which is read and not used; the
  // segment's bytes end there. Without the marker the rest of the data
  // belongs to the region.
  auto cutAtEndMarker = [&](size_t from, int m0, int m1) {
    // The marker must be followed by the 4-byte row count, hence i + 6. Shrinking rd.len makes
    // later reads of this segment stop after that count.
    for (size_t i = from; i + 6 <= rd.len; ++i) {
      if (rd.p[i] == m0 && rd.p[i + 1] == m1) {
        rd.len = i + 6;
        return;
      }
    }
  };
  // Arithmetic data is cut before decoding. MMR data is cut afterwards, searching only from the
  // last byte the decoder used, so zero bytes inside the coded rows are not taken as the marker.
  if (unknownLen && !useMmr) cutAtEndMarker(rd.pos, 0xFF, 0xAC);
  std::unique_ptr<JBIG2Bitmap> bmp;
  if (useMmr) {
    mmrStart = rd.pos;
    mmr.setData(rd.p + rd.pos, rd.left());
    mmrUsed = true;
    // The known length counts from the segment data's start, so the 18 bytes read before the MMR
    // data come off it.
    int64_t mmrLen = unknownLen ? -1 : int64_t(length) - 18;
    bmp.reset(decodeGenericRegion(true, int(ri.w), int(ri.h), templ, false, nullptr, atx, aty, mmrLen));
    if (unknownLen) cutAtEndMarker(mmrStart + mmr.bytesUsed(), 0x00, 0x00);
  } else {
    prepareGenericContexts(templ, nullptr);
    startArith();
    bmp.reset(decodeGenericRegion(false, int(ri.w), int(ri.h), templ, tpgdon, nullptr, atx, aty, -1));
  }
  if (immediate) {
    // An immediate region is drawn on the page using the operator in the region flags' low three
    // bits. Otherwise it is kept under its segment number for later segments.
    composePage(*bmp, int(ri.x), int(ri.y), int(ri.flags & 7));
  } else {
    bmp->setSegNum(segNum);
    curList->push_back(std::move(bmp));
  }
}

void JBIG2Stream::parseRefinementRegion(uint32_t segNum, bool immediate, const std::vector<uint32_t>& refs) {
  RegionInfo ri;
  uint32_t flags;
  if (!readRegionInfo(&ri) || !rd.u8(&flags)) return;
  int templ = int(flags & 1);
  bool tpgron = (flags >> 1) & 1;
  int atx[2] = {0, 0}, aty[2] = {0, 0};
  // Only template 0 carries adaptive pixel offsets (two pairs).
  if (templ == 0)
    for (int i = 0; i < 2; ++i)
      if (!rd.s8(&atx[i]) || !rd.s8(&aty[i])) return;
  if (ri.w == 0 || ri.h == 0 || ri.w > 0x7FFFFFFF || ri.h > 0x7FFFFFFF) return;
  // When the page height is open, the page grows to the region's bottom. ri.y is read as signed,
  // and a bottom past the int range leaves the height unchanged.
  if ((refs.empty() || immediate) && pageH == 0xFFFFFFFF && pageBitmap) {
    int64_t bottom = int64_t(int32_t(ri.y)) + ri.h;
    if (bottom > curPageH && bottom < 0x7FFFFFFF) {
      pageBitmap->growHeight(int(bottom), pageDefPixel);
      curPageH = uint32_t(pageBitmap->height());
    }
  }
  // More than one referred segment leaves the region out.
  if (refs.size() > 1) return;
  const JBIG2Bitmap* reference;
  std::unique_ptr<JBIG2Bitmap> extracted;
  if (refs.size() == 1) {
    JBIG2Segment* s = lookupSegment(refs[0]);
    if (!s || s->kind() != JBIG2SegKind::Bitmap) return;
    reference = static_cast<JBIG2Bitmap*>(s);
  } else {
    if (!pageBitmap) return;
    extracted.reset(pageBitmap->extractRegion(int(ri.x), int(ri.y), int(ri.w), int(ri.h), &budget_));
    reference = extracted.get();
  }
  prepareRefinementContexts(templ, nullptr);
  startArith();
  std::unique_ptr<JBIG2Bitmap> bmp(
      decodeRefinementRegion(int(ri.w), int(ri.h), templ, tpgron, reference, 0, 0, atx, aty));
  if (immediate) {
    composePage(*bmp, int(ri.x), int(ri.y), int(ri.flags & 7));
  } else {
    bmp->setSegNum(segNum);
    curList->push_back(std::move(bmp));
  }
  if (refs.size() == 1) dropSegment(refs[0]);
}

void JBIG2Stream::parsePatternDictionary(uint32_t segNum, uint32_t length) {
  uint32_t flags, pw, ph, gmax;
  // Fields are flags, pattern width and height (one byte each) and the largest grey value (4
  // bytes). The 7 bytes are subtracted from the MMR length below.
  if (!rd.u8(&flags) || !rd.u8(&pw) || !rd.u8(&ph) || !rd.u32(&gmax)) return;
  bool useMmr = flags & 1;
  int templ = int((flags >> 1) & 3);
  if (pw == 0 || ph == 0) return;
  // All patterns are decoded side by side as one bitmap count * pw wide. For example, gmax 3 and
  // pw 4 give a 16-pixel-wide strip with pattern i at x = 4i.
  int64_t count = int64_t(gmax) + 1;
  if (count > budget_.maxSymbols || count * pw > 0x7FFFFFFF) throw JBIG2Abandon();
  // The first adaptive pixel sits one pattern width to the left, at the same place in the previous
  // pattern.
  int atx[4] = {-int(pw), -3, 2, -2}, aty[4] = {0, -1, -2, -2};
  std::unique_ptr<JBIG2Bitmap> collective;
  if (useMmr) {
    mmrStart = rd.pos;
    mmr.setData(rd.p + rd.pos, rd.left());
    mmrUsed = true;
    collective.reset(decodeGenericRegion(true, int(count * pw), int(ph), templ, false, nullptr, atx, aty,
                                         int64_t(length) - 7));
  } else {
    prepareGenericContexts(templ, nullptr);
    startArith();
    collective.reset(
        decodeGenericRegion(false, int(count * pw), int(ph), templ, false, nullptr, atx, aty, -1));
  }
  std::unique_ptr<JBIG2PatternDict> dict(new JBIG2PatternDict(segNum));
  dict->patterns.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i)
    dict->patterns.emplace_back(collective->extractRegion(int(i * pw), 0, int(pw), int(ph), &budget_));
  // Freeing the strip before the dictionary is stored returns its bytes to the live budget.
  collective.reset();
  curList->push_back(std::move(dict));
}

void JBIG2Stream::parseHalftoneRegion(uint32_t segNum, bool immediate, const std::vector<uint32_t>& refs) {
  RegionInfo ri;
  uint32_t flags, gw, gh, gxU, gyU, sx, sy;
  if (!readRegionInfo(&ri) || !rd.u8(&flags) || !rd.u32(&gw) || !rd.u32(&gh) || !rd.u32(&gxU) ||
      !rd.u32(&gyU) || !rd.u16(&sx) || !rd.u16(&sy))
    return;
  bool useMmr = flags & 1;
  int templ = int((flags >> 1) & 3);
  bool enableSkip = (flags >> 3) & 1;
  int combOp = int((flags >> 4) & 7);
  int defPixel = int((flags >> 7) & 1);
  // Both products are bounded so that the region and grid sizes fit in an int.
  if (ri.w == 0 || ri.h == 0 || ri.w >= 0x7FFFFFFF / ri.h) return;
  if (gh == 0 || gw >= 0x7FFFFFFF / gh) return;
  if (refs.size() != 1) return;
  JBIG2Segment* seg = lookupSegment(refs[0]);
  if (!seg || seg->kind() != JBIG2SegKind::PatternDict) return;
  JBIG2PatternDict* pd = static_cast<JBIG2PatternDict*>(seg);
  if (pd->patterns.empty() || gw == 0) return;
  // The grid is decoded plane by plane and placed cell by cell.
  budget_.spend(int64_t(gw) * gh);
  int bpp = 0;
  while (bpp < 32 && (uint64_t(1) << bpp) < pd->patterns.size()) ++bpp;
  const int patW = pd->patterns[0]->width(), patH = pd->patterns[0]->height();
  int32_t gx = int32_t(gxU), gy = int32_t(gyU);

  if (!useMmr) {
    prepareGenericContexts(templ, nullptr);
    startArith();
  } else {
    // In MMR mode every plane continues in the same reader, each starting where the previous plane
    // stopped.
    mmrStart = rd.pos;
    mmr.setData(rd.p + rd.pos, rd.left());
    mmrUsed = true;
  }
  std::unique_ptr<JBIG2Bitmap> region(new JBIG2Bitmap(segNum, int(ri.w), int(ri.h), &budget_));
  if (defPixel) region->fillOne();  // new bitmaps start at 0
  // Cell positions in 64 bits; placements are clamped to where they can no
  // longer reach the region.
  auto cellX = [&](uint32_t m, uint32_t n) { return (int64_t(gx) + int64_t(m) * sy + int64_t(n) * sx) >> 8; };
  auto cellY = [&](uint32_t m, uint32_t n) { return (int64_t(gy) + int64_t(m) * sx - int64_t(n) * sy) >> 8; };
  // Clamping to ±2^30 keeps composite's offsets in range, and a pattern placed that far off cannot
  // overlap any region.
  auto place = [](int64_t v) { return int(v < -0x40000000 ? -0x40000000 : v > 0x40000000 ? 0x40000000 : v); };
  std::unique_ptr<JBIG2Bitmap> skip;
  // A cell is skipped when its pattern would lie wholly outside the region. Such cells are neither
  // decoded in the planes nor placed.
  if (enableSkip) {
    skip.reset(new JBIG2Bitmap(0, int(gw), int(gh), &budget_));
    for (uint32_t m = 0; m < gh; ++m) {
      for (uint32_t n = 0; n < gw; ++n) {
        int64_t x = cellX(m, n), y = cellY(m, n);
        if (x + patW <= 0 || x >= int64_t(ri.w) || y + patH <= 0 || y >= int64_t(ri.h))
          skip->setPixelAt(int(n), int(m));
      }
    }
  }
  // The grey values are charged like bitmap memory while they live.
  struct Charge {
    JBIG2Budget& b;
    int64_t n;
    ~Charge() { b.release(n); }
  };
  // The charge comes before the guard, so a refused charge is never released. Once charged, the
  // guard releases the bytes on every exit, including JBIG2Abandon.
  budget_.charge(int64_t(gw) * gh * 4);
  Charge greyCharge{budget_, int64_t(gw) * gh * 4};
  std::vector<uint32_t> grey(size_t(gw) * gh, 0);
  // These offsets match the usual adaptive places, so the planes take the decoder's shift-register
  // path.
  int atx[4] = {templ <= 1 ? 3 : 2, -3, 2, -2}, aty[4] = {-1, -1, -2, -2};
  // Planes arrive from the most significant bit down.
  for (int j = bpp - 1; j >= 0; --j) {
    std::unique_ptr<JBIG2Bitmap> plane(
        decodeGenericRegion(useMmr, int(gw), int(gh), templ, false, skip.get(), atx, aty, -1));
    size_t i = 0;
    for (uint32_t m = 0; m < gh; ++m)
      for (uint32_t n = 0; n < gw; ++n, ++i) {
        uint32_t bit = uint32_t(plane->pixelAt(int(n), int(m)));
        // Planes are Gray-coded: each new bit is the plane bit XOR the previous bit. For example,
        // plane bits 1 then 1 give 1, then (1 << 1) | 0 = 2.
        grey[i] = (grey[i] << 1) | (bit ^ (grey[i] & 1));
      }
  }
  size_t i = 0;
  for (uint32_t m = 0; m < gh; ++m) {
    for (uint32_t n = 0; n < gw; ++n, ++i) {
      if (skip && skip->pixelAt(int(n), int(m))) continue;
      // A grey value with no pattern (the count is not a power of two)
      // places nothing.
      if (grey[i] >= pd->patterns.size()) continue;
      // Each placement is charged roughly its pattern's size in bytes as work, plus one, so huge
      // grids of tiny patterns still count.
      budget_.spend(int64_t(patW) * patH / 8 + 1);
      region->composite(*pd->patterns[grey[i]], place(cellX(m, n)), place(cellY(m, n)), combOp);
    }
  }
  if (immediate) {
    composePage(*region, int(ri.x), int(ri.y), int(ri.flags & 7));
  } else {
    // The region already carries its segment number from construction, so no setSegNum call is
    // needed here.
    curList->push_back(std::move(region));
  }
}
