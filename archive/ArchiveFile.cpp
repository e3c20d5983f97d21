/*
 * Implements the reader's file wrapper over the fsys layer and the per-handle registry of open
 * files. open and create list a File only once the platform handle is valid, and close and the
 * destructor unlist it. cleanup, run after a raised error, deletes the files this reader created
 * and closes the rest. cleaning_ marks a running cleanup, so that close leaves a slot whose close
 * failed for cleanup itself to clear.
 */
#include "archive/ArchiveFile.h"

namespace arc {

bool FileRegistry::add(File* f) {
  for (File*& s : slots_)
    if (!s) {
      s = f;
      return true;
    }
  return false;  // not listed: a raised error will not clean it up
}

void FileRegistry::removeFile(File* f) {
  for (File*& s : slots_)
    if (s == f) s = nullptr;
}

void FileRegistry::cleanup() {
  ++cleaning_;
  for (File*& s : slots_) {
    if (!s) continue;
    File* f = s;
    bool ok = f->isNewFile() ? f->removeFile() : f->close();
    // close always invalidates the handle, so a closed file leaves its slot even when closing
    // failed; only a file whose deletion is refused (allowDelete off) stays open and listed.
    if (ok || !f->isOpen()) s = nullptr;
  }
  --cleaning_;
}

File::~File() {
  if (isOpen()) {
    if (newFile_)
      removeFile();
    else
      close();
  }
  if (registry_) registry_->removeFile(this);
}

bool File::open(const std::string& name, const std::u16string& wide, bool shared, bool update) {
  if (isOpen()) close();
  fsys::OpenFailure why = fsys::OpenFailure::None;
  fsys::Path p{name, wide};
  fsys::Handle h = fsys::openRead(p, update, shared, &why);
  // Only a not-found failure is remembered; every other open failure leaves errorType at None.
  errorType_ = why == fsys::OpenFailure::NotFound ? ErrorType::NotFound : ErrorType::None;
  newFile_ = false;
  path_ = p;
  if (h == fsys::kInvalid) return false;
  handle_ = h;
  if (registry_) registry_->add(this);
  return true;
}

bool File::create(const std::string& name, const std::u16string& wide) {
  if (isOpen()) close();
  fsys::Path p{name, wide};
  fsys::Handle h = fsys::create(p);
  path_ = p;
  newFile_ = true;
  writeFailed_ = false;
  if (h == fsys::kInvalid) return false;
  handle_ = h;
  if (registry_) registry_->add(this);
  return true;
}

bool File::close() {
  bool ok = true;
  if (isOpen()) {
    ok = fsys::close(handle_);
    handle_ = fsys::kInvalid;
    // The count lets FilePositionGuard notice a close even when the file has been reopened since.
    ++closeCount_;
    // Outside cleanup the slot is always cleared; during cleanup a failed close leaves it, and
    // cleanup clears it because the file is no longer open.
    if (registry_ && (ok || !registry_->cleaningUp())) registry_->removeFile(this);
  }
  return ok;
}

bool File::removeFile() {
  if (!allowDelete_) return false;
  close();
  return fsys::remove(path_);
}

int64_t File::read(void* buf, size_t size) {
  if (!isOpen()) return -1;
  int64_t r = fsys::read(handle_, buf, size);
  if (r < 0) errorType_ = ErrorType::ReadError;
  return r;
}

bool File::write(const void* buf, size_t size) {
  if (!isOpen() || !fsys::write(handle_, buf, size)) {
    writeFailed_ = true;
    return false;
  }
  return true;
}

void File::seek(int64_t offset, Whence whence) {
  if (!isOpen()) return;
  // Current and End offsets are made absolute, and a negative result is clamped: seek(-10,
  // Current) at position 4 goes to 0.
  if (whence == Whence::Current) offset += tell();
  if (whence == Whence::End) offset += length();
  if (offset < 0) offset = 0;
  fsys::seek(handle_, offset);
}

int64_t File::tell() const { return isOpen() ? fsys::tell(handle_) : -1; }
int64_t File::length() const { return isOpen() ? fsys::length(handle_) : -1; }
bool File::setEnd() { return isOpen() && fsys::truncateHere(handle_); }

void File::preallocate(int64_t size) {
  if (!isOpen() || size < 0) return;
  // Extends the file by seeking to size and cutting it there; the position goes back to 0 only
  // when both steps succeed.
  if (fsys::seek(handle_, size) && fsys::truncateHere(handle_)) fsys::seek(handle_, 0);
}

int File::readByte() {
  unsigned char c;
  return read(&c, 1) == 1 ? c : -1;
}

bool File::setModTime(uint32_t dosTime, uint32_t remainder100ns) {
  return isOpen() && fsys::setModTime(handle_, dosTime, remainder100ns);
}

bool File::isDevice() const { return isOpen() && fsys::isDevice(handle_); }

}  // namespace arc
