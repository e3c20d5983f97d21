// CMap text from a document's embedded CMap or a damaged file: parse it and
// look codes up in the result.
#include <cstddef>
#include <cstdint>

#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/base/GString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GString collection("Fuzz-Coll"), name("Fuzz-H");
  CodeToCidMap* map = CodeToCidMap::parseBytes(nullptr, &collection, &name, data, size);
  if (!map) return 0;
  for (size_t i = 0; i < size && i < 256; ++i) {
    int used = 0;
    int n = static_cast<int>(size - i < 4 ? size - i : 4);
    map->lookup(data + i, n, &used);
    if (used < 0 || used > 4) __builtin_trap();
  }
  map->nodeCount();
  map->release();
  return 0;
}
