// The engine's string: a counted, always-terminated, growable run of 8-bit
// characters. GString16 holds UTF-16 code units instead and stands in for a
// GString wherever text is produced for Unicode output.
#pragma once

#include <cstdarg>
#include <cstdint>

class GString {
 public:
  GString();
  explicit GString(const char* s);
  GString(const char* bytes, int n);
  // Substring of another string; start and length are clamped to it.
  GString(const GString& other, int start, int n);
  GString(const GString& other);
  GString& operator=(const GString&) = delete;
  virtual ~GString();

  // A heap copy; null when the allocation yields nothing.
  static GString* clone(const GString* other);

  virtual int byteLength() const;
  // Appends nothing to an 8-bit string and yields null.
  virtual GString* appendCodePoint(uint32_t codePoint);
  virtual GString* appendString(const GString* other);
  virtual int charSize() const;
  // Makes the buffer fit n characters; never changes the length, and never
  // shrinks the buffer below the characters it holds.
  virtual void resize(int n);

  int length() const { return length_; }
  const char* cString() const { return buffer_; }
  char* data() { return buffer_; }
  // Reads outside the string yield 0.
  char charAt(int i) const { return (i >= 0 && i < length_) ? buffer_[i] : 0; }
  // Writes outside the string are ignored.
  void setCharAt(int i, char c) {
    if (i >= 0 && i < length_) buffer_[i] = c;
  }

  GString* reset();
  GString* appendChar(char ch);
  GString* appendCStr(const char* s);
  GString* appendBytes(const char* p, int n);
  // Positions outside 0..length are ignored.
  GString* insertChar(int pos, char ch);
  GString* deleteRange(int pos, int n);
  GString* toUpper();
  GString* toLower();

  int compare(const GString* other) const;
  int compareCStr(const char* s) const;
  int compareN(const char* s, int n) const;

  // Buffer bytes for a string of byteCount content bytes (terminator fits).
  static int sizeClass(int byteCount);

  // Positional formatter: fields like "{0:d}", "{1:-8s}", "{0:.4g}".
  GString* appendFormatArgs(const char* format, va_list args);
  GString* appendFormat(const char* format, ...);
  static GString* newFormatted(const char* format, ...);
  static GString* newFormattedArgs(const char* format, va_list args);

 protected:
  // Buffer for n 8-bit characters; when n is below the length, the first n
  // characters are kept and terminated.
  void resizeBytes(int n);
  static char* allocBuffer(int bytes);
  static void freeBuffer(char* p);
  // Grows the length by n characters, resizing first; returns the old length.
  int growBy(int n);

  int32_t length_;
  char* buffer_;
};

class GString16 : public GString {
 public:
  GString16();
  GString16(const GString16& other);

  int byteLength() const override;
  // Appends the code point as one or two UTF-16 units; surrogates and values
  // beyond U+10FFFF become U+FFFD.
  GString* appendCodePoint(uint32_t codePoint) override;
  // Copies the other's 16-bit units; an 8-bit string is widened byte by byte.
  GString* appendString(const GString* other) override;
  int charSize() const override;
  void resize(int n) override;

  const uint16_t* units() const { return reinterpret_cast<const uint16_t*>(buffer_); }
  uint16_t unitAt(int i) const { return (i >= 0 && i < length_) ? units()[i] : 0; }

 private:
  uint16_t* mutableUnits() { return reinterpret_cast<uint16_t*>(buffer_); }
  void appendUnits(const uint16_t* u, int n);
};

// Writes the UTF-16 form of a code point into out (room for 2); returns the
// unit count.
int encodeUtf16(uint32_t codePoint, uint16_t out[2]);
