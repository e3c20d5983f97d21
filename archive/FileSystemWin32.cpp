/*
 * Implements the same file-system layer on the Win32 API. Each call uses the ANSI (...A) function
 * when the path's wide name is empty and the wide (...W) function otherwise. A Handle is the
 * HANDLE cast to an integer, with INVALID_HANDLE_VALUE mapped to kInvalid. Reads and writes are
 * cut into chunks of at most 0x10000000 bytes because ReadFile and WriteFile take a DWORD count.
 * MS-DOS times are taken as local time and converted to UTC FILETIMEs. Named streams are reported
 * as present, and folder listings fill in ANSI and short names as well as wide names.
 */
#include "archive/FileSystem.h"

#include <windows.h>

#include "archive/CodePage.h"

namespace arc::fsys {

namespace {

HANDLE hd(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle hv(HANDLE h) { return h == INVALID_HANDLE_VALUE ? kInvalid : reinterpret_cast<Handle>(h); }
// char16_t and wchar_t are both 16-bit on Windows, so the cast reuses the same buffer.
const wchar_t* wp(const Path& p) { return reinterpret_cast<const wchar_t*>(p.wide.c_str()); }

// DosDateTimeToFileTime takes the date from the high word and the time from the low word and gives
// a local FILETIME in 100 ns ticks. The remainder is added as raw ticks (5000000 adds half a
// second) through a 64-bit ULARGE_INTEGER, so any carry into the high half is kept.
// LocalFileTimeToFileTime then shifts the result to UTC.
bool dosToFileTime(uint32_t dos, uint32_t remainder, FILETIME* out) {
  FILETIME local;
  if (!DosDateTimeToFileTime(WORD(dos >> 16), WORD(dos), &local)) return false;
  ULARGE_INTEGER v;
  v.LowPart = local.dwLowDateTime;
  v.HighPart = local.dwHighDateTime;
  v.QuadPart += remainder;
  local.dwLowDateTime = v.LowPart;
  local.dwHighDateTime = v.HighPart;
  return LocalFileTimeToFileTime(&local, out) != 0;
}

}  // namespace

// Other processes may always read the file; shared also lets them write. FILE_FLAG_SEQUENTIAL_SCAN
// tells the system the file is read front to back.
Handle openRead(const Path& p, bool update, bool shared, OpenFailure* why) {
  DWORD access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
  DWORD share = FILE_SHARE_READ | (shared ? FILE_SHARE_WRITE : 0);
  HANDLE h = p.wide.empty()
                 ? CreateFileA(p.name.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                 : CreateFileW(wp(p), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (why) {
    // GetLastError is read at once so that the failure kind comes from CreateFile.
    DWORD e = GetLastError();
    *why = h != INVALID_HANDLE_VALUE ? OpenFailure::None
                                     : (e == ERROR_FILE_NOT_FOUND ? OpenFailure::NotFound : OpenFailure::Other);
  }
  return hv(h);
}

Handle create(const Path& p) {
  // A reparse point at the name would redirect the output elsewhere.
  if (isLink(p)) return kInvalid;
  // CREATE_ALWAYS truncates an existing file or makes a new one. While it is open, others may read
  // it but not write it.
  HANDLE h = p.wide.empty() ? CreateFileA(p.name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_ALWAYS, 0, nullptr)
                            : CreateFileW(wp(p), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_ALWAYS, 0, nullptr);
  return hv(h);
}

bool close(Handle h) { return CloseHandle(hd(h)) != 0; }

// A failure after some bytes returns the partial count; -1 comes only when nothing was read. got
// == 0 is end of file.
int64_t read(Handle h, void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    DWORD chunk = DWORD(n - done > 0x10000000 ? 0x10000000 : n - done);
    DWORD got = 0;
    if (!ReadFile(hd(h), static_cast<char*>(buf) + done, chunk, &got, nullptr)) return done ? int64_t(done) : -1;
    if (got == 0) break;
    done += got;
  }
  return int64_t(done);
}

bool write(Handle h, const void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    DWORD chunk = DWORD(n - done > 0x10000000 ? 0x10000000 : n - done);
    DWORD put = 0;
    // A write that moves zero bytes counts as failure, so the loop cannot spin forever.
    if (!WriteFile(hd(h), static_cast<const char*>(buf) + done, chunk, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

bool seek(Handle h, int64_t offset) {
  LARGE_INTEGER li;
  li.QuadPart = offset;
  return SetFilePointerEx(hd(h), li, nullptr, FILE_BEGIN) != 0;
}

int64_t tell(Handle h) {
  LARGE_INTEGER zero, pos;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(hd(h), zero, &pos, FILE_CURRENT)) return -1;
  return pos.QuadPart;
}

int64_t length(Handle h) {
  LARGE_INTEGER size;
  return GetFileSizeEx(hd(h), &size) ? size.QuadPart : -1;
}

// SetEndOfFile cuts the file at the current file pointer.
bool truncateHere(Handle h) { return SetEndOfFile(hd(h)) != 0; }

// Character devices and pipes count as devices; unlike the POSIX layer there is no socket case.
bool isDevice(Handle h) {
  DWORD t = GetFileType(hd(h));
  return t == FILE_TYPE_CHAR || t == FILE_TYPE_PIPE;
}

bool setModTime(Handle h, uint32_t dosTime, uint32_t remainder100ns) {
  FILETIME ft;
  return dosToFileTime(dosTime, remainder100ns, &ft) && SetFileTime(hd(h), nullptr, nullptr, &ft) != 0;
}

bool remove(const Path& p) {
  return p.wide.empty() ? DeleteFileA(p.name.c_str()) != 0 : DeleteFileW(wp(p)) != 0;
}

MkdirResult makeDir(const Path& p, uint32_t attributes) {
  BOOL ok = p.wide.empty() ? CreateDirectoryA(p.name.c_str(), nullptr) : CreateDirectoryW(wp(p), nullptr);
  if (ok) {
    // Non-zero attributes are applied after the folder is made, and a failure to set them does not
    // change the Ok result.
    if (attributes) setAttributes(p, attributes);
    return MkdirResult::Ok;
  }
  DWORD e = GetLastError();
  // A missing file or path component is reported as BadPath; every other error is Error.
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? MkdirResult::BadPath : MkdirResult::Error;
}

static DWORD attributesOf(const Path& p) {
  return p.wide.empty() ? GetFileAttributesA(p.name.c_str()) : GetFileAttributesW(wp(p));
}

bool exists(const Path& p) { return attributesOf(p) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(const Path& p) {
  DWORD a = attributesOf(p);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isLink(const Path& p) {
  DWORD a = attributesOf(p);
  // The reparse-point bit covers symbolic links, junctions and other redirecting entries alike.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool setAttributes(const Path& p, uint32_t attributes) {
  return p.wide.empty() ? SetFileAttributesA(p.name.c_str(), attributes) != 0
                        : SetFileAttributesW(wp(p), attributes) != 0;
}

bool setDirModTime(const Path& p, uint32_t dosTime) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFile open a directory. The handle is closed
  // whether or not the time was set, and there is no sub-second remainder.
  HANDLE h = p.wide.empty() ? CreateFileA(p.name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                            : CreateFileW(wp(p), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME ft;
  bool ok = dosToFileTime(dosTime, 0, &ft) && SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
  return ok;
}

namespace {

// Joins the two FILETIME halves into one 64-bit tick count; fileTime splits it back, so getTimes
// followed by setTimes writes the same values.
int64_t ticks(const FILETIME& f) { return int64_t(uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime); }
FILETIME fileTime(int64_t t) {
  FILETIME f;
  f.dwLowDateTime = DWORD(uint64_t(t));
  f.dwHighDateTime = DWORD(uint64_t(t) >> 32);
  return f;
}

}  // namespace

bool getTimes(const Path& p, FileTimes& t) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  BOOL ok = p.wide.empty() ? GetFileAttributesExA(p.name.c_str(), GetFileExInfoStandard, &d)
                           : GetFileAttributesExW(wp(p), GetFileExInfoStandard, &d);
  if (!ok) return false;
  t.created = ticks(d.ftCreationTime);
  t.accessed = ticks(d.ftLastAccessTime);
  t.modified = ticks(d.ftLastWriteTime);
  return true;
}

bool setTimes(const Path& p, const FileTimes& t) {
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // FILE_WRITE_ATTRIBUTES is enough access for SetFileTime. Unlike the POSIX layer, all three
  // times are written, including creation.
  HANDLE h = p.wide.empty()
                 ? CreateFileA(p.name.c_str(), FILE_WRITE_ATTRIBUTES, share, nullptr, OPEN_EXISTING, 0, nullptr)
                 : CreateFileW(wp(p), FILE_WRITE_ATTRIBUTES, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME c = fileTime(t.created), a = fileTime(t.accessed), m = fileTime(t.modified);
  bool ok = SetFileTime(h, &c, &a, &m) != 0;
  CloseHandle(h);
  return ok;
}

// A failed query gives INVALID_FILE_ATTRIBUTES, which is the 0xFFFFFFFF the header promises.
uint32_t getAttributes(const Path& p) { return attributesOf(p); }

bool hasNamedStreams() { return true; }

std::vector<FoundFile> listFolder(const Path& folder) {
  std::vector<FoundFile> out;
  std::u16string pattern = folder.wide;
  // Without a wide name, the ANSI folder is converted first, and a failed conversion gives an
  // empty list. An empty folder leaves the pattern as "*" in the current folder.
  if (pattern.empty() && !folder.name.empty() && !ansiToWide(folder.name, pattern)) return out;
  pattern += u"*";
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::u16string wide(reinterpret_cast<const char16_t*>(fd.cFileName));
    if (wide == u"." || wide == u"..") continue;
    FoundFile f;
    f.wide = wide;
    // A name with no ANSI form gets an empty name but keeps its wide name. shortName stays empty
    // when the system keeps none or it cannot be converted.
    if (!wideToAnsi(wide, f.name)) f.name.clear();
    std::string shortName;
    if (wideToAnsi(reinterpret_cast<const char16_t*>(fd.cAlternateFileName), shortName)) f.shortName = shortName;
    f.directory = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.push_back(f);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

}  // namespace arc::fsys
