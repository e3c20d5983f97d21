/*
 * Turns a source stream's bytes into encodings for PostScript output: a pass-through capped at a
 * byte count, hexadecimal text, base-85 text and run-length packets. The last three implement
 * fill, which reads one group from the source into buf_ between 0 and end_ and returns false once
 * nothing more remains. Their rewind rewinds the source and clears position, line and end state,
 * so the next pass starts over.
 */
#include "engine/core/stream/Encoders.h"

EncoderStream::~EncoderStream() {
  // Only a stack of encoders is ours to delete.
  if (source_ && !source_->isEncodingFilter()) source_ = nullptr;
}

// ---- FixedLengthEncoder ----

void FixedLengthEncoder::rewind() {
  source_->rewind();
  count_ = 0;
}

int FixedLengthEncoder::readByte() {
  // A limit of 3 lets reads one to three through. From then on -1 comes back without reading the
  // source.
  if (limit_ != -1 && count_ >= limit_) return -1;
  ++count_;
  return source_->readByte();
}

int FixedLengthEncoder::peekByte() {
  if (limit_ != -1 && count_ >= limit_) return -1;
  return source_->peekByte();
}

// ---- ASCIIHexEncoder ----

void ASCIIHexEncoder::rewind() {
  source_->rewind();
  pos_ = end_ = 0;
  lineLength_ = 0;
  eof_ = false;
}

// Byte 0xA7 gives 'a' then '7', after a newline when 64 digits already stand on the line. Input
// end yields '>' once; eof_ then makes later calls return false.
bool ASCIIHexEncoder::fill() {
  static const char digits[] = "0123456789abcdef";
  if (eof_) return false;
  pos_ = end_ = 0;
  int c = source_->readByte();
  if (c < 0) {
    buf_[end_++] = '>';
    eof_ = true;
    return true;
  }
  if (lineLength_ >= 64) {
    buf_[end_++] = '\n';
    lineLength_ = 0;
  }
  buf_[end_++] = uint8_t(digits[(c >> 4) & 15]);
  buf_[end_++] = uint8_t(digits[c & 15]);
  lineLength_ += 2;
  return true;
}

// ---- ASCII85Encoder ----

void ASCII85Encoder::rewind() {
  source_->rewind();
  pos_ = end_ = 0;
  lineLength_ = 0;
  eof_ = false;
}

void ASCII85Encoder::put(uint8_t c) {
  // No line starts with '%': a comment line of the structuring conventions
  // (or the device's end-of-data line) inside the data could be taken for
  // the job's own. The decoder skips the space.
  if (lineLength_ == 0 && c == '%') {
    buf_[end_++] = ' ';
    ++lineLength_;
  }
  buf_[end_++] = c;
  if (++lineLength_ == 65) {
    buf_[end_++] = '\n';
    lineLength_ = 0;
  }
}

bool ASCII85Encoder::fill() {
  if (eof_) return false;
  pos_ = end_ = 0;
  int bytes[4];
  int n = 0;
  while (n < 4) {
    int c = source_->readByte();
    if (c < 0) break;
    bytes[n++] = c;
  }
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | uint32_t(i < n ? bytes[i] : 0);
  char digits[5];
  for (int i = 4; i >= 0; --i) {
    digits[i] = char(value % 85 + 33);
    value /= 85;
  }
  // A short final group writes n+1 digits, so one leftover byte gives two. With n 0 only '~>' is
  // written.
  if (n < 4) {
    for (int i = 0; n > 0 && i <= n; ++i) put(uint8_t(digits[i]));
    buf_[end_++] = '~';
    buf_[end_++] = '>';
    eof_ = true;
  } else if (digits[0] == '!' && digits[1] == '!' && digits[2] == '!' && digits[3] == '!' && digits[4] == '!') {
    // Only a full group of four zero bytes has five '!' digits (0 + 33) and becomes 'z'.
    put('z');
  } else {
    for (int i = 0; i < 5; ++i) put(uint8_t(digits[i]));
  }
  return true;
}

// ---- RunLengthEncoder ----

void RunLengthEncoder::rewind() {
  source_->rewind();
  pos_ = end_ = 0;
  carriedCount_ = 0;
  eof_ = false;
}

// The one or two bytes pushed back by fill come out first, oldest first. After input ends the
// source is not read again.
int RunLengthEncoder::takeByte() {
  if (carriedCount_ > 0) {
    int c = carried_[0];
    carried_[0] = carried_[1];
    --carriedCount_;
    return c;
  }
  if (eof_) return -1;
  int c = source_->readByte();
  if (c < 0) eof_ = true;
  return c;
}

// A packet is a count byte 0..127 followed by that many plus one literal bytes, or 257 - n
// followed by one byte repeated n (2..128) times: five 'A's give 252, 'A'. carried_ is always
// empty when the loops below push to it, because this call's first two takes drain whatever the
// previous call left.
bool RunLengthEncoder::fill() {
  pos_ = end_ = 0;
  int first = takeByte();
  if (first < 0) return false;
  int second = takeByte();
  if (second < 0) {
    buf_[0] = 0;
    buf_[1] = uint8_t(first);
    end_ = 2;
    return true;
  }
  if (first == second) {
    int n = 2;
    while (n < 128) {
      int c = takeByte();
      if (c < 0) break;
      if (c != first) {
        carried_[carriedCount_++] = c;
        break;
      }
      ++n;
    }
    buf_[0] = uint8_t(257 - n);
    buf_[1] = uint8_t(first);
    end_ = 2;
    return true;
  }
  // A literal run, stopped before the first pair of equal bytes (which
  // starts the next run).
  uint8_t* lit = buf_ + 1;
  lit[0] = uint8_t(first);
  lit[1] = uint8_t(second);
  int n = 2;
  while (n < 128) {
    int c = takeByte();
    if (c < 0) break;
    // A repeat of the last literal ends the literal one byte early and hands both equal bytes to
    // the next call, which then starts a run.
    if (c == lit[n - 1]) {
      carried_[carriedCount_++] = lit[n - 1];
      carried_[carriedCount_++] = c;
      --n;
      break;
    }
    lit[n++] = uint8_t(c);
  }
  buf_[0] = uint8_t(n - 1);
  end_ = n + 1;
  return true;
}
