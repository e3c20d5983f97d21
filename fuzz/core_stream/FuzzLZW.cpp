// LZW data; the first byte chooses EarlyChange and an optional predictor.
#include "engine/core/stream/SimpleDecoders.h"
#include "fuzz/core_stream/FuzzStreamUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int early = 1, predictor = 1;
  if (size >= 1) {
    early = data[0] & 1;
    predictor = (data[0] & 2) ? 11 + (data[0] >> 2) % 5 : 1;
    ++data;
    --size;
  }
  LZWStream s(new MemStream(data, 0, int64_t(size), nullptr), predictor, 3, 1, 8, early);
  fuzzDecodeTwice(&s);
  return 0;
}
