// Fuzzes the PPMd model alone, many times faster than through an archive.
// The first byte picks the order (2-64 from its low seven bits) and, with
// its top bit, the mode:
// - clear: the rest is a range-coded stream, decoded until it is used up or
//   shows damage;
// - set: the rest is a sequence of symbols, coded by our encoder (which
//   drives the same model) and decoded again; the symbols and the number of
//   model restarts must come back unchanged. Every input is a valid
//   stream here, so long inputs reach the full heap, its gluing and restarts.
// The heap is the smallest (1 MB) in both modes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/PpmdModel.h"
#include "tools/arcpack/PpmdEncoder.h"

namespace {

struct Reader : arc::PpmdByteReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
  uint8_t nextByte() override { return pos < size ? data[pos++] : (++pos, 0); }
};

void roundTrip(int order, const uint8_t* symbols, size_t count) {
  arcpack::PpmdEncoder enc;
  arcpack::PpmdBlockOptions o;
  o.order = order;
  o.megabytes = 1;
  std::vector<uint8_t> packed;
  enc.startBlock(packed, o);
  for (size_t i = 0; i < count; ++i) enc.encodeSymbol(symbols[i]);
  enc.endBlock(arcpack::PpmdEncoder::BlockEnd::EntryEnd);
  arc::PpmdModel model;
  Reader in(packed.data(), packed.size());
  int escape = 2;
  if (!model.startBlock(in, escape)) __builtin_trap();
  for (size_t i = 0; i < count; ++i)
    if (model.decodeSymbol(in) != symbols[i]) __builtin_trap();
  if (model.restartCount() != enc.modelRestarts()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int order = 2 + (data[0] & 0x7F) % 63;
  if (order > 16) order = 16 + (order - 16) / 3 * 3;  // orders the block header can carry
  if (data[0] & 0x80) {
    roundTrip(order, data + 1, size - 1);
    return 0;
  }
  arc::PpmdModel model;
  if (!model.start(order, 1)) return 0;
  Reader in(data + 1, size - 1);
  model.startDecoder(in);
  // The coder looks four bytes ahead; the bound is for inputs that decode
  // many symbols per byte.
  for (uint32_t i = 0; i < (1u << 20) && in.pos <= in.size + 4; ++i)
    if (model.decodeSymbol(in) < 0) break;
  return 0;
}
