#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/DataFile.h"

namespace tqmb {
namespace {

// "No sharing" is an exclusive advisory lock: it keeps out other
// processes and other opens of this process that use the same rule.
class PosixFile final : public DataFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  int64_t size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return fail();
    return st.st_size;
  }
  bool seek(int64_t offset) override { return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == offset || (fail(), false); }
  int64_t read(void* buf, int64_t n) override {
    int64_t done = 0;
    while (done < n) {
      ssize_t r = ::read(fd_, static_cast<char*>(buf) + done, static_cast<size_t>(n - done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return fail();
      if (r == 0) break;
      done += r;
    }
    return done;
  }
  int64_t write(const void* buf, int64_t n) override {
    int64_t done = 0;
    while (done < n) {
      ssize_t r = ::write(fd_, static_cast<const char*>(buf) + done, static_cast<size_t>(n - done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return fail();
      done += r;
    }
    return done;
  }
  bool truncate(int64_t length) override { return ftruncate(fd_, static_cast<off_t>(length)) == 0 || (fail(), false); }
  int lastError() const override { return err_; }

 private:
  int64_t fail() {
    err_ = errno;
    return -1;
  }
  int fd_;
  int err_ = 0;
};

}  // namespace

std::unique_ptr<DataFile> openDataFile(const char* name, FileMode mode, FileOpenStatus* status) {
  *status = FileOpenStatus::Failed;
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::OpenOrCreateExclusive:
    case FileMode::CreateEmptyExclusive: flags |= O_RDWR | O_CREAT; break;
    case FileMode::ReadShared: flags |= O_RDONLY; break;
  }
  int fd = ::open(name, flags, 0666);
  if (fd < 0) return nullptr;
  int lockOp = (mode == FileMode::ReadShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  if (flock(fd, lockOp) != 0) {
    bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    if (busy) *status = FileOpenStatus::SharingViolation;
    return nullptr;
  }
  // Truncate only once the file is ours, never under someone else's lock.
  if (mode == FileMode::CreateEmptyExclusive && ftruncate(fd, 0) != 0) {
    struct stat st;
    // Devices (such as /dev/full) cannot be truncated; they are still writable.
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
  }
  *status = FileOpenStatus::Ok;
  return std::make_unique<PosixFile>(fd);
}

}  // namespace tqmb
