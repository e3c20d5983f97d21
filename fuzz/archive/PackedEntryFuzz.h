// Shared by the decoder fuzz targets: wraps packed bytes as the only entry
// of an archive in a scratch file and tests it through the handle interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/ArchiveApi.h"
#include "fuzz/archive/FuzzScratch.h"
#include "tools/arcpack/ArchiveWriter.h"

inline int32_t packedEntrySink(uint32_t, intptr_t, intptr_t, intptr_t) { return 0; }

inline void testPackedEntry(const char* tag, const std::vector<uint8_t>& packed, uint32_t unpSize, uint8_t version) {
  static const std::string path = fuzzScratchPath(tag);
  arcpack::ArchiveWriter w;
  w.addPacked("f", packed, unpSize, 0, 0x33, version);
  if (!w.writeTo(path)) return;
  ArchiveOpenRecord rec{};
  rec.archiveName = path.c_str();
  rec.openMode = 1;
  if (ArchiveHandle* h = openArchive(&rec)) {
    setArchiveDataCallback(h, packedEntrySink, 0);
    ArchiveEntryHeader e;
    if (readNextArchiveEntry(h, &e) == 0) extractArchiveEntry(h, 1, nullptr, nullptr);
    closeArchive(h);
  }
  std::remove(path.c_str());
}
