// The file operations behind an NTFS stream written beside an extracted
// file: the system's (Windows keeps streams; elsewhere there are none), or
// a stand-in that a test puts in their place.
#pragma once

#include <cstdint>
#include <string>

#include "archive/FileSystem.h"

namespace arc {

class Archive;
class FileRegistry;

class StreamFiles {
public:
  virtual ~StreamFiles() = default;
  virtual bool hasNamedStreams() { return fsys::hasNamedStreams(); }
  virtual uint32_t getAttributes(const fsys::Path& p) { return fsys::getAttributes(p); }
  virtual bool setAttributes(const fsys::Path& p, uint32_t attributes) { return fsys::setAttributes(p, attributes); }
  virtual bool getTimes(const fsys::Path& p, fsys::FileTimes& t) { return fsys::getTimes(p, t); }
  virtual bool setTimes(const fsys::Path& p, const fsys::FileTimes& t) { return fsys::setTimes(p, t); }
  // Creates the stream (a wide path, "file:name") and fills it with the
  // data of the archive's current service block; false, leaving nothing,
  // when that failed.
  virtual bool writeStream(const std::u16string& path, Archive& arc, FileRegistry* registry);
};

// The operations in use: the system's, or the stand-in given to
// setStreamFiles until it is taken back with null.
StreamFiles& streamFiles();
void setStreamFiles(StreamFiles* files);

}  // namespace arc
