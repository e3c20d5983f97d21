/*
 * Decodes the JBIG2 segments held in a PDF stream into one page bitmap and serves its bytes
 * inverted. rewind reads the optional globals stream and the source stream fully into memory and
 * passes both to decodeData. decodeData runs parseSegments first over the globals, filling
 * globalSegments, then over the page data, filling segments; curList selects which list new
 * dictionaries and intermediate regions join. parseSegments sends each segment's bytes through the
 * shared reader rd to a handler chosen by segment type, and the handlers share the decoders and
 * the context tables, which are prepared again for each segment. After decoding, both segment
 * lists are dropped and only pageBitmap remains, whose rows readBlock, readByte and peekByte
 * deliver.
 */
#include "engine/raster/jbig2/JBIG2Stream.h"

#include <cstring>
#include <new>

#include "engine/core/stream/FilterChain.h"
#include "engine/core/base/GMem.h"

namespace {

// Reads a whole stream into memory, from its start.
std::vector<uint8_t> readAll(Stream* s) {
  // Reads in 16 KiB blocks until readBlock returns zero or a negative count.
  std::vector<uint8_t> out;
  uint8_t buf[16384];
  for (int n; (n = s->readBlock(buf, int(sizeof buf))) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

// Large enough for the page's table, small enough for any context table.
const int kIntStats = 512;

}  // namespace

// The generic, refinement and IAID tables start with 2 contexts and are resized by the prepare
// functions before each use; each integer table gets kIntStats contexts.
JBIG2Stream::JBIG2Stream(Stream* source, PdfObject* globals) : FilterStream(source) {
  if (globals) globals->copyTo(&globals_);
  genericStats.reset(new MQContextStats(2));
  refinementStats.reset(new MQContextStats(2));
  iaidStats.reset(new MQContextStats(2));
  for (auto* t : {&iadh, &iadw, &iaex, &iaai, &iadt, &iait, &iafs, &iads, &iardx, &iardy, &iardw, &iardh, &iari})
    t->reset(new MQContextStats(kIntStats));
}

JBIG2Stream::~JBIG2Stream() {
  finish();
  globals_.release();
}

// A null dataPtr makes every read report end of data. FilterStream::finish runs only when there is
// a source, because decodeSegments builds a stream with none.
void JBIG2Stream::finish() {
  pageBitmap.reset();
  segments.clear();
  globalSegments.clear();
  dataPtr = dataEnd = nullptr;
  if (source_) FilterStream::finish();
}

// Each byte is XORed with 0xFF, so a set bitmap bit (black) is delivered as 0; returns 0 when
// there is no page or nothing is left.
int JBIG2Stream::readBlock(uint8_t* buf, int n) {
  if (n <= 0 || !dataPtr) return 0;
  int avail = int(dataEnd - dataPtr);
  if (n > avail) n = avail;
  for (int i = 0; i < n; ++i) buf[i] = uint8_t(dataPtr[i] ^ 0xFF);
  dataPtr += n;
  return n;
}

// Each rewind repeats the whole decode: the globals are read again from their start and that
// stream is finished right after.
void JBIG2Stream::rewind() {
  finish();
  std::vector<uint8_t> globalsData, data;
  if (globals_.isStream()) {
    Stream* g = globals_.streamValue();
    g->rewind();
    globalsData = readAll(g);
    g->finish();
  }
  source_->rewind();
  data = readAll(source_);
  decodeData(globalsData.data(), globalsData.size(), data.data(), data.size());
}

// Clears every piece of page state so that a second rewind starts fresh; only the work counter of
// the budget is reset, and its limits are kept.
void JBIG2Stream::decodeData(const uint8_t* g, size_t glen, const uint8_t* d, size_t dlen) {
  pageBitmap.reset();
  segments.clear();
  globalSegments.clear();
  pageW = pageH = curPageH = 0;
  pageDefPixel = pageDefCombOp = 0;
  budget_.work = 0;
  try {
    // Globals go first so that page segments can refer to their numbers through lookupSegment.
    if (g && glen) {
      curList = &globalSegments;
      parseSegments(g, glen);
    }
    curList = &segments;
    parseSegments(d, dlen);
  } catch (GMemException&) {
    // An allocation failure anywhere in the decoder: the image is empty.
    pageBitmap.reset();
  } catch (std::bad_alloc&) {
    pageBitmap.reset();
  }
  // Dictionaries and stored regions are no longer needed once the page is complete; only
  // pageBitmap survives, and its rows back dataPtr.
  segments.clear();
  globalSegments.clear();
  if (pageBitmap) {
    dataPtr = pageBitmap->rows();
    // The byte count is formed in 64 bits: a page of 100 rows with a line size of 13 gives 1300
    // bytes.
    dataEnd = dataPtr + int64_t(pageBitmap->height()) * pageBitmap->lineSize();
  } else {
    dataPtr = dataEnd = nullptr;
  }
}

// Only the four limits are copied from limits; decodeData then zeroes the work counter. The page
// is moved out to the caller, and the data pointers are cleared because the bitmap they pointed
// into now belongs to the caller.
std::unique_ptr<JBIG2Bitmap> JBIG2Stream::decodeSegments(const uint8_t* g, size_t glen, const uint8_t* d,
                                                         size_t dlen, const JBIG2Budget* limits) {
  JBIG2Stream s(nullptr, nullptr);
  if (limits) {
    s.budget_.maxBitmapBytes = limits->maxBitmapBytes;
    s.budget_.maxLiveBytes = limits->maxLiveBytes;
    s.budget_.maxWork = limits->maxWork;
    s.budget_.maxSymbols = limits->maxSymbols;
  }
  s.decodeData(g, glen, d, dlen);
  std::unique_ptr<JBIG2Bitmap> page = std::move(s.pageBitmap);
  s.dataPtr = s.dataEnd = nullptr;
  return page;
}

// Any header that is cut short ends the parse without an error; segments are handled strictly in
// the order they appear.
void JBIG2Stream::parseSegments(const uint8_t* buf, size_t len) {
  Reader hdr;
  hdr.p = buf;
  hdr.len = len;
  for (;;) {
    uint32_t segNum, flags, r, pageAssoc, dataLen;
    if (!hdr.u32(&segNum) || !hdr.u8(&flags) || !hdr.u8(&r)) return;
    // The low six flag bits are the segment type; bit 6 (0x40) selects a 4-byte page association
    // instead of 1 byte.
    uint32_t type = flags & 0x3F;
    // The top three bits of r hold a short referred-to count; the value 7 marks the long form.
    uint32_t count = r >> 5;
    if (count == 7) {
      uint32_t b1, b2, b3;
      if (!hdr.u8(&b1) || !hdr.u8(&b2) || !hdr.u8(&b3)) return;
      // The long form takes a 29-bit count from r and the next three bytes; a count of 10 skips
      // (10 + 9) / 8 = 2 bytes of retention flags.
      count = ((r << 24) | (b1 << 16) | (b2 << 8) | b3) & 0x1FFFFFFF;
      // Retention flags: (count + 9) / 8 bytes, bounded by what is there.
      size_t skip = (size_t(count) + 9) / 8;
      if (skip > hdr.left()) return;
      hdr.pos += skip;
    }
    // The width of each referred-to number follows the segment's own number: up to 256 takes 1
    // byte, up to 65536 takes 2 bytes, and otherwise 4 bytes, so segment 300 refers in 2-byte
    // numbers.
    int refSize = segNum <= 256 ? 1 : segNum <= 65536 ? 2 : 4;
    // Each referred-to number takes refSize bytes: the count is bounded by
    // the data that remains before anything is allocated for it.
    if (uint64_t(count) * refSize > hdr.left()) return;
    // The reads below ignore their results because the check above already bounded count * refSize
    // by the remaining bytes.
    std::vector<uint32_t> refs(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t v = 0;
      if (refSize == 1)
        hdr.u8(&v);
      else if (refSize == 2)
        hdr.u16(&v);
      else
        hdr.u32(&v);
      refs[i] = v;
    }
    if (flags & 0x40) {
      if (!hdr.u32(&pageAssoc)) return;
    } else {
      if (!hdr.u8(&pageAssoc)) return;
    }
    if (!hdr.u32(&dataLen)) return;
    // Region types are 4 to 7 and 20 to 43; a region arriving before any page information ends the
    // whole parse, since there is nothing to compose it onto.
    bool region = (type >= 4 && type <= 7) || (type >= 20 && type <= 43);
    if (!pageBitmap && region) return;

    // The segment's bytes: its data length, or for an immediate generic
    // region of unknown length, up to its end marker and row count.
    size_t start = hdr.pos;
    size_t segLen;
    // An unknown length is accepted only for type 38; any other segment with an unknown length
    // stops the parse.
    bool unknownLen = dataLen == 0xFFFFFFFF;
    if (unknownLen) {
      if (type != 38) return;
      segLen = hdr.left();
    } else {
      if (dataLen > hdr.left()) {
        // Truncated data: decode what is there, then stop.
        segLen = hdr.left();
      } else {
        segLen = dataLen;
      }
    }
    rd.p = buf + start;
    rd.len = segLen;
    rd.pos = 0;
    // Cleared for each segment, so the byte accounting below only counts decoders that this
    // segment actually used.
    arithUsed = huffUsed = mmrUsed = false;
    bool stop = false;
    try {
      switch (type) {
        case 0:
          // Only a failed symbol dictionary stops the parse; the other handlers return nothing,
          // and parsing goes on after them.
          if (!parseSymbolDictionary(segNum, refs)) stop = true;
          break;
        case 4: parseTextRegion(segNum, false, refs); break;
        case 6:
        case 7: parseTextRegion(segNum, true, refs); break;
        // The pattern dictionary receives the byte count actually available, while generic regions
        // receive the declared length, which can be 0xFFFFFFFF.
        case 16: parsePatternDictionary(segNum, uint32_t(segLen)); break;
        case 20: parseHalftoneRegion(segNum, false, refs); break;
        case 22:
        case 23: parseHalftoneRegion(segNum, true, refs); break;
        case 36: parseGenericRegion(segNum, false, dataLen); break;
        case 38:
        case 39: parseGenericRegion(segNum, true, dataLen); break;
        case 40: parseRefinementRegion(segNum, false, refs); break;
        case 42:
        case 43: parseRefinementRegion(segNum, true, refs); break;
        case 48: parsePageInformation(); break;
        case 53: parseCodeTable(segNum); break;
        default: break;  // end of stripe, page, file; profiles; extensions
      }
    } catch (JBIG2Abandon&) {
      // Past the budget or out of range: the segment is left out.
    }
    if (stop) return;
    if (unknownLen) {
      // The handler found the end: rd.len was cut to the segment's bytes.
      hdr.pos = start + rd.len;
      continue;
    }
    // A truncated segment is decoded as far as possible, and then the parse ends.
    if (segLen < dataLen) return;
    // Byte accounting: what the readers took, against the data length.
    size_t used = rd.pos;
    // used becomes the furthest byte reached by any decoder, counted from the segment start:
    // arithmetic and MMR positions are relative to where they started, while the Huffman decoder
    // was given the whole segment.
    if (arithUsed && arithStart + arith.position() > used) used = arithStart + arith.position();
    if (huffUsed && huff.position() > used) used = huff.position();
    if (mmrUsed && mmrStart + mmr.bytesUsed() > used) used = mmrStart + mmr.bytesUsed();
    if (used > dataLen) used = dataLen;
    // If more than 64 KiB of the declared data was left unread, the parse stops. For example,
    // dataLen 100000 with 20000 used leaves 80000 unread. Otherwise the next header starts at
    // start + dataLen, whatever was used.
    if (dataLen - used > 0x10000) return;
    hdr.pos = start + dataLen;
  }
}

bool JBIG2Stream::readRegionInfo(RegionInfo* ri) {
  // Width, height, x and y take 4 bytes each, followed by the flags byte; returns false on short
  // data.
  return rd.u32(&ri->w) && rd.u32(&ri->h) && rd.u32(&ri->x) && rd.u32(&ri->y) && rd.u8(&ri->flags);
}

void JBIG2Stream::parsePageInformation() {
  uint32_t w, h, xres, yres, flags, striping;
  if (!rd.u32(&w) || !rd.u32(&h) || !rd.u32(&xres) || !rd.u32(&yres) || !rd.u8(&flags) || !rd.u16(&striping))
    return;
  // A height of 0xFFFFFFFF means the height is unknown, and the page starts at the stripe size
  // from the low 15 bits of striping; striping 0x8040 gives 64 rows.
  uint32_t curH = h == 0xFFFFFFFF ? (striping & 0x7FFF) : h;
  if (w > 0x7FFFFFFF || curH > 0x7FFFFFFF) return;
  int defPixel = (flags >> 2) & 1;
  // An open page may start with no rows; it grows with its regions.
  std::unique_ptr<JBIG2Bitmap> page;
  // A zero height is accepted only for an unknown-height page, which then starts with one row.
  if (curH == 0) {
    if (h != 0xFFFFFFFF) return;
    page.reset(new JBIG2Bitmap(0, int(w), 1, &budget_));
    curH = 1;
  } else {
    page.reset(new JBIG2Bitmap(0, int(w), int(curH), &budget_));
  }
  if (defPixel) page->fillOne();  // new bitmaps start at 0
  pageW = w;
  pageH = h;
  curPageH = curH;
  pageDefPixel = defPixel;
  // Bit 2 of the flags is the default pixel, and bits 3 and 4 are the default combination
  // operator.
  pageDefCombOp = (flags >> 3) & 3;
  pageBitmap = std::move(page);
}

// Only a page of unknown height grows: it grows to the bottom of the region and fills new rows
// with the default pixel. With curPageH 64, a region at y 60 with height 20 grows the page to 80
// rows. A page of known height never grows.
void JBIG2Stream::composePage(JBIG2Bitmap& region, int x, int y, int op) {
  if (!pageBitmap) return;
  if (pageH == 0xFFFFFFFF) {
    int64_t bottom = int64_t(y) + region.height();
    if (bottom > int64_t(curPageH) && bottom < 0x7FFFFFFF) {
      pageBitmap->growHeight(int(bottom), pageDefPixel);
      curPageH = uint32_t(pageBitmap->height());
    }
  }
  pageBitmap->composite(region, x, y, op);
}

void JBIG2Stream::parseCodeTable(uint32_t segNum) {
  std::unique_ptr<JBIG2CodeTable> t(new JBIG2CodeTable(segNum));
  size_t used;
  // rd.pos advances by the bytes the table reader consumed even when it fails; only a table that
  // was read correctly is stored.
  bool ok = jbig2ReadCodeTable(rd.p + rd.pos, rd.left(), &t->table, &used);
  rd.pos += used;
  if (ok) curList->push_back(std::move(t));
}

// Global segments are searched first, and the first match in a list wins.
JBIG2Segment* JBIG2Stream::lookupSegment(uint32_t n) {
  for (auto& s : globalSegments)
    if (s->segNum() == n) return s.get();
  for (auto& s : segments)
    if (s->segNum() == n) return s.get();
  return nullptr;
}

// Removes only the first segment with number n, searching the globals before the page segments.
void JBIG2Stream::dropSegment(uint32_t n) {
  for (auto* list : {&globalSegments, &segments}) {
    for (size_t i = 0; i < list->size(); ++i) {
      if ((*list)[i]->segNum() == n) {
        list->erase(list->begin() + long(i));
        return;
      }
    }
  }
}

void JBIG2Stream::startArith(size_t len) {
  // The start offset is recorded for the byte accounting in parseSegments; the length is clipped
  // to the bytes left in the segment.
  arithStart = rd.pos;
  arith.setData(rd.p + rd.pos, len < rd.left() ? len : rd.left());
  arith.clearLimit();
  arith.begin();
  arithUsed = true;
}

void JBIG2Stream::checkNotExhausted() {
  const int kMaxFill = 4096;
  // The limit is 4096 fill bytes for either active decoder, checked only for decoders this segment
  // has started.
  if ((arithUsed && arith.fillBytes() > kMaxFill) || (huffUsed && huff.fillBytes() > size_t(kMaxFill)))
    throw JBIG2Abandon();
}

// A false return is an out-of-band value, which callers treat as the end of a run or class; a
// value out of range throws instead.
bool JBIG2Stream::arithInt(int* v, MQContextStats* stats) {
  bool ok = arith.decodeInteger(v, stats);
  if (arith.rangeError()) throw JBIG2Abandon();
  return ok;
}

void JBIG2Stream::prepareGenericContexts(int templ, const MQContextStats* retained) {
  // The context count follows the template: 0 has 65536 contexts (16 bits), 1 has 8192, and 2 and
  // 3 have 1024 each. Retained contexts are copied only when their size matches; otherwise the
  // table is zeroed. An existing allocation of the right size is reused.
  static const int sizes[4] = {1 << 16, 1 << 13, 1 << 10, 1 << 10};
  int n = sizes[templ & 3];
  if (retained && retained->size == n) {
    if (genericStats->size == n)
      genericStats->copyFrom(*retained);
    else
      genericStats.reset(retained->copy());
  } else if (genericStats->size == n) {
    genericStats->reset();
  } else {
    genericStats.reset(new MQContextStats(n));
  }
}

void JBIG2Stream::prepareRefinementContexts(int templ, const MQContextStats* retained) {
  // Refinement template 1 uses 1024 contexts and template 0 uses 8192.
  int n = (templ & 1) ? 1 << 10 : 1 << 13;
  if (retained && retained->size == n) {
    if (refinementStats->size == n)
      refinementStats->copyFrom(*retained);
    else
      refinementStats.reset(retained->copy());
  } else if (refinementStats->size == n) {
    refinementStats->reset();
  } else {
    refinementStats.reset(new MQContextStats(n));
  }
}

void JBIG2Stream::prepareIntegerContexts(uint32_t symCodeLen) {
  for (auto* t : {&iadh, &iadw, &iaex, &iaai, &iadt, &iait, &iafs, &iads, &iardx, &iardy, &iardw, &iardh, &iari})
    (*t)->reset();
  // IAID needs 2^(symCodeLen + 1) contexts, so a 3-bit code needs 16; the integer tables are
  // zeroed for every dictionary and text region.
  int n = 1 << (symCodeLen + 1);
  if (iaidStats->size == n)
    iaidStats->reset();
  else
    iaidStats.reset(new MQContextStats(n));
}

namespace {
Stream* makeJBIG2(Stream* source, PdfObject* params) {
  PdfObject globals;
  // The globals come from the JBIG2Globals entry when the parameters are a dictionary; the stream
  // keeps its own copy, so the local object is released afterwards.
  if (params && params->isDict()) params->dictLookup("JBIG2Globals", &globals);
  Stream* s = new JBIG2Stream(source, &globals);
  globals.release();
  return s;
}
}  // namespace

void installJBIG2Filter() { setFilterMaker(PluggedFilter::JBIG2, makeJBIG2); }
