#pragma once
// Images as the printed page needs them: the part of an image's samples
// that can be seen, on a grid no finer than the printer's resolution at
// the image's placed size (as the raster device reduces images to its
// device grid), and level-1 image data with runs of equal rows written
// once. What the job holds of an image then stays in proportion to what
// the page can show, whatever size the image claims.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/stream/Encoders.h"

// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1 (from the top) of an image,
// written as width x height samples.
struct PSImageGrid {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width = 0, height = 0;

  // The whole image of w x h samples as it is.
  static PSImageGrid whole(int w, int h) { return PSImageGrid{0, 0, w, h, w, h}; }
  bool isWhole(int w, int h) const { return !crops(w, h) && width == w && height == h; }
  bool crops(int w, int h) const { return x0 != 0 || y0 != 0 || x1 != w || y1 != h; }
  // The part's place in the image's unit square, as a matrix that maps
  // the unit square onto it (x0 / w, 1 - y1 / h, width and height of it).
  void unitMatrix(int w, int h, double* m) const;
};

// The grid of an image of w x h samples whose unit square the matrix m
// maps to page points (m null: the placement is not known, as in a
// Type 3 glyph or a tiling cell written once for every use): the part the
// clip box (page points) shows, at samples per point as given along each
// side, never more samples a side than maxSide. Non-finite or degenerate
// matrices keep the whole image under maxSide.
PSImageGrid psImageGridFor(int w, int h, const double* m, const double* clipBox, double samplesPerPoint,
                           int maxSide);

// The grid reduced, both sides alike, to at most maxSamples samples and
// maxRows rows (at least one of each).
PSImageGrid psGridWithin(const PSImageGrid& g, double maxSamples, int64_t maxRows);

// How a grid sample comes from the samples it covers: their average per
// component (rounded to the sample size; a tie between 0 and 1 of a
// one-bit sample goes to the tie value), or the one in its middle (colour
// indexes and keyed colours keep their exact values).
enum class PSGridSampling { average, pick };

// An image's samples (the source: decoded rows of w samples of the given
// components and bits; missing bytes read as 255, as the raster device
// reads them, data past the image is never read) delivered as the grid's
// rows in the same sample format. Once the source has ended, the rest of
// the image is padding and is not read sample by sample. drainAtEnd: the
// source's rows past the grid's are read once its last row is made (inline
// data must be used up, so that the content after it is read in step).
class PSGridImageStream : public EncoderStream {
 public:
  PSGridImageStream(Stream* source, int w, int h, int comps, int bits, const PSImageGrid& grid,
                    PSGridSampling sampling, int tieValue, bool drainAtEnd);
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  int readBlock(uint8_t* buf, int n) override;
  bool producesBinary(bool) override { return true; }
  // Its maker deletes it, never an encoder read over it.
  bool isEncodingFilter() override { return false; }
  // Bytes of one row of the grid.
  int64_t rowBytes() const { return outRowBytes_; }
  int64_t length() const { return outRowBytes_ * grid_.height; }

 private:
  bool nextRow();
  bool readSourceRow(bool keep);

  int w_, h_, comps_, bits_;
  PSImageGrid grid_;
  PSGridSampling sampling_;
  int tie_;
  bool drainAtEnd_;
  int64_t srcRowBytes_, outRowBytes_;
  std::vector<int64_t> colStart_, rowStart_;  // box starts, grid + 1 each
  std::vector<int64_t> pickCol_;             // the middle column of each box
  std::vector<uint64_t> sums_;
  std::vector<uint8_t> out_;
  int64_t srcRow_ = 0;  // rows of the source read so far
  int outRow_ = 0;      // rows of the grid made so far
  size_t outPos_ = 0;   // next byte of out_
  bool outValid_ = false;
  bool ended_ = false;  // the source has no more bytes
};

// Bytes held in memory, then the rest of a stream that cannot be read
// again (inline data read ahead in part). Read once: rewinding starts the
// held bytes again but not the stream.
class PSPrefixedStream : public EncoderStream {
 public:
  PSPrefixedStream(std::vector<uint8_t> head, Stream* rest) : EncoderStream(rest), head_(std::move(head)) {}
  void rewind() override { pos_ = 0; }
  int readByte() override { return pos_ < head_.size() ? head_[pos_++] : source_->readByte(); }
  int peekByte() override { return pos_ < head_.size() ? head_[pos_] : source_->peekByte(); }
  int readBlock(uint8_t* buf, int n) override;
  bool producesBinary(bool) override { return true; }
  bool isEncodingFilter() override { return false; }

 private:
  std::vector<uint8_t> head_;
  size_t pos_ = 0;
};

// Level-1 image data (the procedure set's "_im1", "_im1s" and "pdfImM1"
// and their array forms): each row is one or more strings (a grey row,
// four planes, a mask row) of equal length, and a run of equal rows is
// written once with its count. From the file: "count\n" then the row's
// bytes in hexadecimal, 32 a line. In an array (inside procedures): each
// string "<hex>", and the run's copies made on the stack with
// "n { k copy } repeat". Rows go out as their runs end.
class PSRowRunWriter {
 public:
  using Write = std::function<void(const char* bytes, size_t n)>;
  PSRowRunWriter(Write write, bool arrays, int stringsPerRow, size_t stringBytes);
  // One row: stringsPerRow strings of stringBytes each, one after another.
  void row(const uint8_t* bytes);
  // Ends the last run.
  void finish();

 private:
  void flushRun();

  Write write_;
  bool arrays_;
  int strings_;
  size_t stringBytes_;
  std::vector<uint8_t> last_;
  int64_t count_ = 0;
  std::string text_;
};
