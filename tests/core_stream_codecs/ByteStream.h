// Test helpers: a base stream over a byte vector, fixture loading, and
// reading a whole stream.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"

// A stream over bytes held by the test. Counts rewinds and finishes so that
// tests can see what the decoders forward.
class ByteStream : public Stream {
 public:
  explicit ByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  StreamKind streamKind() override { return streamOther; }
  void rewind() override {
    pos_ = 0;
    ++rewinds;
  }
  void finish() override { ++finishes; }
  int readByte() override { return pos_ < bytes_.size() ? bytes_[pos_++] : -1; }
  int peekByte() override { return pos_ < bytes_.size() ? bytes_[pos_] : -1; }
  int64_t position() override { return int64_t(pos_); }
  void seekTo(int64_t pos, int dir) override {}
  bool producesBinary(bool last) override { return last; }
  BaseStream* rootStream() override { return nullptr; }
  Stream* rawStream() override { return this; }
  PdfDict* streamDict() override { return nullptr; }
  Stream* wrappedStream() override { return nullptr; }

  int rewinds = 0;
  int finishes = 0;

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

inline std::vector<uint8_t> readFixture(const std::string& name) {
  std::ifstream in(std::string(PG_TEST_DATA_DIR) + "/codecs/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Rewinds and reads everything; byte by byte or in blocks of the given size.
inline std::vector<uint8_t> readAll(Stream* s, int block = 0) {
  std::vector<uint8_t> out;
  s->rewind();
  if (block <= 0) {
    for (int c; (c = s->readByte()) >= 0;) out.push_back(uint8_t(c));
  } else {
    std::vector<uint8_t> buf(static_cast<size_t>(block));
    for (int n; (n = s->readBlock(buf.data(), block)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}
