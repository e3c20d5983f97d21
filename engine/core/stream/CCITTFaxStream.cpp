#include "engine/core/stream/CCITTFaxStream.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "engine/core/stream/FaxCodes.h"
#include "engine/core/stream/FilterChain.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"

namespace {

using namespace faxcodes;

constexpr int eolCode = 0x001;  // 000000000001

}  // namespace

#if defined(__GNUC__)
#define PG_FAX_INLINE inline __attribute__((always_inline))
#else
#define PG_FAX_INLINE inline
#endif

CCITTFaxStream::CCITTFaxStream(Stream* source, int k, bool endOfLine, bool encodedByteAlign,
                               int columns, int rows, bool endOfBlock, bool blackIs1)
    : FilterStream(source),
      k_(k),
      endOfLine_(endOfLine),
      byteAlign_(encodedByteAlign),
      columns_(columns <= 0 ? 1 : (columns > maxColumns ? maxColumns : columns)),
      rows_(rows < 0 ? 0 : rows),
      endOfBlock_(endOfBlock),
      blackIs1_(blackIs1) {
  // Both columns + 3: they swap roles row by row.
  codingLine_ = static_cast<int*>(checkedAllocArray(columns_ + 3, sizeof(int)));
  refLine_ = static_cast<int*>(checkedAllocArray(columns_ + 3, sizeof(int)));
  rowBytes_ = (columns_ + 7) / 8;
  rowBuf_ = static_cast<uint8_t*>(checkedAlloc(rowBytes_));
  rowWords_ = static_cast<uint64_t*>(checkedAllocArray((columns_ + 63) >> 6, sizeof(uint64_t)));
  srcBuf_ = static_cast<uint8_t*>(checkedAlloc(srcBufSize + 8));
  codingLine_[0] = columns_;
  rowPos_ = rowBytes_;
  // Inline image data sits in the middle of a content stream, whose reader
  // goes on after the image: read it only byte by byte, as needed.
  BaseStream* root = source->rootStream();
  bulkInput_ = !(root && typeid(*root) == typeid(EmbedStream));
}

CCITTFaxStream::~CCITTFaxStream() {
  checkedFree(codingLine_);
  checkedFree(refLine_);
  checkedFree(rowBuf_);
  checkedFree(rowWords_);
  checkedFree(srcBuf_);
}

void CCITTFaxStream::rewind() {
  source_->rewind();
  srcPos_ = srcEnd_ = 0;
  eof_ = false;
  row_ = 0;
  nextTwoDim_ = k_ < 0;
  inBuf_ = 0;
  inBits_ = 0;
  codingLine_[0] = columns_;
  a0i_ = 0;
  rowPos_ = rowBytes_;
  outByte_ = -1;

  // Fill bits, then an optional leading EOL.
  int code;
  while ((code = lookBits(12)) == 0) dropBits(1);
  if (code == eolCode) dropBits(12);
  if (k_ > 0) {
    nextTwoDim_ = lookBits(1) == 0;
    dropBits(1);
  }
  // An empty source has no rows at all, not one row made of end-of-data runs.
  if (lookBits(1) < 0) eof_ = true;
}

// ---- Bit access ----

CCITTFaxStream::Bits CCITTFaxStream::refillBits(Bits b, int need) {
  if (!bulkInput_) {
    while (b.count < need) {
      int c = source_->readByte();
      if (c < 0) break;
      b.buf = (b.buf << 8) | uint64_t(c);
      b.count += 8;
    }
    return b;
  }
  while (b.count <= 56) {
    if (srcEnd_ - srcPos_ >= 8) {
      // As many whole bytes as fit, in one load.
      int nb = (64 - b.count) >> 3;
      uint64_t w;
      std::memcpy(&w, srcBuf_ + srcPos_, 8);
      w = __builtin_bswap64(w);
      b.buf = nb == 8 ? w : (b.buf << (8 * nb)) | (w >> (64 - 8 * nb));
      b.count += 8 * nb;
      srcPos_ += nb;
      break;
    }
    if (srcPos_ >= srcEnd_) {
      srcPos_ = 0;
      srcEnd_ = source_->readBlock(srcBuf_, srcBufSize);
      if (srcEnd_ <= 0) {
        srcEnd_ = 0;
        break;
      }
      continue;
    }
    b.buf = (b.buf << 8) | uint64_t(srcBuf_[srcPos_++]);
    b.count += 8;
  }
  return b;
}

// The next n bits (n <= 16), most significant first; bits missing at the end
// of the source read as 0, and -1 means the source is used up.
int CCITTFaxStream::lookBits(int n) {
  if (inBits_ < n) {
    Bits b = refillBits(Bits{inBuf_, inBits_}, n);
    inBuf_ = b.buf;
    inBits_ = b.count;
    if (inBits_ < n) {
      if (inBits_ == 0) return -1;
      return int((inBuf_ << (n - inBits_)) & ((1u << n) - 1));
    }
  }
  return int((inBuf_ >> (inBits_ - n)) & ((1u << n) - 1));
}

void CCITTFaxStream::dropBits(int n) { inBits_ = n > inBits_ ? 0 : inBits_ - n; }

// The row decoders' state as locals: the bit buffer, the coding line and
// its index, the error flag. Nothing here takes the address of the state,
// so it stays in registers while the coding line is written.
struct CCITTFaxStream::Row {
  CCITTFaxStream& s;
  uint64_t buf;
  int count;
  int* const cl;
  int a0i;
  int last;  // cl[a0i], kept out of memory: the next step depends on it
  const int columns;
  bool err;

  explicit Row(CCITTFaxStream& st)
      : s(st), buf(st.inBuf_), count(st.inBits_), cl(st.codingLine_), a0i(st.a0i_), last(0),
        columns(st.columns_), err(st.err_) {}
  void start() {
    cl[0] = 0;
    a0i = 0;
    last = 0;
  }
  void store() {
    s.inBuf_ = buf;
    s.inBits_ = count;
    s.a0i_ = a0i;
    s.err_ = err;
  }

  PG_FAX_INLINE int look(int n) {
    if (count < n) {
      Bits b = s.refillBits(Bits{buf, count}, n);
      buf = b.buf;
      count = b.count;
      if (count < n) {
        if (count == 0) return -1;
        return int((buf << (n - count)) & ((1u << n) - 1));
      }
    }
    return int((buf >> (count - n)) & ((1u << n) - 1));
  }
  PG_FAX_INLINE void drop(int n) { count = n > count ? 0 : count - n; }

  PG_FAX_INLINE int readMode() {
    int code = look(7);
    if (code < 0) return -1;
    const FaxEntry& e = modeTable[code];
    if (e.len == 0) return -1;
    drop(e.len);
    return e.value;
  }

  // A code that matches nothing costs one bit and counts as a run of 1, so
  // a damaged row always makes progress.
  template <bool Black>
  PG_FAX_INLINE int readRunCode() {
    int code = look(Black ? 13 : 12);
    if (code < 0) return 1;
    const FaxEntry& e = Black ? blackTable[code] : whiteTable[code];
    if (e.len == 0) {
      err = true;
      drop(1);
      return 1;
    }
    drop(e.len);
    return e.value;
  }

  // One run: make-up codes add up until a terminating code (below 64).
  template <bool Black>
  PG_FAX_INLINE int readRun() {
    int run = 0;
    for (;;) {
      int c = readRunCode<Black>();
      run += c;
      // Anything past the row is cut later; keep the sum from overflowing.
      if (run > columns) run = columns + 1;
      if (c < 64) return run;
    }
  }

  // ---- Coding line ----
  // cl[i] is where run i ends; runs alternate white (even i) and black (odd
  // i) from position 0. Entries after the first strictly increase and never
  // pass columns, so a0i stays within 0..columns.

  PG_FAX_INLINE void addPixels(int a1, int black) {
    if (a1 <= last) return;
    if (a1 > columns) {
      err = true;
      a1 = columns;
    }
    if ((a0i & 1) != black) {
      if (a0i >= columns) {  // cannot happen while the entries increase; keep the write bounded
        err = true;
        return;
      }
      ++a0i;
    }
    cl[a0i] = a1;
    last = a1;
  }

  // A vertical-left step may land left of the last change; the entries it
  // passes are taken back. The index never goes below 0.
  PG_FAX_INLINE void addPixelsNeg(int a1, int black) {
    if (a1 > last) {
      addPixels(a1, black);
      return;
    }
    if (a1 == last) return;
    if (a1 < 0) {
      err = true;
      a1 = 0;
    }
    while (a0i > 0 && a1 <= cl[a0i - 1]) --a0i;
    cl[a0i] = a1;
    last = a1;
  }
};

// ---- Rows ----

void CCITTFaxStream::decodeTwoDimRow() {
  // The previous row becomes the reference line (the two arrays change
  // roles), with two end entries so that b1 and b2 always exist.
  int n = a0i_;
  std::swap(codingLine_, refLine_);
  refLine_[n + 1] = columns_;
  refLine_[n + 2] = columns_;

  Row r(*this);
  const int* const ref = refLine_;
  const int columns = columns_;
  r.start();
  int b1i = 0;
  int black = 0;
  int a0 = -1;  // imaginary white element before the row
  while (r.last < columns) {
    // b1: first change right of a0 to the colour opposite a0's.
    while (b1i > 0 && ref[b1i - 1] > a0) --b1i;
    if ((b1i & 1) != black) ++b1i;
    // a0 < columns here, and the end entries hold columns, so the search
    // stops there without a bound of its own.
    while (ref[b1i] <= a0) b1i += 2;
    int b1 = ref[b1i];

    int mode = r.readMode();
    if (mode >= modeV0) {
      // The vertical modes, by far the commonest, differ only in the step
      // from b1: taken from a table rather than a jump. Right of a0 (V0 and
      // VR steps always are) the left-step path is the plain one.
      static constexpr int8_t verticalStep[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
      r.addPixelsNeg(b1 + verticalStep[mode], black);
      black ^= 1;
    } else if (mode == modeHoriz) {
      int start = r.last;
      int run1, run2;
      if (black) {
        run1 = r.readRun<true>();
        run2 = r.readRun<false>();
      } else {
        run1 = r.readRun<false>();
        run2 = r.readRun<true>();
      }
      r.addPixels(start + run1, black);
      r.addPixels(start + run1 + run2, black ^ 1);
    } else if (mode == modePass) {
      r.addPixels(ref[b1i + 1], black);
    } else {
      // No mode code can be read: the rest of the row is white and the
      // image ends here.
      r.addPixels(columns, 0);
      eof_ = true;
    }
    a0 = r.last;
  }
  r.store();
}

void CCITTFaxStream::decodeOneDimRow() {
  Row r(*this);
  const int columns = columns_;
  r.start();
  int black = 0;
  while (r.last < columns) {
    int run = black ? r.readRun<true>() : r.readRun<false>();
    r.addPixels(r.last + run, black);
    black ^= 1;
  }
  r.store();
}

// Decodes the next row into dest (rowBytes_ bytes); false when the data
// ended without a row to deliver.
bool CCITTFaxStream::decodeRow(uint8_t* dest) {
  err_ = false;
  if (nextTwoDim_) {
    decodeTwoDimRow();
  } else {
    decodeOneDimRow();
  }

  if (byteAlign_) {
    // Aligned Group 3 data puts its fill bits before the EOL so that the EOL
    // ends on a byte boundary; its first zeros often share a byte with the
    // end of the row, and cutting to the boundary there would split it. So
    // when an EOL follows the fill, it is the alignment.
    bool eolNext = false;
    if (k_ >= 0) {
      int code;
      while ((code = lookBits(12)) == 0) dropBits(1);
      eolNext = code == eolCode;
    }
    if (!eolNext) dropBits(inBits_ & 7);
  }

  bool gotEOL = false;
  if (!endOfBlock_ && row_ + 1 == rows_) {
    eof_ = true;
  } else {
    int code;
    while ((code = lookBits(12)) == 0) dropBits(1);
    if (code == eolCode) {
      dropBits(12);
      gotEOL = true;
    } else if (code < 0) {
      eof_ = true;
    }
  }

  if (!eof_ && k_ > 0) {
    nextTwoDim_ = lookBits(1) == 0;
    dropBits(1);
  }

  if (endOfBlock_ && gotEOL && lookBits(12) == eolCode) {
    // End of block: the second EOL of an EOFB, or the rest of the six EOLs
    // of a return-to-control sequence.
    dropBits(12);
    if (k_ > 0) dropBits(1);
    if (k_ >= 0) {
      for (int i = 0; i < 4; ++i) {
        dropBits(12);
        if (k_ > 0) dropBits(1);
      }
    }
    eof_ = true;
  } else if (err_ && endOfLine_ && !gotEOL) {
    // Resynchronise on the next EOL (an EOL right after the row already
    // did that).
    for (;;) {
      int code = lookBits(13);
      if (code < 0) {
        eof_ = true;
        return false;
      }
      if ((code >> 1) == eolCode) break;
      dropBits(1);
    }
    dropBits(12);
    if (k_ > 0) {
      nextTwoDim_ = lookBits(1) == 0;
      dropBits(1);
    }
  }

  renderRow(dest);
  ++row_;
  return true;
}

// White runs become 1 bits, black runs 0 bits; the bits after the last
// column are 0 before the BlackIs1 inversion. The runs are set in 64-bit
// words (pixel 0 the top bit), then stored most significant byte first.
void CCITTFaxStream::renderRow(uint8_t* dest) {
  int nWords = (columns_ + 63) >> 6;
  std::memset(rowWords_, 0, size_t(nWords) * sizeof(uint64_t));
  const int* cl = codingLine_;
  int start = 0;
  for (int i = 0; i <= a0i_; i += 2) {
    int end = cl[i];
    if (end > start) {
      int w0 = start >> 6, w1 = (end - 1) >> 6;
      uint64_t first = ~uint64_t(0) >> (start & 63);
      uint64_t last = ~uint64_t(0) << (63 - ((end - 1) & 63));
      if (w0 == w1) {
        rowWords_[w0] |= first & last;
      } else {
        rowWords_[w0] |= first;
        for (int w = w0 + 1; w < w1; ++w) rowWords_[w] = ~uint64_t(0);
        rowWords_[w1] |= last;
      }
    }
    if (i + 1 > a0i_) break;
    start = cl[i + 1];
  }
  uint64_t flip = blackIs1_ ? ~uint64_t(0) : 0;
  int whole = rowBytes_ >> 3;
  for (int w = 0; w < whole; ++w) {
    uint64_t v = __builtin_bswap64(rowWords_[w]) ^ flip;
    std::memcpy(dest + size_t(w) * 8, &v, 8);
  }
  if (whole < nWords) {
    uint64_t v = rowWords_[whole] ^ flip;
    for (int i = whole * 8; i < rowBytes_; ++i, v <<= 8) dest[i] = uint8_t(v >> 56);
  }
}

int CCITTFaxStream::nextByte() {
  if (rowPos_ >= rowBytes_) {
    if (eof_ || !decodeRow(rowBuf_)) return -1;
    rowPos_ = 0;
  }
  return rowBuf_[rowPos_++];
}

int CCITTFaxStream::readBlock(uint8_t* buf, int n) {
  int done = 0;
  if (n > 0 && outByte_ >= 0) {
    buf[done++] = uint8_t(outByte_);
    outByte_ = -1;
  }
  while (done < n) {
    if (rowPos_ >= rowBytes_) {
      if (eof_) break;
      if (n - done >= rowBytes_) {
        // A whole row fits: drawn straight into the caller's bytes.
        if (!decodeRow(buf + done)) break;
        done += rowBytes_;
        continue;
      }
      if (!decodeRow(rowBuf_)) break;
      rowPos_ = 0;
    }
    int chunk = rowBytes_ - rowPos_;
    if (chunk > n - done) chunk = n - done;
    std::memcpy(buf + done, rowBuf_ + rowPos_, size_t(chunk));
    rowPos_ += chunk;
    done += chunk;
  }
  return done;
}

GString* CCITTFaxStream::psFilterText(int level, const char* indent) {
  if (level < 2) return nullptr;
  GString* s = source_->psFilterText(level, indent);
  if (!s) return nullptr;
  s->appendCStr(indent);
  s->appendCStr("<< ");
  if (k_ != 0) s->appendFormat("/K {0:d} ", k_);
  if (endOfLine_) s->appendCStr("/EndOfLine true ");
  if (byteAlign_) s->appendCStr("/EncodedByteAlign true ");
  s->appendFormat("/Columns {0:d} ", columns_);
  if (rows_ != 0) s->appendFormat("/Rows {0:d} ", rows_);
  if (!endOfBlock_) s->appendCStr("/EndOfBlock false ");
  if (blackIs1_) s->appendCStr("/BlackIs1 true ");
  s->appendCStr(">> /CCITTFaxDecode filter\n");
  return s;
}

bool CCITTFaxStream::producesBinary(bool last) { return source_->producesBinary(true); }

Stream* makeCCITTFaxFilter(Stream* source, PdfObject* params) {
  return new CCITTFaxStream(source, filterParamInt(params, "K", 0),
                            filterParamBool(params, "EndOfLine", false),
                            filterParamBool(params, "EncodedByteAlign", false),
                            filterParamInt(params, "Columns", 1728), filterParamInt(params, "Rows", 0),
                            filterParamBool(params, "EndOfBlock", true),
                            filterParamBool(params, "BlackIs1", false));
}
