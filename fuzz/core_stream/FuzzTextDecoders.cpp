// ASCIIHex, ASCII85 and RunLength over the same input.
#include "engine/core/stream/SimpleDecoders.h"
#include "fuzz/core_stream/FuzzStreamUtil.h"

// Each decoder gets its own stream over the whole input. Each sits in its own block, so it is
// destroyed before the next one starts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    ASCIIHexStream s(new MemStream(data, 0, int64_t(size), nullptr));
    fuzzDecodeTwice(&s);
  }
  {
    ASCII85Stream s(new MemStream(data, 0, int64_t(size), nullptr));
    fuzzDecodeTwice(&s);
  }
  {
    RunLengthStream s(new MemStream(data, 0, int64_t(size), nullptr));
    fuzzDecodeTwice(&s);
  }
  return 0;
}
