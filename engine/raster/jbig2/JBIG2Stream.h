#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"
#include "engine/raster/jbig2/JBIG2Bitmap.h"
#include "engine/raster/jbig2/JBIG2Huffman.h"
#include "engine/raster/jbig2/JBIG2MMR.h"
#include "engine/raster/mq/MQArithDecoder.h"

class JBIG2SymbolDict : public JBIG2Segment {
 public:
  JBIG2SymbolDict(uint32_t segNum) : JBIG2Segment(segNum) {}
  JBIG2SegKind kind() const override { return JBIG2SegKind::SymbolDict; }
  std::vector<std::unique_ptr<JBIG2Bitmap>> symbols;
  std::unique_ptr<MQContextStats> genericStats, refinementStats;
};

class JBIG2PatternDict : public JBIG2Segment {
 public:
  JBIG2PatternDict(uint32_t segNum) : JBIG2Segment(segNum) {}
  JBIG2SegKind kind() const override { return JBIG2SegKind::PatternDict; }
  std::vector<std::unique_ptr<JBIG2Bitmap>> patterns;
};

class JBIG2CodeTable : public JBIG2Segment {
 public:
  JBIG2CodeTable(uint32_t segNum) : JBIG2Segment(segNum) {}
  JBIG2SegKind kind() const override { return JBIG2SegKind::CodeTable; }
  JBIG2HuffTable table;
};

// The JBIG2Decode filter: decodes the embedded JBIG2 segments of the stream
// (after those of the optional globals stream) into one page and delivers
// its rows inverted (a black pixel reads as a 0 bit).
//
// The whole data is read into memory and each segment is decoded from its
// own bytes only. Damaged data stops the parse and the stream delivers the
// page as far as it got; a segment past the decoding budget is left out; an
// allocation failure leaves the stream empty.
class JBIG2Stream : public FilterStream {
 public:
  // globals: the JBIG2Globals value (copied; used when it is a stream).
  JBIG2Stream(Stream* source, PdfObject* globals);
  ~JBIG2Stream() override;

  StreamKind streamKind() override { return streamJBIG2; }
  void rewind() override;
  void finish() override;
  int readByte() override { return dataPtr < dataEnd ? (*dataPtr++ ^ 0xFF) : -1; }
  int peekByte() override { return dataPtr < dataEnd ? (*dataPtr ^ 0xFF) : -1; }
  int readBlock(uint8_t* buf, int n) override;
  GString* psFilterText(int level, const char* indent) override { return nullptr; }
  bool producesBinary(bool last) override { return true; }

  // Decoding limits for the next rewind (tests and fuzzing lower them).
  JBIG2Budget& budget() { return budget_; }
  const JBIG2Bitmap* page() const { return pageBitmap.get(); }
  int pageWidth() const { return pageBitmap ? pageBitmap->width() : 0; }
  int pageHeight() const { return pageBitmap ? pageBitmap->height() : 0; }

  // Decodes raw segments (embedded organisation) without a PDF around them:
  // for tools, tests and fuzzing. Returns the page or null.
  static std::unique_ptr<JBIG2Bitmap> decodeSegments(const uint8_t* globals, size_t globalsLen,
                                                     const uint8_t* data, size_t len, const JBIG2Budget* limits);

 private:
  struct Reader {
    const uint8_t* p = nullptr;
    size_t len = 0;
    size_t pos = 0;
    bool u8(uint32_t* v) {
      if (pos + 1 > len) return false;
      *v = p[pos++];
      return true;
    }
    bool s8(int* v) {
      if (pos + 1 > len) return false;
      *v = int8_t(p[pos++]);
      return true;
    }
    bool u16(uint32_t* v) {
      if (len - pos < 2 || pos > len) return false;
      *v = (uint32_t(p[pos]) << 8) | p[pos + 1];
      pos += 2;
      return true;
    }
    bool u32(uint32_t* v) {
      if (pos > len || len - pos < 4) return false;
      *v = (uint32_t(p[pos]) << 24) | (uint32_t(p[pos + 1]) << 16) | (uint32_t(p[pos + 2]) << 8) | p[pos + 3];
      pos += 4;
      return true;
    }
    size_t left() const { return pos < len ? len - pos : 0; }
  };

  struct RegionInfo {
    uint32_t w, h, x, y, flags;
  };

  void decodeData(const uint8_t* g, size_t glen, const uint8_t* d, size_t dlen);
  // Parses and decodes the segments of buf into curList.
  void parseSegments(const uint8_t* buf, size_t len);
  bool readRegionInfo(RegionInfo* ri);
  void parsePageInformation();
  void parseCodeTable(uint32_t segNum);
  void parseGenericRegion(uint32_t segNum, bool immediate, uint32_t length);
  void parseRefinementRegion(uint32_t segNum, bool immediate, const std::vector<uint32_t>& refs);
  void parsePatternDictionary(uint32_t segNum, uint32_t length);
  void parseHalftoneRegion(uint32_t segNum, bool immediate, const std::vector<uint32_t>& refs);
  bool parseSymbolDictionary(uint32_t segNum, const std::vector<uint32_t>& refs);
  void parseTextRegion(uint32_t segNum, bool immediate, const std::vector<uint32_t>& refs);

 public:
  // Region decoding procedures (public for the tests).
  JBIG2Bitmap* decodeGenericRegion(bool mmr, int w, int h, int templ, bool tpgdon, const JBIG2Bitmap* skip,
                                   const int* atx, const int* aty, int64_t mmrDataLen);
  JBIG2Bitmap* decodeRefinementRegion(int w, int h, int templ, bool tpgron, const JBIG2Bitmap* ref, int dx,
                                      int dy, const int* atx, const int* aty);

 private:
  struct TextParams {
    bool huff, refine;
    int w, h;
    uint32_t numInstances;
    int logStrips;
    const JBIG2HuffTable* symCodeTable;
    uint32_t symCodeLen;
    std::vector<JBIG2Bitmap*>* syms;
    int defPixel, combOp;
    bool transposed;
    int refCorner, sOffset;
    const JBIG2HuffTable *fs, *ds, *dt, *rdw, *rdh, *rdx, *rdy, *rsize;
    int refTemplate;
    const int *atx, *aty;
  };
  JBIG2Bitmap* decodeTextRegion(const TextParams& tp);
  void prepareGenericContexts(int templ, const MQContextStats* retained);
  void prepareRefinementContexts(int templ, const MQContextStats* retained);
  void prepareIntegerContexts(uint32_t symCodeLen);
  // Starts the arithmetic decoder at the reader's position, over the rest
  // of the segment or over its next `len` bytes.
  void startArith(size_t len = SIZE_MAX);
  // Integer procedures that abandon the segment on a value past the int range.
  bool arithInt(int* v, MQContextStats* stats);
  // Throws JBIG2Abandon once the segment's coded data ran dry long ago:
  // loops that only end on decoded values (height classes, export runs,
  // strips) would otherwise go on over the 0xFF fill.
  void checkNotExhausted();
  JBIG2Segment* lookupSegment(uint32_t n);
  void dropSegment(uint32_t n);
  void composePage(JBIG2Bitmap& region, int x, int y, int op);

  PdfObject globals_;
  uint32_t pageW = 0, pageH = 0, curPageH = 0;
  int pageDefPixel = 0, pageDefCombOp = 0;
  std::unique_ptr<JBIG2Bitmap> pageBitmap;
  std::vector<std::unique_ptr<JBIG2Segment>> segments, globalSegments;
  std::vector<std::unique_ptr<JBIG2Segment>>* curList = nullptr;
  const uint8_t* dataPtr = nullptr;
  const uint8_t* dataEnd = nullptr;

  Reader rd;               // the current segment's data
  size_t arithStart = 0;   // where the arithmetic decoder started in it
  bool arithUsed = false;
  MQArithDecoder arith;
  JBIG2HuffDecoder huff;
  bool huffUsed = false;
  JBIG2MMRReader mmr;
  size_t mmrStart = 0;
  bool mmrUsed = false;

  std::unique_ptr<MQContextStats> genericStats, refinementStats, iaidStats;
  std::unique_ptr<MQContextStats> iadh, iadw, iaex, iaai, iadt, iait, iafs, iads, iardx, iardy, iardw, iardh,
      iari;
  JBIG2Budget budget_;
};

// Installs the JBIG2Decode maker in the core's filter chain.
void installJBIG2Filter();
