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
  struct Row;  // the coding-line state of one row, held in registers
  struct Bits {
    uint64_t buf;
    int count;
  };

  int nextByte();
  bool decodeRow(uint8_t* dest);
  void decodeTwoDimRow();
  void decodeOneDimRow();
  void finishRow();
  void renderRow(uint8_t* dest);

  int lookBits(int n);
  void dropBits(int n);
  // Tops b up: to need bits, byte by byte, when the source must not be read
  // ahead (inline image data); else as far as 64 bits hold.
  Bits refillBits(Bits b, int need);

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
  uint64_t inBuf_ = 0;  // bit buffer, low inBits_ bits valid
  int inBits_ = 0;

  // The source's bytes through a buffer of our own (unless bulkInput_ is
  // off: then straight from the source, as needed).
  static constexpr int srcBufSize = 4096;
  uint8_t* srcBuf_ = nullptr;  // srcBufSize + 8 bytes
  int srcPos_ = 0, srcEnd_ = 0;
  bool bulkInput_ = true;

  int* codingLine_ = nullptr;  // columns + 3 entries each
  int* refLine_ = nullptr;
  int a0i_ = 0;
  bool err_ = false;

  uint8_t* rowBuf_ = nullptr;  // the current row as output bytes
  uint64_t* rowWords_ = nullptr;  // the same as 64-bit words, while it is drawn
  int rowBytes_ = 0;
  int rowPos_ = 0;             // next byte of rowBuf_ to deliver
  int outByte_ = -1;
};

// The filter chain's maker for "CCITTFaxDecode" / "CCF": reads K, EndOfLine,
// EncodedByteAlign, Columns, Rows, EndOfBlock and BlackIs1 from params.
Stream* makeCCITTFaxFilter(Stream* source, PdfObject* params);
