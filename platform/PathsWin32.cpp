/*
 * Provides the Windows path services through the ANSI calls GetModuleFileNameA and
 * GetFullPathNameA.
 */
#include "platform/Paths.h"

#include <windows.h>

#include <vector>

namespace platform {

std::string moduleFileName() {
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  // A result of MAX_PATH means the name was cut short, so it is rejected.
  if (n == 0 || n >= MAX_PATH) return std::string();
  return std::string(buf, n);
}

std::string fullPath(const std::string& path) {
  // Long results are served too: the first call reports the size it needs.
  std::vector<char> buf(1025);
  for (int attempt = 0; attempt < 2; ++attempt) {
    char* filePart = nullptr;
    DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buf.size()), buf.data(), &filePart);
    if (n == 0) return std::string();
    // On success n excludes the terminator; when the buffer is too small, n is the size needed, so
    // the buffer grows and the call runs once more.
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(static_cast<size_t>(n) + 1);
  }
  return std::string();
}

char pathSeparator() { return '\\'; }

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace platform
