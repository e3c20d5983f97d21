// Decoder of CCITT Group 3 (one- and two-dimensional) and Group 4 fax data:
// rows of packed 1-bit pixels, most significant bit first, each row starting
// on a byte boundary, white as 1 unless BlackIs1.
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

class CCITTFaxStream : public FilterStream {
 public:
  // Widest row accepted; wider Columns are cut to it before anything is
  // allocated (a row holds up to columns + 3 changing positions).
  static constexpr int maxColumns = 1 << 20;

  CCITTFaxStream(Stream* source, int k, bool endOfLine, bool encodedByteAlign, int columns,
                 int rows, bool endOfBlock, bool blackIs1);
  ~CCITTFaxStream() override;

  StreamKind streamKind() override { return streamCCITTFax; }
  void rewind() override;
  int readByte() override {
    int c = peekByte();
    outByte_ = -1;
    return c;
  }
  int peekByte() override {
    if (outByte_ < 0) outByte_ = nextByte();
    return outByte_;
  }
  int readBlock(uint8_t* buf, int n) override;
  GString* psFilterText(int level, const char* indent) override;
  bool producesBinary(bool last) override;

  int columns() const { return columns_; }

 private:
  int nextByte();
  bool decodeRow();
  void decodeTwoDimRow();
  void decodeOneDimRow();
  void finishRow();
  void renderRow();

  // Changing positions of the coding line.
  void addPixels(int a1, int black);
  void addPixelsNeg(int a1, int black);

  int readMode();
  int readRun(bool black);
  int readRunCode(bool black);

  int lookBits(int n);
  int lookBitsSlow(int n);
  void dropBits(int n);

  int k_;
  bool endOfLine_;
  bool byteAlign_;
  int columns_;
  int rows_;
  bool endOfBlock_;
  bool blackIs1_;

  bool eof_ = true;     // no more rows after the one being delivered
  bool nextTwoDim_ = false;
  int64_t row_ = 0;  // rows decoded; 64-bit so that no amount of data can overflow it
  uint32_t inBuf_ = 0;  // bit buffer, low inBits_ bits valid
  int inBits_ = 0;

  int* codingLine_ = nullptr;  // columns + 1 entries
  int* refLine_ = nullptr;     // columns + 3 entries
  int a0i_ = 0;
  int b1i_ = 0;
  bool err_ = false;

  uint8_t* rowBuf_ = nullptr;  // the current row as output bytes
  int rowBytes_ = 0;
  int rowPos_ = 0;             // next byte of rowBuf_ to deliver
  int outByte_ = -1;
};

// The filter chain's maker for "CCITTFaxDecode" / "CCF": reads K, EndOfLine,
// EncodedByteAlign, Columns, Rows, EndOfBlock and BlackIs1 from params.
Stream* makeCCITTFaxFilter(Stream* source, PdfObject* params);
