#include "platform/Paths.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace platform {

std::string moduleFileName() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string fullPath(const std::string& path) {
  std::string joined;
  if (path.empty() || path[0] != '/') {
    std::vector<char> cwd(PATH_MAX + 1);
    if (!getcwd(cwd.data(), cwd.size())) return std::string();
    joined = cwd.data();
    joined += '/';
  }
  joined += path;

  // Lexical normalisation: the file may not exist yet, so no symlink lookup.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    std::string part = joined.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) {
    out += '/';
    out += p;
  }
  if (out.empty()) out = "/";
  // A trailing separator names a folder; keep it as the caller wrote it.
  if (joined.size() > 1 && joined.back() == '/' && out != "/") out += '/';
  return out;
}

char pathSeparator() { return '/'; }

bool isPathSeparator(char c) { return c == '/'; }

}  // namespace platform
