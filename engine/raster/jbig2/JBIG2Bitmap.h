#pragma once
#include <cstdint>

class JBIG2Budget;

// Kinds of stored segments, as the type query reports them.
enum class JBIG2SegKind { Bitmap = 0, SymbolDict = 1, PatternDict = 2, CodeTable = 3 };

// A segment kept for later segments to refer to.
class JBIG2Segment {
 public:
  explicit JBIG2Segment(uint32_t segNum) : segNum_(segNum) {}
  virtual ~JBIG2Segment() = default;
  virtual JBIG2SegKind kind() const = 0;
  uint32_t segNum() const { return segNum_; }
  void setSegNum(uint32_t n) { segNum_ = n; }

 private:
  uint32_t segNum_;
};

// A 1-bit bitmap: h rows of line bytes, most significant bit first, 1 =
// black, then one zero guard byte. The memory is charged to a budget when
// one is given; sizes the budget refuses throw JBIG2Abandon (the segment is
// left out), allocation failures GMemException.
class JBIG2Bitmap : public JBIG2Segment {
 public:
  JBIG2Bitmap(uint32_t segNum, int w, int h, JBIG2Budget* budget);
  JBIG2Bitmap(uint32_t segNum, const JBIG2Bitmap& other);
  ~JBIG2Bitmap() override;
  JBIG2SegKind kind() const override { return JBIG2SegKind::Bitmap; }

  int width() const { return w; }
  int height() const { return h; }
  int lineSize() const { return line; }
  uint8_t* rows() { return data; }
  const uint8_t* rows() const { return data; }
  uint8_t* row(int y) { return data + int64_t(y) * line; }
  const uint8_t* row(int y) const { return data + int64_t(y) * line; }

  int pixelAt(int x, int y) const {
    if (x < 0 || x >= w || y < 0 || y >= h) return 0;
    return (data[int64_t(y) * line + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void setPixelAt(int x, int y) { data[int64_t(y) * line + (x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
  void clearPixelAt(int x, int y) { data[int64_t(y) * line + (x >> 3)] &= uint8_t(~(0x80 >> (x & 7))); }
  void fillZero();
  void fillOne();
  void fill(int pixel) { pixel ? fillOne() : fillZero(); }
  // Copies row b over row a (row b outside: row a becomes 0).
  void copyRow(int a, int b);
  // w x h pixels from (x, y); pixels outside this bitmap are 0.
  JBIG2Bitmap* extractRegion(int x, int y, int w, int h, JBIG2Budget* budget) const;
  // Adds rows of `pixel` below, up to newH; nothing when newH <= h.
  void growHeight(int newH, int pixel);
  // Combines src into this bitmap with its top-left pixel at (x, y):
  // 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE; other operators do nothing.
  void composite(const JBIG2Bitmap& src, int x, int y, int op);

 private:
  void allocate(JBIG2Budget* budget);
  // composite with offsets wide enough for any negated int.
  void compositeAt(const JBIG2Bitmap& src, int64_t x, int64_t y, int op);
  int w, h, line;
  uint8_t* data;
  JBIG2Budget* budget_;
  int64_t charged_;
};

// Limits on one stream's decoding: live bitmap memory, the largest single
// bitmap and the decoding work (pixels and instances). Going past one
// abandons the segment at hand.
class JBIG2Budget {
 public:
  int64_t maxBitmapBytes = int64_t(1) << 27;
  int64_t maxLiveBytes = int64_t(1) << 28;
  int64_t maxWork = int64_t(1) << 30;
  // Largest symbol or pattern count of one dictionary.
  int64_t maxSymbols = int64_t(1) << 20;

  int64_t liveBytes = 0;
  int64_t work = 0;

  // Charges n units of work; throws JBIG2Abandon past the limit.
  void spend(int64_t n);
  void charge(int64_t bytes);
  void release(int64_t bytes) { liveBytes -= bytes; }
};

// Thrown inside the decoders when a segment has to be left out.
struct JBIG2Abandon {};
