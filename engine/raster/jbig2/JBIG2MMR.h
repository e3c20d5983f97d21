#pragma once
#include <cstddef>
#include <cstdint>

class JBIG2Bitmap;

// Bit reader for MMR-coded data with the fax mode and run-length codes.
// Past the end of the data every byte reads as 0xFF.
class JBIG2MMRReader {
 public:
  void setData(const uint8_t* d, size_t len) {
    data = d;
    size = len;
    restart();
  }
  void restart() {
    pos = 0;
    bitBuf = 0;
    bitLen = 0;
  }
  // Bytes taken from the data (a byte counts once any of its bits is used).
  size_t position() const { return pos; }
  // 0 pass, 1 horizontal, 2 vertical 0, 3 right 1, 4 left 1, 5 right 2,
  // 6 left 2, 7 right 3, 8 left 3; -1 when the bits match no mode code.
  int twoDimCode();
  int whiteRunCode();
  int blackRunCode();
  uint32_t peek24();
  void skipToLength(size_t n) {
    if (pos < n) pos = n > size ? size : n;
    bitLen = 0;
  }

 private:
  // Makes at least 24 bits available.
  void fill() {
    while (bitLen <= 24) {
      bitBuf = (bitBuf << 8) | (pos < size ? data[pos] : 0xFF);
      ++pos;
      bitLen += 8;
    }
  }
  uint32_t look(int n) {
    fill();
    return uint32_t(bitBuf >> (bitLen - n)) & ((1u << n) - 1);
  }
  void drop(int n) { bitLen -= n; }
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  uint64_t bitBuf = 0;
  int bitLen = 0;

 public:
  // Bytes of data consumed by bits actually used.
  size_t bytesUsed() const { return pos - size_t(bitLen / 8); }
};

// Decodes an MMR-coded w x h region into a new bitmap (segment number 0).
// dataLen < 0: length open. Work is charged through the bitmap's budget.
JBIG2Bitmap* jbig2DecodeMMR(JBIG2MMRReader& r, int w, int h, int64_t dataLen, class JBIG2Budget* budget);
