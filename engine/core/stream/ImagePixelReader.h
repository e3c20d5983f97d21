// Unpacks image sample rows (1 to 8 bits per sample, most significant bit
// first, or 16 bits of which the high byte is kept) into one byte per
// sample.
#pragma once

#include <cstdint>

class Stream;

class ImagePixelReader {
 public:
  // Widths, component counts or sample sizes outside what a row can hold
  // (or bits outside 1..8 and 16) make a reader that delivers nothing.
  ImagePixelReader(Stream* stream, int width, int components, int bits);
  ~ImagePixelReader();
  ImagePixelReader(const ImagePixelReader&) = delete;
  ImagePixelReader& operator=(const ImagePixelReader&) = delete;

  bool isOk() const { return row_ != nullptr; }
  // Rewinds the stream and starts at a new row.
  void reset();
  // Reads and unpacks the next row; missing bytes count as 255.
  // Null for a reader that is not ok.
  uint8_t* readLine();
  // 1-bit readers: the next row's bytes as stored, most significant bit
  // first, missing bytes as 255 (null for other readers or when not ok).
  const uint8_t* readPackedLine();
  // Copies the next pixel's components to out; 1, or 0 when not ok.
  int nextPixel(uint8_t* out);

 private:
  void readBytes(int n);

  Stream* stream_;
  int width_;
  int components_;
  int bits_;
  int samplesPerRow_ = 0;
  uint8_t* row_ = nullptr;
  int index_ = 0;
};
