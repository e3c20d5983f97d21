// A CFF font program from a document: parse it, read what the font layer
// reads, and convert it to PostScript as the PostScript device would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/GMem.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

namespace {

void sink(void* data, const char* bytes, int n) {
  if (n < 0 || (n > 0 && !bytes)) __builtin_trap();
  *static_cast<long*>(data) += n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 22)) return 0;
  std::vector<char> bytes(data, data + size);
  FoFiType1C* ff = FoFiType1C::loadFromBuffer(bytes.data(), static_cast<int>(size));
  if (!ff) return 0;
  if (ff->glyphCount() <= 0 || ff->privateDictCount() <= 0) __builtin_trap();
  if (const char* const* enc = ff->encodingNames()) {
    for (int i = 0; i < 256; ++i)
      if (enc[i] && strlen(enc[i]) > size) __builtin_trap();
  }
  std::string buf;
  bool ok = true;
  for (int i = 0; i < ff->glyphCount() && i < 64; ++i) {
    ff->stringForSid(ff->charset()[i], &buf, &ok);
    if (ff->fdSelect() && ff->fdSelect()[i] >= ff->privateDictCount()) __builtin_trap();
  }
  int n = 0;
  uint16_t* map = ff->buildCidToGidMap(&n);
  for (int i = 0; i < n; ++i)
    if (map[i] >= ff->glyphCount()) __builtin_trap();
  checkedFree(map);
  // A writer writes nothing when the font passes its budget, and within it
  // at most the budget's bytes (twice as hexadecimal) and its own text.
  const int64_t room =
      2 * (FoFiType1C::kFontBytesPerByte * (int64_t)size + FoFiType1C::kFontBytesBase) + (int64_t(1) << 20);
  auto check = [&](bool ok, long written) {
    if ((!ok && written != 0) || written > room) __builtin_trap();
  };
  if (!ff->isCIDKeyed()) {
    long written = 0;
    check(ff->writeType1(nullptr, nullptr, (size & 1) != 0, sink, &written), written);
  } else if (n < 4096) {
    long written = 0;
    check(ff->writeCIDType0("F", sink, &written), written);
    written = 0;
    check(ff->writeType0("F", sink, &written), written);
  }
  delete ff;
  return 0;
}
