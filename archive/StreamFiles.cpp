/*
 * Picks the stream operations in use: the installed object, or else a static default. Writes a
 * stream by creating it under its wide path and filling it from the archive's service data, and
 * removes it when that fails.
 */
#include "archive/StreamFiles.h"

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"

namespace arc {

namespace {
StreamFiles systemStreamFiles;
StreamFiles* installedStreamFiles = nullptr;
}  // namespace

bool StreamFiles::writeStream(const std::u16string& path, Archive& arc, FileRegistry* registry) {
  File stream(registry);
  if (!stream.create(std::string(), path)) return false;
  if (arc.readServiceData(stream)) return stream.close();
  stream.removeFile();
  return false;
}

StreamFiles& streamFiles() { return installedStreamFiles ? *installedStreamFiles : systemStreamFiles; }

void setStreamFiles(StreamFiles* files) { installedStreamFiles = files; }

}  // namespace arc
