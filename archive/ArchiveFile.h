// A file of the archive reader: archives are read and outputs written through
// it. Files that open or create successfully are listed in their handle's
// FileRegistry, so that a raised error can delete what the reader created;
// the registry belongs to one handle, so an error never touches the files of
// another handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/FileSystem.h"

namespace arc {

class File;

class FileRegistry {
public:
  static constexpr int kSlots = 256;
  bool add(File* f);
  void removeFile(File* f);
  // Deletes the listed files the reader created and closes the others.
  void cleanup();
  bool cleaningUp() const { return cleaning_ > 0; }

private:
  File* slots_[kSlots] = {};
  int cleaning_ = 0;
};

class File {
public:
  enum class ErrorType { None, NotFound, ReadError };

  explicit File(FileRegistry* registry = nullptr) : registry_(registry) {}
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open(const std::string& name, const std::u16string& wide = {}, bool shared = false, bool update = false);
  bool create(const std::string& name, const std::u16string& wide = {});
  bool close();
  // Closes if open and removes the file by name (only when deletion is allowed).
  bool removeFile();
  int64_t read(void* buf, size_t size);  // -1 on failure
  // Writes the whole block; false on failure (remembered in writeFailed()).
  bool write(const void* buf, size_t size);
  enum class Whence { Start, Current, End };
  void seek(int64_t offset, Whence whence = Whence::Start);
  int64_t tell() const;
  int64_t length() const;
  bool setEnd();
  void preallocate(int64_t size);
  int readByte();  // -1 at the end
  bool setModTime(uint32_t dosTime, uint32_t remainder100ns);
  bool isDevice() const;

  bool isOpen() const { return handle_ != fsys::kInvalid; }
  const std::string& name() const { return path_.name; }
  const std::u16string& wideName() const { return path_.wide; }
  const fsys::Path& path() const { return path_; }
  bool isNewFile() const { return newFile_; }
  void setAllowDelete(bool v) { allowDelete_ = v; }
  ErrorType errorType() const { return errorType_; }
  uint32_t closeCount() const { return closeCount_; }
  bool writeFailed() const { return writeFailed_; }
  void setRegistry(FileRegistry* r) { registry_ = r; }

private:
  fsys::Handle handle_ = fsys::kInvalid;
  FileRegistry* registry_;
  fsys::Path path_;
  bool newFile_ = false;
  bool allowDelete_ = true;
  bool writeFailed_ = false;
  ErrorType errorType_ = ErrorType::None;
  uint32_t closeCount_ = 0;
};

// Saves a file's position and restores it on scope exit unless the file has
// been closed in between.
class FilePositionGuard {
public:
  explicit FilePositionGuard(File& f) : file_(f), pos_(f.tell()), closes_(f.closeCount()) {}
  ~FilePositionGuard() {
    if (file_.closeCount() == closes_ && file_.isOpen()) file_.seek(pos_);
  }

private:
  File& file_;
  int64_t pos_;
  uint32_t closes_;
};

}  // namespace arc
