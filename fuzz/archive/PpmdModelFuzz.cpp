// Fuzzes the PPMd model and range decoder alone, many times faster than
// through an archive: the first byte picks the order (2-64), the rest is the
// range-coded stream. The heap is the smallest (1 MB), so that long inputs
// fill it, glue its free blocks and restart the model.
#include <cstddef>
#include <cstdint>

#include "archive/PpmdModel.h"

namespace {

struct Reader : arc::PpmdByteReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
  uint8_t nextByte() override { return pos < size ? data[pos++] : (++pos, 0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  arc::PpmdModel model;
  if (!model.start(2 + data[0] % 63, 1)) return 0;
  Reader in(data + 1, size - 1);
  model.startDecoder(in);
  // Until the input is used up (the coder looks four bytes ahead) or the
  // data shows damage; a bound for inputs that decode many symbols per byte.
  for (uint32_t i = 0; i < (1u << 20) && in.pos <= in.size + 4; ++i)
    if (model.decodeSymbol(in) < 0) break;
  return 0;
}
