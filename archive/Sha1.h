// SHA-1 with the archive format's quirk: when not "hands off", whole blocks
// taken directly from the caller's input are compressed in place, leaving the
// last sixteen message-schedule words in those bytes. Old archives' keys were
// derived that way, so it must be reproduced exactly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arc {

class Sha1State {
public:
  Sha1State() { reset(); }
  void reset();
  // handsOff: the input is never changed. Otherwise direct blocks of data are
  // overwritten with schedule words W64..W79 (little-endian).
  void update(uint8_t* data, size_t size, bool handsOff);
  void update(const uint8_t* data, size_t size);  // always hands off
  // Pads, writes the five digest words and clears the state.
  void finish(uint32_t digest[5]);

private:
  uint32_t h_[5];
  uint64_t bytes_;
  uint8_t buffer_[64];
};

// The usual 20-byte digest of a byte string (for tests and callers that need it).
void sha1Digest(const void* data, size_t size, uint8_t out[20]);

}  // namespace arc
