// A Type 1 font program from a document: scan its header and read every
// encoding entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/fontfile/FoFiType1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // An exact-size copy so a read past the end is seen by the sanitizers.
  std::vector<char> bytes(data, data + size);
  FoFiType1* ff = FoFiType1::loadFromBuffer(bytes.data(), static_cast<int>(size));
  const char* name = ff->fontName();
  if (name && strlen(name) > 255) __builtin_trap();
  if (const char* const* enc = ff->encodingNames()) {
    for (int i = 0; i < 256; ++i)
      if (enc[i] && strlen(enc[i]) > 255) __builtin_trap();
  }
  delete ff;
  return 0;
}
