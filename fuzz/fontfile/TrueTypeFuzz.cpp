// A TrueType or OpenType font program from a document: parse it, look codes
// up in every cmap subtable and names in the post table, take the CFF CID
// map, and run every writer (repair, Type 42, CIDFontType 2, Type 0, CFF).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/base/GMem.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 22)) return 0;
  std::vector<char> bytes(data, data + size);
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(size));
  if (!ff) return 0;
  static const uint32_t kCodes[] = {0, 1, 32, 65, 255, 256, 0x20ac, 0xf041, 0xfffe, 0xffff, 0x10000};
  for (int i = 0; i < ff->cmapCount() && i < 16; ++i) {
    for (uint32_t c : kCodes) {
      int g = ff->mapCodeToGlyph(i, c);
      if (g < 0 || g > 0xffff) __builtin_trap();
    }
  }
  ff->mapNameToGlyph("A");
  ff->mapNameToGlyph(".notdef");
  int n = 0;
  uint16_t* map = ff->cffCidToGidMap(&n);
  if ((map == nullptr) != (n == 0)) __builtin_trap();
  checkedFree(map);
  long written = 0;
  auto sink = [](void* d, const char* p, int len) {
    if (len < 0 || (len > 0 && !p)) __builtin_trap();
    *static_cast<long*>(d) += len;
  };
  ff->writeCffAsType1("F", nullptr, true, sink, &written);
  ff->writeRepaired(sink, &written);
  uint16_t codeToGID[256];
  for (int c = 0; c < 256; ++c) codeToGID[c] = static_cast<uint16_t>(c * 7);
  ff->writeType42("F", nullptr, codeToGID, sink, &written);
  if (ff->glyphCount() < 2000) {
    ff->writeCIDType2("F", nullptr, 0, (size & 1) != 0, sink, &written);
    ff->writeType0("F", codeToGID, 256, (size & 2) != 0, sink, &written);
  }
  delete ff;
  return 0;
}
