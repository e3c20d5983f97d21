// The data stream between the archive, the decoder and the output: reads
// packed bytes (decrypting them and crossing into following volumes) and
// writes unpacked bytes to the callback, a memory target or the output file,
// keeping the unpacked CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/EntryCipher.h"

namespace arc {

class Archive;
class File;

class EntryDataIO {
public:
  void reset();
  // -1 when reading failed (or the next volume is missing), 0 at the end.
  int64_t read(uint8_t* buf, size_t count);
  // Raises an error when the callback asks to stop or the output write fails.
  void write(const uint8_t* buf, size_t len);

  void setSource(Archive* a) { source_ = a; }
  void setDestination(File* f) { dest_ = f; }
  void setPackedSize(uint64_t n) { packedLeft_ = n; }
  void setTestMode(bool v) { testMode_ = v; }
  void setSkipCrc(bool v) { skipCrc_ = v; }
  void setOldLayout(bool v) { oldLayout_ = v; }
  void setUnpackedCrcStart(uint32_t v) { crc_ = v; }
  // Grows a memory target up to limit bytes instead of writing to a file.
  void setMemoryTarget(std::vector<uint8_t>* target, size_t limit) {
    memory_ = target;
    memoryLimit_ = limit;
  }
  // method: 0 none, else the entry's unpack version: below 15 the 1.3
  // cipher, 15 to 19 the 1.5 cipher, 20 to 28 the 2.0 cipher, 29 and above
  // AES.
  void setEncryption(int method, const std::string& password, const uint8_t* salt);
  // The 1.3 cipher from the starting sums of old-layout comments.
  void setCommentEncryption();

  uint32_t unpackedCrc() const { return crc_; }
  uint64_t unpackedWritten() const { return written_; }
  uint64_t packedRead() const { return packedRead_; }
  bool continuesInNextVolume = false;
  bool nextVolumeMissing = false;
  uint32_t packedCrc = 0xFFFFFFFF;
  int32_t operation = 0;
  struct ExtractOptions* options = nullptr;
  const uint8_t* lastBlock = nullptr;
  size_t lastBlockSize = 0;

private:
  void decrypt(uint8_t* buf, size_t total);

  Archive* source_ = nullptr;
  File* dest_ = nullptr;
  std::vector<uint8_t>* memory_ = nullptr;
  size_t memoryLimit_ = 0;
  uint64_t packedLeft_ = 0;
  bool testMode_ = false;
  bool skipCrc_ = false;
  bool oldLayout_ = false;
  int decryptMethod_ = 0;  // 0 none, else as setEncryption's method
  EntryCipher cipher_;
  uint64_t packedRead_ = 0;
  uint64_t written_ = 0;
  uint32_t crc_ = 0xFFFFFFFF;
};

}  // namespace arc
