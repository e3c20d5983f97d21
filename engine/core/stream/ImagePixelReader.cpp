#include "engine/core/stream/ImagePixelReader.h"

#include <climits>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/core/base/GMem.h"

ImagePixelReader::ImagePixelReader(Stream* stream, int width, int components, int bits)
    : stream_(stream), width_(width), components_(components), bits_(bits) {
  if (width <= 0 || components <= 0 || bits < 1 || (bits > 8 && bits != 16) || width > (INT_MAX - 8) / components) return;
  samplesPerRow_ = width * components;
  // One-bit rows unpack whole bytes, so the buffer is rounded up to 8.
  int size = bits == 1 ? (samplesPerRow_ + 7) & ~7 : samplesPerRow_;
  row_ = static_cast<uint8_t*>(checkedAlloc(size));
  std::memset(row_, 0, size_t(size));
  index_ = samplesPerRow_;
}

ImagePixelReader::~ImagePixelReader() { checkedFree(row_); }

void ImagePixelReader::reset() {
  stream_->rewind();
  index_ = samplesPerRow_;
}

// n bytes into the row's front, missing ones as 255.
void ImagePixelReader::readBytes(int n) {
  int got = 0;
  while (got < n) {
    const int k = stream_->readBlock(row_ + got, n - got);
    if (k <= 0) break;
    got += k;
  }
  if (got < n) std::memset(row_ + got, 255, size_t(n - got));
}

const uint8_t* ImagePixelReader::readPackedLine() {
  if (!row_ || bits_ != 1) return nullptr;
  readBytes((samplesPerRow_ + 7) / 8);
  return row_;
}

uint8_t* ImagePixelReader::readLine() {
  if (!row_) return nullptr;
  if (bits_ == 1) {
    // The row's bytes in one block at the front, unpacked from the last
    // byte back: sample 8i..8i+7 never overwrites a byte before i.
    readPackedLine();
    const int bytes = (samplesPerRow_ + 7) / 8;
    for (int i = bytes - 1; i >= 0; --i) {
      const int c = row_[i];
      for (int k = 0; k < 8; ++k) row_[8 * i + k] = uint8_t((c >> (7 - k)) & 1);
    }
  } else if (bits_ == 16) {
    // An 8-bit raster keeps the high byte of each sample.
    for (int i = 0; i < samplesPerRow_; ++i) {
      int hi = stream_->readByte();
      int lo = stream_->readByte();
      (void)lo;
      row_[i] = uint8_t(hi < 0 ? 255 : hi);
    }
  } else if (bits_ == 8) {
    // A row in blocks: a call per sample was a fifth of drawing a JPEG.
    readBytes(samplesPerRow_);
  } else {
    const uint32_t mask = (1u << bits_) - 1;
    uint32_t acc = 0;
    int held = 0;
    for (int i = 0; i < samplesPerRow_; ++i) {
      if (held < bits_) {
        int c = stream_->readByte();
        acc = (acc << 8) | uint32_t(c < 0 ? 255 : c);
        held += 8;
      }
      held -= bits_;
      row_[i] = uint8_t((acc >> held) & mask);
    }
  }
  return row_;
}

int ImagePixelReader::nextPixel(uint8_t* out) {
  if (!row_) return 0;
  if (index_ >= samplesPerRow_) {
    readLine();
    index_ = 0;
  }
  std::memcpy(out, row_ + index_, size_t(components_));
  index_ += components_;
  return 1;
}
