// ToUnicode CMap text of a font: parse it for simple and CID fonts and look
// codes up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/base/GString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  GString s(text.c_str());  // the text ends at its first NUL, as a stream's text does
  for (int bits : {8, 16}) {
    ToUnicodeTable* t = ToUnicodeTable::parseCMapText(&s, bits);
    uint32_t out[8];
    for (uint32_t code = 0; code < 300; ++code) {
      int n = t->lookup(code, out, 8);
      if (n < 0 || n > 8) __builtin_trap();
    }
    t->release();
  }
  return 0;
}
