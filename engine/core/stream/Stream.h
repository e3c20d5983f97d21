// The engine's stream interface. Every byte read from a document passes
// through a Stream: a base stream over stored bytes (a byte source, memory,
// or the content stream around an inline image), wrapped in zero or more
// decoding filters. Filters own their source; base streams are owned by
// whoever made them or by the reference count that PDF values keep.
#pragma once

#include <cstdint>

class GString;
class PdfObject;
class PdfDict;
class DataSource;
class BaseStream;

enum StreamKind {
  streamFile = 0,       // every base stream over a DataSource
  streamASCIIHex = 1,
  streamASCII85 = 2,
  streamLZW = 3,
  streamRunLength = 4,
  streamCCITTFax = 5,
  streamDCT = 6,
  streamFlate = 7,
  streamJBIG2 = 8,
  streamJPX = 9,
  streamOther = 10,     // memory, empty result, decryption, encoders
};

// What an image decoder can tell about its output before decoding.
enum StreamColorSpaceMode {
  streamCSNone = 0,
  streamCSDeviceGray,
  streamCSDeviceRGB,
  streamCSDeviceCMYK,
};

class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream() = default;

  // Shared by the PDF values that hold this stream; the stream classes
  // themselves never look at it.
  int32_t incRef() { return ++refCount_; }
  int32_t decRef() { return --refCount_; }
  int32_t refCount() const { return refCount_; }

  virtual StreamKind streamKind() = 0;
  // Restart reading from the first byte.
  virtual void rewind() = 0;
  // End of use; filters forward it to their source.
  virtual void finish() {}
  // Next byte 0..255, or -1 at the end (and forever after).
  virtual int readByte() = 0;
  // The byte readByte would return, without consuming it.
  virtual int peekByte() = 0;
  // The bytes readByte would return next that the stream holds decoded in
  // one piece: their count, and their first at *p; 0 where a stream offers
  // none so (read byte by byte then). Nothing is consumed.
  virtual int peekRun(const uint8_t** p) { return 0; }
  // Consumes n bytes of those peekRun gave, n at most their count.
  virtual void consumeRun(int n) {}
  // LZW and Flate: the decoded byte before prediction; -1 elsewhere.
  virtual int readRawByte() { return -1; }
  // Reads up to size - 1 bytes up to LF, CR or CR LF (terminator not
  // stored). Null when no byte is left; size <= 1 stores an empty string.
  virtual char* readLine(char* buf, int size);
  // Up to n bytes; returns the count (0 when n <= 0).
  virtual int readBlock(uint8_t* buf, int n);
  // Discards up to n bytes; returns the number discarded.
  virtual int64_t skipBytes(int64_t n);
  virtual int64_t position() = 0;
  // dir >= 0: absolute position; dir < 0: pos bytes back from the end.
  virtual void seekTo(int64_t pos, int dir) = 0;
  // PostScript text that re-creates this filter chain at the given language
  // level, each filter line preceded by indent; null when it cannot.
  // The caller deletes the result.
  virtual GString* psFilterText(int level, const char* indent);
  // Whether the data this chain yields is binary; last is the answer
  // of the stream above.
  virtual bool producesBinary(bool last) = 0;
  virtual BaseStream* rootStream() = 0;
  virtual Stream* rawStream() = 0;
  virtual PdfDict* streamDict() = 0;
  virtual bool isEncodingFilter() { return false; }
  // Only decoders that know their image's format fill these.
  virtual void queryImageParams(int* bitsPerComponent, StreamColorSpaceMode* csMode) {}
  // The next stream down the chain; null for base streams.
  virtual Stream* wrappedStream() = 0;

  // Wraps str in the filters named by the stream dictionary object dict
  // ("Filter" or "F", parameters from "DecodeParms" or "DP"); returns the
  // top of the chain (str itself when no filter applies).
  static Stream* addFilters(Stream* str, PdfObject* dict);
  // One filter by name over source; params is a dictionary object or null.
  // Unknown names give an empty stream that still owns source.
  static Stream* makeFilterStream(const char* name, Stream* source, PdfObject* params);

 private:
  int32_t refCount_ = 1;
};

// A stream over stored bytes; holds the stream dictionary.
class BaseStream : public Stream {
 public:
  // Takes over the value in *dict (the caller's slot is left empty);
  // dict may be null.
  explicit BaseStream(PdfObject* dict);
  ~BaseStream() override;

  bool producesBinary(bool last) override { return last; }
  BaseStream* rootStream() override { return this; }
  Stream* rawStream() override { return this; }
  PdfDict* streamDict() override;
  Stream* wrappedStream() override { return nullptr; }

  // A new base stream of the same class over the same data; takes over
  // *dict like the constructor. Null when the class cannot make one.
  virtual BaseStream* openSubrange(int64_t start, bool limited, int64_t length, PdfObject* dict) = 0;
  virtual const GString* sourceFileName() { return nullptr; }
  virtual int64_t startOffset() = 0;
  virtual void shiftStart(int64_t delta) = 0;
  // How many bytes the stream takes where it is stored (before its
  // filters); -1 when that is not known.
  virtual int64_t storedLength() { return -1; }

 protected:
  PdfObject* dict_ = nullptr;  // owned; none when no dictionary was given
};

// A stream that reads another one. Decoders own and delete their source;
// encoders follow their own rule (see Encoders.h).
class FilterStream : public Stream {
 public:
  explicit FilterStream(Stream* source) : source_(source) {}
  ~FilterStream() override;

  void finish() override;
  int64_t position() override;
  void seekTo(int64_t pos, int dir) override {}
  BaseStream* rootStream() override;
  Stream* rawStream() override;
  PdfDict* streamDict() override;
  Stream* wrappedStream() override { return source_; }

 protected:
  // Encoders that must leave their source alive clear this in their destructor.
  Stream* source_;
};

// A filter that makes its output a small piece at a time: fill() puts the
// next piece into buf_[0..end_) and answers false at the end of the data.
template <class Base, int Size>
class ChunkedFilterStream : public Base {
 public:
  explicit ChunkedFilterStream(Stream* source) : Base(source) {}
  int readByte() override {
    if (pos_ >= end_ && !fill()) return -1;
    return buf_[pos_++];
  }
  int peekByte() override {
    if (pos_ >= end_ && !fill()) return -1;
    return buf_[pos_];
  }

 protected:
  virtual bool fill() = 0;
  uint8_t buf_[Size];
  int pos_ = 0;
  int end_ = 0;
};

// A base stream over a DataSource (borrowed: never closed by the stream).
// Many FileStreams may share one source, one at a time between rewind and
// finish: rewind remembers where the source was and finish goes back there.
class FileStream : public BaseStream {
 public:
  FileStream(DataSource* source, int64_t start, bool limited, int64_t length, PdfObject* dict);
  ~FileStream() override;

  StreamKind streamKind() override { return streamFile; }
  void rewind() override;
  void finish() override;
  int readByte() override {
    if (bufPos_ >= bufEnd_ && !fillBuffer()) return -1;
    return buf_[bufPos_++];
  }
  int peekByte() override {
    if (bufPos_ >= bufEnd_ && !fillBuffer()) return -1;
    return buf_[bufPos_];
  }
  int readBlock(uint8_t* buf, int n) override;
  int64_t position() override { return bufOffset_ + bufPos_; }
  void seekTo(int64_t pos, int dir) override;
  BaseStream* openSubrange(int64_t start, bool limited, int64_t length, PdfObject* dict) override;
  int64_t startOffset() override { return start_; }
  void shiftStart(int64_t delta) override;
  int64_t storedLength() override { return limited_ ? length_ : -1; }

 private:
  bool fillBuffer();

  DataSource* source_;
  int64_t start_;
  bool limited_;
  int64_t length_;
  uint8_t buf_[256];
  int bufPos_ = 0;
  int bufEnd_ = 0;
  int64_t bufOffset_;
  int64_t savedPos_ = 0;
  bool saved_ = false;
};

// A base stream over memory (borrowed: the creator keeps it alive while
// this stream and every sub-stream exist). position() counts from the
// start of the whole buffer.
class MemStream : public BaseStream {
 public:
  // Negative start or length are taken as 0.
  MemStream(const uint8_t* buf, int64_t start, int64_t length, PdfObject* dict);

  StreamKind streamKind() override { return streamOther; }
  void rewind() override { pos_ = start_; }
  int readByte() override { return pos_ < end_ ? buf_[pos_++] : -1; }
  int peekByte() override { return pos_ < end_ ? buf_[pos_] : -1; }
  int readBlock(uint8_t* buf, int n) override;
  int64_t position() override { return pos_; }
  void seekTo(int64_t pos, int dir) override;
  BaseStream* openSubrange(int64_t start, bool limited, int64_t length, PdfObject* dict) override;
  int64_t startOffset() override { return start_; }
  // Moves the first byte; the length never goes below 0.
  void shiftStart(int64_t delta) override;
  int64_t storedLength() override { return length_; }

 private:
  const uint8_t* buf_;
  int64_t start_;
  int64_t length_;
  int64_t pos_;
  int64_t end_;
};

// The data of an inline image, read straight from the enclosing content
// stream (borrowed). Cannot rewind or seek.
class EmbedStream : public BaseStream {
 public:
  EmbedStream(Stream* enclosing, PdfObject* dict, bool limited, int64_t length);

  StreamKind streamKind() override { return enclosing_->streamKind(); }
  void rewind() override {}
  void finish() override {}
  int readByte() override;
  int peekByte() override;
  int64_t position() override { return enclosing_->position(); }
  void seekTo(int64_t pos, int dir) override {}
  BaseStream* openSubrange(int64_t start, bool limited, int64_t length, PdfObject* dict) override;
  int64_t startOffset() override { return 0; }
  void shiftStart(int64_t delta) override {}

 private:
  Stream* enclosing_;
  bool limited_;
  int64_t remaining_;
};
