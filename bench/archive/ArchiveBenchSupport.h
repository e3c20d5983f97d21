// What the archive benchmarks share: testing an archive's first entry through
// the handle interface, the way a host tests an entry.
#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveApi.h"

namespace archbench {

inline int32_t discardData(uint32_t, intptr_t, intptr_t, intptr_t) { return 0; }

// Open, decode, CRC-32, close; true when the entry tested good.
inline bool testFirstEntry(const std::string& path) {
  ArchiveOpenRecord rec{};
  rec.archiveName = path.c_str();
  rec.openMode = 1;
  ArchiveHandle* h = openArchive(&rec);
  if (!h) return false;
  setArchiveDataCallback(h, discardData, 0);
  ArchiveEntryHeader e;
  readNextArchiveEntry(h, &e);
  int32_t r = extractArchiveEntry(h, 1, nullptr, nullptr);
  closeArchive(h);
  return r == 0;
}

}  // namespace archbench
