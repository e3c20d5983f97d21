// Decoder of JPEG (DCT) images with Huffman coding: baseline, extended
// sequential and progressive, 8-bit samples, 1 to 4 components. Delivers the
// samples row by row, top row first, the components of a pixel side by side,
// after the YCbCr / YCCK colour transform when the image asks for it.
//
// Anything wrong in the headers leaves the stream empty; damaged entropy data
// ends the image at the MCU row where it is found.
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

class DCTStream : public FilterStream {
 public:
  // colorTransform: the "ColorTransform" parameter, -1 when absent (the
  // image decides).
  DCTStream(Stream* source, int colorTransform);
  ~DCTStream() override;

  StreamKind streamKind() override { return streamDCT; }
  void rewind() override;
  void finish() override;
  int readByte() override {
    if (outPos_ >= outEnd_ && !fillOutput()) return -1;
    return outBuf_[outPos_++];
  }
  int peekByte() override {
    if (outPos_ >= outEnd_ && !fillOutput()) return -1;
    return outBuf_[outPos_];
  }
  int readBlock(uint8_t* buf, int n) override;
  GString* psFilterText(int level, const char* indent) override;
  bool producesBinary(bool last) override;

  // Known after rewind (0 when the headers failed).
  int width() const { return width_; }
  int height() const { return height_; }
  int numComponents() const { return numComps_; }

  // Largest image whose whole-image buffers are made: buffer width x buffer
  // height x 4 may not exceed this.
  static constexpr int64_t maxFrameBytes = 2147483647;

 private:
  struct HuffTable {
    uint8_t counts[17];     // codes per length 1..16
    int32_t firstCode[17];
    uint16_t firstSym[17];
    uint8_t syms[256];
    uint16_t fast[512];     // next 9 bits -> (length << 8) | symbol; 0: slow path
    // AC tables: next 9 bits -> a whole (run, value) when code and value bits
    // fit in them; len 0: no such entry.
    struct FastAC {
      int16_t value;
      uint8_t run, len;
    } fastAC[512];
    bool defined;
  };
  struct Component {
    int id, h, v, quant;
    bool inScan;
    int dcTable, acTable;
    int prevDC;
  };

  void freeBuffers();
  bool readHeader(bool first);
  bool readFrame(int marker);
  bool readHuffmanTables();
  bool readQuantTables();
  bool readRestartInterval();
  bool readJFIF();
  bool readAdobe();
  bool readScan();
  bool skipSegment();
  int readMarker();
  int read16();
  // The source's bytes through a buffer of our own (the entropy decoder
  // takes them several at a time).
  int nextByte() { return inPos_ < inEnd_ ? inBuf_[inPos_++] : refillByte(); }
  int refillByte();
  bool skipInput(int n);
  bool setUpFrame();

  // Entropy-coded data.
  void resetBits();
  void fillBits();
  int peekBits(int n);
  // The next n bits where at least n are held.
  int bitsAt(int n) const { return int((bitBuf_ >> (bitCount_ - n)) & ((uint64_t(1) << n) - 1)); }
  // Bits were taken from past the end of the data, or no code matched.
  bool bitsBroken() const { return dataError_ || bitCount_ < padBits_; }
  void skipBits(int n);
  int getBits(int n);
  int getBit() { return getBits(1); }
  int decodeHuff(const HuffTable& t);
  int receiveExtend(int s);
  bool checkRestart();

  // Pairs: the coefficients go out dequantised in the transform's paired
  // layout (and *acSeen says whether any AC term was stored); else raw, in
  // natural order.
  template <bool Pairs>
  bool decodeBaselineBlock(Component& c, int16_t* block, bool* acSeen);
  bool decodeMCURow();
  bool decodeScan();
  bool decodeProgressiveBlock(Component& c, int16_t* block);
  void reconstructMCURow(int mcuRow);
  void emitMCURow(int mcuRow);
  bool fillOutput();

  int colorTransformParam_;

  // Frame.
  int width_ = 0, height_ = 0, numComps_ = 0;
  bool progressive_ = false;
  bool frameSeen_ = false;
  Component comps_[4] = {};
  int maxH_ = 1, maxV_ = 1;
  int mcuWidth_ = 8, mcuHeight_ = 8;
  int mcusPerLine_ = 0, mcusPerColumn_ = 0;
  int16_t quant_[4][64] = {};  // steps above dct::maxQuant held at it
  int16_t quantZigzag_[4][64] = {};  // the same in zig-zag order
  HuffTable dcTables_[4];
  HuffTable acTables_[4];

  // Current scan.
  int scanComps_ = 0;
  int scanOrder_[4] = {};
  bool interleaved_ = false;
  int ss_ = 0, se_ = 63, ah_ = 0, al_ = 0;
  int eobRun_ = 0;
  int restartInterval_ = 0;
  int restartCount_ = 0;
  int nextRestart_ = 0xD0;

  bool jfif_ = false;
  bool adobe_ = false;
  int adobeTransform_ = 0;
  int transform_ = 0;

  // Input buffer over the source; 8 bytes of slack for whole-word loads.
  static constexpr int inBufSize = 4096;
  uint8_t inBuf_[inBufSize + 8] = {};
  int inPos_ = 0, inEnd_ = 0;
  bool bulkInput_ = true;  // false: the source is read byte by byte

  // Bit reader over the source.
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  int padBits_ = 0;  // zero bits added past the end of the data
  bool bitsEnded_ = false;
  bool dataError_ = false;
  int pendingMarker_ = -1;  // a marker met while reading entropy-coded data

  // Whole-image coefficients (progressive and non-interleaved images).
  bool wholeImage_ = false;
  int16_t* coefs_[4] = {};
  int blocksPerLine_[4] = {};
  int blocksPerColumn_[4] = {};

  // One MCU row of samples per component, at the component's own resolution.
  uint8_t* rowSamples_[4] = {};
  int rowStride_[4] = {};
  int* xMap_[4] = {};        // output column -> sample column of each component
  uint8_t* upRow_[4] = {};   // one row of a subsampled component at full width

  // Interleaved output rows of the current MCU row.
  uint8_t* outBuf_ = nullptr;
  int outPos_ = 0, outEnd_ = 0;
  int mcuRow_ = 0;
  bool ended_ = true;
};

// The filter chain's maker for "DCTDecode" / "DCT": reads ColorTransform.
Stream* makeDCTFilter(Stream* source, PdfObject* params);
