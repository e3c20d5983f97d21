// Encoders that PostScript output reads image and font data through. An
// encoder deletes its source only when that source is itself an encoder;
// a decoder chain or base stream below stays with whoever built it.
#pragma once

#include <cstdint>

#include "engine/core/Stream.h"

class EncoderStream : public FilterStream {
 public:
  explicit EncoderStream(Stream* source) : FilterStream(source) {}
  ~EncoderStream() override;
  StreamKind streamKind() override { return streamOther; }
  GString* psFilterText(int level, const char* indent) override { return nullptr; }
  bool isEncodingFilter() override { return true; }
};

// Passes at most limit bytes of its source through (-1: no limit).
class FixedLengthEncoder : public EncoderStream {
 public:
  FixedLengthEncoder(Stream* source, int64_t limit) : EncoderStream(source), limit_(limit) {}
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  bool producesBinary(bool last) override { return source_->producesBinary(true); }

 private:
  int64_t limit_;
  int64_t count_ = 0;
};

// Two lower-case hex digits per byte, 64 digits a line, ">" at the end.
class ASCIIHexEncoder : public EncoderStream {
 public:
  explicit ASCIIHexEncoder(Stream* source) : EncoderStream(source) {}
  void rewind() override;
  int readByte() override {
    if (pos_ >= end_ && !fill()) return -1;
    return buf_[pos_++];
  }
  int peekByte() override {
    if (pos_ >= end_ && !fill()) return -1;
    return buf_[pos_];
  }
  bool producesBinary(bool last) override { return false; }

 private:
  bool fill();
  uint8_t buf_[4];
  int pos_ = 0;
  int end_ = 0;
  int lineLength_ = 0;
  bool eof_ = false;
};

// Base-85 groups ("z" for zero groups), 65 characters a line, "~>" at the end.
class ASCII85Encoder : public EncoderStream {
 public:
  explicit ASCII85Encoder(Stream* source) : EncoderStream(source) {}
  void rewind() override;
  int readByte() override {
    if (pos_ >= end_ && !fill()) return -1;
    return buf_[pos_++];
  }
  int peekByte() override {
    if (pos_ >= end_ && !fill()) return -1;
    return buf_[pos_];
  }
  bool producesBinary(bool last) override { return false; }

 private:
  bool fill();
  void put(uint8_t c);
  uint8_t buf_[16];
  int pos_ = 0;
  int end_ = 0;
  int lineLength_ = 0;
  bool eof_ = false;
};

// The RunLengthDecode format, without an end-of-data byte.
class RunLengthEncoder : public EncoderStream {
 public:
  explicit RunLengthEncoder(Stream* source) : EncoderStream(source) {}
  void rewind() override;
  int readByte() override {
    if (pos_ >= end_ && !fill()) return -1;
    return buf_[pos_++];
  }
  int peekByte() override {
    if (pos_ >= end_ && !fill()) return -1;
    return buf_[pos_];
  }
  bool producesBinary(bool last) override { return true; }

 private:
  bool fill();
  int takeByte();
  uint8_t buf_[131];
  int pos_ = 0;
  int end_ = 0;
  int carried_[2] = {-1, -1};
  int carriedCount_ = 0;
  bool eof_ = false;
};
