/*
 * Keeps a whole font file in memory as a read view (file_, len_) next to the buffer as it was
 * allocated. Every reader checks its bytes against the view before touching them and clears *ok
 * instead of reading outside it. skipPrefix narrows the view without touching buffer_, which is
 * why the destructor frees buffer_ and not file_. readWholeFile is the way to load a file from
 * disk into engine memory for a parser to own.
 */
#include "engine/graphics/fontfile/FoFiBase.h"

#include <cstdio>

#include "engine/core/base/GMem.h"

FoFiBase::FoFiBase(const char* bytes, int length, bool ownsBytes)
    : file_(reinterpret_cast<const uint8_t*>(bytes)),
      len_(length < 0 ? 0 : length),
      buffer_(const_cast<char*>(bytes)),
      ownsBytes_(ownsBytes) {}

FoFiBase::~FoFiBase() {
  // This is buffer_ rather than file_ because skipPrefix may have moved file_ past the start of
  // the allocation.
  if (ownsBytes_) checkedFree(buffer_);
}

char* FoFiBase::readWholeFile(const char* path, int* length) {
  FILE* f = fopen(path, "rb");
  if (!f) return nullptr;
  if (fseek(f, 0, SEEK_END) != 0) {
    fclose(f);
    return nullptr;
  }
  long n = ftell(f);
  // A file too large for a signed 32-bit length cannot be held.
  if (n < 0 || n > 0x7fffffffL || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return nullptr;
  }
  char* buf = static_cast<char*>(checkedAlloc(static_cast<int>(n)));
  // An empty file skips fread and returns a buffer with *length set to 0.
  if (n > 0 && fread(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
    checkedFree(buf);
    fclose(f);
    return nullptr;
  }
  fclose(f);
  *length = static_cast<int>(n);
  return buf;
}

void FoFiBase::skipPrefix(int n) {
  if (n <= 0) return;
  // The skip is clamped so the view never passes the end; skipping 10 bytes of 4 leaves length 0.
  if (n > len_) n = len_;
  file_ += n;
  len_ -= n;
}

int FoFiBase::readU8(int pos, bool* ok) const {
  if (pos < 0 || pos >= len_) {
    *ok = false;
    return 0;
  }
  return file_[pos];
}

int FoFiBase::readS16BE(int pos, bool* ok) const {
  // Two bytes are needed, so pos must be below len_ - 1; with len_ 0 every pos fails.
  if (pos < 0 || pos >= len_ - 1) {
    *ok = false;
    return 0;
  }
  int x = (file_[pos] << 8) | file_[pos + 1];
  // Sign-extends the 16-bit value: bytes FF FE give 0xFFFE, which becomes -2.
  return (x & 0x8000) ? x - 0x10000 : x;
}

int FoFiBase::readU16BE(int pos, bool* ok) const {
  if (pos < 0 || pos >= len_ - 1) {
    *ok = false;
    return 0;
  }
  return (file_[pos] << 8) | file_[pos + 1];
}

int32_t FoFiBase::readU32BE(int pos, bool* ok) const {
  if (pos < 0 || pos >= len_ - 3) {
    *ok = false;
    return 0;
  }
  uint32_t x = (static_cast<uint32_t>(file_[pos]) << 24) | (static_cast<uint32_t>(file_[pos + 1]) << 16) |
               (static_cast<uint32_t>(file_[pos + 2]) << 8) | file_[pos + 3];
  return static_cast<int32_t>(x);
}

uint32_t FoFiBase::readUVarBE(int pos, int size, bool* ok) const {
  if (size <= 0) return 0;
  if (size > 4 || !rangeInside(pos, size)) {
    *ok = false;
    return 0;
  }
  uint32_t x = 0;
  // Big-endian accumulation: bytes 01 02 03 with size 3 give 0x010203.
  for (int i = 0; i < size; ++i) x = (x << 8) | file_[pos + i];
  return x;
}

bool FoFiBase::rangeInside(int pos, int size) const {
  if (pos < 0 || size < 0) return false;
  // pos <= len_ so len_ - pos cannot overflow.
  return pos <= len_ && size <= len_ - pos;
}
