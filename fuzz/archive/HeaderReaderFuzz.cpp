// Fuzzes the archive test, the block header reader and stored extraction
// through the handle interface: opens the input as an archive, lists and
// tests every entry (with a password on request) and reads the comment.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/ArchiveApi.h"
#include "fuzz/archive/FuzzScratch.h"

namespace {

int32_t callback(uint32_t msg, intptr_t, intptr_t p1, intptr_t p2) {
  if (msg == kArcMsgPassword && p2 >= 3) {
    std::memcpy(reinterpret_cast<char*>(p1), "pw", 3);
    return 0;
  }
  return msg == kArcMsgVolume ? -1 : 0;
}

const std::string& scratchFile() {
  static const std::string path = fuzzScratchPath("arcfuzz");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  char comment[256];
  ArchiveOpenRecord rec{};
  rec.archiveName = path.c_str();
  rec.openMode = 1;
  rec.commentBuffer = comment;
  rec.commentBufferSize = sizeof comment;
  ArchiveHandle* h = openArchive(&rec);
  if (h) {
    setArchiveDataCallback(h, callback, 0);
    ArchiveEntryHeader e;
    for (int i = 0; i < 64 && readNextArchiveEntry(h, &e) == 0; ++i) extractArchiveEntry(h, 1, nullptr, nullptr);
    closeArchive(h);
  }
  std::remove(path.c_str());
  return 0;
}
