/*
 * Implements the ASCIIHex, ASCII85, LZW and RunLength decoders and the helper that builds their
 * PostScript filter text. Each decoder pulls bytes from source_ and keeps only a small decoded
 * buffer: one byte for ASCIIHex, a four-byte group for ASCII85, one string for LZW and one run for
 * RunLength. rewind rewinds the source and clears that state, so decoding restarts at the first
 * encoded byte; LZW also resets its attached predictor.
 */
#include "engine/core/stream/SimpleDecoders.h"

#include "engine/core/stream/PredictorState.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/TextScan.h"

GString* chainFilterText(Stream* source, int level, const char* indent, const char* own) {
  // The text is built from the bottom of the chain up: each decoder appends its own line after the
  // text of everything beneath it, so the lines appear in the order the filters are applied when
  // reading.
  GString* s = source->psFilterText(level, indent);
  if (!s) return nullptr;
  s->appendCStr(indent ? indent : "");
  s->appendCStr(own);
  return s;
}

namespace {

// The C library's isspace in the C locale.
bool isCSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// White space of PDF syntax.
bool isPdfSpace(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

}  // namespace

// ---- ASCIIHexStream ----

void ASCIIHexStream::rewind() {
  source_->rewind();
  buf_ = -1;
  eof_ = false;
}

// Decodes one byte from two hex digits, skipping white space before each, and keeps it in buf_
// until readByte clears it. A '>' in place of the second digit ends the data after this byte and
// counts as 0, so "A>" yields 0xA0. A character that is not a hex digit adds 0 to its nibble.
int ASCIIHexStream::peekByte() {
  if (buf_ >= 0) return buf_;
  if (eof_) return -1;
  int c1, c2;
  do c1 = source_->readByte();
  while (isCSpace(c1));
  if (c1 == '>') {
    eof_ = true;
    return -1;
  }
  do c2 = source_->readByte();
  while (isCSpace(c2));
  if (c2 == '>') {
    eof_ = true;
    c2 = '0';
  }
  int x = 0;
  if (c1 < 0) eof_ = true;
  else if (hexDigitValue(c1) >= 0) x = hexDigitValue(c1) << 4;
  if (c2 < 0) eof_ = true;
  else if (hexDigitValue(c2) >= 0) x |= hexDigitValue(c2);
  buf_ = x & 0xff;
  return buf_;
}

GString* ASCIIHexStream::psFilterText(int level, const char* indent) {
  if (level < 2) return nullptr;
  return chainFilterText(source_, level, indent, "/ASCIIHexDecode filter\n");
}

// ---- ASCII85Stream ----

void ASCII85Stream::rewind() {
  source_->rewind();
  index_ = count_ = 0;
  eof_ = false;
}

int ASCII85Stream::peekByte() {
  if (index_ < count_) return bytes_[index_];
  index_ = count_ = 0;
  if (eof_) return -1;
  int c;
  do c = source_->readByte();
  while (isPdfSpace(c));
  // A 'z' at the start of a group stands for four zero bytes.
  if (c == 'z') {
    bytes_[0] = bytes_[1] = bytes_[2] = bytes_[3] = 0;
    count_ = 4;
    return 0;
  }
  if (c == '~' || c < 0) {
    eof_ = true;
    return -1;
  }
  int digits[5];
  digits[0] = c;
  int k = 1;
  while (k < 5) {
    do c = source_->readByte();
    while (isPdfSpace(c));
    if (c == '~' || c < 0) break;
    digits[k++] = c;
  }
  // A short final group of k digits gives k-1 bytes, and a single digit gives none.
  if (k < 5) {
    eof_ = true;
    if (k == 1) return -1;
  }
  uint32_t value = 0;
  // Missing digits are padded with 'u', the highest digit, so the leading bytes of the truncated
  // value come out right; for example, two digits give one byte.
  for (int i = 0; i < 5; ++i) value = value * 85u + uint32_t((i < k ? digits[i] : 'u') - 33);
  bytes_[0] = uint8_t(value >> 24);
  bytes_[1] = uint8_t(value >> 16);
  bytes_[2] = uint8_t(value >> 8);
  bytes_[3] = uint8_t(value);
  count_ = k == 5 ? 4 : k - 1;
  return bytes_[0];
}

GString* ASCII85Stream::psFilterText(int level, const char* indent) {
  if (level < 2) return nullptr;
  return chainFilterText(source_, level, indent, "/ASCII85Decode filter\n");
}

// ---- LZWStream ----

LZWStream::LZWStream(Stream* source, int predictor, int columns, int colors, int bits, int earlyChange)
    : FilterStream(source), earlyChange_(earlyChange) {
  if (predictor != 1) {
    predictor_ = new PredictorState(this, predictor, columns, colors, bits);
    if (!predictor_->isOk()) {
      delete predictor_;
      predictor_ = nullptr;
    }
  }
  // Codes 0..255 stand for their own byte with length 1; 256 is the clear code and 257 the end
  // code, so table entries start at 258.
  for (int i = 0; i < 256; ++i) table_[i] = Entry{1, 0, uint8_t(i)};
  clearTable();
}

LZWStream::~LZWStream() { delete predictor_; }

void LZWStream::clearTable() {
  nextCode_ = 258;
  codeWidth_ = 9;
  seqLength_ = seqIndex_ = 0;
  firstCode_ = true;
}

void LZWStream::rewind() {
  source_->rewind();
  eof_ = false;
  bitBuffer_ = 0;
  bitCount_ = 0;
  clearTable();
  if (predictor_) predictor_->reset();
}

int LZWStream::readByte() {
  if (predictor_) return predictor_->readByte();
  return readRawByte();
}

int LZWStream::peekByte() {
  if (predictor_) return predictor_->peekByte();
  if (seqIndex_ >= seqLength_ && !nextSequence()) return -1;
  return sequence_[seqIndex_];
}

// Codes are packed most significant bit first. Only the low bitCount_ bits of bitBuffer_ still
// matter, and the mask drops everything above the current code.
int LZWStream::readCode() {
  while (bitCount_ < codeWidth_) {
    int c = source_->readByte();
    if (c < 0) return -1;
    bitBuffer_ = (bitBuffer_ << 8) | uint32_t(c);
    bitCount_ += 8;
  }
  bitCount_ -= codeWidth_;
  return int((bitBuffer_ >> bitCount_) & ((1u << codeWidth_) - 1));
}

bool LZWStream::nextSequence() {
  if (eof_) return false;
  int code;
  for (;;) {
    code = readCode();
    if (code < 0 || code == 257) {
      eof_ = true;
      return false;
    }
    if (code != 256) break;
    clearTable();
  }
  // A full table of 4097 entries restarts at 9-bit codes before this code is interpreted.
  if (nextCode_ >= 4097) clearTable();

  int newLength;
  if (code < 256) {
    sequence_[0] = uint8_t(code);
    newLength = 1;
  } else if (code < nextCode_) {
    // A known code is rebuilt from its last byte backwards by following previous links down to its
    // single-byte root.
    newLength = table_[code].length;
    int c = code;
    for (int i = newLength - 1; i > 0; --i) {
      sequence_[i] = table_[c].last;
      c = table_[c].previous;
    }
    sequence_[0] = uint8_t(c);
  } else if (code == nextCode_ && !firstCode_) {
    // The sequence still holds the previous code's bytes.
    newLength = seqLength_ + 1;
    sequence_[seqLength_] = sequence_[0];
  } else {
    // A larger code, or the next code right after a clear (no previous
    // string to extend): the data is corrupt.
    eof_ = true;
    return false;
  }

  if (firstCode_) {
    firstCode_ = false;
  } else {
    // Every code after the first adds one entry: the previous code's string plus the first byte of
    // this one.
    table_[nextCode_] = Entry{uint16_t(seqLength_ + 1), uint16_t(previousCode_), sequence_[0]};
    ++nextCode_;
    // earlyChange_ moves each width switch one code earlier: with 1, the entry that makes
    // nextCode_ 511 already switches to 10 bits, while with 0 the switch waits until 512.
    int64_t switchAt = int64_t(nextCode_) + earlyChange_;
    if (switchAt == 512) codeWidth_ = 10;
    else if (switchAt == 1024) codeWidth_ = 11;
    else if (switchAt == 2048) codeWidth_ = 12;
  }
  previousCode_ = code;
  seqLength_ = newLength;
  seqIndex_ = 0;
  return true;
}

GString* LZWStream::psFilterText(int level, const char* indent) {
  if (level < 2 || predictor_) return nullptr;
  return chainFilterText(source_, level, indent,
                         earlyChange_ == 0 ? "<< /EarlyChange 0 >> /LZWDecode filter\n" : "<< >> /LZWDecode filter\n");
}

// ---- RunLengthStream ----

void RunLengthStream::rewind() {
  source_->rewind();
  pos_ = end_ = 0;
  eof_ = false;
}

bool RunLengthStream::fill() {
  if (eof_) return false;
  int c = source_->readByte();
  // A length byte of 128 marks the end of the data.
  if (c == 128 || c < 0) {
    eof_ = true;
    return false;
  }
  // Bytes 0..127 mean the next c+1 bytes are copied literally, and missing ones become 255.
  if (c < 128) {
    int n = c + 1;
    for (int i = 0; i < n; ++i) {
      int b = source_->readByte();
      buf_[i] = uint8_t(b < 0 ? 255 : b);
    }
    end_ = n;
  } else {
    // Bytes 129..255 mean the next byte is repeated 257-c times, so 255 gives 2 copies and 129
    // gives 128.
    int n = 257 - c;
    int b = source_->readByte();
    for (int i = 0; i < n; ++i) buf_[i] = uint8_t(b < 0 ? 255 : b);
    end_ = n;
  }
  pos_ = 0;
  return true;
}

GString* RunLengthStream::psFilterText(int level, const char* indent) {
  if (level < 2) return nullptr;
  return chainFilterText(source_, level, indent, "/RunLengthDecode filter\n");
}
