// Decoder of one entry's packed data. Packed bytes come from, and unpacked
// bytes go to, the entry's EntryDataIO; the window persists across entries so
// solid archives decode in sequence.
#pragma once

#include <cstdint>
#include <memory>

namespace arc {

class EntryDataIO;

class EntryDecoder {
public:
  explicit EntryDecoder(EntryDataIO& io);
  ~EntryDecoder();
  EntryDecoder(const EntryDecoder&) = delete;
  EntryDecoder& operator=(const EntryDecoder&) = delete;

  // True for the unpack versions this build can decode.
  static bool canDecode(int version);
  void setExpectedSize(int64_t size) { expectedSize_ = size; }
  void run(int version, bool solid);

private:
  EntryDataIO& io_;
  int64_t expectedSize_ = 0;
};

}  // namespace arc
