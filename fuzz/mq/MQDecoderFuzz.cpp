// One control byte (limit on or off, limit size, split for resume) then the
// code bytes; decodes decisions, integers and symbol identifiers in turn.
#include <cstddef>
#include <cstdint>

#include "engine/raster/mq/MQArithDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t ctl = data[0];
  const uint8_t* code = data + 1;
  size_t len = size - 1;
  MQContextStats cx(1 << 10), ints(512), ids(1 << 8);
  MQArithDecoder dec;
  dec.setData(code, len);
  int limit = int(len / 2);
  if (ctl & 1) dec.setLimit(limit);
  dec.begin();
  int v = 0;
  for (int i = 0; i < 4000; ++i) {
    switch ((i + ctl) % 5) {
      case 0:
      case 1: dec.decodeDecision(uint32_t(i * 37) & 1023, &cx); break;
      case 2: dec.decodeInteger(&v, &ints); break;
      case 3: dec.decodeSymbolId(uint32_t(i % 9), &ids); break;
      case 4: dec.decodeIntegerBit(&ints); break;
    }
    if ((ctl & 1) && i == 1000) {
      if (ctl & 2) dec.drainLimit();
      dec.resume(int(len) - limit);
    }
  }
  dec.finish();
  return 0;
}
