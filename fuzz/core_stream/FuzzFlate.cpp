// Flate data as it comes; the first byte picks a predictor set-up when it
// has its top bit set (exercising the PNG and TIFF paths on inflated data).
#include "engine/core/stream/FlateStream.h"
#include "fuzz/core_stream/FuzzStreamUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int predictor = 1, columns = 1, colors = 1, bits = 8;
  if (size >= 4 && (data[0] & 0x80)) {
    static const int predictors[8] = {2, 10, 11, 12, 13, 14, 15, 1};
    static const int bitChoices[8] = {1, 2, 4, 8, 16, 3, 5, 8};
    predictor = predictors[data[0] & 7];
    bits = bitChoices[(data[0] >> 3) & 7];
    columns = data[1] + 1;
    colors = (data[2] & 7) + 1;
    data += 3;
    size -= 3;
  }
  FlateStream s(new MemStream(data, 0, int64_t(size), nullptr), predictor, columns, colors, bits);
  fuzzDecodeTwice(&s);
  return 0;
}
