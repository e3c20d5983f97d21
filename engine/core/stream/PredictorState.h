// The PNG and TIFF predictors that LZW and Flate data may carry. Reads the
// owning filter's decoded bytes (readRawByte) and undoes the prediction row
// by row.
#pragma once

#include <cstdint>

class Stream;

class PredictorState {
 public:
  // predictor 2 is TIFF, 10 and above PNG (with a type byte per row).
  PredictorState(Stream* source, int predictor, int width, int components, int bits);
  ~PredictorState();
  PredictorState(const PredictorState&) = delete;
  PredictorState& operator=(const PredictorState&) = delete;

  // False when the parameters fail the limits; the filter then drops it.
  bool isOk() const { return ok_; }
  // Back to the state at construction, for a rewind of the owning filter.
  void reset();
  int readByte() {
    if (index_ >= rowLength_ && !nextRow()) return -1;
    return row_[index_++];
  }
  int peekByte() {
    if (index_ >= rowLength_ && !nextRow()) return -1;
    return row_[index_];
  }
  // Decodes the next row; false at the end of the data.
  bool nextRow();

 private:
  void undoTiff();

  Stream* source_;
  int predictor_;
  int width_;
  int components_;
  int bits_;
  int bytesPerPixel_ = 0;
  int rowLength_ = 0;
  uint8_t* row_ = nullptr;
  int index_ = 0;
  bool ended_ = false;
  bool ok_ = false;
};
