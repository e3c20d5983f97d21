/*
 * Creates files that outside input names on POSIX. createNewFile opens with O_EXCL and O_NOFOLLOW,
 * so an existing name or planted link makes it fail. replaceFile first unlinks a regular file or
 * link, then calls createNewFile. makeOwnFolder accepts an existing folder only when it belongs to
 * the effective user.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Files.h"

namespace platform {

FILE* createNewFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  // On failure the descriptor is closed so it does not leak.
  if (!f) close(fd);
  return f;
}

FILE* replaceFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode)) {
      // A character device (/dev/null, /dev/stdout) is written as it is.
      int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return nullptr;
      FILE* f = fdopen(fd, "wb");
      if (!f) close(fd);
      return f;
    }
    // Folders, pipes, sockets and block devices are refused; unlink removes a link itself.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return nullptr;
    if (unlink(path.c_str()) != 0) return nullptr;
  }
  return createNewFile(path);
}

bool makeOwnFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  // lstat rather than stat, so a link to a folder is refused.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace platform
