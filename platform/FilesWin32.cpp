#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <vector>

#include "platform/Files.h"

namespace platform {

namespace {

FILE* fileOf(HANDLE h) {
  int fd = _open_osfhandle((intptr_t)h, _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}

// The SID of a token's user or default owner, copied.
std::vector<BYTE> tokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buf(size);
  if (!GetTokenInformation(token, kind, buf.data(), size, &size)) return {};
  PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid
                               : reinterpret_cast<TOKEN_OWNER*>(buf.data())->Owner;
  if (!sid || !IsValidSid(sid)) return {};
  DWORD n = GetLengthSid(sid);
  std::vector<BYTE> out(n);
  CopySid(n, out.data(), sid);
  return out;
}

// True when the folder's owner is this process's user (or the owner its
// new files get, such as the administrators of an elevated process); also
// true where the file system keeps no owners.
bool ownedByUs(const std::string& path) {
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
  if (size == 0) return GetLastError() == ERROR_NOT_SUPPORTED;
  std::vector<BYTE> sd(size);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, sd.data(), size, &size) ||
      !GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted) || !owner)
    return false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool ours = false;
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    std::vector<BYTE> sid = tokenSid(token, kind);
    if (!sid.empty() && EqualSid(owner, sid.data())) ours = true;
  }
  CloseHandle(token);
  return ours;
}

}  // namespace

FILE* createNewFile(const std::string& path) {
  // CREATE_NEW fails on any existing name; not following a reparse point
  // keeps a planted link (even a dangling one) from being created through.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // A device name reaches a device, not a file.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return nullptr;
  }
  return fileOf(h);
}

FILE* replaceFile(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) return nullptr;
    // DeleteFile removes a link itself, not what it points to.
    if (!DeleteFileA(path.c_str())) return nullptr;
  }
  return createNewFile(path);
}

bool makeOwnFolder(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  return ownedByUs(path);
}

}  // namespace platform
