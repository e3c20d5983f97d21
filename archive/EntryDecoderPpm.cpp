// The PPMd side of the version-29 decoder: block start, one symbol step with
// the escape sequences, and filter records in PPMd form.
#include <climits>

#include "archive/ArchiveError.h"
#include "archive/EntryDecoder.h"

namespace arc {

namespace {

// Record bytes handed to addFilter, as for the LZ form of the record.
constexpr uint32_t kFilterBodyBytes = 0x8000;

}  // namespace

class EntryDecoder::PpmInput : public PpmdByteReader {
public:
  explicit PpmInput(EntryDecoder& d) : d_(d) {}
  uint8_t nextByte() override { return d_.ppmByte(); }

private:
  EntryDecoder& d_;
};

uint8_t EntryDecoder::ppmByte() {
  if (inAddr_ > kInputSize - 30) refillInput();
  // Past the buffer the position still advances, so the main loop's refill
  // notices that the data ran out; the bytes read as 0.
  if (inAddr_ < 0 || size_t(inAddr_) >= in_.size()) {
    if (inAddr_ < INT_MAX) ++inAddr_;
    return 0;
  }
  return in_[size_t(inAddr_++)];
}

bool EntryDecoder::startPpmBlock() {
  if (!ppm_) ppm_.reset(new PpmdModel);
  PpmInput in(*this);
  bool ok = ppm_->startBlock(in, ppmEscape_);
  if (!ok && ppm_->memoryFailed()) raiseError(kErrMemory);
  return ok;
}

bool EntryDecoder::stepPpm() {
  PpmInput in(*this);
  uint8_t* const win = window_.get();
  auto put = [&](uint8_t b) {
    win[writePos_] = b;
    writePos_ = (writePos_ + 1) & kWindowMask;
  };
  // At most 287 bytes: inside the flush margin.
  auto copy = [&](uint32_t length, uint32_t distance) {
    uint32_t src = writePos_ - distance;
    for (; length > 0; --length) {
      win[writePos_] = win[src++ & kWindowMask];
      writePos_ = (writePos_ + 1) & kWindowMask;
    }
  };
  int ch = ppm_->decodeSymbol(in);
  if (ch < 0) return false;
  if (ch != ppmEscape_) {
    put(uint8_t(ch));
    return true;
  }
  int code = ppm_->decodeSymbol(in);
  switch (code) {
    case 0:
      return readBlockHeader29();
    case 2:
    case -1:
      return false;  // the entry's data ends
    case 3:
      return readFilterPpm();
    case 4: {
      uint32_t distance = 0;
      for (int i = 0; i < 3; ++i) {
        int b = ppm_->decodeSymbol(in);
        if (b < 0) return false;
        distance = distance << 8 | uint32_t(b);
      }
      int length = ppm_->decodeSymbol(in);
      if (length < 0) return false;
      copy(uint32_t(length) + 32, distance + 2);
      return true;
    }
    case 5: {
      int length = ppm_->decodeSymbol(in);
      if (length < 0) return false;
      copy(uint32_t(length) + 4, 1);
      return true;
    }
    default:
      put(uint8_t(ppmEscape_));
      return true;
  }
}

bool EntryDecoder::readFilterPpm() {
  PpmInput in(*this);
  int first = ppm_->decodeSymbol(in);
  if (first < 0) return false;
  uint32_t length = uint32_t(first & 7) + 1;
  if (length == 7) {
    int b = ppm_->decodeSymbol(in);
    if (b < 0) return false;
    length = uint32_t(b) + 7;
  } else if (length == 8) {
    int hi = ppm_->decodeSymbol(in);
    if (hi < 0) return false;
    int lo = ppm_->decodeSymbol(in);
    if (lo < 0) return false;
    length = uint32_t(hi) << 8 | uint32_t(lo);
  }
  // Zeros after the body: fields read past its end read as 0.
  std::vector<uint8_t> body(kFilterBodyBytes + 16, 0);
  for (uint32_t i = 0; i < length; ++i) {
    int b = ppm_->decodeSymbol(in);
    if (b < 0) return false;
    if (i < kFilterBodyBytes) body[i] = uint8_t(b);  // a longer record is consumed whole
  }
  return addFilter(uint32_t(first), body);
}

}  // namespace arc
