// Encoders must round-trip any input exactly through their decoders.
#include <cstdlib>
#include <vector>

#include "engine/core/stream/Encoders.h"
#include "engine/core/stream/SimpleDecoders.h"

// The stream is rewound before reading, so the same stream can be read again. Reading stops at the
// first negative byte value.
static std::vector<uint8_t> readAll(Stream* s) {
  std::vector<uint8_t> out;
  s->rewind();
  int c;
  while ((c = s->readByte()) >= 0) out.push_back(uint8_t(c));
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  MemStream src(data, 0, int64_t(size), nullptr);
  ASCIIHexStream hex(new ASCIIHexEncoder(&src));
  ASCII85Stream a85(new ASCII85Encoder(&src));
  RunLengthStream rl(new RunLengthEncoder(&src));
  // Each encoder, read back through its decoder, must give exactly the input; otherwise the abort
  // reports a failure.
  if (readAll(&hex) != input || readAll(&a85) != input || readAll(&rl) != input) std::abort();
  FixedLengthEncoder fixed(&src, int64_t(size / 2));
  // Must yield exactly size / 2 bytes; for example, 7 input bytes give 3.
  if (readAll(&fixed).size() != size / 2) std::abort();
  return 0;
}
