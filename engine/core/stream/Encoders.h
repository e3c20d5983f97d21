// Encoders that PostScript output reads image and font data through. An
// encoder deletes its source only when that source is itself an encoder;
// a decoder chain or base stream below stays with whoever built it.
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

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
class ASCIIHexEncoder : public ChunkedFilterStream<EncoderStream, 4> {
 public:
  explicit ASCIIHexEncoder(Stream* source) : ChunkedFilterStream(source) {}
  void rewind() override;
  bool producesBinary(bool last) override { return false; }

 private:
  bool fill() override;
  int lineLength_ = 0;
  bool eof_ = false;
};

// Base-85 groups ("z" for zero groups), 65 characters a line, "~>" at the
// end; a line that would start with '%' starts with a space.
class ASCII85Encoder : public ChunkedFilterStream<EncoderStream, 16> {
 public:
  explicit ASCII85Encoder(Stream* source) : ChunkedFilterStream(source) {}
  void rewind() override;
  bool producesBinary(bool last) override { return false; }

 private:
  bool fill() override;
  void put(uint8_t c);
  int lineLength_ = 0;
  bool eof_ = false;
};

// The RunLengthDecode format, without an end-of-data byte.
class RunLengthEncoder : public ChunkedFilterStream<EncoderStream, 131> {
 public:
  explicit RunLengthEncoder(Stream* source) : ChunkedFilterStream(source) {}
  void rewind() override;
  bool producesBinary(bool last) override { return true; }

 private:
  bool fill() override;
  int takeByte();
  int carried_[2] = {-1, -1};
  int carriedCount_ = 0;
  bool eof_ = false;
};
