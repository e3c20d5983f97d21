#pragma once
// A file of the platform, opened the way the library needs it: the log
// (read/write, no sharing), its rotated copy and the CSV file (created
// empty, no sharing) and firmware images (read, shared for reading).
#include <cstdint>
#include <memory>

namespace tqmb {

enum class FileMode {
  OpenOrCreateExclusive,  // read/write, no sharing, existing or new
  CreateEmptyExclusive,   // read/write, no sharing, always a new empty file
  ReadShared,             // read only, shared for reading, must exist
};

enum class FileOpenStatus { Ok, SharingViolation, Failed };

class DataFile {
 public:
  virtual ~DataFile() = default;
  virtual int64_t size() = 0;                        // -1 on failure
  virtual bool seek(int64_t offset) = 0;             // from the start
  virtual int64_t read(void* buf, int64_t n) = 0;    // bytes read, -1 on failure
  virtual int64_t write(const void* buf, int64_t n) = 0;  // bytes written, -1 on failure
  virtual bool truncate(int64_t length) = 0;
  // Error number of the last failed operation (errno or the system's code).
  virtual int lastError() const = 0;
};

// Opens a file; status tells a file held by someone else from other failures.
std::unique_ptr<DataFile> openDataFile(const char* name, FileMode mode, FileOpenStatus* status);

}  // namespace tqmb
