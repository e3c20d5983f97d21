// The small decoding filters: the empty stream that stands in for unknown
// filters, ASCIIHex, ASCII85, LZW and RunLength. Each owns its source.
// Malformed data never raises an error: it ends the data or decodes to the
// documented fallback values.
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

class PredictorState;

// The text that re-creates a decoder in PostScript: the source's text, then
// indent and own. Null when the source has none.
GString* chainFilterText(Stream* source, int level, const char* indent, const char* own);

// Yields no data; takes the place of a filter the engine does not know.
class EOFStream : public FilterStream {
 public:
  explicit EOFStream(Stream* source) : FilterStream(source) {}
  StreamKind streamKind() override { return streamOther; }
  void rewind() override {}
  int readByte() override { return -1; }
  int peekByte() override { return -1; }
  GString* psFilterText(int level, const char* indent) override { return nullptr; }
  bool producesBinary(bool last) override { return false; }
};

class ASCIIHexStream : public FilterStream {
 public:
  explicit ASCIIHexStream(Stream* source) : FilterStream(source) {}
  StreamKind streamKind() override { return streamASCIIHex; }
  void rewind() override;
  int readByte() override {
    int c = peekByte();
    buf_ = -1;
    return c;
  }
  int peekByte() override;
  GString* psFilterText(int level, const char* indent) override;
  bool producesBinary(bool last) override { return source_->producesBinary(false); }

 private:
  int buf_ = -1;
  bool eof_ = false;
};

class ASCII85Stream : public FilterStream {
 public:
  explicit ASCII85Stream(Stream* source) : FilterStream(source) {}
  StreamKind streamKind() override { return streamASCII85; }
  void rewind() override;
  int readByte() override {
    int c = peekByte();
    if (c >= 0) ++index_;
    return c;
  }
  int peekByte() override;
  GString* psFilterText(int level, const char* indent) override;
  bool producesBinary(bool last) override { return source_->producesBinary(false); }

 private:
  uint8_t bytes_[4] = {0, 0, 0, 0};
  int index_ = 0;
  int count_ = 0;
  bool eof_ = false;
};

class LZWStream : public FilterStream {
 public:
  // predictor 1 (or a predictor that fails its limits) means none.
  LZWStream(Stream* source, int predictor, int columns, int colors, int bits, int earlyChange);
  ~LZWStream() override;
  StreamKind streamKind() override { return streamLZW; }
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  int readRawByte() override {
    if (seqIndex_ >= seqLength_ && !nextSequence()) return -1;
    return sequence_[seqIndex_++];
  }
  GString* psFilterText(int level, const char* indent) override;
  bool producesBinary(bool last) override { return source_->producesBinary(true); }

 private:
  struct Entry {
    uint16_t length;
    uint16_t previous;
    uint8_t last;
  };
  void clearTable();
  int readCode();
  bool nextSequence();

  PredictorState* predictor_ = nullptr;
  int earlyChange_;
  bool eof_ = false;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  Entry table_[4097];
  int nextCode_ = 258;
  int codeWidth_ = 9;
  int previousCode_ = 0;
  bool firstCode_ = true;
  uint8_t sequence_[4097];
  int seqLength_ = 0;
  int seqIndex_ = 0;
};

class RunLengthStream : public ChunkedFilterStream<FilterStream, 128> {
 public:
  explicit RunLengthStream(Stream* source) : ChunkedFilterStream(source) {}
  StreamKind streamKind() override { return streamRunLength; }
  void rewind() override;
  GString* psFilterText(int level, const char* indent) override;
  bool producesBinary(bool last) override { return source_->producesBinary(true); }

 private:
  bool fill() override;

  bool eof_ = false;
};
