#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One line of a Huffman table: values from `value` on, chosen by `prefix`
// of prefixLen bits, followed by rangeLen bits of offset.
struct JBIG2HuffLine {
  int32_t value;
  uint32_t prefixLen;
  uint32_t rangeLen;
  uint32_t prefix;
};

const uint32_t jbig2HuffLow = 0xFFFFFFFD;  // lower-range line: value - offset
const uint32_t jbig2HuffOOB = 0xFFFFFFFE;  // out-of-band line
const uint32_t jbig2HuffEOT = 0xFFFFFFFF;  // end of the table

// A table: the lines in prefix order, ending with the end line.
using JBIG2HuffTable = std::vector<JBIG2HuffLine>;

// Canonical code assignment: orders the lines by prefix length (equal
// lengths keep their order), drops lines of length 0, gives each its code
// and appends the end line.
void jbig2AssignCodes(JBIG2HuffTable& lines);

// Standard table B.n (1..15), codes assigned.
const JBIG2HuffTable& jbig2StandardTable(int n);

// Reads a code table segment's data into *table (codes assigned); false
// when the data is short or a range length is past 32 bits. The line count
// is bounded by the bits the data holds. *used: bytes taken.
bool jbig2ReadCodeTable(const uint8_t* data, size_t len, JBIG2HuffTable* table, size_t* used);

// Bit reader over one segment's bytes; past the end every byte reads 0xFF
// and is not counted.
class JBIG2HuffDecoder {
 public:
  void setData(const uint8_t* d, size_t len) {
    data = d;
    size = len;
    pos = 0;
    buf = 0;
    bufLen = 0;
    fill = 0;
  }
  // Bytes taken from the data.
  size_t position() const { return pos; }
  void setPosition(size_t p) {
    pos = p > size ? size : p;
    bufLen = 0;
  }
  // n bits (0..32), most significant first.
  uint32_t takeBits(int n);
  int takeBit() {
    if (bufLen == 0) {
      buf = nextByte();
      bufLen = 8;
    }
    --bufLen;
    return (buf >> bufLen) & 1;
  }
  void alignToByte() { bufLen = 0; }
  // Bytes read past the end of the data (as 0xFF).
  size_t fillBytes() const { return fill; }
  // False for out of band, or when the bits match no line.
  bool decodeValue(int* value, const JBIG2HuffTable& table);

 private:
  uint32_t nextByte() {
    if (pos < size) return data[pos++];
    ++fill;
    return 0xFF;
  }
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  uint32_t buf = 0;
  int bufLen = 0;
  size_t fill = 0;
};
