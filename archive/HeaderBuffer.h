// Little-endian field reader over one block header, filled from the archive
// file and decrypted in 16-byte units when headers are encrypted. Reads past
// the valid bytes yield zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arc {

class File;
class EntryCipher;

class HeaderBuffer {
public:
  void reset();
  void attach(File* file, EntryCipher* cipher) {
    file_ = file;
    cipher_ = cipher;
  }
  // Appends n header bytes from the file; returns the bytes now valid.
  size_t fill(size_t n);
  uint8_t getByte();
  uint16_t getWord16();
  uint32_t getWord32();
  void getBytes(void* dst, size_t n);
  uint32_t headerCrc(bool processedOnly) const;
  size_t dataSize() const { return dataSize_; }
  size_t position() const { return pos_; }
  void setPosition(size_t p) { pos_ = p; }
  const uint8_t* data() const { return buf_.data(); }
  // Bytes decrypted beyond the valid ones (what the last 16-byte unit held).
  size_t spare() const { return buf_.size() - dataSize_; }

private:
  std::vector<uint8_t> buf_;
  size_t dataSize_ = 0;
  size_t pos_ = 0;
  File* file_ = nullptr;
  EntryCipher* cipher_ = nullptr;
};

}  // namespace arc
