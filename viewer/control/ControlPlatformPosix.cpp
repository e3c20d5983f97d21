// Outside Windows (the native test builds): POSIX folders and files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "viewer/control/ControlPlatform.h"

namespace viewctl {

// The name holds the process id, and mkdtemp fills in six characters and creates the folder with
// owner-only access.
std::string makePrivateTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string pattern = base + "/zp" + std::to_string((long)getpid()) + "-XXXXXX";
  std::string buf = pattern;
  // mkdtemp rewrites the X's of the buffer in place.
  if (!mkdtemp(&buf[0])) return std::string();
  return buf;
}

bool removeFolder(const std::string& path) { return !path.empty() && rmdir(path.c_str()) == 0; }

FILE* createNewFile(const std::string& path) {
  // O_EXCL fails when the name exists, and 0600 limits access to the owner.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  // The descriptor is closed here, since no stream owns it.
  if (!f) close(fd);
  return f;
}

bool removeFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string joinPath(const std::string& folder, const char* name) { return folder + "/" + name; }

// No fonts folder is known outside Windows.
std::string systemFontsFolder() { return std::string(); }

bool localeCodePageBits(uint32_t*, uint32_t*) { return false; }

}  // namespace viewctl
