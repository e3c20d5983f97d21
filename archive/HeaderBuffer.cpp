/*
 * Collects one block header in a growing buffer and hands out little-endian fields from a read
 * position. fill appends bytes from the file; with a cipher attached it reads whole 16-byte units,
 * so decrypted bytes past dataSize_ in the last unit wait in the buffer for the next fill. The
 * getters advance the position only when the whole field lies within the valid bytes, and yield
 * zeros otherwise.
 */
#include "archive/HeaderBuffer.h"

#include <cstring>

#include "archive/ArchiveFile.h"
#include "archive/Crc32.h"
#include "archive/EntryCipher.h"

namespace arc {

void HeaderBuffer::reset() {
  buf_.clear();
  dataSize_ = 0;
  pos_ = 0;
}

size_t HeaderBuffer::fill(size_t n) {
  if (!cipher_) {
    if (n == 0 || !file_) return dataSize_;
    buf_.resize(dataSize_ + n);
    int64_t got = file_->read(buf_.data() + dataSize_, n);
    if (got > 0) dataSize_ += size_t(got);
    buf_.resize(dataSize_);
    return dataSize_;
  }
  // Bytes left over from an earlier unit serve first, and only the shortfall is read. Example:
  // spare 6, n 10 gives need 4, rounded up to one 16-byte unit, which leaves 12 spare.
  size_t spare = buf_.size() - dataSize_;
  if (n > spare) {
    size_t need = n - spare;
    size_t a = (need + 15) & ~size_t(15);
    size_t oldEnd = buf_.size();
    buf_.resize(oldEnd + a, 0);
    int64_t got = file_ ? file_->read(buf_.data() + oldEnd, a) : -1;
    // An empty password keys nothing: the units are then taken as they are.
    if (cipher_->kind() == EntryCipher::Kind::Aes) cipher_->decryptAes(buf_.data() + oldEnd, a);
    if (got > 0) dataSize_ += n;
  } else {
    dataSize_ += n;
  }
  return dataSize_;
}

uint8_t HeaderBuffer::getByte() {
  if (pos_ + 1 > dataSize_) return 0;
  return buf_[pos_++];
}

uint16_t HeaderBuffer::getWord16() {
  if (pos_ + 2 > dataSize_) return 0;
  uint16_t v = uint16_t(buf_[pos_] | buf_[pos_ + 1] << 8);
  pos_ += 2;
  return v;
}

uint32_t HeaderBuffer::getWord32() {
  if (pos_ + 4 > dataSize_) return 0;
  uint32_t v = uint32_t(buf_[pos_]) | uint32_t(buf_[pos_ + 1]) << 8 | uint32_t(buf_[pos_ + 2]) << 16 |
               uint32_t(buf_[pos_ + 3]) << 24;
  pos_ += 4;
  return v;
}

void HeaderBuffer::getBytes(void* dst, size_t n) {
  if (n == 0) return;
  if (pos_ + n > dataSize_ || pos_ + n < pos_) {
    std::memset(dst, 0, n);
    return;
  }
  std::memcpy(dst, buf_.data() + pos_, n);
  pos_ += n;
}

uint32_t HeaderBuffer::headerCrc(bool processedOnly) const {
  if (dataSize_ < 3) return 0xFFFFFFFF;
  // With processedOnly the sum stops at the read position; it always starts after the first two
  // bytes.
  size_t end = processedOnly && pos_ < dataSize_ ? pos_ : dataSize_;
  if (end < 2) return 0xFFFFFFFF;
  return crc32Update(0xFFFFFFFF, buf_.data() + 2, end - 2);
}

}  // namespace arc
