// Fuzzes the PPMd side of the version-29 decoder: the input is a 4-byte
// little-endian unpacked size (capped at 1 MB) followed by the packed bytes
// of one entry, which must start with a PPMd block. The first block header
// is forced to restart the model with the smallest heap (1 MB), so that the
// model fills its memory and restarts often; later block headers in the
// stream (escape + 0) are decoded as they come. The entry is wrapped in an
// archive and tested through the handle interface.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/ArchiveApi.h"
#include "tools/arcpack/ArchiveWriter.h"

namespace {

int32_t sink(uint32_t, intptr_t, intptr_t, intptr_t) { return 0; }

const std::string& scratchFile() {
  static const std::string path = [] {
    std::random_device rd;
    return (std::filesystem::temp_directory_path() / ("ppmdfuzz_" + std::to_string(rd()) + ".zpa")).string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  uint32_t unpSize = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  if (unpSize > (1u << 20)) unpSize = 1u << 20;
  std::vector<uint8_t> packed(data + 4, data + size);
  packed[0] |= 0xA0;  // PPMd block, restart
  packed[1] = 0;      // 1 MB
  arcpack::ArchiveWriter w;
  w.addPacked("f", packed, unpSize, 0, 0x33, 29);
  const std::string& path = scratchFile();
  if (!w.writeTo(path)) return 0;
  ArchiveOpenRecord rec{};
  rec.archiveName = path.c_str();
  rec.openMode = 1;
  if (ArchiveHandle* h = openArchive(&rec)) {
    setArchiveDataCallback(h, sink, 0);
    ArchiveEntryHeader e;
    if (readNextArchiveEntry(h, &e) == 0) extractArchiveEntry(h, 1, nullptr, nullptr);
    closeArchive(h);
  }
  std::remove(path.c_str());
  return 0;
}
