/*
 * Implements the growable buffer of GString. Every buffer size comes from sizeClass, so a resize
 * reallocates only when the size class changes, and growBy is the path by which appends and
 * inserts lengthen the string. GString16 reuses the same buffer and length but counts 16-bit
 * units, so its resize passes doubled byte counts to sizeClass and its terminator is two bytes
 * wide. Appends that may read from the string's own buffer copy the source first, because growing
 * can replace that buffer.
 */
#include "engine/core/base/GString.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int64_t kMiB = 1 << 20;

// Bytes of buffer for a string of n content bytes: powers of two up to 1 MiB,
// then whole MiB, always with room for the terminator.
int64_t bufferBytesFor(int64_t n) {
  // Example: n = 1048576 gives 2 MiB, n = 5 gives 8, and n = 8 gives 16, so the terminator always
  // fits.
  if (n >= kMiB) return (n / kMiB + 1) * kMiB;
  int64_t size = 8;
  while (size <= n) size <<= 1;
  return size;
}

}  // namespace

int GString::sizeClass(int byteCount) {
  int64_t s = bufferBytesFor(byteCount);
  // Byte counts close to INT_MAX round up past it, and such a class would not fit an int.
  if (s > INT_MAX) throw std::bad_alloc();
  return static_cast<int>(s);
}

char* GString::allocBuffer(int bytes) {
  // Every class holds at least 8 bytes; clearing two keeps a fresh buffer
  // terminated for either character size.
  char* p = static_cast<char*>(::operator new(static_cast<size_t>(bytes)));
  p[0] = p[1] = 0;
  return p;
}

void GString::freeBuffer(char* p) { ::operator delete(p); }

GString::GString() : length_(0), buffer_(nullptr) {
  buffer_ = allocBuffer(sizeClass(0));
  buffer_[0] = 0;
}

GString::GString(const char* s) : length_(0), buffer_(nullptr) {
  size_t n = s ? std::strlen(s) : 0;
  // The limit leaves one byte for the terminator.
  if (n > static_cast<size_t>(INT_MAX - 1)) throw std::bad_alloc();
  length_ = static_cast<int32_t>(n);
  buffer_ = allocBuffer(sizeClass(length_));
  if (n) std::memcpy(buffer_, s, n);
  buffer_[length_] = 0;
}

GString::GString(const char* bytes, int n) : length_(0), buffer_(nullptr) {
  // A negative count or null bytes yields an empty string instead of an error.
  if (n < 0 || !bytes) n = 0;
  length_ = n;
  buffer_ = allocBuffer(sizeClass(length_));
  if (n) std::memcpy(buffer_, bytes, static_cast<size_t>(n));
  buffer_[length_] = 0;
}

GString::GString(const GString& other, int start, int n) : length_(0), buffer_(nullptr) {
  int len = other.length_;
  if (start < 0) start = 0;
  if (start > len) start = len;
  if (n < 0) n = 0;
  // Example: with other of length 5, start 3 and n 10, the 2 characters at 3 and 4 are copied.
  if (n > len - start) n = len - start;
  length_ = n;
  buffer_ = allocBuffer(sizeClass(length_));
  if (n) std::memcpy(buffer_, other.buffer_ + start, static_cast<size_t>(n));
  buffer_[length_] = 0;
}

GString::GString(const GString& other) : length_(other.length_), buffer_(nullptr) {
  buffer_ = allocBuffer(sizeClass(length_));
  // The copy takes length_ + 1 bytes, so the terminator comes along.
  std::memcpy(buffer_, other.buffer_, static_cast<size_t>(length_) + 1);
}

GString::~GString() { freeBuffer(buffer_); }

GString* GString::clone(const GString* other) {
  if (!other) return nullptr;
  // nothrow covers only the object allocation; the buffer allocation inside the constructor can
  // still throw.
  return new (std::nothrow) GString(*other);
}

int GString::byteLength() const { return charSize() * length_; }

GString* GString::appendCodePoint(uint32_t) { return nullptr; }

GString* GString::appendString(const GString* other) {
  if (!other) return this;
  int n = other->length_;
  if (other->charSize() == 1) {
    // Copy first: other may be this string.
    GString tmp(other->buffer_, n);
    int old = growBy(n);
    // Copies n + 1 bytes, so the terminator comes from tmp.
    std::memcpy(buffer_ + old, tmp.buffer_, static_cast<size_t>(n) + 1);
  } else {
    // A UTF-16 string keeps the low byte of each unit.
    const GString16* wide = static_cast<const GString16*>(other);
    GString tmp;
    // The low-byte string is built first and then appended through the 8-bit path above.
    for (int i = 0; i < n; ++i) tmp.appendChar(static_cast<char>(wide->unitAt(i) & 0xff));
    return appendString(&tmp);
  }
  return this;
}

int GString::charSize() const { return 1; }

void GString::resize(int n) {
  // The buffer always holds the current characters: a smaller n is raised.
  resizeBytes(n < length_ ? length_ : n);
}

void GString::resizeBytes(int n) {
  if (n < 0) n = 0;
  if (!buffer_) {
    buffer_ = allocBuffer(sizeClass(n));
    buffer_[0] = 0;
    return;
  }
  // Inside one size class the buffer already fits, so nothing is copied.
  if (sizeClass(n) == sizeClass(length_)) return;
  char* nb = allocBuffer(sizeClass(n));
  // In this file only deleteRange passes an n below length_; the cut copy is terminated at n.
  if (n < length_) {
    std::memcpy(nb, buffer_, static_cast<size_t>(n));
    nb[n] = 0;
  } else {
    std::memcpy(nb, buffer_, static_cast<size_t>(length_) + 1);
  }
  freeBuffer(buffer_);
  buffer_ = nb;
}

int GString::growBy(int n) {
  // This keeps the new length at or below INT_MAX / 2 - 1, so the doubled byte count of a
  // GString16 plus its terminator still fits an int.
  if (n < 0 || n > INT_MAX / 2 - 1 - length_) throw std::bad_alloc();
  int old = length_;
  // resize is virtual, so a GString16 is sized for 16-bit units here. length_ changes only
  // afterwards because resize compares the request against the current length.
  resize(old + n);
  length_ = old + n;
  return old;
}

GString* GString::reset() {
  // Shrink to the smallest class, then drop the characters.
  char* nb = allocBuffer(sizeClass(0));
  nb[0] = 0;
  freeBuffer(buffer_);
  buffer_ = nb;
  length_ = 0;
  return this;
}

GString* GString::appendChar(char ch) {
  int old = growBy(1);
  buffer_[old] = ch;
  // growBy only sized the buffer; the terminator after the new character is written here.
  buffer_[old + 1] = 0;
  return this;
}

GString* GString::appendCStr(const char* s) {
  if (!s) return this;
  size_t n = std::strlen(s);
  if (n > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
  return appendBytes(s, static_cast<int>(n));
}

GString* GString::appendBytes(const char* p, int n) {
  if (!p || n <= 0) return this;
  // p may point into this string's own buffer, which growBy may replace.
  if (p >= buffer_ && p <= buffer_ + length_) {
    GString tmp(p, n);
    return appendBytes(tmp.buffer_, n);
  }
  int old = growBy(n);
  std::memcpy(buffer_ + old, p, static_cast<size_t>(n));
  buffer_[old + n] = 0;
  return this;
}

GString* GString::insertChar(int pos, char ch) {
  if (pos < 0 || pos > length_) return this;
  int old = growBy(1);
  // Moves old - pos characters and the terminator one place right. Example: inserting 'b' at 1
  // into "ac" moves "c" and the terminator to index 2.
  std::memmove(buffer_ + pos + 1, buffer_ + pos, static_cast<size_t>(old - pos) + 1);
  buffer_[pos] = ch;
  return this;
}

GString* GString::deleteRange(int pos, int n) {
  // An 8-bit operation: a UTF-16 string's buffer must not shrink by bytes.
  if (charSize() != 1) return this;
  if (n <= 0 || pos < 0 || pos >= length_) return this;
  // Example: with length 5, pos 3 and n 10, the 2 characters at 3 and 4 are deleted and only the
  // terminator moves.
  if (n > length_ - pos) n = length_ - pos;
  std::memmove(buffer_ + pos, buffer_ + pos + n, static_cast<size_t>(length_ - pos - n) + 1);
  // resizeBytes runs before length_ drops because it compares the new class with the class of the
  // current length.
  resizeBytes(length_ - n);
  length_ -= n;
  return this;
}

GString* GString::toUpper() {
  for (int i = 0; i < length_; ++i) {
    unsigned char c = static_cast<unsigned char>(buffer_[i]);
    // Only ASCII letters change; bytes of 128 and above stay as they are, whatever the locale.
    if (c >= 'a' && c <= 'z') buffer_[i] = static_cast<char>(c - 'a' + 'A');
  }
  return this;
}

GString* GString::toLower() {
  for (int i = 0; i < length_; ++i) {
    unsigned char c = static_cast<unsigned char>(buffer_[i]);
    if (c >= 'A' && c <= 'Z') buffer_[i] = static_cast<char>(c - 'A' + 'a');
  }
  return this;
}

int GString::compare(const GString* other) const {
  int n = length_ < other->length_ ? length_ : other->length_;
  for (int i = 0; i < n; ++i) {
    // Bytes compare as signed char, so a byte of 128 or more sorts before every ASCII character.
    int a = static_cast<signed char>(buffer_[i]);
    int b = static_cast<signed char>(other->buffer_[i]);
    if (a != b) return a - b;
  }
  // When the common prefix is equal, the shorter string sorts first.
  return length_ - other->length_;
}

int GString::compareCStr(const char* s) const {
  int i = 0;
  for (; i < length_ && s[i]; ++i) {
    int a = static_cast<signed char>(buffer_[i]);
    int b = static_cast<signed char>(s[i]);
    if (a != b) return a - b;
  }
  // s ended first, so this string is the greater one; if s is longer, the result is -1.
  if (i < length_) return 1;
  return s[i] ? -1 : 0;
}

int GString::compareN(const char* s, int n) const {
  int i = 0;
  for (; i < n; ++i) {
    if (i >= length_ || !s[i]) break;
    int a = static_cast<signed char>(buffer_[i]);
    int b = static_cast<signed char>(s[i]);
    if (a != b) return a - b;
  }
  // All n positions matched, or n is 0 or negative, so the result is equal. Example: "abc" against
  // "ab" with n 2 gives 0. Otherwise one side ended before n.
  if (i >= n) return 0;
  if (i < length_) return 1;
  return s[i] ? -1 : 0;
}

// ---- UTF-16 ----

int encodeUtf16(uint32_t c, uint16_t out[2]) {
  if (c < 0x10000) {
    // Lone surrogate values are not code points and become U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) {
      out[0] = 0xFFFD;
    } else {
      out[0] = static_cast<uint16_t>(c);
    }
    return 1;
  }
  if (c <= 0x10FFFF) {
    // Example: U+1F600 minus 0x10000 is 0xF600, which gives a high unit of 0xD800 + 0x3D = 0xD83D
    // and a low unit of 0xDC00 + 0x200 = 0xDE00.
    out[0] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
    out[1] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    return 2;
  }
  out[0] = 0xFFFD;
  return 1;
}

GString16::GString16() : GString() {
  // The base gave an 8-byte buffer; make the terminator 16 bits wide.
  mutableUnits()[0] = 0;
}

GString16::GString16(const GString16& other) : GString() {
  // Units are copied through appendUnits instead of the base copy constructor, so the buffer is
  // sized per 16-bit unit.
  mutableUnits()[0] = 0;
  appendUnits(other.units(), other.length());
}

int GString16::byteLength() const { return 2 * length_; }

int GString16::charSize() const { return 2; }

void GString16::resize(int n) {
  if (n < length_) n = length_;
  // 2 * n plus the two-byte terminator must fit an int.
  if (n > INT_MAX / 2 - 1) throw std::bad_alloc();
  if (!buffer_) {
    buffer_ = allocBuffer(sizeClass(2 * n));
    mutableUnits()[0] = 0;
    return;
  }
  // Classes are compared in bytes. Example: 3 units need 6 bytes plus 2 for the terminator and fit
  // the 8-byte class, while 4 units move to the 16-byte class.
  if (sizeClass(2 * n) == sizeClass(2 * length_)) return;
  char* nb = allocBuffer(sizeClass(2 * n));
  uint16_t* nu = reinterpret_cast<uint16_t*>(nb);
  if (n < length_) {
    std::memcpy(nb, buffer_, static_cast<size_t>(n) * 2);
    nu[n] = 0;
  } else {
    // Copies the units and the 16-bit terminator, (length_ + 1) * 2 bytes.
    std::memcpy(nb, buffer_, (static_cast<size_t>(length_) + 1) * 2);
  }
  freeBuffer(buffer_);
  buffer_ = nb;
}

void GString16::appendUnits(const uint16_t* u, int n) {
  if (n <= 0) return;
  // growBy calls the virtual resize, so the buffer is sized for 16-bit units.
  int old = growBy(n);
  std::memcpy(mutableUnits() + old, u, static_cast<size_t>(n) * 2);
  mutableUnits()[old + n] = 0;
}

GString* GString16::appendCodePoint(uint32_t codePoint) {
  uint16_t u[2];
  int n = encodeUtf16(codePoint, u);
  appendUnits(u, n);
  return this;
}

GString* GString16::appendString(const GString* other) {
  if (!other) return this;
  int n = other->length();
  // A separate buffer lets other be this string, because its units are read before growBy can
  // replace the buffer.
  uint16_t* tmp = new uint16_t[static_cast<size_t>(n) + 1];
  if (other->charSize() == 2) {
    std::memcpy(tmp, static_cast<const GString16*>(other)->units(), static_cast<size_t>(n) * 2);
  } else {
    // Each byte is zero-extended: byte 0xE9 becomes unit 0x00E9.
    for (int i = 0; i < n; ++i) tmp[i] = static_cast<unsigned char>(other->cString()[i]);
  }
  appendUnits(tmp, n);
  delete[] tmp;
  return this;
}
