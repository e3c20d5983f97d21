// Decoding filter for JPEG 2000 images (PDF's JPXDecode): a JP2-family file
// or a bare codestream. Every rewind decodes the whole image; reading then
// delivers rows top to bottom, the channels of a pixel side by side, each
// row padded to a whole byte.
//
// Channels are the codestream's components after the JP2 palette, component
// mapping and channel definitions (colour channels in their association
// order; opacity channels left out). Samples keep their precision when every
// channel has the same one of at most 8 bits; otherwise every sample is
// delivered as 8 bits (deeper ones by their top bits).
//
// An image that cannot be decoded, or that uses a feature the decoder does
// not support, delivers no data; errorText() says why.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/raster/jpx/JpxDecoder.h"

class JPXStream : public FilterStream {
 public:
  // limits bound the memory one image may take (tests and fuzzing lower them).
  explicit JPXStream(Stream* source, jpx::Limits limits = jpx::Limits());
  ~JPXStream() override;

  StreamKind streamKind() override { return streamJPX; }
  void rewind() override;
  void finish() override;
  int readByte() override {
    if (rowPos_ >= rowEnd_ && !fillRow()) return -1;
    return row_[rowPos_++];
  }
  int peekByte() override {
    if (rowPos_ >= rowEnd_ && !fillRow()) return -1;
    return row_[rowPos_];
  }
  int readBlock(uint8_t* buf, int n) override;
  GString* psFilterText(int level, const char* indent) override { return nullptr; }
  bool producesBinary(bool last) override { return true; }
  // Bit depth and device colour mode of what reading delivers, from the
  // headers alone; both unchanged when the headers cannot be read.
  void queryImageParams(int* bitsPerComponent, StreamColorSpaceMode* csMode) override;

  // Known after rewind; all 0 when the decode failed.
  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return int(chans_.size()); }
  int bitsPerComponent() const { return bits_; }
  // Why the last rewind or query delivered nothing ("" when it succeeded).
  const std::string& errorText() const { return error_; }
  // The decoded image of the last rewind (null when it failed); for tests.
  const jpx::Image* image() const;

  // Most channels a pixel may have.
  static constexpr int maxChannels = 32;

 private:
  struct Channel {
    int comp;
    int paletteColumn;  // -1: the component's samples directly
    int precision;
    bool isSigned;
  };

  void release();
  bool loadSource();
  bool chooseChannels(const jpx::Image& img, std::vector<Channel>* out, int* bits);
  bool prepareOutput();
  bool fillRow();

  // The whole encoded image, read at rewind (plain struct: copied by value
  // only in queryImageParams, which frees what it made).
  struct SourceBytes {
    uint8_t* bytes = nullptr;
    size_t size = 0, capacity = 0;
    void release() {
      std::free(bytes);
      bytes = nullptr;
      size = capacity = 0;
    }
  };

  jpx::Limits limits_;
  SourceBytes data_;
  std::unique_ptr<jpx::Decoder> dec_;
  std::string error_;
  std::vector<Channel> chans_;
  int width_ = 0, height_ = 0, bits_ = 0;
  int curY_ = 0;
  // Per output column: tile column, and per channel the sample column in
  // its tile-component.
  std::vector<int32_t> tileCol_;
  std::vector<int32_t> colIdx_;  // channel-major, width_ each
  std::vector<int32_t> lineVals_;
  std::vector<int32_t> rowInts_, lineIdx_;  // float planes read as integers
  std::vector<uint8_t> row_;
  int rowPos_ = 0, rowEnd_ = 0;
};

// Plugs the decoder into the filter chain for "JPXDecode".
void installJPXFilter();
