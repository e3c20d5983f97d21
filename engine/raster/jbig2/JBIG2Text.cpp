// Symbol dictionary and text region segments.
#include <memory>

#include "engine/raster/jbig2/JBIG2Stream.h"

namespace {

// For example, n = 5 gives 3 because 8 >= 5, n = 4 gives 2, and n = 1 gives 0; the result never
// exceeds 32.
uint32_t bitsFor(uint64_t n) {
  // Bits needed for values 0 .. n - 1.
  uint32_t b = 0;
  while (b < 32 && (uint64_t(1) << b) < n) ++b;
  return b;
}

}  // namespace

// Returns false on malformed data, which ends the whole parse in parseSegments; exceeding the
// budget throws JBIG2Abandon, which drops only this segment. New symbols are decoded one height
// class at a time, then the export runs choose which symbols the new dictionary keeps, and the
// dictionary is appended to curList.
bool JBIG2Stream::parseSymbolDictionary(uint32_t segNum, const std::vector<uint32_t>& refs) {
  uint32_t flags;
  if (!rd.u16(&flags)) return false;
  // Flag bits: 0 selects Huffman, 1 selects refinement or aggregation, 2-3 the DH table, 4-5 the
  // DW table, 6 the BMSIZE table, 7 the AGGINST table, 8 context used, 9 context retained, 10-11
  // the template, and 12 the refinement template.
  const bool huffman = flags & 1, refAgg = (flags >> 1) & 1;
  const int dhSel = int((flags >> 2) & 3), dwSel = int((flags >> 4) & 3);
  const int bmSizeSel = int((flags >> 6) & 1), aggInstSel = int((flags >> 7) & 1);
  const bool ctxUsed = (flags >> 8) & 1, ctxRetained = (flags >> 9) & 1;
  const int templ = int((flags >> 10) & 3), rTempl = int((flags >> 12) & 1);
  int atx[4] = {0, 0, 0, 0}, aty[4] = {0, 0, 0, 0}, ratx[2] = {0, 0}, raty[2] = {0, 0};
  if (!huffman) {
    // Template 0 has four adaptive pixels and the other templates have one; none are read in
    // Huffman mode.
    int n = templ == 0 ? 4 : 1;
    for (int i = 0; i < n; ++i)
      if (!rd.s8(&atx[i]) || !rd.s8(&aty[i])) return false;
  }
  if (refAgg && rTempl == 0)
    for (int i = 0; i < 2; ++i)
      if (!rd.s8(&ratx[i]) || !rd.s8(&raty[i])) return false;
  uint32_t numEx, numNew;
  if (!rd.u32(&numEx) || !rd.u32(&numNew)) return false;

  std::vector<JBIG2Bitmap*> syms;
  std::vector<const JBIG2HuffTable*> userTables;
  JBIG2SymbolDict* inputDict = nullptr;
  uint64_t numInput = 0;
  // The first pass only counts input symbols, keeps the last referred dictionary for context
  // reuse, and collects user tables in reference order.
  for (uint32_t r : refs) {
    JBIG2Segment* s = lookupSegment(r);
    if (!s) continue;
    if (s->kind() == JBIG2SegKind::SymbolDict) {
      inputDict = static_cast<JBIG2SymbolDict*>(s);
      numInput += inputDict->symbols.size();
      if (numInput > 0xFFFFFFFFu) return false;
    } else if (s->kind() == JBIG2SegKind::CodeTable) {
      userTables.push_back(&static_cast<JBIG2CodeTable*>(s)->table);
    }
  }
  const uint64_t n = numInput + numNew;
  if (n > 0xFFFFFFFFu) return false;
  // Symbol counts past the budget leave the segment out.
  if (n > uint64_t(budget_.maxSymbols) || numEx > uint64_t(budget_.maxSymbols)) throw JBIG2Abandon();
  // The second pass gathers symbol pointers only after the count check, so the budget limits the
  // size of syms.
  for (uint32_t r : refs) {
    JBIG2Segment* s = lookupSegment(r);
    if (s && s->kind() == JBIG2SegKind::SymbolDict)
      for (auto& b : static_cast<JBIG2SymbolDict*>(s)->symbols) syms.push_back(b.get());
  }
  // With 100 symbols the code length is 7 bits; with one symbol or none it is 0 for arithmetic
  // coding and 1 for Huffman coding.
  uint32_t symCodeLen = n > 1 ? bitsFor(n) : (huffman ? 1 : 0);

  const JBIG2HuffTable *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr, *aggInstTable = nullptr;
  size_t nextUser = 0;
  // Each selector that names a user table takes the next one in reference order; once the tables
  // run out the result is null and the segment fails.
  auto user = [&]() -> const JBIG2HuffTable* {
    return nextUser < userTables.size() ? userTables[nextUser++] : nullptr;
  };
  if (huffman) {
    dhTable = dhSel == 0 ? &jbig2StandardTable(4) : dhSel == 1 ? &jbig2StandardTable(5) : user();
    dwTable = dwSel == 0 ? &jbig2StandardTable(2) : dwSel == 1 ? &jbig2StandardTable(3) : user();
    bmSizeTable = bmSizeSel == 0 ? &jbig2StandardTable(1) : user();
    aggInstTable = aggInstSel == 0 ? &jbig2StandardTable(1) : user();
    if (!dhTable || !dwTable || !bmSizeTable || !aggInstTable) return false;
    // The Huffman decoder spans the whole segment starting at rd.pos, so its positions are
    // absolute within the segment.
    huff.setData(rd.p, rd.len);
    huff.setPosition(rd.pos);
    huffUsed = true;
  } else {
    prepareGenericContexts(templ, ctxUsed && inputDict ? inputDict->genericStats.get() : nullptr);
    prepareIntegerContexts(symCodeLen);
    startArith();
  }
  if (refAgg) prepareRefinementContexts(rTempl, ctxUsed && inputDict ? inputDict->refinementStats.get() : nullptr);

  std::vector<std::unique_ptr<JBIG2Bitmap>> newSyms;
  newSyms.reserve(numNew);
  auto value = [&](int* v, const JBIG2HuffTable* t, MQContextStats* st) -> bool {
    return huffman ? huff.decodeValue(v, *t) : arithInt(v, st);
  };
  // A symbol of zero width or height has no bitmap: it is kept as a gap so
  // that the numbering of the others stays right, and places nothing.
  auto addSymbol = [&](JBIG2Bitmap* b) {
    newSyms.emplace_back(b);
    syms.push_back(b);
  };

  int64_t symHeight = 0;
  uint32_t i = 0;
  // Each pass decodes one height class; the height delta is added to the previous class height.
  while (i < numNew) {
    checkNotExhausted();
    budget_.spend(16);
    int dh;
    if (!value(&dh, dhTable, iadh.get())) return false;
    // The height must stay positive: with symHeight 10, dh -10 fails and dh -9 gives 1.
    if (dh < 0 && -int64_t(dh) >= symHeight) return false;
    symHeight += dh;
    if (symHeight > 0x7FFFFFFF) return false;
    int64_t symWidth = 0, totalWidth = 0;
    uint32_t classStart = i;
    std::vector<int64_t> widths;
    for (;;) {
      checkNotExhausted();
      int dw;
      if (!value(&dw, dwTable, iadw.get())) break;  // out of band ends the class
      // Widths follow the same rule as heights; a width arriving after numNew symbols means the
      // class declares more symbols than the dictionary, which fails.
      if ((dw < 0 && -int64_t(dw) >= symWidth) || i >= numNew) return false;
      symWidth += dw;
      if (symWidth > 0x7FFFFFFF) return false;
      // The work is charged for the symbol's bitmap bytes before it is decoded.
      budget_.spend(symWidth * symHeight / 8 + 1);
      // Huffman coding without refinement only collects the widths here; the bitmaps come later
      // from one collective bitmap for the class.
      if (huffman && !refAgg) {
        widths.push_back(symWidth);
        totalWidth += symWidth;
        if (totalWidth > 0x7FFFFFFF) return false;
        ++i;
        continue;
      }
      if (refAgg) {
        int k;
        if (!value(&k, aggInstTable, iaai.get())) break;
        // One aggregate instance refines a single existing symbol; any other count builds the
        // symbol as a text region of k instances.
        if (k == 1) {
          uint32_t id;
          int rdx, rdy;
          size_t rsizeEnd = 0;
          if (huffman) {
            // In Huffman mode the id is symCodeLen plain bits and the offsets come from table 15.
            // bmsize then gives the length of the arithmetic-coded refinement data, and Huffman
            // decoding resumes right after it.
            id = huff.takeBits(int(symCodeLen));
            int bmsize;
            if (!huff.decodeValue(&rdx, jbig2StandardTable(15)) || !huff.decodeValue(&rdy, jbig2StandardTable(15)) ||
                !huff.decodeValue(&bmsize, jbig2StandardTable(1)))
              return false;
            huff.alignToByte();
            rd.pos = huff.position();
            rsizeEnd = rd.pos + size_t(uint32_t(bmsize));
            startArith(size_t(uint32_t(bmsize)));
          } else {
            id = arith.decodeSymbolId(symCodeLen, iaidStats.get());
            if (!arithInt(&rdx, iardx.get()) || !arithInt(&rdy, iardy.get())) return false;
          }
          // The id may name only an input symbol or one already decoded here, and numInput + i
          // symbols exist at this point.
          if (uint64_t(id) >= numInput + i) return false;
          JBIG2Bitmap* refSym = syms[id];
          JBIG2Bitmap* b = nullptr;
          // A gap reference or an empty size gives a gap symbol.
          if (refSym && symWidth > 0 && symHeight > 0)
            b = decodeRefinementRegion(int(symWidth), int(symHeight), rTempl, false, refSym, rdx, rdy, ratx, raty);
          if (huffman) huff.setPosition(rsizeEnd);
          addSymbol(b);
        } else {
          // The aggregate is decoded as a text region over the symbols so far, with fixed standard
          // tables, refinement always enabled, reference corner 1, default pixel 0 and combination
          // operator 0.
          TextParams tp;
          tp.huff = huffman;
          tp.refine = true;
          tp.w = int(symWidth);
          tp.h = int(symHeight);
          tp.numInstances = uint32_t(k);
          tp.logStrips = 0;
          tp.symCodeTable = nullptr;
          tp.symCodeLen = symCodeLen;
          // The copy holds the numInput + i symbols that exist before this one.
          std::vector<JBIG2Bitmap*> soFar(syms.begin(), syms.begin() + long(numInput + i));
          tp.syms = &soFar;
          tp.defPixel = 0;
          tp.combOp = 0;
          tp.transposed = false;
          tp.refCorner = 1;
          tp.sOffset = 0;
          tp.fs = &jbig2StandardTable(6);
          tp.ds = &jbig2StandardTable(8);
          tp.dt = &jbig2StandardTable(11);
          tp.rdw = tp.rdh = tp.rdx = tp.rdy = &jbig2StandardTable(15);
          tp.rsize = &jbig2StandardTable(1);
          tp.refTemplate = rTempl;
          tp.atx = ratx;
          tp.aty = raty;
          if (k < 0) return false;
          addSymbol(decodeTextRegion(tp));
        }
      } else {
        JBIG2Bitmap* b = nullptr;
        if (symWidth > 0 && symHeight > 0)
          b = decodeGenericRegion(false, int(symWidth), int(symHeight), templ, false, nullptr, atx, aty, -1);
        addSymbol(b);
      }
      ++i;
    }
    // After a class in Huffman mode without refinement, a bmSize of 0 means the collective bitmap
    // is stored uncompressed; otherwise it is bmSize bytes of MMR data.
    if (huffman && !refAgg) {
      int bmSize;
      if (!huff.decodeValue(&bmSize, *bmSizeTable)) return false;
      huff.alignToByte();
      std::unique_ptr<JBIG2Bitmap> collective;
      if (totalWidth > 0 && symHeight > 0) {
        if (bmSize == 0) {
          collective.reset(new JBIG2Bitmap(0, int(totalWidth), int(symHeight), &budget_));
          int lineBytes = collective->lineSize();
          for (int y = 0; y < int(symHeight); ++y) {
            uint8_t* row = collective->row(y);
            // The rows are taken from the Huffman bit stream, lineSize bytes per row.
            for (int b = 0; b < lineBytes; ++b) row[b] = uint8_t(huff.takeBits(8));
          }
          // Bits past the width of the last byte are padding.
          int extra = int(totalWidth & 7);
          if (extra)
            for (int y = 0; y < int(symHeight); ++y) collective->row(y)[lineBytes - 1] &= uint8_t(0xFF << (8 - extra));
        } else {
          // MMR decoding starts at the Huffman byte position; Huffman decoding resumes bmSize
          // bytes later, whatever MMR consumed.
          size_t start = huff.position();
          mmrStart = start;
          mmr.setData(rd.p + start, start < rd.len ? rd.len - start : 0);
          mmrUsed = true;
          collective.reset(
              decodeGenericRegion(true, int(totalWidth), int(symHeight), 0, false, nullptr, atx, aty, bmSize));
          huff.setPosition(start + size_t(uint32_t(bmSize)));
        }
      } else if (bmSize > 0) {
        // The data of an empty collective bitmap is skipped.
        huff.setPosition(huff.position() + size_t(uint32_t(bmSize)));
      }
      // The collective bitmap is cut left to right by the class widths; a zero width gives a gap.
      int64_t x = 0;
      for (size_t k = 0; k < widths.size(); ++k) {
        JBIG2Bitmap* b = nullptr;
        if (collective && widths[k] > 0)
          b = collective->extractRegion(int(x), 0, int(widths[k]), int(symHeight), &budget_);
        addSymbol(b);
        x += widths[k];
      }
    }
    (void)classStart;
  }

  // Exported symbols: alternate runs of not exported and exported.
  std::unique_ptr<JBIG2SymbolDict> dict(new JBIG2SymbolDict(segNum));
  // Runs alternate, starting with symbols that are not exported; k counts the symbols covered and
  // j counts the exported ones.
  bool ex = false;
  uint64_t k = 0, j = 0;
  while (k < n) {
    checkNotExhausted();
    budget_.spend(1);
    int run;
    if (huffman) {
      if (!huff.decodeValue(&run, jbig2StandardTable(1))) return false;
    } else {
      if (!arithInt(&run, iaex.get())) return false;
    }
    // A run may not pass the total symbol count, and the exported runs may not pass numEx.
    if (run < 0 || k + uint64_t(run) > n) return false;
    if (ex && j + uint64_t(run) > numEx) return false;
    if (ex)
      for (int r = 0; r < run; ++r) {
        JBIG2Bitmap* s = syms[size_t(k) + size_t(r)];
        // Exported symbols are copies, and gaps stay null so that the numbering of the others
        // holds.
        dict->symbols.emplace_back(s ? new JBIG2Bitmap(0, *s) : nullptr);
      }
    if (ex) j += uint64_t(run);
    k += uint64_t(run);
    ex = !ex;
    if (run == 0 && k == n) break;
  }
  // The exported count must equal the declared count.
  if (j != numEx) return false;
  // Contexts are saved for later dictionaries that refer to this one with the context-used flag.
  if (!huffman && ctxRetained) {
    dict->genericStats.reset(genericStats->copy());
    if (refAgg) dict->refinementStats.reset(refinementStats->copy());
  }
  if (huffman) rd.pos = huff.position();
  curList->push_back(std::move(dict));
  return true;
}

// A malformed header, a missing referred segment or an unavailable table skips the region without
// stopping the parse.
void JBIG2Stream::parseTextRegion(uint32_t segNum, bool immediate, const std::vector<uint32_t>& refs) {
  RegionInfo ri;
  uint32_t flags;
  if (!readRegionInfo(&ri) || !rd.u16(&flags)) return;
  // Flag bits: 0 selects Huffman, 1 refinement, 2-3 log2 of the strip size, 4-5 the reference
  // corner, 6 transposed, 7-8 the combination operator, 9 the default pixel, 10-14 the signed S
  // offset, and 15 the refinement template.
  const bool huffman = flags & 1, refine = (flags >> 1) & 1;
  const int logStrips = int((flags >> 2) & 3), refCorner = int((flags >> 4) & 3);
  const bool transposed = (flags >> 6) & 1;
  const int combOp = int((flags >> 7) & 3), defPixel = int((flags >> 9) & 1);
  int sOffset = int((flags >> 10) & 0x1F);
  // The S offset is a 5-bit two's complement value: 0x1F gives -1 and 0x10 gives -16.
  if (sOffset & 0x10) sOffset -= 0x20;
  const int rTempl = int((flags >> 15) & 1);
  uint32_t hflags = 0;
  if (huffman && !rd.u16(&hflags)) return;
  int ratx[2] = {0, 0}, raty[2] = {0, 0};
  if (refine && rTempl == 0)
    for (int i = 0; i < 2; ++i)
      if (!rd.s8(&ratx[i]) || !rd.s8(&raty[i])) return;
  uint32_t numInstances;
  if (!rd.u32(&numInstances)) return;
  if (ri.w > 0x7FFFFFFF || ri.h > 0x7FFFFFFF) return;

  std::vector<JBIG2Bitmap*> syms;
  std::vector<const JBIG2HuffTable*> userTables;
  for (uint32_t r : refs) {
    JBIG2Segment* s = lookupSegment(r);
    if (!s) return;
    if (s->kind() == JBIG2SegKind::SymbolDict) {
      for (auto& b : static_cast<JBIG2SymbolDict*>(s)->symbols) {
        // A symbol count past the budget throws JBIG2Abandon, so only this segment is left out.
        if (syms.size() >= size_t(budget_.maxSymbols)) throw JBIG2Abandon();
        syms.push_back(b.get());
      }
    } else if (s->kind() == JBIG2SegKind::CodeTable) {
      userTables.push_back(&static_cast<JBIG2CodeTable*>(s)->table);
    }
  }
  uint32_t symCodeLen = syms.size() > 1 ? bitsFor(syms.size()) : (huffman ? 1 : 0);

  TextParams tp;
  tp.huff = huffman;
  tp.refine = refine;
  tp.w = int(ri.w);
  tp.h = int(ri.h);
  tp.numInstances = numInstances;
  tp.logStrips = logStrips;
  tp.symCodeTable = nullptr;
  tp.symCodeLen = symCodeLen;
  tp.syms = &syms;
  tp.defPixel = defPixel;
  tp.combOp = combOp;
  tp.transposed = transposed;
  tp.refCorner = refCorner;
  tp.sOffset = sOffset;
  tp.refTemplate = rTempl;
  tp.atx = ratx;
  tp.aty = raty;
  tp.fs = tp.ds = tp.dt = tp.rdw = tp.rdh = tp.rdx = tp.rdy = tp.rsize = nullptr;
  JBIG2HuffTable symCodeTable;
  if (huffman) {
    size_t nextUser = 0;
    auto user = [&]() -> const JBIG2HuffTable* {
      return nextUser < userTables.size() ? userTables[nextUser++] : nullptr;
    };
    // Selectors 0 and 1 pick standard tables; 2 picks the third table only when one is given (t2
    // nonzero); any other case takes the next user table.
    auto pick = [&](int sel, int t0, int t1, int t2) -> const JBIG2HuffTable* {
      if (sel == 0) return &jbig2StandardTable(t0);
      if (sel == 1) return &jbig2StandardTable(t1);
      if (sel == 2 && t2) return &jbig2StandardTable(t2);
      return user();
    };
    tp.fs = pick(int(hflags & 3), 6, 7, 0);
    tp.ds = pick(int((hflags >> 2) & 3), 8, 9, 10);
    tp.dt = pick(int((hflags >> 4) & 3), 11, 12, 13);
    tp.rdw = pick(int((hflags >> 6) & 3), 14, 15, 0);
    tp.rdh = pick(int((hflags >> 8) & 3), 14, 15, 0);
    tp.rdx = pick(int((hflags >> 10) & 3), 14, 15, 0);
    tp.rdy = pick(int((hflags >> 12) & 3), 14, 15, 0);
    tp.rsize = ((hflags >> 14) & 1) ? user() : &jbig2StandardTable(1);
    if (!tp.fs || !tp.ds || !tp.dt || !tp.rdw || !tp.rdh || !tp.rdx || !tp.rdy || !tp.rsize) return;

    // The symbol-ID code lengths, themselves run-length coded.
    huff.setData(rd.p, rd.len);
    huff.setPosition(rd.pos);
    huffUsed = true;
    JBIG2HuffTable runTable;
    for (int i = 0; i < 32; ++i) runTable.push_back({i, huff.takeBits(4), 0, 0});
    runTable.push_back({0x103, huff.takeBits(4), 2, 0});
    runTable.push_back({0x203, huff.takeBits(4), 3, 0});
    runTable.push_back({0x20B, huff.takeBits(4), 7, 0});
    jbig2AssignCodes(runTable);
    std::vector<uint32_t> lens(syms.size(), 0);
    size_t i = 0;
    // Values up to 0x100 are literal lengths, values up to 0x200 repeat the previous length v -
    // 0x100 times, and larger values write v - 0x200 zeros. For example, 0x105 repeats five times
    // and 0x20B writes eleven zeros.
    while (i < syms.size()) {
      int v;
      if (!huff.decodeValue(&v, runTable)) return;
      if (v <= 0x100) {
        lens[i++] = uint32_t(v);
      } else if (v <= 0x200) {
        // A repeat needs a previous length: none before the first symbol.
        if (i == 0) return;
        uint32_t prev = lens[i - 1];
        // Repeats stop at the symbol count even when the run is longer.
        for (int r = 0; r < v - 0x100 && i < syms.size(); ++r) lens[i++] = prev;
      } else {
        for (int r = 0; r < v - 0x200 && i < syms.size(); ++r) lens[i++] = 0;
      }
    }
    // Each symbol index gets its decoded code length before codes are assigned; the table data
    // ends on a byte boundary.
    for (size_t s = 0; s < syms.size(); ++s) symCodeTable.push_back({int32_t(s), lens[s], 0, 0});
    jbig2AssignCodes(symCodeTable);
    huff.alignToByte();
    tp.symCodeTable = &symCodeTable;
  } else {
    prepareIntegerContexts(symCodeLen);
    startArith();
  }
  // Text regions always start refinement with fresh contexts.
  if (refine) prepareRefinementContexts(rTempl, nullptr);
  std::unique_ptr<JBIG2Bitmap> region(decodeTextRegion(tp));
  if (huffman) rd.pos = huff.position();
  if (!region) return;
  // An immediate region is composed onto the page with the operator in the low three bits of its
  // region flags; any other region is stored under its number for later segments.
  if (immediate) {
    composePage(*region, int(ri.x), int(ri.y), int(ri.flags & 7));
  } else {
    region->setSegNum(segNum);
    curList->push_back(std::move(region));
  }
}

// Decodes instances strip by strip: each strip's T is the running sum of strips * dt, and within a
// strip S advances by each placed symbol's extent plus ds plus sOffset. Bad data ends the loop
// early and the region is returned as far as it got; the region is null when its width or height
// is zero, but the data is still consumed.
JBIG2Bitmap* JBIG2Stream::decodeTextRegion(const TextParams& tp) {
  std::unique_ptr<JBIG2Bitmap> region;
  if (tp.w > 0 && tp.h > 0) {
    region.reset(new JBIG2Bitmap(0, tp.w, tp.h, &budget_));
    if (tp.defPixel) region->fillOne();  // new bitmaps start at 0
  }
  const int64_t strips = int64_t(1) << tp.logStrips;
  auto value = [&](int* v, const JBIG2HuffTable* t, MQContextStats* st) -> bool {
    return tp.huff ? huff.decodeValue(v, *t) : arithInt(v, st);
  };
  int dt;
  if (!value(&dt, tp.dt, iadt.get())) return region.release();
  // The initial dt sets the starting T: with 4 strips and dt 2, stripT starts at -8, and each
  // strip's own dt is added to it.
  int64_t stripT = -strips * dt;
  int64_t firstS = 0;
  uint32_t inst = 0;
  const std::vector<JBIG2Bitmap*>& syms = *tp.syms;
  while (inst < tp.numInstances) {
    checkNotExhausted();
    if (!value(&dt, tp.dt, iadt.get())) break;
    stripT += strips * dt;
    int dfs;
    if (!value(&dfs, tp.fs, iafs.get())) break;
    firstS += dfs;
    int64_t curS = firstS;
    for (;;) {
      // Every instance costs work, placed or not.
      budget_.spend(16);
      checkNotExhausted();
      int curT = 0;
      // With a single strip, T within the strip is always 0 and is not coded.
      if (strips > 1) {
        if (tp.huff)
          curT = int(huff.takeBits(tp.logStrips));
        else if (!arithInt(&curT, iait.get()))
          curT = 0;
      }
      int64_t t = stripT + curT;
      uint32_t id;
      if (tp.symCodeTable) {
        int v;
        // A failed code lookup gives an id past every symbol, so the instance places nothing but
        // is still counted.
        id = huff.decodeValue(&v, *tp.symCodeTable) ? uint32_t(v) : 0xFFFFFFFF;
      } else if (tp.huff) {
        id = huff.takeBits(int(tp.symCodeLen));
      } else {
        id = arith.decodeSymbolId(tp.symCodeLen, iaidStats.get());
      }
      if (id < syms.size()) {
        JBIG2Bitmap* sym = syms[id];
        std::unique_ptr<JBIG2Bitmap> refined;
        int ri = 0;
        if (tp.refine) {
          if (tp.huff)
            ri = huff.takeBit();
          else if (!arithInt(&ri, iari.get()))
            ri = 0;
        }
        if (ri) {
          int rdw, rdh, rdx, rdy;
          size_t rsizeEnd = 0;
          if (tp.huff) {
            int rsize;
            if (!huff.decodeValue(&rdw, *tp.rdw) || !huff.decodeValue(&rdh, *tp.rdh) ||
                !huff.decodeValue(&rdx, *tp.rdx) || !huff.decodeValue(&rdy, *tp.rdy) ||
                !huff.decodeValue(&rsize, *tp.rsize))
              return region.release();
            huff.alignToByte();
            rd.pos = huff.position();
            rsizeEnd = rd.pos + size_t(uint32_t(rsize));
            startArith(size_t(uint32_t(rsize)));
          } else {
            if (!arithInt(&rdw, iardw.get()) || !arithInt(&rdh, iardh.get()) || !arithInt(&rdx, iardx.get()) ||
                !arithInt(&rdy, iardy.get()))
              return region.release();
          }
          if (sym) {
            // The refined size is the symbol size plus rdw and rdh. The reference offset is half
            // of rdw plus rdx: with rdw 3 and rdx 1, dx is 2.
            int64_t rw = int64_t(sym->width()) + rdw, rh = int64_t(sym->height()) + rdh;
            if (rw > 0 && rh > 0 && rw <= 0x7FFFFFFF && rh <= 0x7FFFFFFF) {
              // Offsets past any bitmap only move the reference out of reach.
              auto clampOffset = [](int64_t v) { return int(v < -0x40000000 ? -0x40000000 : v > 0x40000000 ? 0x40000000 : v); };
              int dx = clampOffset(int64_t(rdw >> 1) + rdx), dy = clampOffset(int64_t(rdh >> 1) + rdy);
              refined.reset(decodeRefinementRegion(int(rw), int(rh), tp.refTemplate, false, sym, dx, dy, tp.atx,
                                                   tp.aty));
            }
          }
          if (tp.huff) huff.setPosition(rsizeEnd);
          // From here on, the instance uses the refined bitmap, or nothing when refinement did not
          // produce one.
          sym = refined.get();
        }
        if (sym) {
          // Reference corners 0 and 2 put the bottom row at T when not transposed, while corners 2
          // and 3 put the right column at T when transposed. For example, a symbol 10 wide at curS
          // 5 is placed at x 5 and moves curS to 14, before ds and sOffset are added.
          int64_t bw = sym->width() - 1, bh = sym->height() - 1;
          int64_t x, y;
          if (!tp.transposed) {
            x = curS;
            y = (tp.refCorner == 0 || tp.refCorner == 2) ? t - bh : t;
            curS += bw;
          } else {
            y = curS;
            x = (tp.refCorner == 2 || tp.refCorner == 3) ? t - bw : t;
            curS += bh;
          }
          budget_.spend((bw + 1) * (bh + 1) / 8 + 1);
          // Positions outside the int range are skipped, but the work has already been charged.
          if (region && x > INT32_MIN && x < INT32_MAX && y > INT32_MIN && y < INT32_MAX)
            region->composite(*sym, int(x), int(y), tp.combOp);
        }
      }
      ++inst;
      int ds;
      if (!value(&ds, tp.ds, iads.get())) break;  // out of band ends the strip
      curS += int64_t(ds) + tp.sOffset;
      // Placing the last declared instance ends decoding even in the middle of a strip.
      if (inst >= tp.numInstances) break;
    }
  }
  return region.release();
}
