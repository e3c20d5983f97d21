/*
 * Supplies the default byte-level behaviour of every stream, plus three base streams. Stream's
 * defaults build line reading, block reading and skipping on readByte and peekByte. FilterStream
 * deletes its source and passes position, root, raw-stream and dictionary queries down the chain.
 * FileStream reads a byte range of a DataSource through its own buffer and puts the source
 * position back on finish; MemStream reads a range of a memory buffer; EmbedStream reads through
 * an enclosing stream, optionally capped at a byte count.
 */
#include "engine/core/stream/Stream.h"

#include <cstdint>
#include <cstring>

#include "engine/core/source/DataSource.h"
#include "engine/core/base/GString.h"

// ---- Stream defaults ----

char* Stream::readLine(char* buf, int size) {
  // Null only when the stream is already at its end; an empty line gives an empty string.
  if (peekByte() < 0) return nullptr;
  if (size <= 1) {
    if (size == 1) buf[0] = '\0';
    return buf;
  }
  int n = 0;
  // A line ends at \n, \r or \r\n, and none of them is stored. A line longer than size-1
  // characters is cut, and the rest comes back on the next call.
  while (n < size - 1) {
    int c = readByte();
    if (c < 0 || c == '\n') break;
    if (c == '\r') {
      if (peekByte() == '\n') readByte();
      break;
    }
    buf[n++] = char(c);
  }
  buf[n] = '\0';
  return buf;
}

int Stream::readBlock(uint8_t* buf, int n) {
  int i = 0;
  for (; i < n; ++i) {
    int c = readByte();
    if (c < 0) break;
    buf[i] = uint8_t(c);
  }
  return i;
}

int64_t Stream::skipBytes(int64_t n) {
  uint8_t chunk[4096];
  int64_t done = 0;
  while (done < n) {
    // Reads in chunks of up to 4096 bytes. A short read means the data has ended, and the count
    // actually skipped is returned.
    int want = n - done < int64_t(sizeof chunk) ? int(n - done) : int(sizeof chunk);
    int got = readBlock(chunk, want);
    done += got;
    if (got < want) break;
  }
  return done;
}

// The bottom of the chain: an empty string onto which each filter appends its own line.
GString* Stream::psFilterText(int level, const char* indent) { return new GString(); }

// ---- FilterStream ----

FilterStream::~FilterStream() { delete source_; }

void FilterStream::finish() { source_->finish(); }

int64_t FilterStream::position() { return source_->position(); }

BaseStream* FilterStream::rootStream() { return source_->rootStream(); }

Stream* FilterStream::rawStream() { return source_->rawStream(); }

PdfDict* FilterStream::streamDict() { return source_->streamDict(); }

// ---- FileStream ----

FileStream::FileStream(DataSource* source, int64_t start, bool limited, int64_t length, PdfObject* dict)
    : BaseStream(dict),
      source_(source),
      start_(start < 0 ? 0 : start),
      limited_(limited),
      length_(length < 0 ? 0 : length),
      bufOffset_(start_) {}

FileStream::~FileStream() { finish(); }

void FileStream::rewind() {
  // Keep the first saved position when rewound twice before finish, so the
  // source still goes back to where its previous user left it.
  if (!saved_) {
    savedPos_ = source_->tell();
    saved_ = true;
  }
  source_->seek(start_, 0);
  bufPos_ = bufEnd_ = 0;
  bufOffset_ = start_;
}

void FileStream::finish() {
  if (saved_) {
    source_->seek(savedPos_, 0);
    saved_ = false;
  }
}

bool FileStream::fillBuffer() {
  // bufOffset_ is the source offset of buf_[0]; adding the previous fill's size keeps it in step
  // with the data already read.
  bufOffset_ += bufEnd_;
  bufPos_ = bufEnd_ = 0;
  int want = int(sizeof buf_);
  if (limited_) {
    // A limited stream never reads past start_ + length_.
    int64_t left = length_ - (bufOffset_ - start_);
    if (left <= 0) return false;
    if (left < want) want = int(left);
  }
  int got = source_->read(buf_, want);
  if (got <= 0) return false;
  bufEnd_ = got;
  return true;
}

int FileStream::readBlock(uint8_t* buf, int n) {
  int done = 0;
  while (done < n) {
    if (bufPos_ >= bufEnd_ && !fillBuffer()) break;
    int take = bufEnd_ - bufPos_;
    if (take > n - done) take = n - done;
    std::memcpy(buf + done, buf_ + bufPos_, size_t(take));
    bufPos_ += take;
    done += take;
  }
  return done;
}

void FileStream::seekTo(int64_t pos, int dir) {
  // A negative dir counts pos back from the end of the source, clamped to the source size;
  // otherwise pos is absolute. Either way the buffer is emptied, so the next read comes from the
  // new place.
  if (dir >= 0) {
    if (pos < 0) pos = 0;
    source_->seek(pos, 0);
    bufOffset_ = pos;
  } else {
    source_->seek(0, 2);
    int64_t size = source_->tell();
    if (pos < 0) pos = 0;
    if (pos > size) pos = size;
    source_->seek(-pos, 2);
    bufOffset_ = source_->tell();
  }
  bufPos_ = bufEnd_ = 0;
}

BaseStream* FileStream::openSubrange(int64_t start, bool limited, int64_t length, PdfObject* dict) {
  // The new stream shares source_ with this one, and each rewind seeks the source to that stream's
  // own start.
  return new FileStream(source_, start, limited, length, dict);
}

void FileStream::shiftStart(int64_t delta) {
  // Clamped so that start_ stays between 0 and INT64_MAX.
  if (delta < -start_) delta = -start_;
  if (delta > INT64_MAX - start_) delta = INT64_MAX - start_;
  start_ += delta;
  bufPos_ = bufEnd_ = 0;
  bufOffset_ = start_;
}

// ---- MemStream ----

MemStream::MemStream(const uint8_t* buf, int64_t start, int64_t length, PdfObject* dict)
    : BaseStream(dict), buf_(buf), start_(start < 0 ? 0 : start), length_(length < 0 ? 0 : length) {
  if (length_ > INT64_MAX - start_) length_ = INT64_MAX - start_;
  pos_ = start_;
  end_ = start_ + length_;
}

int MemStream::readBlock(uint8_t* buf, int n) {
  if (n <= 0) return 0;
  int64_t avail = end_ - pos_;
  if (avail <= 0) return 0;
  int take = avail < n ? int(avail) : n;
  std::memcpy(buf, buf_ + pos_, size_t(take));
  pos_ += take;
  return take;
}

void MemStream::seekTo(int64_t pos, int dir) {
  int64_t p;
  // Counting from the end, the position is pos bytes before end_. With start 10 and length 100
  // (end 110), a pos of 30 gives 80, and anything past the start stops at start_.
  if (dir < 0) {
    if (pos < 0) pos = 0;
    p = pos > end_ ? start_ : end_ - pos;
  } else {
    p = pos;
  }
  if (p < start_) p = start_;
  if (p > end_) p = end_;
  pos_ = p;
}

BaseStream* MemStream::openSubrange(int64_t start, bool limited, int64_t length, PdfObject* dict) {
  if (start < 0) start = 0;
  if (start > end_) start = end_;
  // The subrange never runs past end_; an unlimited or over-long request takes everything up to
  // it.
  if (!limited || length < 0 || length > end_ - start) length = end_ - start;
  return new MemStream(buf_, start, length, dict);
}

void MemStream::shiftStart(int64_t delta) {
  // Keep 0 <= start and 0 <= length: a shift past either end stops there.
  if (delta > length_) delta = length_;
  if (delta < -start_) delta = -start_;
  start_ += delta;
  length_ -= delta;
  end_ = start_ + length_;
  pos_ = start_;
}

// ---- EmbedStream ----

EmbedStream::EmbedStream(Stream* enclosing, PdfObject* dict, bool limited, int64_t length)
    : BaseStream(dict), enclosing_(enclosing), limited_(limited), remaining_(length < 0 ? 0 : length) {}

// Only reads lower the remaining count; peekByte just checks it.
int EmbedStream::readByte() {
  if (limited_) {
    if (remaining_ <= 0) return -1;
    --remaining_;
  }
  return enclosing_->readByte();
}

int EmbedStream::peekByte() {
  if (limited_ && remaining_ <= 0) return -1;
  return enclosing_->peekByte();
}

BaseStream* EmbedStream::openSubrange(int64_t start, bool limited, int64_t length, PdfObject* dict) {
  // There is no range of its own to reopen, so no substream is given.
  return nullptr;
}
