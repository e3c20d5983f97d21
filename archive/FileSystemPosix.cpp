/*
 * Implements the file-system layer on POSIX calls. Every path becomes a native string: the wide
 * name as UTF-8 when it is set, else the ANSI name, with backslashes turned into slashes. A Handle
 * is a plain file descriptor cast to an integer, and reads and writes loop until the whole block
 * is done, retrying on EINTR. MS-DOS timestamps are converted through mktime as local time.
 * Attributes carry only a directory/file value and the read-only bit, and named streams are
 * reported as absent.
 */
#include "archive/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "archive/CodePage.h"

namespace arc::fsys {

namespace {

// The wide name wins whenever it is set, as the header requires; e.g. "dir\a.txt" becomes
// "dir/a.txt".
std::string native(const Path& p) {
  std::string s = p.wide.empty() ? p.name : wideToUtf8(p.wide);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

int fd(Handle h) { return int(h); }

// Unpacks the MS-DOS bit fields: seconds in 2-second units (bits 0-4), minutes (5-10), hours
// (11-15), day (16-20), a 1-based month (21-24, hence the minus 1), and years since 1980 (25-31,
// plus 80 for tm_year's base). A seconds field of 15 gives tm_sec 30. tm_isdst = -1 lets mktime
// choose daylight saving, so the value is read as local time.
time_t dosToUnix(uint32_t dos) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_sec = int(dos & 0x1F) * 2;
  t.tm_min = int((dos >> 5) & 0x3F);
  t.tm_hour = int((dos >> 11) & 0x1F);
  t.tm_mday = int((dos >> 16) & 0x1F);
  t.tm_mon = int((dos >> 21) & 0x0F) - 1;
  t.tm_year = int(dos >> 25) + 80;
  t.tm_isdst = -1;
  return mktime(&t);
}

}  // namespace

// The shared flag is ignored here. open() succeeds on a directory, so fstat catches that case and
// the call fails with Other instead of handing back an unreadable handle.
Handle openRead(const Path& p, bool update, bool, OpenFailure* why) {
  int f = ::open(native(p).c_str(), (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  // errno is read straight after open, before fstat or close can change it.
  if (why) *why = f >= 0 ? OpenFailure::None : (errno == ENOENT ? OpenFailure::NotFound : OpenFailure::Other);
  if (f >= 0) {
    struct stat st;
    if (fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(f);
      if (why) *why = OpenFailure::Other;
      return kInvalid;
    }
  }
  return f >= 0 ? Handle(f) : kInvalid;
}

Handle create(const Path& p) {
  // O_NOFOLLOW makes open fail when the last component is a symbolic link; the 0666 mode is still
  // reduced by the process umask.
  int f = ::open(native(p).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  return f >= 0 ? Handle(f) : kInvalid;
}

bool close(Handle h) { return ::close(fd(h)) == 0; }

// A zero-byte read means end of file and ends the loop, so a short count signals EOF. EINTR
// retries the same chunk; any other error returns -1 even if some bytes were already read.
int64_t read(Handle h, void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd(h), static_cast<char*>(buf) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += size_t(r);
  }
  return int64_t(done);
}

// ::write may take fewer bytes than asked; the loop resumes where it stopped until all n bytes are
// out.
bool write(Handle h, const void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(fd(h), static_cast<const char*>(buf) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(r);
  }
  return true;
}

bool seek(Handle h, int64_t offset) { return lseek(fd(h), off_t(offset), SEEK_SET) >= 0; }
int64_t tell(Handle h) { return int64_t(lseek(fd(h), 0, SEEK_CUR)); }

int64_t length(Handle h) {
  struct stat st;
  return fstat(fd(h), &st) == 0 ? int64_t(st.st_size) : -1;
}

bool truncateHere(Handle h) {
  off_t pos = lseek(fd(h), 0, SEEK_CUR);
  return pos >= 0 && ftruncate(fd(h), pos) == 0;
}

bool isDevice(Handle h) {
  struct stat st;
  return fstat(fd(h), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// UTIME_OMIT in ts[0] leaves the access time alone. The 100 ns remainder is split into whole
// seconds and nanoseconds: 12345678 adds 1 s and 2345678 * 100 = 234567800 ns.
bool setModTime(Handle h, uint32_t dosTime, uint32_t remainder100ns) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = dosToUnix(dosTime) + time_t(remainder100ns / 10000000u);
  ts[1].tv_nsec = long(remainder100ns % 10000000u) * 100;
  return futimens(fd(h), ts) == 0;
}

bool remove(const Path& p) { return ::unlink(native(p).c_str()) == 0; }

// Attributes are ignored; 0777 is reduced by the umask. ENOENT or ENOTDIR means a parent is
// missing or not a folder, reported as BadPath.
MkdirResult makeDir(const Path& p, uint32_t) {
  if (::mkdir(native(p).c_str(), 0777) == 0) return MkdirResult::Ok;
  return errno == ENOENT || errno == ENOTDIR ? MkdirResult::BadPath : MkdirResult::Error;
}

// lstat is used, so a dangling symbolic link counts as existing and a link to a folder is not a
// directory.
bool exists(const Path& p) {
  struct stat st;
  return lstat(native(p).c_str(), &st) == 0;
}

bool isDirectory(const Path& p) {
  struct stat st;
  return lstat(native(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLink(const Path& p) {
  struct stat st;
  return lstat(native(p).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool setAttributes(const Path& p, uint32_t attributes) {
  // Only the read-only bit has a meaning here.
  struct stat st;
  std::string n = native(p);
  // Symbolic links are refused because chmod would act on their target. Setting read-only clears
  // all three write bits, while clearing it restores only the owner's write bit.
  if (lstat(n.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  mode_t m = st.st_mode & 07777;
  if (attributes & 0x01)
    m &= mode_t(~0222);
  else
    m |= S_IWUSR;
  return chmod(n.c_str(), m) == 0;
}

bool setDirModTime(const Path& p, uint32_t dosTime) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = dosToUnix(dosTime);
  ts[1].tv_nsec = 0;
  // AT_SYMLINK_NOFOLLOW sets the time on a link itself, not on what it points to.
  return utimensat(AT_FDCWD, native(p).c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
}
namespace {

int64_t nanoseconds(const struct timespec& ts) { return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec; }
struct timespec timespecOf(int64_t ns) {
  struct timespec ts;
  ts.tv_sec = time_t(ns / 1000000000);
  ts.tv_nsec = long(ns % 1000000000);
  return ts;
}

}  // namespace

bool getTimes(const Path& p, FileTimes& t) {
  struct stat st;
  // stat follows links, unlike the other queries here; created takes st_ctim, the status-change
  // time.
  if (stat(native(p).c_str(), &st) != 0) return false;
  t.created = nanoseconds(st.st_ctim);
  t.accessed = nanoseconds(st.st_atim);
  t.modified = nanoseconds(st.st_mtim);
  return true;
}

// The creation time cannot be set here.
bool setTimes(const Path& p, const FileTimes& t) {
  struct timespec ts[2] = {timespecOf(t.accessed), timespecOf(t.modified)};
  // Only the access and modification times are written, through the same nanosecond counts
  // getTimes produced.
  return utimensat(AT_FDCWD, native(p).c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
}

uint32_t getAttributes(const Path& p) {
  struct stat st;
  if (lstat(native(p).c_str(), &st) != 0) return 0xFFFFFFFF;
  // 0x10 marks a directory and 0x20 anything else; a missing owner write bit adds the read-only
  // bit 0x01.
  uint32_t a = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if (!(st.st_mode & S_IWUSR)) a |= 0x01;
  return a;
}

bool hasNamedStreams() { return false; }

// The folder path ends in a separator, so n + name is the child's path for the directory test, and
// an empty path lists ".". wide and shortName stay empty here.
std::vector<FoundFile> listFolder(const Path& folder) {
  std::vector<FoundFile> out;
  std::string n = native(folder);
  DIR* d = opendir(n.empty() ? "." : n.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FoundFile f;
    f.name = name;
    f.directory = isDirectory(Path{n + name, {}});
    out.push_back(f);
  }
  closedir(d);
  // Directory order is arbitrary here; by name, as Windows lists NTFS folders.
  std::sort(out.begin(), out.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return out;
}

}  // namespace arc::fsys
