// Language data files (CID-to-Unicode, Unicode-to-Unicode and output map
// files) come from the data archive, which could be damaged: load the input
// as each kind and use the result.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/ToUnicodeTable.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/core/base/GString.h"

namespace {

// The path is built once per process, so every run writes to and removes the same file name.
std::string scratchFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("pg-fuzz-language-" + std::to_string(std::rand()))).string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The settings are created once, never deleted, and kept across runs. The map file is pointed at
  // this run's file again before each load.
  static EngineSettings* settings = new EngineSettings();
  std::string path = scratchFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  GString file(path.c_str()), coll("Fuzz-Coll"), encoding("FuzzEncoding");
  uint32_t out[8];
  // The same file is loaded as each kind in turn. Each successful result is used and then
  // released.
  if (ToUnicodeTable* t = ToUnicodeTable::loadCidToUnicodeFile(&file, &coll)) {
    for (uint32_t c = 0; c < 64; ++c) t->lookup(c, out, 8);
    t->release();
  }
  if (ToUnicodeTable* t = ToUnicodeTable::loadUnicodeToUnicodeFile(&file)) {
    // Stepping by 7 below 0x3100 samples about 1,770 codes.
    for (uint32_t c = 0; c < 0x3100; c += 7) t->lookup(c, out, 8);
    t->release();
  }
  settings->setUnicodeMapFile(&encoding, &file);
  if (UnicodeOutputMap* m = UnicodeOutputMap::loadFile(&encoding, settings)) {
    uint8_t buf[16];
    // Stepping by 3 samples about 4,170 code points. Each encoded length must lie between 0 and
    // 16, the buffer size, or the run traps.
    for (uint32_t u = 0; u < 0x3100; u += 3) {
      int n = m->encode(u, buf, sizeof(buf));
      if (n < 0 || n > 16) __builtin_trap();
    }
    m->release();
  }
  // The file is removed after every run and written afresh at the next.
  std::remove(path.c_str());
  return 0;
}
