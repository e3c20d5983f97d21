#include "archive/ArchiveEntryReader.h"

#include <new>

#include "archive/ArchiveApi.h"
#include "archive/PathNames.h"

namespace arc {

namespace {

struct Sink {
  std::vector<uint8_t>* out;
  bool outOfMemory = false;
};

int32_t appendBlock(uint32_t msg, intptr_t userData, intptr_t p1, intptr_t p2) {
  if (msg != kArcMsgData) return msg == kArcMsgPassword || msg == kArcMsgVolume ? -1 : 0;
  Sink* sink = reinterpret_cast<Sink*>(userData);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(p1);
  try {
    sink->out->insert(sink->out->end(), data, data + p2);
  } catch (const std::bad_alloc&) {
    sink->outOfMemory = true;
    return -1;
  }
  return 0;
}

}  // namespace

int32_t readArchiveEntry(const std::string& archivePath, const std::string& entryName, std::vector<uint8_t>& out) {
  out.clear();
  ArchiveOpenRecord rec{};
  rec.archiveName = archivePath.c_str();
  rec.openMode = 1;
  ArchiveHandle* h = openArchive(&rec);
  if (!h) return rec.openResult ? rec.openResult : 15;
  Sink sink{&out};
  int32_t result = 10;
  ArchiveEntryHeader header;
  for (;;) {
    int32_t r = readNextArchiveEntry(h, &header);
    if (r != 0) {
      result = r;
      break;
    }
    if (!equalIgnoringCase(header.fileName, entryName)) {
      r = extractArchiveEntry(h, 0, nullptr, nullptr);
      if (r != 0) {
        result = r;
        break;
      }
      continue;
    }
    out.clear();
    setArchiveDataCallback(h, appendBlock, reinterpret_cast<intptr_t>(&sink));
    result = extractArchiveEntry(h, 1, nullptr, nullptr);
    if (sink.outOfMemory) result = 11;
    break;
  }
  closeArchive(h);
  if (result != 0) out.clear();
  return result;
}

bool loadArchiveEntry(const char* archivePath, const char* entryName, std::vector<uint8_t>* out) {
  if (!archivePath || !entryName || !out) return false;
  return readArchiveEntry(archivePath, entryName, *out) == 0;
}

bool splitArchiveEntryName(const std::string& name, std::string& archivePath, std::string& entryName) {
  size_t p = name.rfind(" ext:");
  if (p == std::string::npos) return false;
  archivePath = name.substr(0, p);
  entryName = name.substr(p + 5);
  return !archivePath.empty() && !entryName.empty();
}

}  // namespace arc
