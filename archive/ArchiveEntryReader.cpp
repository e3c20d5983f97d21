/*
 * Extracts one named entry of an archive into a byte vector. readArchiveEntry opens the archive
 * for extraction and walks its headers with readNextArchiveEntry, skipping entries of other names.
 * For a matching entry it installs appendBlock as the data callback, so each decoded block is
 * appended to the caller's vector through a Sink. loadArchiveEntry wraps it for pointer arguments,
 * and splitArchiveEntryName separates the combined "path ext:entry" form.
 */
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
  // Password and volume requests get -1, which stops the reader, so an entry that needs one fails
  // instead of waiting for input; any other message goes on.
  if (msg != kArcMsgData) return msg == kArcMsgPassword || msg == kArcMsgVolume ? -1 : 0;
  Sink* sink = reinterpret_cast<Sink*>(userData);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(p1);
  try {
    sink->out->insert(sink->out->end(), data, data + p2);
  } catch (const std::bad_alloc&) {
    // The flag lets readArchiveEntry report 11 instead of whatever result the interface gives for
    // a stopped extraction.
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
  // An open failure that leaves no result code is reported as 15.
  if (!h) return rec.openResult ? rec.openResult : 15;
  Sink sink{&out};
  int32_t result = 0;
  int32_t lastFailure = 0;  // the last failed extraction of an entry of that name
  ArchiveEntryHeader header;
  for (;;) {
    int32_t r = readNextArchiveEntry(h, &header);
    const bool match = r == 0 && equalIgnoringCase(header.fileName, entryName);
    // Entries of other names go through extractArchiveEntry with operation 0 so that the loop
    // reaches the next header; a failing skip ends the search.
    if (r == 0 && !match) r = extractArchiveEntry(h, 0, nullptr, nullptr);
    if (r != 0) {
      // When the search ends after a matching copy failed, that copy's error wins over the end
      // code: a damaged copy giving 12 followed by the archive's end (10) returns 12.
      result = lastFailure ? lastFailure : r;
      break;
    }
    if (!match) continue;
    // Each attempt starts empty, because an earlier failed copy may have left partial data.
    out.clear();
    sink.outOfMemory = false;
    setArchiveDataCallback(h, appendBlock, reinterpret_cast<intptr_t>(&sink));
    result = extractArchiveEntry(h, 1, nullptr, nullptr);
    if (sink.outOfMemory) result = 11;
    if (result == 0) break;
    // A copy that does not extract (damaged, or too large for memory) may
    // have a good one of the same name further on.
    lastFailure = result;
  }
  closeArchive(h);
  // On any failure the caller gets an empty vector, never a partial entry.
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
