// The FlateDecode filter: zlib-wrapped deflate data, optionally followed by a
// PNG or TIFF predictor. The engine's own inflater; no compression library.
// A bad header gives an empty stream; any later format error ends the data
// at the last byte decoded before it.
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

class PredictorState;

class FlateStream : public FilterStream {
 public:
  FlateStream(Stream* source, int predictor, int columns, int colors, int bits);
  ~FlateStream() override;

  StreamKind streamKind() override { return streamFlate; }
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  int readRawByte() override {
    if (waiting_ == 0 && !decodeMore()) return -1;
    int c = window_[readIndex_];
    readIndex_ = (readIndex_ + 1) & (kWindowSize - 1);
    --waiting_;
    return c;
  }
  int readBlock(uint8_t* buf, int n) override;
  int peekRun(const uint8_t** p) override {
    if (predictor_) return 0;
    if (waiting_ == 0 && !decodeMore()) return 0;
    *p = window_ + readIndex_;
    return waiting_ < kWindowSize - readIndex_ ? waiting_ : kWindowSize - readIndex_;
  }
  void consumeRun(int n) override {
    // Bounded: a reader that holds a run while the stream is read elsewhere
    // (a stream drawn inside itself) must not drive the count below zero.
    if (n > waiting_) n = waiting_;
    if (n <= 0) return;
    readIndex_ = (readIndex_ + n) & (kWindowSize - 1);
    waiting_ -= n;
  }
  GString* psFilterText(int level, const char* indent) override;
  bool producesBinary(bool last) override { return source_->producesBinary(true); }

  static const int kWindowSize = 32768;

 private:
  // One lookup table: 2^rootBits packed entries, indexed by the next
  // rootBits bits in arrival order; codes longer than that continue in
  // second-level tables stored after the root.
  struct Table {
    const uint32_t* entries = nullptr;
    int maxLength = 0;
    int rootBits = 0;
  };

  bool decodeMore();
  bool startBlock();
  bool readDynamicTables();
  bool buildTable(const uint8_t* lengths, int count, int kind, uint32_t* storage, Table* table);
  void decodeCompressed();
  void copyStored();
  void fail();

  int inputByte();
  // Makes at least n bits available when the data has them.
  bool needBits(int n);
  int readBits(int n);
  int decodeSymbol(const Table& table);

  PredictorState* predictor_ = nullptr;
  bool bulkInput_;

  uint8_t window_[kWindowSize];
  int readIndex_ = 0;
  int waiting_ = 0;

  uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
  uint8_t input_[4096];
  int inputPos_ = 0;
  int inputEnd_ = 0;
  bool inputEnded_ = false;

  Table litTable_;
  Table distTable_;
  uint32_t* litStorage_ = nullptr;   // dynamic tables, root and second levels
  uint32_t* distStorage_ = nullptr;
  bool compressedBlock_ = false;
  int storedRemaining_ = 0;
  bool endOfBlock_ = true;
  bool end_ = true;
};
