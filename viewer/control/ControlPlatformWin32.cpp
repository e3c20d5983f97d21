// Windows: a private folder under the temporary folder, files created with
// CREATE_NEW, the fonts folder and the locale's font signature.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <io.h>
#include <fcntl.h>

#include "viewer/control/ControlPlatform.h"

namespace viewctl {

std::string makePrivateTempFolder() {
  char base[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) return std::string();
  std::string folder(base, n);
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  // The process id plus a counter and the tick count: CreateDirectory fails
  // on an existing name, so a name planted by someone else is skipped.
  DWORD pid = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "zp%lu-%lx-%u", (unsigned long)pid, (unsigned long)GetTickCount(), attempt);
    std::string path = folder + name;
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::string();
}

bool removeFolder(const std::string& path) { return !path.empty() && RemoveDirectoryA(path.c_str()) != 0; }

FILE* createNewFile(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle((intptr_t)h, _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}

bool removeFile(const std::string& path) { return !path.empty() && DeleteFileA(path.c_str()) != 0; }

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string joinPath(const std::string& folder, const char* name) { return folder + "\\" + name; }

std::string systemFontsFolder() {
  char path[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_FONTS | CSIDL_FLAG_CREATE, nullptr, 0, path) != S_OK) return std::string();
  return path;
}

bool localeCodePageBits(uint32_t* ansi, uint32_t* oem) {
  LOCALESIGNATURE sig;
  if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_FONTSIGNATURE, reinterpret_cast<LPWSTR>(&sig),
                      sizeof sig / sizeof(WCHAR)))
    return false;
  *ansi = sig.lsCsbSupported[0];
  *oem = sig.lsCsbSupported[1];
  return true;
}

}  // namespace viewctl
