/*
 * Win32 implementation of DataFile. openDataFile maps a FileMode to the access, sharing and
 * disposition flags of CreateFileA, and wraps the handle in a Win32File that closes it when
 * destroyed. On failure, size, read and write return -1 and seek and truncate return false, and
 * the system error is kept for lastError.
 */
#include <windows.h>

#include "device/DataFile.h"

namespace tqmb {
namespace {

class Win32File final : public DataFile {
 public:
  explicit Win32File(HANDLE h) : h_(h) {}
  ~Win32File() override { CloseHandle(h_); }
  int64_t size() override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h_, &li)) return fail();
    return li.QuadPart;
  }
  bool seek(int64_t offset) override {
    LARGE_INTEGER to, at;
    to.QuadPart = offset;
    if (!SetFilePointerEx(h_, to, &at, FILE_BEGIN)) return fail(), false;
    return at.QuadPart == offset;
  }
  int64_t read(void* buf, int64_t n) override {
    int64_t done = 0;
    while (done < n) {
      // Each ReadFile call asks for at most 0x10000000 bytes so the count fits a DWORD. A request
      // for 0x30000000 bytes takes three calls.
      DWORD chunk = static_cast<DWORD>(n - done > 0x10000000 ? 0x10000000 : n - done), got = 0;
      if (!ReadFile(h_, static_cast<char*>(buf) + done, chunk, &got, nullptr)) return fail();
      // A successful read of zero bytes means end of file, so read returns fewer than n bytes
      // instead of looping.
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  int64_t write(const void* buf, int64_t n) override {
    int64_t done = 0;
    while (done < n) {
      DWORD chunk = static_cast<DWORD>(n - done > 0x10000000 ? 0x10000000 : n - done), put = 0;
      // A write that puts zero bytes is treated as failure, because done would never advance.
      if (!WriteFile(h_, static_cast<const char*>(buf) + done, chunk, &put, nullptr) || put == 0) return fail();
      done += put;
    }
    return done;
  }
  bool truncate(int64_t length) override {
    // SetEndOfFile cuts the file at the current pointer, so the pointer is moved to length first,
    // and it stays there afterwards.
    if (!seek(length)) return false;
    if (!SetEndOfFile(h_)) return fail(), false;
    return true;
  }
  int lastError() const override { return err_; }

 private:
  int64_t fail() {
    err_ = static_cast<int>(GetLastError());
    return -1;
  }
  HANDLE h_;
  int err_ = 0;
};

}  // namespace

std::unique_ptr<DataFile> openDataFile(const char* name, FileMode mode, FileOpenStatus* status) {
  // Share mode 0 in both writing modes means no other open of the file succeeds while this handle
  // lives; such an open fails with a sharing violation, which callers can retry.
  DWORD access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = OPEN_ALWAYS;
  switch (mode) {
    case FileMode::OpenOrCreateExclusive: break;
    case FileMode::CreateEmptyExclusive: disposition = CREATE_ALWAYS; break;
    case FileMode::ReadShared:
      access = GENERIC_READ;
      share = FILE_SHARE_READ;
      disposition = OPEN_EXISTING;
      break;
  }
  HANDLE h = CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *status = GetLastError() == ERROR_SHARING_VIOLATION ? FileOpenStatus::SharingViolation : FileOpenStatus::Failed;
    return nullptr;
  }
  *status = FileOpenStatus::Ok;
  return std::make_unique<Win32File>(h);
}

}  // namespace tqmb
