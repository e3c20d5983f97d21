// Fuzzes the LZ decoders: the input is a 4-byte little-endian unpacked size
// (capped at 1 MB; its top bit selects the 2.0 decoder and the next bit the
// 1.5 decoder instead of the version-29 one) followed by the packed bytes of one entry, which is
// wrapped in an archive and tested through the handle interface.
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
    return (std::filesystem::temp_directory_path() / ("lzfuzz_" + std::to_string(rd()) + ".zpa")).string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t unpSize = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  uint8_t version = (unpSize & 0x80000000u) ? 20 : (unpSize & 0x40000000u) ? 15 : 29;
  unpSize &= 0x3FFFFFFF;
  if (unpSize > (1u << 20)) unpSize = 1u << 20;
  arcpack::ArchiveWriter w;
  w.addPacked("f", std::vector<uint8_t>(data + 4, data + size), unpSize, 0, 0x33, version);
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
